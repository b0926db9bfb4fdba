/*
 * Places, shows and hides the windows that stand beside the main one, and lays out their rows of
 * settings. SettingsWindowHolder drives the rest: it builds a window through its factory,
 * refreshes it, then lets open_around() restore the saved place or fit a new one to the screen.
 * Closing hides the window but leaves the object with its holder, so being open is judged by
 * visibility.
 */
#include "ui/sidewindows/side_window.h"

#include "ui/common/text.h"
#include "ui/common/winprefs.h"
#include "ui/mainwindow/window.h"

#include <QCursor>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace {

// Otherwise a click on the ruler would bury the very window that shows its frame.
void keep_above_main_window(QWidget *window)
{
    if (!main_window())
        return;
    // windowHandle() is null until the native window exists, so the next line depends on this
    // call.
    window->winId(); // makes its handle
    window->windowHandle()->setTransientParent(main_window()->windowHandle());
}

// A window's own frame is not known until it is on the screen.
QSize frame_allowance()
{
    return main_window() ? main_window()->frameSize() - main_window()->size() : QSize(0, 0);
}

QFormLayout *form_of(const QGroupBox *group)
{
    return static_cast<QFormLayout *>(group->layout());
}

} // namespace

// Qt tells the window manager whom a window belongs to only when it is a dialog.
SideWindow::SideWindow(Msg title, const char *place_key)
    : QWidget(nullptr, Qt::Dialog | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      place_key_(place_key)
{
    setWindowTitle(ui_text(title));
    setObjectName(place_key);
}

bool SideWindow::open_around(QPoint centre, QSize size)
{
    const bool placed = WinPrefs_Tags(place_key_, this);
    if (!placed) {
        const QScreen *under = QGuiApplication::screenAt(centre);
        QRect room = (under ? under : screen())->availableGeometry();
        // With the frame taken off and the size bounded by what is left, each clamp's upper limit
        // is not below its lower one, as std::clamp requires. In a room from 0 to 1900, a window
        // 600 wide centred at 100 would have its corner at -200, and is moved to 0.
        room.setSize(room.size() - frame_allowance());
        size = size.boundedTo(room.size());
        const QPoint corner = centre - QPoint(size.width(), size.height()) / 2;
        resize(size);
        move(std::clamp(corner.x(), room.left(), room.left() + room.width() - size.width()),
             std::clamp(corner.y(), room.top(), room.top() + room.height() - size.height()));
    }
    // This comes before show(), so that the window already has its parent when it first appears.
    keep_above_main_window(this);
    show();
    return placed;
}

void SideWindow::to_front()
{
    // The other state bits stay, so a maximized window comes back maximized.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
}

void SideWindow::save_and_hide()
{
    // The place is read while the window is still on the screen. One that is already hidden was
    // saved when it closed.
    if (isVisible())
        WinPrefs_Save(place_key_, this);
    hide();
}

void SideWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(event);
}

void SideWindow::closeEvent(QCloseEvent *)
{
    save_and_hide();
}

QGroupBox *SettingsWindow::group(Msg title, std::initializer_list<Row> rows)
{
    auto *box = new QGroupBox(literal_label(ui_text(title)));
    auto *form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (const auto &[label, widget] : rows)
        add_row(box, label, widget);
    return box;
}

void SettingsWindow::add_row(QGroupBox *group, Msg label, QWidget *widget)
{
    form_of(group)->addRow(literal_label(ui_text(label)), widget);
}

void SettingsWindow::add_unlabelled_row(QGroupBox *group, QWidget *widget)
{
    form_of(group)->addRow(QString(), widget);
}

QLayout *SettingsWindow::column(std::initializer_list<QGroupBox *> groups)
{
    auto *stack = new QVBoxLayout;
    QWidgetList labels;
    for (QGroupBox *group : groups) {
        stack->addWidget(group);
        for (int row = 0; row < form_of(group)->rowCount(); ++row) {
            // A row added without a label has no item in this role.
            if (const QLayoutItem *label = form_of(group)->itemAt(row, QFormLayout::LabelRole))
                labels.append(label->widget());
        }
    }
    stack->addStretch();

    int widest = 0;
    // Labels 80, 120 and 95 wide all get a minimum of 120, so the fields start at the same x
    // across the groups.
    for (const QWidget *label : labels)
        widest = std::max(widest, label->sizeHint().width());
    for (QWidget *label : labels)
        label->setMinimumWidth(widest);
    return stack;
}

SettingsWindow *SettingsWindowHolder::window() const
{
    return window_ && window_->isVisible() ? window_.get() : nullptr;
}

void SettingsWindowHolder::open()
{
    if (window()) {
        window_->to_front();
        window_->activateWindow();
        window_->refresh();
        return;
    }
    // The new window is made before reset() destroys the closed one.
    window_.reset(make_());
    // The window is filled first because the size hint below depends on its contents.
    window_->refresh();
    set_working(working_);
    window_->open_around(QCursor::pos(), window_->sizeHint());
}

void SettingsWindowHolder::refresh()
{
    if (window())
        window_->refresh();
}

void SettingsWindowHolder::set_working(bool working)
{
    // Remembered even without a window, for open() to apply to the next one.
    working_ = working;
    if (window_)
        window_->setCursor(working ? Qt::BusyCursor : Qt::ArrowCursor);
}

void SettingsWindowHolder::close()
{
    if (window_)
        window_->save_and_hide();
    window_.reset();
}
