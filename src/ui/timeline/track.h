// What the ruler, the film strip and the lanes have in common: the background, the name column,
// the marked range and the playhead, and dragging the last two.
//
// The widgets never change the edit: they change the time base and signal what the user did. Times
// in signals are milliseconds. A slot may change the edit and refresh the widget that signalled.
#pragma once

#include "ui/timeline/canvas.h"
#include "ui/timeline/range_flags.h"
#include "ui/timeline/timebase.h"

#include <QWidget>

#include <optional>

enum class TrackKind {
    Lanes,     // does not show the range
    Filmstrip, // shows its lines
    Ruler,     // shows its flags too, and lets them be dragged
};

class TrackClass : public QWidget {
    Q_OBJECT

public:
    // Each setter repaints. The time base and the edit are the caller's and outlive the widget.
    void set_timebase(Timebase *timebase);
    // Call it again whenever the edit may have changed.
    virtual void set_timeline(const ZT_Timeline *timeline);
    // The width of the name column, and its text.
    void set_inset(int inset);
    void set_label(const QString &label);
    // Shown while the edit is empty.
    void set_empty_text(const QString &text);

    int64_t playhead_ms() const;

Q_SIGNALS:
    // In both, `done` is true once, when the drag ends.
    void playhead_moved(int64_t ms, bool done);
    void range_dragged(int64_t start, int64_t end, bool done);
    // This widget scrolled, lengthened or resized the view; the others have to follow.
    void view_changed();

protected:
    static constexpr int kMinimumWidth = 64;
    static constexpr int kNominalWidth = 400;

    TrackClass(TrackKind kind, QWidget *parent);

    Timebase *timebase() const { return timebase_; }
    const ZT_Timeline *timeline() const { return timeline_; }
    int inset() const { return inset_; }
    // Whether there is a time base and an edit with something in it.
    bool has_content() const;

    // Draws what lies right of the name column. Called only while has_content().
    virtual void draw_content(Canvas *canvas, const Box &content) = 0;

    // The steps of a drag with the left button. Positions count from the content's top left corner.
    enum class DragEnd {
        Released,
        Interrupted, // by the right button, or by losing the pointer or the focus
    };
    // Called only while has_content(). Returns whether a drag has begun.
    virtual bool begin_drag(QPoint at, bool double_click);
    virtual void continue_drag(QPoint at);
    virtual void end_drag(QPoint at, DragEnd how);
    // Where the pointer goes without a drag, once watch_pointer() has been called; also when there
    // is nothing to show.
    virtual void hover(QPoint) {}
    void watch_pointer();

    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

    // Where the pointer was last seen, as the steps of a drag get it.
    QPoint pointer() const { return pointer_; }
    // Does nothing unless a drag is on.
    void finish_drag(DragEnd how);

private:
    void follow(const QMouseEvent *event);
    void apply_width();
    bool move_playhead(int x);
    void draw_marks(Canvas *canvas, const Box &content) const;

    TrackKind kind_;
    Timebase *timebase_ = nullptr;
    const ZT_Timeline *timeline_ = nullptr;
    int inset_ = 0;
    QString label_, empty_text_;

    bool dragging_ = false;
    bool watching_ = false; // the pointer also without a drag
    QPoint pointer_;
    std::optional<RangeFlag> dragged_flag_; // none while the playhead is dragged
    MarkedRange dragged_range_;
};
