// The clip and the track that the main window's commands work on.
#pragma once

#include "app/state.h"

constexpr int kNoSelection = -1;

// Indices into the edit's tables, so an edit from elsewhere may leave them pointing at another clip
// or at none. Every refresh corrects the latter.
inline int Selected = kNoSelection;
inline int SelectedTrack = kNoSelection;

// Null for none.
inline const ZT_Clip *selected_clip()
{
    return ZT_TimelineHasClip(&App.timeline, Selected) ? &App.timeline.clips[Selected] : nullptr;
}

inline const ZT_Track *selected_track()
{
    const bool exists = ZT_TimelineHasTrack(&App.timeline, SelectedTrack);
    return exists ? &App.timeline.tracks[SelectedTrack] : nullptr;
}
