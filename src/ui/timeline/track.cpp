/*
 * Carries what the timeline widgets share: painting the background, label, range and playhead, and
 * turning Qt's mouse events into begin_drag, continue_drag and end_drag. dragging_ says whether a
 * drag is on, and finish_drag is the one way from there to end_drag, for a release as for an
 * interruption. Subclasses override the steps and fall back on the ones here, which drag the
 * playhead or, on the ruler, a flag. The view and playhead live in the shared Timebase, so a
 * change here concerns the other widgets and is signalled.
 */
#include "ui/timeline/track.h"

#include <QMouseEvent>

#include <cmath>

namespace {

constexpr Rgb kPlayheadColor = 0xe24b4a;
constexpr int kLabelMargin = 2;

// After these, the release of the button may never arrive.
bool takes_pointer_away(QEvent::Type type)
{
    return type == QEvent::FocusOut || type == QEvent::WindowDeactivate ||
           type == QEvent::WindowBlocked || type == QEvent::Hide || type == QEvent::EnabledChange;
}

} // namespace

TrackClass::TrackClass(TrackKind kind, QWidget *parent) : QWidget(parent), kind_(kind)
{
    // A click takes the focus out of a text field, so that the window's plain keys work again.
    setFocusPolicy(Qt::ClickFocus);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setSizePolicy(QSizePolicy::Expanding,
                  kind == TrackKind::Lanes ? QSizePolicy::Expanding : QSizePolicy::Fixed);
}

void TrackClass::set_timebase(Timebase *timebase)
{
    // Comes before the new time base is set, because end_drag still works on the one that the drag
    // began with.
    finish_drag(DragEnd::Interrupted);
    timebase_ = timebase;
    apply_width();
}

void TrackClass::set_timeline(const ZT_Timeline *timeline)
{
    // The same pointer may stand for a changed edit; the drag then goes on, and a subclass can
    // judge whether it still fits.
    if (timeline != timeline_)
        finish_drag(DragEnd::Interrupted);
    timeline_ = timeline;
    update();
}

void TrackClass::set_inset(int inset)
{
    inset_ = inset;
    apply_width();
}

void TrackClass::set_label(const QString &label)
{
    label_ = label;
    update();
}

void TrackClass::set_empty_text(const QString &text)
{
    empty_text_ = text;
    update();
}

int64_t TrackClass::playhead_ms() const
{
    return timebase_ ? timebase_->playhead / kUsPerMs : 0;
}

bool TrackClass::has_content() const
{
    return timebase_ && timeline_ && timebase_->view.length > 0;
}

void TrackClass::resizeEvent(QResizeEvent *)
{
    apply_width();
}

void TrackClass::apply_width()
{
    update();
    // Until a layout has placed the widget, its width is only Qt's guess.
    if (!timebase_ || !testAttribute(Qt::WA_Resized) || timebase_->view.width == width() - inset_)
        return;
    // Reached only when the width differs, so that widgets of one width on the same time base set
    // it once.
    Timebase_SetWidth(timebase_, width() - inset_);
    Q_EMIT view_changed();
}

// ---- Drawing

void TrackClass::paintEvent(QPaintEvent *)
{
    Canvas canvas(this);
    Track_SetPen(&canvas, Pen::Background);
    Track_Fill(&canvas, canvas.bounds);
    if (!timebase_)
        return;

    Track_SetPen(&canvas, Pen::Text);
    Track_Text(&canvas, kLabelMargin, Track_TextTop(&canvas, canvas.bounds),
               inset_ - 2 * kLabelMargin, label_);
    const Box content = canvas.bounds.columns(inset_, canvas.bounds.x1);
    if (!has_content()) {
        Track_CentredText(&canvas, content, empty_text_);
        return;
    }
    draw_content(&canvas, content);
    draw_marks(&canvas, content);
}

void TrackClass::draw_marks(Canvas *canvas, const Box &content) const
{
    const ZT_View *view = &timebase_->view;
    // While a flag is dragged, its range is taken from here, since the edit has it only if a slot
    // has stored it.
    const MarkedRange range = dragged_flag_ ? dragged_range_ : marked_range(timeline_);
    if (kind_ == TrackKind::Ruler)
        draw_range_flags(canvas, content, view, range);
    else if (kind_ == TrackKind::Filmstrip)
        draw_range_lines(canvas, content, view, range);

    // A playhead left of the view is skipped, as it would be painted over the name column.
    if (const int64_t x = content.x0 + ZT_ViewTimeToX(view, timebase_->playhead); x >= content.x0) {
        Track_SetRGB(canvas, kPlayheadColor);
        Track_Fill(canvas, content.columns(x, x + 1));
    }
}

