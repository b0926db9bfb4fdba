// The time scale above the timeline, with the flags of the marked range.
#pragma once

#include "ui/timeline/track.h"

class RulerClass : public TrackClass {
public:
    explicit RulerClass(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void draw_content(Canvas *canvas, const Box &content) override;
};
