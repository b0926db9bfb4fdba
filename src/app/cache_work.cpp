/*
 * Each call of App_PollCache takes one step of idle work: it sweeps the folder, then reads files
 * for their fingerprints, then looks after the job in flight, then starts the next one. A step
 * with work left holds back those after it. cache_request feeds the queue with what the switches
 * want of a source, once its key is known. Queued items and pieces of the edit share
 * App.cache_backend, so one job runs at a time, and App.cache_job must say which kind it is, as
 * stopping and finishing differ between the two.
 */
#include "app/cache_work.h"

#include "app/app.h"
#include "app/cache_requests.h"
#include "app/export.h"
#include "app/jobs.h"
#include "app/pieces.h"
#include "app/playback.h"
#include "app/prefs.h"
#include "app/sources.h"
#include "app/status.h"
#include "app/targets.h"
#include "model/log.h"
#include "model/path.h"
#include "platform/files.h"
#include "platform/processor.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char *kProxiesKey = "MakeProxies";
constexpr const char *kProxyWidthKey = "ProxyWidth";
constexpr const char *kBackgroundKey = "BackgroundRender";
constexpr const char *kPicturesKey = "ShowPictures";

// How the log speaks of a kind of item.
struct ItemTexts {
    const char *name;
    const char *ready;  // takes the source's path
    const char *failed; // takes the source's path and the reason
};

ItemTexts item_texts(ZT_CacheKind kind)
{
    if (kind == ZT_CacheKind::Thumbs)
        return {"thumbnails", "Thumbnails of %s are ready", "No thumbnails of %s: %s"};
    if (kind == ZT_CacheKind::Wave)
        return {"the waveform", "Waveform of %s is ready", "No waveform of %s: %s"};
    // Whatever is neither thumbnails nor a waveform gets these words, so a new kind of queued item
    // needs a branch of its own above.
    return {"a proxy", "Proxy of %s is ready", "No proxy of %s: %s"};
}

int automatic_proxy_width()
{
    const ProcessorInfo cpu = Processor_Info();
    const int width = ZT_CacheAutoWidth(cpu.mhz, cpu.cores);
    ZT_Log(ZT_LogLevel::Info, "cache", "CPU at %d MHz with %d core(s): proxies %d wide", cpu.mhz,
           cpu.cores, width);
    return width;
}

// Also before each job, as people remove caches to make room. Each job would fail, and the status
// line says why once.
void make_cache_folder()
{
    if (App.cache.dir.empty())
        return;
    const int error = File_MakeWritableFolder(App.cache.dir.c_str());
    // The flag makes a lasting failure be told once: the first one falls through to the report,
    // repeats leave here, and a success clears the flag so that a later failure is told again.
    if (error == 0 || App.cache_folder_reported) {
        App.cache_folder_reported = error != 0;
        return;
    }
    App.cache_folder_reported = true;
    ZT_Log(ZT_LogLevel::Warning, "cache", "Can't write in the cache folder %s: %s",
           App.cache.dir.c_str(), std::strerror(error));
    report_failure(Msg::CacheFolderUnwritable, App.cache.dir, std::strerror(error));
}

void cant_read_fingerprint(const ZT_Source *src)
{
    ZT_Log(ZT_LogLevel::Warning, "cache", "%s: can't read its fingerprint", src->path.c_str());
}

// False while it is being read: its items are asked for once it is known.
bool fingerprint(ZT_Source *src)
{
    if (!src->key.empty())
        return true;
    const ZT_KeyState state = ZT_CacheFindKey(&App.cache, src->path.c_str(), &src->key);
    // A failed read and one still going on both end in false below; only the failure is logged. In
    // the second case work_on_keys comes back to the source.
    if (state == ZT_KeyState::Failed)
        cant_read_fingerprint(src);
    if (state != ZT_KeyState::Known)
        return false;
    bg_forget();
    return true;
}

