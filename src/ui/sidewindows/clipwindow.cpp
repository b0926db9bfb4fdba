/*
 * Fills a window with the settings of the selected clip and sends each change to the app's edit
 * functions. Data goes round in a circle: refresh() reads App.timeline into the fields, and a
 * field or chooser that the user changes calls one of the set_ functions, which edits the timeline
 * rather than the window. Most of those functions ask the main window for the selected clip at
 * that moment; the fade setters are handed it. The public functions all work through one holder,
 * which makes the window.
 */
#include "ui/sidewindows/clipwindow.h"

#include "app/app.h"
#include "app/edit.h"
#include "model/log.h"
#include "model/path.h"
#include "ui/common/clip_settings.h"
#include "ui/common/fields.h"
#include "ui/common/numbers.h"
#include "ui/common/text.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/sidewindows/effect_browser.h"
#include "ui/sidewindows/side_window.h"

#include <QBoxLayout>

#include <algorithm>

namespace {

constexpr int kRateDecimals = 2;

// The order is that of XfadeKinds, because set_kind() uses the chooser's index as an index into
// that table.
QStringList kind_labels()
{
    QStringList labels;
    for (const XfadeKind &kind : XfadeKinds)
        labels << ui_text(kind.label);
    return labels;
}

// In the order of ZT_Fit.
QStringList fit_labels()
{
    return {ui_text(Msg::FitAsProject), ui_text(Msg::FitInside), ui_text(Msg::FitFill),
            ui_text(Msg::FitStretch)};
}

QString source_text(const ZT_Source *source)
{
    if (!source->has_video)
        return ui_text(Msg::NoPicture);
    if (source->is_still)
        return ui_text(Msg::SourceStill, source->width, source->height);
    // Both parts are tested, so a missing denominator never reaches the division. 30000/1001 gives
    // 29.97; an unknown rate gives "?".
    const bool has_rate = source->rate_num > 0 && source->rate_den > 0;
    const std::string rate =
        has_rate ? format_decimal(static_cast<double>(source->rate_num) / source->rate_den,
                                  kRateDecimals)
                 : "?";
    return ui_text(Msg::SourceMovie, source->width, source->height, rate);
}

void set_kind(int choice)
{
    // With no clip selected the index is negative and the choice is ignored.
    if (const int clip = MainWindow_SelectedClip(); clip >= 0)
        apply_crossfade_kind(clip, XfadeKinds[choice]);
}

void set_fade_in(int clip, int64_t ms)
{
    // kKeepFade stands in for the side that is not being edited, so the two fields can be set
    // independently.
    App_SetFades(clip, ms, kKeepFade);
}

void set_fade_out(int clip, int64_t ms)
{
    App_SetFades(clip, kKeepFade, ms);
}

void set_fit(int choice)
{
    // The chooser's index is cast as it is, so the entries of fit_labels() must match the
    // enumeration from 0 on.
    App_SetClipFit(MainWindow_SelectedClip(), static_cast<ZT_Fit>(choice));
}

void set_volume(const std::string &text)
{
    // Text that is not a number leaves the volume as it was. The field holds per cent and the clip
    // a factor; show_clip() multiplies by the same kPercent.
    if (const std::optional<double> percent = parse_number(text))
        App_SetVolume(MainWindow_SelectedClip(), *percent / kPercent);
}

class ClipWindow : public SettingsWindow {
public:
    ClipWindow();
    void refresh() override;

private:
    void show_no_clip();
    void show_clip(int index);

