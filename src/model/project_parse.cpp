// Reading the project file.
#include "model/project.h"

#include "model/path.h"
#include "model/project_line.h"
#include "model/ripple.h"

#include <algorithm>
#include <utility>

namespace {

using enum ZT_ProjectError;

// The track, clip and effect that a line speaks of are always the last of their tables.
struct Parser {
    // Both `clip` and `effect` point into its tables.
    ZT_Timeline *tl;
    std::string_view dir;
    int line_number = 0;
    bool seen_header = false;
    // Null until a CLIP line, and again after a TRACK line, so that lines about a clip are refused
    // there.
    ZT_Clip *clip = nullptr;
    // Kept because a clip that ends too late is only found out on a later line.
    int clip_line_number = 0;
    ZT_Effect *effect = nullptr;
};

ZT_ProjectError ok_if(bool good)
{
    return good ? Ok : BadLine;
}

ZT_ProjectError read_header(Parser &parser, std::string_view keyword, ProjectLine &line)
{
    int format = 0;
    // The first line that is neither blank nor a comment must be the header.
    if (keyword != kProjectMagic || !line.number(&format) || format <= 0)
        return NotAProject;
    parser.seen_header = true;
    return format > kProjectFormat ? NewerVersion : Ok;
}

ZT_ProjectError read_pair(ProjectLine &line, int *first, int *second)
{
    // Zero is let through: ZT_TimelineFrameSize and ZT_TimelineFrameRate take it as not set and
    // turn to the first source.
    return ok_if(line.number(first) && line.number(second) && *first >= 0 && *second >= 0);
}

ZT_ProjectError read_output_size(Parser &parser, ProjectLine &line)
{
    return read_pair(line, &parser.tl->out_width, &parser.tl->out_height);
}

ZT_ProjectError read_output_rate(Parser &parser, ProjectLine &line)
{
    return read_pair(line, &parser.tl->rate_num, &parser.tl->rate_den);
}

ZT_ProjectError read_output_fit(Parser &parser, ProjectLine &line)
{
    const std::optional<ZT_Fit> fit = ZT_FitFromName(line.rest());
    if (!fit)
        return BadLine;
    // The output has nothing above it to take a default from, so it gets the Fit that ZT_ClipFit
    // would fall back to.
    parser.tl->out_fit = *fit == ZT_Fit::Default ? ZT_Fit::Fit : *fit;
    return Ok;
}

ZT_ProjectError read_pad_color(Parser &parser, ProjectLine &line)
{
    uint64_t color = 0;
    if (!line.last_hexadecimal(&color))
        return BadLine;
    // Digits above the mask are dropped without an error.
    parser.tl->pad_color = color & kRgbMask;
    return Ok;
}

// False when the text would be cut.
template <size_t N>
bool assign_whole(ZT_Text<N> *field, std::string_view text)
{
    *field = text;
    return field->fits(text);
}

ZT_ProjectError store_export(Parser &parser, const ZT_ExportSettings &settings)
{
    // The readers change a copy of the settings, and it is stored only when it is valid as a
    // whole.
    if (!ZT_ExportValid(&settings))
        return BadLine;
    parser.tl->export_settings = settings;
    return Ok;
}

ZT_ProjectError read_export_video(Parser &parser, ProjectLine &line)
{
    ZT_ExportSettings settings = parser.tl->export_settings;
    if (!assign_whole(&settings.vcodec, line.word()))
        return BadLine;
    // An unknown quality becomes the default instead of an error, unlike a codec name that is too
    // long.
    settings.vquality = ZT_VideoQualityFromName(line.word()).value_or(ZT_VideoQuality::Default);
    return store_export(parser, settings);
}

ZT_ProjectError read_export_sound(Parser &parser, ProjectLine &line)
{
    ZT_ExportSettings settings = parser.tl->export_settings;
    int64_t hz = 0;
    // What follows the rate is passed over. A rate too large even for 64 bits saturates, and is
    // then refused for not fitting an int.
    if (!assign_whole(&settings.acodec, line.word()) || !line.number(&settings.akbps) ||
        !line.leading_number(&hz) || !std::in_range<int>(hz))
        return BadLine;
    settings.ahz = static_cast<int>(hz);
    return store_export(parser, settings);
}

ZT_ProjectError read_export_type(Parser &parser, ProjectLine &line)
{
    ZT_ExportSettings settings = parser.tl->export_settings;
    return assign_whole(&settings.suffix, line.rest()) ? store_export(parser, settings) : BadLine;
}

ZT_ProjectError read_range(Parser &parser, ProjectLine &line)
{
    int64_t start = 0, end = 0;
    // The end may be missing and then stays 0: "RANGE 1000" gives 1000 and 0.
    if (!line.leading_number(&start) || !ZT_TimeValid(start) ||
        (line.leading_number(&end) && !ZT_TimeValid(end)))
        return BadLine;
    parser.tl->range_start = start;
    parser.tl->range_end = end;
    return Ok;
}

ZT_ProjectError read_source(Parser &parser, ProjectLine &line)
{
    int number = 0;
    ZT_Path path;
    // What is left of a path that was cut would name another file.
    if (line.was_cut() || !line.number(&number) || number != parser.tl->nsources + 1 ||
        line.at_end() || ZT_PathJoin(parser.dir, line.rest(), &path) < 0 ||
        !ZT_ProjectHoldsPath(path))
        return BadLine;
    return ZT_TimelineAddSource(parser.tl, path, 0, true, false) < 0 ? TooMany : Ok;
}

// A clip may end too late for as long as a CROSSFADE line can still pull it back. So it is judged
// only when the next clip or track begins, or the text ends.
bool clip_overruns(const Parser &parser)
{
    return parser.clip && ZT_ClipEnd(parser.clip) > kMaxTimeMs;
}

ZT_ProjectError finish_clip(Parser &parser)
{
    if (clip_overruns(parser)) {
        // Blames the CLIP line and not the later one that brought the overrun to light.
        parser.line_number = parser.clip_line_number;
        return BadLine;
    }
    parser.clip = nullptr;
    parser.effect = nullptr;
    return Ok;
}

ZT_ProjectError read_track(Parser &parser, ProjectLine &line)
{
    const std::optional<ZT_TrackKind> kind = ZT_TrackKindFromName(line.rest());
    // finish_clip comes first, so an overrun is reported at its own line even when this line is
    // bad too.
    if (finish_clip(parser) != Ok || !kind)
        return BadLine;
    return ZT_TimelineAddTrack(parser.tl, *kind) < 0 ? TooMany : Ok;
}

// The flag is a template argument so that each instance has the signature that the keyword table
// needs.
template <bool ZT_Track::*Flag>
ZT_ProjectError read_track_flag(Parser &parser, ProjectLine &line)
{
    if (parser.tl->ntracks == 0 || !line.at_end())
        return BadLine;
    ZT_Tracks(parser.tl).back().*Flag = true;
    return Ok;
}

ZT_ProjectError read_clip(Parser &parser, ProjectLine &line)
{
    ZT_Timeline *tl = parser.tl;
    // Read in 64 bits, so that a number too large for an int is still reported as a missing source
    // and not as a bad line.
    int64_t source = 0, in = 0, out = 0;
    if (finish_clip(parser) != Ok || !line.number(&source) || !line.number(&in) ||
        !line.number(&out) || !valid_span(in, out))
        return BadLine;
    if (source < 1 || source > tl->nsources)
        return MissingSource;
    // Tested before the track is added and before insert_clip, which is given the end of the table
    // as its place.
    if (tl->nclips == kMaxClips)
        return TooMany;
    // Clips that come before any TRACK line get a video track.
    if (tl->ntracks == 0)
        ZT_TimelineAddTrack(tl, ZT_TrackKind::Video);

    const int track = tl->ntracks - 1;
    // A clip starts where its track ends so far, and the lines after it adjust that. After a clip
    // of 5000 ms the next starts at 5000; a crossfade of 1000 pulls it back to 4000, while AT 7000
    // leaves a gap of 2000.
    const int64_t start = ZT_TimelineTrackEnd(tl, track);
    // The file counts sources from 1, the table from 0.
    insert_clip(tl, tl->nclips, plain_clip(track, static_cast<int>(source - 1), in, out, start));
    parser.clip = &ZT_Clips(tl).back();
    parser.clip_line_number = parser.line_number;
    return Ok;
}

// As a move, so that a crossfade read before it shrinks to the overlap that is left.
ZT_ProjectError read_at(Parser &parser, ProjectLine &line)
{
    int64_t start = 0;
    // AT can only move a clip later. With the previous end at 5000 and a crossfade of 1000, the
    // clip starts at 4000; AT 4400 then leaves an overlap of 600, and AT 5000 clears the
    // crossfade.
    return ok_if(parser.clip && line.time(&start) && line.at_end() && start >= parser.clip->start &&
                 ZT_TimelineMoveClip(parser.tl, parser.tl->nclips - 1, start) == 0);
}

ZT_ProjectError read_crossfade(Parser &parser, ProjectLine &line)
{
    int64_t length = 0;
    ZT_Name kind;
    // Only a result above 0 counts as success, so a crossfade that comes out as 0 is a bad line.
    return ok_if(
        parser.clip && line.time(&length) && length > 0 && assign_whole(&kind, line.word()) &&
        ZT_TimelineSetCrossfade(parser.tl, parser.tl->nclips - 1, length, kind.c_str()) > 0);
}

ZT_ProjectError read_volume(Parser &parser, ProjectLine &line)
{
    double volume = 0;
    if (!parser.clip || !line.last_finite(&volume) || volume < 0)
        return BadLine;
    parser.clip->volume = volume;
    return Ok;
}

ZT_ProjectError read_fit(Parser &parser, ProjectLine &line)
{
    const std::optional<ZT_Fit> fit = ZT_FitFromName(line.rest());
    if (!parser.clip || !fit)
        return BadLine;
    // Default may stay here, unlike for the output: ZT_ClipFit then asks the timeline.
    parser.clip->fit = *fit;
    return Ok;
}

ZT_ProjectError read_effect(Parser &parser, ProjectLine &line)
{
    const std::string_view module = line.rest();
    // A name that was cut could match another module, so it is refused. Whether such a module is
    // registered isn't asked here.
    if (!parser.clip || module.empty() || !ZT_Name::fits(module))
        return BadLine;
    parser.effect = ZT_ClipAddEffect(parser.clip, module);
    return parser.effect ? Ok : TooMany;
}

ZT_ProjectError read_param(Parser &parser, ProjectLine &line)
{
    const std::string_view name = line.word();
    double value = 0;
    // An empty name needs no test of its own: the line has then ended, and last_finite finds no
    // value.
    if (!parser.effect || !ZT_Name::fits(name) || !line.last_finite(&value))
        return BadLine;
    return ZT_EffectSetParam(parser.effect, name, value) < 0 ? TooMany : Ok;
}

struct Keyword {
    std::string_view name;
    // Called with the keyword already taken off the line.
    ZT_ProjectError (*read)(Parser &parser, ProjectLine &line);
};

// Matched exactly, capitals included. The order of the entries has no meaning.
constexpr Keyword kKeywords[] = {
    {"OUTPUT-SIZE", read_output_size},
    {"OUTPUT-RATE", read_output_rate},
    {"OUTPUT-FIT", read_output_fit},
    {"PAD-COLOR", read_pad_color},
    {"EXPORT-VIDEO", read_export_video},
    {"EXPORT-SOUND", read_export_sound},
    {"EXPORT-TYPE", read_export_type},
    {"RANGE", read_range},
    {"SOURCE", read_source},
    {"TRACK", read_track},
    {"MUTED", read_track_flag<&ZT_Track::muted>},
    {"HIDDEN", read_track_flag<&ZT_Track::hidden>},
    {"CLIP", read_clip},
    {"AT", read_at},
    {"CROSSFADE", read_crossfade},
    {"VOLUME", read_volume},
    {"FIT", read_fit},
    {"EFFECT", read_effect},
    {"PARAM", read_param},
};

ZT_ProjectError read_line(Parser &parser, ProjectLine &line)
{
    // A NUL before the header suggests a file of another kind; after it, a damaged project.
    if (line.is_damaged())
        return parser.seen_header ? BadLine : NotAProject;
    const std::string_view keyword = line.word();
    // Comes before the test for the header, so blank lines and comments may stand above it.
    if (keyword.empty() || keyword.starts_with(';') || keyword.starts_with('#'))
        return Ok;
    if (!parser.seen_header)
        return read_header(parser, keyword, line);
    // Unknown keywords are passed over, so that a later version can add some.
    const auto found = std::ranges::find(kKeywords, keyword, &Keyword::name);
    return found == std::end(kKeywords) ? Ok : found->read(parser, line);
}

ZT_ProjectError read_text(Parser &parser, std::string_view text)
{
    // Each pass takes at least one character off the text, if only a line end, so the loop ends.
    while (!text.empty()) {
        ProjectLine line(&text);
        parser.line_number++;
        if (const ZT_ProjectError error = read_line(parser, line); error != Ok)
            return error;
    }
    // Past the last line there is no line to blame, so 0 is reported for a missing header as for
    // success. finish_clip puts in the CLIP line if the last clip overruns.
    parser.line_number = 0;
    return parser.seen_header ? finish_clip(parser) : NotAProject;
}

} // namespace

ZT_ProjectError ZT_ProjectParse(ZT_Timeline *tl, std::string_view text, std::string_view dir,
                                int *line)
{
    // Clears the edit first: the readers count sources, tracks and clips from what the tables
    // hold.
    ZT_TimelineInit(tl);
    Parser parser = {.tl = tl, .dir = dir};
    const ZT_ProjectError error = read_text(parser, text);
    if (line)
        *line = parser.line_number;
    return error;
}

const char *ZT_ProjectErrorString(ZT_ProjectError error)
{
    // In the order of ZT_ProjectError, whose value is the index.
    constexpr const char *kTexts[] = {
        "OK",
        "not a Zeltovar project",
        "made by a newer Zeltovar",
        "a line can't be read",
        "a clip refers to a missing source",
        "too many sources, clips or effects",
    };
    // A negative value turns into a very large index, so the one comparison below covers both
    // ends.
    const auto index = static_cast<size_t>(error);
    return index < std::size(kTexts) ? kTexts[index] : "unknown error";
}
