#include "engine/job/timing.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cmath>

namespace builder {
namespace {

constexpr Rate kDefaultAnimationRate = {10, 1};
constexpr double kMaxLoopPictures = 32767; // what the loop filter takes

// Edit points are whole ms, so one that means a picture's start may lie this far after it.
constexpr double kPointRoundingMs = 0.5;

} // namespace

int64_t Rate::pictures_before(int64_t ms) const
{
    // Those whose start is less than half a millisecond after ms - 1 begin in an earlier one.
    return ms <= 0 ? 0 : av_rescale_rnd(2 * ms - 1, num, 2 * kMsPerSecond * den, AV_ROUND_UP);
}

int64_t Rate::start_of(int64_t picture) const
{
    return av_rescale_rnd(picture, kMsPerSecond * den, num, AV_ROUND_NEAR_INF);
}

int64_t Rate::trim_point(int64_t picture) const
{
    return av_rescale_rnd(picture, kMsPerSecond * den, num, AV_ROUND_DOWN);
}

int64_t Rate::pictures_within(int64_t ms) const
{
    return av_rescale_rnd(ms, num, kMsPerSecond * den, AV_ROUND_UP);
}

int64_t Rate::nearest_picture(int64_t ms) const
{
    return av_rescale_rnd(ms, num, kMsPerSecond * den, AV_ROUND_NEAR_INF);
}

Rate edit_rate(const ZT_Timeline *tl)
{
    Rate rate;
    return ZT_TimelineFrameRate(tl, &rate.num, &rate.den) ? rate : kDefaultRate;
}

Stretch::Stretch(Rate rate, int64_t from, int64_t to, bool ends_edit)
    : from(from), to(to), first(rate.nearest_picture(from)),
      last(ends_edit ? rate.pictures_before(to) : rate.nearest_picture(to))
{
    // A stretch shorter than half a picture still shows the picture nearest to its start.
    last = std::max(last, first + 1);
}

ClipPart::ClipPart(const ZT_Clip &clip, const Stretch &stretch)
    : start(std::max(clip.start, stretch.from)), in(clip.in + start - clip.start),
      out(std::min(clip.out, clip.in + stretch.to - clip.start))
{}

Rate animation_rate(const ZT_Source &source)
{
    return source.rate_num > 0 ? Rate{source.rate_num, std::max(source.rate_den, 1)}
                               : kDefaultAnimationRate;
}

int loop_size(const ZT_Source &source)
{
    if (source.is_still)
        return 1;
    const Rate rate = animation_rate(source);
    const double count = seconds(static_cast<double>(source.length) * rate.num / rate.den);
    const int size = static_cast<int>(std::clamp(count + 0.5, 1.0, kMaxLoopPictures));
    return source.timing.loop_pictures > 0 ? std::min(size, source.timing.loop_pictures) : size;
}

double time_in_loop(const ZT_Source &source, double ms)
{
    return std::fmod(ms, loop_size(source) * animation_rate(source).period());
}

PictureGrid::PictureGrid(const ZT_Source &source, Rate edit)
    : start(0), period(edit.period()), count(INFINITY)
{
    if (source.is_still)
        return;
    if (source.is_anim) {
        period = animation_rate(source).period();
        return;
    }
    if (source.rate_num > 0 && source.rate_den > 0)
        period = Rate{source.rate_num, source.rate_den}.period();
    start = source.timing.start;
    if (source.timing.end > 0)
        count = std::max(1.0, std::round((source.timing.end - start) / period));
}

double PictureGrid::index_from(double ms) const
{
    return std::max(0.0, std::ceil((ms - kPointRoundingMs - start) / period));
}

double PictureGrid::index_at(double ms) const
{
    return std::clamp(std::floor((ms + kPointRoundingMs - start) / period), 0.0, count - 1);
}

bool continues_previous(const ZT_Timeline *tl, int i)
{
    if (i <= 0 || i >= tl->nclips)
        return false;
    const ZT_Clip &previous = tl->clips[i - 1], &clip = tl->clips[i];
    return clip.track == previous.track && clip.source == previous.source &&
           clip.in == previous.out && clip.start == ZT_ClipEnd(&previous);
}

double source_time(const ZT_Timeline *tl, Rate rate, int i, int64_t picture)
{
    // A split must not change what is shown.
    while (continues_previous(tl, i))
        i--;
    const ZT_Clip &clip = tl->clips[i];
    const PictureGrid grid(tl->sources[clip.source], rate);
    const int64_t first = rate.pictures_before(clip.start);

    double shown = grid.time_of(grid.index_from(clip.in));
    // Jumping ahead to a picture that is far off would take the pictures away from their sound.
    if (shown - clip.in >= rate.period())
        shown = clip.in + first * rate.period() - clip.start;
    return shown + (picture - first) * rate.period();
}

} // namespace builder
