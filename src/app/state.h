// The state of the running editor. The layers above read it freely, but change it only through the
// App_ operations, the quit flag excepted.
#pragma once

#include "engine/anim.h"
#include "engine/backend.h"
#include "engine/cache.h"
#include "engine/picture.h"
#include "engine/player.h"
#include "engine/thumbs.h"
#include "engine/waves.h"
#include "model/text.h"
#include "model/timeline.h"

#include <cstdint>
#include <memory>

// What the main runner is rendering. Playback does not count.
enum class RenderKind {
    None = 0,
    File = 1, // an export, a movie or GIF range, a preview window
    Anim = 2, // a range whose pictures go to the ANIM writer
};

// What the cache's runner is rendering.
enum class CacheJobKind { None = 0, Item = 1, Piece = 2 };

// Pieces of the edit, rendered ahead while the user is idle.
struct BackgroundState {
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
    int64_t first_ready_ms = -1; // by Clock_Ms
    int64_t preview_started_ms = 0;
};

// Playback in the program.
struct PlayState {
    bool playing = false;
    bool backend_ended = false; // the player holds all that is left
    bool sound_on = false;
    bool job_has_sound = false;
    int64_t play_from = 0, play_total = 0;
    ZT_Player player;
    int current_step = 0, step_count = 0;
    ZT_Feed feed;
    int64_t late_ms_total = 0; // sound that was not ready in time
    int64_t first_late_ms = -1;
};

// A range being exported as an ANIM.
struct RangeState {
    ZT_AnimPtr range_anim; // made when the first picture arrives
    ZT_Path range_path;
    int range_rate_num = 0, range_rate_den = 0;
    bool range_failed = false;
};

// The frame at the playhead.
struct StillState {
    std::unique_ptr<ZT_Backend> still_backend; // made on first use
    bool still_busy = false;
    int64_t still_t = 0;
    bool still_full = false;
    uint32_t still_gen = 0;
    bool got_frame = false;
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
    ZT_Text<256> status; // the outcome of the last operation
    bool quit = false;

    std::unique_ptr<ZT_Backend> backend; // exports, preview windows and playback, one at a time
    RenderKind render_kind = RenderKind::None;

    ZT_Cache cache;
    std::unique_ptr<ZT_Backend> cache_backend; // cache items and pieces
    CacheJobKind cache_job = CacheJobKind::None;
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
