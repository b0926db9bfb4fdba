// A job's own filter graph, built from its text: a source for each place that reads an input's
// stream, fed by that stream's decoder, and a plain sink for each output that the render takes.
//
// Functions that return int give 0, or -1 after the context's fail().
#pragma once

#include "engine/ffmpeg/handles.h"
#include "engine/job.h"
#include "engine/runner/job_input.h"
#include "engine/runner/kind.h"
#include "engine/runner/stage.h"

#include <array>
#include <deque>

namespace runner {

class JobGraph {
public:
    struct Needs {
        std::array<bool, kKinds.size()> wanted = {}; // the render takes that kind
        AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED; // of all pictures in the graph
        bool log_text = false;                       // at trace level
    };

    // Makes the graph of `job`, with its inputs open, and opens the decoders that it reads from.
    // Each of its outputs that the render takes ends at a plain sink; without one, that kind
    // counts as ended for the job.
    int build(const StageContext &context, const ZT_Job &job, std::deque<JobInput> &inputs,
              const Needs &needs);

    // Where the graph delivers that kind; null where it has none to give.
    AVFilterContext *sink(Kind kind) const { return sinks_[kind]; }
    // Whether it has delivered its last frame of that kind, or has none to give.
    bool has_ended(Kind kind) const { return ended_[kind]; }
    void note_end(Kind kind) { ended_[kind] = true; }
    // Frees the graph, which must go before the inputs whose decoders feed it.
    void free() { graph_.reset(); }

private:
    GraphPtr graph_;
    std::array<AVFilterContext *, kKinds.size()> sinks_ = {};
    std::array<bool, kKinds.size()> ended_ = {};
};

// The rate of the pictures that a sink delivers, or the usual one where the graph doesn't know.
AVRational picture_rate(AVFilterContext *sink);

// Gives each filter of a configured graph the threads that its pictures are worth, within
// `threads`.
void limit_threads(int threads, AVFilterGraph *graph);

} // namespace runner
