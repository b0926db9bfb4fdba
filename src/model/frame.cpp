// The output frame, and how a clip's picture fits into it.
#include "model/timeline.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// The position of a name is its ZT_Fit value: ZT_FitName and ZT_FitFromName cast between the two,
// so a new fit needs its name at the same place here.
constexpr const char *kFitNames[] = {"default", "fit", "fill", "stretch"};

// Shapes that differ by no more than one part in this many count as the same.
constexpr int kShapeTolerance = 100;

// False for Default and for a number outside the enum, which keeps ZT_FitName inside its table. It
// relies on Fit to Stretch being consecutive.
bool is_definite(ZT_Fit fit)
{
    return fit >= ZT_Fit::Fit && fit <= ZT_Fit::Stretch;
}

bool has_size(const ZT_Source &source)
{
    return source.width > 0 && source.height > 0;
}

// The width in square pixels.
int display_width(const ZT_Source &source)
{
    // Without a usable pixel shape the pixels count as square.
    if (source.sar_num <= 0 || source.sar_den <= 0)
        return source.width;
    // Half the divisor is added to round to the nearest pixel: 100 pixels at 5:3 give 501 / 3 =
    // 167, where plain division gives 166. The product is taken in 64 bits, so the cap below sees
    // the true width.
    const int64_t width =
        (int64_t{source.width} * source.sar_num + source.sar_den / 2) / source.sar_den;
    return static_cast<int>(std::min<int64_t>(width, INT_MAX));
}

bool on_video_track(const ZT_Timeline *tl, const ZT_Clip &clip)
{
    return ZT_TimelineHasTrack(tl, clip.track) &&
           tl->tracks[clip.track].kind == ZT_TrackKind::Video;
}

enum class Stills { Count, Skip };

// The source of the first clip on a video track, or null.
const ZT_Source *first_video_source(const ZT_Timeline *tl, Stills stills)
{
    for (const ZT_Clip &clip : ZT_Clips(tl)) {
        if (!on_video_track(tl, clip))
            continue;
        // A video clip without its source ends the search; later clips are not tried.
        if (!ZT_TimelineHasSource(tl, clip.source))
            return nullptr;
        if (stills == Stills::Count || !tl->sources[clip.source].is_still)
            return &tl->sources[clip.source];
    }
    return nullptr;
}

} // namespace

bool ZT_FrameRateValid(int num, int den)
{
    // The lower limit is written as a product because num / den is 0 for every rate below one
    // frame per second.
    return num > 0 && den > 0 && num / den <= kMaxFrameRate &&
           den <= int64_t{num} * kMaxSecondsPerFrame;
}

int ZT_EvenSize(int pixels)
{
    // Rounds down, but not below 2: 1081 gives 1080, and 1 gives 2.
    return std::max(pixels - pixels % 2, 2);
}

bool ZT_TimelineFrameSize(const ZT_Timeline *tl, int *width, int *height)
{
    const ZT_Source *source = first_video_source(tl, Stills::Count);
    if (tl->out_width > 0 && tl->out_height > 0) {
        *width = ZT_EvenSize(tl->out_width);
        *height = ZT_EvenSize(tl->out_height);
    } else if (source && has_size(*source)) {
        *width = ZT_EvenSize(display_width(*source));
        *height = ZT_EvenSize(source->height);
    } else {
        *width = *height = 0;
    }
    // ZT_EvenSize gives at least 2, so 0 can only come from the last branch.
    return *width > 0;
}

bool ZT_TimelineFrameRate(const ZT_Timeline *tl, int *num, int *den)
{
    // Stills count for the frame's size but not for its rate.
    const ZT_Source *source = first_video_source(tl, Stills::Skip);
    if (tl->rate_num > 0 && tl->rate_den > 0) {
        *num = tl->rate_num;
        *den = tl->rate_den;
    } else if (source && source->rate_num > 0 && source->rate_den > 0) {
        *num = source->rate_num;
        *den = source->rate_den;
    } else {
        *num = *den = 0;
        return false;
    }
    if (!ZT_FrameRateValid(*num, *den)) {
        // Both numbers are positive here, so a refused rate above 1 was too fast and one below 1
        // too slow. It is replaced by the nearer limit.
        const bool too_fast = *num > *den;
        *num = too_fast ? kMaxFrameRate : 1;
        *den = too_fast ? 1 : kMaxSecondsPerFrame;
    }
    return true;
}

ZT_Fit ZT_ClipFit(const ZT_Timeline *tl, const ZT_Clip *clip)
{
    if (is_definite(clip->fit))
        return clip->fit;
    // Falls back from the clip to the timeline and then to Fit, so callers never get Default.
    return is_definite(tl->out_fit) ? tl->out_fit : ZT_Fit::Fit;
}

ZT_FitResult ZT_ClipFitResult(const ZT_Timeline *tl, const ZT_Clip *clip, int out_width,
                              int out_height)
{
    if (!ZT_TimelineHasSource(tl, clip->source) || out_width <= 0 || out_height <= 0)
        return ZT_FitResult::AsItIs;
    const ZT_Source &source = tl->sources[clip->source];
    const int width = display_width(source);
    if (!has_size(source) || (width == out_width && source.height == out_height))
        return ZT_FitResult::AsItIs;

    // The two widths, brought to a common height.
    const int64_t frame = int64_t{out_width} * source.height;
    // Multiplying crosswise avoids a division: 1440x1080 in a 1920x1080 frame gives 1555200
    // against 2073600, so the picture is narrower and gets bars at its sides.
    const int64_t picture = int64_t{width} * out_height;
    // 1920x1088 in 1920x1080 differs by 15360, within the 20889 allowed, so it is only scaled.
    if (std::abs(picture - frame) <= frame / kShapeTolerance)
        return ZT_FitResult::Scaled;
    switch (ZT_ClipFit(tl, clip)) {
    case ZT_Fit::Fill:
        return ZT_FitResult::Cropped;
    case ZT_Fit::Stretch:
        return ZT_FitResult::Stretched;
    default:
        return picture > frame ? ZT_FitResult::Letterbox : ZT_FitResult::Pillarbox;
    }
}

const char *ZT_FitName(ZT_Fit fit)
{
    // A value outside the enum is shown as "default".
    return kFitNames[static_cast<int>(is_definite(fit) ? fit : ZT_Fit::Default)];
}

std::optional<ZT_Fit> ZT_FitFromName(std::string_view name)
{
    for (int i = 0; i < std::ssize(kFitNames); i++)
        if (same_word(name, kFitNames[i]))
            return static_cast<ZT_Fit>(i);
    return std::nullopt;
}
