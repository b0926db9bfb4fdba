/*
 * Renders the edit piece by piece in the background and keeps the results in the cache, each under
 * a key worked out from the edit. Keys and states belong to one generation of the edit and are
 * worked out anew when it moves on. bg_start_next picks a piece and submits its job, and
 * bg_finished commits the file and updates the state. The job in flight keeps its own key and
 * generation, as the edit may change while it runs.
 */
#include "app/pieces.h"

#include "app/app.h"
#include "app/cache_work.h"
#include "app/jobs.h"
#include "engine/render.h"
#include "model/log.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace {

bool keys_current()
{
    return App.background.keys_valid && App.background.keys_gen == App.edit_gen;
}

bool has_file(const ZT_Key &key)
{
    return ZT_CacheFind(&App.cache, key, ZT_CacheKind::Piece);
}

// Keys come from the edit itself, so that a proxy getting ready changes none.
void work_out_keys()
{
    BackgroundState &bg = App.background;
    // Kept so that remove_obsolete_file can find the file a piece had before the edit.
    bg.old_keys = bg.keys;
    // Cleared as a whole, because remove_obsolete_file searches the entire array, including
    // entries past `piece_count`.
    bg.keys = {};
    bg.piece_count = std::min(ZT_RenderPieces(&App.timeline), kMaxTrackedPieces);
    for (int i = 0; i < bg.piece_count; i++) {
        // A piece without a key can't be looked up or stored. As Failed it is passed over until
        // the keys are worked out again.
        if (ZT_RenderPieceKey(&App.timeline, i, &bg.keys[i]) != 0)
            bg.states[i] = PieceState::Failed;
        else
            bg.states[i] = has_file(bg.keys[i]) ? PieceState::Rendered : PieceState::NotRendered;
    }
    bg.keys_valid = true;
    bg.keys_gen = App.edit_gen;
}

// The user, or another editor, may clear the cache folder at any time.
void notice_lost_files()
{
    BackgroundState &bg = App.background;
    for (int i = 0; i < bg.piece_count; i++) {
        if (bg.states[i] == PieceState::Rendered && !has_file(bg.keys[i])) {
            bg.states[i] = PieceState::NotRendered;
            // Without this, bg_wanted would go on saying that nothing is left to render.
            bg.all_done = false;
        }
    }
}

// Brings the keys and states up to date with the edit and the cache folder.
void bg_keys()
{
    if (keys_current())
        notice_lost_files();
    else
        work_out_keys();
}

// The job writes to the cache's Part file, which bg_finished later commits. It reads proxies where
// there are some, though the key comes from the edit itself.
bool build_piece_job(ZT_Job *job, int piece)
{
    ZT_CacheClaim(&App.cache);
    ZT_Path path;
    return ZT_CachePath(&App.cache, App.background.keys[piece], ZT_CacheKind::Piece,
                        ZT_CacheFile::Part, &path) == 0 &&
           ZT_RenderPieceJob(job, with_proxies(), piece, path.c_str()) == ZT_JobError::Ok;
}

void start_piece(const ZT_Job *job, int piece)
{
    BackgroundState &bg = App.background;
    bg.bg_piece = piece;
    bg.bg_key = bg.keys[piece];
    bg.bg_gen = App.edit_gen;
    ZT_Log(ZT_LogLevel::Info, "render",
           "Rendering piece %d (from %" PRId64 " ms) in the background", piece,
           ZT_RenderPieceStart(piece));
    log_job(job);
    // When the runner refuses the job, nothing will report its end later, so it is finished as
    // failed here and `cache_job` stays as it was.
    if (App.cache_backend->submit(job) == 0)
        App.cache_job = CacheJobKind::Piece;
    else
        bg_finished(false);
}

// Removes the file that the finished piece replaces, unless it serves another piece.
void remove_obsolete_file()
{
    BackgroundState &bg = App.background;
    ZT_Key &old = bg.old_keys[bg.bg_piece];
    if (old.empty() || old == bg.bg_key)
        return;
    ZT_Path path;
    // Pieces can share a key and so a file; it goes only when no piece of the present edit has
    // that key.
    if (std::ranges::count(bg.keys, old) == 0 &&
        ZT_CacheFind(&App.cache, old, ZT_CacheKind::Piece, &path))
        std::remove(path.c_str());
    old = {};
}

} // namespace

