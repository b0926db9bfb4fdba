#include "engine/runner/decode/reading_ahead.h"

#include "engine/runner/decode/thread_share.h"

namespace runner {
namespace {

// Each time the graph is fed, each decoder that may read ahead is given up to this many packets or
// frames: more than it meets for each picture of the render.
constexpr int kReadAheadSteps = 4;

} // namespace

bool StreamDecoder::may_read_ahead(int started) const
{
    if (kind_ != kVideo || takes_.empty() || !decoder_ || frame_due_ || drained_ || is_filling())
        return false;
    // One that hasn't started waits for its turn among those that run at once: the inputs come in
    // the order of their first clips, so those that start are the nearest.
    if (!threaded_ && started >= kDecodersAtOnce)
        return false;
    // A decoder that has given nothing yet starts at a keyframe, which may well be spare.
    if (!latest_ms_)
        return true;
    return is_between_takes(*latest_ms_ + to_ms(period_));
}

int StreamDecoder::read_ahead(const StageContext &context)
{
    reading_ahead_ = true;
    const int error = decode(context);
    reading_ahead_ = false;
    return error;
}

int read_ahead(const StageContext &context, std::deque<JobInput> &inputs, const StreamDecoder *fed)
{
    for (JobInput &input : inputs) {
        StreamDecoder &stream = input.streams[kVideo];
        for (int step = 0; step < kReadAheadSteps && &stream != fed &&
                           stream.may_read_ahead(started_decoders(inputs));
             step++) {
            if (stream.read_ahead(context) < 0)
                return -1;
        }
    }
    return 0;
}

} // namespace runner
