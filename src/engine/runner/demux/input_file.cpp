#include "engine/runner/demux/input_file.h"

#include "engine/cache.h"
#include "engine/ffmpeg/demuxer.h"
#include "engine/runner/demux/seek.h"
#include "model/log.h"

#include <algorithm>
#include <cinttypes>
#include <span>

namespace runner {
namespace {

constexpr size_t kMaxWaitingBytes = 16 << 20;
// What a waiting packet costs beside its data.
constexpr size_t kPacketOverhead = 512;
// An undamaged file can be this much shorter than it says.
constexpr int64_t kShortfallMs = 500;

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

// ---- Opening

int InputFile::open_at_start(const StageContext &context, DemuxerPtr *format) const
{
    ZT_Log(ZT_LogLevel::Trace, kLogArea, "  avformat_open_input");
    if (const int error = open_demuxer(path_, format); error < 0)
        return context.fail(error, "Can't open %s", path_);
    ZT_Log(ZT_LogLevel::Trace, kLogArea, "  avformat_find_stream_info (%s)",
           (*format)->iformat->name);
    if (const int error = avformat_find_stream_info(format->get(), nullptr); error < 0)
        return context.fail(error, "Can't read %s", path_);
    ZT_Log(ZT_LogLevel::Trace, kLogArea, "  %u streams", (*format)->nb_streams);
    return 0;
}

// Leaves the demuxer where reading is to begin, and tells the picture stream's supply about it.
int InputFile::open_at_seek_point(const StageContext &context, DemuxerPtr *format, Supply *pictures)
{
    if (open_at_start(context, format) < 0)
        return -1;
    if (seek_ms_ <= 0)
        return 0;

    const PacketPtr scratch(av_packet_alloc());
    if (!scratch)
        return context.fail_out_of_memory();
    const Jump jump = jump_to(format->get(), seek_ms_, scratch.get());
    if (jump.outcome == Jump::Outcome::Refused) {
        ZT_Log(ZT_LogLevel::Warning, kLogArea,
               "Input %d: can't jump to %" PRId64 " ms, reading from the start", number_, seek_ms_);
    } else {
        ZT_Log(ZT_LogLevel::Info, kLogArea, "Input %d: jumped to %" PRId64 " ms", number_,
               seek_ms_);
    }
    reached_ms_ = std::max(reached_ms_, jump.keyframe_ms);
    if (pictures)
        pictures->begin_ms = jump.pictures_from_ms;
    // Opening it anew is the only way back to the first packet that works for every format.
    return jump.outcome == Jump::Outcome::Made ? 0 : open_at_start(context, format);
}

int InputFile::open(const StageContext &context, int number, const char *path, int64_t seek_ms)
{
    number_ = number;
    path_ = path;
    seek_ms_ = seek_ms;
    ZT_Log(ZT_LogLevel::Info, kLogArea, "Input %d: %s", number_, path_);
    found_ = find_file(path_);
    return open_at_seek_point(context, &format_, &supply_[kVideo]);
}

// ---- Which streams are read, and from where

AVFormatContext *InputFile::format_for(Kind kind) const
{
    const Supply &supply = supply_[kind];
    return supply.own_format ? supply.own_format.get() : format_.get();
}

const AVFormatContext *InputFile::format_of(Kind kind) const
{
    return format_for(kind);
}

// Whether `format` is where the stream's packets come from.
bool InputFile::reads_from(Kind kind, const AVFormatContext *format) const
{
    return supply_[kind].wanted && format_for(kind) == format;
}

void InputFile::discard_unused(AVFormatContext *format)
{
    const auto wanted = [&](const AVStream *candidate) {
        return std::ranges::any_of(kKinds, [&](Kind kind) {
            return reads_from(kind, format) && supply_[kind].index == candidate->index;
        });
    };
    // When a stream does not say how long it is, only the others can show that the file is whole.
    const std::span streams(format->streams, format->nb_streams);
    if (std::ranges::any_of(streams, [&](auto *s) { return wanted(s) && length_ms(s) == 0; }))
        return;
    for (AVStream *stream : streams)
        stream->discard = wanted(stream) ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
}

void InputFile::read_stream(Kind kind, int index)
{
    supply_[kind].index = index;
    supply_[kind].wanted = true;
}

void InputFile::stop_reading(Kind kind)
{
    const int index = supply_[kind].index;
    supply_[kind] = {};
    supply_[kind].index = index;
    discard_unwanted();
}

void InputFile::discard_unwanted()
{
    if (!supply_[kVideo].wanted && !supply_[kAudio].wanted)
        format_.reset();
    for (const Kind kind : kKinds) {
        if (supply_[kind].wanted)
            discard_unused(format_for(kind));
    }
}

// Gives the stream a demuxer of its own, so that the search for its packets piles up no more of
// the other stream's. Coming the same way again finds its place without trusting time stamps.
int InputFile::read_apart(const StageContext &context, Kind kind)
{
    ZT_Log(ZT_LogLevel::Debug, kLogArea, "Input %d: reading the %s apart", number_,
           kind_name(kind));
    Supply &supply = supply_[kind];
    if (open_at_seek_point(context, &supply.own_format, kind == kVideo ? &supply : nullptr) < 0)
        return -1;
    supply.to_skip = supply.count;
    // The name may have led to another file this time.
    found_.file = File_OpenRegular(path_);
    discard_unwanted();
    return 0;
}

// ---- Reading

void InputFile::note_packet(const AVFormatContext *format, const AVPacket *packet)
{
    if (packets_++ == 0) {
        ZT_Log(ZT_LogLevel::Trace, kLogArea, "  input %d: first packet, stream %d, %d bytes",
               number_, packet->stream_index, packet->size);
    }
    reached_ms_ = std::max(reached_ms_, end_ms(format, packet));
}

void InputFile::add_packet(Kind kind, const AVFormatContext *format, PacketPtr packet)
{
    Supply &supply = supply_[kind];
    if (supply.begin_ms) {
        if (keyframe_ms(format, packet.get()) < supply.begin_ms)
            return;
        supply.begin_ms.reset();
    }
    if (supply.to_skip > 0) {
        --supply.to_skip;
        return;
    }
    ++supply.count;
    supply.waiting_bytes += packet->size + kPacketOverhead;
    supply.waiting.push_back(std::move(packet));
}

int InputFile::end_reading(const StageContext &context, AVFormatContext *format, int error)
{
    // A failing disk looks like the end of the file, but for this.
    if (format->pb->error < 0 && format->pb->error != AVERROR_EOF)
        return context.fail(format->pb->error, "Can't read %s", path_);
    if (error != AVERROR_EOF && !avio_feof(format->pb))
        return context.fail(error, "Can't read %s", path_);

    ZT_Log(ZT_LogLevel::Trace, kLogArea, "  input %d: end, after %" PRId64 " packets", number_,
           packets_);
    for (const Kind kind : kKinds) {
        if (reads_from(kind, format))
            supply_[kind].at_end = true;
    }
    return 0;
}

int InputFile::read(const StageContext &context, Kind kind)
{
    AVFormatContext *format = format_for(kind);
    const Kind other = other_kind(kind);
    if (reads_from(other, format) && supply_[other].waiting_bytes > kMaxWaitingBytes)
        return read_apart(context, kind);

    ++context.reads;
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return context.fail_out_of_memory();
    if (const int error = av_read_frame(format, packet.get()); error < 0)
        return end_reading(context, format, error);

    note_packet(format, packet.get());
    for (const Kind owner : kKinds) {
        // To a decoder an empty packet means the end.
        if (reads_from(owner, format) && supply_[owner].index == packet->stream_index &&
            packet->size > 0) {
            add_packet(owner, format, std::move(packet));
            break;
        }
    }
    return 0;
}

PacketPtr InputFile::take(Kind kind)
{
    Supply &supply = supply_[kind];
    PacketPtr packet = std::move(supply.waiting.front());
    supply.waiting.pop_front();
    supply.waiting_bytes -= packet->size + kPacketOverhead;
    return packet;
}

// ---- Checks

int InputFile::check_complete(const StageContext &context, Kind kind,
                              std::optional<int64_t> needed_ms, int64_t end_ms,
                              int64_t period_ms) const
{
    const AVFormatContext *format = format_.get();
    int64_t expected_ms = promised_ms(format, format->streams[supply_[kind].index]);
    if (needed_ms) {
        // Within the file's length a stream may end early; the hole after it is filled.
        const bool within = *needed_ms <= length_ms(format) + kShortfallMs;
        expected_ms = within ? std::min(expected_ms, *needed_ms) : *needed_ms;
    }
    const int64_t reached_ms = std::max(reached_ms_, end_ms);
    // Not every container tells how long its last picture lasts.
    if (reached_ms < expected_ms - std::max(kShortfallMs, period_ms)) {
        return context.fail(0, "Can't read %s: it ends early, at %" PRId64 " ms", path_,
                            reached_ms);
    }
    return 0;
}

int InputFile::check_unchanged(const StageContext &context) const
{
    if (found_.file && ZT_SampledKey(found_.file.get(), found_.length) != found_.key)
        return context.fail(0, "Can't read %s: it was changed meanwhile", path_);
    return 0;
}

} // namespace runner
