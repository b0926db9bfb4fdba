// The state of one job while it runs, shared by the files of the local runner.
//
// Work is driven from the graph's outputs: a slice asks the output that is behind for a frame, and
// only when the graph can't give one does it decode, for a stream that the graph has asked for.
// Nothing is decoded ahead of need, so memory does not grow with the job's length.
//
// Functions that take the run and return int give 0, or -1 after fail().
#pragma once

#include "engine/backend.h"
#include "engine/runner/frame_format.h"
#include "engine/runner/handles.h"
#include "platform/files.h"
#include "platform/unfinished.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace runner {

constexpr const char *kLogArea = "render";

// Indexes an input's streams and the run's outputs.
enum Kind { kVideo = 0, kAudio = 1 };
constexpr std::array kKinds = {kVideo, kAudio};

constexpr const char *kind_name(Kind kind)
{
    return kind == kVideo ? "video" : "audio";
}

constexpr AVMediaType media_type(Kind kind)
{
    return kind == kVideo ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
}

constexpr Kind other_kind(Kind kind)
{
    return kind == kVideo ? kAudio : kVideo;
}

constexpr bool is_positive(AVRational ratio)
{
    return ratio.num > 0 && ratio.den > 0;
}

// For pictures that come without a rate.
constexpr AVRational kUsualRate = {25, 1};
// Time stamps that miss their place by less than this are imprecise; by more, they leave a hole.
constexpr int64_t kSlackMs = 50;

// One stream's packets, on their way from the file to the decoder.
struct PacketSupply {
    std::deque<PacketPtr> waiting; // met while reading for the input's other stream
    size_t waiting_bytes = 0;
    int64_t count = 0;               // read so far
    DemuxerPtr own_format;           // once the two streams lie too far apart to be read together
    int64_t to_skip = 0;             // packets that `own_format` meets a second time
    std::optional<int64_t> begin_ms; // packets are dropped until a keyframe at least this late
    bool at_end = false;             // of the file; packets may still be waiting
};

// The stream of one kind that the graph takes from an input. Times count from the file's start, in
// `time_base`.
struct ZT_LocalStream {
    Kind kind = kVideo;
    int index = -1; // in the file; -1 when the graph takes none
    PacketSupply packets;
    CodecPtr decoder;      // none once the graph has all that it needs
    bool threaded = false; // the decoder has had its threads
    int failures = 0;      // of the decoder since its last frame
    bool drained = false;
    int64_t decoded = 0;

    std::vector<AVFilterContext *> sources;
    FrameFormat format; // what the sources were told to expect
    FrameConverter converter;
    AVRational pixel_shape = {0, 1};
    AVRational rate = {}; // of pictures; not positive when unknown
    AVRational time_base = {};
    int64_t start_offset = 0; // the container's start time, in the file's time base
    int64_t period = 0;       // of pictures
    // Where the last trim that it feeds ends. None when the graph takes it in some other way.
    std::optional<int64_t> needed_until;

    FramePtr frame;                       // the newest decoded
    FramePtr previous;                    // the picture before it, which fills a hole
    bool frame_due = false;               // `frame` has not gone into the graph yet
    int64_t next = 0;                     // where the next frame belongs
    int64_t end = 0;                      // where the frames in the graph end
    int64_t fill_until = 0;               // a hole is being filled while this lies after `next`
    int64_t exact_sound = AV_NOPTS_VALUE; // for av_rescale_delta()
    int64_t sound_missing = 0; // the sum of the holes left open, less that of the overlaps
};

// An input's file as the job found it. It is held open, as its name may pass to another file.
struct FoundFile {
    FilePtr file;
    int64_t length = 0;
    ZT_Key key;
};

struct ZT_LocalInput {
    int number = 0;
    const char *path = nullptr;
    int64_t seek_ms = 0;
    FoundFile found;
    DemuxerPtr format; // none once the graph has all that it needs
    std::array<ZT_LocalStream, kKinds.size()> streams;
    int64_t packets = 0;
    int64_t reached_ms = 0; // where the latest packet of any stream ends
};

