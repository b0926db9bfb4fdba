/*
 * Turns short texts into timelines for the model's tests, and timelines back into text. layout
 * writes the notation that make_edit reads, while describe and project_text give fuller texts to
 * compare. broken_invariant walks the clips in array order and relies on it: they are sorted by
 * track, and each is checked against the one before it.
 */
#include "model/edits.h"

#include "model/project.h"

#include <iomanip>
#include <set>
#include <sstream>

Edit make_edit(std::string_view tracks)
{
    Edit tl = std::make_unique<ZT_Timeline>();
    ZT_TimelineInit(tl.get());
    ZT_TimelineAddSource(tl.get(), "/films/a.mp4", 0, true, true);
    tl->ntracks = tracks.empty() ? 0 : 1;

    std::istringstream words{std::string(tracks)};
    int64_t previous_end = 0;
    for (std::string word; words >> word;) {
        if (word == "|") {
            tl->ntracks++;
            continue;
        }
        // stoll stops at the first character that can't belong to a number, so "80-200x" gives an
        // end of 200 here and a start of 80 below.
        const int64_t end = std::stoll(word.substr(word.find('-') + 1));
        ZT_Clip &clip = tl->clips[tl->nclips++];
        clip.id = ZT_NewClipId();
        clip.track = tl->ntracks - 1;
        clip.start = std::stoll(word);
        clip.out = end - clip.start;
        clip.volume = 1;
        // After 0-100, the clip 80-200x gets 100 - 80 = 20. previous_end runs on across a "|", so
        // an "x" has a meaning only on a clip that follows another on its track.
        clip.crossfade = word.ends_with('x') ? previous_end - clip.start : 0;
        previous_end = end;
    }
    return tl;
}

std::string layout(const ZT_Timeline &tl)
{
    std::string text;
    for (int track = 0; track < tl.ntracks; track++) {
        text += track > 0 ? " |" : "";
        // Clips are picked by track, not taken in array order, so an edit that is out of order can
        // still be shown in a message.
        for (const ZT_Clip &clip : ZT_Clips(&tl))
            if (clip.track == track)
                text += " " + std::to_string(clip.start) + "-" + std::to_string(ZT_ClipEnd(&clip)) +
                        (clip.crossfade > 0 ? "x" : "");
    }
    return std::string(trim_blanks(text));
}

std::string describe(const ZT_Timeline &tl)
{
    std::ostringstream text;
    // The default of 6 digits would print 1234567.5 as 1.23457e+06 and hide small differences.
    text << std::setprecision(10);
    const auto line = [&](const char *name, const auto &...fields) {
        text << name;
        ((text << ' ' << fields), ...) << '\n';
    };
    const ZT_ExportSettings &settings = tl.export_settings;
    line("frame", tl.out_width, tl.out_height, tl.rate_num, tl.rate_den, int(tl.out_fit),
         tl.pad_color);
    line("export", settings.vcodec.view(), int(settings.vquality), settings.acodec.view(),
         settings.akbps, settings.ahz, settings.suffix.view());
    line("range", tl.range_start, tl.range_end);
    for (const ZT_Source &source : ZT_Sources(&tl))
        line("source", source.path.view());
    for (const ZT_Track &track : ZT_Tracks(&tl))
        line("track", int(track.kind), track.muted, track.hidden);
    for (const ZT_Clip &clip : ZT_Clips(&tl)) {
        // The clip's id is left out, so edits that differ in ids alone read the same.
        line("clip", clip.source, clip.track, clip.start, clip.in, clip.out, clip.volume,
             clip.crossfade, clip.crossfade_kind.view(), int(clip.fit));
        for (const ZT_Effect &effect : ZT_Effects(&clip)) {
            line("effect", effect.module.view());
            for (const ZT_EffectParam &param : ZT_Params(&effect))
                line("param", param.name.view(), param.value);
        }
    }
    return text.str();
}

namespace {

// Gives the first rule that the clip breaks, or null. before is the previous clip in the array, on
// whatever track, or null for the first. The order of the checks counts: lengths are known to be
// positive before the crossfade rules use them, and past the track checks both clips share a
// track.
const char *fault_of(const ZT_Timeline &tl, const ZT_Clip &clip, const ZT_Clip *before)
{
    if (!ZT_TimelineHasSource(&tl, clip.source) || !ZT_TimelineHasTrack(&tl, clip.track))
        return "its source or track is missing";
    if (clip.start < 0 || clip.in < 0 || clip.out <= clip.in || clip.crossfade < 0)
        return "a time is too small";
    if (clip.out > kMaxTimeMs || ZT_ClipEnd(&clip) > kMaxTimeMs)
        return "a time is too large";
    if (before && before->track > clip.track)
        return "the tracks are out of order";
    if (!before || before->track < clip.track)
        return clip.crossfade > 0 ? "it has a crossfade from nothing" : nullptr;
    if (clip.crossfade == 0)
        return clip.start < ZT_ClipEnd(before) ? "it overlaps without a crossfade" : nullptr;
    // If before ends at 100 and the clip starts at 80, only a crossfade of 20 will do.
    if (clip.start + clip.crossfade != ZT_ClipEnd(before))
        return "its crossfade is not its overlap";
    // before may have a crossfade at its own start as well, and the two must not overlap: in 100
    // ms, 60 and 40 fit but 60 and 41 don't.
    if (clip.crossfade > ZT_ClipLength(&clip) ||
        clip.crossfade + before->crossfade > ZT_ClipLength(before))
        return "its crossfade has no room";
    return nullptr;
}

} // namespace

std::string broken_invariant(const ZT_Timeline &tl)
{
    std::set<ZT_ClipId> ids;
    // Ids are unique over the whole edit, not per track.
    for (const ZT_Clip &clip : ZT_Clips(&tl))
        if (clip.id == kNoClipId || !ids.insert(clip.id).second)
            return "clip ids in " + layout(tl) + ": " + std::to_string(clip.id) + " again";
    for (int i = 0; i < tl.nclips; i++)
        if (const char *fault = fault_of(tl, tl.clips[i], i > 0 ? &tl.clips[i - 1] : nullptr))
            return "clip " + std::to_string(i) + " of " + layout(tl) + ": " + fault;
    return "";
}

std::string project_text(const ZT_Timeline &tl, std::string_view dir)
{
    std::string text(4096, '\0');
    int length = 0;
    // A negative length is taken as too little room: the text is written afresh into 8192 bytes,
    // then 16384 and so on.
    while ((length = ZT_ProjectWrite(&tl, dir, text)) < 0)
        text.resize(text.size() * 2);
    text.resize(length);
    return text;
}
