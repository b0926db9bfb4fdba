// The main window's widget; for the files of this folder. The rest of the program uses
// ui/mainwindow/mainwindow.h.
#pragma once

#include <QMainWindow>

#include <cstdint>
#include <string>

class ClipRow;
class QProgressBar;
class TextLine;
class TimelineArea;

// How the last render that the gauge was shown ended. A render that worked leaves the gauge full
// until another render is asked for, or another edit is opened or begun; scripts still learn how it
// ended.
struct GaugeEnd {
    bool worked = false;
    uint32_t asked = 0;       // App.render.asked at its end
    uint32_t edits_begun = 0; // App.edits_begun at its end
};

class MainWindow : public QMainWindow {
public:
    MainWindow();

    QToolBar *const toolbar;
    TimelineArea *const timeline;
    ClipRow *const clip_row;
    QProgressBar *const gauge;
    TextLine *const status;
    bool working = false;
    GaugeEnd gauge_end;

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
