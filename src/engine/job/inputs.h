// Decides which clips share an input of the job.
#pragma once

#include "engine/job/graph.h"

namespace builder {

// That one more place of the graph takes the input's pictures, from `from` to `to` (ms of the
// file).
void note_picture_reads(Graph *graph, int input, int64_t from, int64_t to);

// An input is read once, forward, and all its clips are fed at the same time. What a clip gets
// before its turn piles up in memory, so clips share an input only when each finds the file at the
// right place when its turn comes.
class Inputs {
public:
    Inputs(Graph *graph, const ZT_Timeline *tl, const Stretch &stretch);

    // The input that clip `i` reads, from source time `from` on. Its pictures and its sound get
    // the same one. Fails the graph when the job has no input left.
    int use(int i, int64_t from);

private:
    static constexpr int kNone = -1;

    bool can_share(int input, int i) const;
    int choose(int i, int64_t from);

    Graph *graph_;
    const ZT_Timeline *tl_;
    Stretch stretch_;
    int input_of_[kMaxClips];
};

} // namespace builder
