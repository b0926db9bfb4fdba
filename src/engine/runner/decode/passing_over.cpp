// ---- Passing over
//
// When the job tells of every place that reads a stream of pictures, the stretches that the graph
// takes from it are known. Whole groups of pictures between them are dropped as packets, undecoded,
// and the pictures that must be decoded there but that no clip takes never reach the graph.
#include "engine/runner/decode/stream_decoder.h"

#include "engine/ffmpeg/demuxer.h"

#include <algorithm>
#include <limits>

namespace runner {
namespace {

// Around each stretch that the graph takes, pictures are decoded for a deinterlacer, which looks
// at those beside each picture, and for the fps filter, which takes the one before the first.
constexpr int64_t kTakenMarginMs = 100;
constexpr int kTakenMarginPictures = 4;
// The packets of a group of pictures that are read ahead to find where it ends.
constexpr size_t kMaxGroupBytes = 8 << 20;

} // namespace

void StreamDecoder::take_only(std::vector<Take> takes)
{
    takes_ = std::move(takes);
}

int64_t StreamDecoder::taken_margin() const
{
    return std::max(kTakenMarginMs, to_ms(kTakenMarginPictures * period_));
}

// Whether the graph takes any picture of the stream from `from` to `to` (ms of the file), or one
// that a filter looks at beside those. Any, for a stream of which the job doesn't tell.
bool StreamDecoder::is_taken(int64_t from, int64_t to) const
{
    const int64_t margin = taken_margin();
    return takes_.empty() || std::ranges::any_of(takes_, [&](const Take &taken) {
               return taken.first - margin <= to && taken.second + margin >= from;
           });
}

// Whether the picture at `ms` lies before a stretch that the graph takes and in none: unasked for,
// and of no use to any clip.
bool StreamDecoder::is_spare(int64_t ms) const
{
    const int64_t margin = taken_margin();
    return !is_taken(ms, ms) && std::ranges::any_of(takes_, [&](const Take &taken) {
        return taken.first - margin > ms;
    });
}

// Whether the picture at `ms` lies outside every stretch that the graph takes, but before one.
bool StreamDecoder::is_between_takes(int64_t ms) const
{
    const auto covers = [&](const Take &taken) { return taken.first <= ms && taken.second >= ms; };
    const auto lies_after = [&](const Take &taken) { return taken.first > ms; };
    return std::ranges::none_of(takes_, covers) && std::ranges::any_of(takes_, lies_after);
}

// A picture before the next stretch that the graph takes and in none is dropped, and with it the
// hole that it leaves.
bool StreamDecoder::is_spare_picture(const AVFrame *frame)
{
    if (kind_ != kVideo || takes_.empty())
        return false;
    const int64_t ms = to_ms(time_of(frame));
    latest_ms_ = ms;
    if (!is_spare(ms))
        return false;
    ++decoded_;
    ++spare_;
    if (!passed_over_from_)
        passed_over_from_ = ms;
    return true;
}

// Where the first keyframe after the front one waits, reading on until one comes.
std::optional<size_t> StreamDecoder::next_group(const StageContext &context, int *error)
{
    const std::deque<PacketPtr> &waiting = file_->waiting(kind_);
    for (size_t next = 1;; ++next) {
        while (next == waiting.size()) {
            if (file_->at_end(kind_) || file_->waiting_bytes(kind_) > kMaxGroupBytes)
                return std::nullopt;
            if (file_->read(context, kind_) < 0) {
                *error = -1;
                return std::nullopt;
            }
        }
        if (keyframe_ms(file_->format_of(kind_), waiting[next].get()))
            return next;
    }
}

// Looks once at the group that the front packet lies in: from each of its packets on, the earliest
// time shown up to the next keyframe. A picture of the group that is shown late in decoding order
// may be needed by one shown early, and a picture of the next group shown before its keyframe may
// need this group: so what matters from a packet on is the earliest of the rest of the group.
int StreamDecoder::look_at_group(const StageContext &context)
{
    int error = 0;
    const std::optional<size_t> next = next_group(context, &error);
    if (!next)
        return error;
    const std::deque<PacketPtr> &waiting = file_->waiting(kind_);
    const AVFormatContext *format = file_->format_of(kind_);
    earliest_.assign(*next, std::nullopt);
    std::optional<int64_t> earliest = std::numeric_limits<int64_t>::max();
    for (size_t k = *next; k-- > 0;) {
        const std::optional<int64_t> stamp = stamp_of(waiting[k].get());
        if (!stamp)
            earliest.reset();
        else if (earliest)
            earliest = std::min(*earliest, file_ms(format, index_, *stamp));
        earliest_[k] = earliest;
    }
    group_end_ = file_->count(kind_) - std::ssize(waiting) + static_cast<int64_t>(*next);
    return 0;
}

// When the graph takes none of the pictures from the next packet up to the next keyframe, drops
// their packets: a whole group of pictures between two clips, or the rest of one after a clip.
int StreamDecoder::pass_over_untaken(const StageContext &context)
{
    const std::deque<PacketPtr> &waiting = file_->waiting(kind_);
    if (takes_.empty() || waiting.empty())
        return 0;
    const AVFormatContext *format = file_->format_of(kind_);
    const int64_t front_number = file_->count(kind_) - std::ssize(waiting);
    if (front_number >= group_end_) {
        // While the pictures of a clip are decoded, the group isn't looked at.
        const std::optional<int64_t> stamp = stamp_of(waiting.front().get());
        if (!stamp)
            return 0;
        const int64_t front_ms = file_ms(format, index_, *stamp);
        if (is_taken(front_ms, front_ms))
            return 0;
        if (look_at_group(context) < 0)
            return -1;
        if (front_number >= group_end_)
            return 0;
    }
    // From a keyframe, or from within a group after a clip: then none of the packets up to the
    // next keyframe may be shown within the clip's margin, nor be needed by one that is.
    const auto next = static_cast<size_t>(group_end_ - front_number);
    const std::optional<int64_t> first = earliest_[earliest_.size() - next];
    const std::optional<int64_t> last = keyframe_ms(format, waiting[next].get());
    if (!first || !last || *last <= *first || is_taken(*first, *last) || !is_spare(*last))
        return 0;
    for (size_t k = 0; k < next; ++k)
        file_->take(kind_);
    passed_over_ += static_cast<int64_t>(next);
    if (!passed_over_from_)
        passed_over_from_ = *first;
    return 0;
}

} // namespace runner
