/*
 * Builds and refreshes the row that describes one clip: a summary line followed by labelled time
 * fields. The constructor lays the widgets out once; update_clip_fields then fills the summary and
 * the fields from App.timeline for the same clip index, so the two agree.
 */
#include "ui/mainwindow/clip_row.h"

#include "app/state.h"
#include "model/path.h"
#include "ui/common/fields.h"
#include "ui/mainwindow/rows.h"

#include <string>

namespace {

constexpr int kTimeLength = 22;
constexpr const char *kNoInPoint = "-";
// A field has at least the room for this, and grows to its usual width along with the name.
constexpr const char *kShortTime = " 0:00.000 ";
constexpr int kNameStretch = 3;

// "beach.mp4: Letterbox, fade, Dissolve"
std::string clip_summary(const ZT_Clip *clip)
{
    std::string text = ZT_PathFile(App.timeline.sources[clip->source].path.c_str());
    // The first piece follows a colon and later ones a comma. A clip with nothing to report stays
    // a bare file name, without a trailing separator.
    const char *separator = ": ";
    const auto append = [&](std::string_view piece) {
        text.append(separator).append(piece);
        separator = ", ";
    };

    if (const ZT_FitResult fit = fit_result(clip); fit != ZT_FitResult::AsItIs)
        append(ZT_Str(fit_result_label(fit)));
    for (const ZT_Effect &effect : ZT_Effects(clip))
        append(effect.module);
    if (clip->crossfade > 0) {
        // A negative index means the clip's kind is not in XfadeKinds; its own name is then shown
        // instead of a catalog label.
        const int kind = crossfade_kind_index(clip);
        append(kind >= 0 ? ZT_Str(XfadeKinds[kind].label) : ZT_ClipCrossfadeKind(clip));
    }
    return text;
}

} // namespace

ClipRow::ClipRow(QWidget *after_typing)
    : name_(new TextLine(Msg::HintClipName)), fields_(kTimeLength, kNoInPoint)
{
    name_->setObjectName("clip_name");
    name_->put_in_box();
    name_->show_whole(Msg::ClipRowEmpty);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins({});
    // The name line was made without a parent; adding it to this layout gives it to the row, which
    // then deletes it.
    row->addWidget(name_, kNameStretch);
    for (const auto &[label, field] : fields_.rows()) {
        field->setMinimumWidth(fontMetrics().horizontalAdvance(kShortTime));
        field->setMaximumWidth(field->sizeHint().width());
        add_labelled(row, label, field, 1);
        connect(field, &QLineEdit::returnPressed, after_typing, qOverload<>(&QWidget::setFocus));
    }
}

void ClipRow::update_clip_fields(int clip)
{
    // Any negative index shows the empty text; any other must be valid in App.timeline.clips, as
    // it is not checked here.
    name_->show_text(clip < 0 ? ZT_Str(Msg::ClipRowEmpty)
                              : clip_summary(&App.timeline.clips[clip]));
    fields_.show_clip(clip);
}
