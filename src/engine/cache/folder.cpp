#include "engine/cache/folder.h"

#include "engine/picture.h"
#include "model/path.h"
#include "platform/paths.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <span>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kDefaultProxyWidth = 320;
constexpr int kMinProxyWidth = 160;
constexpr size_t kFileNameSize = 128;
// A source's path and a few numbers.
constexpr size_t kInfoSize = 1024;

// A QuickTime file is a row of atoms. Each begins with its size and its type; a size that does not
// fit there follows them.
constexpr size_t kAtomFieldSize = 4;
constexpr size_t kAtomHeaderSize = 2 * kAtomFieldSize;
constexpr uint64_t kAtomSizeFollows = 1;
constexpr std::string_view kIndexAtom = "moov";

// Thumbnails and proxies of the second kind are upright and progressive.
constexpr Cache_RecipeName kRecipeNames[] = {
    {ZT_CacheKind::Proxy, "proxy", 2},
    {ZT_CacheKind::Piece, "render", 1},
    {ZT_CacheKind::Thumbs, "thumbs", 2},
    {ZT_CacheKind::Wave, "wave", 1},
};

const char *extension(ZT_CacheKind kind)
{
    return kind == ZT_CacheKind::Thumbs ? "rgb" : kind == ZT_CacheKind::Wave ? "yuv" : "mov";
}

// The first editor keeps to one name, so that what a killed one left is written over.
std::string part_mark(const ZT_Cache *cache)
{
    return "-part" + (cache->folder_shared ? std::to_string(getpid()) : "");
}

int path_in_folder(const ZT_Cache *cache, const ZT_OutBuf &name, ZT_Path *path)
{
    if (cache->dir.empty() || name.overflow)
        return -1;
    return ZT_PathJoin(cache->dir, {name.data.data(), name.len}, path);
}

uint64_t big_endian(std::span<const uint8_t> bytes)
{
    uint64_t value = 0;
    for (const uint8_t byte : bytes)
        value = value << 8 | byte;
    return value;
}

// The index is written last, and a movie without it can't be opened at all.
bool has_movie_index(FILE *file, int64_t length)
{
    std::array<uint8_t, 2 * kAtomHeaderSize> bytes;
    const std::span header(bytes);
    for (int64_t at = 0; File_ReadAt(file, at, header) == 0;) {
        uint64_t size = big_endian(header.first(kAtomFieldSize));
        if (size == kAtomSizeFollows)
            size = big_endian(header.subspan(kAtomHeaderSize));
        if (size < kAtomHeaderSize || size > static_cast<uint64_t>(length - at))
            return false;
        if (std::ranges::equal(header.subspan(kAtomFieldSize, kAtomFieldSize), kIndexAtom))
            return true;
        at += static_cast<int64_t>(size);
    }
    return false;
}

// Syncs the file, which a link in its place would not be.
bool is_synced(int folder, const std::string &name)
{
    const Descriptor file(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // Some file systems can't sync, and have nothing waiting.
    return file.get() >= 0 && (fsync(file.get()) == 0 || errno == EINVAL);
}

bool is_usable(const ZT_Cache *cache, ZT_CacheKind kind, const ZT_Path &path)
{
    const FilePtr file = File_OpenRegular(path.c_str());
    if (!file)
        return false;
    const int64_t length = File_Size(file.get());
    if (kind == ZT_CacheKind::Thumbs)
        return length >= int64_t{kBytesPerPixel} * cache->thumb_width * cache->thumb_height;
    if (kind == ZT_CacheKind::Wave)
        return length > 0;
    return has_movie_index(file.get(), length);
}

} // namespace

void ZT_CacheInit(ZT_Cache *cache, std::string_view dir, int proxy_width)
{
    // A cut name would be another folder's.
    const ZT_Path folder = ZT_Path::fits(dir) ? dir : "";
    // Another folder keeps fingerprints of its own, and may hold files of other names.
    if (folder != cache->dir) {
        cache->known_files_read = false;
        cache->sweep = {};
    }
    cache->dir = folder;
    cache->count = 0;
    cache->current = -1;
    cache->proxy_width =
        proxy_width <= 0 ? kDefaultProxyWidth : std::max(ZT_EvenSize(proxy_width), kMinProxyWidth);
    cache->thumb_width = kThumbWidth;
    cache->thumb_height = kThumbHeight;
}

void ZT_CacheSetThumbSize(ZT_Cache *cache, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    cache->thumb_width = width;
    cache->thumb_height = height;
}

int ZT_CacheAutoWidth(int /*mhz*/, int /*cores*/)
{
    return kDefaultProxyWidth;
}

