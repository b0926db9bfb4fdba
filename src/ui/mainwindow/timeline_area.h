// The ruler, the film strip and the lanes over their scroller, with the playhead's time and the
// zoom slider below. It turns what the user does there into operations on the edit.
#pragma once

#include "app/messages.h"
#include "ui/timeline/timebase.h"

#include <QWidget>

class FilmstripClass;
class LanesClass;
class QScrollBar;
class QSlider;
class RulerClass;
class TextLine;
class TrackClass;

// The one time base of the three timeline widgets.
extern Timebase TB;

class TimelineArea : public QWidget {
public:
    TimelineArea();

    // The steps of a refresh, in their order.
    void refresh_ruler();
    void refresh_filmstrip();
    void refresh_lanes();
    // Brings the playhead's time, the scroller and the zoom slider in step with the time base.
    void sync_controls();

    // Shows a time base that has been changed.
    void follow_timebase();
    void redraw_filmstrip();
    void redraw_lanes();
    // The track under a point of the window; negative for none.
    int track_at(QPoint in_window) const;

private:
    void set_up_track(TrackClass *track, const char *name, Msg hint);
    void set_up_tracks();
    void set_up_controls();
    void lay_out();
    void zoom_to(int position);
    void sync_scroller();

    RulerClass *ruler_;
    FilmstripClass *filmstrip_;
    LanesClass *lanes_;
    QScrollBar *scroller_;
    TextLine *position_;
    QSlider *zoom_;
};
