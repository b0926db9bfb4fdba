/*
 * Builds the edit that the timeline tests share, shows it in a real window and turns pointer input
 * and widget signals into calls and strings that a test can use. TimelineEdit fills the global
 * timeline and the timebase first; TimelineWidgets then stacks the three widgets over them. Input
 * is sent to the window, so Qt finds the widget under the pointer, while the last pressed or
 * hovered widget sets the origin of the points. Signals are only noted until heard() collects
 * them.
 */
#include "ui/timeline_rig.h"

#include "ui/gui.h"

#include <QTest>
#include <QVBoxLayout>

#include <utility>

TimelineEdit::TimelineEdit()
{
    // The timeline is global and outlives the fixture, so it is initialised again for each test.
    // Sources, tracks and clips are numbered in the order they are added, and the tests rely on
    // those numbers.
    ZT_TimelineInit(tl);
    ZT_TimelineAddSource(tl, "/films/harbour.mp4", 6000, true, true);
    ZT_TimelineAddSource(tl, "/films/gulls.mp4", 6000, true, false);
    ZT_TimelineAddSource(tl, "/films/waves.wav", 6000, false, true);
    tl->rate_num = 25;
    tl->rate_den = 1;
    for (const auto kind : {ZT_TrackKind::Video, ZT_TrackKind::Video, ZT_TrackKind::Audio})
        ZT_TimelineAddTrack(tl, kind);
    // The times are in point, out point and start: 2000 to 4000 ms of the source, placed at 1000
    // ms, fills columns 100-299.
    ZT_TimelineAddClip(tl, 0, kMovie, 2000, 4000, 1000);
    ZT_TimelineAddClip(tl, 0, kSilentMovie, 0, 1000, 5000);
    ZT_TimelineAddClip(tl, 1, kSilentMovie, 0, 1000, 2000);
    ZT_TimelineAddClip(tl, 2, kSound, 0, 3000, 0);

    Timebase_Init(&tb, kFilmCellWidth);
    Timebase_SetWidth(&tb, kViewWidth);
    Timebase_SetTimeline(&tb, tl);
    ZT_ViewSetZoom(&tb.view, kZoom, 0);
}

TimelineWidgets::TimelineWidgets()
{
    // Qt needs its application object before the first widget is created.
    start_gui();
    window = std::make_unique<QWidget>();
    ruler = new RulerClass;
    film = new FilmstripClass;
    lanes = new LanesClass;
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins({});
    layout->setSpacing(0);
    // Adding a widget to the layout makes the window its parent, so the window deletes it and the
    // raw pointers are valid only as long as the window. The list's type is spelled out because
    // the three pointers differ in type.
    for (TrackClass *widget : std::initializer_list<TrackClass *>{ruler, film, lanes}) {
        layout->addWidget(widget);
        widget->set_inset(kInset);
        widget->set_timebase(&tb);
        Timebase_Attach(&tb, widget);
    }
    window->resize(kInset + kViewWidth,
                   ruler->sizeHint().height() + film->sizeHint().height() + kLanesHeight);
    show_window(window.get());
    refresh();
    // Connected last, so that signals sent during the setup are not noted.
    listen();
}

void TimelineWidgets::listen()
{
    // Appends each value after a space, giving lines such as "range 1500 4500". The slots hold
    // copies of this lambda and through it the fixture, so the widgets must go before heard_ does.
    const auto note = [this](std::string line, auto... values) {
        ((line += " " + std::to_string(values)), ...);
        heard_.push_back(line);
    };
    for (TrackClass *widget : std::initializer_list<TrackClass *>{ruler, film, lanes}) {
        QObject::connect(widget, &TrackClass::playhead_moved, [=](int64_t ms, bool done) {
            note(done ? "playhead done" : "playhead", ms);
        });
        QObject::connect(widget, &TrackClass::range_dragged,
                         [=](int64_t start, int64_t end, bool done) {
                             note(done ? "range done" : "range", start, end);
                         });
        QObject::connect(widget, &TrackClass::view_changed, [=] { note("view"); });
    }
    QObject::connect(lanes, &LanesClass::selection_changed,
                     [=](int clip, int track) { note("select", clip, track); });
    QObject::connect(lanes, &LanesClass::clip_double_clicked,
                     [=](int clip, int track) { note("open", clip, track); });
    QObject::connect(lanes, &LanesClass::clip_trimmed,
                     [=](int clip, int64_t in, int64_t out) { note("trim", clip, in, out); });
    QObject::connect(lanes, &LanesClass::clip_moved,
                     [=](int clip, int track, int64_t start) { note("move", clip, track, start); });
}

std::vector<std::string> TimelineWidgets::heard()
{
    return std::exchange(heard_, {});
}

void TimelineWidgets::refresh()
{
    Timebase_SetTimeline(&tb, tl);
    for (TrackClass *widget : std::initializer_list<TrackClass *>{ruler, film, lanes})
        widget->set_timeline(tl);
}

LaneRow TimelineWidgets::row(int track, RowType type) const
{
    // Uses the lanes' own font height, so the rows match what is painted whatever the font. A
    // missing row fails the test without ending it, and the caller goes on with an empty row.
    const LaneRows rows = make_rows(tl, lanes->fontMetrics().height());
    for (const LaneRow &row : rows.all()) {
        if (row.track == track && row.type == type)
            return row;
    }
    ADD_FAILURE() << "track " << track << " has no such row";
    return {};
}

int TimelineWidgets::y_of(int track) const
{
    const bool video = tl->tracks[track].kind == ZT_TrackKind::Video;
    const LaneRow first = row(track, video ? RowType::Picture : RowType::Audio);
    return first.y + first.height / 2;
}

QPoint TimelineWidgets::in_window(QPoint at) const
{
    // Needs pressed_, so press() or hover() has to come before move(). With the inset of 80,
    // column 152 becomes x = 232 in the window.
    return pressed_->mapToParent(at + QPoint(kInset, 0));
}

void TimelineWidgets::press(QWidget *widget, QPoint at, Qt::MouseButton button)
{
    pressed_ = widget;
    pointer_ = in_window(at);
    QTest::mousePress(window->windowHandle(), button, {}, pointer_);
}

void TimelineWidgets::move(QPoint at)
{
    // The point still counts from the pressed widget, even when it lies outside it, and is kept
    // because release() happens wherever the pointer was last.
    pointer_ = in_window(at);
    QTest::mouseMove(window->windowHandle(), pointer_);
}

void TimelineWidgets::hover(QWidget *widget, QPoint at)
{
    pressed_ = widget;
    move(at);
}

void TimelineWidgets::release(Qt::MouseButton button)
{
    QTest::mouseRelease(window->windowHandle(), button, {}, pointer_);
}

void TimelineWidgets::click(QWidget *widget, QPoint at)
{
    press(widget, at);
    release();
}

void TimelineWidgets::double_click(QWidget *widget, QPoint at)
{
    pressed_ = widget;
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, in_window(at));
}

void TimelineWidgets::drag(QWidget *widget, QPoint from, QPoint to)
{
    press(widget, from);
    move(to);
    release();
}

QImage TimelineWidgets::content_of(QWidget *widget) const
{
    // Cutting off the inset makes x in the image equal to the view column. Each call paints the
    // widget again and so runs its draw hooks.
    return widget->grab(widget->rect().adjusted(kInset, 0, 0, 0)).toImage();
}
