// The buffer sources of a job's graph that one stream feeds: one for each place in the graph that
// reads it. The graph owns them; a decoder holds them to push its frames.
#pragma once

#include "engine/ffmpeg/libraries.h"

#include <cstdint>
#include <vector>

namespace runner {

class Sources {
public:
    void add(AVFilterContext *source) { sources_.push_back(source); }
    size_t size() const { return sources_.size(); }
    bool empty() const { return sources_.empty(); }

    // Gives every source its own reference to the frame. Returns the first library error but for
    // the end of a source, whose graph wants no more.
    int push(AVFrame *frame) const;
    // Tells every source that no frame follows; the last one ended at `end`.
    int close(int64_t end) const;
    // How often the graph has asked in vain since the last frame.
    unsigned hunger() const;

private:
    std::vector<AVFilterContext *> sources_;
};

} // namespace runner
