// One input of a job: the file that its packets are read from (demux/) and a decoder for each kind
// of stream that the graph may take from it (decode/). The decoders read from the file beside them,
// so an input stays where it was made.
#pragma once

#include "engine/runner/decode/stream_decoder.h"
#include "engine/runner/demux/input_file.h"

#include <array>

namespace runner {

struct JobInput {
    JobInput() = default;
    JobInput(const JobInput &) = delete;
    JobInput &operator=(const JobInput &) = delete;

    InputFile file;
    std::array<StreamDecoder, kKinds.size()> streams = {StreamDecoder(file, kVideo),
                                                        StreamDecoder(file, kAudio)};
};

} // namespace runner
