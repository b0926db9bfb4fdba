#include "engine/player.h"

#include "model/timeline.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>
#include <utility>

namespace {

constexpr int kRingFrames = ZT_SoundFrames(2000);
// What must be buffered before the clock starts.
constexpr int kReadyPictures = 3;
constexpr int kReadyFrames = ZT_SoundFrames(300);
// How long the last picture stays.
constexpr int64_t kLastPictureMs = 40;

// A block's time has been rounded to whole milliseconds, as was that of the block which its run
// began with, and often once before in the file. Each rounding moves it by up to half of one.
constexpr int64_t kJoinFrames = ZT_SoundFrames(3) / 2;

// The slot of the picture that is `place` places behind the oldest.
int slot(const ZT_Player *player, int place)
{
    return (player->head + place) % kPlayerPictures;
}

int64_t ring_end(const ZT_Player *player)
{
    return player->ring_start + player->ring_fill;
}

// The frame that is `place` places behind the first buffered one.
int16_t *ring_frame(ZT_Player *player, int64_t place)
{
    return &player->ring[(player->ring_read + place) % player->ring_size * kPlayChannels];
}

// Null stands for silence.
void ring_append(ZT_Player *player, const int16_t *samples, int64_t frames)
{
    for (int64_t i = 0; i < frames; ++i) {
        int16_t *frame = ring_frame(player, player->ring_fill++);
        if (samples)
            std::copy_n(samples + i * kPlayChannels, kPlayChannels, frame);
        else
            std::fill_n(frame, kPlayChannels, 0);
    }
}

// Forgets what is buffered before that position.
void ring_discard_before(ZT_Player *player, int64_t position)
{
    const auto frames =
        static_cast<int>(std::clamp<int64_t>(position - player->ring_start, 0, player->ring_fill));
    if (frames == 0)
        return;
    player->ring_start += frames;
    player->ring_read = (player->ring_read + frames) % player->ring_size;
    player->ring_fill -= frames;
}

ZT_SinkAnswer place_sound(ZT_Player *player, const int16_t *samples, int frames, int64_t ms)
{
    int64_t position = ZT_SoundFrames(ms);
    if (std::abs(position - ring_end(player)) <= kJoinFrames)
        position = ring_end(player);
    if (player->ring_fill == 0) {
        player->ring_start = std::max(position, player->play_pos);
        player->ring_read = 0;
    }

    const int64_t gap = std::max<int64_t>(position - ring_end(player), 0);
    const int64_t overlap = std::max<int64_t>(ring_end(player) - position, 0);
    if (overlap >= frames)
        return ZT_SinkAnswer::Taken;
    const int64_t room = player->ring_size - player->ring_fill - gap;
    const bool fits = frames - overlap <= room;
    // A block longer than the ring would never fit. It goes in part by part: when it is offered
    // again, what has been stored of it is an overlap.
    if (fits || (frames > player->ring_size && room > 0)) {
        ring_append(player, nullptr, gap);
        ring_append(player, samples + overlap * kPlayChannels, std::min(frames - overlap, room));
    }
    return fits ? ZT_SinkAnswer::Taken : ZT_SinkAnswer::Full;
}

} // namespace

int ZT_PlayerInit(ZT_Player *player, bool sound_on)
{
    *player = {};
    try {
        player->ring.resize(size_t{kRingFrames} * kPlayChannels);
    } catch (const std::bad_alloc &) {
        return -1;
    }
    player->ring_size = kRingFrames;
    player->sound_on = sound_on;
    return 0;
}

void ZT_PlayerFree(ZT_Player *player)
{
    *player = {};
}

ZT_SinkAnswer ZT_PlayerPushVideo(ZT_Player *player, ZT_PictureView picture, int64_t ms)
{
    if (player->count == kPlayerPictures)
        return ZT_SinkAnswer::Full;
    if (ZT_PictureCopy(&player->queue[slot(player, player->count)], picture, ms) == 0) {
        ++player->count;
        player->last_ms = std::max(player->last_ms, ms);
    }
    return ZT_SinkAnswer::Taken;
}

