// The encoders and the file type that an edit is exported with.
#include "model/timeline.h"

#include <algorithm>

namespace {

struct QualityName {
    ZT_VideoQuality quality;
    const char *name;
};

// Serves both directions, so a name written from a quality reads back as the same one.
constexpr QualityName kQualityNames[] = {
    {ZT_VideoQuality::Low, "low"},
    {ZT_VideoQuality::Medium, "medium"},
    {ZT_VideoQuality::High, "high"},
    {ZT_VideoQuality::Best, "best"},
};

enum class Underscore { Allowed, Refused };

bool plain_name(std::string_view name, Underscore underscore)
{
    // The test for empty is needed because all_of holds for no characters. Capitals pass through
    // ascii_lower, so "MP4" is accepted, while a dot, slash or space is refused.
    return !name.empty() && std::ranges::all_of(name, [&](char c) {
        return (ascii_lower(c) >= 'a' && ascii_lower(c) <= 'z') || ascii_digit(c) ||
               (c == '_' && underscore == Underscore::Allowed);
    });
}

} // namespace

void ZT_ExportDefaults(ZT_ExportSettings *settings)
{
    *settings = {.vcodec = "mpeg4",
                 .vquality = ZT_VideoQuality::High,
                 .acodec = "aac",
                 .akbps = 160,
                 .ahz = 48000,
                 .suffix = "mp4"};
}

bool ZT_ExportValid(const ZT_ExportSettings *settings)
{
    // Checks only the form of the names, not whether such an encoder or file type exists. The
    // quality test relies on the enumerators running from Low to Best.
    return plain_name(settings->vcodec, Underscore::Allowed) &&
           plain_name(settings->acodec, Underscore::Allowed) &&
           plain_name(settings->suffix, Underscore::Refused) &&
           settings->vquality >= ZT_VideoQuality::Low &&
           settings->vquality <= ZT_VideoQuality::Best && settings->akbps >= kMinSoundKbps &&
           settings->akbps <= kMaxSoundKbps && settings->ahz >= kMinSoundHz &&
           settings->ahz <= kMaxSoundHz;
}

const char *ZT_VideoQualityName(ZT_VideoQuality quality)
{
    const auto found = std::ranges::find(kQualityNames, quality, &QualityName::quality);
    // A value outside the table gets the name of High. The call to itself ends there, as High is
    // in the table.
    return found != std::end(kQualityNames) ? found->name
                                            : ZT_VideoQualityName(ZT_VideoQuality::High);
}

std::optional<ZT_VideoQuality> ZT_VideoQualityFromName(std::string_view name)
{
    // The match is exact, so "High" gives nullopt, which leaves the choice of a fallback to the
    // caller.
    for (const QualityName &entry : kQualityNames)
        if (name == entry.name)
            return entry.quality;
    return std::nullopt;
}
