// The buffer between a play job and the screen and speakers, with the clock that empties it.
//
// `now` is ZT_BackendClockUs(). A sound position counts frames from time 0 of the playback.
#pragma once

#include "engine/picture.h"
#include "engine/sink.h"

#include <cstdint>
#include <vector>

constexpr int kPlayerPictures = 12;

struct ZT_Player {
    bool sound_on = false;

    ZT_Picture queue[kPlayerPictures]; // a ring, in time order
    int head = 0, count = 0;
    ZT_Picture current;
    int shown = 0, skipped = 0;

    std::vector<int16_t> ring;                       // two seconds of sound
    int ring_size = 0, ring_read = 0, ring_fill = 0; // frames
    int64_t ring_start = 0;                          // position of the first buffered frame
    int64_t play_pos = 0; // position up to which the device has been given sound

    int64_t clock_start = -1; // -1 = not started
    bool ended = false;       // nothing more will be pushed
    int64_t last_ms = 0;      // the latest picture queued
};

// One of several jobs that play in a row: `offset` is added to its times.
struct ZT_Feed {
    ZT_Player *player = nullptr;
    int64_t offset = 0;
};

// -1 when memory runs out.
int ZT_PlayerInit(ZT_Player *player, bool sound_on);
void ZT_PlayerFree(ZT_Player *player);

// ---- The producer's side

ZT_SinkAnswer ZT_PlayerPushVideo(ZT_Player *player, ZT_PictureView picture, int64_t ms);
// Sound that begins where the last ended, as nearly as `ms` can tell, joins it seamlessly.
// Otherwise a gap before it becomes silence, and what overlaps buffered or played sound is dropped.
ZT_SinkAnswer ZT_PlayerPushAudio(ZT_Player *player, const int16_t *samples, int frames, int64_t ms);
// The player, and the feed, must outlive the job that is given the sink.
ZT_Sink ZT_PlayerSink(ZT_Player *player);
ZT_Sink ZT_PlayerFeedSink(const ZT_Feed *feed);
void ZT_PlayerSetEnded(ZT_Player *player);

// ---- The consumer's side

// Whether enough is buffered to start the clock. A job that is waiting for room may never get it
// there, as when its sound ends early: then the caller must start the clock all the same.
bool ZT_PlayerReady(const ZT_Player *player);
void ZT_PlayerStart(ZT_Player *player, int64_t now);
bool ZT_PlayerStarted(const ZT_Player *player);
// Milliseconds since the start.
int64_t ZT_PlayerTime(const ZT_Player *player, int64_t now);
// The newest picture that has fallen due, or null; older ones are skipped. It stays valid until
// the next one is returned.
const ZT_Picture *ZT_PlayerFrame(ZT_Player *player, int64_t now);
// Milliseconds until the next picture is due; -1 when none is queued.
int ZT_PlayerNextDue(const ZT_Player *player, int64_t now);
// Writes exactly `frames` frames, silence where no sound came in time. Returns how many were real.
int ZT_PlayerTakeAudio(ZT_Player *player, int16_t *out, int frames);
bool ZT_PlayerFinished(const ZT_Player *player, int64_t now);
