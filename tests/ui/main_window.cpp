/*
 * Opens the main window on a GUI without a display and works it as a user would, with mouse
 * clicks, keys and menus. Helpers find widgets by object name and turn clip and track indexes into
 * points on the timeline. Dialogs block the code that opens them, so a test queues its answers
 * first; DialogWatch notices a dialog being shown and hands it to the oldest handler. A dialog
 * without a handler, or a handler without a dialog, fails the test.
 */
#include "ui/main_window.h"

#include "app/edit.h"
#include "app/state.h"
#include "support/media.h"
#include "ui/common/text.h"
#include "ui/gui.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/timeline_area.h"
#include "ui/timeline/lane_layout.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QToolBar>

#include <filesystem>

namespace {

constexpr int kPatienceMs = 90'000;
constexpr int kIdlePassMs = 5;
constexpr int64_t kMovieMs = 4000;

} // namespace

// Hands each dialog, once its own event loop runs, to the next handler.
class MainWindowTest::DialogWatch : public QObject {
public:
    explicit DialogWatch(MainWindowTest *test) : test_(test) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        auto *dialog = qobject_cast<QDialog *>(receiver);
        // Show arrives before exec() has entered its loop, so the handler waits for a zero timer.
        // With the dialog as context, the call is dropped if the dialog goes first.
        if (dialog && event->type() == QEvent::Show)
            QTimer::singleShot(0, dialog, [this, dialog] { handle(dialog); });
        return false;
    }

private:
    void handle(QDialog *dialog)
    {
        if (test_->handlers_.empty()) {
            ADD_FAILURE() << "unexpected dialog: " << dialog->windowTitle().toStdString();
            // Without this the test would hang in the dialog's loop.
            dialog->reject();
            return;
        }
        const auto handler = std::move(test_->handlers_.front());
        // The handler leaves the queue before it runs, so a dialog that it opens gets the next
        // one.
        test_->handlers_.pop_front();
        handler(dialog);
    }

    MainWindowTest *test_;
};

MainWindowTest::MainWindowTest()
{
    start_gui();
    watch_ = std::make_unique<DialogWatch>(this);
}

// Defined here because destroying watch_ needs the full DialogWatch.
MainWindowTest::~MainWindowTest() = default;

void MainWindowTest::SetUp()
{
    ApplicationTest::SetUp();
    reopen();
    loop = std::make_unique<MainLoop>();
}

void MainWindowTest::TearDown()
{
    EXPECT_EQ(handlers_.size(), 0u) << "expected dialogs did not open";
    MainWindow_Close();
    ApplicationTest::TearDown();
}

void MainWindowTest::reopen()
{
    MainWindow_Close();
    ASSERT_EQ(MainWindow_Open(), 0);
    show_window(main_window());
}

std::string MainWindowTest::movie(const std::string &name) const
{
    // Encoding is slow, so further calls reuse the file of that name.
    if (!std::filesystem::exists(dir / name))
        make_movie(dir / name, {.length = kMovieMs,
                                .sound = TestSound::Tone,
                                .acodec = "flac",
                                .arguments = "-strict experimental"});
    return dir / name;
}

std::string MainWindowTest::sound() const
{
    return make_sound(dir / "sound.wav");
}

void MainWindowTest::add_clips(int count)
{
    // The first clip makes the track and the others follow on it, so clip n of that track starts
    // at n * 4000.
    const int track = App_AddFile(movie());
    for (int i = 1; i < count; ++i)
        ASSERT_EQ(App_AppendFile(track, movie()), 0);
    MainWindow_Refresh();
}

const ZT_Clip &MainWindowTest::clip(int index)
{
    return App.timeline.clips[index];
}

void MainWindowTest::pass()
{
    QTimer alarm;
    // The loop may sleep until an event comes; the alarm ends that after 5 ms.
    alarm.start(kIdlePassMs);
    loop->pass();
}

bool MainWindowTest::run_until(const std::function<bool()> &condition)
{
    const QDeadlineTimer deadline(kPatienceMs);
    // The condition is tested before the deadline, so a last pass that fulfils it still counts.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        pass();
    }
    return true;
}

