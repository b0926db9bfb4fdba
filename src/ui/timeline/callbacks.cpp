/*
 * Answers the timeline's requests for a thumbnail or a waveform out of the stores in App. Each
 * hook checks that the source still exists, locks the store's data, draws straight from it and
 * then unlocks. A false result tells the caller that nothing was drawn.
 */
#include "ui/timeline/callbacks.h"

#include "app/state.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int kMaxLevel = 255;
constexpr int kCurveTop = 1024;
constexpr int kUnitGain = 256;
constexpr int kBatchColumns = 512;

// A square root, so that quiet sound still shows.
const auto curve = [] {
    // The product stays within an int, even at level 255. Level 64, a quarter of the range, gives
    // 513, about half of kCurveTop.
    std::array<uint16_t, kMaxLevel + 1> table{};
    for (int level = 0; level <= kMaxLevel; level++)
        table[level] = static_cast<uint16_t>(std::sqrt(level * kCurveTop * kCurveTop / kMaxLevel));
    return table;
}();

// A project file may hold any volume. From kMaxLevel on, all that is not silent is at the top.
int gain_of(double volume)
{
    // Fixed point with rounding: a volume of 0.5 gives 128. The cap also keeps peak times gain
    // within an int, and a NaN fails the comparison and counts as silent.
    return volume > 0 ? static_cast<int>(std::min<double>(volume, kMaxLevel) * kUnitGain + 0.5) : 0;
}

// `box` is at most kBatchColumns wide.
void draw_wave_batch(const WaveDrawRequest &request, std::span<const uint8_t> data, const Box &box)
{
    std::array<uint8_t, kBatchColumns> cols;
    std::array<int, kBatchColumns> reaches;
    const auto peaks = std::span(cols).first(box.width());
    // The time is counted from base_x and not from the batch, so the batches join without a jump.
    ZT_WaveColumns(data, request.source_us + (box.x0 - request.base_x) * request.us_per_pixel,
                   request.us_per_pixel, peaks);
    const int gain = gain_of(request.volume);
    std::ranges::transform(peaks, reaches.begin(), [&](int peak) {
        // At double volume the gain is 512, so a peak of 64 becomes level 128, which the curve
        // maps to 725. With a half height of 20 the bar reaches 14.
        return curve[std::min(peak * gain / kUnitGain, kMaxLevel)] * request.half_height /
               kCurveTop;
    });
    Track_Bars(request.canvas, box, request.centre_y, std::span(reaches).first(peaks.size()));
}

} // namespace

bool draw_thumb(const ThumbDrawRequest &request)
{
    ZT_Thumbs *thumbs = &App.thumbs;
    // The picture is copied without scaling, so its size must match the store's.
    if (!ZT_TimelineHasSource(&App.timeline, request.source) ||
        request.picture.width() != thumbs->width || request.picture.height() != thumbs->height)
        return false;
    const ZT_Source &source = App.timeline.sources[request.source];
    const int index =
        source.is_still ? 0 : ZT_ThumbIndex(ZT_ThumbStep(source.length), request.source_us);

    const uint8_t *pixels = nullptr;
    const ZT_LookupResult result = ZT_ThumbsLock(thumbs, source.key, index, &pixels);
    if (result == ZT_LookupResult::Found) {
        Track_Picture(request.canvas, request.clip, request.picture.x0, request.picture.y0,
                      {pixels, thumbs->width, thumbs->height, thumbs->width * kBytesPerPixel});
        // Only a found picture is unlocked, and only after drawing, since `pixels` points into the
        // store.
        ZT_ThumbsUnlock(thumbs);
    } else if (result == ZT_LookupResult::None) {
        draw_source_color(request);
    }
    return result != ZT_LookupResult::NotLoaded;
}

bool draw_wave(const WaveDrawRequest &request)
{
    if (!ZT_TimelineHasSource(&App.timeline, request.source))
        return false;
    std::span<const uint8_t> data;
    if (ZT_WavesLock(&App.waves, App.timeline.sources[request.source].key, &data) !=
        ZT_LookupResult::Found)
        return false;
    const Box &box = request.box;
    Track_SetRGB(request.canvas, request.color);
    // A box 1000 columns wide is drawn as batches of 512 and 488, which fit the fixed arrays.
    for (int64_t x = box.x0; x <= box.x1; x += kBatchColumns)
        draw_wave_batch(request, data, box.columns(x, x + kBatchColumns - 1).cut_to(box));
    ZT_WavesUnlock(&App.waves);
    return true;
}
