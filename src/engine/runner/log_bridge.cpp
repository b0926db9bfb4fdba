// Leads the FFmpeg libraries' messages into our log.
#include "engine/backend.h"

#include "engine/ffmpeg/libraries.h"
#include "engine/ffmpeg/text.h"
#include "model/log.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

namespace {

constexpr size_t kMaxLineLength = 1023;
// By our log's level. The libraries' own debug messages would drown ours.
constexpr int av_level[] = {AV_LOG_ERROR, AV_LOG_WARNING, AV_LOG_INFO, AV_LOG_VERBOSE,
                            AV_LOG_VERBOSE};

// The libraries may write one line in several messages.
std::string LinePart;
int PrintPrefix = 1;
bool CallbackSet = false;
// The thread whose messages reach the log. It is stored once, at start-up before any runner exists
// and so before the libraries start a thread of their own; their threads only ever load it, and
// switching the log on during a render leaves it alone. Atomic all the same, so that no order of
// calls can make it a race.
std::atomic<std::thread::id> MainThread;
static_assert(std::atomic<std::thread::id>::is_always_lock_free);

ZT_LogLevel our_level(int level)
{
    if (level <= AV_LOG_ERROR)
        return ZT_LogLevel::Error;
    if (level <= AV_LOG_WARNING)
        return ZT_LogLevel::Warning;
    return level <= AV_LOG_INFO ? ZT_LogLevel::Info : ZT_LogLevel::Debug;
}

void log_line(ZT_LogLevel level)
{
    if (!LinePart.empty())
        ZT_Log(level, "ffmpeg", "%s", LinePart.c_str());
    LinePart.clear();
}

void log_callback(void *object, int level, const char *format, va_list args)
{
    // A codec's threads may speak too, but our log belongs to the main loop's thread. What they
    // find also reaches it as the codec's return codes.
    if (std::this_thread::get_id() != MainThread.load(std::memory_order_relaxed) ||
        level > av_log_get_level())
        return;
    char text[kMaxLineLength + 1];
    av_log_format_line(object, level, format, args, text, sizeof text, &PrintPrefix);
    LinePart += std::string_view(text).substr(0, kMaxLineLength - LinePart.size());
    if (LinePart.ends_with('\n') || LinePart.size() == kMaxLineLength)
        log_line(our_level(level));
}

std::string version_text(unsigned version)
{
    return formatted("%u.%u.%u", AV_VERSION_MAJOR(version), AV_VERSION_MINOR(version),
                     AV_VERSION_MICRO(version));
}

// Only the first call records the thread and sets the callback: the libraries' threads read both.
void take_messages()
{
    std::thread::id none;
    MainThread.compare_exchange_strong(none, std::this_thread::get_id(), std::memory_order_relaxed);
    if (!CallbackSet)
        av_log_set_callback(log_callback);
    CallbackSet = true;
}

} // namespace

void ZT_BackendQuiet()
{
    take_messages();
    if (!ZT_LogIsOpen())
        av_log_set_level(AV_LOG_QUIET);
}

void ZT_BackendLogStart()
{
    ZT_Log(ZT_LogLevel::Info, "app", "ffmpeg %s: avformat %s, avcodec %s, avfilter %s, avutil %s",
           av_version_info(), version_text(avformat_version()).c_str(),
           version_text(avcodec_version()).c_str(), version_text(avfilter_version()).c_str(),
           version_text(avutil_version()).c_str());
    ZT_Log(ZT_LogLevel::Debug, "app", "ffmpeg configuration: %s", avcodec_configuration());
    if (!ZT_LogIsOpen())
        return;
    take_messages();
    av_log_set_level(av_level[static_cast<size_t>(std::min(ZT_LogGetLevel(), ZT_LogLevel::Trace))]);
}

void ZT_BackendLogStop()
{
    log_line(ZT_LogLevel::Info);
    av_log_set_level(AV_LOG_QUIET);
}
