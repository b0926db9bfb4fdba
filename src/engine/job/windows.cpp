// Cutting a render into windows that are jobs of their own, and handing those out one by one.
#include "engine/job.h"

#include "engine/job/graph.h"

#include <algorithm>
#include <numeric>

using namespace builder;

namespace {

// The distance between two joins that both fall on whole samples of the job's sound, which the
// render's output then takes on from where the one before ended.
int64_t join_step(const ZT_JobOutput *out)
{
    const int64_t rate = ZT_AudioRate(out);
    return kMsPerSecond / std::gcd(rate, int64_t{kMsPerSecond});
}

bool overlaps(int64_t from, int64_t to, int64_t start, int64_t end)
{
    return start < to && end > from;
}

// What a window would hold, counted as cheaply as the edit allows.
struct Contents {
    int crossfades = 0, clips = 0;

    bool within(const ZT_WindowLimits &limits) const
    {
        return crossfades <= limits.crossfades && clips <= limits.clips;
    }
};

Contents contents(const ZT_Timeline *tl, const Tracks &tracks, int64_t from, int64_t to)
{
    Contents counted;
    for (const ZT_Clip &clip : ZT_Clips(tl)) {
        if (!tracks.contributes(clip.track) || !overlaps(from, to, clip.start, ZT_ClipEnd(&clip)))
            continue;
        counted.clips++;
        counted.crossfades +=
            clip.crossfade > 0 && overlaps(from, to, clip.start, clip.start + clip.crossfade);
    }
    return counted;
}

// The joins that cost least: where clips and crossfades begin or end, moved onto the join grid.
std::vector<int64_t> candidate_ends(const ZT_Timeline *tl, const Tracks &tracks, int64_t from,
                                    int64_t to, int64_t step)
{
    std::vector<int64_t> ends{to};
    const auto add = [&](int64_t t) {
        const int64_t on_grid = from + (t - from + step - 1) / step * step;
        if (on_grid > from && on_grid < to)
            ends.push_back(on_grid);
    };
    for (const ZT_Clip &clip : ZT_Clips(tl)) {
        if (!tracks.contributes(clip.track))
            continue;
        add(clip.start);
        add(ZT_ClipEnd(&clip));
        if (clip.crossfade > 0)
            add(clip.start + clip.crossfade);
    }
    std::ranges::sort(ends);
    const auto [first, last] = std::ranges::unique(ends);
    ends.erase(first, last);
    return ends;
}

// Every job of a render has sound when one has, or when the render asks for it.
bool windows_have_sound(const ZT_Timeline *tl, int64_t from, int64_t length,
                        const ZT_SeriesOptions &options)
{
    return options.sound || ZT_JobStretchHasSound(tl, from, length);
}

// A window as the render builds it, with silence where it has no sound of its own.
ZT_JobError build_window(ZT_Job *job, const ZT_Timeline *tl, int64_t origin, int64_t from,
                         int64_t length, const ZT_JobOutput *out, bool sound)
{
    const ZT_JobError error = ZT_JobBuildWindow(job, tl, origin, from, length, out);
    return error == ZT_JobError::Ok && sound ? ZT_JobAddSilence(job) : error;
}

// The files of the clips that are seen or heard within [from, to), each once.
std::vector<ZT_RenderFile> files_within(const ZT_Timeline *tl, const Tracks &tracks, int64_t from,
                                        int64_t to)
{
    std::vector<ZT_RenderFile> files;
    for (const ZT_Clip &clip : ZT_Clips(tl)) {
        const ZT_Source &src = tl->sources[clip.source];
        if (tracks.contributes(clip.track) && overlaps(from, to, clip.start, ZT_ClipEnd(&clip)) &&
            std::ranges::find(files, src.path, &ZT_RenderFile::path) == files.end())
            files.push_back({src.path, src.bt709});
    }
    return files;
}

// What those who write the job down need to know of it beyond the job.
ZT_JobPlace place_of(const ZT_Timeline *tl, const ZT_Job &job, const ZT_JobOutput &out,
                     ZT_JobStart start, size_t index, size_t count)
{
    const ZT_GraphFormat format = choose_format(tl, &out);
    ZT_JobPlace place{.start = start,
                      .index = static_cast<int>(index),
                      .count = static_cast<int>(count),
                      .frame_width = format.width,
                      .frame_height = format.height};
    const auto sources = ZT_Sources(tl);
    for (int i = 0; i < job.ninputs; i++) {
        const auto source = std::ranges::find(sources, job.input[i], &ZT_Source::path);
        if (source != sources.end())
            place.input_pixels[i] = int64_t{source->width} * source->height;
    }
    return place;
}

class Planner {
public:
    Planner(const ZT_Timeline *tl, int64_t origin, int64_t length, const ZT_JobOutput *out,
            const ZT_SeriesOptions &options)
        : tl_(tl), tracks_(find_tracks(tl)), origin_(origin), to_(origin + length), out_(out),
          limits_(options.limits), step_(join_step(out)),
          sound_(windows_have_sound(tl, origin, length, options)), rate_(edit_rate(tl)),
          last_(Stretch(rate_, origin, to_, to_ >= rendered_end(tl)).last)
    {}

