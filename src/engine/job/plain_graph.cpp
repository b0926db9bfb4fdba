// The plain form of the graph: each track is one concat of its clips and gaps, cut by time.
#include "engine/job/graph.h"
#include "engine/job/inputs.h"

// One stretch of a track: a gap, or a clip with those that are crossfaded onto it.
struct ZT_Segment {
    // Pad names that finish() hands to concat. Both are filled even on a track that is only seen
    // or only heard; add_pads() picks those that exist.
    builder::Label video_label, audio_label;
};

namespace builder {
namespace {

// Starts with a comma because it is appended to a chain already begun. concat and acrossfade need
// the sound of all their inputs to be alike.
void add_sound_format(Graph *graph)
{
    buf_printf(&graph->text, ",aformat=sample_rates=%d:channel_layouts=stereo",
               graph->format.sample_rate);
}

// Ends the chain in [vN], where N is the current graph->segments. The caller moves that counter on
// only after the sound has been written under the same number.
void write_picture(Graph *graph, const ZT_Timeline *tl, const ZT_Clip &clip, int input)
{
    ZT_OutBuf *text = &graph->text;
    const ZT_Source &source = tl->sources[clip.source];
    if (ZT_SourceLoops(&source)) {
        const Rate rate = source.is_still ? graph->rate : animation_rate(source);
        add_loop(graph, tl, clip, input);
        // Repeated pictures are timed anew from their count, so that the trim below can cut by
        // time: at 25/1, picture 50 falls at 50*1/25 = 2 s.
        buf_printf(text, ",setpts=N*%d/(%d*TB),", rate.den, rate.num);
    } else {
        ZT_JobReadPictures(text, source, input);
        note_picture_reads(graph, input, clip.in, clip.out);
    }
    // trim keeps the source's timestamps, so they are set back to 0 for concat. In 1500 and out
    // 4000 give 2.5 s that start at 0.
    buf_printf(text, "trim=start=%.3f:end=%.3f,setpts=PTS-STARTPTS", seconds(clip.in),
               seconds(clip.out));
    if (!source.is_still)
        add_fit(graph, tl, clip);
    if (graph->format.rate_num > 0)
        buf_printf(text, ",fps=%d/%d", graph->rate.num, graph->rate.den);
    add_effects(graph, clip, Stream::Picture, clip.head_cut);
    // Overlay pictures need an alpha plane, which yuva420p has, for the tracks below to show
    // through.
    buf_printf(text, "%s[v%d];", graph->is_overlay(clip.track) ? ",format=yuva420p" : "",
               graph->segments);
}

void write_sound(Graph *graph, const ZT_Timeline *tl, const ZT_Clip &clip, int input)
{
    if (tl->sources[clip.source].has_audio) {
        ZT_JobReadSound(&graph->text, input, graph->form);
        buf_printf(&graph->text, "atrim=start=%.3f:end=%.3f,asetpts=PTS-STARTPTS", seconds(clip.in),
                   seconds(clip.out));
    } else {
        // Silence as long as the clip keeps a sound pad beside each picture pad.
        add_silence(&graph->text, graph->format.sample_rate, ZT_ClipLength(&clip));
    }
    add_sound_format(graph);
    add_sound_effects(graph, clip, clip.head_cut);
    buf_printf(&graph->text, "[a%d];", graph->segments);
}

// Writes one track from left to right: add_clip() for its clips in order of start, then finish()
// once. Segment numbers come from the graph, not the track, so labels stay unique across tracks.
class TrackWriter {
public:
    TrackWriter(Graph *graph, int track)
        : graph_(graph), track_(track), seen_(graph->tracks.picture.has(track)),
          heard_(graph->tracks.sound.has(track))
    {}