std::string MainWindowTest::text_of(const QString &label_name)
{
    return find<QLabel>(label_name)->text().toStdString();
}

QAction *MainWindowTest::item(MainCommand command)
{
    return main_window()->menuBar()->findChild<QAction *>(command_name(command));
}

QToolButton *MainWindowTest::button(MainCommand command)
{
    const QToolBar *bar = main_window()->toolbar;
    return qobject_cast<QToolButton *>(
        bar->widgetForAction(bar->findChild<QAction *>(command_name(command))));
}

QPoint MainWindowTest::lanes_point(int track, int64_t ms)
{
    const QWidget *lanes = find("lanes");
    const LaneRows rows = make_rows(&App.timeline, lanes->fontMetrics().height());
    const LaneRow row = *std::ranges::find(rows.table, track, &LaneRow::track);
    // The time view fills the right of the widget, beside the track names: with a width of 1000
    // and a view of 880, time starts at x = 120 when the view is not scrolled. The view counts in
    // microseconds.
    return {lanes->width() - TB.view.width + ZT_ViewTimeToX(&TB.view, ms * kUsPerMs),
            row.y + row.height / 2};
}

void MainWindowTest::choose(MainCommand command)
{
    QAction *action = item(command);
    // Return on a disabled item would do nothing, and the test would fail later for no clear
    // reason.
    ASSERT_TRUE(action->isEnabled()) << action->text().toStdString();
    auto *menu = qobject_cast<QMenu *>(action->parent());
    menu->popup(main_window()->pos());
    menu->setActiveAction(action);
    QTest::keyClick(menu, Qt::Key_Return);
}

void MainWindowTest::click(MainCommand command)
{
    QTest::mouseClick(button(command), Qt::LeftButton);
}

void MainWindowTest::click_clip(int index)
{
    // The middle keeps clear of the clip's edges.
    const int64_t middle = clip(index).start + ZT_ClipLength(&clip(index)) / 2;
    QTest::mouseClick(find("lanes"), Qt::LeftButton, {}, lanes_point(clip(index).track, middle));
}

void MainWindowTest::click_track_name(int track)
{
    // x = 1 lies in the column of names; the time passed does not matter, as just y is used.
    QTest::mouseClick(find("lanes"), Qt::LeftButton, {}, {1, lanes_point(track, 0).y()});
}

void MainWindowTest::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    show_window(main_window()); // without a window manager nothing hands the keyboard back
    QTest::keyClick(main_window()->focusWidget(), key, modifiers);
}

void MainWindowTest::on_dialog(std::function<void(QDialog *)> handler)
{
    handlers_.push_back(std::move(handler));
}

void MainWindowTest::answer(const QString &label, const QString &text)
{
    // The texts are captured by copy, since the dialog opens after answer() has returned.
    on_dialog([=](QDialog *dialog) {
        if (const auto *box = qobject_cast<QMessageBox *>(dialog)) {
            EXPECT_TRUE(text.isEmpty() || box->text() == text) << box->text().toStdString();
            EXPECT_TRUE(text.isEmpty() || box->textFormat() == Qt::PlainText);
            for (QAbstractButton *button : box->buttons()) {
                if (button->text().remove('&') == label)
                    return QTest::mouseClick(button, Qt::LeftButton);
            }
        }
        ADD_FAILURE() << "no " << label.toStdString() << " in "
                      << dialog->windowTitle().toStdString();
        dialog->reject();
    });
}

void MainWindowTest::answer_file(Msg title, const std::string &name)
{
    on_dialog([=](QDialog *dialog) {
        EXPECT_EQ(dialog->windowTitle().toStdString(), ZT_Str(title));
        auto *line = dialog->findChild<QLineEdit *>("fileNameEdit");
        // An empty name stands for a user who cancels.
        if (line && !name.empty()) {
            line->setText(to_qt(name));
            dialog->accept();
        }
        // It stays open when the user declines to overwrite the file.
        if (dialog->isVisible())
            dialog->reject();
    });
}
