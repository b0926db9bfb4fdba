// Which derived files are wanted, and which is made next.
#include "engine/cache.h"

#include "engine/cache/folder.h"

#include <algorithm>

namespace {

using State = ZT_CacheEntryState;

// Up to this width a source made only of keyframes is quick enough to read as it is.
constexpr int kWidestDirectSource = 1024;

// -1 when there is none.
int find_entry(const ZT_Cache *cache, const ZT_Key &key, ZT_CacheKind kind)
{
    // At most one entry has a given key and kind, because request() appends only after this search
    // has failed, so the first match is the only one.
    for (int i = 0; i < cache->count; ++i) {
        if (cache->entries[i].kind == kind && cache->entries[i].key == key)
            return i;
    }
    return -1;
}

// A failed proxy is not pending, so the strip and waveform that waited for it go ahead.
bool is_pending(const ZT_CacheEntry &entry)
{
    return entry.state == State::Queued || entry.state == State::Building;
}

// The entry being built always stays.
template <typename Predicate>
void remove_entries(ZT_Cache *cache, Predicate unwanted)
{
    // Closes the gaps in place and in order. With entry 1 unwanted and entry 2 being built, entry
    // 2 moves to 1 and current becomes 1. An index taken before this call may no longer fit.
    int kept = 0;
    for (int i = 0; i < cache->count; ++i) {
        if (i == cache->current)
            cache->current = kept;
        else if (unwanted(cache->entries[i]))
            continue;
        cache->entries[kept++] = cache->entries[i];
    }
    cache->count = kept;
}

// -1 when the queue is full of entries that still matter.
int append_entry(ZT_Cache *cache)
{
    // Ready entries can go because ZT_CacheState finds their files in the folder. Failed ones
    // stay, or the next request would queue them again.
    if (cache->count == kMaxCacheEntries)
        remove_entries(cache, [](const ZT_CacheEntry &e) { return e.state == State::Ready; });
    return cache->count < kMaxCacheEntries ? cache->count++ : -1;
}

State request(ZT_Cache *cache, const ZT_Source *src, ZT_CacheKind kind)
{
    if (cache->dir.empty())
        return State::Absent;
    // Failed is returned here too, so a file that could not be made is not tried again at every
    // request.
    if (const State known = ZT_CacheState(cache, src->key, kind); known != State::Absent)
        return known;

    // An entry can only be here because it was ready and its file has gone.
    int index = find_entry(cache, src->key, kind);
    if (index < 0)
        index = append_entry(cache);
    if (index < 0)
        return State::Absent;
    // The slot is overwritten whole, so an entry whose file has gone is queued again in its old
    // place.
    cache->entries[index] = {src->key, kind, State::Queued, *src};
    return State::Queued;
}

// Strips and waveforms are much quicker to make from the proxy than from the source.
bool waits_for_proxy(const ZT_Cache *cache, const ZT_CacheEntry &entry)
{
    // Without this test a queued proxy would find itself pending and wait for ever.
    if (entry.kind != ZT_CacheKind::Thumbs && entry.kind != ZT_CacheKind::Wave)
        return false;
    const int proxy = find_entry(cache, entry.key, ZT_CacheKind::Proxy);
    return proxy >= 0 && is_pending(cache->entries[proxy]);
}

// Null when nothing is being built.
ZT_CacheEntry *take_current(ZT_Cache *cache)
{
    // The pointer outlives the reset of current, as entries move only in remove_entries.
    ZT_CacheEntry *entry = cache->current >= 0 ? &cache->entries[cache->current] : nullptr;
    cache->current = -1;
    return entry;
}

} // namespace

bool ZT_CacheWantsProxy(const ZT_Cache *cache, const ZT_Source *src)
{
    if (!src->has_video || src->is_still || src->key.empty())
        return false;
    // With a proxy width of 960 the limit is 1024: a keyframe-only source 1024 wide is read
    // directly, one 1025 wide gets a proxy. So does one of unknown width.
    return !src->intra_only || src->width <= 0 ||
           src->width > std::max(cache->proxy_width, kWidestDirectSource);
}

