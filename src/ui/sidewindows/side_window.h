// What the clip, project and preview windows share.
#pragma once

#include "app/messages.h"

#include <QWidget>

#include <initializer_list>
#include <memory>
#include <utility>

class QGroupBox;
class QLayout;

// A window beside the main one, and never behind it. Esc closes it, and closing saves its place.
class SideWindow : public QWidget {
public:
    // `place_key` names the setting, and the object.
    SideWindow(Msg title, const char *place_key);

    // Shows it at its saved place; without one, in that size around `centre`.
    // Returns whether there was a saved place.
    bool open_around(QPoint centre, QSize size);
    void to_front();
    void save_and_hide();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    const char *place_key_;
};

// A side window that shows part of the application's state in labelled rows.
class SettingsWindow : public SideWindow {
public:
    using SideWindow::SideWindow;

    virtual void refresh() = 0;

protected:
    using Row = std::pair<Msg, QWidget *>;

    static QGroupBox *group(Msg title, std::initializer_list<Row> rows);
    static void add_row(QGroupBox *group, Msg label, QWidget *widget);
    static void add_unlabelled_row(QGroupBox *group, QWidget *widget);
    // Stacks the groups, with their fields lined up.
    static QLayout *column(std::initializer_list<QGroupBox *> groups);
};

// Holds the one window of a kind, which is built anew each time it opens.
class SettingsWindowHolder {
public:
    explicit SettingsWindowHolder(SettingsWindow *(*make)()) : make_(make) {}

    // The window while it is open, else null.
    SettingsWindow *window() const;
    // An open window comes to the front.
    void open();
    void refresh();
    void set_working(bool working);
    void close();

private:
    SettingsWindow *(*make_)();
    std::unique_ptr<SettingsWindow> window_;
    bool working_ = false;
};