ZT_SinkAnswer ZT_PlayerPushAudio(ZT_Player *player, const int16_t *samples, int frames, int64_t ms)
{
    if (frames <= 0 || !player->sound_on)
        return ZT_SinkAnswer::Taken;
    return place_sound(player, samples, frames, ms);
}

ZT_Sink ZT_PlayerSink(ZT_Player *player)
{
    const auto sink_video = std::bind_front(ZT_PlayerPushVideo, player);
    const auto sink_audio = std::bind_front(ZT_PlayerPushAudio, player);
    return {sink_video, sink_audio};
}

ZT_Sink ZT_PlayerFeedSink(const ZT_Feed *feed)
{
    const auto feed_video = [feed](ZT_PictureView picture, int64_t ms) {
        return ZT_PlayerPushVideo(feed->player, picture, ms + feed->offset);
    };
    const auto feed_audio = [feed](const int16_t *samples, int frames, int64_t ms) {
        return ZT_PlayerPushAudio(feed->player, samples, frames, ms + feed->offset);
    };
    return {feed_video, feed_audio};
}

void ZT_PlayerSetEnded(ZT_Player *player)
{
    player->ended = true;
}

bool ZT_PlayerReady(const ZT_Player *player)
{
    if (player->ended)
        return true;
    return player->count >= kReadyPictures &&
           (!player->sound_on || player->ring_fill >= kReadyFrames);
}

void ZT_PlayerStart(ZT_Player *player, int64_t now)
{
    player->clock_start = now;
}

bool ZT_PlayerStarted(const ZT_Player *player)
{
    return player->clock_start >= 0;
}

int64_t ZT_PlayerTime(const ZT_Player *player, int64_t now)
{
    if (!ZT_PlayerStarted(player) || now < player->clock_start)
        return 0;
    return (now - player->clock_start) / kUsPerMs;
}

const ZT_Picture *ZT_PlayerFrame(ZT_Player *player, int64_t now)
{
    if (!ZT_PlayerStarted(player))
        return nullptr;
    const int64_t time = ZT_PlayerTime(player, now);
    int due = 0;
    while (due < player->count && player->queue[slot(player, due)].time_ms <= time)
        ++due;
    if (due == 0)
        return nullptr;

    std::swap(player->current, player->queue[slot(player, due - 1)]);
    player->head = slot(player, due);
    player->count -= due;
    player->skipped += due - 1;
    ++player->shown;
    return &player->current;
}

int ZT_PlayerNextDue(const ZT_Player *player, int64_t now)
{
    if (player->count == 0)
        return -1;
    if (!ZT_PlayerStarted(player))
        return 0;
    const int64_t wait = player->queue[player->head].time_ms - ZT_PlayerTime(player, now);
    return static_cast<int>(std::clamp<int64_t>(wait, 0, INT32_MAX));
}

int ZT_PlayerTakeAudio(ZT_Player *player, int16_t *out, int frames)
{
    ring_discard_before(player, player->play_pos);
    const int64_t from = player->play_pos;
    player->play_pos += frames;
    if (frames <= 0)
        return 0;

    std::fill_n(out, static_cast<size_t>(frames) * kPlayChannels, 0);
    const int64_t real =
        std::clamp<int64_t>(player->play_pos - player->ring_start, 0, player->ring_fill);
    for (int64_t i = 0; i < real; ++i)
        std::copy_n(ring_frame(player, i), kPlayChannels,
                    out + (player->ring_start - from + i) * kPlayChannels);
    ring_discard_before(player, player->play_pos);
    return static_cast<int>(real);
}

bool ZT_PlayerFinished(const ZT_Player *player, int64_t now)
{
    if (!player->ended || player->count > 0)
        return false;
    if (!ZT_PlayerStarted(player))
        return player->ring_fill == 0;
    // An emptied ring still tells where the sound ends, and the device has yet to play that far.
    const int64_t sound_end = ZT_SoundMs(ring_end(player));
    return ZT_PlayerTime(player, now) >= std::max(player->last_ms + kLastPictureMs, sound_end);
}
