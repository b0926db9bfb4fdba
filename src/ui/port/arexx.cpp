#include "ui/port/arexx.h"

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

int ARexx_Init()
{
    port = PortServer::open();
    return port ? 0 : -1;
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
