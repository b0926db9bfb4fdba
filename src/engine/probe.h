// What a media file holds.
#pragma once

#include "model/text.h"
#include "model/timeline.h"

enum class ZT_ProbeResult {
    Ok = 0,
    CantOpen = 2,
    NoMedia = 3,
    NoLength = 4,
    BadPictures = 5, // it has pictures, but not one of them can be decoded
};

using ZT_ProbeError = ZT_Text<128>;

// Clears `out` and fills in all but its path and key; use it only after Ok. After CantOpen and
// BadPictures, `error` holds the reason. The path is opened as a plain file, never as a URL.
ZT_ProbeResult ZT_ProbeMedia(const char *path, ZT_Source *out, ZT_ProbeError *error = nullptr);
