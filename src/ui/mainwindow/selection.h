// The clip and the track that the main window's commands work on.
#pragma once

#include "app/state.h"

constexpr int kNoSelection = -1;

// The clip is held by its id, so that it stays the one the user chose while edits from anywhere
// insert or remove clips before it, and the selection is empty once that clip is gone.
inline ZT_ClipId SelectedClip = kNoClipId;
// An index into the edit's tracks. Every refresh clears one that points past them.
inline int SelectedTrack = kNoSelection;

// The selected clip's index, or kNoSelection.
inline int selected_index()
{
    return ZT_TimelineFindClip(&App.timeline, SelectedClip);
}

// Null for none.
inline const ZT_Clip *selected_clip()
{
    const int index = selected_index();
    return index >= 0 ? &App.timeline.clips[index] : nullptr;
}

// kNoSelection, or an index that is not in the edit, selects none.
inline void select_clip_at(int index)
{
    const bool exists = ZT_TimelineHasClip(&App.timeline, index);
    SelectedClip = exists ? App.timeline.clips[index].id : kNoClipId;
}

inline const ZT_Track *selected_track()
{
    const bool exists = ZT_TimelineHasTrack(&App.timeline, SelectedTrack);
    return exists ? &App.timeline.tracks[SelectedTrack] : nullptr;
}
