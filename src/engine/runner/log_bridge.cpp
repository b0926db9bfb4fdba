// Leads the FFmpeg libraries' messages into our log.
#include "engine/backend.h"

#include "engine/runner/ffmpeg.h"
#include "engine/runner/text.h"
#include "model/log.h"

#include <algorithm>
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
// Set before the libraries start any thread of their own.
std::thread::id MainThread;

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
    if (level > av_log_get_level() || std::this_thread::get_id() != MainThread)
        return;
    char text[kMaxLineLength + 1];
    av_log_format_line(object, level, format, args, text, sizeof text, &PrintPrefix);
    LinePart += std::string_view(text).substr(0, kMaxLineLength - LinePart.size());
    if (LinePart.ends_with('\n') || LinePart.size() == kMaxLineLength)
        log_line(our_level(level));
}

std::string version_text(unsigned version)
{
    return runner::formatted("%u.%u.%u", AV_VERSION_MAJOR(version), AV_VERSION_MINOR(version),
                             AV_VERSION_MICRO(version));
}

} // namespace

void ZT_BackendQuiet()
{
    MainThread = std::this_thread::get_id();
    if (ZT_LogIsOpen())
        return;
    av_log_set_level(AV_LOG_QUIET);
    av_log_set_callback(log_callback);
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
    MainThread = std::this_thread::get_id();
    av_log_set_level(av_level[static_cast<size_t>(std::min(ZT_LogGetLevel(), ZT_LogLevel::Trace))]);
    av_log_set_callback(log_callback);
}

void ZT_BackendLogStop()
{
    log_line(ZT_LogLevel::Info);
    av_log_set_level(AV_LOG_QUIET);
}
