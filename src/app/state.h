// The state of the running editor. The layers above read it freely, but change it only through the
// App_ operations, the quit flag excepted.
#pragma once

#include "engine/anim.h"
#include "engine/backend.h"
#include "engine/cache.h"
#include "engine/picture.h"
#include "engine/player.h"
#include "engine/render.h"
#include "engine/thumbs.h"
#include "engine/waves.h"
#include "model/text.h"
#include "model/timeline.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// What the main runner is rendering. Playback does not count.
enum class RenderKind {
    None = 0,
    File = 1, // an export, a movie or GIF range, a preview window
    Anim = 2, // a range whose pictures go to the ANIM writer
};

// What the cache's runner is rendering.
enum class CacheJobKind { None = 0, Item = 1, Piece = 2 };

// The render on the main runner, or the last one.
struct RenderState {
    ZT_Path output;
    // How far it has come, or how the last one ended: the runner may have played since.
    ZT_JobProgress progress;
    // Exports and range exports asked for while the runner was free, also those then refused. The
    // last render's end is no news about a later one.
    uint32_t asked = 0;
};

// Two hours. Later pieces always play live.
constexpr int kMaxTrackedPieces = 720;

enum class PieceState {
    NotRendered = 0,
    Rendered = 1,
    Failed = 2, // not tried again until the keys are worked out anew
};

// Pieces of the edit, rendered ahead while the user is idle.
struct BackgroundState {
    std::array<ZT_Key, kMaxTrackedPieces> keys;
    std::array<ZT_Key, kMaxTrackedPieces> old_keys; // before the edit last changed
    std::array<PieceState, kMaxTrackedPieces> states = {};
    int bg_piece = 0; // in flight
    ZT_Key bg_key;
    uint32_t bg_gen = 0; // when bg_key was last found current
    bool keys_valid = false;
    uint32_t keys_gen = 0;
    int piece_count = 0;
    bool all_done = false;
    uint32_t all_done_gen = 0;
};

// A preview run: the edit in windows of ten seconds, for an outside player.
struct PreviewState {
    bool previewing = false;
    bool window_busy = false;
    int64_t preview_from = 0, preview_total = 0;
    int window_count = 0, next_window = 0, windows_ready = 0, first_undeleted = 0;
    int64_t preview_started_ms = 0, first_ready_ms = 0; // by Clock_Ms
};

// Playback in the program.
struct PlayState {
    bool playing = false;
    bool backend_ended = false; // the player holds all that is left
    bool sound_on = false;
    int64_t play_from = 0, play_total = 0;
    ZT_Player player;
    std::vector<ZT_PlayStep> steps;
    uint32_t plan_gen = 0; // of the edit that the steps were planned for
    int current_step = 0;
    ZT_Feed feed;
    int64_t late_ms_total = 0; // sound that was not ready in time
    int64_t first_late_ms = -1;
    int polls = 0; // since the last trace line
    int64_t traced_us = 0;
};

// A range being exported as an ANIM.
struct RangeState {
    ZT_AnimPtr range_anim; // made when the first picture arrives
    int range_rate = 0;    // pictures a second
    bool range_failed = false;
    std::string range_why; // why it failed: the writer's reason, or the editor's own text
};

// The frame at the playhead.
struct StillState {
    std::unique_ptr<ZT_Backend> still_backend; // made on first use
    bool still_busy = false;
    int64_t still_t = 0;
    uint32_t still_gen = 0;
    bool offered = false;   // the job has given its first picture
    bool got_frame = false; // and there was memory to keep it
    ZT_Picture still;
    bool still_pending = false; // one further request may wait
    int64_t pending_t = 0;
};

struct AppState {
    ZT_Timeline timeline;
    ZT_Path project_path; // "" = untitled
    bool modified = false;
    // Raised by every change that can alter what is rendered. Compare it only for equality.
    uint32_t edit_gen = 0;
    // Raised when an edit is opened or a new one is begun.
    uint32_t edits_begun = 0;
    ZT_Text<256> status; // the outcome of the last operation
    // Keeps news of the cache's work out of the status line.
    bool status_is_failure = false;
    bool quit = false;

    std::unique_ptr<ZT_Backend> backend; // exports, preview windows and playback, one at a time
    RenderKind render_kind = RenderKind::None;
    RenderState render;

    ZT_Cache cache;
    std::unique_ptr<ZT_Backend> cache_backend; // cache items and pieces
    CacheJobKind cache_job = CacheJobKind::None;
    // The status line has said why the cache's folder can't be written since it last could be.
    bool cache_folder_reported = false;
    ZT_Thumbs thumbs;
    ZT_Waves waves;

    int64_t play_stopped_at = 0; // pieces are rendered from here on
    BackgroundState background;
    PreviewState preview;
    PlayState play;
    RangeState range;
    StillState frame;
};

extern AppState App;
