/*
 * Shows one effect of a clip at a time, with buttons to step through the effects or remove one,
 * and a fixed set of rows for its parameters. The state is a clip and a position among the effects
 * that are not fades; shown_effect() turns that position into an index in the clip whenever one is
 * needed. show_clip() brings position, title, buttons and rows into line with the timeline, and
 * has to run after each change to either. Edits go out through App_SetEffectParam and
 * App_RemoveEffect.
 */
#include "ui/sidewindows/effect_browser.h"

#include "app/app.h"
#include "app/edit.h"
#include "model/fade.h"
#include "model/module.h"
#include "ui/common/fields.h"
#include "ui/common/numbers.h"
#include "ui/common/text.h"
#include "ui/mainwindow/mainwindow.h"

#include <QGridLayout>
#include <QPushButton>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

constexpr int kLabelStretch = 60;
constexpr int kFieldStretch = 40;

// Their indexes in the clip.
std::vector<int> visible_effects(int clip)
{
    std::vector<int> visible;
    // A clip that is not in the timeline, -1 included, gives an empty list, so callers need no
    // check of their own.
    if (!ZT_TimelineHasClip(&App.timeline, clip))
        return visible;
    const auto effects = ZT_Effects(&App.timeline.clips[clip]);
    // If effects 0 and 2 are fades and 1 and 3 are not, the list is {1, 3}, and position 1 stands
    // for effect 3.
    for (int i = 0; i < std::ssize(effects); ++i) {
        if (effects[i].module != ZT_Module_Fade.name)
            visible.push_back(i);
    }
    return visible;
}

const char *effect_label(const ZT_Effect *effect)
{
    // An unknown module, or one without a label, is shown by its stored name. That pointer belongs
    // to the effect and is good only as long as the effect stays unchanged.
    const ZT_Module *module = ZT_FindModule(effect->module);
    return module && module->label ? module->label : effect->module.c_str();
}

// The module's parameters; of an unknown module, those that the effect stores, without limits.
std::vector<ZT_ModuleParam> params_of(const ZT_Effect *effect)
{
    if (const ZT_Module *module = ZT_FindModule(effect->module))
        return {module->params.begin(), module->params.end()};
    // Infinite limits let the clamping in set_param() pass every finite number through.
    constexpr double kNoLimit = std::numeric_limits<double>::infinity();
    std::vector<ZT_ModuleParam> params;
    // The stored value serves as the default, and the missing label makes show_params() fall back
    // on the name. The names point into the effect, so the list must not outlive it.
    for (const ZT_EffectParam &param : ZT_Params(effect))
        params.push_back({param.name.c_str(), nullptr, -kNoLimit, kNoLimit, param.value});
    return params;
}

QPushButton *button(Msg label, Msg hint, std::function<void()> action)
{
    auto *made = new QPushButton(shortcut_label(label));
    made->setToolTip(tool_tip(hint));
    // After a click, a Space that was meant to play must not remove one more effect.
    made->setFocusPolicy(Qt::TabFocus);
    // The button is also the context object, so the connection and its action go away with it.
    QObject::connect(made, &QPushButton::clicked, made, std::move(action));
    return made;
}

} // namespace

EffectBrowser::EffectBrowser()
    : QGroupBox(literal_label(ui_text(Msg::GroupEffects))), title_(new TextLine(Msg::HintEffect)),
      previous_(button(Msg::ButtonPrevious, Msg::HintPrevious, [this] { step(-1); })),
      next_(button(Msg::ButtonNext, Msg::HintNext, [this] { step(1); })),
      remove_(button(Msg::ButtonRemoveEffect, Msg::HintRemoveEffect, [this] { remove_effect(); }))
{
    title_->show_whole(Msg::NoOtherEffects);
    auto *column = new QVBoxLayout(this);
    column->addWidget(title_);

    auto *buttons = new QHBoxLayout;
    column->addLayout(buttons);
    for (QPushButton *each : {previous_, next_, remove_})
        buttons->addWidget(each, 1);

    auto *grid = new QGridLayout;
    column->addLayout(grid);
    grid->setColumnStretch(0, kLabelStretch);
    grid->setColumnStretch(1, kFieldStretch);
    for (size_t row = 0; row < rows_.size(); ++row) {
        // The action captures the row by value and no effect, since the rows are made once and
        // reused. set_param() finds out which effect is shown when the text arrives.
        rows_[row] = {new TextLine(Msg::HintParam),
                      new Field(Msg::HintParam, kFieldLength,
                                [this, row](const std::string &text) { set_param(row, text); })};
        grid->addWidget(rows_[row].label, static_cast<int>(row), 0);
        grid->addWidget(rows_[row].field, static_cast<int>(row), 1);
    }
    column->addStretch();
}