bool ZT_CacheWantsThumbs(const ZT_Source *src)
{
    return src->has_video && !src->key.empty();
}

bool ZT_CacheWantsWave(const ZT_Source *src)
{
    return src->has_audio && !src->key.empty();
}

State ZT_CacheRequest(ZT_Cache *cache, const ZT_Source *src)
{
    return ZT_CacheWantsProxy(cache, src) ? request(cache, src, ZT_CacheKind::Proxy)
                                          : State::Absent;
}

State ZT_CacheRequestThumbs(ZT_Cache *cache, const ZT_Source *src)
{
    return ZT_CacheWantsThumbs(src) ? request(cache, src, ZT_CacheKind::Thumbs) : State::Absent;
}

State ZT_CacheRequestWave(ZT_Cache *cache, const ZT_Source *src)
{
    return ZT_CacheWantsWave(src) ? request(cache, src, ZT_CacheKind::Wave) : State::Absent;
}

State ZT_CacheState(const ZT_Cache *cache, const ZT_Key &key, ZT_CacheKind kind)
{
    const int index = find_entry(cache, key, kind);
    // Ready is checked against the folder, since the file may have been removed after it was made.
    // The other states are answered from the queue alone.
    if (index >= 0 && cache->entries[index].state != State::Ready)
        return cache->entries[index].state;
    return ZT_CacheFind(cache, key, kind) ? State::Ready : State::Absent;
}

int ZT_CachePending(const ZT_Cache *cache)
{
    return static_cast<int>(
        std::count_if(cache->entries, cache->entries + cache->count, is_pending));
}

void ZT_CacheDrop(ZT_Cache *cache, ZT_CacheKind kind)
{
    // This removes entries, not files: a finished file is still reported as Ready.
    remove_entries(cache, [kind](const ZT_CacheEntry &entry) { return entry.kind == kind; });
}

void ZT_CacheDropSource(ZT_Cache *cache, const ZT_Source *src)
{
    // Files of equal content share a key, so the path is compared too, and an entry that reads
    // another copy stays.
    remove_entries(cache, [src](const ZT_CacheEntry &entry) {
        return entry.key == src->key && entry.source.path == src->path;
    });
}

int ZT_CacheNextJob(ZT_Cache *cache, ZT_Job *job)
{
    // One job runs at a time. The result is -1 both while one is running and when nothing can
    // start.
    if (cache->current >= 0)
        return -1;
    ZT_CacheClaim(cache);
    for (int i = 0; i < cache->count; ++i) {
        ZT_CacheEntry &entry = cache->entries[i];
        if (entry.state != State::Queued || waits_for_proxy(cache, entry))
            continue;
        // The file may have appeared since the request, so it is looked for again before work is
        // spent on it.
        if (ZT_CacheFind(cache, entry.key, entry.kind)) {
            entry.state = State::Ready;
        } else if (ZT_CacheBuildJob(cache, &entry, job) != 0) {
            // The pass goes on, so an entry whose job can't be built doesn't hold up those behind
            // it.
            entry.state = State::Failed;
        } else {
            entry.state = State::Building;
            cache->current = i;
            return i;
        }
    }
    return -1;
}

State ZT_CacheFinish(ZT_Cache *cache, bool ok)
{
    ZT_CacheEntry *entry = take_current(cache);
    // Nothing is being built, as when the job was aborted before its end was reported.
    if (!entry)
        return State::Absent;
    // The commit decides, not ok alone: if it fails after a good run, the entry is Failed.
    const bool made = ZT_CacheCommit(cache, entry->key, entry->kind, ok) == 0;
    if (made)
        Cache_WriteInfo(cache, entry);
    entry->state = made ? State::Ready : State::Failed;
    return entry->state;
}

void ZT_CacheAbort(ZT_Cache *cache)
{
    if (ZT_CacheEntry *entry = take_current(cache)) {
        ZT_CacheCommit(cache, entry->key, entry->kind, false);
        // Queued rather than Failed, so that a later ZT_CacheNextJob can start it again from the
        // same place in the queue.
        entry->state = State::Queued;
    }
}
