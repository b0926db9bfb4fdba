#include "ui/port/arexx.h"

#include "model/log.h"
#include "platform/paths.h"
#include "platform/port.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/port/commands.h"

namespace {

std::unique_ptr<PortServer> port;

// The next command may ask the window, whose playhead can't pass the end of the edit it last saw.
PortReply run_and_refresh(std::string_view line)
{
    PortReply reply = run_port_command(line);
    MainWindow_Refresh();
    return reply;
}

} // namespace

int ARexx_Init(std::string *why)
{
    port = PortServer::open(why);
    if (!port) {
        ZT_Log(ZT_LogLevel::Error, "port", "No scripting port: %s", why->c_str());
        return -1;
    }
    // Scripts find it the same way, but a person who looks for it should be told.
    const std::string passed_over = Path_TemporaryProblem();
    if (!passed_over.empty())
        ZT_Log(ZT_LogLevel::Warning, "port", "%s: the port is %s instead", passed_over.c_str(),
               Port_Path().value_or("").c_str());
    else
        ZT_Log(ZT_LogLevel::Info, "port", "The port is %s", Port_Path().value_or("").c_str());
    return 0;
}

bool ARexx_Waiting()
{
    return port && port->waiting();
}

void ARexx_Handle()
{
    if (port)
        port->serve(run_and_refresh);
}

void ARexx_Cleanup()
{
    port.reset();
}
