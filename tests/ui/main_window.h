// A fixture with the real main window and main loop, worked by input events.
#pragma once

#include "app/messages.h"
#include "model/timeline.h"
#include "support/application.h"
#include "ui/main_loop.h"
#include "ui/mainwindow/commands.h"
#include "ui/mainwindow/window.h"

#include <QDialog>
#include <QToolButton>

#include <deque>
#include <functional>
#include <memory>
#include <string>

class MainWindowTest : public ApplicationTest {
protected:
    MainWindowTest();
    ~MainWindowTest() override;
    void SetUp() override;
    void TearDown() override;

    // Closes the window and opens it anew, as at the next start.
    void reopen();

    // ---- The edit. Movies last four seconds and have sound.

    std::string movie(const std::string &name = "a.mp4") const;
    std::string sound() const;
    // Puts that many movies in a row on a new track.
    void add_clips(int count);
    static const ZT_Clip &clip(int index);

    // ---- The main loop

    // One pass, which an idle loop also leaves.
    void pass();
    [[nodiscard]] bool run_until(const std::function<bool()> &condition);

    // ---- Widgets

    template <typename Widget = QWidget>
    static Widget *find(const QString &name)
    {
        return main_window()->findChild<Widget *>(name);
    }
    static std::string text_of(const QString &label_name);
    static QAction *item(MainCommand command);
    static QToolButton *button(MainCommand command);
    // A place in the lanes, in the track's first row.
    static QPoint lanes_point(int track, int64_t ms);

    // ---- Input

    // Opens the item's menu and picks it.
    static void choose(MainCommand command);
    static void click(MainCommand command);
    static void click_clip(int index);
    static void click_track_name(int track);
    // To the widget that has the focus.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {});

    // ---- Questions. Each of these expects one more; any other fails the test.

    void on_dialog(std::function<void(QDialog *)> handler);
    // Presses the button with that label in a message box, whose text is checked unless it is "".
    void answer(const QString &label, const QString &text = {});
    // Types the name into a file dialog with that title; "" cancels it.
    void answer_file(Msg title, const std::string &name);

    std::unique_ptr<MainLoop> loop;

private:
    class DialogWatch;

    std::deque<std::function<void(QDialog *)>> handlers_;
    std::unique_ptr<DialogWatch> watch_;
};
