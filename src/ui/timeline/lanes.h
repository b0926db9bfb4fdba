// One lane for each track, in which clips are selected, trimmed and moved.
#pragma once

#include "ui/timeline/lane_drag.h"
#include "ui/timeline/lane_layout.h"
#include "ui/timeline/lane_paint.h"
#include "ui/timeline/track.h"

#include <QTimer>

class LanesClass : public TrackClass {
    Q_OBJECT

public:
    // What track_at answers in place of a track.
    static constexpr int kNoTrack = -1;
    static constexpr int kOutside = -2;

    explicit LanesClass(QWidget *parent = nullptr);

    // A drag goes on unless its own clip has changed.
    void set_timeline(const ZT_Timeline *timeline) override;
    // -1 for none. Signals nothing.
    void set_selection(int clip, int track);
    // Shown below the rows when there is room.
    void set_hint(const QString &hint);
    // Without a hook, sound is drawn as a line.
    void set_wave_hook(WaveDrawHook hook);

    int selected_clip() const { return selected_clip_; }
    int selected_track() const { return selected_track_; }
    // The track under a point in this widget's coordinates.
    int track_at(QPoint point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void selection_changed(int clip, int track);
    void clip_double_clicked(int clip, int track);
    void clip_trimmed(int clip, int64_t in, int64_t out);
    // `track` may be kNewTrack. The rules for dropping have not been applied to `start`.
    void clip_moved(int clip, int track, int64_t start);

protected:
    void draw_content(Canvas *canvas, const Box &content) override;
    bool begin_drag(QPoint at, bool double_click) override;
    void continue_drag(QPoint at) override;
    void end_drag(QPoint at, DragEnd how) override;
    void hover(QPoint at) override;

private:
    // What a press at that point of the content would take, if a clip.
    std::optional<ClipHit> hit_at(QPoint at) const;
    void show_pointer(std::optional<ClipPart> part);
    bool press_clip(ClipHit hit, QPoint at, bool double_click);
    bool drop_stale_drag();
    void drag_to(QPoint at);
    void scroll_at_edge();
    void follow_view();

    int selected_clip_ = -1, selected_track_ = -1;
    int last_clicked_clip_ = -1;
    QString hint_;
    WaveDrawHook wave_hook_;
    LaneDrag drag_; // idle while the playhead is dragged
    QTimer scroll_timer_;
};
