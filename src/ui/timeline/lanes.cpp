/*
 * Turns presses on the lanes into a selection, a trim or a move of a clip, and hands a press that
 * hits no clip to TrackClass, which drags the playhead. A press on a clip fills drag_; while that
 * is Idle, the steps of a drag go to the base class instead. Pointer moves and the scroll timer
 * both lead to drag_to, which changes drag_ and not the edit: the result leaves as a signal from
 * end_drag. As slots may change the edit during a drag, drag_ is checked against the timeline
 * before it is used again.
 */
#include "ui/timeline/lanes.h"

#include <cstdlib>
#include <tuple>
#include <utility>

namespace {

// Added to the font's height, and to that of three picture rows.
constexpr int kMinimumPadding = 52;
constexpr int kNominalRows = 3;
constexpr int kNominalPadding = 80;

// A pressed clip moves once the pointer is further than this from the press.
constexpr int kPressSlack = 3;
constexpr int kScrollMargin = 24;
// Makes up to 25 scroll steps a second, also while the pointer stands still at the edge.
constexpr int kScrollIntervalMs = 40;

bool left_press(const LaneDrag &drag, QPoint at)
{
    // Either axis is enough by itself: a pointer 3 pixels to the right and 3 down is still
    // pressing, one 4 to the right has left.
    const QPoint way = at - drag.press;
    return std::abs(way.x()) > kPressSlack || std::abs(way.y()) > kPressSlack;
}

// All of a drag that shows.
auto looks_of(const LaneDrag &drag)
{
    // The tuple holds copies, so continue_drag can take one before it changes the drag and compare
    // it afterwards.
    return std::tuple(drag.state, drag.trim_in, drag.trim_out, drag.drop);
}

DragState state_for(ClipPart part)
{
    // A body waits in Pressed so that a plain click moves nothing; an edge trims from the press
    // on, without slack.
    if (part == ClipPart::Body)
        return DragState::Pressed;
    return part == ClipPart::InEdge ? DragState::TrimIn : DragState::TrimOut;
}

// The pointers that desktops show for what a press would do: move the clip, or trim it.
Qt::CursorShape pointer_for(ClipPart part)
{
    return part == ClipPart::Body ? Qt::SizeAllCursor : Qt::SizeHorCursor;
}

} // namespace

LanesClass::LanesClass(QWidget *parent) : TrackClass(TrackKind::Lanes, parent)
{
    scroll_timer_.setInterval(kScrollIntervalMs);
    connect(&scroll_timer_, &QTimer::timeout, this, &LanesClass::scroll_at_edge);
    watch_pointer();
}

void LanesClass::set_timeline(const ZT_Timeline *timeline)
{
    // The base class goes first, because the check below compares the drag with the new timeline.
    TrackClass::set_timeline(timeline);
    drop_stale_drag();
}

void LanesClass::set_selection(int clip, int track)
{
    selected_clip_ = clip;
    selected_track_ = track;
    update();
}

void LanesClass::set_hint(const QString &hint)
{
    hint_ = hint;
    update();
}

void LanesClass::set_wave_hook(WaveDrawHook hook)
{
    wave_hook_ = std::move(hook);
    update();
}

int LanesClass::track_at(QPoint point) const
{
    if (!timeline() || !rect().contains(point))
        return kOutside;
    // Only the height in the widget chooses the row, so a point in the name column finds its track
    // too.
    const std::optional<LaneRow> row =
        row_at(make_rows(timeline(), fontMetrics().height()), point.y());
    return row ? row->track : kNoTrack;
}

QSize LanesClass::sizeHint() const
{
    return {kNominalWidth,
            (fontMetrics().height() + kPictureRowPadding) * kNominalRows + kNominalPadding};
}

QSize LanesClass::minimumSizeHint() const
{
    return {kMinimumWidth, fontMetrics().height() + kMinimumPadding};
}

void LanesClass::draw_content(Canvas *canvas, const Box &content)
{
    // A paint can come between a change of the edit and the refresh that follows it.
    const LaneDrag drag = drag_holds(drag_, timeline()) ? drag_ : LaneDrag();
    draw_lanes({canvas, content, &timebase()->view, timeline(), selected_clip_, selected_track_,
                drag, wave_hook_, hint_});
}

std::optional<ClipHit> LanesClass::hit_at(QPoint at) const
{
    if (!has_content() || timeline()->nclips == 0 || at.x() < 0)
        return std::nullopt;
    // `at` counts from the content's left edge and track_at from the widget's, so the inset is
    // added back.
    return clip_at(&timebase()->view, timeline(), track_at(at + QPoint(inset(), 0)), at.x());
}

// Elsewhere the window's own pointer shows, which is the busy one during a render.
void LanesClass::show_pointer(std::optional<ClipPart> part)
{
    if (part)
        setCursor(pointer_for(*part));
    else
        unsetCursor();
}

void LanesClass::hover(QPoint at)
{
    const std::optional<ClipHit> hit = hit_at(at);
    show_pointer(hit ? std::optional(hit->part) : std::nullopt);
}