    void add_clip(const ZT_Timeline *tl, const ZT_Clip &clip, int input)
    {
        // Read before gap(), which may add a segment: a track's first clip has nothing to
        // crossfade onto, even when a gap comes before it.
        const bool crossfaded = clip.crossfade > 0 && count_ > 0;
        gap(clip.start);
        if (seen_)
            write_picture(graph_, tl, clip, input);
        if (heard_)
            write_sound(graph_, tl, clip, input);
        if (crossfaded)
            crossfade(clip);
        else
            add_segment();
        position_ = ZT_ClipEnd(&clip);
    }

    void finish(int64_t end)
    {
        ZT_OutBuf *text = &graph_->text;
        // Must come before the pads are listed, since it writes whole chains of its own. A clip
        // from 2000 to 5000 in a length of 6000 gives gap, clip, gap: n=3.
        gap(end);
        for (const ZT_Segment &segment : std::span(segments_, count_))
            add_pads(segment.video_label, segment.audio_label);
        buf_printf(text, "concat=n=%d:v=%d:a=%d", count_, seen_, heard_);
        add_pads(graph_->picture_label(track_), graph_->sound_label(track_));
        buf_printf(text, ";");
    }

private:
    void add_pads(const Label &picture, const Label &sound)
    {
        if (seen_)
            buf_printf(&graph_->text, "[%s]", picture.c_str());
        if (heard_)
            buf_printf(&graph_->text, "[%s]", sound.c_str());
    }

    // Claims the number that the chains just written have used, so it has to follow them.
    void add_segment()
    {
        const int n = graph_->segments++;
        segments_[count_++] = {make_label("v", n), make_label("a", n)};
    }

    void gap(int64_t until)
    {
        const int64_t length = until - position_;
        // Clips that touch give 0 and overlapping ones a negative length; neither needs filler.
        if (length <= 0)
            return;
        if (seen_) {
            add_blank(graph_, graph_->is_overlay(track_), length);
            buf_printf(&graph_->text, "[v%d];", graph_->segments);
        }
        if (heard_) {
            add_silence(&graph_->text, graph_->format.sample_rate, length);
            add_sound_format(graph_);
            buf_printf(&graph_->text, "[a%d];", graph_->segments);
        }
        add_segment();
    }

    // Of sound alone: crossfaded pictures always get the counted form.
    void crossfade(const ZT_Clip &clip)
    {
        const int n = graph_->segments++;
        ZT_Segment &last = segments_[count_ - 1];
        // With a3 last, n = 4 and 500 ms, this writes [a3][a4]acrossfade=d=0.500[xa4]. The segment
        // is then known as xa4, so a further crossfade builds on the result and count_ stays as it
        // is.
        buf_printf(&graph_->text, "[%s][a%d]acrossfade=d=%.3f[xa%d];", last.audio_label.c_str(), n,
                   seconds(clip.crossfade), n);
        last.audio_label = make_label("xa", n);
    }

    Graph *graph_;
    int track_;
    bool seen_, heard_;
    // Where the written part of the track ends, in ms from the window's start.
    int64_t position_ = 0;
    ZT_Segment segments_[kMaxSegments];
    int count_ = 0;
};

} // namespace

void write_plain_graph(Graph *graph, const ZT_Timeline *window, int64_t length)
{
    Inputs inputs(graph, window, Stretch(graph->rate, 0, length, false));
    for (int track = 0; track < window->ntracks; track++) {
        if (!graph->tracks.contributes(track))
            continue;
        // A new writer for each track, so that position and segments start from nothing.
        TrackWriter writer(graph, track);
        for (int i = 0; i < window->nclips; i++) {
            const ZT_Clip &clip = window->clips[i];
            if (clip.track == track)
                writer.add_clip(window, clip, inputs.use(i, clip.in));
        }
        writer.finish(length);
    }
    // With no track to show, the blank goes straight to the output label for the full length.
    if (graph->tracks.picture.count() == 0) {
        add_blank(graph, false, length);
        buf_printf(&graph->text, "[%s];", kPictureOutput);
    }
    stack_pictures(graph);
    mix_sound(graph);
}

} // namespace builder
