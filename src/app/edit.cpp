/*
 * Applies changes to the one timeline in App, or refuses them. An operation typically checks its
 * index and values, leaves the rules about clips and tracks to the timeline's functions, and calls
 * edit_changed once the new data is in place. A refusal returns -1, in many cases through refuse,
 * which also gives the reason. Indexes are looked up afresh where an operation may have moved the
 * clip.
 */
#include "app/edit.h"

#include "app/app.h"
#include "app/status.h"
#include "model/fade.h"
#include "model/log.h"
#include "model/module.h"
#include "model/path.h"
#include "model/project.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>

namespace {

constexpr double kMaxVolume = 4;

// Stays valid across App_Init, which rebuilds App at the same address.
ZT_Timeline *const tl = &App.timeline;

// The result of an operation that has changed the edit.
int changed()
{
    edit_changed();
    return 0;
}

// Null for a bad index.
ZT_Clip *find_clip(int clip)
{
    return ZT_TimelineHasClip(tl, clip) ? &tl->clips[clip] : nullptr;
}

const ZT_Source *source_of(const ZT_Clip *clip)
{
    return &tl->sources[clip->source];
}

const char *clip_name(const ZT_Clip *clip)
{
    return ZT_PathFile(source_of(clip)->path.c_str());
}

int clip_at_playhead(int clip, int64_t t)
{
    return clip == kClipAtTime ? ZT_TimelineClipAt(tl, t) : clip;
}

bool has_clip_to_split(int track, int64_t t)
{
    return std::ranges::any_of(ZT_Clips(tl), [=](const ZT_Clip &clip) {
        // Both comparisons are strict, as a cut at an edge would leave an empty half: a clip from
        // 1000 to 3000 can be split from 1001 to 2999. App_Split uses this after a failure, to
        // tell a full table from a time with nothing to cut.
        return (track == kAllTracks || clip.track == track) && clip.start < t &&
               t < ZT_ClipEnd(&clip);
    });
}

int refuse_move_to(const ZT_Clip *clip, int track, int64_t start)
{
    // Works out the reason after the move has failed. App_MoveClipTo lets through no track above
    // ntracks, so kMaxTracks here means a new track when the table is full. A new track has no
    // kind yet, hence the `track < tl->ntracks` below. What remains is a bad start time.
    if (track == kMaxTracks)
        return refuse(Msg::TooManyFiles);
    if (track < tl->ntracks && !ZT_TrackFits(tl, track, source_of(clip)))
        return refuse(Msg::WrongTrackKind, clip_name(clip));
    return refuse(Msg::NotATime, start);
}

// A project file or a script may have stored any number.
int64_t fade_ms(const ZT_Effect *fade, const ZT_ModuleParam &param)
{
    const double ms = ZT_EffectGetParam(fade, param.name, param.dflt) * kMsPerSecond;
    // A NaN fails the comparison and gives 0, like a negative number. The limit is applied before
    // rounding, as llround has no defined result for a value beyond its range.
    return ms > 0 ? std::llround(std::min<double>(ms, kMaxTimeMs)) : 0;
}

bool set_fade_ms(ZT_Effect *fade, const ZT_ModuleParam &param, int64_t ms)
{
    return ZT_EffectSetParam(fade, param.name, static_cast<double>(ms) / kMsPerSecond) == 0;
}

// May fail half way, when the clip's or the effect's table is full.
bool put_fades(ZT_Clip *clip, int64_t in, int64_t out)
{
    const int found = ZT_ClipFindEffect(clip, ZT_Module_Fade.name);
    // Two zero lengths remove the effect instead of keeping an idle one, and having none to remove
    // counts as success.
    if (in == 0 && out == 0)
        return found < 0 || ZT_ClipRemoveEffect(clip, found) == 0;
    ZT_Effect *fade =
        found >= 0 ? &clip->effects[found] : ZT_ClipAddEffect(clip, ZT_Module_Fade.name);
    return fade && set_fade_ms(fade, kFadeIn, in) && set_fade_ms(fade, kFadeOut, out);
}

bool is_frame_side(int pixels)
{
    return pixels >= kMinFrameSide && pixels <= kMaxFrameSide;
}

} // namespace

// ---- Tracks

int App_RemoveTrack(int track)
{
    return ZT_TimelineRemoveTrack(tl, track) == 0 ? changed() : refuse(Msg::NoSuchTrack);
}

int App_SetTrackMuted(int track, bool on)
{
    if (!ZT_TimelineHasTrack(tl, track))
        return refuse(Msg::NoSuchTrack);
    tl->tracks[track].muted = on;
    return changed();
}

int App_SetTrackHidden(int track, bool on)
{
    if (!ZT_TimelineHasTrack(tl, track))
        return refuse(Msg::NoSuchTrack);
    tl->tracks[track].hidden = on;
    return changed();
}

// ---- Clips

int App_Split(int track, int64_t t)
{
    if (ZT_TimelineSplit(tl, track, t) < 0)
        return refuse(has_clip_to_split(track, t) ? Msg::TooManyFiles : Msg::NothingToSplit);
    return changed();
}