// ---- From the pointer's events to the steps of a drag

bool TrackClass::event(QEvent *event)
{
    if (takes_pointer_away(event->type()))
        finish_drag(DragEnd::Interrupted);
    return QWidget::event(event);
}

// Qt sends a double click here too, in place of its second press.
void TrackClass::mousePressEvent(QMouseEvent *event)
{
    // Other buttons do nothing, not even to a drag that is on. A right press ends one, and so does
    // a left press, whose earlier release must have been lost.
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
        return;
    finish_drag(DragEnd::Interrupted);
    if (event->button() == Qt::LeftButton && has_content()) {
        follow(event);
        // dragging_ is still false during begin_drag, so a slot that it signals can refresh this
        // widget without end_drag being called for a drag that has not begun.
        dragging_ = begin_drag(pointer_, event->type() == QEvent::MouseButtonDblClick);
        // A move without the button then shows that its release was lost.
        setMouseTracking(dragging_ || watching_);
    }
}

void TrackClass::mouseMoveEvent(QMouseEvent *event)
{
    // Ends the drag before follow() moves pointer_, so that it stops at the last place seen with
    // the button down. The same event then goes on to hover.
    if (!event->buttons().testFlag(Qt::LeftButton))
        finish_drag(DragEnd::Interrupted);
    follow(event);
    if (dragging_)
        continue_drag(pointer_);
    else if (watching_)
        hover(pointer_);
}

void TrackClass::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Here the position is taken first: the place of the release is part of the drag.
    follow(event);
    finish_drag(DragEnd::Released);
}

// With an inset of 60, a pointer at 75.7 becomes 15. Positions in the name column come out
// negative, which begin_drag relies on.
void TrackClass::follow(const QMouseEvent *event)
{
    // On a scaled screen the pointer lies between pixels; rounding would pick the next one.
    pointer_ = {static_cast<int>(std::floor(event->position().x())) - inset_,
                static_cast<int>(std::floor(event->position().y()))};
}

void TrackClass::finish_drag(DragEnd how)
{
    if (!dragging_)
        return;
    // Cleared before end_drag, because its signals may lead back here through a refresh, and the
    // drag must not end twice.
    dragging_ = false;
    setMouseTracking(watching_);
    end_drag(pointer_, how);
}

void TrackClass::watch_pointer()
{
    watching_ = true;
    setMouseTracking(true);
}

// ---- Dragging the playhead and the flags

bool TrackClass::begin_drag(QPoint at, bool)
{
    if (at.x() < 0)
        return false;
    // On a ruler 40 high this covers rows 25 to 39. A press there that misses both flags goes on
    // to move the playhead.
    if (kind_ == TrackKind::Ruler && at.y() >= height() - kFlagRows) {
        dragged_range_ = marked_range(timeline_);
        dragged_flag_ = flag_at(&timebase_->view, dragged_range_, at.x());
        if (dragged_flag_)
            return true;
    }
    move_playhead(at.x());
    update();
    // Signalled even when the press left the playhead where it was; continue_drag signals only
    // changes.
    Q_EMIT playhead_moved(playhead_ms(), false);
    return true;
}

void TrackClass::continue_drag(QPoint at)
{
    if (dragged_flag_) {
        const MarkedRange range =
            drag_flag(timebase_, timeline_, dragged_range_, *dragged_flag_, at.x());
        if (range == dragged_range_)
            return;
        dragged_range_ = range;
        update();
        Q_EMIT range_dragged(range.start, range.end, false);
    } else if (move_playhead(at.x())) {
        update();
        Q_EMIT playhead_moved(playhead_ms(), false);
    }
}

// However it ends, what was dragged so far stands: the window has been following it all along.
void TrackClass::end_drag(QPoint, DragEnd)
{
    if (!dragged_flag_) {
        Q_EMIT playhead_moved(playhead_ms(), true);
        return;
    }
    // From here on the range is read from the edit again. update() only queues the paint, so a
    // directly connected slot can store the new range before it is drawn.
    dragged_flag_.reset();
    update();
    Q_EMIT range_dragged(dragged_range_.start, dragged_range_.end, true);
}

bool TrackClass::move_playhead(int x)
{
    const int64_t before = timebase_->playhead;
    const int64_t t = ZT_ViewXToTime(&timebase_->view, x);
    Timebase_SetPlayhead(timebase_, timebase_->frame > 0 ? t - t % timebase_->frame : t);
    // Compared after the clamping, so dragging on past either end of the view's length reports no
    // further change.
    return timebase_->playhead != before;
}
