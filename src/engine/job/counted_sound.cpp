// The sound of the counted form. It is joined apart from the pictures, so that it needn't wait for
// a picture boundary at each cut.
#include "engine/job/graph.h"
#include "engine/job/inputs.h"

namespace builder {
namespace {

// The clip's halves of the crossfades at its two ends, as far as they reach into the part.
void add_crossfades(Graph *graph, const ZT_Timeline *tl, int i, const ClipPart &part)
{
    const ZT_Clip &clip = tl->clips[i];
    const int64_t head = part.start - clip.start;
    const int64_t fade_out = ZT_TimelineHasClip(tl, i + 1) ? tl->clips[i + 1].crossfade : 0;
    const bool fades_in = clip.crossfade > head;
    const bool fades_out = fade_out > clip.out - part.out;
    const bool shifted = head > 0 && (fades_in || fades_out);
    if (shifted)
        buf_printf(&graph->text, ",asetpts=PTS+%.3f/TB", seconds(head));
    if (fades_in)
        buf_printf(&graph->text, ",afade=in:d=%.3f", seconds(clip.crossfade));
    if (fades_out) {
        buf_printf(&graph->text, ",afade=out:st=%.3f:d=%.3f",
                   seconds(ZT_ClipLength(&clip) - fade_out), seconds(fade_out));
    }
    if (shifted)
        buf_printf(&graph->text, ",asetpts=PTS-STARTPTS");
}

void write_clip(Graph *graph, const ZT_Timeline *tl, int i, const ClipPart &part, Inputs *inputs)
{
    const ZT_Clip &clip = tl->clips[i];
    const int sample_rate = graph->format.sample_rate;
    if (tl->sources[clip.source].has_audio) {
        // The short way of giving options leaves room for more clips in the graph's text.
        buf_printf(&graph->text,
                   "[%d:a]atrim=%.3f:%.3f,asetpts=PTS-STARTPTS,aformat=r=%d:cl=stereo",
                   inputs->use(i, part.in), seconds(part.in), seconds(part.out), sample_rate);
    } else {
        add_silence(&graph->text, sample_rate, part.length());
    }
    add_sound_effects(graph, clip, clip.head_cut + part.start - clip.start);
    add_crossfades(graph, tl, i, part);
}

// Clips that follow each other without overlapping.
class Lane {
public:
    Lane(Graph *graph, const Stretch &stretch) : graph_(graph), position_(stretch.from) {}

    bool empty() const { return count_ == 0; }
    bool is_free_at(int64_t time) const { return position_ <= time; }

    void add_clip(const ZT_Timeline *tl, int i, const ClipPart &part, Inputs *inputs)
    {
        gap(part.start);
        write_clip(graph_, tl, i, part, inputs);
        close_segment(part.end());
    }

    void finish(int64_t end, const Label &output)
    {
        gap(end);
        for (const int n : std::span(segments_, count_))
            buf_printf(&graph_->text, "[a%d]", n);
        buf_printf(&graph_->text, "concat=n=%d:v=0:a=1[%s];", count_, output.c_str());
    }

private:
    void close_segment(int64_t end)
    {
        segments_[count_++] = graph_->segments;
        buf_printf(&graph_->text, "[a%d];", graph_->segments++);
        position_ = end;
    }

    void gap(int64_t until)
    {
        if (until <= position_)
            return;
        add_silence(&graph_->text, graph_->format.sample_rate, until - position_);
        close_segment(until);
    }

    Graph *graph_;
    int64_t position_;
    int segments_[kMaxSegments];
    int count_ = 0;
};

// A crossfade is the sum of two lanes. Unlike acrossfade, that can begin or end anywhere in the
// transition and never reads ahead.
void write_track(Graph *graph, const ZT_Timeline *tl, const Stretch &stretch, int track,
                 Inputs *inputs)
{
    Lane main(graph, stretch), second(graph, stretch);
    for (int i = 0; i < tl->nclips; i++) {
        const ClipPart part(tl->clips[i], stretch);
        if (tl->clips[i].track == track && !part.empty())
            (main.is_free_at(part.start) ? main : second).add_clip(tl, i, part, inputs);
    }
    const Label output = graph->sound_label(track);
    if (second.empty())
        return main.finish(stretch.to, output);
    const Label main_label = make_label("t", track, "m"),
                second_label = make_label("t", track, "s");
    main.finish(stretch.to, main_label);
    second.finish(stretch.to, second_label);
    buf_printf(&graph->text, "[%s][%s]amix=dropout_transition=0:normalize=0[%s];",
               main_label.c_str(), second_label.c_str(), output.c_str());
}

} // namespace

void write_counted_sound(Graph *graph, const ZT_Timeline *tl, const Stretch &stretch,
                         Inputs *inputs)
{
    for (const int track : graph->tracks.sound.all())
        write_track(graph, tl, stretch, track, inputs);
    mix_sound(graph, ":latency=1");
}

} // namespace builder
