// Writing the project file.
#include "model/project.h"

#include "model/path.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>

namespace {

// Ten digits of anything larger would round up to a number that reads back as infinite.
constexpr double kLargestValue = 1.797693134e308;

// What ends a line, or can't be on one.
constexpr std::string_view kNotOnALine("\r\n\0", 3);

// DBL_MAX shows the need: "%.10g" makes it 1.797693135e+308, more than a double can hold, while
// the clamped value prints as 1.797693134e+308. An infinity becomes the nearer limit.
double writable(double value)
{
    return std::clamp(value, -kLargestValue, kLargestValue);
}

// Whether the text reads back whole when it ends a line.
bool fits_on_a_line(std::string_view text)
{
    // A blank at either end fails, as "a.mov " trims to the different text "a.mov"; blanks inside
    // pass. The length given with kNotOnALine keeps its NUL in the search.
    return !text.empty() && trim_blanks(text) == text &&
           text.find_first_of(kNotOnALine) == text.npos;
}

// Taking the byte as unsigned keeps 0x80 and up above the space, so the bytes of a UTF-8 name
// pass.
bool is_blank_or_control(unsigned char c)
{
    constexpr unsigned char kDelete = 0x7F;
    return c <= ' ' || c == kDelete;
}

void write_header(ZT_OutBuf *buf)
{
    buf_printf(buf, "%s %d\n", kProjectMagic.data(), kProjectFormat);
    buf_printf(buf, "; Zeltovar project. One setting per line; ';' starts a comment.\n"
                    "; If files have moved, change the paths on the SOURCE lines.\n"
                    "; A path that begins with neither '/' nor a volume name and ':'\n"
                    "; (Work:a.mov) is relative to the folder this file is in.\n"
                    "; Times are in milliseconds.\n"
                    "\n");
}

void write_settings(ZT_OutBuf *buf, const ZT_Timeline *tl)
{
    buf_printf(buf, "; 0 = take it from the first clip\n");
    buf_printf(buf, "OUTPUT-SIZE %d %d\n", tl->out_width, tl->out_height);
    buf_printf(buf, "OUTPUT-RATE %d %d\n", tl->rate_num, tl->rate_den);
    buf_printf(buf, "OUTPUT-FIT %s\n", ZT_FitName(tl->out_fit));
    // The mask and the width keep it at six digits: pure blue, 0x0000FF, comes out as 0000FF.
    buf_printf(buf, "PAD-COLOR %06" PRIX32 "\n", tl->pad_color & kRgbMask);

    const ZT_ExportSettings &settings = tl->export_settings;
    buf_printf(buf, "; export: encoder and quality; encoder, kbit/s and Hz; file suffix\n");
    buf_printf(buf, "EXPORT-VIDEO %s %s\n", settings.vcodec.c_str(),
               ZT_VideoQualityName(settings.vquality));
    buf_printf(buf, "EXPORT-SOUND %s %d %d\n", settings.acodec.c_str(), settings.akbps,
               settings.ahz);
    buf_printf(buf, "EXPORT-TYPE %s\n", settings.suffix.c_str());

    // With both marks at 0 no line is needed. A start of 5000 with an end of 0 still gets one,
    // RANGE 5000 0.
    if (tl->range_start > 0 || tl->range_end > 0) {
        buf_printf(buf, "; the marks in the overview; 0 at the end = to the end\n");
        buf_printf(buf, "RANGE %" PRId64 " %" PRId64 "\n", tl->range_start, tl->range_end);
    }
}

void write_sources(ZT_OutBuf *buf, const ZT_Timeline *tl, std::string_view dir)
{
    if (tl->nsources > 0)
        buf_printf(buf, "\n");
    for (int i = 0; i < tl->nsources; i++) {
        ZT_Path path;
        ZT_PathRelative(dir, tl->sources[i].path, &path);
        // Numbers in the file count from 1, so source index 0 is SOURCE 1; write_clip adds the
        // same 1, and the two must agree.
        buf_printf(buf, "SOURCE %d %s\n", i + 1, path.c_str());
    }
}

void write_clip(ZT_OutBuf *buf, const ZT_Clip *clip, int64_t previous_end)
{
    buf_printf(buf, "CLIP %d %" PRId64 " %" PRId64 "\n", clip->source + 1, clip->in, clip->out);
    // A crossfade already fixes the start: with the previous clip ending at 5000 and a crossfade
    // of 500 it is 4500, so no AT is written. An empty kind adds neither a word nor a blank.
    if (clip->crossfade > 0)
        buf_printf(buf, "    CROSSFADE %" PRId64 "%s%s\n", clip->crossfade,
                   clip->crossfade_kind.empty() ? "" : " ", clip->crossfade_kind.c_str());
    else if (clip->start != previous_end)
        buf_printf(buf, "    AT %" PRId64 "\n", clip->start);
    if (clip->volume != 1)
        buf_printf(buf, "    VOLUME %.10g\n", writable(clip->volume));
    if (clip->fit != ZT_Fit::Default)
        buf_printf(buf, "    FIT %s\n", ZT_FitName(clip->fit));
    for (const ZT_Effect &effect : ZT_Effects(clip)) {
        buf_printf(buf, "    EFFECT %s\n", effect.module.c_str());
        for (const ZT_EffectParam &param : ZT_Params(&effect))
            buf_printf(buf, "        PARAM %s %.10g\n", param.name.c_str(), writable(param.value));
    }
}

void write_track(ZT_OutBuf *buf, const ZT_Timeline *tl, int track)
{
    buf_printf(buf, "\nTRACK %s\n", ZT_TrackKindName(tl->tracks[track].kind));
    if (tl->tracks[track].muted)
        buf_printf(buf, "    MUTED\n");
    if (tl->tracks[track].hidden)
        buf_printf(buf, "    HIDDEN\n");
    int64_t end = 0;
    // The table is sorted by track and start, so `end` is where the clip just written ends. After
    // one that ends at 4000, a start of 4000 needs no AT and a start of 6000 gets AT 6000.
    for (const ZT_Clip &clip : ZT_Clips(tl)) {
        if (clip.track == track) {
            write_clip(buf, &clip, end);
            end = ZT_ClipEnd(&clip);
        }
    }
}

void write_tracks(ZT_OutBuf *buf, const ZT_Timeline *tl)
{
    if (tl->ntracks > 0)
        buf_printf(buf, "\n"
                        "; TRACK video|audio, bottom first; picture tracks higher up\n"
                        "; are drawn on top. CLIP <source> <in> <out>; each clip\n"
                        "; follows the one before it, unless AT gives its start.\n");
    for (int track = 0; track < tl->ntracks; track++)
        write_track(buf, tl, track);
}

} // namespace

// The writers don't check for room: the first text that does not fit sets the flag, and the rest
// add nothing. On -1 the buffer may hold part of the file. The length returned leaves out the
// final NUL, which needs room as well.
int ZT_ProjectWrite(const ZT_Timeline *tl, std::string_view dir, std::span<char> buf)
{
    ZT_OutBuf out = {.data = buf};
    write_header(&out);
    write_settings(&out, tl);
    write_sources(&out, tl, dir);
    write_tracks(&out, tl);
    return out.overflow ? -1 : static_cast<int>(out.len);
}

bool ZT_ProjectHoldsPath(std::string_view path)
{
    return ZT_Path::fits(path) && fits_on_a_line(path);
}

bool ZT_ProjectHoldsParam(std::string_view name, double value)
{
    // A blank in the name would split the word before the value on the PARAM line. A finite value
    // beyond kLargestValue passes, as write_clip clamps it.
    return !name.empty() && ZT_Name::fits(name) &&
           std::ranges::none_of(name, is_blank_or_control) && std::isfinite(value);
}
