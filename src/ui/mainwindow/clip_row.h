// The selected clip's name, with what is done to it, and its four times.
#pragma once

#include "ui/common/clip_settings.h"

#include <QWidget>

class TextLine;

class ClipRow : public QWidget {
public:
    // Return in a field hands the keyboard to `after_typing`.
    explicit ClipRow(QWidget *after_typing);

    // -1 for none.
    void update_clip_fields(int clip);

private:
    TextLine *name_;
    TimingFields fields_;
};