// Returns whether a source got its fingerprint, and with it its thumbnails and waveform.
bool work_on_keys()
{
    // A file that has left the edit is not read on.
    ZT_CacheKeepKeyWork(&App.cache, [](const char *path) {
        return std::ranges::any_of(ZT_Sources(&App.timeline),
                                   [path](const ZT_Source &src) { return src.path == path; });
    });
    const std::optional<ZT_KeyDone> done = ZT_CacheWorkOnKeys(&App.cache);
    if (!done)
        return false;
    if (!done->key.empty())
        ZT_Log(ZT_LogLevel::Info, "cache", "%s (%s): read through for its fingerprint",
               done->path.c_str(), done->key.c_str());
    // Set once at least one source has its key, so a file that couldn't be read reports no visible
    // change.
    bool keyed = false;
    for (ZT_Source &src : ZT_Sources(&App.timeline)) {
        // Several sources may share one path, so the loop doesn't stop at the first match. Those
        // that already have a key are passed over.
        if (!src.key.empty() || src.path != done->path)
            continue;
        if (done->key.empty()) {
            cant_read_fingerprint(&src);
        } else {
            // What was probed is not what was read, so the source's facts are stale.
            if (done->changed)
                reprobe_source(&src);
            else
                cache_request(&src);
            keyed |= !src.key.empty();
        }
    }
    // Raised once after the loop, however many sources share the file, and only when its contents
    // weren't those that had been probed.
    if (keyed && done->changed)
        App.edit_gen++;
    return keyed;
}

void log_request(const ZT_Source *src, const char *outcome)
{
    ZT_Log(ZT_LogLevel::Info, "cache", "%s (%s): %s", src->path.c_str(), src->key.c_str(), outcome);
}

void request_all()
{
    for (ZT_Source &src : ZT_Sources(&App.timeline))
        cache_request(&src);
}

// Tells the store that shows such items, if there is one.
void tell_store(const ZT_CacheEntry &entry, bool ready)
{
    // A made file resets the store's record for the key, a failed one marks it as having none.
    // Proxies match neither branch, as they have no store to tell.
    if (entry.kind == ZT_CacheKind::Thumbs)
        (ready ? ZT_ThumbsReset : ZT_ThumbsSetNone)(&App.thumbs, entry.key);
    else if (entry.kind == ZT_CacheKind::Wave)
        (ready ? ZT_WavesReset : ZT_WavesSetNone)(&App.waves, entry.key);
}

// False when none is queued.
bool start_next_item()
{
    ZT_Job job;
    const int index = ZT_CacheNextJob(&App.cache, &job);
    if (index < 0)
        return false;

    const ZT_CacheEntry &entry = App.cache.entries[index];
    ZT_Log(ZT_LogLevel::Info, "cache", "Making %s of %s", item_texts(entry.kind).name,
           entry.source.path.c_str());
    log_job(&job);
    if (App.cache_backend->submit(&job) == 0) {
        App.cache_job = CacheJobKind::Item;
    } else {
        // A job that can't be submitted is finished as failed at once, and App.cache_job stays
        // None. The store is told first because `entry` refers into the table that ZT_CacheFinish
        // works on. The result is still true, so App_PollCache starts no piece in this call and
        // tries the next item in a later one.
        ZT_Log(ZT_LogLevel::Warning, "cache", "Can't start it: %s",
               App.cache_backend->result().message.c_str());
        tell_store(entry, false);
        ZT_CacheFinish(&App.cache, false);
    }
    return true;
}

// Returns whether anything visible changed.
bool item_ended(ZT_JobResult result)
{
    // A copy, since it is read after ZT_CacheFinish has dealt with the entry. `source` points into
    // this copy, not into the cache's table.
    const ZT_CacheEntry entry = App.cache.entries[App.cache.current];
    const char *source = entry.source.path.c_str();
    const ItemTexts texts = item_texts(entry.kind);
    // What was made of a new file must not be kept under the old one's fingerprint.
    if (was_replaced(entry.source))
        result = {ZT_JobState::Failed, "the file was replaced"};
    // Ready takes both a job that is done and a ZT_CacheFinish that accepts its file; a job that
    // ended well can still come out as not ready.
    const bool ready =
        ZT_CacheFinish(&App.cache, result.state == ZT_JobState::Done) == ZT_CacheEntryState::Ready;
    if (ready)
        ZT_Log(ZT_LogLevel::Info, "cache", texts.ready, source);
    else
        ZT_Log(ZT_LogLevel::Warning, "cache", texts.failed, source, result.message.c_str());

    // A failure changes the picture too, as the store then knows that nothing will come. A proxy
    // that failed changes nothing visible, so the last line returns `ready`.
    if (entry.kind != ZT_CacheKind::Proxy) {
        tell_store(entry, ready);
        return true;
    }
    if (ready && !App.status_is_failure)
        App_SetStatus(Msg::ProxyReady, ZT_PathFile(source));
    return ready;
}

void piece_ended(const ZT_JobResult &result)
{
    // A replaced source changes the piece's key.
    refresh_sources();
    // A job that ended well still counts as failed if its piece has changed since, as the frames
    // would be those of the earlier edit.
    bg_finished(result.state == ZT_JobState::Done && !bg_piece_changed());
    int done = 0, total = 0;
    App_RenderedPieces(&done, &total);
    if (!App.status_is_failure)
        App_SetStatus(Msg::RenderedAhead, done, total);
}