int App_RemoveClip(int clip)
{
    return ZT_TimelineRemoveClip(tl, clip) == 0 ? changed() : -1;
}

int App_MoveClip(int clip, int64_t start)
{
    const ZT_Clip *moved = find_clip(clip);
    if (!moved)
        return refuse(Msg::NoSuchClip);
    if (ZT_TimelineMoveClip(tl, clip, start) != 0) {
        const int64_t earliest = ZT_TimelineEarliestStart(tl, clip);
        return start < earliest ? refuse(Msg::CantStartBefore, time_text(earliest))
                                : refuse(Msg::NotATime, start);
    }
    App_SetStatus(Msg::ClipMoved, clip_name(moved), time_text(start));
    return changed();
}

int App_MoveClipTo(int clip, int track, int64_t start)
{
    if (!find_clip(clip))
        return refuse(Msg::NoSuchClip);
    // A track equal to ntracks is allowed and asks for a new one: with 2 tracks, 0 and 1 exist, 2
    // adds a track and 3 is refused.
    if (track < 0 || track > tl->ntracks)
        return refuse(Msg::NoSuchTrack);
    const int placed = ZT_TimelineMoveClipTo(tl, clip, track, start);
    if (placed < 0)
        return refuse_move_to(find_clip(clip), track, start);
    edit_changed();
    // The clip may have a new index after the move, so it is found by `placed`, which is also what
    // the caller gets to go on with.
    const ZT_Clip *moved = find_clip(placed);
    App_SetStatus(Msg::ClipMoved, clip_name(moved), time_text(moved->start));
    return placed;
}

int64_t App_SetCrossfade(int clip, int64_t length, const char *kind)
{
    const ZT_Clip *faded = find_clip(clip);
    if (!faded)
        return refuse(Msg::NoSuchClip);
    // The length that was set may differ from the one asked for, so the status line, the log and
    // the caller all get `set`. 0 means that the crossfade is gone.
    const int64_t set = ZT_TimelineSetCrossfade(tl, clip, length, kind);
    if (set < 0)
        return refuse(Msg::CrossfadeNeedsClip);
    edit_changed();
    if (set > 0)
        App_SetStatus(Msg::CrossfadeSet, clip_name(faded), time_text(set));
    else
        App_SetStatus(Msg::CrossfadeRemoved, clip_name(faded));
    ZT_Log(ZT_LogLevel::Info, "edit", "crossfade into clip %d: %" PRId64 " ms, %s", clip, set,
           ZT_ClipCrossfadeKind(faded));
    return set;
}

int App_TrimClip(int clip, int64_t in, int64_t out)
{
    const ZT_Clip *trimmed = find_clip(clip);
    if (!trimmed)
        return refuse(Msg::NoSuchClip);
    if (ZT_TimelineTrimClip(tl, clip, in, out) != 0)
        return refuse(Msg::BadTrim);
    // For a still only the length is shown, since each moment of its source looks the same.
    if (source_of(trimmed)->is_still)
        App_SetStatus(Msg::StillTrimmed, clip_name(trimmed), time_text(out - in));
    else
        App_SetStatus(Msg::ClipTrimmed, clip_name(trimmed), time_text(in), time_text(out));
    return changed();
}

int App_SetIn(int clip, int64_t t)
{
    clip = clip_at_playhead(clip, t);
    const ZT_Clip *cut = find_clip(clip);
    if (!cut)
        return refuse(Msg::SelectOrPointAtClip);
    // The clip's start is allowed and leaves the in point as it was; its end is not, as nothing
    // would remain.
    if (t < cut->start || t >= ZT_ClipEnd(cut))
        return refuse(Msg::PlayheadOutsideClip);
    // Turns a time in the edit into one in the source: with the clip's start at 10000, its in
    // point at 2000 and t at 13000, the new in point is 5000.
    return App_TrimClip(clip, cut->in + (t - cut->start), cut->out);
}

int App_SetOut(int clip, int64_t t)
{
    clip = clip_at_playhead(clip, t);
    const ZT_Clip *cut = find_clip(clip);
    if (!cut)
        return refuse(Msg::SelectOrPointAtClip);
    // Unlike in App_SetIn, a time after the clip's end is allowed: it makes the clip longer, as
    // far as its source goes.
    if (t <= cut->start)
        return refuse(Msg::PlayheadOutsideClip);
    // A length beyond any edit's is cut only so far that the sum can't overflow.
    const int64_t out = cut->in + std::min(t - cut->start, kMaxTimeMs + 1);
    // With start 10000, in 2000 and t 16000, `out` is 8000; a source limit of 7000 cuts it to
    // 7000. A limit of 0 or less sets no bound.
    const int64_t limit = ZT_SourceLimit(source_of(cut));
    return App_TrimClip(clip, cut->in, limit > 0 ? std::min(out, limit) : out);
}