    // The clip shown at the last refresh, -1 for none. refresh() compares it with the selection to
    // notice a change of clip.
    int clip_ = -1;
    TextLine *name_ = new TextLine(Msg::HintClipFile);
    TimingFields timing_{kFieldLength, ""};
    Chooser *kind_ = new Chooser(Msg::HintKind, kind_labels(), set_kind);
    Field *fade_in_ = clip_time_field(Msg::HintFadeIn, kFieldLength, set_fade_in);
    Field *fade_out_ = clip_time_field(Msg::HintFadeOut, kFieldLength, set_fade_out);
    Field *volume_ = new Field(Msg::HintVolume, kFieldLength, set_volume);
    Chooser *fit_ = new Chooser(Msg::HintClipFit, fit_labels(), set_fit);
    TextLine *in_file_ = new TextLine(Msg::HintInTheFile);
    TextLine *in_film_ = new TextLine(Msg::HintInTheFilm);
    EffectBrowser *effects_ = new EffectBrowser;
};

ClipWindow::ClipWindow() : SettingsWindow(Msg::ClipTitle, "ClipWindow")
{
    QFont bold = name_->font();
    bold.setBold(true);
    name_->setFont(bold);

    // Starts without rows, since they come from timing_ in the loop below.
    QGroupBox *timing = group(Msg::GroupTiming, {});
    for (const auto &[label, field] : timing_.rows())
        add_row(timing, label, field);
    add_row(timing, Msg::Kind, kind_);

    QGroupBox *fades = group(Msg::GroupFades, {{Msg::FadeIn, fade_in_}, {Msg::FadeOut, fade_out_}});
    QGroupBox *sound = group(Msg::GroupSound, {{Msg::Volume, volume_}});

    auto *right = new QVBoxLayout;
    right->addWidget(
        group(Msg::GroupPicture,
              {{Msg::Fit, fit_}, {Msg::InTheFile, in_file_}, {Msg::InTheFilm, in_film_}}));
    right->addWidget(effects_, 1);

    auto *columns = new QHBoxLayout;
    columns->addLayout(column({timing, fades, sound}));
    // Only the right column has a stretch, so it takes the extra width when the window grows; the
    // effects in it take the extra height.
    columns->addLayout(right, 1);

    auto *root = new QVBoxLayout(this);
    root->addWidget(name_);
    root->addLayout(columns, 1);
}

void ClipWindow::refresh()
{
    const int clip = MainWindow_SelectedClip();
    if (clip != clip_) {
        // What was typed was meant for the other clip.
        for (Field *field : {fade_in_, fade_out_, volume_})
            field->drop_typing();
    }
    // Stored only after the comparison above, which could not notice a change otherwise.
    clip_ = clip;
    timing_.show_clip(clip);
    effects_->show_clip(clip);
    // show_clip() uses the index without checking it, so a negative one must be turned away here.
    if (clip < 0)
        show_no_clip();
    else
        show_clip(clip);
}

void ClipWindow::show_no_clip()
{
    name_->setText(ui_text(Msg::NoClipSelected));
    for (Field *field : {fade_in_, fade_out_, volume_})
        field->show_value("", false);
    // A chooser cannot be emptied like a field, so it goes to its first entry and is disabled.
    for (Chooser *chooser : {kind_, fit_}) {
        chooser->setCurrentIndex(0);
        chooser->setEnabled(false);
    }
    in_file_->clear();
    in_film_->clear();
}

void ClipWindow::show_clip(int index)
{
    const ZT_Clip *clip = &App.timeline.clips[index];
    const ZT_Source *source = &App.timeline.sources[clip->source];
    name_->show_text(ZT_PathFile(source->path.c_str()));

    const int kind = crossfade_kind_index(clip);
    // A negative index means that the clip's crossfade has no entry in the list. The chooser then
    // stands on entry 0 but is disabled, as it also is where the clip cannot crossfade.
    kind_->setCurrentIndex(std::max(kind, 0));
    kind_->setEnabled(kind >= 0 && can_crossfade(index));

    int64_t fade_in, fade_out;
    App_GetFades(index, &fade_in, &fade_out);
    fade_in_->show_value(Locale_TimeText(fade_in));
    fade_out_->show_value(Locale_TimeText(fade_out));

    fit_->setCurrentIndex(static_cast<int>(clip->fit));
    fit_->setEnabled(source->has_video);
    in_file_->setText(source_text(source));
    // The resulting fit is worked out only for a source with a picture; for sound alone the line
    // stays empty.
    in_film_->setText(source->has_video ? ui_text(fit_result_label(fit_result(clip))) : QString());

    volume_->show_value(source->has_audio ? format_decimal(clip->volume * kPercent, 0) : "",
                        source->has_audio);
}

// Takes a function instead of a window, because this object is made before main() runs and Qt
// allows no widget before the application object exists.
SettingsWindowHolder holder([]() -> SettingsWindow * { return new ClipWindow; });

} // namespace

void ClipWindow_Open()
{
    ZT_Log(ZT_LogLevel::Trace, "gui", "> %s", __func__);
    // Has to be read before open(), after which there is a window in either case. It only decides
    // what is logged.
    const bool was_open = holder.window();
    holder.open();
    const QWidget *window = holder.window();
    if (was_open)
        ZT_LogLeave("gui", __func__, "already open: to front");
    else
        ZT_LogLeave("gui", __func__, "window %p at %d,%d %dx%d", static_cast<const void *>(window),
                    window->x(), window->y(), window->width(), window->height());
}

void ClipWindow_Refresh()
{
    holder.refresh();
}

void ClipWindow_SetWorking(bool working)
{
    holder.set_working(working);
}

void ClipWindow_Close()
{
    holder.close();
}
