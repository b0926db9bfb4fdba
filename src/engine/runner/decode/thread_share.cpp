#include "engine/runner/decode/thread_share.h"

#include <algorithm>

namespace runner {
namespace {

constexpr int kLeastDecoderThreads = 2;

} // namespace

void share_threads(int threads, std::deque<JobInput> &inputs)
{
    const auto with_pictures = std::ranges::count_if(
        inputs, [](const JobInput &input) { return input.streams[kVideo].index() >= 0; });
    const int sharing = static_cast<int>(std::clamp<int64_t>(with_pictures, 1, kDecodersAtOnce));
    const int share = std::max(threads / sharing, kLeastDecoderThreads);
    for (JobInput &input : inputs)
        input.streams[kVideo].share_threads(share);
}

int started_decoders(const std::deque<JobInput> &inputs)
{
    return static_cast<int>(std::ranges::count_if(
        inputs, [](const JobInput &input) { return input.streams[kVideo].has_started(); }));
}

bool StreamDecoder::has_started() const
{
    return kind_ == kVideo && threaded_ && decoder_;
}

// A decoder of pictures gets its threads only once it is read, so that the many inputs of a long
// edit that wait for their turn cost little. Before its first packet it can still be replaced.
int StreamDecoder::add_threads(const StageContext &context)
{
    threaded_ = true;
    const AVCodec *codec = decoder_->codec;
    const AVCodecParameters *picture = file_->format()->streams[index_]->codecpar;
    const int threads =
        std::min(context.threads_for(int64_t{picture->width} * picture->height), thread_share_);
    if (kind_ != kVideo || threads <= 1 ||
        !(codec->capabilities & (AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_SLICE_THREADS)))
        return 0;
    CodecPtr threaded;
    if (const int error = make_decoder(codec, threads, &threaded); error < 0)
        return context.fail(error, "Can't open the video decoder for %s", file_->path());
    decoder_ = std::move(threaded);
    return 0;
}

} // namespace runner
