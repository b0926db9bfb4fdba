// The locking and the small tables that both stores are built from.
#pragma once

#include "engine/store.h"
#include "model/text.h"

#include <algorithm>
#include <vector>

inline void Store_Call(const std::function<void()> &callback)
{
    if (callback)
        callback();
}

// Holds a store's lock for a scope.
class StoreLock {
public:
    explicit StoreLock(const ZT_StoreCallbacks &callbacks) : callbacks_(&callbacks)
    {
        Store_Call(callbacks.lock);
    }
    ~StoreLock()
    {
        if (callbacks_)
            Store_Call(callbacks_->unlock);
    }
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;

    // Leaves the unlocking to the caller of a successful lookup.
    void hand_over() { callbacks_ = nullptr; }

private:
    const ZT_StoreCallbacks *callbacks_;
};

// ---- These need the lock.

template <typename Record>
Record *Store_Find(Record (&records)[kMaxStoreKeys], int count, const ZT_Key &key)
{
    Record *found = std::ranges::find(records, records + count, key, &Record::key);
    return found != records + count ? found : nullptr;
}

// Null when the key is new and the table is full.
template <typename Record>
Record *Store_FindOrAdd(Record (&records)[kMaxStoreKeys], int *count, const ZT_Key &key)
{
    Record *record = Store_Find(records, *count, key);
    if (!record && *count < kMaxStoreKeys) {
        record = &records[(*count)++];
        *record = {};
        record->key = key;
    }
    return record;
}

// A request that finds the list full is made again by the drawing that follows the next load.
template <typename Want>
void Store_Want(Want (&wanted)[kMaxStoreWants], int *count, const Want &want,
                const ZT_StoreCallbacks &callbacks)
{
    if (*count == kMaxStoreWants || std::find(wanted, wanted + *count, want) != wanted + *count)
        return;
    wanted[(*count)++] = want;
    if (*count == 1)
        Store_Call(callbacks.wake);
}

// ---- This takes the lock itself.

// Empties the store's list of requests and returns them.
template <typename Store>
auto Store_TakeWanted(Store *store)
{
    const StoreLock lock(store->callbacks);
    std::vector taken(store->wanted, store->wanted + store->nwanted);
    store->nwanted = 0;
    return taken;
}
