// The main window's widget; for the files of this folder. The rest of the program uses
// ui/mainwindow/mainwindow.h.
#pragma once

#include <QMainWindow>

#include <string>

class ClipRow;
class QProgressBar;
class TextLine;
class TimelineArea;

class MainWindow : public QMainWindow {
public:
    MainWindow();

    QToolBar *const toolbar;
    TimelineArea *const timeline;
    ClipRow *const clip_row;
    QProgressBar *const gauge;
    TextLine *const status;
    bool working = false;

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};

// Null while it is closed.
MainWindow *main_window();

// Refreshes what depends on the selection. The time base stays as it is, since a drag may follow.
void show_selection();

// The project file's name, or "Untitled".
std::string project_name();
