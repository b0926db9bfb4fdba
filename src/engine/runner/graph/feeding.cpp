/*
 * Picks the open stream that is to feed the graph, a spent one before the hungriest, and lets the
 * decoders read ahead after it.
 */
#include "engine/runner/graph/feeding.h"

#include "engine/runner/decode/reading_ahead.h"
#include "model/log.h"

namespace runner {

int feed_graph(const StageContext &context, std::deque<JobInput> &inputs)
{
    StreamDecoder *chosen = nullptr;
    for (JobInput &input : inputs) {
        for (StreamDecoder &stream : input.streams) {
            if (!stream.is_open())
                continue;
            if (stream.is_spent_still())
                return stream.feed(context);
            // Of equally hungry streams the first stays chosen: hungers of 2, 5 and 5 pick the
            // second.
            if (!chosen || stream.hunger() > chosen->hunger())
                chosen = &stream;
        }
    }
    if (!chosen) {
        ZT_Log(ZT_LogLevel::Trace, kLogArea, "  no input left to read, outputs not ended");
        return context.fail(0, "The filtergraph stalled before the end");
    }
    if (chosen->feed(context) < 0)
        return -1;
    return read_ahead(context, inputs, chosen);
}

} // namespace runner
