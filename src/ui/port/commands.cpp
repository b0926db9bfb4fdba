/*
 * Runs one command line from the scripting port and returns its reply. run_port_command looks the
 * first word up in the table of commands, has the rest read against that row's template, and calls
 * the row's handler with the arguments. The handlers keep no state of their own: they act on the
 * one edit in App or on the windows, and turn the result into a reply through outcome,
 * outcome_with_number or answer. A line that does not fit is refused before its handler runs, with
 * the reason in the log and a bare error for the script.
 */
#include "ui/port/commands.h"

#include "app/app.h"
#include "app/cache_work.h"
#include "app/edit.h"
#include "app/export.h"
#include "app/playback.h"
#include "model/arithmetic.h"
#include "model/log.h"
#include "model/module.h"
#include "ui/common/numbers.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/port/arguments.h"
#include "ui/sidewindows/playwindow.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

namespace {

using Args = const PortArguments &;

// ---- Replies

const PortReply kRefused = {PortCode::Error, {}};

// A result of texts and numbers, with blanks between them.
PortReply answer(std::initializer_list<ZT_FormatArg> words, bool ok = true)
{
    PortReply reply = {ok ? PortCode::Ok : PortCode::Error, {}};
    // The blank goes before a word once the result holds something, so {"RUNNING", 3, 10} becomes
    // "RUNNING 3 10".
    for (const ZT_FormatArg &word : words)
        reply.result += (reply.result.empty() ? "" : " ") + word.text;
    return reply;
}

// Of an operation that returns a negative number when it refuses.
PortReply outcome(int64_t returned)
{
    return returned < 0 ? kRefused : PortReply{};
}

// Zero is a valid number here, such as the first index, and is answered as "0".
PortReply outcome_with_number(int64_t returned)
{
    return returned < 0 ? kRefused : answer({returned});
}

const char *on_or_off(bool on)
{
    return on ? "ON" : "OFF";
}

// ---- Clips and effects

PortReply trim(Args args)
{
    const int index = args.number("CLIP");
    // The clip is read below for its present ends, so the index must be checked first.
    if (!ZT_TimelineHasClip(&App.timeline, index))
        return kRefused;
    const ZT_Clip &clip = App.timeline.clips[index];
    // An end that was not given keeps its place: "TRIM 2 OUT=50" passes the clip's own IN.
    return outcome(App_TrimClip(index, args.time("IN", clip.in), args.time("OUT", clip.out)));
}

PortReply move(Args args)
{
    const int clip = args.number("CLIP");
    // With TRACK the script gets a number back; without it, a bare Ok.
    if (args.has("TRACK"))
        return outcome_with_number(App_MoveClipTo(clip, args.number("TRACK"), args.number("AT")));
    return outcome(App_MoveClip(clip, args.number("AT")));
}

PortReply split(Args args)
{
    return outcome(App_Split(args.number("TRACK", kAllTracks), args.number("AT")));
}

PortReply crossfade(Args args)
{
    // KIND is optional, so a null goes on to App_SetCrossfade when it is left out.
    return outcome_with_number(
        App_SetCrossfade(args.number("CLIP"), args.number("LENGTH"), args.text("KIND")));
}

PortReply fit(Args args)
{
    // An unknown name is refused here and changes nothing.
    const std::optional<ZT_Fit> mode = ZT_FitFromName(args.text("MODE"));
    return mode ? outcome(App_SetClipFit(args.number("CLIP"), *mode)) : kRefused;
}

PortReply volume(Args args)
{
    return outcome(App_SetVolume(args.number("CLIP"), args.number("PERCENT") / kPercent));
}

PortReply fades(Args args)
{
    const int clip = args.number("CLIP");
    // kKeepFade stands in for a side that was not given.
    if (App_SetFades(clip, args.time("IN", kKeepFade), args.time("OUT", kKeepFade)) != 0)
        return kRefused;
    int64_t in, out;
    // Read back from the clip, so the answer holds both lengths also after "FADES 3 IN=10".
    App_GetFades(clip, &in, &out);
    return answer({in, out});
}

PortReply add_effect(Args args)
{
    return outcome_with_number(App_AddEffect(args.number("CLIP"), args.text("MODULE")));
}

PortReply set_param(Args args)
{
    // VALUE has no /N in its template, because that would refuse a fraction such as 0.5.
    return outcome(App_SetEffectParam(args.number("CLIP"), args.number("EFFECT"), args.text("NAME"),
                                      atof(args.text("VALUE"))));
}

PortReply remove_effect(Args args)
{
    return outcome(App_RemoveEffect(args.number("CLIP"), args.number("EFFECT")));
}

PortReply modules(Args)
{
    // A longer list is cut at this many characters, even in the middle of a name.
    constexpr size_t kMaxResult = 511;
    std::string names;
    for (int i = 0; i < ZT_NumModules(); ++i)
        names += (i > 0 ? " " : "") + std::string(ZT_GetModule(i)->name);
    return answer({names.substr(0, kMaxResult)});
}

// ---- The project

PortReply append(Args args)
{
    return outcome(App_AppendFile(args.number("TRACK"), args.text("FILE")));
}

PortReply save_project(Args args)
{
    const int saved = args.has("FILE") ? App_SaveProject(args.text("FILE")) : App_SaveProject();
    // The path is taken from App after saving, so it is also known to a script that gave no FILE.
    return saved == 0 ? answer({App.project_path}) : kRefused;
}

PortReply quit(Args)
{
    // Only raises a flag, so the handler still returns its Ok.
    App.quit = true;
    return {};
}

// The numbers of FORMAT are read as the C library reads them, so that scripts written for it work:
// blanks and a sign may come before the digits, and no digits at all read as 0. A number beyond
// 32 bits is as large as such a long can be.

// "#FF8000" or "ff8000"; "" is black.
std::optional<uint32_t> read_colour(const char *text)
{
    if (*text == '#')
        ++text;
    char *end;
    const unsigned long rgb = strtoul(text, &end, kHexadecimal);
    // Anything left after the digits makes the colour invalid.
    if (*end != '\0')
        return std::nullopt;
    // Limited before the cast, which alone would keep the low 32 bits and turn 100000000 into 0.
    return static_cast<uint32_t>(std::min<unsigned long>(rgb, UINT32_MAX));
}

// Clamps because a long may have 64 bits: 4294967296 becomes 2147483647, where a bare cast would
// give 0. `end` is left at the first character that was not read.
int32_t read_long(const char *text, char **end)
{
    return static_cast<int32_t>(
        std::clamp<long>(strtol(text, end, kDecimal), INT32_MIN, INT32_MAX));
}

// "25", "30000/1001", or "0" or "auto" for the first clip's.
bool set_rate(const char *text)
{
    // The first letter decides, so any word that begins with an a means automatic.
    if (text[0] == 'a' || text[0] == 'A')
        return App_SetFrameRate(0, 0) == 0;
    char *end;
    const int32_t num = read_long(text, &end);
    int32_t den = 1;
    if (*end == '/') {
        // The old `end`, at the slash, gives the start of the denominator before the call moves it
        // on.
        den = read_long(end + 1, &end);
        if (den <= 0)
            return false;
    }
    // "30000/1001" passes 30000 and 1001, and "25" passes 25 and 1. A zero rate always goes on as
    // 0, 0, the same as "auto". Text after the number, as in "25fps", is refused.
    return *end == '\0' && num >= 0 && App_SetFrameRate(num, num == 0 ? 0 : den) == 0;
}

// Each part is tried, also when one before it fails.
PortReply format(Args args)
{
    bool ok = true;
    if (args.has("PADCOLOR")) {
        const std::optional<uint32_t> rgb = read_colour(args.text("PADCOLOR"));
        ok &= rgb && App_SetPadColor(*rgb) == 0;
    }
    // Either one alone is enough to set the size; the other is then passed as 0.
    if (args.has("WIDTH") || args.has("HEIGHT"))
        ok &= App_SetFrameSize(args.number("WIDTH"), args.number("HEIGHT")) == 0;
    if (args.has("FPS"))
        ok &= set_rate(args.text("FPS"));
    if (args.has("FIT")) {
        const std::optional<ZT_Fit> mode = ZT_FitFromName(args.text("FIT"));
        ok &= mode && App_SetDefaultFit(*mode) == 0;
    }
    // Read after the changes, so the answer tells the format now in force, even when the code is
    // an error because one part failed. A denominator of 0 is written as 1, which makes an
    // automatic rate "0/1".
    const ZT_Timeline &tl = App.timeline;
    const std::string rate =
        std::to_string(tl.rate_num) + '/' + std::to_string(tl.rate_den != 0 ? tl.rate_den : 1);
    return answer({tl.out_width, tl.out_height, rate, ZT_FitName(tl.out_fit)}, ok);
}

std::string lower_case(std::string text)
{
    std::ranges::transform(text, text.begin(), ascii_lower);
    return text;
}

PortReply export_settings(Args args)
{
    // `now` refers to the edit's own settings and `wanted` is a copy. Changes are gathered in the
    // copy and offered in one call, and the answer below reads `now` again after it.
    const ZT_ExportSettings &now = App.timeline.export_settings;
    ZT_ExportSettings wanted = now;
    if (const char *name = args.text("VIDEO"))
        wanted.vcodec = name;
    if (const char *name = args.text("QUALITY")) // an unknown one makes the settings invalid
        wanted.vquality =
            ZT_VideoQualityFromName(lower_case(name)).value_or(ZT_VideoQuality::Default);
    if (const char *name = args.text("SOUND"))
        wanted.acodec = name;
    // A number that was not given keeps its present value.
    wanted.akbps = args.number("BITRATE", now.akbps);
    wanted.ahz = args.number("RATE", now.ahz);
    // ".MP4" and "mp4" both become "mp4".
    if (const char *suffix = args.text("TYPE"))
        wanted.suffix = lower_case(suffix[0] == '.' ? suffix + 1 : suffix);

    // Without arguments the command just asks, and nothing is set.
    const bool ok = args.empty() || App_SetExport(&wanted) == 0;
    return answer(
        {now.vcodec, ZT_VideoQualityName(now.vquality), now.acodec, now.akbps, now.ahz, now.suffix},
        ok);
}

PortReply range(Args args)
{
    int64_t from, to;
    // The present range fills in for an end that is not given: with 100 to 200 set, "RANGE TO=300"
    // asks for 100 to 300. CLEAR wins over both ends.
    ZT_TimelineRange(&App.timeline, &from, &to);
    if (args.has("CLEAR"))
        App_SetRange(0, 0);
    else if (!args.empty())
        App_SetRange(args.time("FROM", from), args.time("TO", to));
    // Asked again, so that the script learns the range that now holds and not the one it wished
    // for.
    ZT_TimelineRange(&App.timeline, &from, &to);
    return answer({from, to});
}

// ---- Rendering and playing

PortReply export_edit(Args args)
{
    const auto quality = args.has("PREVIEW") ? ZT_JobQuality::Quick : ZT_JobQuality::Full;
    return outcome(App_Export(args.text("FILE"), quality));
}

PortReply export_range(Args args)
{
    // WIDTH and FPS are passed as 0 when they are left out.
    return outcome(App_ExportRange(args.text("FILE"), args.number("WIDTH"), args.number("FPS")));
}

PortReply cancel(Args)
{
    // A script that thinks it stopped a render that had already ended would be mistaken.
    if (!App_Rendering()) {
        ZT_Log(ZT_LogLevel::Warning, "port", "CANCEL refused: nothing is being rendered");
        return kRefused;
    }
    App_CancelRender();
    return {};
}

PortReply render_status(Args)
{
    const ZT_JobProgress progress = App_RenderStatus();
    // Indexed by the value of ZT_JobState, so the names must stay in the order of that enum, and a
    // new state needs a name here.
    constexpr const char *kStates[] = {"IDLE", "RUNNING", "DONE", "FAILED", "CANCELLED"};
    const char *state = kStates[static_cast<int>(progress.state)];
    // The two counts are given only while a render runs; the other states are answered by their
    // name alone.
    if (progress.state == ZT_JobState::Running)
        return answer({state, progress.done, progress.total});
    return answer({state});
}

PortReply preview(Args args)
{
    // STOP wins over AT. Without either, the preview starts at 0, and the answer is its playlist.
    if (!args.has("STOP"))
        return App_PreviewStart(args.number("AT")) == 0 ? answer({App_PreviewPlaylist()})
                                                        : kRefused;
    App_PreviewStop();
    return {};
}

PortReply play(Args args)
{
    if (!args.has("STOP"))
        return outcome(PlayWindow_Play(args.number("AT")));
    App_PlayStop();
    return {};
}

PortReply playhead(Args args)
{
    if (args.has("AT"))
        MainWindow_SetPlayhead(args.number("AT"));
    // Read back after the move, because the window does not let the playhead pass the end of the
    // edit.
    return answer({MainWindow_Playhead()});
}

PortReply grab(Args args)
{
    const auto quality = args.has("FULL") ? ZT_JobQuality::Full : ZT_JobQuality::Quick;
    // Uses time() since the playhead, its fallback, may be beyond 32 bits.
    return outcome_with_number(
        App_GrabFrame(args.time("AT", MainWindow_Playhead()), quality, args.text("FILE")));
}

// ---- Background work

void apply_switch(Args args, void (*set)(bool on))
{
    // With neither switch the setting stays as it is, so the command can be used to ask. With
    // both, OFF comes last and wins.
    if (args.has("ON"))
        set(true);
    if (args.has("OFF"))
        set(false);
}

PortReply cache(Args args)
{
    apply_switch(args, App_SetProxies);
    // AUTO wins over WIDTH and is passed as a width of 0.
    if (args.has("AUTO"))
        App_SetProxyWidth(0);
    else if (args.has("WIDTH"))
        App_SetProxyWidth(args.number("WIDTH"));
    return answer({on_or_off(App_ProxiesEnabled()), App_ProxyWidth(), App_CacheFilesLeft()});
}

PortReply render_ahead(Args args)
{
    apply_switch(args, App_SetBackgroundRender);
    int done, total;
    // Fills both counts, which have no value before it.
    App_RenderedPieces(&done, &total);
    return answer({on_or_off(App_BackgroundRender()), done, total});
}

// One row of the table. The pattern is also a promise to the handler: a text marked /A is never
// null there, while an optional one must be checked or passed on as null. A keyword must be
// spelled the same in the pattern and in the handler.
struct Command {
    std::string_view name;
    std::string_view pattern;
    PortReply (*run)(Args args);
};

// The order of keywords in a pattern is the order of positions: "TRIM 2 10 50" means clip 2, IN 10
// and OUT 50. A new keyword therefore belongs at the end, or scripts that give values by position
// would change their meaning.
constexpr Command commands[] = {
    {"OPEN", "FILE/A", [](Args a) { return outcome_with_number(App_AddFile(a.text("FILE"))); }},
    {"SPLIT", "AT/N/A,TRACK/N", split},
    {"REMOVE", "CLIP/N/A", [](Args a) { return outcome(App_RemoveClip(a.number("CLIP"))); }},
    {"EFFECT", "CLIP/N/A,MODULE/A", add_effect},
    {"SETPARAM", "CLIP/N/A,EFFECT/N/A,NAME/A,VALUE/A", set_param},
    {"EXPORT", "FILE/A,PREVIEW/S", export_edit},
    {"CANCEL", "", cancel},
    {"RENDERSTATUS", "", render_status},
    {"CLIPS", "", [](Args) { return answer({App.timeline.nclips}); }},
    {"MODULES", "", modules},
    {"QUIT", "", quit},
    {"FIT", "CLIP/N/A,MODE/A", fit},
    {"FORMAT", "WIDTH/N,HEIGHT/N,FPS/K,FIT/K,PADCOLOR/K", format},
    {"NEWPROJECT", "", [](Args) { return outcome(App_NewProject()); }},
    {"OPENPROJECT", "FILE/A", [](Args a) { return outcome(App_OpenProject(a.text("FILE"))); }},
    {"SAVEPROJECT", "FILE", save_project},
    {"APPEND", "TRACK/N/A,FILE/A", append},
    {"TRACKS", "", [](Args) { return answer({App.timeline.ntracks}); }},
    {"TRIM", "CLIP/N/A,IN/N,OUT/N", trim},
    {"MOVE", "CLIP/N/A,AT/N/A,TRACK/N", move},
    {"CACHE", "ON/S,OFF/S,WIDTH/N,AUTO/S", cache},
    {"PREVIEW", "AT/N,STOP/S", preview},
    {"PLAY", "AT/N,STOP/S", play},
    {"RENDERAHEAD", "ON/S,OFF/S", render_ahead},
    {"CROSSFADE", "CLIP/N/A,LENGTH/N/A,KIND/K", crossfade},
    {"REMOVEEFFECT", "CLIP/N/A,EFFECT/N/A", remove_effect},
    {"FADES", "CLIP/N/A,IN/N,OUT/N", fades},
    {"VOLUME", "CLIP/N/A,PERCENT/N/A", volume},
    {"EXPORTSETTINGS", "VIDEO/K,QUALITY/K,SOUND/K,BITRATE/N,RATE/N,TYPE/K", export_settings},
    {"PLAYHEAD", "AT/N", playhead},
    {"GRAB", "FILE/A,AT/N,FULL/S", grab},
    {"RANGE", "FROM/N,TO/N,CLEAR/S", range},
    {"EXPORTRANGE", "FILE/A,WIDTH/N,FPS/N", export_range},
};

} // namespace

PortReply run_port_command(std::string_view line)
{
    line = trim_blanks(line);
    const std::string_view name = line.substr(0, line.find_first_of(kBlanks));
    for (const Command &command : commands) {
        if (same_word(name, command.name)) {
            std::string why;
            // The rest still begins with the blank after the name, which parse trims away.
            const auto args = PortArguments::parse(command.pattern, line.substr(name.size()), &why);
            if (args)
                return command.run(*args);
            // The reason and the template go to the log only.
            ZT_Log(ZT_LogLevel::Warning, "port", "%s refused: %s (its arguments are %s)",
                   std::string(command.name).c_str(), why.c_str(),
                   command.pattern.empty() ? "none" : std::string(command.pattern).c_str());
            return kRefused;
        }
    }
    // An empty line ends here too, as its name matches no row.
    ZT_Log(ZT_LogLevel::Warning, "port", "Unknown command: %s", std::string(name).c_str());
    return kRefused;
}
