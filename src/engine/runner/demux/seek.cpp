#include "engine/runner/demux/seek.h"

#include "engine/ffmpeg/demuxer.h"
#include "engine/runner/stage.h"
#include "model/log.h"

#include <algorithm>
#include <cinttypes>

namespace runner {
namespace {

constexpr int kMaxKeyframeSearch = 2000; // packets
constexpr int64_t kFirstStepBackMs = 1000;
// How much later than it is decoded a keyframe may be shown.
constexpr int64_t kReorderingMs = 500;

struct Keyframe {
    int64_t ms;
    int64_t shown_by_ms; // later, when `ms` is only the time of its decoding
};

bool seek(AVFormatContext *demuxer, int64_t ms)
{
    const int64_t stamp = av_sat_add64(start_us(demuxer), ms * kUsPerMs);
    return avformat_seek_file(demuxer, -1, INT64_MIN, stamp, stamp, 0) >= 0;
}

// Reads on to the first keyframe of the pictures, or of the sound when there are none.
std::optional<Keyframe> next_keyframe(AVFormatContext *demuxer, AVPacket *packet)
{
    const int pictures = find_stream(demuxer, AVMEDIA_TYPE_VIDEO, 0);
    for (int i = 0; i < kMaxKeyframeSearch && av_read_frame(demuxer, packet) >= 0; ++i) {
        const AVStream *stream = demuxer->streams[packet->stream_index];
        const std::optional<int64_t> ms = keyframe_ms(demuxer, packet);
        const bool reordered = packet->pts == AV_NOPTS_VALUE && stream->codecpar->video_delay > 0;
        av_packet_unref(packet);
        if (ms &&
            (pictures < 0 ? stream_is(stream, AVMEDIA_TYPE_AUDIO) : stream->index == pictures))
            return Keyframe{*ms, *ms + (reordered ? kReorderingMs : 0)};
    }
    return std::nullopt;
}

// Some demuxers land after the time asked for or between keyframes, so every try is checked.
Jump search(AVFormatContext *demuxer, int64_t target, AVPacket *packet)
{
    for (int64_t ms = target, step = kFirstStepBackMs; ms > 0; ms -= step, step *= 2) {
        if (!seek(demuxer, ms))
            return {Jump::Outcome::Refused};
        const std::optional<Keyframe> keyframe = next_keyframe(demuxer, packet);
        if (keyframe && keyframe->shown_by_ms <= target)
            return {seek(demuxer, ms) ? Jump::Outcome::Made : Jump::Outcome::Refused, keyframe->ms};
        ZT_Log(ZT_LogLevel::Trace, kLogArea,
               "  jump to %" PRId64 " ms gave a keyframe at %" PRId64 " ms; going back further", ms,
               keyframe ? keyframe->ms : -1);
    }
    return {Jump::Outcome::ToStart};
}

} // namespace

Jump jump_to(AVFormatContext *demuxer, int64_t ms, AVPacket *packet)
{
    const int64_t target = std::min(ms, kMaxTimeMs);
    const Jump near = search(demuxer, target, packet);
    if (near.outcome != Jump::Outcome::Made ||
        near.keyframe_ms <= target - kCompressedSoundRunUpMs || !has_compressed_sound(demuxer))
        return near;
    // With a margin, as a demuxer may work out a keyframe's time differently on the second way.
    return {search(demuxer, target - kCompressedSoundRunUpMs, packet).outcome, near.keyframe_ms,
            near.keyframe_ms - kCompressedSoundRunUpMs};
}

} // namespace runner
