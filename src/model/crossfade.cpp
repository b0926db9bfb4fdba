// The crossfade between a clip and the one before it.
#include "model/timeline.h"

#include "model/ripple.h"

#include <algorithm>

bool ZT_CrossfadeKindValid(std::string_view name)
{
    return ZT_Name::fits(name) && std::ranges::all_of(name, [](char c) {
               return (c >= 'a' && c <= 'z') || ascii_digit(c) || c == '_';
           });
}

const char *ZT_ClipCrossfadeKind(const ZT_Clip *clip)
{
    // An empty kind stands for the default, and ZT_TimelineSetCrossfade stores the default that
    // way.
    return clip->crossfade_kind.empty() ? kDefaultCrossfadeKind : clip->crossfade_kind.c_str();
}

int64_t ZT_TimelineMaxCrossfade(const ZT_Timeline *tl, int clip)
{
    return ZT_TimelineHasClip(tl, clip) ? std::max<int64_t>(xfade_room(tl, clip), 0) : 0;
}

int64_t ZT_TimelineSetCrossfade(ZT_Timeline *tl, int clip, int64_t length, const char *kind)
{
    if (!ZT_TimelineHasClip(tl, clip) || length < 0 || (kind && !ZT_CrossfadeKindValid(kind)))
        return -1;
    const int64_t room = ZT_TimelineMaxCrossfade(tl, clip);
    if (length > 0 && room == 0)
        return -1;
    // A request beyond the room is shortened, not refused: 2000 with room for 800 sets and returns
    // 800.
    length = std::min(length, room);

    ZT_Clip *later = &tl->clips[clip];
    // Shortening a crossfade from 500 to 200 moves the clip 300 ms later, so the track needs that
    // much room. Tested before anything is changed.
    if (!can_shift(tl, later->track, later->crossfade - length))
        return -1;
    // A first crossfade may find a gap before the clip. It is closed here, so that the overlap is
    // then made from the previous clip's end.
    if (length > 0 && later->crossfade == 0)
        shift_from(tl, clip, previous_end(tl, clip) - later->start);
    if (kind)
        later->crossfade_kind = std::string_view(kind) == kDefaultCrossfadeKind ? "" : kind;
    resize_crossfade(tl, clip, length);
    return length;
}
