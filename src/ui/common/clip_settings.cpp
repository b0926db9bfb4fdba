/*
 * Connects the fields that show the selected clip with the functions that change it. Typed text is
 * parsed as a time and handed to a setter, which goes through the App functions; show_clip brings
 * the values from the timeline back into the fields. Clips are named by their place in the
 * timeline, and -1 stands for no selection.
 */
#include "ui/common/clip_settings.h"

#include "app/app.h"
#include "app/edit.h"
#include "ui/common/fields.h"
#include "ui/mainwindow/mainwindow.h"

#include <algorithm>
#include <string_view>

namespace {

// The clip keeps its length, as far as its source allows.
void set_in_point(int clip, int64_t in)
{
    const ZT_Clip *now = &App.timeline.clips[clip];
    int64_t out = in + ZT_ClipLength(now);
    // A clip from 2000 to 5000 that is moved to 4000 would end at 7000; with a limit of 6000 it
    // ends there and is 2000 long. A limit of 0 or less is not applied.
    if (const int64_t limit = ZT_SourceLimit(&App.timeline.sources[now->source]); limit > 0)
        out = std::min(out, limit);
    App_TrimClip(clip, in, out);
}

void set_length(int clip, int64_t length)
{
    const int64_t in = App.timeline.clips[clip].in;
    App_TrimClip(clip, in, in + length);
}

void set_crossfade(int clip, int64_t length)
{
    App_SetCrossfade(clip, length, nullptr);
}

} // namespace

int crossfade_kind_index(const ZT_Clip *clip)
{
    // The string_view makes this compare the letters; two plain pointers would be compared by
    // address.
    return index_in(XfadeKinds, std::string_view(ZT_ClipCrossfadeKind(clip)), &XfadeKind::name);
}

bool can_crossfade(int clip)
{
    // A clip that has a crossfade passes even when the timeline allows no new one, so its field
    // stays open for changes.
    return App.timeline.clips[clip].crossfade > 0 ||
           ZT_TimelineMaxCrossfade(&App.timeline, clip) > 0;
}

void apply_crossfade_kind(int clip, const XfadeKind &kind)
{
    const int64_t length = App.timeline.clips[clip].crossfade;
    App_SetCrossfade(clip, length > 0 ? length : kDefaultCrossfadeMs, kind.name);
}

ZT_FitResult fit_result(const ZT_Clip *clip)
{
    int width, height;
    ZT_TimelineFrameSize(&App.timeline, &width, &height);
    return ZT_ClipFitResult(&App.timeline, clip, width, height);
}

Msg fit_result_label(ZT_FitResult result)
{
    // Indexed by the result's number: the labels must keep the order of ZT_FitResult and cover
    // each of its values.
    constexpr Msg kLabels[] = {Msg::AsItIs,    Msg::Scaled,  Msg::Letterbox,
                               Msg::Pillarbox, Msg::Cropped, Msg::Stretched};
    return kLabels[static_cast<int>(result)];
}

Field *clip_time_field(Msg hint, int max_length, std::function<void(int, int64_t)> apply)
{
    return new Field(hint, max_length, [apply = std::move(apply)](const std::string &text) {
        // Looked up when the text is applied, not when the field is made, so one field serves
        // whichever clip is selected.
        const int clip = MainWindow_SelectedClip();
        if (clip < 0)
            return;
        int64_t ms;
        if (ZT_ParseTime(text, Locale_DecimalPoint(), &ms) == 0)
            apply(clip, ms);
        else
            App_SetStatus(Msg::NotATime, text);
    });
}

TimingFields::TimingFields(int max_length, const char *no_in_point)
    : no_in_point_(no_in_point), start_(clip_time_field(Msg::HintStarts, max_length, App_MoveClip)),
      in_(clip_time_field(Msg::HintFromFile, max_length, set_in_point)),
      length_(clip_time_field(Msg::HintLength, max_length, set_length)),
      crossfade_(clip_time_field(Msg::HintCrossfade, max_length, set_crossfade))
{}

std::array<TimingFields::Row, 4> TimingFields::rows() const
{
    return {{{Msg::Starts, start_},
             {Msg::FromFile, in_},
             {Msg::Length, length_},
             {Msg::Crossfade, crossfade_}}};
}

void TimingFields::show_clip(int clip)
{
    for (const Row &row : rows()) {
        // Must come before show_value(), which keeps typed text when the value is unchanged. If
        // both clips were 3000 long, a length typed for the first would otherwise stay and be
        // applied to the second.
        if (clip != clip_)
            row.field->drop_typing();
        if (clip < 0)
            row.field->show_value("", false);
    }
    clip_ = clip;
    if (clip < 0)
        return;

    const ZT_Clip *shown = &App.timeline.clips[clip];
    start_->show_value(Locale_TimeText(shown->start));
    if (App.timeline.sources[shown->source].is_still)
        in_->show_value(no_in_point_, false);
    else
        in_->show_value(Locale_TimeText(shown->in));
    length_->show_value(Locale_TimeText(ZT_ClipLength(shown)));
    if (can_crossfade(clip))
        crossfade_->show_value(Locale_TimeText(shown->crossfade));
    else
        crossfade_->show_value("", false);
}
