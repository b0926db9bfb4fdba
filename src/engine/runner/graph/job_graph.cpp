/*
 * Builds a JobGraph from a job's filtergraph text and joins it to the job's stream decoders and to
 * sinks. JobGraph::build gathers what the helpers share in a Building, lets connect_outputs close
 * every pad that the parser left open, and then configures the graph. Input labels name a file and
 * a stream, whose decoder is opened at its first use; output labels are compared with the job's
 * own. Failures are reported through the StageContext and end the build at once.
 */
#include "engine/runner/graph/job_graph.h"

#include "engine/ffmpeg/demuxer.h"
#include "engine/ffmpeg/text.h"
#include "engine/runner/decode/thread_share.h"
#include "model/log.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <span>

namespace runner {
namespace {

// Kind serves as the index, so pictures and sound must keep that enumeration's order.
constexpr const char *kSinkNames[] = {"out_video", "out_audio"};

const char *label_of(const ZT_Job &job, Kind kind)
{
    return (kind == kVideo ? job.vout : job.aout).c_str();
}

const char *name_of(const AVFilterInOut *pad)
{
    // The parser leaves the name null for a pad without a label; callers here can then compare and
    // print it without a check.
    return pad->name ? pad->name : "";
}

struct InputPad {
    int input = 0;
    Kind kind = kVideo;
    int k = 0; // which of the file's streams of that kind
};

bool take_number(std::string_view *text, int *number)
{
    // from_chars stops at the first character that is no digit, so "3:a" yields 3 and leaves ":a".
    // It lets a minus sign through, and reports an error for an empty text or a number beyond int.
    const auto [end, error] = std::from_chars(text->begin(), text->end(), *number);
    text->remove_prefix(end - text->begin());
    return error == std::errc() && *number >= 0;
}

bool take_word(std::string_view *text, std::string_view word)
{
    // Nothing is consumed on a mismatch, which lets the caller go on to the next choice.
    if (!text->starts_with(word))
        return false;
    text->remove_prefix(word.size());
    return true;
}

// Reads N:v or N:a, with an optional :K.
std::optional<InputPad> parse_pad(std::string_view label)
{
    // "1:v:2" means input 1, pictures, stream 2; "1:a" means stream 0 of the sound. The label must
    // be used up to its end, so "1:video" is refused after ":v" has matched.
    InputPad pad;
    if (!take_number(&label, &pad.input))
        return std::nullopt;
    if (take_word(&label, ":a"))
        pad.kind = kAudio;
    else if (!take_word(&label, ":v"))
        return std::nullopt;
    if (take_word(&label, ":") && !take_number(&label, &pad.k))
        return std::nullopt;
    return label.empty() ? std::optional(pad) : std::nullopt;
}

// The time at which the filter stops taking frames, when it is a trim with an end.
std::optional<int64_t> trim_end(AVFilterContext *filter, AVRational time_base)
{
    const std::string_view name = filter->filter->name;
    // Searching the children is needed because the option sits in the filter's private data. An
    // unset end reads as an enormous time, which the comparison with kMaxTimeMs rejects. In a time
    // base of 1/48000, an end of 1,500,000 us becomes 72,000.
    int64_t us = 0;
    if ((name != "trim" && name != "atrim") ||
        av_opt_get_int(filter, "end", AV_OPT_SEARCH_CHILDREN, &us) < 0 ||
        us / kUsPerMs > kMaxTimeMs)
        return std::nullopt;
    return av_rescale_q(us, kMicroseconds, time_base);
}

// What a graph is built from and into.
struct Building {
    // All but the sinks are borrowed from JobGraph::build, so a Building must not outlive that
    // call.
    const StageContext &context;
    const ZT_Job &job;
    std::deque<JobInput> &inputs;
    const JobGraph::Needs &needs;
    AVFilterGraph *graph;
    // Stays null for a kind that is missing or not wanted, from which build tells the kinds that
    // have ended.
    std::array<AVFilterContext *, kKinds.size()> sinks = {};
};

int add_source(Building &b, const JobInput &input, StreamDecoder &stream, const AVFilterInOut *pad)
{
    const int number = input.file.number();
    if (stream.uses() == kMaxInputUses)
        return b.context.fail(0, "Input %d is used too many times", number);

    const char *kind = kind_name(stream.kind());
    // Filters of one graph are told apart by name, and uses() gives each further source of a
    // stream another number.
    const std::string name = formatted("src_%d_%s_%zu", number, kind, stream.uses());
    const std::string arguments = stream.source_arguments();

    AVFilterContext *source = nullptr;
    const AVFilter *filter = avfilter_get_by_name(stream.kind() == kVideo ? "buffer" : "abuffer");
    int error = avfilter_graph_create_filter(&source, filter, name.c_str(), arguments.c_str(),
                                             nullptr, b.graph);
    if (error < 0)
        return b.context.fail(error, "Can't create the %s source for input %d", kind, number);
    error = avfilter_link(source, 0, pad->filter_ctx, pad->pad_idx);
    if (error < 0)
        return b.context.fail(error, "Can't connect [%s]", name_of(pad));
    // Done only after the link has succeeded, so the stream never gets a source that leads
    // nowhere. The trim's end goes along in the stream's own time base.
    stream.feed_into(source, trim_end(pad->filter_ctx, stream.time_base()));
    return 0;
}

int connect_input(Building &b, const AVFilterInOut *pad)
{
    const std::optional<InputPad> wanted = parse_pad(name_of(pad));
    // Must pass before the label's number is used as an index into the inputs.
    if (!wanted || wanted->input >= b.job.ninputs)
        return b.context.fail(0, "Unknown filtergraph input [%s]", name_of(pad));

    JobInput &input = b.inputs[wanted->input];
    StreamDecoder &stream = input.streams[wanted->kind];
    const char *kind = kind_name(stream.kind());
    const char *path = input.file.path();
    const int index = find_stream(input.file.format(), media_type(stream.kind()), wanted->k);
    if (index < 0)
        return b.context.fail(0, "%s has no %s stream", path, kind);
    // A stream that an earlier pad opened is reused as it is; its index is then compared with the
    // one wanted here.
    if (!stream.is_open() && stream.open(b.context, index, b.needs.matrix) < 0)
        return -1;
    // Catches a second stream of the same kind: after [0:v:0], a pad [0:v:1] fails, but another
    // [0:v:0] gets a source of its own.
    if (stream.index() != index)
        return b.context.fail(0, "Only one %s stream per input is supported (%s)", kind, path);
    return add_source(b, input, stream, pad);
}

// What comes out of a pad that is not one of the job's outputs, or of one that the render doesn't
// take, is thrown away.
int connect_output(Building &b, const AVFilterInOut *pad, std::array<bool, kKinds.size()> *found)
{
    const std::string_view name = name_of(pad);
    // The name must not be empty, or a pad without a label would pass for the sound of a job whose
    // aout is empty.
    const auto kind = std::ranges::find_if(
        kKinds, [&](Kind kind) { return !name.empty() && name == label_of(b.job, kind); });
    const bool wanted = kind != kKinds.end() && b.needs.wanted[*kind];
    // Set whether or not the output is wanted: a label that is there but not taken is no error.
    if (kind != kKinds.end())
        (*found)[*kind] = true;
    const bool sound =
        avfilter_pad_get_type(pad->filter_ctx->output_pads, pad->pad_idx) == AVMEDIA_TYPE_AUDIO;
    // Gives one of "buffersink", "abuffersink", "nullsink" and "anullsink". The kind of sink has
    // to match the pad's media type, or the link fails.
    const std::string filter = std::string(sound ? "a" : "") + (wanted ? "buffersink" : "nullsink");

    AVFilterContext *sink = nullptr;
    int error = avfilter_graph_create_filter(&sink, avfilter_get_by_name(filter.c_str()),
                                             wanted ? kSinkNames[*kind] : nullptr, nullptr, nullptr,
                                             b.graph);
    if (error < 0)
        return b.context.fail(error, "Can't create %s", filter.c_str());
    error = avfilter_link(pad->filter_ctx, pad->pad_idx, sink, 0);
    if (error < 0)
        return b.context.fail(error, "Can't connect [%s]", name_of(pad));
    if (wanted)
        b.sinks[*kind] = sink;
    return 0;
}

int connect_outputs(Building &b, const AVFilterInOut *inputs, const AVFilterInOut *outputs)
{
    for (const AVFilterInOut *pad = inputs; pad; pad = pad->next) {
        if (connect_input(b, pad) < 0)
            return -1;
    }
    std::array<bool, kKinds.size()> found = {};
    for (const AVFilterInOut *pad = outputs; pad; pad = pad->next) {
        if (connect_output(b, pad, &found) < 0)
            return -1;
    }
    for (const Kind kind : kKinds) {
        // An empty aout means a job without sound, for which only the picture output has to be
        // there.
        if (!found[kind] && (kind == kVideo || !b.job.aout.empty()))
            return b.context.fail(0, "The filtergraph has no [%s] output", label_of(b.job, kind));
    }
    return 0;
}

// Only a job that tells of every place that reads an input's pictures lets any go undecoded.
void note_takes(const ZT_Job &job, std::deque<JobInput> &inputs)
{
    for (JobInput &input : inputs) {
        StreamDecoder &stream = input.streams[kVideo];
        const ZT_JobReads &reads = job.reads[input.file.number()];
        // If the job tells of one read but the pictures feed two sources, the list can't be
        // complete, and take_only is not called.
        if (stream.uses() == 0 || reads.count != static_cast<int>(stream.uses()))
            continue;
        std::vector<Take> takes;
        for (int k = 0; k < reads.count; k++)
            takes.emplace_back(reads.from[k], reads.to[k]);
        stream.take_only(std::move(takes));
    }
}

// The graph's pictures are no larger than the largest of its inputs and its output.
int64_t largest_picture(const ZT_Job &job, const std::deque<JobInput> &inputs)
{
    // One factor is widened first, as the product of two ints could overflow. All video streams of
    // an open file count, even those that no pad reads.
    int64_t pixels = int64_t{job.out.width} * job.out.height;
    for (const JobInput &input : inputs) {
        const AVFormatContext *format = input.file.format();
        if (!format)
            continue;
        for (const AVStream *stream : std::span(format->streams, format->nb_streams)) {
            if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                pixels =
                    std::max(pixels, int64_t{stream->codecpar->width} * stream->codecpar->height);
        }
    }
    return pixels;
}

} // namespace

void limit_threads(int threads, AVFilterGraph *graph)
{
    for (AVFilterContext *filter : std::span(graph->filters, graph->nb_filters)) {
        // A filter is measured by its largest video output, not by what it takes in: one that
        // crops 1920x1080 to 960x540 counts as 518,400 pixels. Sound filters and sinks stay at 0.
        int64_t pixels = 0;
        for (const AVFilterLink *link : std::span(filter->outputs, filter->nb_outputs)) {
            if (link->type == AVMEDIA_TYPE_VIDEO)
                pixels = std::max(pixels, int64_t{link->w} * link->h);
        }
        filter->nb_threads = ZT_BackendThreadsFor(pixels, threads);
    }
}

AVRational picture_rate(AVFilterContext *sink)
{
    const AVRational rate = av_buffersink_get_frame_rate(sink);
    return is_positive(rate) ? rate : kUsualRate;
}

int JobGraph::build(const StageContext &context, const ZT_Job &job, std::deque<JobInput> &inputs,
                    const Needs &needs)
{
    const bool quick = job.out.quality == ZT_JobQuality::Quick;
    // The flags come first because the parser looks for them only ahead of the filters.
    const std::string text =
        formatted("%s%s", quick ? "sws_flags=fast_bilinear;" : "", job.filtergraph.c_str());
    if (needs.log_text) {
        ZT_Log(ZT_LogLevel::Trace, kLogArea, "  playing graph:");
        ZT_LogText(ZT_LogLevel::Trace, kLogArea, text);
    }

    // Each graph starts its own threads, which only large pictures are worth.
    graph_ = make_graph(context.threads_for(largest_picture(job, inputs)));
    if (!graph_)
        return context.fail_out_of_memory();
    AVFilterInOut *open_inputs = nullptr, *open_outputs = nullptr;
    int error = avfilter_graph_parse2(graph_.get(), text.c_str(), &open_inputs, &open_outputs);
    // Holds the lists from here on, also when parsing failed, and keeps the pads alive while
    // connect_outputs walks them.
    const PadListPtr pads_in(open_inputs), pads_out(open_outputs);
    if (error < 0)
        return context.fail(error, "Bad filtergraph");

    ZT_Log(ZT_LogLevel::Trace, kLogArea, "  graph parsed; connecting inputs and outputs");
    Building building = {context, job, inputs, needs, graph_.get()};
    const int connected = connect_outputs(building, pads_in.get(), pads_out.get());
    sinks_ = building.sinks;
    if (connected < 0)
        return -1;
    // Both this and share_threads need to know which streams are in use, which is settled once the
    // pads are connected.
    note_takes(job, inputs);
    share_threads(context.threads, inputs);
    ZT_Log(ZT_LogLevel::Trace, kLogArea, "  avfilter_graph_config");
    error = avfilter_graph_config(graph_.get(), nullptr);
    if (error < 0)
        return context.fail(error, "Can't set up the filtergraph");
    // Picture sizes on the links are known only after configuration, so the filters can't be
    // limited earlier.
    limit_threads(context.threads, graph_.get());
    // A kind without a sink will deliver no frame, so waiting for its end would never finish.
    for (const Kind kind : kKinds)
        ended_[kind] = !sinks_[kind];
    ZT_Log(ZT_LogLevel::Trace, kLogArea, "  graph ready: %s",
           sinks_[kAudio] ? "pictures and sound" : "pictures only");
    for (JobInput &input : inputs)
        input.file.discard_unwanted();
    return 0;
}

} // namespace runner