    // Whether a window from `from` may end there: each window has a picture of its own, and so
    // does the rest of the render.
    bool joinable(int64_t from, int64_t end) const
    {
        const int64_t first = rate_.nearest_picture(end);
        return end == to_ || (first > rate_.nearest_picture(from) && first < last_);
    }

    const Tracks &tracks() const { return tracks_; }
    bool within_limits(int64_t from, int64_t to) const
    {
        return contents(tl_, tracks_, from, to).within(limits_);
    }

    // The end of the window that begins at `from`, or 0 with `error` set.
    int64_t window_end(int64_t from, const std::vector<int64_t> &ends)
    {
        const auto next = std::ranges::upper_bound(ends, from);
        auto fitting = next;
        while (fitting + 1 != ends.end() && within_limits(from, fitting[1]))
            ++fitting;
        // The longest that builds, of those that keep to the limits.
        for (auto end = fitting + 1; end != next; --end) {
            if (!joinable(from, end[-1]))
                continue;
            if (builds(from, end[-1]))
                return end[-1];
            if (error_ != ZT_JobError::TooComplex)
                return 0;
        }
        // Else the nearest that may end a window, beyond the limits, or part of the way to it. The
        // render's end always may.
        const auto nearest = std::ranges::find_if(next, ends.end(),
                                                  [&](int64_t end) { return joinable(from, end); });
        if (nearest > fitting && builds(from, *nearest))
            return *nearest;
        if (nearest > fitting && error_ != ZT_JobError::TooComplex)
            return 0;
        return shorter_than(from, *nearest);
    }

    ZT_JobError error() const { return error_; }
    int64_t step() const { return step_; }

    bool builds(int64_t from, int64_t to)
    {
        error_ = build_window(&job_, tl_, origin_, from, to - from, out_, sound_);
        return error_ == ZT_JobError::Ok;
    }

    // Where no join of the usual kind will do: halves on the grid, down to a single step.
    int64_t shorter_than(int64_t from, int64_t to)
    {
        error_ = ZT_JobError::TooComplex;
        for (int64_t steps = (to - from) / step_ / 2; steps > 0; steps /= 2) {
            const int64_t end = from + steps * step_;
            if (!joinable(from, end))
                continue;
            if (builds(from, end))
                return end;
            if (error_ != ZT_JobError::TooComplex)
                return 0;
        }
        return 0;
    }

private:
    const ZT_Timeline *tl_;
    Tracks tracks_;
    int64_t origin_, to_;
    const ZT_JobOutput *out_;
    ZT_WindowLimits limits_;
    int64_t step_;
    bool sound_;
    Rate rate_;
    int64_t last_; // where the render's pictures end
    ZT_Job job_;   // the job being tried; only whether it builds counts
    ZT_JobError error_ = ZT_JobError::Ok;
};

class WindowFeed final : public ZT_JobFeed {
public:
    WindowFeed(const ZT_Timeline *tl, std::vector<ZT_JobWindow> windows, const ZT_JobOutput &out,
               const ZT_SeriesOptions &options)
        : tl_(std::make_unique<ZT_Timeline>(*tl)), windows_(std::move(windows)), out_(out),
          shown_(options.shown)
    {
        const int64_t from = windows_.front().from;
        sound_ = windows_have_sound(tl, from, length(), options);
        const Tracks tracks = find_tracks(tl);
        mixed_ = tracks.sound.count() > 1;
        files_ = files_within(tl, tracks, from, from + length());
    }

    // The window `next_` is that many.
    ZT_JobError build(ZT_Job *job, ZT_JobStart *start = nullptr)
    {
        const size_t index = next_++;
        const ZT_JobWindow &window = windows_[index];
        const Rate rate = edit_rate(tl_.get());
        const int64_t origin = windows_.front().from;
        const ZT_JobStart begins = {.picture = rate.nearest_picture(window.from) -
                                               rate.nearest_picture(origin),
                                    .rate_num = rate.num,
                                    .rate_den = rate.den,
                                    .ms = window.from - origin};
        if (start)
            *start = begins;
        const ZT_JobError error =
            build_window(job, tl_.get(), origin, window.from, window.length, &out_, sound_);
        if (error == ZT_JobError::Ok && shown_) {
            ZT_JobPlace place = place_of(tl_.get(), *job, out_, begins, index, windows_.size());
            place.limits_sound = mixed_;
            shown_(*job, place);
        }
        return error;
    }