ZT_Name ZT_CacheRecipe(const ZT_Cache *cache, ZT_CacheKind kind)
{
    const Cache_RecipeName &name = Cache_RecipeNameOf(kind);
    ZT_Name recipe;
    ZT_OutBuf text{recipe.buffer()};
    buf_printf(&text, "%s%d-", name.word, name.version);
    if (kind == ZT_CacheKind::Piece)
        buf_printf(&text, "%d", kQuickWidth);
    else if (kind == ZT_CacheKind::Thumbs)
        buf_printf(&text, "%dx%d", cache->thumb_width, cache->thumb_height);
    else if (kind == ZT_CacheKind::Wave)
        buf_printf(&text, "%d", kWaveLevelsPerSecond);
    else
        buf_printf(&text, "%d", cache->proxy_width);
    return recipe;
}

const Cache_RecipeName &Cache_RecipeNameOf(ZT_CacheKind kind)
{
    const auto found = std::ranges::find(kRecipeNames, kind, &Cache_RecipeName::kind);
    return found == std::end(kRecipeNames) ? kRecipeNames[0] : *found;
}

void ZT_CacheClaim(ZT_Cache *cache)
{
    // Opened anew, since the folder may have been removed and made again.
    cache->folder_lock.reset(fopen(cache->dir.c_str(), "re"));
    cache->folder_shared = cache->folder_lock && !File_TryLock(cache->folder_lock.get());
    if (cache->sweep.mark_when_made && cache->folder_lock && !cache->folder_shared) {
        cache->sweep.mark_when_made = false;
        Cache_MarkCleared(cache);
    }
}

int ZT_CachePath(const ZT_Cache *cache, const ZT_Key &key, ZT_CacheKind kind, ZT_CacheFile file,
                 ZT_Path *path)
{
    char storage[kFileNameSize];
    ZT_OutBuf name{storage};
    buf_printf(&name, "%s.%s%s.%s", key.c_str(), ZT_CacheRecipe(cache, kind).c_str(),
               file == ZT_CacheFile::Part ? part_mark(cache).c_str() : "", extension(kind));
    return path_in_folder(cache, name, path);
}

bool ZT_CacheFind(const ZT_Cache *cache, const ZT_Key &key, ZT_CacheKind kind, ZT_Path *path)
{
    ZT_Path finished;
    if (key.empty() || ZT_CachePath(cache, key, kind, ZT_CacheFile::Finished, &finished) != 0 ||
        !is_usable(cache, kind, finished))
        return false;
    if (path)
        *path = finished;
    return true;
}

int ZT_CacheCommit(const ZT_Cache *cache, const ZT_Key &key, ZT_CacheKind kind, bool ok)
{
    ZT_Path part, finished;
    if (ZT_CachePath(cache, key, kind, ZT_CacheFile::Part, &part) != 0 ||
        ZT_CachePath(cache, key, kind, ZT_CacheFile::Finished, &finished) != 0)
        return -1;
    // Through the folder, so that both names are in the one that is synced.
    const Descriptor folder(open(cache->dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::string part_name = ZT_PathFile(part.c_str()),
                      finished_name = ZT_PathFile(finished.c_str());
    if (ok && folder.get() >= 0 && is_usable(cache, kind, part) &&
        is_synced(folder.get(), part_name) &&
        renameat(folder.get(), part_name.c_str(), folder.get(), finished_name.c_str()) == 0) {
        // Until this is done, a power cut may take the new name back.
        fsync(folder.get());
        return 0;
    }
    unlink(part.c_str());
    return -1;
}

FilePtr Cache_OpenFinished(const ZT_Cache *cache, const ZT_Key &key, ZT_CacheKind kind)
{
    ZT_Path path;
    if (ZT_CachePath(cache, key, kind, ZT_CacheFile::Finished, &path) != 0)
        return nullptr;
    return File_OpenRegular(path.c_str());
}

void Cache_WriteInfo(const ZT_Cache *cache, const ZT_CacheEntry *entry)
{
    char storage[kFileNameSize];
    ZT_OutBuf name{storage};
    buf_printf(&name, "%s.info", entry->key.c_str());
    ZT_Path path;
    if (path_in_folder(cache, name, &path) != 0)
        return;
    const ZT_Source &src = entry->source;
    std::string text(kInfoSize, '\0');
    const int length = snprintf(
        text.data(), text.size(),
        "ZELTOVAR-CACHE 1\nSOURCE %s\nLENGTH %" PRId64 "\nSIZE %d %d\nMADE %s\n", src.path.c_str(),
        src.length, src.width, src.height, ZT_CacheRecipe(cache, entry->kind).c_str());
    if (length < 0 || static_cast<size_t>(length) >= text.size())
        return;
    text.resize(length);
    // Whole or not at all, as a reader may come at any time, and a link in its place is replaced.
    File_SaveSafely(path.c_str(), text);
}
