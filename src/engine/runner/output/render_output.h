// The output of a render: the file that it writes or the receiver that it plays into, the encoders,
// and the output graph that brings the frames of every job to what those take. It lasts from the
// render's set-up to its end, across the joins between its jobs, so nothing in it starts over at a
// join: pictures and samples are counted on, a conversion of the rate keeps its rhythm and sound
// its resampler, and an encoder gets frames of its one size.
//
// Each job's own graph ends at plain sinks. A frame that it gives gets its place in the render from
// where the job begins (ZT_JobStart) and its own time, goes into the output graph, and leaves that
// for the encoder or the receiver.
#pragma once

#include "engine/ffmpeg/handles.h"
#include "engine/runner/frame_format.h"
#include "engine/runner/kind.h"
#include "engine/runner/output/output_file.h"
#include "engine/sink.h"
#include "platform/unfinished.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace runner {

struct ZT_LocalRun;

// One kind of the render's output.
struct ZT_LocalOutput {
    bool wanted = false; // the render has this kind, which its jobs' graphs then deliver
    // In the output graph; none for a render without this kind.
    AVFilterContext *source = nullptr;
    AVFilterContext *sink = nullptr;
    FrameFormat format;       // that the source takes, which is what the first job gave
    FrameConverter converter; // for a later job's frames of another format
    AVRational unit = {};     // the source's time base: a picture, a sample or a tick of the source
    int64_t next = AV_NOPTS_VALUE; // where the next frame belongs, in units
    int64_t reached_ms = 0;        // where the frames given to the source end
    bool closed = false;           // the source has had its last frame
    bool ended = false;            // the sink has delivered its last frame

    // Of a file job. There is no encoder for sound that the container has no room for, nor after
    // the encoder's last packet.
    CodecPtr encoder;
    bool flushed = false; // the encoder has been told that no frame follows
    AVStream *stream = nullptr;
    int64_t last_pts = AV_NOPTS_VALUE; // given to the encoder

    // Of a play job.
    FramePtr held; // refused by the receiver
    int64_t held_ms = 0;
    int64_t given = 0, refused = 0;
};

struct RenderOutput {
    std::optional<ZT_Sink> sink; // of a play job
    MuxerPtr muxer;              // of a file job
    // What the muxer writes, until the last job of the render has ended and the file is closed.
    UnfinishedPtr unfinished;
    bool file_made = false; // the muxer has opened its file
    // Of all pictures in the graphs and in the file: BT.709, or unspecified to leave them as they
    // are.
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    // The pictures of a proxy keep their source's own times, which need not be those of a rate.
    bool keeps_source_times = false;
    GraphPtr graph;
    std::array<ZT_LocalOutput, kKinds.size()> streams;

    ZT_LocalOutput &operator[](Kind kind) { return streams[kind]; }
    const ZT_LocalOutput &operator[](Kind kind) const { return streams[kind]; }
    // Of a file job, by the library's short name.
    bool container_is(std::string_view name) const { return name == muxer->oformat->name; }
};

// With the first job's graph made: builds the output graph, which leads each output of that job
// through the filters of `chains` (one filter chain per kind, "" for none) to the sinks that the
// encoders or the receiver read. The first job's start gets the rate of its pictures.
int set_up_output_graph(ZT_LocalRun &run, const std::array<std::string, kKinds.size()> &chains);

// Gives the frame that the job's graph has just delivered its place in the render, and passes it
// into the output graph. The run's frame is left empty.
int pass_on(ZT_LocalRun &run, Kind kind);

// Tells the output graph that no more frames of that kind follow, so that it delivers what it
// holds.
int close_output(ZT_LocalRun &run, Kind kind);

} // namespace runner
