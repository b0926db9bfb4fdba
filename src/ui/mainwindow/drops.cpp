// Files dropped on the main window.

#include "ui/mainwindow/file_commands.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/timeline_area.h"
#include "ui/mainwindow/window.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>

#include <vector>

namespace {

std::vector<std::string> local_paths(const QDropEvent *event)
{
    std::vector<std::string> paths;
    for (const QUrl &url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile().toStdString());
    }
    return paths;
}

bool accept_files(QDropEvent *event)
{
    const bool wanted = !QApplication::activeModalWidget() && !local_paths(event).empty() &&
                        event->possibleActions().testFlag(Qt::CopyAction);
    // Never a move, after which the sender would delete the file.
    event->setDropAction(Qt::CopyAction);
    event->setAccepted(wanted);
    return wanted;
}

} // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    accept_files(event);
}

void MainWindow::dragMoveEvent(QDragMoveEvent *event)
{
    accept_files(event);
}

void MainWindow::dropEvent(QDropEvent *event)
{
    if (!accept_files(event))
        return;
    // The track is found once: a row that the first file makes may come to lie under the pointer.
    const int track = timeline->track_at(event->position().toPoint());
    const auto take = [paths = local_paths(event), track] {
        take_dropped_files(paths, track);
        MainWindow_Refresh();
    };
    // The sending program waits until this returns, and a question may stay open for long.
    QMetaObject::invokeMethod(this, take, Qt::QueuedConnection);
}