// Factors out of range are bent into it, not refused: -1 gives 0 and 6 gives 4. A NaN fails the
// first comparison and gives 4 as well.
int App_SetVolume(int clip, double factor)
{
    ZT_Clip *target = find_clip(clip);
    if (!target)
        return refuse(Msg::NoSuchClip);
    // Unlike std::clamp, fmin never lets a NaN through.
    target->volume = factor <= 0 ? 0 : std::fmin(factor, kMaxVolume);
    return changed();
}

int App_SetClipFit(int clip, ZT_Fit fit)
{
    ZT_Clip *target = find_clip(clip);
    if (!target)
        return refuse(Msg::NoSuchClip);
    if (fit < ZT_Fit::Default || fit > ZT_Fit::Stretch)
        return -1;
    target->fit = fit;
    return changed();
}

// ---- Effects

int App_AddEffect(int clip, std::string_view module)
{
    const ZT_Module *found = ZT_FindModule(module);
    ZT_Clip *target = find_clip(clip);
    if (!target || !found)
        return refuse(Msg::NoSuchClip);
    ZT_Effect *effect = ZT_ClipAddEffect(target, found->name);
    if (!effect)
        return -1;
    // Writes each default into the effect, so that it holds a value for each parameter from the
    // start.
    for (const ZT_ModuleParam &param : found->params)
        ZT_EffectSetParam(effect, param.name, param.dflt);
    edit_changed();
    return target->neffects - 1;
}

int App_SetEffectParam(int clip, int effect, std::string_view name, double value)
{
    ZT_Clip *target = find_clip(clip);
    if (!target || effect < 0 || effect >= target->neffects || !ZT_ProjectHoldsParam(name, value))
        return -1;
    return ZT_EffectSetParam(&target->effects[effect], name, value) == 0 ? changed() : -1;
}

int App_RemoveEffect(int clip, int effect)
{
    ZT_Clip *target = find_clip(clip);
    return target && ZT_ClipRemoveEffect(target, effect) == 0 ? changed() : -1;
}

void App_GetFades(int clip, int64_t *in, int64_t *out)
{
    const ZT_Clip *faded = find_clip(clip);
    // A bad clip index and a clip without the effect look alike to the caller: both lengths are 0.
    const int fade = faded ? ZT_ClipFindEffect(faded, ZT_Module_Fade.name) : -1;
    *in = fade >= 0 ? fade_ms(&faded->effects[fade], kFadeIn) : 0;
    *out = fade >= 0 ? fade_ms(&faded->effects[fade], kFadeOut) : 0;
}

int App_SetFades(int clip, int64_t in, int64_t out)
{
    ZT_Clip *target = find_clip(clip);
    if (!target)
        return refuse(Msg::NoSuchClip);
    int64_t present_in, present_out;
    App_GetFades(clip, &present_in, &present_out);
    in = std::min(in < 0 ? present_in : in, ZT_ClipLength(target));
    // A negative argument keeps the present length. The fade-in is served first and the fade-out
    // gets what is left: in a clip of 3000, asking for 2000 and 2000 gives 2000 and 1000.
    out = std::min(out < 0 ? present_out : out, ZT_ClipLength(target) - in);

    // Works on a copy, as put_fades may have set one fade when the other fails; the clip in the
    // edit is replaced only when both are in place.
    ZT_Clip faded = *target;
    if (!put_fades(&faded, in, out))
        return -1;
    *target = faded;
    return changed();
}

// ---- The project's settings

int App_SetDefaultFit(ZT_Fit fit)
{
    // The range begins at Fit, where App_SetClipFit also takes Default.
    if (fit < ZT_Fit::Fit || fit > ZT_Fit::Stretch)
        return -1;
    tl->out_fit = fit;
    return changed();
}

int App_SetFrameSize(int width, int height)
{
    const bool as_first_clip = width == 0 && height == 0;
    if (!as_first_clip && !(is_frame_side(width) && is_frame_side(height)))
        return -1;
    // Odd sides are rounded down to even ones, so 853 x 481 becomes 852 x 480; the pair of zeros
    // stays as it is.
    tl->out_width = width - width % 2;
    tl->out_height = height - height % 2;
    return changed();
}

int App_SetFrameRate(int num, int den)
{
    const bool as_first_clip = num == 0 && den == 0;
    if (!as_first_clip && !ZT_FrameRateValid(num, den))
        return -1;
    tl->rate_num = num;
    tl->rate_den = den;
    return changed();
}

int App_SetPadColor(uint32_t rgb)
{
    if (rgb > kRgbMask)
        return -1;
    tl->pad_color = rgb;
    return changed();
}

int App_SetExport(const ZT_ExportSettings *settings)
{
    if (!ZT_ExportValid(settings))
        return -1;
    // Equal settings are accepted without edit_changed, so confirming them unaltered doesn't count
    // as a change.
    if (*settings == tl->export_settings)
        return 0;
    tl->export_settings = *settings;
    return changed();
}

void App_SetRange(int64_t from, int64_t to)
{
    ZT_TimelineSetRange(tl, from, to);
    // Marks the project as modified without calling edit_changed, as no clip, track or output
    // setting is touched.
    App.modified = true;
}
