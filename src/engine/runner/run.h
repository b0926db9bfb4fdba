// The state of one render while it runs, shared by the files of the local runner. A render is one
// job or, for one cut into windows, a series of them: what lasts for the render is the run's own,
// and what lasts for one job is in `ZT_LocalJob`, which a join replaces (window_switch.cpp).
//
// Work is driven from the outputs: a slice asks the output that is behind for a frame, and only
// when the graphs can't give one does it decode, for a stream that the job's graph has asked for.
// A picture decoder that lies between the stretches that its graph takes reads a few packets ahead
// of need, up to the first picture that the graph will take, which then waits for the graph to
// ask for it. So at most one picture a stream waits, and memory does not grow with the job's
// length.
//
// Functions that take the run and return int give 0, or -1 after fail().
#pragma once

#include "engine/backend.h"
#include "engine/runner/frame_format.h"
#include "engine/runner/handles.h"
#include "engine/runner/kind.h"
#include "engine/runner/render_files.h"
#include "engine/runner/render_output.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace runner {

constexpr const char *kLogArea = "render";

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
    // The group of pictures that the front packet lies in, once it has been looked at for passing
    // over: the number of the keyframe that ends it, and for each of its packets from the first
    // looked at, the earliest time in ms that this packet and the rest of the group show (none
    // where one of them has no time).
    int64_t group_end = 0;
    std::vector<std::optional<int64_t>> earliest;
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
    // The stretches of the file (ms) from which the graph takes pictures, when the job tells them
    // of every place that reads this stream. Whole groups of pictures between them go undecoded,
    // and the other pictures there never reach the graph.
    std::vector<std::pair<int64_t, int64_t>> takes;
    // Where the latest of such groups began (ms of the file) until a picture beyond it is decoded:
    // the pictures that were passed over leave no hole to be filled.
    std::optional<int64_t> passed_over_from;
    int64_t passed_over = 0;          // packets
    int64_t spare = 0;                // pictures decoded and dropped
    std::optional<int64_t> latest_ms; // of the latest picture decoded
    bool reading_ahead = false;       // the graph hasn't asked for the picture being decoded

    FramePtr frame;                       // the newest decoded
    FramePtr previous;                    // the picture before it, which fills a hole
    bool frame_due = false;               // `frame` has not gone into the graph yet
    int64_t next = 0;                     // where the next frame belongs
    int64_t end = 0;                      // where the frames in the graph end
    int64_t fill_until = 0;               // a hole is being filled while this lies after `next`
    int64_t exact_sound = AV_NOPTS_VALUE; // for av_rescale_delta()
    int64_t sound_missing = 0; // the sum of the holes left open, less that of the overlaps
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

// One job of the render, from its set-up to its end.
struct ZT_LocalJob {
    ZT_Job job;
    ZT_JobStart start;     // where it begins in the render
    bool starting = false; // it is being set up, and has no graph yet
    std::deque<ZT_LocalInput> inputs;
    GraphPtr graph;
    // Where the graph delivers each kind, and whether it has delivered its last frame of it, or
    // has none to give.
    std::array<AVFilterContext *, kKinds.size()> sinks = {};
    std::array<bool, kKinds.size()> ended = {};

    bool has_sound() const { return !job.aout.empty(); }
};

struct ZT_LocalRun {
    // ---- What lasts for the whole render
    int threads = 1; // that each decoder, encoder and graph may use
    std::unique_ptr<ZT_JobFeed> rest;
    RenderFiles files;
    RenderOutput output;
    ZT_JobProgress progress;
    ZT_JobResult result;
    PacketPtr packet;
    FramePtr frame;
    // The most that pictures of one stream cost, in bytes for each second of them, as they go
    // into the graph.
    int64_t picture_bytes_per_s = 0;

    int64_t slices = 0;
    int64_t reads = 0; // of packets, in this slice
    int64_t last_summary_us = 0;

    // ---- What lasts for one job
    ZT_LocalJob now;

    bool playing() const { return output.sink.has_value(); }
};

void set_state(ZT_LocalRun &run, ZT_JobState state, std::string_view message);

// Ends the run as failed and returns -1. The text of `error` is added unless that is 0. The run's
// objects stay valid until release().
[[gnu::format(printf, 3, 4)]] int fail(ZT_LocalRun &run, int error, const char *format, ...);
int fail_out_of_memory(ZT_LocalRun &run);

// Frees the job that runs: its graph, then its inputs.
void end_job(ZT_LocalRun &run);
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

} // namespace runner
