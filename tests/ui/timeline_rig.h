// A small edit, and the three timeline widgets showing it, for the tests of the timeline.
#pragma once

#include "app/state.h"
#include "ui/timeline/filmstrip.h"
#include "ui/timeline/lanes.h"
#include "ui/timeline/ruler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// At 25 frames a second and 10 ms to a column, so a frame is 4 columns wide:
//
//   track 1, video   clip 2: kSilentMovie in columns 200-299
//   track 0, video   clip 0: kMovie, from 2 s on, in 100-299;  clip 1: kSilentMovie in 500-599
//   track 2, audio   clip 3: kSound in 0-299
//
// Every source lasts 6 s, and so does the edit.
class TimelineEdit : public testing::Test {
protected:
    static constexpr int kMovie = 0, kSilentMovie = 1, kSound = 2;
    static constexpr int kViewWidth = 800;
    static constexpr int64_t kZoom = 10'000;

    TimelineEdit();

    ZT_Timeline *tl = &App.timeline;
    Timebase tb;
};

class TimelineWidgets : public TimelineEdit {
protected:
    static constexpr int kInset = 80;
    static constexpr int kLanesHeight = 300;

    TimelineWidgets();
    // Closing the window ends a drag, which is still heard.
    ~TimelineWidgets() override { window.reset(); }

    // As the main window does after every change.
    void refresh();

    LaneRow row(int track, RowType type) const;
    // The middle of the track's first row.
    int y_of(int track) const;

    // Input that goes the way of the user's, through the window. Points count from the top left
    // corner of the widget's content.
    void press(QWidget *widget, QPoint at, Qt::MouseButton button = Qt::LeftButton);
    void move(QPoint at);
    // Without a button, as the pointer passes over the widget.
    void hover(QWidget *widget, QPoint at);
    void release(Qt::MouseButton button = Qt::LeftButton);
    void click(QWidget *widget, QPoint at);
    void double_click(QWidget *widget, QPoint at);
    void drag(QWidget *widget, QPoint from, QPoint to);

    // The signals since the last call, such as "trim 0 2000 3000".
    std::vector<std::string> heard();

    // What the widget paints, without its name column.
    QImage content_of(QWidget *widget) const;

    std::unique_ptr<QWidget> window;
    RulerClass *ruler;
    FilmstripClass *film;
    LanesClass *lanes;

private:
    void listen();
    QPoint in_window(QPoint at) const;

    QWidget *pressed_ = nullptr; // whose content the points are in
    QPoint pointer_;
    std::vector<std::string> heard_;
};

inline Rgb rgb_at(const QImage &image, int x, int y)
{
    return image.pixel(x, y) & kRgbMask;
}
