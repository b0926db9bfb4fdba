// What a render owns as a whole while it runs. A render is one job or, for one cut into windows, a
// series of them: what lasts for the render is the run's own, and what lasts for one job is in
// `ZT_LocalJob`, which a join replaces (window_switch.cpp).
//
// The work is done by stages that keep their own state and are lent what they need of the render
// (stage.h):
//   demux/   reading packets from an input file (InputFile)
//   decode/  decoding one stream of an input into the graph (StreamDecoder): passing over
//            untaken pictures, reading ahead, filling holes, the decoders' share of the threads
//   graph/   the job's graph (JobGraph), its sources, and choosing which stream feeds it next
//   output/  the output graph, the encoders and the muxer, or the receiver (RenderOutput)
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
#include "engine/ffmpeg/handles.h"
#include "engine/runner/graph/job_graph.h"
#include "engine/runner/job_input.h"
#include "engine/runner/kind.h"
#include "engine/runner/output/render_output.h"
#include "engine/runner/render_files.h"
#include "engine/runner/stage.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>

namespace runner {

// One job of the render, from its set-up to its end.
struct ZT_LocalJob {
    ZT_Job job;
    ZT_JobStart start;     // where it begins in the render
    bool starting = false; // it is being set up, and has no graph yet
    std::deque<JobInput> inputs;
    JobGraph graph;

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
    // What the stages are lent of the render.
    StageContext stage() { return {progress, result, threads, reads, picture_bytes_per_s}; }
};

void set_state(ZT_LocalRun &run, ZT_JobState state, std::string_view message);

// Ends the run as failed and returns -1. The text of `error` is added unless that is 0. The run's
// objects stay valid until release().
[[gnu::format(printf, 3, 4)]] int fail(ZT_LocalRun &run, int error, const char *format, ...);
int fail_out_of_memory(ZT_LocalRun &run);

// Opens every input of the job that runs at its seek point.
int open_inputs(ZT_LocalRun &run);
// Opens the first input of the job that is not open yet.
int open_next_input(ZT_LocalRun &run);
// With the job's inputs open, makes its graph for the outputs that the render takes.
int build_graph(ZT_LocalRun &run);

// Frees the job that runs: its graph, then its inputs.
void end_job(ZT_LocalRun &run);
// Frees all that the run holds. A file that it was writing goes, unless the render has ended well
// and given the file its name.
void release(ZT_LocalRun &run);

// The threads that are worth their cost for work on pictures of that many pixels, within the run's.
inline int threads_for(const ZT_LocalRun &run, int64_t pixels)
{
    return ZT_BackendThreadsFor(pixels, run.threads);
}

// Whether the job that runs is the render's last.
inline bool is_last_job(const ZT_LocalRun &run)
{
    return !run.rest || !run.rest->more();
}

} // namespace runner
