/*
 * Keeps thumbnails in memory in a fixed number of slots of equal size, and fills them from
 * finished strip files. A lookup either hands out a slot's pixels with the store's lock still
 * held, or notes a request. ZT_ThumbsLoad takes the requests, reads each picture without the lock,
 * then locks again to store it in the slot unused for longest. The state kept for each key decides
 * whether its file is worth reading. ZT_ThumbsInit must have succeeded first, as without pixel
 * memory lookups return None and loads do nothing; it and ZT_ThumbsFree take no lock.
 */
#include "engine/thumbs.h"

#include "engine/cache/folder.h"
#include "engine/cache/store_tables.h"
#include "engine/picture.h"

#include <algorithm>
#include <climits>
#include <new>
#include <span>

namespace {

size_t picture_size(const ZT_Thumbs *thumbs)
{
    // The cast comes first so that the whole product is worked out in size_t, not int.
    return static_cast<size_t>(thumbs->width) * thumbs->height * kBytesPerPixel;
}

ZT_ThumbStrip *strip_entry(ZT_Thumbs *thumbs, const ZT_Key &key)
{
    return Store_FindOrAdd(thumbs->strips, &thumbs->nstrips, key);
}

ZT_ThumbSlot *find_slot(ZT_Thumbs *thumbs, const ZT_Key &key, int index)
{
    // A free slot has an empty key, which ZT_ThumbsLock turns away, so it never matches a request.
    const auto found = std::ranges::find_if(thumbs->slots, [&](const ZT_ThumbSlot &slot) {
        return slot.index == index && slot.key == key;
    });
    return found != thumbs->slots.end() ? &*found : nullptr;
}

// The first free slot, else the one that has gone unused for longest.
ZT_ThumbSlot *spare_slot(ZT_Thumbs *thumbs)
{
    // Stamps in use begin at 1, so -1 puts a free slot before them all. Stamps 7, free and 3 give
    // the free slot; without it, 3 is taken.
    return &*std::ranges::min_element(thumbs->slots, {}, [](const ZT_ThumbSlot &slot) {
        return slot.key.empty() ? int64_t{-1} : int64_t{slot.stamp};
    });
}

// Marks the slot as the latest used and returns its picture.
uint8_t *use_slot(ZT_Thumbs *thumbs, ZT_ThumbSlot *slot)
{
    slot->stamp = ++thumbs->stamp;
    // A slot's position in the list is also its picture's position in the pixels, so the two must
    // be sized together.
    return &thumbs->pixels[(slot - thumbs->slots.data()) * picture_size(thumbs)];
}

// The key's strip when its file may hold pictures, else null.
ZT_ThumbStrip *readable_strip(ZT_Thumbs *thumbs, const ZT_Key &key)
{
    ZT_ThumbStrip *strip = Store_Find(thumbs->strips, thumbs->nstrips, key);
    // Unknown passes, since reading the file is how its state is found out.
    if (!strip || strip->state == ZT_StoreState::Missing || strip->state == ZT_StoreState::None)
        return nullptr;
    return strip;
}

bool is_readable(ZT_Thumbs *thumbs, const ZT_Key &key)
{
    const StoreLock lock(thumbs->callbacks);
    return readable_strip(thumbs, key) != nullptr;
}

// Reads the wanted picture, or the strip's last. Returns how many the strip holds; 0 on failure.
int read_picture(const ZT_Cache *cache, const ZT_ThumbWant &want, std::span<uint8_t> picture)
{
    const FilePtr file = Cache_OpenFinished(cache, want.key, ZT_CacheKind::Thumbs);
    const int64_t size = std::ssize(picture);
    // Only whole pictures count: a file of ten and a half gives 10, and a request for index 12
    // then reads picture 9.
    const int64_t frames = file ? std::min<int64_t>(File_Size(file.get()) / size, INT_MAX) : 0;
    if (frames <= 0 ||
        File_ReadAt(file.get(), std::min<int64_t>(want.index, frames - 1) * size, picture) != 0)
        return 0;
    return static_cast<int>(frames);
}

bool load_picture(ZT_Thumbs *thumbs, const ZT_Cache *cache, const ZT_ThumbWant &want,
                  std::span<uint8_t> picture)
{
    // Looked up before the file is opened, so a key set to None since the request costs no
    // reading.
    if (!is_readable(thumbs, want.key))
        return false;
    const int frames = read_picture(cache, want, picture);

    const StoreLock lock(thumbs->callbacks);
    // The lock was released during the read, so the strip is looked up again and may have been
    // ruled out meanwhile.
    ZT_ThumbStrip *strip = readable_strip(thumbs, want.key);
    if (!strip)
        return false;
    // Also for a strip that was ready: if its file has shrunk or gone since, every drawing would
    // ask again for pictures that never come.
    strip->state = frames > 0 ? ZT_StoreState::Ready : ZT_StoreState::Missing;
    strip->frames = frames;
    if (frames == 0)
        return false;

    // Stored under the index that ZT_ThumbsLock will clamp to once the strip is Ready: 40 in a
    // strip of 30 becomes 29. A request for 50 then finds the same slot and takes no second one.
    const int index = std::min(want.index, frames - 1);
    ZT_ThumbSlot *slot = find_slot(thumbs, want.key, index);
    if (!slot) {
        slot = spare_slot(thumbs);
        slot->key = want.key;
        slot->index = index;
    }
    std::ranges::copy(picture, use_slot(thumbs, slot));
    return true;
}

void reset_key(ZT_Thumbs *thumbs, const ZT_Key &key, ZT_StoreState state)
{
    if (key.empty())
        return;
    const StoreLock lock(thumbs->callbacks);
    // A full table has no entry for a new key, but the slots below are freed all the same.
    if (ZT_ThumbStrip *strip = strip_entry(thumbs, key))
        *strip = {key, state, 0};
    for (ZT_ThumbSlot &slot : thumbs->slots) {
        if (slot.key == key)
            slot.key = {};
    }
}

} // namespace

