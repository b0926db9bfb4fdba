// The files in the cache folder, for the queue and the stores.
#pragma once

#include "engine/cache.h"
#include "platform/files.h"

// Null when the finished file can't be read.
FilePtr Cache_OpenFinished(const ZT_Cache *cache, const ZT_Key &key, ZT_CacheKind kind);

// Says where the entry's files came from. It is for people: nothing reads it, and nothing minds
// when it can't be written.
void Cache_WriteInfo(const ZT_Cache *cache, const ZT_CacheEntry *entry);
