#include "engine/runner/inputs.h"

#include "engine/cache.h"
#include "engine/runner/demuxer.h"
#include "engine/runner/seek.h"
#include "model/log.h"

#include <algorithm>
#include <cinttypes>
#include <limits>

namespace runner {
namespace {

constexpr size_t kMaxWaitingBytes = 16 << 20;
// What a waiting packet costs beside its data.
constexpr size_t kPacketOverhead = 512;
// Around each stretch that the graph takes, pictures are decoded for a deinterlacer, which looks
// at those beside each picture, and for the fps filter, which takes the one before the first.
constexpr int64_t kTakenMarginMs = 100;
constexpr int kTakenMarginPictures = 4;
// The packets of a group of pictures that are read ahead to find where it ends.
constexpr size_t kMaxGroupBytes = 8 << 20;
// An undamaged file can be this much shorter than it says.
constexpr int64_t kShortfallMs = 500;

int open_at_start(ZT_LocalRun &run, const ZT_LocalInput &input, DemuxerPtr *format)
{
    ZT_Log(ZT_LogLevel::Trace, kLogArea, "  avformat_open_input");
    if (const int error = open_demuxer(input.path, format); error < 0)
        return fail(run, error, "Can't open %s", input.path);
    ZT_Log(ZT_LogLevel::Trace, kLogArea, "  avformat_find_stream_info (%s)",
           (*format)->iformat->name);
    if (const int error = avformat_find_stream_info(format->get(), nullptr); error < 0)
        return fail(run, error, "Can't read %s", input.path);
    ZT_Log(ZT_LogLevel::Trace, kLogArea, "  %u streams", (*format)->nb_streams);
    return 0;
}

// Leaves the demuxer where reading is to begin, and tells the picture stream's supply about it.
int open_at_seek_point(ZT_LocalRun &run, ZT_LocalInput &input, DemuxerPtr *format,
                       PacketSupply *pictures)
{
    if (open_at_start(run, input, format) < 0)
        return -1;
    if (input.seek_ms <= 0)
        return 0;

    const Jump jump = jump_to(format->get(), input.seek_ms, run.packet.get());
    if (jump.outcome == Jump::Outcome::Refused) {
        ZT_Log(ZT_LogLevel::Warning, kLogArea,
               "Input %d: can't jump to %" PRId64 " ms, reading from the start", input.number,
               input.seek_ms);
    } else {
        ZT_Log(ZT_LogLevel::Info, kLogArea, "Input %d: jumped to %" PRId64 " ms", input.number,
               input.seek_ms);
    }
    input.reached_ms = std::max(input.reached_ms, jump.keyframe_ms);
    if (pictures)
        pictures->begin_ms = jump.pictures_from_ms;
    // Opening it anew is the only way back to the first packet that works for every format.
    return jump.outcome == Jump::Outcome::Made ? 0 : open_at_start(run, input, format);
}

AVFormatContext *format_for(const ZT_LocalInput &input, const ZT_LocalStream &stream)
{
    return stream.packets.own_format ? stream.packets.own_format.get() : input.format.get();
}

// Whether `format` is where the stream's packets come from.
bool reads_from(const ZT_LocalInput &input, const ZT_LocalStream &stream,
                const AVFormatContext *format)
{
    return stream.decoder && format_for(input, stream) == format;
}

void discard_unused(const ZT_LocalInput &input, AVFormatContext *format)
{
    const auto wanted = [&](const AVStream *candidate) {
        return std::ranges::any_of(input.streams, [&](const ZT_LocalStream &stream) {
            return reads_from(input, stream, format) && stream.index == candidate->index;
        });
    };
    // When a stream does not say how long it is, only the others can show that the file is whole.
    const std::span streams(format->streams, format->nb_streams);
    if (std::ranges::any_of(streams, [&](auto *s) { return wanted(s) && length_ms(s) == 0; }))
        return;
    for (AVStream *stream : streams)
        stream->discard = wanted(stream) ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
}

// Gives the stream a demuxer of its own, so that the search for its packets piles up no more of
// the other stream's. Coming the same way again finds its place without trusting time stamps.
int read_apart(ZT_LocalRun &run, ZT_LocalInput &input, ZT_LocalStream &stream)
{
    ZT_Log(ZT_LogLevel::Debug, kLogArea, "Input %d: reading the %s apart", input.number,
           kind_name(stream.kind));
    PacketSupply &packets = stream.packets;
    if (open_at_seek_point(run, input, &packets.own_format,
                           stream.kind == kVideo ? &packets : nullptr) < 0)
        return -1;
    packets.to_skip = packets.count;
    // The name may have led to another file this time.
    input.found.file = File_OpenRegular(input.path);
    drop_unused_streams(input);
    return 0;
}

void note_packet(ZT_LocalInput &input, const AVFormatContext *format, const AVPacket *packet)
{
    if (input.packets++ == 0) {
        ZT_Log(ZT_LogLevel::Trace, kLogArea, "  input %d: first packet, stream %d, %d bytes",
               input.number, packet->stream_index, packet->size);
    }
    input.reached_ms = std::max(input.reached_ms, end_ms(format, packet));
}

void add_packet(PacketSupply &packets, const AVFormatContext *format, PacketPtr packet)
{
    if (packets.begin_ms) {
        if (keyframe_ms(format, packet.get()) < packets.begin_ms)
            return;
        packets.begin_ms.reset();
    }
    if (packets.to_skip > 0) {
        --packets.to_skip;
        return;
    }
    ++packets.count;
    packets.waiting_bytes += packet->size + kPacketOverhead;
    packets.waiting.push_back(std::move(packet));
}

int end_reading(ZT_LocalRun &run, ZT_LocalInput &input, AVFormatContext *format, int error)
{
    // A failing disk looks like the end of the file, but for this.
    if (format->pb->error < 0 && format->pb->error != AVERROR_EOF)
        return fail(run, format->pb->error, "Can't read %s", input.path);
    if (error != AVERROR_EOF && !avio_feof(format->pb))
        return fail(run, error, "Can't read %s", input.path);

    ZT_Log(ZT_LogLevel::Trace, kLogArea, "  input %d: end, after %" PRId64 " packets", input.number,
           input.packets);
    for (ZT_LocalStream &stream : input.streams) {
        if (reads_from(input, stream, format))
            stream.packets.at_end = true;
    }
    return 0;
}

// How far the file's packets must reach by its own account.
int64_t promised_ms(const AVFormatContext *format, AVStream *stream)
{
    if (length_is_a_guess(format))
        return 0;
    // QuickTime and MP4 list every packet, and so does the index at the end of an AVI. That is
    // surer than the length, as the last picture of a screen recording may last for any time, and
    // an AVI's header may count sound that was never written, as after a late start.
    if (indexes_every_packet(format)) {
        const AVIndexEntry *last =
            avformat_index_get_entry(stream, avformat_index_get_entries_count(stream) - 1);
        if (last)
            return std::min(file_ms(format, stream->index, last->timestamp), length_ms(format));
    }
    const int64_t length =
        length_ms(stream) > 0 ? std::min(length_ms(stream), length_ms(format)) : length_ms(format);
    // Some containers count their length from time stamp 0 and not from their start.
    return length - std::max<int64_t>(start_us(format), 0) / kUsPerMs;
}

} // namespace

int open_next_input(ZT_LocalRun &run)
{
    const int i = static_cast<int>(run.now.inputs.size());
    ZT_LocalInput &input = run.now.inputs.emplace_back();
    input.number = i;
    input.path = run.now.job.input[i].c_str();
    input.seek_ms = run.now.job.seek[i];
    for (const Kind kind : kKinds)
        input.streams[kind].kind = kind;
    ZT_Log(ZT_LogLevel::Info, kLogArea, "Input %d: %s", i, input.path);
    input.found = find_file(input.path);
    return open_at_seek_point(run, input, &input.format, &input.streams[kVideo].packets);
}

int open_inputs(ZT_LocalRun &run)
{
    while (static_cast<int>(run.now.inputs.size()) < run.now.job.ninputs) {
        if (open_next_input(run) < 0)
            return -1;
    }
    return 0;
}

void drop_unused_streams(ZT_LocalInput &input)
{
    if (!input.streams[kVideo].decoder && !input.streams[kAudio].decoder)
        input.format.reset();
    for (const ZT_LocalStream &stream : input.streams) {
        if (stream.decoder)
            discard_unused(input, format_for(input, stream));
    }
}

int read_packet(ZT_LocalRun &run, ZT_LocalInput &input, ZT_LocalStream &stream)
{
    AVFormatContext *format = format_for(input, stream);
    const ZT_LocalStream &other = input.streams[other_kind(stream.kind)];
    if (reads_from(input, other, format) && other.packets.waiting_bytes > kMaxWaitingBytes)
        return read_apart(run, input, stream);

    ++run.reads;
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return fail_out_of_memory(run);
    if (const int error = av_read_frame(format, packet.get()); error < 0)
        return end_reading(run, input, format, error);

    note_packet(input, format, packet.get());
    for (ZT_LocalStream &owner : input.streams) {
        // To a decoder an empty packet means the end.
        if (reads_from(input, owner, format) && owner.index == packet->stream_index &&
            packet->size > 0) {
            add_packet(owner.packets, format, std::move(packet));
            break;
        }
    }
    return 0;
}

PacketPtr take_packet(PacketSupply &packets)
{
    PacketPtr packet = std::move(packets.waiting.front());
    packets.waiting.pop_front();
    packets.waiting_bytes -= packet->size + kPacketOverhead;
    return packet;
}

namespace {

int64_t taken_margin(const ZT_LocalStream &stream)
{
    return std::max(kTakenMarginMs, av_rescale_q(kTakenMarginPictures * stream.period,
                                                 stream.time_base, kMilliseconds));
}

// Where the first keyframe after the front one waits, reading on until one comes.
std::optional<size_t> next_group(ZT_LocalRun &run, ZT_LocalInput &input, ZT_LocalStream &stream,
                                 int *error)
{
    PacketSupply &packets = stream.packets;
    for (size_t next = 1;; ++next) {
        while (next == packets.waiting.size()) {
            if (packets.at_end || packets.waiting_bytes > kMaxGroupBytes)
                return std::nullopt;
            if (read_packet(run, input, stream) < 0) {
                *error = -1;
                return std::nullopt;
            }
        }
        if (keyframe_ms(format_for(input, stream), packets.waiting[next].get()))
            return next;
    }
}

// Looks once at the group that the front packet lies in: from each of its packets on, the earliest
// time shown up to the next keyframe. A picture of the group that is shown late in decoding order
// may be needed by one shown early, and a picture of the next group shown before its keyframe may
// need this group: so what matters from a packet on is the earliest of the rest of the group.
int look_at_group(ZT_LocalRun &run, ZT_LocalInput &input, ZT_LocalStream &stream)
{
    PacketSupply &packets = stream.packets;
    int error = 0;
    const std::optional<size_t> next = next_group(run, input, stream, &error);
    if (!next)
        return error;
    const AVFormatContext *format = format_for(input, stream);
    packets.earliest.assign(*next, std::nullopt);
    std::optional<int64_t> earliest = std::numeric_limits<int64_t>::max();
    for (size_t k = *next; k-- > 0;) {
        const std::optional<int64_t> stamp = stamp_of(packets.waiting[k].get());
        if (!stamp)
            earliest.reset();
        else if (earliest)
            earliest = std::min(*earliest, file_ms(format, stream.index, *stamp));
        packets.earliest[k] = earliest;
    }
    packets.group_end = packets.count - std::ssize(packets.waiting) + static_cast<int64_t>(*next);
    return 0;
}

} // namespace

bool is_taken(const ZT_LocalStream &stream, int64_t from, int64_t to)
{
    const int64_t margin = taken_margin(stream);
    return stream.takes.empty() ||
           std::ranges::any_of(stream.takes, [&](const std::pair<int64_t, int64_t> &taken) {
               return taken.first - margin <= to && taken.second + margin >= from;
           });
}

bool is_spare(const ZT_LocalStream &stream, int64_t ms)
{
    const int64_t margin = taken_margin(stream);
    return !is_taken(stream, ms, ms) &&
           std::ranges::any_of(stream.takes, [&](const std::pair<int64_t, int64_t> &taken) {
               return taken.first - margin > ms;
           });
}

bool is_between_takes(const ZT_LocalStream &stream, int64_t ms)
{
    const auto covers = [&](const std::pair<int64_t, int64_t> &taken) {
        return taken.first <= ms && taken.second >= ms;
    };
    const auto lies_after = [&](const std::pair<int64_t, int64_t> &taken) {
        return taken.first > ms;
    };
    return std::ranges::none_of(stream.takes, covers) &&
           std::ranges::any_of(stream.takes, lies_after);
}

int pass_over_untaken(ZT_LocalRun &run, ZT_LocalInput &input, ZT_LocalStream &stream)
{
    PacketSupply &packets = stream.packets;
    if (stream.takes.empty() || packets.waiting.empty())
        return 0;
    const AVFormatContext *format = format_for(input, stream);
    const int64_t front_number = packets.count - std::ssize(packets.waiting);
    if (front_number >= packets.group_end) {
        // While the pictures of a clip are decoded, the group isn't looked at.
        const std::optional<int64_t> stamp = stamp_of(packets.waiting.front().get());
        if (!stamp)
            return 0;
        const int64_t front_ms = file_ms(format, stream.index, *stamp);
        if (is_taken(stream, front_ms, front_ms))
            return 0;
        if (look_at_group(run, input, stream) < 0)
            return -1;
        if (front_number >= packets.group_end)
            return 0;
    }
    // From a keyframe, or from within a group after a clip: then none of the packets up to the
    // next keyframe may be shown within the clip's margin, nor be needed by one that is.
    const auto next = static_cast<size_t>(packets.group_end - front_number);
    const std::optional<int64_t> first = packets.earliest[packets.earliest.size() - next];
    const std::optional<int64_t> last = keyframe_ms(format, packets.waiting[next].get());
    if (!first || !last || *last <= *first || is_taken(stream, *first, *last) ||
        !is_spare(stream, *last))
        return 0;
    for (size_t k = 0; k < next; ++k)
        take_packet(packets);
    stream.passed_over += static_cast<int64_t>(next);
    if (!stream.passed_over_from)
        stream.passed_over_from = *first;
    return 0;
}

int check_complete(ZT_LocalRun &run, const ZT_LocalInput &input, const ZT_LocalStream &stream)
{
    const AVFormatContext *format = input.format.get();
    int64_t expected_ms = promised_ms(format, format->streams[stream.index]);
    if (stream.needed_until) {
        // Within the file's length a stream may end early; the hole after it is filled.
        const int64_t needed_ms =
            av_rescale_q(*stream.needed_until, stream.time_base, kMilliseconds);
        const bool within = needed_ms <= length_ms(format) + kShortfallMs;
        expected_ms = within ? std::min(expected_ms, needed_ms) : needed_ms;
    }
    const int64_t reached_ms =
        std::max(input.reached_ms, av_rescale_q(stream.end, stream.time_base, kMilliseconds));
    // Not every container tells how long its last picture lasts.
    const int64_t period_ms = av_rescale_q(stream.period, stream.time_base, kMilliseconds);
    if (reached_ms < expected_ms - std::max(kShortfallMs, period_ms)) {
        return fail(run, 0, "Can't read %s: it ends early, at %" PRId64 " ms", input.path,
                    reached_ms);
    }
    return 0;
}

int check_unchanged(ZT_LocalRun &run, const ZT_LocalInput &input)
{
    const FoundFile &found = input.found;
    if (found.file && ZT_SampledKey(found.file.get(), found.length) != found.key)
        return fail(run, 0, "Can't read %s: it was changed meanwhile", input.path);
    return 0;
}

} // namespace runner
