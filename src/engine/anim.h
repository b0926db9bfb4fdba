// IFF ANIM files: 256 fixed, dithered colours, each frame a delta against the one two before.
#pragma once

#include "engine/picture.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// R, G and B of each of the 256 colours.
using ZT_Palette = std::array<uint8_t, 256 * 3>;

struct ZT_Anim;

// Removes the unfinished file and frees the writer.
void ZT_AnimAbort(ZT_Anim *anim);

struct ZT_AnimAborter {
    void operator()(ZT_Anim *anim) const { ZT_AnimAbort(anim); }
};
// A writer that is dropped without ZT_AnimClose leaves no file, and an earlier file of its name as
// it was.
using ZT_AnimPtr = std::unique_ptr<ZT_Anim, ZT_AnimAborter>;

// Null when the size or rate can't be stored or the file can't be made, also when it would take the
// place of one of `spared` (Unfinished_Create); `reason`, when given, then says why. The file is
// written beside `path` and takes that name when it is closed.
ZT_AnimPtr ZT_AnimOpen(const char *path, int width, int height, int rate_num, int rate_den,
                       std::string *reason = nullptr, std::span<const std::string> spared = {});
// The picture must have the writer's size. After one failure every later call fails. On -1 errno
// holds the system's reason.
int ZT_AnimAdd(ZT_Anim *anim, ZT_PictureView picture);
int ZT_AnimFrames(const ZT_Anim *anim);
// Whether the file is written under its own name, as its folder takes no new file. It is then lost
// when the writer fails.
bool ZT_AnimWrittenInPlace(const ZT_Anim *anim);
// Finishes the file, syncs it and gives it its name. On -1, as after a failure or without frames,
// errno holds the system's reason, the file is removed and an earlier one of that name stays.
int ZT_AnimClose(ZT_AnimPtr anim);

ZT_Palette ZT_AnimPalette();
// Writes one palette index for each pixel, in packed rows.
void ZT_AnimQuantize(ZT_PictureView picture, std::span<uint8_t> indices);

// Whether the name's suffix is a movie's or a GIF's, not an ANIM's.
bool ZT_IsMovieName(std::string_view name);
