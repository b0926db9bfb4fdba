#include "app/app.h"

#include "app/cache_requests.h"
#include "app/export.h"
#include "app/playback.h"
#include "app/prefs.h"
#include "app/targets.h"
#include "engine/audio.h"
#include "model/log.h"
#include "model/module.h"
#include "platform/paths.h"

#include <memory>

AppState App;

namespace {

constexpr const char *kLogSetting = "Log";
constexpr const char *kDefaultLogFile = "T:Zeltovar.log";

bool continues_utf8_character(char byte)
{
    constexpr unsigned char kTopBits = 0xC0, kContinuation = 0x80;
    return (static_cast<unsigned char>(byte) & kTopBits) == kContinuation;
}

// The most whole characters that fit in `size` bytes.
std::string_view shortened(std::string_view text, size_t size)
{
    while (size > 0 && size < text.size() && continues_utf8_character(text[size]))
        size--;
    return text.substr(0, size);
}

// The status line is a single line, and the texts that it shows name files, whose names may hold
// line breaks.
std::string on_one_line(std::string_view text)
{
    std::string line;
    for (const char c : text) {
        const ZT_Text<5> escape = control_escape(c);
        line += escape.empty() ? std::string_view(&c, 1) : escape.view();
    }
    return line;
}

std::string log_file_setting()
{
    const std::string path = Prefs_GetString("LogFile");
    return path.empty() ? kDefaultLogFile : path;
}

} // namespace

int App_Init()
{
    // In place: the state is too large for a temporary on the stack.
    std::destroy_at(&App);
    std::construct_at(&App);
    ZT_TimelineInit(&App.timeline);
    ZT_RegisterBuiltinModules();
    ZT_BackendQuiet();

    App.backend = ZT_CreateLocalBackend();
    if (!App.backend)
        return -1;
    App.cache_backend = ZT_CreateLocalBackend(kBackgroundThreads);
    cache_start();
    App_SetStatus(Msg::Welcome);
    return 0;
}

void App_Cleanup()
{
    if (App_Rendering())
        ZT_Log(ZT_LogLevel::Warning, "job", "Quitting stops the render of %s",
               App.render.output.c_str());
    App_PlayStop();
    Audio_Close();
    App_PreviewStop();
    cache_stop();

    // A runner cancels its job as it goes, so it goes before what its sink writes to.
    App.frame.still_backend.reset();
    App.cache_backend.reset();
    App.backend.reset();
    App.render_kind = RenderKind::None;
    App.frame = {};
    App.range = {};
    ZT_ThumbsFree(&App.thumbs);
    ZT_WavesFree(&App.waves);
}

void App_SetStatus(std::string_view text)
{
    App.status = shortened(on_one_line(text), App.status.kMaxLength);
    App.status_is_failure = false;
    ZT_Log(ZT_LogLevel::Info, "status", "%s", App.status.c_str());
}

bool App_LogEnabled()
{
    return Prefs_GetSwitch(kLogSetting);
}

std::string App_LogFile()
{
    return shown_path(log_file_setting());
}

void App_StartLog()
{
    if (!App_LogEnabled())
        return;
    const ZT_LogLevel level = ZT_LogLevelFromName(Prefs_GetString("LogLevel"), ZT_LogLevel::Info);
    // Written to as it grows, it would spoil any other file of the editor's.
    const auto path = host_path(log_file_setting());
    if (!path || is_own_file(*path, false) || ZT_LogOpen(path->c_str(), level) != 0)
        return;
    ZT_Log(ZT_LogLevel::Info, "app", "Zeltovar " ZT_VERSION_TEXT ", log level %s",
           ZT_LogLevelName(level));
    ZT_BackendLogStart();
}

void App_StopLog()
{
    if (!ZT_LogIsOpen())
        return;
    ZT_BackendLogStop();
    ZT_Log(ZT_LogLevel::Info, "app", "Log closed");
    ZT_LogClose();
}

void App_SetLogging(bool on)
{
    Prefs_StoreSwitch(kLogSetting, on);
    if (!on)
        App_StopLog();
    else if (!ZT_LogIsOpen())
        App_StartLog();
}
