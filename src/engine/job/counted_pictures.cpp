// The pictures of the counted form. Every clip and gap is an endless stream at the edit's rate, of
// which just the wanted number of pictures is taken.
#include "engine/job/graph.h"
#include "engine/job/inputs.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>

namespace builder {
namespace {

// A source picture exactly halfway between two of the edit's goes to the later one. Without this
// nudge, the rounding of its time stamp would decide, differently from picture to picture.
constexpr int64_t kTieBreakUs = 10;
// A longer transition than xfade takes is run on a clock that gives each picture 1 ms.
constexpr Rate kFastClock{1000, 1};

// Where clip `i` can stop reading when it is needed up to the edit's picture `last`: just before a
// source picture, so that no time base rounds one across.
double trim_end(const ZT_Timeline *tl, Rate rate, int i, int64_t last)
{
    const ZT_Clip &clip = tl->clips[i];
    const ZT_Source &source = tl->sources[clip.source];
    const PictureGrid grid(source, rate);
    double end = source_time(tl, rate, i, last);
    // What follows a real out point may be another shot, which must never flash up.
    if (!continues_previous(tl, i + 1))
        end = std::min<double>(end, clip.out);
    end = std::floor(grid.time_of(std::max(grid.index_from(end), 1.0))) - 1;
    // The runner takes a file that is asked for more than it has to be damaged.
    const int64_t limit = ZT_SourceLimit(&source);
    return limit > 0 ? std::min<double>(end, std::max(limit, clip.out)) : end;
}

// The start of the source picture that is on show at `from`.
int64_t seek_point(const PictureGrid &grid, const ZT_Clip &clip, double from)
{
    const double index = grid.index_at(std::min<double>(from, clip.out - 1));
    return index > 0 ? static_cast<int64_t>(grid.time_of(index)) : 0;
}

// Writes the pictures of clip `i`, from the edit's picture `first` on; those from `last` on are
// only filling.
void write_clip(Graph *graph, const ZT_Timeline *tl, int i, int64_t first, int64_t last,
                Inputs *inputs)
{
    ZT_OutBuf *text = &graph->text;
    const Rate rate = graph->rate;
    const ZT_Clip &clip = tl->clips[i];
    const ZT_Source &source = tl->sources[clip.source];
    const double from = source_time(tl, rate, i, first);
    const int64_t reading_from = seek_point(PictureGrid(source, rate), clip, from);
    const int input = inputs->use(i, reading_from);

    // Effects need the time since the clip's own start.
    const int64_t skipped = first - rate.pictures_before(clip.start);
    const double lead = clip.neffects > 0 ? skipped * rate.period() + clip.head_cut : 0;
    // A loop can't be read from the middle, and all that is skipped of it is skipped in one go.
    const double start = source.is_still ? 0 : source.is_anim ? time_in_loop(source, from) : from;
    const int64_t shift = std::llround((start - lead) * kUsPerMs) - kTieBreakUs;

    if (ZT_SourceLoops(&source)) {
        const Rate own = source.is_still ? rate : animation_rate(source);
        add_loop(graph, tl, clip, input);
        buf_printf(text, ",settb=AVTB,setpts=N*%d/(%d*TB)", own.den, own.num);
    } else {
        ZT_JobReadPictures(text, source, input);
        const double end = trim_end(tl, rate, i, last);
        buf_printf(text, "trim=end=%.3f", seconds(end));
        note_picture_reads(graph, input, reading_from, static_cast<int64_t>(std::ceil(end)));
        if (source.rate_num <= 0) // tpad needs a rate
            buf_printf(text, ",fps=%d/%d", rate.num, rate.den);
        buf_printf(text, ",tpad=stop=-1:stop_mode=clone,settb=AVTB,setpts=PTS");
    }
    // From its start time on, fps has a picture for every moment, also before the source's first.
    buf_printf(text, "%+" PRId64 ",fps=%d/%d:%.12g", -shift, rate.num, rate.den, seconds(lead));
    if (!source.is_still)
        add_fit(graph, tl, clip);
    add_effects(graph, clip, Stream::Picture, 0);
    if (graph->is_overlay(clip.track))
        buf_printf(text, ",format=yuva420p");
}

// The chain of the latest segment is left open until it is known whether a crossfade follows.
class TrackWriter {
public:
    TrackWriter(Graph *graph, const Stretch &stretch, bool transparent)
        : graph_(graph), stretch_(stretch), transparent_(transparent),
          segment_first_(stretch.first), position_(stretch.first)
    {}