int ZT_ThumbsInit(ZT_Thumbs *thumbs, int width, int height, int slots)
{
    ZT_ThumbsFree(thumbs);
    thumbs->width = thumbs->height = 0;
    thumbs->stamp = 0;
    if (width <= 0 || height <= 0)
        return -1;
    thumbs->width = width;
    thumbs->height = height;
    try {
        thumbs->slots.resize(slots > 0 ? slots : kDefaultThumbSlots);
        thumbs->pixels.resize(thumbs->slots.size() * picture_size(thumbs));
    } catch (const std::bad_alloc &) {
        // The slots may have been sized before the pixels failed, so both are given up. Empty
        // pixels tell the other calls that there is no store.
        ZT_ThumbsFree(thumbs);
        return -1;
    }
    return 0;
}

void ZT_ThumbsFree(ZT_Thumbs *thumbs)
{
    // Assigning new vectors gives the memory back, which clear() would not.
    thumbs->slots = std::vector<ZT_ThumbSlot>();
    thumbs->pixels = std::vector<uint8_t>();
    thumbs->nstrips = 0;
    thumbs->nwanted = 0;
}

ZT_LookupResult ZT_ThumbsLock(ZT_Thumbs *thumbs, const ZT_Key &key, int index,
                              const uint8_t **pixels)
{
    *pixels = nullptr;
    if (key.empty() || thumbs->pixels.empty())
        return ZT_LookupResult::None;

    StoreLock lock(thumbs->callbacks);
    const ZT_ThumbStrip *strip = strip_entry(thumbs, key);
    if (!strip || strip->state == ZT_StoreState::None)
        return ZT_LookupResult::None;
    if (strip->state == ZT_StoreState::Missing)
        return ZT_LookupResult::NotLoaded;

    // Until the strip has been read its length is unknown, so only negative indexes are changed. A
    // Ready strip has at least one picture, so last is never below 0.
    const int last = strip->state == ZT_StoreState::Ready ? strip->frames - 1 : INT_MAX;
    index = std::clamp(index, 0, last);
    if (ZT_ThumbSlot *slot = find_slot(thumbs, key, index)) {
        *pixels = use_slot(thumbs, slot);
        // The lock stays held so that no load can overwrite the slot while it is drawn. Only Found
        // obliges the caller to call ZT_ThumbsUnlock.
        lock.hand_over();
        return ZT_LookupResult::Found;
    }
    Store_Want(thumbs->wanted, &thumbs->nwanted, {key, index}, thumbs->callbacks);
    return ZT_LookupResult::NotLoaded;
}

void ZT_ThumbsUnlock(ZT_Thumbs *thumbs)
{
    Store_Call(thumbs->callbacks.unlock);
}

int ZT_ThumbsLoad(ZT_Thumbs *thumbs, const ZT_Cache *cache)
{
    if (thumbs->pixels.empty())
        return 0;
    std::vector<uint8_t> picture(picture_size(thumbs));
    int loaded = 0;
    for (const ZT_ThumbWant &want : Store_TakeWanted(thumbs)) {
        if (load_picture(thumbs, cache, want, picture))
            ++loaded;
    }
    return loaded;
}

int ZT_ThumbsWanted(ZT_Thumbs *thumbs)
{
    const StoreLock lock(thumbs->callbacks);
    return thumbs->nwanted;
}

void ZT_ThumbsReset(ZT_Thumbs *thumbs, const ZT_Key &key)
{
    // Unknown lets the file be read again, as is needed after it has been made anew.
    reset_key(thumbs, key, ZT_StoreState::Unknown);
}

void ZT_ThumbsSetNone(ZT_Thumbs *thumbs, const ZT_Key &key)
{
    reset_key(thumbs, key, ZT_StoreState::None);
}
