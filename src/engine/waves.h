// The waveforms that have been drawn, each read whole from the cache and kept.
#pragma once

#include "engine/cache.h"
#include "engine/store.h"

#include <cstdint>
#include <span>
#include <vector>

struct ZT_WaveEntry {
    ZT_Key key;
    ZT_StoreState state = ZT_StoreState::Unknown;
    std::vector<uint8_t> data; // peak levels, 0 to 255, kWaveLevelsPerSecond of them a second
};

struct ZT_Waves {
    int nentries = 0;
    ZT_WaveEntry entries[kMaxStoreKeys];
    int nwanted = 0;
    ZT_Key wanted[kMaxStoreWants];
    ZT_StoreCallbacks callbacks;
};

// After Found, `data` is valid until ZT_WavesUnlock.
ZT_LookupResult ZT_WavesLock(ZT_Waves *waves, const ZT_Key &key, std::span<const uint8_t> *data);
void ZT_WavesUnlock(ZT_Waves *waves);

// Reads the wanted waveforms and returns how many it loaded. Once 8 MiB are held, further keys get
// none.
int ZT_WavesLoad(ZT_Waves *waves, const ZT_Cache *cache);
int ZT_WavesWanted(ZT_Waves *waves);
// The key's waveform has been made: look at its file again.
void ZT_WavesReset(ZT_Waves *waves, const ZT_Key &key);
// The key's waveform could not be made.
void ZT_WavesSetNone(ZT_Waves *waves, const ZT_Key &key);
// Keeps the callbacks and takes no lock.
void ZT_WavesFree(ZT_Waves *waves);

// The peak of each of a row of columns `col_us` wide from `start_us` on; 0 outside the waveform.
void ZT_WaveColumns(std::span<const uint8_t> data, int64_t start_us, int64_t col_us,
                    std::span<uint8_t> columns);
