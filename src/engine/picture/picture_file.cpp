/*
 * Turns a picture into a PNG or ILBM file, on disk or in the caller's memory. Both ways build the
 * whole file in a buffer first, so a picture that can't be encoded never reaches the disk or the
 * output. An empty result stands for failure.
 */
#include "engine/picture_file.h"

#include "engine/picture/formats.h"
#include "model/text.h"
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Empty on failure.
std::vector<uint8_t> encode(ZT_PictureFormat format, ZT_PictureView picture)
{
    if (!Picture_IsWritable(picture))
        return {};
    ZT_ByteBuf buf;
    if (format == ZT_PictureFormat::Png)
        Png_Encode(&buf, picture);
    else
        Ilbm_Encode(&buf, picture);
    if (buf.failed)
        return {};
    return std::move(buf.data);
}

} // namespace

ZT_PictureFormat ZT_PictureFormatFor(std::string_view name)
{
    return has_suffix(name, ".png") ? ZT_PictureFormat::Png : ZT_PictureFormat::Ilbm;
}

int ZT_PictureWrite(const char *path, ZT_PictureView picture, std::string *reason)
{
    const std::vector<uint8_t> file = encode(ZT_PictureFormatFor(path), picture);
    if (file.empty()) {
        // An empty file doesn't tell why, so the picture is checked again to choose the message.
        if (reason)
            *reason = Picture_IsWritable(picture) ? strerror(ENOMEM) : "the picture has no size";
        return -1;
    }
    const std::string_view content(reinterpret_cast<const char *>(file.data()), file.size());
    return File_SaveSafely(path, content, reason) == 0 ? 0 : -1;
}

size_t ZT_PictureEncode(ZT_PictureFormat format, ZT_PictureView picture, std::span<uint8_t> out)
{
    const std::vector<uint8_t> file = encode(format, picture);
    // An empty `out` gets nothing, so a first call can ask for the size alone.
    if (file.size() <= out.size())
        std::ranges::copy(file, out.begin());
    return file.size();
}
