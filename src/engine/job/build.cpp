// Turns an edit into a job: checks it, settles the format and chooses the form of the graph.
#include "engine/job.h"

#include "engine/job/graph.h"
#include "engine/job/inputs.h"

#include <algorithm>
#include <climits>

using namespace builder;

namespace {

// The edit cut down to a stretch. It is large, and piece keys need one for every ten seconds.
ZT_Timeline scratch_window;

// Clears the whole job before the first check, so a failed build leaves only the version and the
// output settings. It has to run before find_tracks and rendered_end, which use the clips' track
// and source numbers without checking them.
ZT_JobError start_job(ZT_Job *job, const ZT_Timeline *tl, const ZT_JobOutput *out)
{
    *job = {.version = kJobVersion, .out = *out};
    for (const ZT_Clip &clip : ZT_Clips(tl)) {
        if (!ZT_TimelineHasTrack(tl, clip.track) || !ZT_TimelineHasSource(tl, clip.source))
            return ZT_JobError::MissingSource;
        if (!ZT_CrossfadeKindValid(clip.crossfade_kind))
            return ZT_JobError::UnknownModule;
    }
    return ZT_JobError::Ok;
}

// True when the track's clips cover [0, end) back to back, given in order of their start. Clips at
// 0–400 and 400–1000 tile an end of 1000. If the second began at 300, as in a crossfade, or at
// 500, after a gap, the comparison with `position` would fail.
bool tiles(const ZT_Timeline *tl, int track, int64_t end)
{
    int64_t position = 0;
    for (const ZT_Clip &clip : ZT_Clips(tl)) {
        if (clip.track != track)
            continue;
        if (clip.start != position)
            return false;
        position = ZT_ClipEnd(&clip);
    }
    return position == end;
}

// Stacked tracks, crossfades and gaps all put pictures of different origin into one frame.
bool needs_one_size(const ZT_Timeline *tl, const Tracks &tracks, int64_t end)
{
    for (int track = 0; track < tl->ntracks; track++) {
        if (tracks.contributes(track) && !tiles(tl, track, end))
            return true;
    }
    return tracks.picture.count() > 1;
}

bool is_too_large(const ZT_GraphFormat &format)
{
    // With only a fallback width the height isn't known yet, so the side limit is all that can be
    // checked. The product is widened first, as two large sides would overflow an int.
    return std::max({format.width, format.height, format.fallback_width}) > kMaxFrameSide ||
           int64_t{format.width} * format.height > kMaxFramePixels;
}

// The job as it stands before its graph is written, which the command form is written from again.
ZT_Job scratch_job;

// Writes the graph of `window`, the part of `tl` that begins at `from`, into `graph`.
void write_graph(Graph *graph, const ZT_Timeline *tl, const ZT_Timeline *window, int64_t from,
                 int64_t length)
{
    // The last argument says whether the stretch reaches the end of what the whole edit renders,
    // which `window` can't tell.
    const Stretch stretch(graph->rate, from, from + length, from + length >= rendered_end(tl));
    // The plain form works on the window, whose times begin at 0. The counted form takes the whole
    // edit and the stretch, because it places sound and effects by a clip's real start.
    if (plain_graph_is_exact(*graph, tl, stretch)) {
        write_plain_graph(graph, window, length);
    } else {
        Inputs inputs(graph, tl, stretch);
        write_counted_pictures(graph, tl, stretch, &inputs);
        write_counted_sound(graph, tl, stretch, &inputs);
    }
    // An overflow must become an error before the next step, which writes into the text at its
    // length.
    if (graph->text.overflow)
        graph->fail(ZT_JobError::TooComplex);
    if (graph->error == ZT_JobError::Ok)
        graph->text.data[graph->text.len - 1] = '\0'; // the last chain's ';'
}

// `window` is the part of `tl` that begins at `from`, in a render that begins at `origin`.
ZT_JobError write_job(ZT_Job *job, const ZT_Timeline *tl, const ZT_Timeline *window, int64_t origin,
                      int64_t from, int64_t length, bool limits_mix = true)
{
    // The format and rate come from the whole edit, so that every part of a render agrees on them.
    // The tracks come from the window, so a track that isn't heard in this part gets no sound
    // chain.
    Graph graph{.job = job,
                .tracks = find_tracks(window),
                .format = choose_format(tl, &job->out),
                .rate = edit_rate(tl),
                .pad_color = tl->pad_color & kRgbMask,
                .text = {job->filtergraph.buffer()},
                .origin = origin,
                .limits_mix = limits_mix};
    if (graph.format.width == 0 && graph.tracks.picture.count() == 0)
        return ZT_JobError::Empty;
    // An unknown size is still acceptable for a single picture track without gaps or overlaps.
    if (graph.format.width == 0 && needs_one_size(window, graph.tracks, length))
        return ZT_JobError::NoFrameSize;
    if (is_too_large(graph.format))
        return ZT_JobError::FrameTooLarge;

    // Copied before the first pass, so that the second starts from the same state and what it
    // notes goes to the copy, not into *job twice.
    scratch_job = *job;
    write_graph(&graph, tl, window, from, length);
    if (graph.error != ZT_JobError::Ok)
        return graph.error;
    // The same choices again, only with the other start of the chains that take a file's sound.
    Graph command = graph;
    command.job = &scratch_job;
    command.text = {job->command_graph.buffer()};
    command.form = ZT_GraphForm::Command;
    // The count numbers the labels, and `graph` was copied with the first pass's total.
    command.segments = 0;
    write_graph(&command, tl, window, from, length);
    // The job can be rendered without its command form, so this failure only empties that text.
    if (command.error != ZT_JobError::Ok)
        job->command_graph = "";

    job->length = length;
    job->vout = kPictureOutput;
    job->aout = graph.tracks.sound.count() > 0 ? kSoundOutput : "";
    return ZT_JobError::Ok;
}

// `limits_mix` is for a job that is its render's only one.
ZT_JobError build_part(ZT_Job *job, const ZT_Timeline *tl, int64_t origin, int64_t from,
                       int64_t length, const ZT_JobOutput *out, bool limits_mix)
{
    if (const ZT_JobError error = start_job(job, tl, out); error != ZT_JobError::Ok)
        return error;
    // This asks whether the edit as a whole renders anything. A stretch that lies in a gap passes.
    if (from < 0 || length <= 0 || rendered_end(tl) == 0 || origin < 0 || origin > from)
        return ZT_JobError::Empty;
    // The window is shared by all builds and holds only until the next one fills it, so builds
    // must not overlap.
    ZT_TimelineWindow(&scratch_window, tl, from, length);
    return write_job(job, tl, &scratch_window, origin, from, length, limits_mix);
}

} // namespace

