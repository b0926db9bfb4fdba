// Works out what FFmpeg's filters will make of the plain form, to tell whether it will do.
#include "engine/job/graph.h"

#include <algorithm>
#include <cmath>

namespace builder {
namespace {

constexpr double kEpsilon = 1e-6;
// The finest time stamps that FFmpeg's filters keep, in ms.
constexpr double kMicrosecond = 1.0 / kUsPerMs;
constexpr double kMaxSkippedRepeats = 1000; // pictures

// The pictures that trim lets through, of a source or a loop.
class TrimmedPictures {
public:
    TrimmedPictures(const ZT_Source &source, Rate rate, const ClipPart &part)
        : grid_(source, rate), unit_(std::max(source.timing.stamp_unit, kMicrosecond)),
          looped_(ZT_SourceLoops(&source)), first_(first_kept(part.in)),
          last_(std::min(first_kept(part.out), grid_.count))
    {}

    // At the edit's own rate, a rounded time stamp can't make fps choose another picture.
    double start(Rate rate) const
    {
        return grid_.period == rate.period() ? grid_.time_of(first_) : stamp(first_);
    }
    // trim gets to its start in one go, however many repeats lie before it.
    bool is_deep_in_loop() const { return looped_ && first_ > kMaxSkippedRepeats; }
    double length() const { return stamp(last_) - stamp(first_); }

private:
    // A file rounds its time stamps; setpts cuts off those of a loop.
    double rounding() const { return looped_ ? 0 : 0.5; }
    double stamp(double index) const
    {
        return std::floor(grid_.time_of(index) / unit_ + rounding() + kEpsilon) * unit_;
    }
    // trim rounds its limits to the stream's time base.
    double first_kept(int64_t ms) const
    {
        const double limit = (std::round(ms / unit_) - rounding()) * unit_;
        return std::max(0.0, std::ceil((limit - grid_.start) / grid_.period - kEpsilon));
    }

    PictureGrid grid_;
    double unit_;
    bool looped_;
    double first_, last_;
};

// Follows one track through its concat filter, which starts each segment where the longer of the
// previous one's pictures and sound ended.
class TrackCheck {
public:
    TrackCheck(const Graph &graph, const ZT_Timeline *tl, const Stretch &stretch, int track)
        : graph_(graph), tl_(tl), stretch_(stretch), rate_(graph.rate), track_(track),
          seen_(graph.tracks.picture.has(track)), heard_(graph.tracks.sound.has(track)),
          stacked_(graph.tracks.picture.count() > 1), start_(stretch.from), end_(stretch.from)
    {}

    bool passes()
    {
        for (int i = 0; i < tl_->nclips; i++) {
            const ClipPart part(tl_->clips[i], stretch_);
            if (tl_->clips[i].track == track_ && !part.empty())
                add_clip(i, part);
        }
        gap(stretch_.to);
        // At the edit's very end a picture more or less moves nothing.
        const bool ends_track = stretch_.to == ZT_TimelineTrackEnd(tl_, track_) && !stacked_ &&
                                stretch_.last == rate_.pictures_before(stretch_.to);
        require_pictures(ends_track ? 1 : 0);
        return exact_;
    }

private:
    void require(bool condition) { exact_ = exact_ && condition; }
    double position() const { return static_cast<double>(position_us_) / kUsPerMs; }
    double due_position() const { return pictures_between(stretch_.from, start_) * rate_.period(); }
    int64_t pictures_in(double ms) const { return std::llround(ms / rate_.period() + kEpsilon); }
    // The first picture from that time on; the stretch ends before the picture nearest its end.
    int64_t picture_from(int64_t t) const
    {
        return t == stretch_.to ? stretch_.last : rate_.pictures_before(t);
    }
    int64_t pictures_between(int64_t from, int64_t to) const
    {
        return picture_from(to) - picture_from(from);
    }

    void require_pictures(int tolerance)
    {
        require(!seen_ || (pictures_ > 0 &&
                           std::abs(pictures_ - pictures_between(start_, end_)) <= tolerance));
    }

    // concat takes the last picture to be as long as the mean of the others.
    int64_t pictures_end_us() const
    {
        if (!seen_ || pictures_ < 2)
            return 0;
        const double last_us = std::round((pictures_ - 1) * rate_.period() * kUsPerMs);
        return std::llround(last_us * pictures_ / (pictures_ - 1));
    }

