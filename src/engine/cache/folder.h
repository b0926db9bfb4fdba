// The files in the cache folder, for the queue and the stores.
#pragma once

#include "engine/cache.h"
#include "platform/files.h"

#include <cstddef>
#include <string>

// A key as the names of the folder's files begin with it: a content fingerprint in hex.
constexpr size_t kCacheKeyDigits = 16;

// The word and the version with which a recipe begins. The version is raised whenever files of that
// kind are made otherwise, so that those made before are made anew.
struct Cache_RecipeName {
    ZT_CacheKind kind;
    const char *word;
    int version;
};
// A kind that is not one gets the proxy's.
const Cache_RecipeName &Cache_RecipeNameOf(ZT_CacheKind kind);

// The folder's file of the fingerprints of files by their identity, and whether it is of the hash
// that names files now.
std::string Cache_KnownFilesPath(const ZT_Cache *cache);
bool Cache_KeepsCurrentFingerprints(const ZT_Cache *cache);

// Writes in the folder that it holds no files of earlier names.
void Cache_MarkCleared(const ZT_Cache *cache);

// Null when the finished file can't be read.
FilePtr Cache_OpenFinished(const ZT_Cache *cache, const ZT_Key &key, ZT_CacheKind kind);

// Says where the entry's files came from. It is for people: nothing reads it, and nothing minds
// when it can't be written.
void Cache_WriteInfo(const ZT_Cache *cache, const ZT_CacheEntry *entry);
