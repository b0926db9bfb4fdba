// Start-up and shut-down of the editor.

#include "app/app.h"
#include "app/edit.h"
#include "app/prefs.h"
#include "model/log.h"
#include "platform/memory.h"
#include "platform/unfinished.h"
#include "ui/arguments.h"
#include "ui/interrupt.h"
#include "ui/main_loop.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/pictures/pictures.h"
#include "ui/port/arexx.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

namespace {

constexpr int kExitFailure = 20;

// For tools that search a program's file for its version.
[[gnu::used]] constexpr char ver[] = "\0$VER: Zeltovar " ZT_VERSION_TEXT;

// Without a usable display Qt reports a fatal error, and aborts when its handler returns.
void exit_without_display(QtMsgType type, const QMessageLogContext &, const QString &)
{
    if (type != QtFatalMsg)
        return;
    Locale_Open();
    fputs(ZT_Str(Msg::CantOpenWindow), stderr);
    std::_Exit(kExitFailure);
}

// Returns the exit code. What it has opened is left for shut_down.
int run_editor(std::span<const char *const> files)
{
    Locale_Open();
    Prefs_Open();
    App_StartLog();
    if (const int removed = Unfinished_Sweep(); removed > 0)
        ZT_Log(ZT_LogLevel::Info, "app", "Removed %d unfinished files that a killed run left",
               removed);
    if (App_Init() != 0)
        return kExitFailure;

    for (const char *file : files) {
        if (App_IsProjectFile(file))
            App_OpenProject(file);
        else
            App_AddFile(file);
    }

    ZT_Log(ZT_LogLevel::Trace, "app", "  opening the main window");
    if (MainWindow_Open() != 0) {
        fputs(ZT_Str(Msg::CantOpenWindow), stderr);
        return kExitFailure;
    }
    if (std::string why; ARexx_Init(&why) != 0)
        fputs(ZT_Format(Msg::NoPortBecause, why).c_str(), stderr);

    MainLoop loop;
    while (!App.quit)
        loop.pass();
    return EXIT_SUCCESS;
}

// What the command line asks for when it doesn't ask for the editor. Returns the exit code.
int answer_without_editor(const StartArguments &start)
{
    Locale_Open();
    int code = EXIT_SUCCESS;
    if (start.action == StartAction::Version) {
        printf("Zeltovar %s\n", ZT_VERSION_TEXT);
    } else if (start.action == StartAction::Help) {
        fputs(ZT_Str(Msg::Usage), stdout);
    } else {
        fputs(ZT_Format(Msg::UnknownOption, start.refused).c_str(), stderr);
        fputs(ZT_Str(Msg::Usage), stderr);
        code = kExitFailure;
    }
    Locale_Close();
    return code;
}

void shut_down()
{
    ARexx_Cleanup();
    MainWindow_Close();
    App_Cleanup();
    App_StopLog();
    Prefs_Close();
    Locale_Close();
}

} // namespace

int main(int argc, char **argv)
{
    Memory_GiveBackLargeBlocks();
    // A reader that has gone and a file that may not grow are errors to report, not reasons to die
    // with the edit unsaved.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // Before the window system, so that they work without one.
    const StartArguments start = ReadStartArguments({argv + 1, argv + argc});
    if (start.action != StartAction::Edit)
        return answer_without_editor(start);

    // Qt sees only the program's name: it would take a file called "-style" for its own option.
    int qt_argc = 1;
    const QtMessageHandler usual_handler = qInstallMessageHandler(exit_without_display);
    const QApplication application(qt_argc, argv);
    qInstallMessageHandler(usual_handler);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(application_icon());
    QApplication::setDesktopFileName("zeltovar");
    Interrupt_Watch();

    const int code = run_editor(start.files);
    shut_down();
    return code;
}
