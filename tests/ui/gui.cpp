#include "ui/gui.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kWindowTimeoutMs = 60'000;

std::unique_ptr<QApplication> application;

// Qt has to be taken down before the program's static objects are.
class GuiEnvironment : public testing::Environment {
    void TearDown() override { application.reset(); }
};

[[maybe_unused]] const auto *const kEnvironment =
    testing::AddGlobalTestEnvironment(new GuiEnvironment);

} // namespace

void start_gui()
{
    if (QApplication::instance())
        return;
    static char name[] = "ui_tests";
    static char *argv[] = {name, nullptr};
    static int argc = 1;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Tests count on one pixel to a pixel, and on no desktop's theme.
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_QPA_PLATFORMTHEME");
    // Qt's own dispatcher blocks more readily than GLib's, which the end-to-end tests get.
    qputenv("QT_NO_GLIB", "1");
    application = std::make_unique<QApplication>(argc, argv);
}

void show_window(QWidget *window)
{
    window->show();
    window->activateWindow();
    // Qt's own wait is content when a side window's main window is active.
    ASSERT_TRUE(
        QTest::qWaitFor([=] { return QApplication::activeWindow() == window; }, kWindowTimeoutMs));
}
