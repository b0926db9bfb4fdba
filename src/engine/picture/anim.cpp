#include "engine/anim.h"

#include "engine/picture/anim_delta.h"
#include "engine/picture/formats.h"
#include "engine/picture/iff.h"
#include "model/text.h"
#include "platform/files.h"
#include "platform/unfinished.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

struct ZT_Anim {
    // Dropped, it takes the unfinished file with it. The file is closed first.
    UnfinishedPtr output;
    FilePtr file; // null once it is closed
    int width = 0, height = 0;
    int row_bytes = 0;
    int64_t jiffies = 0; // how long each frame is shown
    int frames = 0;
    size_t length = 0;       // of the file so far
    size_t count_offset = 0; // where the file holds the number of frames
    std::vector<uint8_t> indices;
    // The bit planes of the frame being added, of the one before it and of the one before that.
    std::vector<uint8_t> current, previous, reference;
    int error = 0; // of the first failure, after which every call fails
};

namespace {

constexpr int64_t kJiffiesPerSecond = 60;
constexpr int kXAspect = 10, kYAspect = 11;
constexpr int kDpanVersion = 4;
constexpr size_t kAnhdReservedBytes = 16;

// The suffixes of movies.
constexpr std::string_view ext[] = {".mp4", ".mov", ".avi",  ".mkv", ".webm",
                                    ".gif", ".mpg", ".mpeg", ".m4v"};

bool allocate(ZT_Anim *anim)
{
    try {
        anim->indices.resize(static_cast<size_t>(anim->width) * anim->height);
        for (auto *planes : {&anim->current, &anim->previous, &anim->reference})
            planes->resize(static_cast<size_t>(anim->row_bytes) * anim->height * kPlanesPerByte);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// Keeps the first error, and sets errno to it.
void fail(ZT_Anim *anim, int error)
{
    if (anim->error == 0)
        anim->error = error;
    errno = anim->error;
}

void write_at(ZT_Anim *anim, size_t offset, const ZT_ByteBuf &buf)
{
    FILE *file = anim->file.get();
    const size_t end = offset + buf.data.size();
    if (anim->error != 0)
        return;
    if (buf.failed)
        fail(anim, ENOMEM);
    else if (end > kMaxPictureFileSize)
        fail(anim, EFBIG);
    else if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0 ||
             fwrite(buf.data.data(), 1, buf.data.size(), file) != buf.data.size())
        fail(anim, errno);
    anim->length = std::max(anim->length, end);
}

std::span<uint8_t> plane_row(ZT_Anim *anim, int plane, int y)
{
    const size_t row = static_cast<size_t>(plane) * anim->height + y;
    return std::span(anim->current).subspan(row * anim->row_bytes, anim->row_bytes);
}

void to_planes(ZT_Anim *anim)
{
    for (int y = 0; y < anim->height; ++y) {
        const uint8_t *indices = &anim->indices[static_cast<size_t>(y) * anim->width];
        for (int plane = 0; plane < kPlanesPerByte; ++plane)
            Iff_PlaneRow(indices, 1, anim->width, plane, plane_row(anim, plane, y));
    }
}

void put_first_frame(ZT_Anim *anim, ZT_ByteBuf *buf)
{
    Iff_PutBitmapHeader(buf, {anim->width, anim->height, kPlanesPerByte, kXAspect, kYAspect});

    const size_t palette = Iff_BeginChunk(buf, "CMAP");
    put(buf, ZT_AnimPalette());
    Iff_EndChunk(buf, palette);

    const size_t summary = Iff_BeginChunk(buf, "DPAN");
    put16be(buf, kDpanVersion);
    anim->count_offset = anim->length + buf->data.size();
    put16be(buf, 0);
    put32be(buf, 0); // flags
    Iff_EndChunk(buf, summary);

    const size_t body = Iff_BeginChunk(buf, "BODY");
    for (int y = 0; y < anim->height; ++y) {
        for (int plane = 0; plane < kPlanesPerByte; ++plane)
            byterun1(buf, plane_row(anim, plane, y));
    }
    Iff_EndChunk(buf, body);
}

void put_later_frame(const ZT_Anim *anim, ZT_ByteBuf *buf)
{
    const size_t header = Iff_BeginChunk(buf, "ANHD");
    put8(buf, kDeltaOperation);
    put8(buf, 0); // mask
    put16be(buf, anim->width);
    put16be(buf, anim->height);
    put16be(buf, 0); // x
    put16be(buf, 0); // y
    put32be(buf, 0); // time since the first frame
    put32be(buf, anim->jiffies);
    put8(buf, 0);    // interleave: 0 stands for two frames back
    put8(buf, 0);    // padding
    put32be(buf, 0); // option bits
    put_zeros(buf, kAnhdReservedBytes);
    Iff_EndChunk(buf, header);

    // A player draws into two buffers in turn, and starts with the first frame in both.
    Delta_PutChunk(buf, anim->current, anim->frames == 1 ? anim->previous : anim->reference,
                   anim->row_bytes);
}

void write_totals(ZT_Anim *anim)
{
    ZT_ByteBuf size, count;
    put32be(&size, anim->length - kIffHeaderSize);
    write_at(anim, kIffSizeOffset, size);
    put16be(&count, std::min<int>(anim->frames, UINT16_MAX));
    write_at(anim, anim->count_offset, count);
}

} // namespace

ZT_AnimPtr ZT_AnimOpen(const char *path, int width, int height, int rate_num, int rate_den,
                       std::string *reason, std::span<const std::string> spared)
{
    if (!path || width < 1 || width > kMaxPictureSide || height < 1 || height > kMaxDeltaRows ||
        rate_num <= 0 || rate_den <= 0) {
        if (reason)
            *reason = "the size or the rate can't be stored";
        return nullptr;
    }
    ZT_AnimPtr anim(new ZT_Anim);
    anim->width = width;
    anim->height = height;
    anim->row_bytes = Iff_RowBytes(width);
    anim->jiffies = std::max<int64_t>((rate_den * kJiffiesPerSecond + rate_num / 2) / rate_num, 1);
    if (!allocate(anim.get()))
        return nullptr;
    // A pipe would wait for a reader, and the totals could never be filled in: it is refused. A
    // device, such as the null one, has nothing to lose and is written to as it is.
    std::error_code unknown;
    if (std::filesystem::is_character_file(path, unknown)) {
        const int fd = File_OpenDevice(path);
        anim->file.reset(fd >= 0 ? fdopen(fd, "wb") : nullptr);
        if (fd >= 0 && !anim->file)
            close(fd);
    } else {
        anim->output = Unfinished_Create(path, reason, spared);
        if (!anim->output)
            return nullptr;
        // The file that was made, and never its name again.
        const int fd = fcntl(anim->output->fd, F_DUPFD_CLOEXEC, 0);
        anim->file.reset(fd >= 0 ? fdopen(fd, "wb") : nullptr);
        if (fd >= 0 && !anim->file)
            close(fd);
    }
    if (!anim->file) {
        if (reason)
            *reason = strerror(errno);
        return nullptr;
    }

    ZT_ByteBuf header;
    Iff_BeginForm(&header, "ANIM");
    write_at(anim.get(), 0, header);
    return anim;
}

int ZT_AnimAdd(ZT_Anim *anim, ZT_PictureView picture)
{
    if (!anim)
        return -1;
    if (!Picture_IsWritable(picture) || picture.width != anim->width ||
        picture.height != anim->height)
        fail(anim, EINVAL);
    if (anim->error != 0) {
        errno = anim->error;
        return -1;
    }

    std::swap(anim->reference, anim->previous);
    std::swap(anim->previous, anim->current);
    ZT_AnimQuantize(picture, anim->indices);
    to_planes(anim);

    ZT_ByteBuf buf;
    const size_t form = Iff_BeginForm(&buf, "ILBM");
    if (anim->frames == 0)
        put_first_frame(anim, &buf);
    else
        put_later_frame(anim, &buf);
    Iff_EndChunk(&buf, form);
    write_at(anim, anim->length, buf);
    if (anim->error != 0)
        return -1;
    ++anim->frames;
    return 0;
}

int ZT_AnimFrames(const ZT_Anim *anim)
{
    return anim ? anim->frames : 0;
}

bool ZT_AnimWrittenInPlace(const ZT_Anim *anim)
{
    return anim && anim->output && anim->output->in_place;
}

int ZT_AnimClose(ZT_AnimPtr anim)
{
    if (!anim || anim->frames == 0) {
        errno = ENODATA;
        return -1;
    }
    write_totals(anim.get());
    if (fclose(anim->file.release()) != 0)
        fail(anim.get(), errno);
    if (anim->error != 0) {
        errno = anim->error;
        return -1;
    }
    const int error = anim->output ? Unfinished_Commit(std::move(anim->output),
                                                       static_cast<int64_t>(anim->length))
                                   : 0;
    errno = error;
    return error == 0 ? 0 : -1;
}

void ZT_AnimAbort(ZT_Anim *anim)
{
    delete anim;
}

bool ZT_IsMovieName(std::string_view name)
{
    return std::ranges::any_of(
        ext, [name](std::string_view suffix) { return has_suffix(name, suffix); });
}
