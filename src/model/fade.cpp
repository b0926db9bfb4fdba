/*
 * Writes an effect's two fade lengths as filter text, with one builder for pictures and sound that
 * differ only in the filter's name.
 */
#include "model/fade.h"

#include <algorithm>

namespace {

constexpr ZT_ModuleParam fade_params[] = {kFadeIn, kFadeOut};

// Anything shorter is written as 0.000, which the filters take for their default of about a second.
constexpr double kShortestFade = 0.0005;

int build_fade(const char *filter, const ZT_Effect *effect, int64_t length, std::span<char> text)
{
    if (text.empty())
        return -1;
    // With both fades too short to write, the result is this empty text and still a success.
    text[0] = '\0';
    const double in = ZT_EffectGetParam(effect, kFadeIn.name, kFadeIn.dflt);
    const double out = ZT_EffectGetParam(effect, kFadeOut.name, kFadeOut.dflt);
    ZT_OutBuf buf = {.data = text};
    if (in >= kShortestFade)
        buf_printf(&buf, "%s=t=in:st=0:d=%.3f", filter, in);
    if (out >= kShortestFade) {
        // A clip of 5000 ms with a 1.5 s fade out gives st=3.500:d=1.500. If the fade is longer
        // than the clip, the start is held at 0.
        const double start = std::max(static_cast<double>(length) / kMsPerSecond - out, 0.0);
        // The comma joins the two filters, so it is written only after a fade in.
        buf_printf(&buf, "%s%s=t=out:st=%.3f:d=%.3f", buf.len > 0 ? "," : "", filter, start, out);
    }
    return buf.overflow ? -1 : 0;
}

int build_video(const ZT_Effect *effect, int64_t length, std::span<char> text)
{
    return build_fade("fade", effect, length, text);
}

int build_audio(const ZT_Effect *effect, int64_t length, std::span<char> text)
{
    return build_fade("afade", effect, length, text);
}

} // namespace

const ZT_Module ZT_Module_Fade = {
    .version = kModuleVersion,
    .name = "fade",
    .label = "Fade in/out",
    .flags = kModulePictures | kModuleSound,
    .params = fade_params,
    .build_video = build_video,
    .build_audio = build_audio,
};
