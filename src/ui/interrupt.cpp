#include "ui/interrupt.h"

#include "app/state.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/eventfd.h>

namespace {

// A handler may do next to nothing, so it only makes this readable.
int interrupt_fd = -1;

void note_signal(int)
{
    const int saved = errno;
    eventfd_write(interrupt_fd, 1);
    errno = saved;
}

// Dialogs and menus may run event loops of their own, which would hold the main loop up.
void close_questions()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        if (auto *dialog = qobject_cast<QDialog *>(window); dialog && dialog->isModal())
            dialog->reject();
        else if (qobject_cast<QMenu *>(window))
            window->close();
    }
}

void quit_now()
{
    eventfd_t count = 0;
    eventfd_read(interrupt_fd, &count);
    App.quit = true;
    close_questions();
}

} // namespace

void Interrupt_Watch()
{
    interrupt_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (interrupt_fd < 0)
        return;
    auto *notifier = new QSocketNotifier(interrupt_fd, QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, quit_now);

    struct sigaction action = {};
    action.sa_handler = note_signal;
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM})
        sigaction(signal, &action, nullptr);
}
