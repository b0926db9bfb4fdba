/*
 * Keeps whole waveforms in memory, one byte a level, and reduces them to the peaks of a drawing's
 * columns. A lookup of an Unknown key leaves a request; ZT_WavesLoad takes the requests, reads
 * each file without the lock and stores the bytes if the key is still Unknown. A successful lookup
 * gives a view into the entry and keeps the lock, so ZT_WavesUnlock must follow once the view is
 * no longer used.
 */
#include "engine/waves.h"

#include "engine/cache/folder.h"
#include "engine/cache/store_tables.h"

#include <algorithm>
#include <new>

namespace {

// Once this much is held, further keys get no waveform.
constexpr size_t kBudgetBytes = size_t{8} << 20;
constexpr int64_t kUsPerLevel = kUsPerSecond / kWaveLevelsPerSecond;

ZT_WaveEntry *entry(ZT_Waves *waves, const ZT_Key &key)
{
    return Store_FindOrAdd(waves->entries, &waves->nentries, key);
}

bool has_room(const ZT_Waves *waves)
{
    const StoreLock lock(waves->callbacks);
    size_t held = 0;
    for (const ZT_WaveEntry &wave : std::span(waves->entries, waves->nentries))
        held += wave.data.size();
    // The check comes before the read and ignores the new file's size, so the last waveform let in
    // may carry the total past the budget.
    return held < kBudgetBytes;
}

// Empty on failure.
std::vector<uint8_t> read_wave(const ZT_Cache *cache, const ZT_Key &key)
{
    const FilePtr file = Cache_OpenFinished(cache, key, ZT_CacheKind::Wave);
    const int64_t size = file ? File_Size(file.get()) : 0;
    if (size <= 0)
        return {};
    // The size comes from the file, so a huge one may not fit in memory; that counts as a failed
    // read.
    try {
        std::vector<uint8_t> data(size);
        if (File_ReadAt(file.get(), 0, data) != 0)
            return {};
        return data;
    } catch (const std::bad_alloc &) {
        return {};
    }
}

bool load_wave(ZT_Waves *waves, const ZT_Cache *cache, const ZT_Key &key)
{
    const bool room = has_room(waves);
    std::vector<uint8_t> data = room ? read_wave(cache, key) : std::vector<uint8_t>();

    const StoreLock lock(waves->callbacks);
    ZT_WaveEntry *wave = Store_Find(waves->entries, waves->nentries, key);
    // The key may have been ruled out or loaded during the read, and that newer state wins.
    if (!wave || wave->state != ZT_StoreState::Unknown)
        return false;
    if (data.empty()) {
        // Empty data has two causes: a file that can't be read gives Missing, a spent budget None.
        // Neither is requested again until a reset.
        wave->state = room ? ZT_StoreState::Missing : ZT_StoreState::None;
        return false;
    }
    *wave = {key, ZT_StoreState::Ready, std::move(data)};
    return true;
}

void reset_key(ZT_Waves *waves, const ZT_Key &key, ZT_StoreState state)
{
    if (key.empty())
        return;
    const StoreLock lock(waves->callbacks);
    // Dropping the old bytes also makes room in the budget.
    if (ZT_WaveEntry *wave = entry(waves, key))
        *wave = {key, state, {}};
}

uint8_t peak_between(std::span<const uint8_t> data, int64_t from_us, int64_t to_us)
{
    // Division rounds towards zero, so without this an end at 0 would take in the first level.
    if (to_us <= 0)
        return 0;
    const int64_t first = std::max<int64_t>(from_us, 0) / kUsPerLevel;
    // The end is rounded up. With levels of 10000 us, 15000 to 30000 gives first 1 and end 3, so
    // levels 1 and 2; 12000 to 13000 still gets level 1.
    const int64_t end = std::min<int64_t>((to_us - 1) / kUsPerLevel + 1, std::ssize(data));
    // A stretch past the data is silent, and max must not be given an empty range.
    return first < end ? std::ranges::max(data.subspan(first, end - first)) : 0;
}

} // namespace

ZT_LookupResult ZT_WavesLock(ZT_Waves *waves, const ZT_Key &key, std::span<const uint8_t> *data)
{
    *data = {};
    if (key.empty())
        return ZT_LookupResult::None;

    StoreLock lock(waves->callbacks);
    const ZT_WaveEntry *wave = entry(waves, key);
    if (!wave || wave->state == ZT_StoreState::None)
        return ZT_LookupResult::None;
    if (wave->state == ZT_StoreState::Ready) {
        *data = wave->data;
        // A reset would free the bytes that the view points to, so the lock stays held.
        lock.hand_over();
        return ZT_LookupResult::Found;
    }
    // A Missing file is not asked for again, or every drawing would cause another read.
    if (wave->state == ZT_StoreState::Unknown)
        Store_Want(waves->wanted, &waves->nwanted, key, waves->callbacks);
    return ZT_LookupResult::NotLoaded;
}

void ZT_WavesUnlock(ZT_Waves *waves)
{
    Store_Call(waves->callbacks.unlock);
}

int ZT_WavesLoad(ZT_Waves *waves, const ZT_Cache *cache)
{
    int loaded = 0;
    for (const ZT_Key &key : Store_TakeWanted(waves)) {
        if (load_wave(waves, cache, key))
            ++loaded;
    }
    return loaded;
}

int ZT_WavesWanted(ZT_Waves *waves)
{
    const StoreLock lock(waves->callbacks);
    return waves->nwanted;
}

void ZT_WavesReset(ZT_Waves *waves, const ZT_Key &key)
{
    reset_key(waves, key, ZT_StoreState::Unknown);
}

void ZT_WavesSetNone(ZT_Waves *waves, const ZT_Key &key)
{
    reset_key(waves, key, ZT_StoreState::None);
}

void ZT_WavesFree(ZT_Waves *waves)
{
    // Setting the count to 0 alone would leave the waveforms' memory held.
    for (ZT_WaveEntry &wave : waves->entries)
        wave = {};
    waves->nentries = 0;
    waves->nwanted = 0;
}

void ZT_WaveColumns(std::span<const uint8_t> data, int64_t start_us, int64_t col_us,
                    std::span<uint8_t> columns)
{
    // At least 1 us, so that each column covers some time and the next starts later.
    col_us = std::max<int64_t>(col_us, 1);
    for (uint8_t &column : columns) {
        // A level that straddles two columns counts in both, so no short peak is lost between
        // them.
        column = peak_between(data, start_us, start_us + col_us);
        start_us += col_us;
    }
}
