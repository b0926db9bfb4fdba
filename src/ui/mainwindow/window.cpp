/*
 * Creates, places, shows and destroys the one main window, which the_window owns. MainWindow_Open
 * builds the widget, places and refreshes it and then shows it; until then, and again after
 * MainWindow_Close, main_window() gives null. A user's attempt to close the window only runs the
 * Quit command, and the widget itself goes in MainWindow_Close, once its place has been saved.
 */
#include "ui/mainwindow/window.h"

#include "app/cache_work.h"
#include "model/log.h"
#include "ui/common/fields.h"
#include "ui/common/winprefs.h"
#include "ui/mainwindow/clip_row.h"
#include "ui/mainwindow/commands.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/menus.h"
#include "ui/mainwindow/requesters.h"
#include "ui/mainwindow/rows.h"
#include "ui/mainwindow/selection.h"
#include "ui/mainwindow/timeline_area.h"
#include "ui/mainwindow/toolbar.h"
#include "ui/sidewindows/clipwindow.h"
#include "ui/sidewindows/playwindow.h"
#include "ui/sidewindows/projectwindow.h"
#include "ui/timeline/filmstrip.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>

#include <memory>

namespace {

// Both the key of the saved place and the window's object name.
constexpr const char *kPlaceKey = "MainWindow";
constexpr QSize kFirstSize(640, 420);

std::unique_ptr<MainWindow> the_window;

void place(MainWindow *window)
{
    if (WinPrefs_Tags(kPlaceKey, window))
        return;
    // The larger of each dimension counts: a minimum hint of 700x400 gives a window of 700x420.
    window->resize(kFirstSize.expandedTo(window->minimumSizeHint()));
    // Needs the new size, so it follows the resize. On a free area of 1920x1040 at 0,0 a 640x420
    // window goes to 959-319, 519-209, which is 640,310.
    window->move(window->screen()->availableGeometry().center() - window->rect().center());
}

} // namespace

// Members are initialised in the order of their declaration, so timeline must stay declared before
// clip_row, which is built from it.
MainWindow::MainWindow()
    : toolbar(Toolbar_New()), timeline(new TimelineArea), clip_row(new ClipRow(timeline)),
      gauge(new QProgressBar), status(new TextLine(Msg::HintStatus))
{
    setObjectName(kPlaceKey);
    setAcceptDrops(true);
    setContextMenuPolicy(Qt::NoContextMenu); // Qt's own offers to hide the toolbar
    build_menus(menuBar());
    add_plain_keys(this);
    addToolBar(toolbar);

    describe(gauge, "gauge", Msg::HintGauge);
    gauge->setValue(0);
    auto *gauge_row = new QHBoxLayout;
    add_labelled(gauge_row, Msg::Render, gauge);

    setCentralWidget(new QWidget);
    auto *layout = new QVBoxLayout(centralWidget());
    // The stretch of 1 gives the timeline the spare height; the rows below it have none.
    layout->addWidget(timeline, 1);
    layout->addWidget(clip_row);
    layout->addLayout(gauge_row);

    QMargins margins = layout->contentsMargins();
    // The status bar follows directly below, so the bottom margin goes, and the left one is given
    // to the status text to line it up with the rows above.
    margins.setBottom(0);
    layout->setContentsMargins(margins);
    status->setObjectName("status");
    status->setContentsMargins(margins.left(), 0, 0, 0);
    statusBar()->addWidget(status, 1);

    timeline->setFocus();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The window stays until the shut-down has saved its place.
    event->ignore();
    run_command(MainCommand::Quit);
}

MainWindow *main_window()
{
    return the_window.get();
}

int MainWindow_Open()
{
    ZT_Log(ZT_LogLevel::Trace, "gui", "> MainWindow_Open");
    // Checked before anything is created, so a failure leaves nothing to undo.
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        ZT_Log(ZT_LogLevel::Error, "gui", "Main window: can't lock the default public screen");
        ZT_LogLeave("gui", "MainWindow_Open", "-1");
        return -1;
    }
    ZT_Log(ZT_LogLevel::Trace, "gui", "  screen %p, %dx%d", static_cast<const void *>(screen),
           screen->size().width(), screen->size().height());
    App_ThumbSize(kThumbWidth, kThumbHeight);
    load_drawers();
    the_window = std::make_unique<MainWindow>();
    ZT_Log(ZT_LogLevel::Trace, "gui", "  toolbar %p", static_cast<void *>(the_window->toolbar));
    // Placed and filled while still hidden, so the window does not jump or appear empty.
    place(main_window());
    ZT_Log(ZT_LogLevel::Trace, "gui", "  window object %p", static_cast<void *>(main_window()));
    MainWindow_Refresh();
    the_window->show();

    // Read after show(), because a hidden window's frame may not be known yet.
    const QRect box = the_window->frameGeometry();
    ZT_Log(ZT_LogLevel::Trace, "gui", "  main window %p at %d,%d %dx%d",
           static_cast<void *>(main_window()), box.x(), box.y(), box.width(), box.height());
    ZT_LogLeave("gui", "MainWindow_Open", "0");
    return 0;
}

void MainWindow_Close()
{
    ZT_Log(ZT_LogLevel::Trace, "gui", "  MainWindow_Close");
    PlayWindow_Close();
    ClipWindow_Close();
    ProjectWindow_Close();
    // The place can be saved only while the widget exists, so this comes before the reset. With no
    // window open the rest still runs, and the selection is cleared for the next opening.
    if (the_window)
        WinPrefs_Save(kPlaceKey, main_window());
    the_window.reset();
    SelectedClip = kNoClipId;
    SelectedTrack = kNoSelection;
}