// Returns whether anything visible changed.
bool work_on_job()
{
    const bool piece = App.cache_job == CacheJobKind::Piece;
    if (piece && bg_piece_changed()) {
        ZT_Log(ZT_LogLevel::Info, "render", "Piece %d was changed: started again later",
               App.background.bg_piece);
        // This also sets App.cache_job to None, so that the next poll goes on to choose new work
        // instead of coming back here.
        cache_stop();
        return false;
    }
    if (App.cache_backend->progress().state == ZT_JobState::Running)
        return false;

    // Cleared before the end is handled, so that a cache_stop reached from there finds no job to
    // cancel. `piece` was read earlier for this reason.
    App.cache_job = CacheJobKind::None;
    if (piece) {
        piece_ended(App.cache_backend->result());
        return true;
    }
    const bool changed = item_ended(App.cache_backend->result());
    // The item is finished on a line of its own and refresh_sources stands first, so both run in
    // each case. With the operands swapped, a visible change would skip the refresh.
    return refresh_sources() || changed;
}

void sweep_cache()
{
    const std::optional<int> removed = ZT_CacheSweepOld(&App.cache);
    if (removed && *removed > 0)
        ZT_Log(ZT_LogLevel::Info, "cache", "Removed %d files that are no longer named from %s",
               *removed, App.cache.dir.c_str());
}

} // namespace

void cache_start()
{
    const std::string setting = Prefs_GetString("CacheDir", "PROGDIR:Cache");
    const ZT_Path dir = host_path(setting).value_or("");
    // 0 stands for automatic, and only then is the processor asked for a width.
    const int width = App_ProxyWidthSetting();
    ZT_CacheInit(&App.cache, dir, width > 0 ? width : automatic_proxy_width());
    // App.thumbs outlives a restart of the cache by App_SetProxyWidth, so its size is handed over
    // again after each ZT_CacheInit.
    ZT_CacheSetThumbSize(&App.cache, App.thumbs.width, App.thumbs.height);
    // What is wrong with it is told when there is work for it, as the start has news of its own.
    App.cache_folder_reported = false;
    if (!App.cache.dir.empty())
        File_MakeWritableFolder(App.cache.dir.c_str());
    bg_forget();
    if (dir.empty())
        ZT_Log(ZT_LogLevel::Warning, "cache", "No cache: can't use \"%s\"", setting.c_str());
    else
        ZT_Log(ZT_LogLevel::Info, "cache", "Cache in %s, proxies %d wide", dir.c_str(),
               App.cache.proxy_width);
}

// A source whose fingerprint is still being read queues nothing here; work_on_keys calls this
// again when the key is there.
void cache_request(ZT_Source *src)
{
    // Whatever the switches say: without the fingerprint, pieces would outlive a changed file.
    if (!(src->has_video || src->has_audio) || !fingerprint(src))
        return;

    if (App_ProxiesEnabled()) {
        const ZT_CacheEntryState state = ZT_CacheRequest(&App.cache, src);
        if (state == ZT_CacheEntryState::Queued)
            log_request(src, "proxy queued");
        else if (state == ZT_CacheEntryState::Ready)
            log_request(src, "proxy ready");
    }
    if (App_ThumbsEnabled()) {
        if (ZT_CacheRequestThumbs(&App.cache, src) == ZT_CacheEntryState::Queued)
            log_request(src, "thumbnails queued");
        if (ZT_CacheRequestWave(&App.cache, src) == ZT_CacheEntryState::Queued)
            log_request(src, "waveform queued");
    }
}

void cache_stop()
{
    if (App.cache_job == CacheJobKind::None)
        return;
    App.cache_backend->cancel();
    // A piece isn't an entry of the item queue, so it is given up under its own key, while
    // ZT_CacheAbort deals with the current item. App.cache_job picks the branch and is therefore
    // cleared last.
    if (App.cache_job == CacheJobKind::Piece)
        ZT_CacheCommit(&App.cache, App.background.bg_key, ZT_CacheKind::Piece, false);
    else
        ZT_CacheAbort(&App.cache);
    App.cache_job = CacheJobKind::None;
}

bool App_CacheBusy()
{
    return !ZT_CacheSwept(&App.cache) || App.cache_job != CacheJobKind::None ||
           App_CacheFilesLeft() > 0 || bg_wanted();
}

int App_CacheFilesLeft()
{
    // With 3 items pending and 2 files being read the answer is 5. It can rise as work goes on,
    // since one file that gets its key may queue a proxy, thumbnails and a waveform.
    return ZT_CachePending(&App.cache) + static_cast<int>(App.cache.key_work.size());
}

