// The most recently drawn thumbnails, read one at a time from the cache's strips.
#pragma once

#include "engine/cache.h"
#include "engine/store.h"

#include <cstdint>
#include <vector>

// There must be a slot for every thumbnail of one drawing, which has up to 160. With fewer, each
// load would push out pictures that the next drawing asks for again, without end.
constexpr int kDefaultThumbSlots = 192;

struct ZT_ThumbSlot {
    ZT_Key key; // "" = free
    int index = 0;
    uint32_t stamp = 0; // of its last use
};

struct ZT_ThumbStrip {
    ZT_Key key;
    ZT_StoreState state = ZT_StoreState::Unknown;
    int frames = 0; // when ready
};

struct ZT_ThumbWant {
    ZT_Key key;
    int index = 0;

    bool operator==(const ZT_ThumbWant &) const = default;
};

struct ZT_Thumbs {
    int width = 0, height = 0;
    std::vector<ZT_ThumbSlot> slots;
    std::vector<uint8_t> pixels; // one packed ARGB picture for each slot
    uint32_t stamp = 0;
    int nstrips = 0;
    ZT_ThumbStrip strips[kMaxStoreKeys];
    int nwanted = 0;
    ZT_ThumbWant wanted[kMaxStoreWants];
    ZT_StoreCallbacks callbacks;
};

// These two keep the callbacks and take no lock. Without a successful Init every lookup is None.
int ZT_ThumbsInit(ZT_Thumbs *thumbs, int width, int height, int slots = 0);
void ZT_ThumbsFree(ZT_Thumbs *thumbs);

// After Found, `pixels` is valid until ZT_ThumbsUnlock. An index past the strip gives its last.
ZT_LookupResult ZT_ThumbsLock(ZT_Thumbs *thumbs, const ZT_Key &key, int index,
                              const uint8_t **pixels);
void ZT_ThumbsUnlock(ZT_Thumbs *thumbs);

// Reads the wanted thumbnails and returns how many it loaded.
int ZT_ThumbsLoad(ZT_Thumbs *thumbs, const ZT_Cache *cache);
int ZT_ThumbsWanted(ZT_Thumbs *thumbs);
// The key's strip has been made: look at its file again.
void ZT_ThumbsReset(ZT_Thumbs *thumbs, const ZT_Key &key);
// The key's strip could not be made.
void ZT_ThumbsSetNone(ZT_Thumbs *thumbs, const ZT_Key &key);
