/*
 * Turns the filtergraph text of the running job into a configured graph in run.now. build_graph
 * parses the text, then connect_outputs walks the pads that it left open: each input pad gets a
 * source tied to a file's stream, and each output pad a sink. The pad labels decide what goes
 * where, so they are checked before anything is linked. Sources are noted in their stream and
 * wanted sinks in run.now.sinks, and the graph is configured only once no pad is open.
 */
#include "engine/runner/graph.h"

#include "engine/runner/decoders.h"
#include "engine/runner/demuxer.h"
#include "engine/runner/inputs.h"
#include "engine/runner/text.h"
#include "model/log.h"

#include <algorithm>
#include <charconv>

namespace runner {
namespace {

// Indexed by Kind, so the order must follow that enumeration.
constexpr const char *kSinkNames[] = {"out_video", "out_audio"};

const char *label_of(const ZT_Job &job, Kind kind)
{
    return (kind == kVideo ? job.vout : job.aout).c_str();
}

const char *name_of(const AVFilterInOut *pad)
{
    // An unlabelled pad has a null name. As an empty one it is refused by parse_pad and matches no
    // output of the job.
    return pad->name ? pad->name : "";
}

struct InputPad {
    int input = 0;
    Kind kind = kVideo;
    int k = 0; // which of the file's streams of that kind
};

// Reads digits off the front of the text: "12:v" gives 12 and leaves ":v". from_chars also takes a
// minus sign, hence the check for negative numbers; no digits or too large a number count as
// failure.
bool take_number(std::string_view *text, int *number)
{
    const auto [end, error] = std::from_chars(text->begin(), text->end(), *number);
    text->remove_prefix(end - text->begin());
    return error == std::errc() && *number >= 0;
}

// Leaves the text as it was when the word isn't there, so that parse_pad can try ":a" and then
// ":v" at the same place.
bool take_word(std::string_view *text, std::string_view word)
{
    if (!text->starts_with(word))
        return false;
    text->remove_prefix(word.size());
    return true;
}

// Reads N:v or N:a, with an optional :K.
std::optional<InputPad> parse_pad(std::string_view label)
{
    // "2:a:1" gives input 2, sound, stream 1, and "0:v" gives stream 0 of the pictures. A colon
    // with no number after it, as in "0:v:", or any text left over makes the label invalid.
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
    // The option belongs to the filter's private part, which only a search of the children
    // reaches. A trim without an end holds a huge default there, which the limit of kMaxTimeMs
    // turns into no end. An end of 2,500,000 us in a time base of 1/90000 becomes 225,000.
    int64_t us = 0;
    if ((name != "trim" && name != "atrim") ||
        av_opt_get_int(filter, "end", AV_OPT_SEARCH_CHILDREN, &us) < 0 ||
        us / kUsPerMs > kMaxTimeMs)
        return std::nullopt;
    return av_rescale_q(us, kMicroseconds, time_base);
}

void note_need(ZT_LocalStream &stream, AVFilterContext *consumer)
{
    const std::optional<int64_t> end = trim_end(consumer, stream.time_base);
    // The latest end of all consumers counts, and one consumer without an end lifts the limit for
    // good. Ends of 100 and 300 give 300; 100, none and then 300 give none, because an empty value
    // is set anew only at the first use.
    if (stream.sources.empty() || !end)
        stream.needed_until = end;
    else if (stream.needed_until)
        stream.needed_until = std::max(*stream.needed_until, *end);
}

std::string picture_arguments(const ZT_LocalStream &stream)
{
    std::string text =
        formatted(":pixel_aspect=%d/%d", stream.pixel_shape.num, stream.pixel_shape.den);
    // Left out when the rate isn't known, as the filter would otherwise be given a meaningless
    // fraction.
    if (is_positive(stream.rate))
        text += formatted(":frame_rate=%d/%d", stream.rate.num, stream.rate.den);
    return text + colour_arguments(stream.decoder.get(), stream.format);
}

int add_source(ZT_LocalRun &run, ZT_LocalInput &input, ZT_LocalStream &stream,
               const AVFilterInOut *pad)
{
    if (stream.sources.size() == kMaxInputUses)
        return fail(run, 0, "Input %d is used too many times", input.number);

    const char *kind = kind_name(stream.kind);
    // The number of sources so far keeps the names apart when several pads read the same stream.
    const std::string name = formatted("src_%d_%s_%zu", input.number, kind, stream.sources.size());
    std::string arguments = source_arguments(stream.format, stream.time_base);
    if (stream.kind == kVideo)
        arguments += picture_arguments(stream);

    AVFilterContext *source = nullptr;
    const AVFilter *filter = avfilter_get_by_name(stream.kind == kVideo ? "buffer" : "abuffer");
    int error = avfilter_graph_create_filter(&source, filter, name.c_str(), arguments.c_str(),
                                             nullptr, run.now.graph.get());
    if (error < 0)
        return fail(run, error, "Can't create the %s source for input %d", kind, input.number);
    error = avfilter_link(source, 0, pad->filter_ctx, pad->pad_idx);
    if (error < 0)
        return fail(run, error, "Can't connect [%s]", name_of(pad));
    // Has to come before push_back, since note_need knows the first consumer by the empty list of
    // sources.
    note_need(stream, pad->filter_ctx);
    stream.sources.push_back(source);
    return 0;
}

int connect_input(ZT_LocalRun &run, const AVFilterInOut *pad)
{
    const std::optional<InputPad> wanted = parse_pad(name_of(pad));
    // This check also keeps the index into run.now.inputs within the job's inputs.
    if (!wanted || wanted->input >= run.now.job.ninputs)
        return fail(run, 0, "Unknown filtergraph input [%s]", name_of(pad));

    ZT_LocalInput &input = run.now.inputs[wanted->input];
    ZT_LocalStream &stream = input.streams[wanted->kind];
    const char *kind = kind_name(stream.kind);
    const int index = find_stream(input.format.get(), media_type(stream.kind), wanted->k);
    if (index < 0)
        return fail(run, 0, "%s has no %s stream", input.path, kind);
    // The first pad that asks for a stream opens its decoder; later pads for the same stream only
    // add a source.
    if (!stream.decoder && open_decoder(run, input, stream, index) < 0)
        return -1;
    // A kind has one decoder per input, so [0:a:0] and [0:a:1] can't be used together, while
    // [0:a:0] may appear twice.
    if (stream.index != index)
        return fail(run, 0, "Only one %s stream per input is supported (%s)", kind, input.path);
    return add_source(run, input, stream, pad);
}

// What comes out of a pad that is not one of the job's outputs, or of one that the render doesn't
// take, is thrown away.
int connect_output(ZT_LocalRun &run, const AVFilterInOut *pad,
                   std::array<bool, kKinds.size()> *found)
{
    const ZT_Job &job = run.now.job;
    const std::string_view name = name_of(pad);
    // Without the test for an empty name, an unlabelled pad would match the empty sound label of a
    // job that has no sound.
    const auto kind = std::ranges::find_if(
        kKinds, [&](Kind kind) { return !name.empty() && name == label_of(job, kind); });
    const bool wanted = kind != kKinds.end() && run.output[*kind].wanted;
    // Marked even if the render doesn't take this kind, so that connect_outputs complains only of
    // labels that the text lacks.
    if (kind != kKinds.end())
        (*found)[*kind] = true;
    const bool sound =
        avfilter_pad_get_type(pad->filter_ctx->output_pads, pad->pad_idx) == AVMEDIA_TYPE_AUDIO;
    // The prefix makes the sound variants: a wanted sound pad ends in "abuffersink", an unwanted
    // one in "anullsink". Every pad needs some end, or the graph can't be configured.
    const std::string filter = std::string(sound ? "a" : "") + (wanted ? "buffersink" : "nullsink");

    AVFilterContext *sink = nullptr;
    int error = avfilter_graph_create_filter(&sink, avfilter_get_by_name(filter.c_str()),
                                             wanted ? kSinkNames[*kind] : nullptr, nullptr, nullptr,
                                             run.now.graph.get());
    if (error < 0)
        return fail(run, error, "Can't create %s", filter.c_str());
    error = avfilter_link(pad->filter_ctx, pad->pad_idx, sink, 0);
    if (error < 0)
        return fail(run, error, "Can't connect [%s]", name_of(pad));
    if (wanted)
        run.now.sinks[*kind] = sink;
    return 0;
}

int connect_outputs(ZT_LocalRun &run, const AVFilterInOut *inputs, const AVFilterInOut *outputs)
{
    for (const AVFilterInOut *pad = inputs; pad; pad = pad->next) {
        if (connect_input(run, pad) < 0)
            return -1;
    }
    std::array<bool, kKinds.size()> found = {};
    for (const AVFilterInOut *pad = outputs; pad; pad = pad->next) {
        if (connect_output(run, pad, &found) < 0)
            return -1;
    }
    for (const Kind kind : kKinds) {
        // Pictures are required in any case, sound only when the job has it.
        if (!found[kind] && (kind == kVideo || run.now.has_sound()))
            return fail(run, 0, "The filtergraph has no [%s] output", label_of(run.now.job, kind));
    }
    return 0;
}

// Only a job that tells of every place that reads an input's pictures lets any go undecoded.
void note_takes(ZT_LocalRun &run)
{
    for (ZT_LocalInput &input : run.now.inputs) {
        ZT_LocalStream &stream = input.streams[kVideo];
        const ZT_JobReads &reads = run.now.job.reads[input.number];
        // The counts must agree: with three sources but only two reads told of, takes stays as it
        // is, because the third reader might need any picture.
        if (stream.sources.empty() || reads.count != static_cast<int>(stream.sources.size()))
            continue;
        for (int k = 0; k < reads.count; k++)
            stream.takes.emplace_back(reads.from[k], reads.to[k]);
    }
}

// The graph's pictures are no larger than the largest of its inputs and its output.
int64_t largest_picture(const ZT_LocalRun &run)
{
    // Widened before multiplying, so that large sizes can't overflow an int. A 1280x720 job with a
    // 3840x2160 input gives 8,294,400 pixels.
    int64_t pixels = int64_t{run.now.job.out.width} * run.now.job.out.height;
    for (const ZT_LocalInput &input : run.now.inputs) {
        if (!input.format)
            continue;
        for (const AVStream *stream : std::span(input.format->streams, input.format->nb_streams)) {
            if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                pixels =
                    std::max(pixels, int64_t{stream->codecpar->width} * stream->codecpar->height);
        }
    }
    return pixels;
}

} // namespace

void limit_threads(const ZT_LocalRun &run, AVFilterGraph *graph)
{
    for (AVFilterContext *filter : std::span(graph->filters, graph->nb_filters)) {
        // Only the outputs are measured, so a filter that scales 3840x2160 down to 640x360 counts
        // as 230,400 pixels. The links have their sizes only once the graph is configured.
        int64_t pixels = 0;
        for (const AVFilterLink *link : std::span(filter->outputs, filter->nb_outputs)) {
            if (link->type == AVMEDIA_TYPE_VIDEO)
                pixels = std::max(pixels, int64_t{link->w} * link->h);
        }
        filter->nb_threads = threads_for(run, pixels);
    }
}

AVRational picture_rate(AVFilterContext *sink)
{
    const AVRational rate = av_buffersink_get_frame_rate(sink);
    return is_positive(rate) ? rate : kUsualRate;
}

int build_graph(ZT_LocalRun &run)
{
    ZT_LocalJob &now = run.now;
    const bool quick = now.job.out.quality == ZT_JobQuality::Quick;
    // The parser accepts the scaler's flags only at the very start of the text.
    const std::string text =
        formatted("%s%s", quick ? "sws_flags=fast_bilinear;" : "", now.job.filtergraph.c_str());
    if (run.playing()) {
        ZT_Log(ZT_LogLevel::Trace, kLogArea, "  playing graph:");
        ZT_LogText(ZT_LogLevel::Trace, kLogArea, text);
    }

    // Each graph starts its own threads, which only large pictures are worth.
    now.graph = make_graph(threads_for(run, largest_picture(run)));
    if (!now.graph)
        return fail_out_of_memory(run);
    AVFilterInOut *open_inputs = nullptr, *open_outputs = nullptr;
    int error = avfilter_graph_parse2(now.graph.get(), text.c_str(), &open_inputs, &open_outputs);
    // Takes both lists over before the error is looked at, so that no return leaves them without
    // an owner.
    const PadListPtr inputs(open_inputs), outputs(open_outputs);
    if (error < 0)
        return fail(run, error, "Bad filtergraph");

    ZT_Log(ZT_LogLevel::Trace, kLogArea, "  graph parsed; connecting inputs and outputs");
    if (connect_outputs(run, inputs.get(), outputs.get()) < 0)
        return -1;
    // Compares against the sources, so it has to wait until all the input pads are connected.
    note_takes(run);
    ZT_Log(ZT_LogLevel::Trace, kLogArea, "  avfilter_graph_config");
    error = avfilter_graph_config(now.graph.get(), nullptr);
    if (error < 0)
        return fail(run, error, "Can't set up the filtergraph");
    limit_threads(run, now.graph.get());
    for (const Kind kind : kKinds)
        now.ended[kind] = !now.sinks[kind];
    ZT_Log(ZT_LogLevel::Trace, kLogArea, "  graph ready: %s",
           now.sinks[kAudio] ? "pictures and sound" : "pictures only");
    std::ranges::for_each(now.inputs, drop_unused_streams);
    return 0;
}

} // namespace runner
