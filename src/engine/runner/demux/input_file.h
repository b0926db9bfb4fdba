// Reading packets from one of a job's input files: its demuxer, found at the job's seek point, and
// for each of the two streams that the graph takes from it, the packets that wait for its decoder.
// Packets of both streams come from one demuxer, so reading for one may find the other's. Once the
// two lie so far apart that too many wait, the stream that is read for gets a demuxer of its own.
//
// Functions that return int give 0, or -1 after the context's fail().
#pragma once

#include "engine/ffmpeg/handles.h"
#include "engine/runner/kind.h"
#include "engine/runner/render_files.h"
#include "engine/runner/stage.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>

namespace runner {

class InputFile {
public:
    // Opens the file and finds where reading is to begin for what lies after `seek_ms`.
    int open(const StageContext &context, int number, const char *path, int64_t seek_ms);

    int number() const { return number_; }
    const char *path() const { return path_; }
    int64_t seek_ms() const { return seek_ms_; }
    const FoundFile &found() const { return found_; }
    // Null once no stream of it is read any more.
    AVFormatContext *format() const { return format_.get(); }
    // Of any stream, read so far.
    int64_t packets() const { return packets_; }

    // Makes stream `index` the one of that kind whose packets are kept for its decoder.
    void read_stream(Kind kind, int index);
    // No more packets of that kind are wanted. When neither kind is, the demuxer closes.
    void stop_reading(Kind kind);
    // Tells the demuxers which streams are still wanted, or closes the file when none is.
    void discard_unwanted();

    // Reads one packet for the stream of that kind, which has none waiting. It may turn out to be
    // the other stream's.
    int read(const StageContext &context, Kind kind);
    // The packets that wait for the stream, oldest first.
    const std::deque<PacketPtr> &waiting(Kind kind) const { return supply_[kind].waiting; }
    size_t waiting_bytes(Kind kind) const { return supply_[kind].waiting_bytes; }
    // The oldest of them.
    PacketPtr take(Kind kind);
    // The number of packets read for the stream so far, those taken and those waiting.
    int64_t count(Kind kind) const { return supply_[kind].count; }
    // Whether its file has ended; packets may still be waiting.
    bool at_end(Kind kind) const { return supply_[kind].at_end; }
    // The demuxer that the stream's packets come from, for their times.
    const AVFormatContext *format_of(Kind kind) const;

    // For a stream that is read to its end: fails when the file ends well before the time that it
    // promises itself or that the graph counts on (`needed_ms`), because it is cut off or has been
    // replaced. `end_ms` is where the stream's frames ended, and `period_ms` the length of a
    // picture.
    int check_complete(const StageContext &context, Kind kind, std::optional<int64_t> needed_ms,
                       int64_t end_ms, int64_t period_ms) const;
    // Fails when the file has been written over since the job began: what was read may be partly
    // the old and partly the new one. A file may grow, as a recording does.
    int check_unchanged(const StageContext &context) const;

private:
    // One stream's packets, on their way from the file to the decoder.
    struct Supply {
        int index = -1;
        bool wanted = false;
        std::deque<PacketPtr> waiting; // met while reading for the other stream
        size_t waiting_bytes = 0;
        int64_t count = 0;
        DemuxerPtr own_format; // once the two streams lie too far apart to be read together
        int64_t to_skip = 0;   // packets that `own_format` meets a second time
        std::optional<int64_t> begin_ms; // packets are dropped until a keyframe at least this late
        bool at_end = false;
    };

    int open_at_start(const StageContext &context, DemuxerPtr *format) const;
    int open_at_seek_point(const StageContext &context, DemuxerPtr *format, Supply *pictures);
    AVFormatContext *format_for(Kind kind) const;
    bool reads_from(Kind kind, const AVFormatContext *format) const;
    void discard_unused(AVFormatContext *format);
    int read_apart(const StageContext &context, Kind kind);
    void note_packet(const AVFormatContext *format, const AVPacket *packet);
    void add_packet(Kind kind, const AVFormatContext *format, PacketPtr packet);
    int end_reading(const StageContext &context, AVFormatContext *format, int error);

    int number_ = 0;
    const char *path_ = nullptr;
    int64_t seek_ms_ = 0;
    FoundFile found_;
    DemuxerPtr format_;
    std::array<Supply, kKinds.size()> supply_;
    int64_t packets_ = 0;
    int64_t reached_ms_ = 0; // where the latest packet of any stream ends
};

} // namespace runner