void EffectBrowser::show_clip(int clip)
{
    if (clip != clip_)
        drop_typing();
    // shown_effect() reads clip_ and position_, so both must be up to date before it is called
    // below.
    clip_ = clip;
    const int count = static_cast<int>(visible_effects(clip).size());
    // The position is kept across refreshes and only pulled back into range: at position 2 of
    // three effects, losing one gives count 2 and position 1. The inner max keeps the upper bound
    // at 0 for an empty list, as std::clamp needs bounds in order.
    position_ = std::clamp(position_, 0, std::max(count - 1, 0));
    if (count > 0) {
        const ZT_Effect *effect = &App.timeline.clips[clip].effects[shown_effect()];
        title_->setText(ui_text(Msg::EffectPosition, effect_label(effect), position_ + 1, count));
    } else {
        title_->setText(ui_text(clip < 0 ? Msg::NoClipSelected : Msg::NoOtherEffects));
    }
    // With no effects the position is 0 and the count 0, so both tests fail and neither button can
    // be used.
    previous_->setEnabled(position_ > 0);
    next_->setEnabled(position_ < count - 1);
    remove_->setEnabled(count > 0);
    show_params();
}

// Its index in the clip, or -1.
int EffectBrowser::shown_effect() const
{
    const std::vector<int> visible = visible_effects(clip_);
    return position_ < std::ssize(visible) ? visible[position_] : -1;
}

void EffectBrowser::show_params()
{
    const int index = shown_effect();
    const ZT_Effect *effect = index >= 0 ? &App.timeline.clips[clip_].effects[index] : nullptr;
    // Without an effect the list is empty, and each row is then blanked by the else branch below.
    const auto params = effect ? params_of(effect) : std::vector<ZT_ModuleParam>();
    for (size_t row = 0; row < rows_.size(); ++row) {
        const auto &[label, field] = rows_[row];
        if (row < params.size()) {
            const ZT_ModuleParam &param = params[row];
            label->show_text(param.label ? param.label : param.name);
            field->show_value(format_number(ZT_EffectGetParam(effect, param.name, param.dflt)));
        } else {
            label->clear();
            field->show_value("", false);
        }
    }
}

// For when another effect takes the place of the one shown.
void EffectBrowser::drop_typing()
{
    for (const ParamRow &row : rows_)
        row.field->drop_typing();
}

void EffectBrowser::step(int by)
{
    // show_clip() drops typed text only when the clip changes, and here it stays the same, so it
    // must be done first. The new position needs no check, as show_clip() brings it into range.
    drop_typing();
    position_ += by;
    show_clip(clip_);
}

void EffectBrowser::remove_effect()
{
    // The position stays as it is, so the next effect moves up into view; after the last one is
    // removed, show_clip() steps back by one.
    drop_typing();
    App_RemoveEffect(clip_, shown_effect());
    MainWindow_Refresh();
}

void EffectBrowser::set_param(size_t row, const std::string &text)
{
    // Looked up anew, because the effect may have gone since the field was filled.
    const int index = shown_effect();
    if (index < 0)
        return;
    const auto params = params_of(&App.timeline.clips[clip_].effects[index]);
    const std::optional<double> value = parse_number(text);
    // Text that is not a number, or a row beyond the effect's parameters, changes nothing.
    if (row < params.size() && value) {
        const ZT_ModuleParam &param = params[row];
        // With limits 0 and 10, a typed 12 becomes 10 and -3 becomes 0. Unlike std::clamp, this is
        // also defined for limits in the wrong order.
        App_SetEffectParam(clip_, index, param.name,
                           std::min(std::max(*value, param.min), param.max));
    }
}