struct ZT_LocalOutput {
    AVFilterContext *sink = nullptr;
    bool ended = false;                // the graph has delivered its last frame
    int64_t reached_ms = 0;            // where the frames delivered so far end
    int64_t next_pts = AV_NOPTS_VALUE; // in pictures or samples

    // Of a file job. There is no encoder for sound that the container has no room for, nor after
    // the encoder's last packet.
    CodecPtr encoder;
    bool flushed = false; // the encoder has been told that no frame follows
    AVStream *stream = nullptr;
    // Of the sound of a render in windows, for an encoder that takes frames of one size only: the
    // last frame of a window is shorter, so frames are cut anew.
    AudioFifoPtr queue;
    int64_t queue_pts = 0; // of the first sample in the queue

    // Of a play job.
    FramePtr held; // refused by the receiver
    int64_t held_ms = 0;
    int64_t given = 0, refused = 0;
};

struct ZT_LocalRun {
    int threads = 1; // that each decoder, encoder and graph may use
    ZT_Job job;      // the one that runs now
    std::unique_ptr<ZT_JobFeed> rest;
    int64_t job_from_ms = 0; // where that job begins in the render
    bool starting = false;   // that job is being set up, and has no graph yet
    // The files as the render found them first, so that it notices when a later job finds another.
    std::vector<std::pair<ZT_Path, FoundFile>> files_seen;
    std::optional<ZT_Sink> sink; // of a play job
    ZT_JobProgress progress;
    ZT_JobResult result;

    std::deque<ZT_LocalInput> inputs;
    GraphPtr graph;
    // Of all pictures in the graph and in the file: BT.709, or unspecified to leave them as they
    // are.
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    MuxerPtr output_context;
    // What the muxer writes, until the last job of the render has ended and the file is closed.
    UnfinishedPtr unfinished;
    bool file_made = false;  // the muxer has opened its file
    std::string rate_filter; // that the encoder needs, for each job's graph
    std::array<ZT_LocalOutput, kKinds.size()> outputs;
    PacketPtr packet;
    FramePtr frame;
    // The most that pictures of one stream cost, in bytes for each second of them, as they go
    // into the graph.
    int64_t picture_bytes_per_s = 0;

    int64_t slices = 0;
    int64_t reads = 0; // of packets, in this slice
    int64_t last_summary_us = 0;

    bool has_sound() const { return !job.aout.empty(); }
    // Of a file job, by the library's short name.
    bool container_is(std::string_view name) const { return name == output_context->oformat->name; }
};

void set_state(ZT_LocalRun &run, ZT_JobState state, std::string_view message);

// Ends the run as failed and returns -1. The text of `error` is added unless that is 0. The run's
// objects stay valid until release().
[[gnu::format(printf, 3, 4)]] int fail(ZT_LocalRun &run, int error, const char *format, ...);
int fail_out_of_memory(ZT_LocalRun &run);

// Frees all that the run holds. A file that it was writing goes, unless the render has ended well
// and given the file its name.
void release(ZT_LocalRun &run);

// The threads that are worth their cost for work on pictures of that many pixels, within the run's.
int threads_for(const ZT_LocalRun &run, int64_t pixels);

// Whether the job that runs is the render's last.
inline bool is_last_job(const ZT_LocalRun &run)
{
    return !run.rest || !run.rest->more();
}

// Once the job that runs has ended, replaces it with the next one of the render: its inputs and its
// graph, which `set_up_graph` makes. What the outputs have delivered stays. Opening a file can take
// tens of milliseconds, so the work is shared out over steps, each called while `run.starting`:
// the ended job is freed, then each input is opened, then the graph is made.
int start_next_job(ZT_LocalRun &run, int (*set_up_graph)(ZT_LocalRun &));

} // namespace runner
