/*
 * Shows the edit in a ruler, a film strip and lanes, which share one playhead and one view in TB,
 * with a scroller and a zoom slider that work on the same view. What the user does in them either
 * changes TB, after which tracks and controls are brought into line with it, or goes to an App_
 * function followed by a refresh. A changed edit arrives through the refresh_ methods, of which
 * refresh_ruler() must run first because it also updates TB.
 */
#include "ui/mainwindow/timeline_area.h"

#include "app/cache_work.h"
#include "app/edit.h"
#include "model/log.h"
#include "model/timetext.h"
#include "platform/clock.h"
#include "ui/common/fields.h"
#include "ui/common/text.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/rows.h"
#include "ui/mainwindow/selection.h"
#include "ui/mainwindow/window.h"
#include "ui/sidewindows/clipwindow.h"
#include "ui/timeline/callbacks.h"
#include "ui/timeline/filmstrip.h"
#include "ui/timeline/lanes.h"
#include "ui/timeline/ruler.h"

#include <QBoxLayout>
#include <QScrollBar>
#include <QSlider>

#include <algorithm>
#include <cinttypes>

// Its times are in microseconds. The MainWindow_ playhead functions use it too.
Timebase TB;

namespace {

// The name column is measured with this number and not with the tracks that exist, so its width
// stays the same as tracks come and go.
constexpr int kWidestTrackNumber = 88;
constexpr int kNameColumnPadding = 14;
constexpr int kPositionWidth = 80;
constexpr const char *kWidestPosition = " 0:00:00:00 ";
constexpr int kScrollStepPx = 16;
constexpr int kZoomPageLevels = 3;

int name_column_width(const QFontMetrics &font)
{
    return kNameColumnPadding +
           std::max({font.horizontalAdvance(ui_text(Msg::VideoTrack, kWidestTrackNumber)),
                     font.horizontalAdvance(ui_text(Msg::AudioTrack, kWidestTrackNumber)),
                     font.horizontalAdvance(ui_text(Msg::Result))});
}

// The slider runs against the zoom levels: its right end is level 0, the deepest zoom. This turns
// either into the other.
int reversed_level(int level)
{
    // With 10 levels, level 3 gives position 10 - 1 - 3 = 6, and position 6 gives level 3 again.
    return ZT_ViewZoomLevels(&TB.view) - 1 - level;
}

void drag_range(int64_t start, int64_t end, bool done)
{
    // The range is stored at every step of the drag, with just a redraw of the tracks. The full
    // refresh waits for the end, when `done` is true.
    App_SetRange(start, end);
    Timebase_Redraw(&TB);
    if (done)
        MainWindow_Refresh();
}

void select_clip(int clip, int track)
{
    select_clip_at(clip);
    SelectedTrack = track;
    // The edit itself is unchanged, so the lighter show_selection() will do. It reads the
    // selection, which must be stored by now.
    show_selection();
}

void open_clip_settings(int clip, int track)
{
    select_clip(clip, track);
    ClipWindow_Open();
}

void trim_clip(int clip, int64_t in, int64_t out)
{
    App_TrimClip(clip, in, out);
    // Runs whether or not the trim was accepted, so the lanes show the clip as the edit now has
    // it.
    MainWindow_Refresh();
}

void move_clip(int clip, int track, int64_t start)
{
    const int64_t began = Clock_Ms();
    // A negative track stands for one past the last: with 3 tracks, indexes 0 to 2, it passes 3.
    const int moved = App_MoveClipTo(clip, track < 0 ? App.timeline.ntracks : track, start);
    ZT_Log(ZT_LogLevel::Debug, "gui", "move: %" PRId64 " ms", Clock_Ms() - began);
    // The move may give the clip another index, and `track` may have been negative, so both parts
    // of the selection are taken from the result. A failed move leaves the selection alone.
    if (moved >= 0) {
        select_clip_at(moved);
        SelectedTrack = App.timeline.clips[moved].track;
    }
    MainWindow_Refresh();
}

} // namespace

TimelineArea::TimelineArea()
    : ruler_(new RulerClass), filmstrip_(new FilmstripClass), lanes_(new LanesClass),
      scroller_(new QScrollBar(Qt::Horizontal)), position_(new TextLine(Msg::HintPlayhead)),
      zoom_(new QSlider(Qt::Horizontal))
{
    // TB must be initialised before set_up_tracks() attaches the tracks to it.
    Timebase_Init(&TB, kFilmCellWidth);
    set_up_tracks();
    set_up_controls();
    lay_out();
}

void TimelineArea::set_up_track(TrackClass *track, const char *name, Msg hint)
{
    describe(track, name, hint);
    track->set_timebase(&TB);
    track->set_timeline(&App.timeline);
    // The same inset for each track keeps a given time at the same x in all of them.
    track->set_inset(name_column_width(fontMetrics()));
    Timebase_Attach(&TB, track);
    // A change made in one track reaches the others and the controls through follow_timebase().
    connect(track, &TrackClass::playhead_moved, this, &TimelineArea::follow_timebase);
    connect(track, &TrackClass::view_changed, this, &TimelineArea::follow_timebase);
    connect(track, &TrackClass::range_dragged, drag_range);
}