    bool more() const override { return next_ < windows_.size(); }
    ZT_JobError next(ZT_Job *job, ZT_JobStart *start) override { return build(job, start); }
    int64_t length() const override
    {
        return windows_.back().from + windows_.back().length - windows_.front().from;
    }
    std::span<const ZT_RenderFile> files() const override { return files_; }
    bool limits_sound() const override { return mixed_; }

private:
    std::unique_ptr<ZT_Timeline> tl_;
    std::vector<ZT_JobWindow> windows_;
    ZT_JobOutput out_;
    decltype(ZT_SeriesOptions::shown) shown_;
    bool sound_ = false;
    bool mixed_ = false; // of several sound tracks, which the output limits
    std::vector<ZT_RenderFile> files_;
    size_t next_ = 0;
};

// `whole` builds the job of a render that needs no windows.
template <typename Whole>
ZT_JobError build_series(ZT_JobSeries *series, const ZT_Timeline *tl, int64_t from, int64_t length,
                         const ZT_JobOutput *out, const ZT_SeriesOptions &options, Whole whole)
{
    series->rest.reset();
    std::vector<ZT_JobWindow> windows;
    if (const ZT_JobError error = ZT_JobPlanWindows(tl, from, length, out, &windows, options);
        error != ZT_JobError::Ok)
        return error;
    if (windows.size() == 1) {
        ZT_JobError error = whole(&series->first);
        if (error == ZT_JobError::Ok && options.sound)
            error = ZT_JobAddSilence(&series->first);
        if (error == ZT_JobError::Ok && options.shown) {
            const Rate rate = edit_rate(tl);
            options.shown(series->first,
                          place_of(tl, series->first, *out,
                                   {.rate_num = rate.num, .rate_den = rate.den}, 0, 1));
        }
        return error;
    }
    auto feed = std::make_unique<WindowFeed>(tl, std::move(windows), *out, options);
    if (const ZT_JobError error = feed->build(&series->first); error != ZT_JobError::Ok)
        return error;
    series->rest = std::move(feed);
    return ZT_JobError::Ok;
}

} // namespace

ZT_JobError ZT_JobPlanWindows(const ZT_Timeline *tl, int64_t from, int64_t length,
                              const ZT_JobOutput *out, std::vector<ZT_JobWindow> *windows,
                              const ZT_SeriesOptions &options)
{
    windows->clear();
    const int64_t to = from + length;
    Planner planner(tl, from, length, out, options);
    // Most renders are one job.
    if (planner.within_limits(from, to) || length <= planner.step()) {
        if (planner.builds(from, to) || planner.error() != ZT_JobError::TooComplex ||
            length <= planner.step()) {
            windows->push_back({from, length});
            return planner.error();
        }
    }
    const std::vector<int64_t> ends =
        candidate_ends(tl, planner.tracks(), from, to, planner.step());
    for (int64_t start = from; start < to;) {
        const int64_t end = planner.window_end(start, ends);
        if (end <= start)
            return planner.error();
        windows->push_back({start, end - start});
        start = end;
    }
    return ZT_JobError::Ok;
}

ZT_JobError ZT_JobBuildSeries(ZT_JobSeries *series, const ZT_Timeline *tl, const ZT_JobOutput *out,
                              const ZT_SeriesOptions &options)
{
    const int64_t end = rendered_end(tl);
    if (end <= 0)
        return ZT_JobBuild(&series->first, tl, out);
    return build_series(series, tl, 0, end, out, options,
                        [&](ZT_Job *job) { return ZT_JobBuild(job, tl, out); });
}

ZT_JobError ZT_JobBuildStretchSeries(ZT_JobSeries *series, const ZT_Timeline *tl, int64_t from,
                                     int64_t length, const ZT_JobOutput *out,
                                     const ZT_SeriesOptions &options)
{
    if (from < 0 || length <= 0)
        return ZT_JobBuildStretch(&series->first, tl, from, length, out);
    return build_series(series, tl, from, length, out, options, [&](ZT_Job *job) {
        return ZT_JobBuildStretch(job, tl, from, length, out);
    });
}

bool ZT_JobStretchHasSound(const ZT_Timeline *tl, int64_t from, int64_t length)
{
    return std::ranges::any_of(ZT_Clips(tl), [&](const ZT_Clip &clip) {
        return ZT_TimelineHasTrack(tl, clip.track) && !tl->tracks[clip.track].muted &&
               ZT_TimelineHasSource(tl, clip.source) && tl->sources[clip.source].has_audio &&
               overlaps(from, from + length, clip.start, ZT_ClipEnd(&clip));
    });
}
