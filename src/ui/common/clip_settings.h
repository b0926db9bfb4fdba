// What the main window and the clip window both show and change of the selected clip.
#pragma once

#include "app/messages.h"
#include "model/timeline.h"

#include <array>
#include <cstdint>
#include <functional>

class Field;

struct XfadeKind {
    const char *name; // as FFmpeg's xfade filter knows it
    Msg label;
};

inline constexpr XfadeKind XfadeKinds[] = {
    {kDefaultCrossfadeKind, Msg::KindFade}, {"fadeblack", Msg::KindThroughBlack},
    {"dissolve", Msg::KindDissolve},        {"wipeleft", Msg::KindWipeLeft},
    {"wiperight", Msg::KindWipeRight},      {"slideleft", Msg::KindSlideLeft},
    {"circleopen", Msg::KindCircle},        {"pixelize", Msg::KindPixelate},
};

constexpr int64_t kDefaultCrossfadeMs = 1000;

// The clip's row in XfadeKinds, or -1 for a kind that only a project file or a script can name.
int crossfade_kind_index(const ZT_Clip *clip);
// Whether the clip has a crossfade or can be given one.
bool can_crossfade(int clip);
// Sets the kind; a clip without a crossfade gets one of the default length.
void apply_crossfade_kind(int clip, const XfadeKind &kind);

// What fitting does to the clip in the edit's frame.
ZT_FitResult fit_result(const ZT_Clip *clip);
Msg fit_result_label(ZT_FitResult result);

// A field for a time of the selected clip. It reports text that is no time.
Field *clip_time_field(Msg hint, int max_length, std::function<void(int clip, int64_t ms)> apply);

// The four fields that place the selected clip. The layout they are put in owns them.
class TimingFields {
public:
    struct Row {
        Msg label;
        Field *field;
    };

    // `no_in_point` stands in the in point's field for a still picture.
    TimingFields(int max_length, const char *no_in_point);

    std::array<Row, 4> rows() const;
    // -1 empties and disables them.
    void show_clip(int clip);

private:
    const char *no_in_point_;
    Field *start_, *in_, *length_, *crossfade_;
    int clip_ = -1;
};
