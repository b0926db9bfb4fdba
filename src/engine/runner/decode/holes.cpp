// ---- Holes
//
// A clip starts with the first frame that its trim lets through and lasts as long as its frames do.
// So where a stream starts late, ends early or lacks a part, the clip and all after it would move.
// Such a hole is filled, with silence or with the nearest picture.
#include "engine/runner/decode/stream_decoder.h"

#include <algorithm>
#include <utility>

namespace runner {
namespace {

constexpr int kSilenceSamples = 4096;

} // namespace

// Imprecise time stamps cancel each other out, while lost blocks add up.
int64_t StreamDecoder::sound_missing_before(int64_t time) const
{
    return av_sat_add64(av_sat_sub64(time, next_), sound_missing_);
}

void StreamDecoder::fill_sound_before(int64_t time)
{
    sound_missing_ = sound_missing_before(time);
    if (sound_missing_ > from_ms(kSlackMs)) {
        next_ = av_sat_sub64(time, std::exchange(sound_missing_, 0));
        fill_until_ = time;
    }
}

void StreamDecoder::fill_pictures_before(int64_t time)
{
    const int64_t hole = av_sat_sub64(time, next_);
    // A graph without trims, such as a proxy's, keeps the pictures' times as they are.
    if (needed_until_ && hole > std::max(from_ms(kSlackMs), period_))
        fill_until_ = av_sat_sub64(time, period_ / 2);
}

// At an edge, of the stream or of damage, even the smallest hole in the sound is a real one.
void StreamDecoder::fill_hole_before(int64_t time, bool at_edge)
{
    if (kind_ == kVideo)
        fill_pictures_before(time);
    else if (at_edge)
        fill_until_ = time;
    else
        fill_sound_before(time);
}

int StreamDecoder::push_silence(const StageContext &context)
{
    const FramePtr silence(av_frame_alloc());
    if (!silence)
        return context.fail_out_of_memory();
    const int samples =
        static_cast<int>(std::min<int64_t>(av_sat_sub64(fill_until_, next_), kSilenceSamples));
    if (const int error = make_silence(silence.get(), format_, samples); error < 0)
        return context.fail(error, "Error decoding");
    silence->pts = next_;
    return push(context, silence.get(), silence->nb_samples);
}

int StreamDecoder::push_repeat(const StageContext &context)
{
    const FramePtr &nearest = previous_->buf[0] ? previous_ : frame_;
    const FramePtr repeat(av_frame_clone(nearest.get()));
    if (!repeat)
        return context.fail_out_of_memory();
    repeat->pts = next_;
    return push(context, repeat.get(), period_);
}

} // namespace runner