    void begin_segment(int64_t start)
    {
        if (end_ > start_)
            require_pictures(0);
        position_us_ += std::max<int64_t>(pictures_end_us(), heard_ ? sound_ * kUsPerMs : 0);
        start_ = end_ = start;
        pictures_ = 0;
        sound_ = 0;
        // overlay pairs pictures by time stamp, so there even a microsecond is a whole picture.
        const double tolerance = stacked_ ? kEpsilon : rate_.period() / 2 - kMicrosecond;
        require(!seen_ || std::abs(position() - due_position()) < tolerance);
        require(!heard_ || std::abs(position() - (start - stretch_.from)) < rate_.period());
    }

    void gap(int64_t until)
    {
        if (until <= end_)
            return;
        begin_segment(end_);
        end_ = until;
        pictures_ = rate_.pictures_within(end_ - start_);
        sound_ = end_ - start_;
    }

    void add_clip(int i, const ClipPart &part)
    {
        if (part.start < end_) {
            crossfade(tl_->clips[i]);
        } else {
            gap(part.start);
            const double sound_end = position() + sound_;
            const bool joined = continues_previous(tl_, i) && part.start > stretch_.from;
            begin_segment(part.start);
            // The silence that concat fills in would be heard in the middle of a shot.
            require(!heard_ || !joined || position() - sound_end < 2 * kMicrosecond);
        }
        if (seen_)
            add_pictures(i, part);
        sound_ += part.length();
        end_ = part.end();
    }

    void crossfade(const ZT_Clip &clip)
    {
        // A window would squeeze the whole transition into what is left of it.
        require(clip.start >= stretch_.from && clip.start + clip.crossfade <= stretch_.to);
        // Where its first input ends, xfade drops the end of the transition and skips a time stamp,
        // which delays all that follows.
        require(!seen_ && clip.crossfade <= kLongestFilterCrossfadeMs);
        sound_ -= clip.crossfade;
    }

    void add_pictures(int i, const ClipPart &part)
    {
        const ZT_Clip &clip = tl_->clips[i];
        const ZT_Source &source = tl_->sources[clip.source];
        const TrimmedPictures trimmed(source, rate_, part);
        const int64_t count = pictures_in(trimmed.length());
        pictures_ += count;
        require(count > 0 && !trimmed.is_deep_in_loop());
        if (!source.is_still) {
            const double due = source_time(tl_, rate_, i, rate_.pictures_before(part.start));
            require(std::abs(trimmed.start(rate_) - due) < kMicrosecond);
            // The pictures are ahead of their sound already, and concat may add to that.
            const double late = position() - due_position();
            require(!heard_ || late < kEpsilon || late + due - part.in < rate_.period());
            require(source.is_anim || !source.timing.variable_rate);
        }
        // Without an edit rate there is no fps filter, and a stream keeps the rate of its file.
        if (graph_.format.rate_num <= 0 && source.rate_num > 0)
            require(Rate{source.rate_num, source.rate_den}.period() == rate_.period());
        // setpts cuts off the shift that places effects, in this very arithmetic.
        if (clip.neffects > 0) {
            const double time_base = static_cast<double>(rate_.den) / rate_.num;
            require(std::floor(seconds(part.start - clip.start) / time_base) ==
                    pictures_between(clip.start, part.start));
        }
    }

    const Graph &graph_;
    const ZT_Timeline *tl_;
    const Stretch &stretch_;
    const Rate rate_;
    const int track_;
    const bool seen_, heard_, stacked_;
    bool exact_ = true;

    // The open segment: where the edit has it, where concat puts it, and what it holds.
    int64_t start_, end_;
    int64_t position_us_ = 0;
    int64_t pictures_ = 0;
    int64_t sound_ = 0; // ms
};

} // namespace

bool plain_graph_is_exact(const Graph &graph, const ZT_Timeline *tl, const Stretch &stretch)
{
    // Cut by time, sound of other rates gains or loses a sample here and there.
    const auto heard_off_samples = [&](const ZT_Clip &clip) {
        const ClipPart part(clip, stretch);
        return graph.tracks.sound.has(clip.track) && !part.empty() &&
               !cuts_on_samples(graph, tl->sources[clip.source], part);
    };
    if (std::ranges::any_of(ZT_Clips(tl), heard_off_samples) ||
        (graph.tracks.sound.count() > 0 && !on_sample(graph, stretch.to)))
        return false;
    // Trimmed by time, the first picture would be the first that begins within the stretch.
    if (graph.rate.start_of(stretch.first) != stretch.from)
        return false;
    if (graph.tracks.picture.count() == 0 &&
        graph.rate.pictures_within(stretch.length()) != stretch.last - stretch.first)
        return false;
    for (int track = 0; track < tl->ntracks; track++) {
        if (graph.tracks.contributes(track) && !TrackCheck(graph, tl, stretch, track).passes())
            return false;
    }
    return true;
}

} // namespace builder