bool LanesClass::begin_drag(QPoint at, bool double_click)
{
    if (timeline()->nclips == 0)
        return false;
    if (at.x() < 0) {
        const int track = track_at(at + QPoint(inset(), 0));
        // A press in the name column selects a track and keeps the clip. The maximum turns
        // kOutside (-2) into kNoTrack (-1) and leaves real tracks alone.
        set_selection(selected_clip_, std::max(track, kNoTrack));
        Q_EMIT selection_changed(selected_clip_, selected_track_);
        return false;
    }
    if (const std::optional<ClipHit> hit = hit_at(at))
        return press_clip(*hit, at, double_click);
    return TrackClass::begin_drag(at, double_click);
}

bool LanesClass::press_clip(ClipHit hit, QPoint at, bool double_click)
{
    const int track = timeline()->clips[hit.clip].track;
    set_selection(hit.clip, track);
    const bool on_body = hit.part == ClipPart::Body;
    // Both presses must have hit the body of the same clip; a first press on an edge or on another
    // clip makes this one an ordinary press.
    if (on_body && double_click && last_clicked_clip_ == hit.clip) {
        last_clicked_clip_ = -1;
        Q_EMIT clip_double_clicked(hit.clip, track);
        return false;
    }
    last_clicked_clip_ = on_body ? hit.clip : -1;

    const LaneDrag drag = grab_clip(timebase(), timeline(), hit.clip, state_for(hit.part), at);
    // It stays so for the whole drag, wherever the pointer goes.
    show_pointer(hit.part);
    Q_EMIT selection_changed(hit.clip, track);
    // Set only after the signal: a slot that refreshes this widget still finds drag_ idle, as
    // TrackClass has not marked the drag as begun. If the slot changed the clip, the next step
    // finds that out.
    drag_ = drag;
    timebase()->keep_length = true;
    scroll_timer_.start();
    return true;
}

// Ends the drag of a clip that a script has changed or removed, and returns whether it did.
bool LanesClass::drop_stale_drag()
{
    if (drag_.state == DragState::Idle || drag_holds(drag_, timeline()))
        return false;
    finish_drag(DragEnd::Interrupted);
    // finish_drag has cleared keep_length through end_drag, so the view can shrink again: a 10 s
    // view that the drag stretched to 14 s goes back to the edit's length.
    Timebase_SetTimeline(timebase(), timeline());
    Q_EMIT view_changed();
    return true;
}

void LanesClass::continue_drag(QPoint at)
{
    if (drag_.state == DragState::Idle) {
        TrackClass::continue_drag(at);
        return;
    }
    if (drop_stale_drag())
        return;
    // Taken before the state changes, so that going from Pressed to Moving counts as a visible
    // change.
    const auto before = looks_of(drag_);
    if (drag_.state == DragState::Pressed && left_press(drag_, at))
        drag_.state = DragState::Moving;
    drag_to(at);
    if (make_room(drag_, &timebase()->view, timeline()))
        follow_view();
    else if (looks_of(drag_) != before)
        update();
}

void LanesClass::scroll_at_edge()
{
    if (drop_stale_drag() || !drag_.under_way())
        return;
    // Kept aside, with the scroll on the left of the `||`, so that neither call is skipped when
    // the other has changed the view.
    const bool grew = make_room(drag_, &timebase()->view, timeline());
    if (ZT_ViewEdgeScroll(&timebase()->view, pointer().x(), kScrollMargin) || grew)
        follow_view();
}

// The view has changed under the pointer, which therefore stands on another time.
void LanesClass::follow_view()
{
    drag_to(pointer());
    update();
    Q_EMIT view_changed();
}

void LanesClass::drag_to(QPoint at)
{
    if (drag_.trimming())
        trim_to(&drag_, timebase(), timeline(), at.x());
    else if (drag_.state == DragState::Moving)
        move_to(&drag_, timebase(), timeline(), fontMetrics().height(), at);
}

void LanesClass::end_drag(QPoint at, DragEnd how)
{
    if (drag_.state == DragState::Idle) {
        TrackClass::end_drag(at, how);
        return;
    }
    const bool counts = how == DragEnd::Released && drag_holds(drag_, timeline());
    if (counts)
        drag_to(at);
    // Emptied before the signals below, whose slots may refresh this widget and would otherwise
    // meet a drag that is over. keep_length is cleared early for the same reason: their refresh
    // may shorten the view.
    const LaneDrag drag = std::exchange(drag_, {});
    scroll_timer_.stop();
    timebase()->keep_length = false;
    update();
    hover(at);
    if (!counts)
        return;

    // A click that stayed within the slack gets past both tests, as does an edge brought back to
    // where it was: trimmed times equal to those in `identity` signal nothing.
    if (drag.state == DragState::Moving && drag.drop.fits)
        Q_EMIT clip_moved(drag.clip, drag.drop.track, drag.move_start);
    else if (drag.trim_in != drag.identity.in || drag.trim_out != drag.identity.out)
        Q_EMIT clip_trimmed(drag.clip, drag.trim_in, drag.trim_out);
}