bool App_PollCache()
{
    // A job in flight isn't stopped by this; its end is just not looked at until a later poll.
    if (App_Rendering() || App_Playing())
        return false;
    // Before anything is read or made there, as what an earlier editor left decides what goes.
    if (!ZT_CacheSwept(&App.cache)) {
        sweep_cache();
        // One call may not complete the sweep, and nothing else is begun until it has.
        if (!ZT_CacheSwept(&App.cache))
            return false;
    }
    // Everything is named by the fingerprints of its sources.
    if (ZT_CacheKeysPending(&App.cache))
        return work_on_keys();
    if (App.cache_job != CacheJobKind::None)
        return work_on_job();

    make_cache_folder();
    // Pieces come last: one is started only when no item was queued at all, not when an item
    // failed to start.
    if (!start_next_item() && bg_wanted())
        bg_start_next();
    return false;
}

int App_ThumbSize(int width, int height)
{
    if (!App.thumbs.slots.empty() && App.thumbs.width == width && App.thumbs.height == height)
        return 0;
    ZT_ThumbsFree(&App.thumbs);
    if (ZT_ThumbsInit(&App.thumbs, width, height) != 0) {
        ZT_Log(ZT_LogLevel::Warning, "cache", "No memory for thumbnails");
        return -1;
    }
    // When the cache already works at this size, only the store is rebuilt. Otherwise the job is
    // stopped before its entries are dropped, and the sources are asked for again only after the
    // new size is set, so that nothing is queued at the old one.
    if (App.cache.thumb_width != width || App.cache.thumb_height != height) {
        cache_stop();
        ZT_CacheDrop(&App.cache, ZT_CacheKind::Thumbs);
        ZT_CacheSetThumbSize(&App.cache, width, height);
        request_all();
    }
    ZT_Log(ZT_LogLevel::Info, "cache", "Thumbnails %d x %d", width, height);
    return 0;
}

// Drawing and loading happen on the one thread, so the stores need neither a lock nor a wake-up.
bool App_ThumbsWanted()
{
    return ZT_ThumbsWanted(&App.thumbs) > 0 || ZT_WavesWanted(&App.waves) > 0;
}

int App_LoadThumbs()
{
    return ZT_ThumbsLoad(&App.thumbs, &App.cache);
}

int App_LoadWaves()
{
    return ZT_WavesLoad(&App.waves, &App.cache);
}

bool App_ProxiesEnabled()
{
    return Prefs_GetSwitch(kProxiesKey);
}

void App_SetProxies(bool on)
{
    // Stored first, because cache_request reads the switch back from the settings; the other way
    // round, request_all would still see the old value.
    Prefs_StoreSwitch(kProxiesKey, on);
    if (on) {
        request_all();
    } else {
        // Stops the job in flight whatever its kind. One that is still wanted is started again by
        // a later poll.
        cache_stop();
        ZT_CacheDrop(&App.cache, ZT_CacheKind::Proxy);
    }
}

int App_ProxyWidthSetting()
{
    return std::max(Prefs_GetNumber(kProxyWidthKey), 0);
}

int App_ProxyWidth()
{
    return App.cache.proxy_width;
}

void App_SetProxyWidth(int width)
{
    Prefs_Store(kProxyWidthKey, width > 0 ? std::to_string(width) : "auto");
    // The job must end before cache_start sets up anew the cache that it belongs to, and the
    // sources are requested last so that they go into the new queue at the new width.
    cache_stop();
    cache_start();
    request_all();
}

bool App_BackgroundRender()
{
    return Prefs_GetSwitch(kBackgroundKey);
}

void App_SetBackgroundRender(bool on)
{
    Prefs_StoreSwitch(kBackgroundKey, on);
    // Only a piece is stopped; a proxy, thumbnails or a waveform in the making goes on.
    if (!on && App.cache_job == CacheJobKind::Piece)
        cache_stop();
    App.background.all_done = false;
}

bool App_ThumbsEnabled()
{
    return Prefs_GetSwitch(kPicturesKey);
}

void App_SetThumbnails(bool on)
{
    Prefs_StoreSwitch(kPicturesKey, on);
    if (on) {
        request_all();
    } else {
        // One switch covers both kinds, so both are dropped, after the job that may be making one
        // of them has been stopped.
        cache_stop();
        ZT_CacheDrop(&App.cache, ZT_CacheKind::Thumbs);
        ZT_CacheDrop(&App.cache, ZT_CacheKind::Wave);
    }
}