namespace builder {

ZT_GraphFormat choose_format(const ZT_Timeline *tl, const ZT_JobOutput *out)
{
    ZT_GraphFormat format{.sample_rate = ZT_AudioRate(out)};
    ZT_TimelineFrameRate(tl, &format.rate_num, &format.rate_den);

    int edit_width, edit_height;
    const bool known = ZT_TimelineFrameSize(tl, &edit_width, &edit_height);
    const int default_width = out->quality == ZT_JobQuality::Quick ? kQuickWidth : 0;
    const int width = out->width > 0 ? out->width : default_width;
    // An output height counts only together with a width; alone it is ignored.
    if (out->width > 0 && out->height > 0) {
        format.width = ZT_EvenSize(out->width);
        format.height = ZT_EvenSize(out->height);
    } else if (!known) {
        // Width and height stay 0, which write_job reads as an unknown size.
        format.fallback_width = width;
    } else if (width > 0) {
        // Keeps the edit's proportions, rounded to the nearest: 1920x1080 at width 1000 gives
        // 562.5, so 563 before ZT_EvenSize.
        const int64_t height = (int64_t{edit_height} * width + edit_width / 2) / edit_width;
        format.width = ZT_EvenSize(width);
        format.height = ZT_EvenSize(static_cast<int>(std::min<int64_t>(height, INT_MAX)));
    } else {
        format.width = edit_width;
        format.height = edit_height;
    }
    return format;
}

// Hidden and muted are judged apart, so a hidden video track can still be heard. A visible video
// track counts even without clips, but a track needs a clip with audio to count for sound.
Tracks find_tracks(const ZT_Timeline *tl)
{
    Tracks tracks;
    for (int t = 0; t < tl->ntracks; t++) {
        const ZT_Track &track = tl->tracks[t];
        const auto is_heard = [&](const ZT_Clip &clip) {
            return clip.track == t && tl->sources[clip.source].has_audio;
        };
        if (track.kind == ZT_TrackKind::Video && !track.hidden)
            tracks.picture.add(t);
        if (!track.muted && std::ranges::any_of(ZT_Clips(tl), is_heard))
            tracks.sound.add(t);
    }
    return tracks;
}

// The end of the last clip that is seen or heard.
int64_t rendered_end(const ZT_Timeline *tl)
{
    const Tracks tracks = find_tracks(tl);
    int64_t end = 0;
    for (const ZT_Clip &clip : ZT_Clips(tl)) {
        if (tracks.contributes(clip.track))
            end = std::max(end, ZT_ClipEnd(&clip));
    }
    return end;
}

} // namespace builder

