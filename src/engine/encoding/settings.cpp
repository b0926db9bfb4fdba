// What the output settings mean for an encoder.
#include "engine/job.h"

#include <algorithm>

namespace {

// By ZT_VideoQuality; the first row is for quick renders.
constexpr ZT_EncoderLevel kLevels[] = {{8, 30, 2}, {6, 28, 3}, {4, 24, 4}, {3, 20, 6}, {2, 17, 10}};

constexpr int kBitsPerKbit = 1000;
constexpr int kFullBitRate = 160'000, kQuickBitRate = 96'000;
constexpr int kFullSampleRate = 48'000, kQuickSampleRate = 44'100;

constexpr std::string_view kQScaleEncoders[] = {"mpeg4", "mpeg2video", "mpeg1video", "mjpeg",
                                                "h263p", "msmpeg4",    "msmpeg4v2"};
constexpr std::string_view kCrfEncoders[] = {"libx264", "libx265", "libx264rgb"};

} // namespace

ZT_EncoderLevel ZT_VideoLevel(const ZT_JobOutput *out)
{
    // A quality outside Low to Best is replaced before it can index the table: a full render then
    // gets the High row, another the Default row. The cast relies on the enum's values being the
    // row numbers, so kLevels and the enum must change together.
    ZT_VideoQuality row = out->vquality;
    if (row < ZT_VideoQuality::Low || row > ZT_VideoQuality::Best)
        row =
            out->quality == ZT_JobQuality::Full ? ZT_VideoQuality::High : ZT_VideoQuality::Default;
    return kLevels[static_cast<int>(row)];
}

int ZT_AudioBitRate(const ZT_JobOutput *out)
{
    // Zero or less counts as not set. A setting of 192 gives 192,000 bit/s.
    if (out->abitrate > 0)
        return out->abitrate * kBitsPerKbit;
    return out->quality == ZT_JobQuality::Full ? kFullBitRate : kQuickBitRate;
}

int ZT_AudioRate(const ZT_JobOutput *out)
{
    if (out->arate > 0)
        return out->arate;
    return out->quality == ZT_JobQuality::Quick ? kQuickSampleRate : kFullSampleRate;
}

bool ZT_EncoderTakesQScale(std::string_view name)
{
    return std::ranges::count(kQScaleEncoders, name) > 0;
}

bool ZT_EncoderTakesCRF(std::string_view name)
{
    return std::ranges::count(kCrfEncoders, name) > 0;
}

bool ZT_EncoderLossless(std::string_view name)
{
    // PCM has one encoder for each sample format, such as pcm_s16le, so the family is matched by
    // its prefix; the other two are whole names.
    return name.starts_with("pcm_") || name == "flac" || name == "alac";
}
