/*
 * Turns a failure in any stage into the render's Failed state, setting progress and result
 * together and logging the same text that the result keeps.
 */
#include "engine/runner/stage.h"

#include "engine/ffmpeg/text.h"
#include "model/log.h"

#include <cstdio>
#include <string>

namespace runner {

void set_state(ZT_JobProgress &progress, ZT_JobResult &result, ZT_JobState state,
               std::string_view message)
{
    progress.state = state;
    progress.waiting = false;
    result = {state, message};
}

int fail_with(ZT_JobProgress &progress, ZT_JobResult &result, int error, const char *format,
              va_list args)
{
    // Of the same type as the result's message, so that vsnprintf cuts an overlong text to that
    // size.
    decltype(ZT_JobResult::message) what;
    vsnprintf(what.buffer().data(), what.buffer().size(), format, args);
    // Only negative codes add words: 0 leaves the message as it is, and AVERROR(ENOMEM) gives "Out
    // of memory: " and the library's text.
    const std::string why = error < 0 ? ": " + error_text(error) : "";
    set_state(progress, result, ZT_JobState::Failed, what.c_str() + why);
    ZT_Log(ZT_LogLevel::Error, kLogArea, "Failed: %s", result.message.c_str());
    return -1;
}

int StageContext::fail(int error, const char *format, ...) const
{
    va_list args;
    va_start(args, format);
    fail_with(progress, result, error, format, args);
    va_end(args);
    return -1;
}

int StageContext::fail_out_of_memory() const
{
    return fail(AVERROR(ENOMEM), "Out of memory");
}

} // namespace runner