const char *ZT_JobErrorString(ZT_JobError error)
{
    // Indexed by the error's value, so the order must follow ZT_JobError.
    constexpr const char *kTexts[] = {
        "OK",
        "The timeline is empty",
        "A clip refers to a missing source",
        "An effect uses an unknown module",
        "An effect can't be rendered with ffmpeg filters",
        "The edit is too complex (filtergraph too long)",
        "The frame size isn't known (files not probed)",
        "The frame is too large",
    };
    const auto index = static_cast<size_t>(error);
    return index < std::size(kTexts) ? kTexts[index] : "Unknown error";
}

ZT_JobError ZT_JobBuild(ZT_Job *job, const ZT_Timeline *tl, const ZT_JobOutput *out)
{
    if (const ZT_JobError error = start_job(job, tl, out); error != ZT_JobError::Ok)
        return error;
    const int64_t end = rendered_end(tl);
    // The timeline serves as its own window, as the render begins at 0.
    return end > 0 ? write_job(job, tl, tl, 0, 0, end) : ZT_JobError::Empty;
}

ZT_JobError ZT_JobBuildStretch(ZT_Job *job, const ZT_Timeline *tl, int64_t from, int64_t length,
                               const ZT_JobOutput *out)
{
    // The stretch is a render of its own, so its samples are counted from `from`.
    return build_part(job, tl, from, from, length, out, true);
}

ZT_JobError ZT_JobBuildWindow(ZT_Job *job, const ZT_Timeline *tl, int64_t origin, int64_t from,
                              int64_t length, const ZT_JobOutput *out)
{
    // Samples are counted from `origin`, so that neighbouring jobs join exactly. At 44100 Hz and
    // origin 0, silence for 3–6 ms runs from sample 132 to 265, which is 133 samples; counted from
    // its own start it would have 132.
    return build_part(job, tl, origin, from, length, out, false);
}

ZT_JobError ZT_JobBuildFrame(ZT_Job *job, const ZT_Timeline *tl, int64_t t, ZT_JobQuality quality)
{
    const ZT_JobOutput out{.quality = quality};
    if (const ZT_JobError error = start_job(job, tl, &out); error != ZT_JobError::Ok)
        return error;
    if (t < 0 || t >= ZT_TimelineDuration(tl))
        return ZT_JobError::Empty;
    // The one millisecond in which the picture begins.
    const Rate rate = edit_rate(tl);
    const int64_t from = rate.start_of(rate.picture_at(t));
    ZT_TimelineWindow(&scratch_window, tl, from, 1);
    // Muting the copy leaves find_tracks no sound, so `aout` stays empty and `tl` is untouched.
    for (ZT_Track &track : ZT_Tracks(&scratch_window))
        track.muted = true;
    return write_job(job, tl, &scratch_window, from, from, 1);
}

ZT_JobError ZT_JobAddSilence(ZT_Job *job)
{
    if (!job->aout.empty())
        return ZT_JobError::Ok;
    const int64_t length = ZT_JobEstimateLength(job);
    if (length <= 0)
        return ZT_JobError::Empty;
    const auto add_to = [&](std::span<char> buffer, std::string_view graph) {
        // Appends behind the existing graph. The separator is needed because write_graph removed
        // the last one.
        ZT_OutBuf text{buffer, graph.size()};
        buf_printf(&text, ";");
        add_silence(&text, ZT_AudioRate(&job->out), length);
        buf_printf(&text, "[%s]", kSoundOutput);
        return !text.overflow;
    };
    job->aout = kSoundOutput;
    // An empty command form stays empty, or the silence alone would pass for the whole graph.
    if (!job->command_graph.empty() &&
        !add_to(job->command_graph.buffer(), job->command_graph.view()))
        job->command_graph = "";
    return add_to(job->filtergraph.buffer(), job->filtergraph.view()) ? ZT_JobError::Ok
                                                                      : ZT_JobError::TooComplex;
}
