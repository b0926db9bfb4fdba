/*
 * Opens a media file through an I/O handle of its own and answers questions about the file's
 * streams, times and length. A demuxer comes from open_demuxer, and the other functions read its
 * fields or its packets. Packet times go from the stream's time base through file_ms to
 * milliseconds after the file's start. Only measured_end_ms seeks and reads, so it must not be
 * called in the middle of another pass over the same demuxer.
 */
#include "engine/ffmpeg/demuxer.h"

#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <span>
#include <string_view>

namespace {

int why_not_regular(const char *path)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // A path that can't be looked up gives the system's own error. Of what exists, a directory
    // gives EISDIR and the rest, such as a pipe, EINVAL.
    if (error)
        return AVERROR(error.value());
    return AVERROR(std::filesystem::is_directory(status) ? EISDIR : EINVAL);
}

int64_t believable(int64_t ms)
{
    return ms > 0 && ms <= kMaxTimeMs ? ms : 0;
}

// From the last keyframe to the end of the file, for any group of pictures of a sensible length.
constexpr int kMaxTailPackets = 5000;

// The latest time stamp that the header or the index names.
std::optional<int64_t> claimed_end_us(const AVFormatContext *demuxer)
{
    std::optional<int64_t> end;
    // Index stamps are on the file's own clock, so the start is added to the duration to make the
    // two comparable: a start of 1 s and a duration of 10 s claim an end at 11 s.
    if (demuxer->duration > 0)
        end = av_sat_add64(start_us(demuxer), demuxer->duration);
    for (AVStream *stream : std::span(demuxer->streams, demuxer->nb_streams)) {
        const int count = avformat_index_get_entries_count(stream);
        // For an empty index this asks for entry -1, which the library answers with null.
        if (const AVIndexEntry *last = avformat_index_get_entry(stream, count - 1)) {
            const int64_t us = av_rescale_q(last->timestamp, stream->time_base, kMicroseconds);
            end = std::max(end.value_or(us), us);
        }
    }
    return end;
}

} // namespace

std::string file_url(const char *path)
{
    return std::string("file:") + path;
}

int open_demuxer(const char *path, DemuxerPtr *demuxer)
{
    if (!File_IsRegular(path))
        return why_not_regular(path);

    // Given an open file, the picture demuxer takes no '%' or '*' in its name for a pattern.
    const std::string url = file_url(path);
    AVIOContext *file = nullptr;
    if (const int error = avio_open(&file, url.c_str(), AVIO_FLAG_READ); error < 0)
        return error;

    AVFormatContext *context = avformat_alloc_context();
    // No protocol is called "none", so the demuxer can't open another file by name. The main file
    // is not affected, as it is already open and handed over in pb.
    int error = context ? av_opt_set(context, "protocol_whitelist", "none", 0) : AVERROR(ENOMEM);
    if (error >= 0) {
        context->pb = file;
        error = avformat_open_input(&context, url.c_str(), nullptr, nullptr);
    }
    if (error < 0) {
        // A failed avformat_open_input has already freed the context and set the pointer to null,
        // so this frees only a context whose option could not be set. The file is still ours to
        // close in either case.
        avformat_free_context(context);
        avio_closep(&file);
        return error;
    }
    // From here the DemuxerPtr owns both the context and the file, and close_demuxer releases
    // both.
    demuxer->reset(context);
    return 0;
}

bool has_compressed_sound(AVFormatContext *demuxer)
{
    const int index = find_stream(demuxer, AVMEDIA_TYPE_AUDIO, 0);
    // The library gives 0 bits for a codec without a fixed sample size, such as AAC, and 16 for
    // pcm_s16le.
    return index >= 0 &&
           av_get_exact_bits_per_sample(demuxer->streams[index]->codecpar->codec_id) == 0;
}