void TimelineArea::set_up_tracks()
{
    set_up_track(ruler_, "ruler", Msg::HintRuler);

    set_up_track(filmstrip_, "filmstrip", Msg::HintFilmstrip);
    filmstrip_->set_label(ui_text(Msg::Result));
    filmstrip_->set_empty_text(ui_text(Msg::FilmstripEmpty));
    filmstrip_->set_draw_hook(draw_thumb);

    set_up_track(lanes_, "lanes", Msg::HintLanes);
    lanes_->set_empty_text(ui_text(Msg::LanesEmpty));
    lanes_->set_hint(ui_text(Msg::LanesEmpty));
    lanes_->set_wave_hook(draw_wave);
    connect(lanes_, &LanesClass::selection_changed, select_clip);
    connect(lanes_, &LanesClass::clip_double_clicked, open_clip_settings);
    connect(lanes_, &LanesClass::clip_trimmed, trim_clip);
    connect(lanes_, &LanesClass::clip_moved, move_clip);
    setFocusProxy(lanes_);
}

void TimelineArea::set_up_controls()
{
    describe(scroller_, "scroller", Msg::HintScroller);
    scroller_->setSingleStep(kScrollStepPx);
    connect(scroller_, &QScrollBar::valueChanged, [](int top) {
        // The scroller counts pixels and `zoom` is the time that one pixel covers: at 10000
        // microseconds a pixel, position 50 starts the view at 500000, half a second.
        ZT_ViewSetStart(&TB.view, top * TB.view.zoom);
        Timebase_Redraw(&TB);
    });

    position_->setObjectName("playhead");
    position_->put_in_box();
    position_->setAlignment(Qt::AlignCenter);
    // A fixed width keeps the row still while the digits change.
    position_->setFixedWidth(
        std::max(kPositionWidth, fontMetrics().horizontalAdvance(kWidestPosition)));

    describe(zoom_, "zoom", Msg::HintZoom);
    zoom_->setPageStep(kZoomPageLevels);
    connect(zoom_, &QSlider::valueChanged, this, &TimelineArea::zoom_to);
}

// The widgets were made without a parent. The layouts give them to the frame and to this area,
// which then delete them.
void TimelineArea::lay_out()
{
    auto *frame = new QFrame;
    frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto *tracks = new QVBoxLayout(frame);
    tracks->setContentsMargins({});
    tracks->setSpacing(0);
    tracks->addWidget(ruler_);
    tracks->addWidget(filmstrip_);
    // Only the lanes stretch, so they take the spare height.
    tracks->addWidget(lanes_, 1);
    tracks->addWidget(scroller_);

    auto *playhead_row = new QHBoxLayout;
    add_labelled(playhead_row, Msg::Playhead, position_);
    add_labelled(playhead_row, Msg::Zoom, zoom_);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins({});
    layout->addWidget(frame, 1);
    layout->addLayout(playhead_row);
}

void TimelineArea::refresh_ruler()
{
    Timebase_SetTimeline(&TB, &App.timeline);
    ruler_->set_timeline(&App.timeline);
}

void TimelineArea::refresh_filmstrip()
{
    filmstrip_->set_show_thumbs(App_ThumbsEnabled());
    filmstrip_->set_timeline(&App.timeline);
}

void TimelineArea::refresh_lanes()
{
    lanes_->set_selection(selected_index(), SelectedTrack);
    lanes_->set_timeline(&App.timeline);
}

void TimelineArea::sync_controls()
{
    // Without a frame length the position is shown in steps of a tenth of a second.
    const int64_t step = TB.frame > 0 ? TB.frame : kTenthUs;
    position_->show_text(ZT_FormatTimecode(TB.playhead, step, TB.frame, Locale_DecimalPoint()));

    sync_scroller();

    // Both setMaximum() and setValue() can change the slider's value, and the signal would come
    // back through zoom_to() as if the user had moved it.
    const QSignalBlocker not_the_user(zoom_);
    const int levels = ZT_ViewZoomLevels(&TB.view);
    zoom_->setMaximum(levels - 1);
    zoom_->setValue(reversed_level(ZT_ViewZoomLevel(&TB.view)));
    // With a single level the slider's range is 0 to 0, which leaves nothing to choose.
    zoom_->setEnabled(levels > 1);
}

void TimelineArea::sync_scroller()
{
    const QSignalBlocker not_the_user(scroller_);
    // The range is the part that does not fit: 3000 pixels in a view of 800 give a maximum of
    // 2200, and an edit narrower than the view gives 0.
    scroller_->setMaximum(std::max(0, ZT_ViewTotalPx(&TB.view) - TB.view.width));
    scroller_->setPageStep(TB.view.width);
    scroller_->setValue(ZT_ViewStartPx(&TB.view));
    scroller_->setEnabled(TB.view.length > 0);
}

void TimelineArea::zoom_to(int position)
{
    const int level = reversed_level(position);
    if (level == ZT_ViewZoomLevel(&TB.view))
        return;
    Timebase_SetZoomLevel(&TB, level);
    Timebase_Redraw(&TB);
    // Another zoom changes the total width and may shift the start, so the scroller is set again.
    // The zoom slider already stands where the user put it.
    sync_scroller();
}

void TimelineArea::follow_timebase()
{
    Timebase_Redraw(&TB);
    sync_controls();
}

void TimelineArea::redraw_filmstrip()
{
    // Only asks for a repaint, which Qt does later, so several calls in quick succession may be
    // painted once.
    filmstrip_->update();
}

void TimelineArea::redraw_lanes()
{
    lanes_->update();
}

int TimelineArea::track_at(QPoint in_window) const
{
    // The point comes in the window's coordinates, as a drop gives it. mapFrom() requires an
    // ancestor of the lanes, which window() is.
    return lanes_->track_at(lanes_->mapFrom(window(), in_window));
}
