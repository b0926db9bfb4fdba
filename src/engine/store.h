// What the thumbnail store and the waveform store share.
//
// Drawing code never reads a file. It asks a store, which answers at once; what the store lacks it
// notes as wanted, and its owner, woken, calls the store's loader and then draws again.
#pragma once

#include <functional>

// The most keys a store knows, and the most requests it queues.
constexpr int kMaxStoreKeys = 64;
constexpr int kMaxStoreWants = 64;

enum class ZT_StoreState {
    Unknown = 0, // the key's file has not been looked at
    Missing = 1, // there was no usable file; not looked for again until the key is reset
    Ready = 2,
    None = 3, // the key gets nothing
};

enum class ZT_LookupResult {
    Found = 0, // the store stays locked until the caller unlocks it
    NotLoaded = 1,
    None = 2,
};

// Supplied by the store's owner; each may be empty.
struct ZT_StoreCallbacks {
    std::function<void()> lock, unlock;
    // The first request has been queued. Called with the lock held.
    std::function<void()> wake;
};
