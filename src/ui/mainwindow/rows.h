// Putting widgets into the main window's rows.
#pragma once

#include "ui/common/text.h"

#include <QBoxLayout>
#include <QLabel>

inline void describe(QWidget *widget, const char *object_name, Msg hint)
{
    widget->setObjectName(object_name);
    widget->setToolTip(tool_tip(hint));
}

// A label that follows another widget stands off from that, so it reads as belonging to its own.
inline void add_labelled(QHBoxLayout *row, Msg text, QWidget *widget, int stretch = 0)
{
    constexpr int kGapBeforeLabel = 4;
    if (row->count() > 0)
        row->addSpacing(kGapBeforeLabel);
    auto *label = new QLabel(ui_text(text));
    label->setTextFormat(Qt::PlainText);
    row->addWidget(label);
    row->addWidget(widget, stretch);
    widget->setAccessibleName(label->text());
}
