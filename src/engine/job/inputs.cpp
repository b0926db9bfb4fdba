/*
 * Gives each clip the number of a job input, opening a new one only when no earlier input can be
 * shared. The choice is kept per clip in input_of_, so later calls of use() for that clip return
 * the same input and can only move its seek point back.
 */
#include "engine/job/inputs.h"

#include <algorithm>

namespace builder {
namespace {

bool read_together(const ClipPart &a, const ClipPart &b)
{
    // Equal offsets mean both want the same source time at the same moment: in 5000 at start 2000
    // and in 8000 at start 5000 both give 3000.
    return a.in - a.start == b.in - b.start;
}

bool read_onward(const ClipPart &earlier, const ClipPart &later)
{
    return later.in >= earlier.out && later.start >= earlier.end();
}

} // namespace

void note_picture_reads(Graph *graph, int input, int64_t from, int64_t to)
{
    ZT_JobReads &reads = graph->job->reads[input];
    // A place beyond the count leaves the input to be read whole.
    if (reads.count < kMaxInputUses) {
        reads.from[reads.count] = from;
        reads.to[reads.count] = to;
    }
    ++reads.count;
}

Inputs::Inputs(Graph *graph, const ZT_Timeline *tl, const Stretch &stretch)
    : graph_(graph), tl_(tl), stretch_(stretch)
{
    std::ranges::fill(input_of_, kNone);
}

int Inputs::use(int i, int64_t from)
{
    const ZT_Source &source = tl_->sources[tl_->clips[i].source];
    // A loop needs its file from the start.
    if (ZT_SourceLoops(&source))
        from = 0;
    if (input_of_[i] == kNone)
        input_of_[i] = choose(i, from);
    // The earliest request wins: 6000 and then 4000 leave 4000, so the seek is final only after
    // the last use().
    int64_t &seek = graph_->job->seek[input_of_[i]];
    seek = std::min(seek, from);
    return input_of_[i];
}

bool Inputs::can_share(int input, int i) const
{
    const ZT_Clip &clip = tl_->clips[i];
    const ClipPart part(clip, stretch_);
    int users = 0;
    for (int other = 0; other < tl_->nclips; other++) {
        if (input_of_[other] != input)
            continue;
        // Clip `i` has no input yet and isn't counted, so refusing at kMaxInputUses others keeps a
        // place for it.
        if (tl_->clips[other].source != clip.source || ++users == kMaxInputUses)
            return false;
        const ClipPart other_part(tl_->clips[other], stretch_);
        // Either clip may come first in the edit, so both orders are tried.
        if (!tl_->sources[clip.source].is_still && !read_together(other_part, part) &&
            !read_onward(other_part, part) && !read_onward(part, other_part))
            return false;
    }
    return true;
}

int Inputs::choose(int i, int64_t from)
{
    ZT_Job *job = graph_->job;
    for (int input = 0; input < job->ninputs; input++) {
        if (can_share(input, i))
            return input;
    }
    if (job->ninputs == kMaxJobInputs) {
        graph_->fail(ZT_JobError::TooComplex);
        return 0;
    }
    job->input[job->ninputs] = tl_->sources[tl_->clips[i].source].path;
    job->seek[job->ninputs] = from;
    return job->ninputs++;
}

} // namespace builder
