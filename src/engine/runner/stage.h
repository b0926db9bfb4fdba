// What the render lends each of its stages for a call: where a failure is told, and what the
// render's budgets allow. The stages (demux/, decode/, graph/, output/) keep their own state and
// see nothing else of the render.
#pragma once

#include "engine/backend.h"
#include "engine/ffmpeg/libraries.h"

#include <cstdarg>
#include <cstdint>
#include <string_view>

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

void set_state(ZT_JobProgress &progress, ZT_JobResult &result, ZT_JobState state,
               std::string_view message);
// Ends the render as failed and returns -1. The text of `error` is added unless that is 0.
int fail_with(ZT_JobProgress &progress, ZT_JobResult &result, int error, const char *format,
              va_list args);

struct StageContext {
    ZT_JobProgress &progress;
    ZT_JobResult &result;
    int threads;                  // that each decoder, encoder and graph may use
    int64_t &reads;               // of packets in this slice, which ends after a number of them
    int64_t &picture_bytes_per_s; // the most that pictures of one stream cost in the graph

    // Ends the render as failed and returns -1, as fail() does.
    [[gnu::format(printf, 3, 4)]] int fail(int error, const char *format, ...) const;
    int fail_out_of_memory() const;
    // The threads that are worth their cost for work on pictures of that many pixels.
    int threads_for(int64_t pixels) const { return ZT_BackendThreadsFor(pixels, threads); }
};

} // namespace runner