bool stream_is(const AVStream *stream, AVMediaType type)
{
    return stream->codecpar->codec_type == type &&
           !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

int find_stream(AVFormatContext *demuxer, AVMediaType type, int k)
{
    if (k == 0) {
        const int best = av_find_best_stream(demuxer, type, -1, -1, nullptr, 0);
        if (best < 0)
            return -1;
        // The library may pick cover art as the best video stream; the search below then takes the
        // first real one in file order.
        if (stream_is(demuxer->streams[best], type))
            return best;
    }
    for (const AVStream *stream : std::span(demuxer->streams, demuxer->nb_streams)) {
        // k drops only at streams of the right kind, as the first test shields the second. With k
        // = 1 and the streams video, sound, sound, the first sound stream lowers k to 0 and the
        // second is returned.
        if (stream_is(stream, type) && k-- == 0)
            return stream->index;
    }
    return -1;
}

bool format_is(const AVFormatContext *demuxer, std::string_view name)
{
    return name == demuxer->iformat->name;
}

bool indexes_every_packet(const AVFormatContext *demuxer)
{
    // The library's name for this demuxer is a list that starts with "mov,mp4", so format_is with
    // a single one of those names would not match.
    return std::string_view(demuxer->iformat->name).starts_with("mov,") ||
           format_is(demuxer, "avi");
}

bool is_picture_file(const AVFormatContext *demuxer)
{
    const std::string_view name = demuxer->iformat->name;
    return name == "image2" || name.ends_with("_pipe");
}

int64_t start_us(const AVFormatContext *demuxer)
{
    return demuxer->start_time == AV_NOPTS_VALUE ? 0 : demuxer->start_time;
}

int64_t file_ms(const AVFormatContext *demuxer, int index, int64_t stamp)
{
    // The start is subtracted in microseconds, before the division drops the fraction. In a time
    // base of 1/90000, stamp 180000 is 2,000,000 us; with a start of 500,000 us that makes 1500
    // ms. A stamp before the start gives a negative time.
    const int64_t us = av_rescale_q(stamp, demuxer->streams[index]->time_base, kMicroseconds);
    return av_sat_sub64(us, start_us(demuxer)) / kUsPerMs;
}

std::optional<int64_t> stamp_of(const AVPacket *packet)
{
    const int64_t stamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    return stamp != AV_NOPTS_VALUE ? std::optional(stamp) : std::nullopt;
}

int64_t end_ms(const AVFormatContext *demuxer, const AVPacket *packet)
{
    const std::optional<int64_t> stamp = stamp_of(packet);
    return stamp ? file_ms(demuxer, packet->stream_index, av_sat_add64(*stamp, packet->duration))
                 : 0;
}

std::optional<int64_t> keyframe_ms(const AVFormatContext *demuxer, const AVPacket *packet)
{
    const std::optional<int64_t> stamp = stamp_of(packet);
    if (!stamp || !(packet->flags & AV_PKT_FLAG_KEY))
        return std::nullopt;
    return file_ms(demuxer, packet->stream_index, *stamp);
}

int64_t length_ms(const AVFormatContext *demuxer)
{
    // An unknown duration is AV_NOPTS_VALUE, which is far below zero and so comes out as 0.
    return believable(demuxer->duration / kUsPerMs);
}

int64_t length_ms(const AVStream *stream)
{
    if (stream->duration <= 0)
        return 0;
    return believable(av_rescale_q(stream->duration, stream->time_base, kMilliseconds));
}

bool length_is_a_guess(const AVFormatContext *demuxer)
{
    return demuxer->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
}

std::optional<int64_t> measured_end_ms(AVFormatContext *demuxer)
{
    // Where the library builds an index of its own, a seek lands where the bit rate suggests and
    // the time stamps after it are guessed the same way.
    if (demuxer->iformat->flags & (AVFMT_GENERIC_INDEX | AVFMT_NOTIMESTAMPS))
        return std::nullopt;
    const std::optional<int64_t> target = claimed_end_us(demuxer);
    // Before the target and as near as may be: at the last keyframe, when the target lies beyond.
    if (!target || avformat_seek_file(demuxer, -1, INT64_MIN, *target, *target, 0) < 0)
        return std::nullopt;
    const PacketPtr packet(av_packet_alloc());
    int64_t end = 0;
    int packets = 0;
    // The loop may read one packet more than the limit, so that a count above it marks a tail that
    // was too long, while a file that ends exactly at the limit still counts.
    while (packet && packets <= kMaxTailPackets && av_read_frame(demuxer, packet.get()) >= 0) {
        const AVStream *stream = demuxer->streams[packet->stream_index];
        // Packets come in decoding order, so a later one may end earlier. The lower bound keeps
        // the latest end so far: ends of 960, 1040 and 1000 leave 1040.
        if (stream_is(stream, AVMEDIA_TYPE_VIDEO) || stream_is(stream, AVMEDIA_TYPE_AUDIO))
            end = std::clamp(end_ms(demuxer, packet.get()), end, kMaxTimeMs);
        packets++;
        av_packet_unref(packet.get());
    }
    // The demuxer goes back to the start before the result is judged, so a caller can read on from
    // there even when the measurement is thrown away.
    const int64_t start = start_us(demuxer);
    avformat_seek_file(demuxer, -1, INT64_MIN, start, start, 0);
    if (!packet || packets > kMaxTailPackets || end == 0)
        return std::nullopt;
    return end;
}