    void add_clip(const ZT_Timeline *tl, int i, Inputs *inputs)
    {
        const ZT_Clip &clip = tl->clips[i];
        const int64_t begin = graph_->rate.pictures_before(clip.start);
        const int64_t end = graph_->rate.pictures_before(ZT_ClipEnd(&clip));
        const int64_t first = std::max(begin, stretch_.first), last = std::min(end, stretch_.last);
        if (first >= last)
            return;
        if (first < position_) {
            const Crossfade crossfade{graph_->segments++, position_ - begin,
                                      begin - segment_first_};
            end_input(crossfade, "xv");
            write_clip(graph_, tl, i, first, last, inputs);
            end_input(crossfade, "v");
            add_transition(crossfade, ZT_ClipCrossfadeKind(&clip));
        } else {
            gap(first);
            write_clip(graph_, tl, i, first, last, inputs);
        }
        position_ = end;
    }

    void finish(const Label &output)
    {
        gap(stretch_.last);
        for (const int n : std::span(segments_, count_))
            buf_printf(&graph_->text, "[v%d]", n);
        // concat only estimates where a segment ends, so the pictures are stamped anew.
        const Rate rate = graph_->rate;
        buf_printf(&graph_->text, "concat=n=%d,setpts=N*%d/(%d*TB),fps=%d/%d[%s];", count_,
                   rate.den, rate.num, rate.num, rate.den, output.c_str());
    }

private:
    struct Crossfade {
        int label;
        int64_t length; // pictures
        int64_t offset; // negative when the stretch begins inside the transition
    };

    bool is_long(const Crossfade &crossfade) const
    {
        return crossfade.length * graph_->rate.period() > kLongestFilterCrossfadeMs;
    }

    void end_input(const Crossfade &crossfade, const char *prefix)
    {
        if (is_long(crossfade))
            change_clock(kFastClock);
        buf_printf(&graph_->text, "[%s%d];", prefix, crossfade.label);
    }

    // From FFmpeg 7 on, setpts makes the rate unknown, and xfade insists on one.
    void change_clock(Rate rate)
    {
        buf_printf(&graph_->text, ",settb=%d/%d,setpts=N,fps=%d/%d", rate.den, rate.num, rate.num,
                   rate.den);
    }

    void add_transition(const Crossfade &crossfade, const char *kind)
    {
        const Rate rate = graph_->rate;
        const double period = (is_long(crossfade) ? kFastClock : rate).period();
        buf_printf(&graph_->text, "[xv%d][v%d]xfade=transition=%s:duration=%.3f:offset=%.3f",
                   crossfade.label, crossfade.label, kind, seconds(crossfade.length * period),
                   seconds(crossfade.offset * period));
        if (is_long(crossfade))
            change_clock(rate);
    }

    void close_segment()
    {
        const int64_t last = std::min(position_, stretch_.last);
        if (last == segment_first_)
            return;
        segments_[count_++] = graph_->segments;
        buf_printf(&graph_->text, ",trim=end_frame=%" PRId64 "[v%d];", last - segment_first_,
                   graph_->segments++);
        segment_first_ = last;
    }

    void gap(int64_t until)
    {
        close_segment();
        if (until <= position_)
            return;
        add_blank(graph_, transparent_, std::nullopt);
        position_ = until;
        close_segment();
    }

    Graph *graph_;
    Stretch stretch_;
    bool transparent_;
    int64_t segment_first_, position_; // pictures of the edit
    int segments_[kMaxSegments];
    int count_ = 0;
};

} // namespace

void write_counted_pictures(Graph *graph, const ZT_Timeline *tl, const Stretch &stretch,
                            Inputs *inputs)
{
    for (const int track : graph->tracks.picture.all()) {
        TrackWriter writer(graph, stretch, graph->is_overlay(track));
        for (int i = 0; i < tl->nclips; i++) {
            if (tl->clips[i].track == track)
                writer.add_clip(tl, i, inputs);
        }
        writer.finish(graph->picture_label(track));
    }
    if (graph->tracks.picture.count() == 0)
        TrackWriter(graph, stretch, false).finish(kPictureOutput);
    stack_pictures(graph);
}

} // namespace builder