void bg_forget()
{
    App.background.keys_valid = false;
    App.background.all_done = false;
}

std::optional<ZT_Path> piece_file(int piece)
{
    ZT_Key key;
    ZT_Path path;
    if (piece < kMaxTrackedPieces && ZT_RenderPieceKey(&App.timeline, piece, &key) == 0 &&
        ZT_CacheFind(&App.cache, key, ZT_CacheKind::Piece, &path))
        return path;
    return std::nullopt;
}

bool bg_wanted()
{
    // "All done" counts only for the generation it was noted in, so an edit makes pieces wanted
    // again without resetting the flag.
    const BackgroundState &bg = App.background;
    return !(bg.all_done && bg.all_done_gen == App.edit_gen) && App_BackgroundRender() &&
           ZT_RenderPieces(&App.timeline) > 0;
}

void bg_start_next()
{
    BackgroundState &bg = App.background;
    bg_keys();
    // Begins where playback last stopped and wraps around: with 5 pieces and a stop in piece 3,
    // the order is 3, 4, 0, 1, 2. A stop past the last piece begins at 0.
    const int stopped_in = ZT_RenderPieceAt(App.play_stopped_at);
    const int first = stopped_in < bg.piece_count ? stopped_in : 0;

    ZT_Job job;
    for (int k = 0; k < bg.piece_count; k++) {
        const int i = (first + k) % bg.piece_count;
        if (bg.states[i] != PieceState::NotRendered)
            continue;
        // The file may have appeared since the states were set, for instance when a piece with the
        // same key was rendered.
        if (has_file(bg.keys[i])) {
            bg.states[i] = PieceState::Rendered;
        } else if (build_piece_job(&job, i)) {
            start_piece(&job, i);
            return;
        } else {
            bg.states[i] = PieceState::Failed;
        }
    }
    // Reached when no piece is NotRendered any more. Failed ones are not tried again until an edit
    // or bg_forget has the keys worked out anew.
    bg.all_done = true;
    bg.all_done_gen = App.edit_gen;
    ZT_Log(ZT_LogLevel::Info, "render", "Every piece of the edit is rendered");
}

bool bg_piece_changed()
{
    BackgroundState &bg = App.background;
    if (bg.bg_gen == App.edit_gen)
        return false;
    // Noted so that the key is worked out once per edit and not at every call. A true answer is
    // therefore given only once for an edit, and the caller has to act on it.
    bg.bg_gen = App.edit_gen;
    ZT_Key key;
    return ZT_RenderPieceKey(&App.timeline, bg.bg_piece, &key) != 0 || key != bg.bg_key;
}

void bg_finished(bool ok)
{
    BackgroundState &bg = App.background;
    const int piece = bg.bg_piece;
    const bool committed = ZT_CacheCommit(&App.cache, bg.bg_key, ZT_CacheKind::Piece, ok) == 0;
    // After an edit this index may stand for other content. The state is set only if the piece
    // still has the key that was rendered; the file is committed under its own key either way.
    if (keys_current() && bg.keys[piece] == bg.bg_key)
        bg.states[piece] = committed ? PieceState::Rendered : PieceState::Failed;

    const int64_t start = ZT_RenderPieceStart(piece);
    if (committed) {
        ZT_Log(ZT_LogLevel::Info, "render", "Piece %d (from %" PRId64 " ms) rendered", piece,
               start);
        remove_obsolete_file();
    } else {
        ZT_Log(ZT_LogLevel::Warning, "render",
               "Piece %d (from %" PRId64 " ms) couldn't be rendered", piece, start);
    }
}

void App_RenderedPieces(int *done, int *total)
{
    const BackgroundState &bg = App.background;
    // States past `piece_count` may be left over from a longer edit, so the count below stops
    // there.
    bg_keys();
    *total = bg.piece_count;
    *done = static_cast<int>(
        std::count(bg.states.begin(), bg.states.begin() + bg.piece_count, PieceState::Rendered));
}
