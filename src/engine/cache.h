// The folder of files derived from the user's media, and the queue of those still to make.
//
// Files are named by a fingerprint of their source's content, or of a piece's job, so a moved file
// keeps them and a changed one gets new ones. One that is still being written has "-part" in its
// name. The queue only decides and names: its owner runs the jobs and reports how they ended.
#pragma once

#include "engine/job.h"
#include "model/text.h"
#include "model/timeline.h"
#include "platform/files.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

constexpr int kMaxCacheEntries = 96;
constexpr int kThumbWidth = 86;
constexpr int kThumbHeight = 48;
constexpr int kWaveLevelsPerSecond = 50;
// Proxies and pieces are cheap to decode from any point on.
constexpr const char *kCachePictureEncoder = "mjpeg";
constexpr const char *kCacheSoundEncoder = "pcm_s16le";

enum class ZT_CacheKind { Proxy = 0, Piece = 1, Thumbs = 2, Wave = 3 };

enum class ZT_CacheEntryState {
    Absent = 0,
    Ready = 1,
    Queued = 2,
    Building = 3,
    Failed = 4, // not tried again until it is dropped
};

enum class ZT_CacheFile { Finished, Part };

struct ZT_CacheEntry {
    ZT_Key key;
    ZT_CacheKind kind = ZT_CacheKind::Proxy;
    ZT_CacheEntryState state = ZT_CacheEntryState::Absent;
    ZT_Source source; // as it was when the item was requested
};

// A file's fingerprint, as it was when the file had that identity. "" when it could not be read.
struct ZT_KnownFile {
    FileIdentity identity = {};
    ZT_Key key = {};
    bool settled = false; // left alone long enough before it was read to be kept in the folder
};

// The hash that fingerprints are made of, fed a piece at a time.
class ZT_Hasher {
public:
    static constexpr size_t kBlock = 32;

    ZT_Hasher() : ZT_Hasher(0) {}
    explicit ZT_Hasher(uint64_t length);
    void add(std::span<const uint8_t> bytes);
    ZT_Key key() const;

private:
    void add_block(const uint8_t *block);

    uint64_t length_;
    std::array<uint64_t, kBlock / sizeof(uint64_t)> lanes_;
    std::array<uint8_t, kBlock> tail_ = {}; // of a block that is not yet whole
    size_t tail_size_ = 0;
};

// A file being read for its fingerprint, a slice at a time. The work begins anew whenever another
// file, or another state of it, is found at its path.
struct ZT_KeyWork {
    ZT_Path path = {};
    FileIdentity asked = {}; // of the file when its fingerprint was asked for
    FilePtr file = {};       // none before the work has begun
    FileIdentity identity = {};
    int64_t started_ns = 0; // by File_ClockNs
    int64_t done = 0;       // bytes read
    ZT_Hasher hasher = {};
};

enum class ZT_KeyState { Known, Pending, Failed };

// A fingerprint that the work has finished: key "" when the file could not be read.
struct ZT_KeyDone {
    ZT_Path path = {};
    ZT_Key key = {};
    bool changed = false; // it is that of another file, or another state, than was asked for
};

// The removal of files that the editor no longer names; see ZT_CacheSweepOld.
struct ZT_CacheSweep {
    bool looked = false;             // through the folder
    bool done = false;               // or given up until the next start
    bool mark_when_made = false;     // the folder was not there
    std::vector<std::string> doomed; // names in the folder
    size_t next = 0;
    int removed = 0;
};

struct ZT_Cache {
    ZT_Path dir; // "" = no cache
    int count = 0;
    ZT_CacheEntry entries[kMaxCacheEntries]; // in the order of their requests
    int current = -1;                        // the entry being built
    int proxy_width = 0;
    int thumb_width = 0, thumb_height = 0;
    FilePtr folder_lock;        // see ZT_CacheClaim
    bool folder_shared = false; // another editor holds that lock
    // Also in a file of the folder, so that a large source is read only once.
    std::vector<ZT_KnownFile> known_files;
    bool known_files_read = false;
    std::deque<ZT_KeyWork> key_work; // in the order asked for, one for each path
    ZT_CacheSweep sweep;
};

// ---- Fingerprints
//
// Of all of a file's content, so any change gives another fingerprint and a copy the same one.
// Stored caches depend on every number of the hash: with other numbers every item gets another
// name, and those made before are not found again. Reading a large file takes a while, so the
// fingerprint is remembered by the file's identity until the file is written, moved or renamed, and
// in the folder too once the file had been left alone for a while.

// Of all the data, as of a file's content.
ZT_Key ZT_CacheKeyData(std::string_view data);

// The fingerprint of the file at `path` as it is now. Known at once when a file of that identity
// was read before. Otherwise it is Pending, and ZT_CacheWorkOnKeys reads the file; or Failed, with
// an empty `key`, when it is not a regular file or could not be read as it is.
ZT_KeyState ZT_CacheFindKey(ZT_Cache *cache, const char *path, ZT_Key *key);
bool ZT_CacheKeysPending(const ZT_Cache *cache);
// The work on the fingerprint of the file at `path`, while there is one. Its `asked` is the file's
// identity at the latest ZT_CacheFindKey.
const ZT_KeyWork *ZT_CacheKeyWork(const ZT_Cache *cache, const char *path);
// Gives up the work on the fingerprints of the files that `wanted` turns down.
void ZT_CacheKeepKeyWork(ZT_Cache *cache, const std::function<bool(const char *path)> &wanted);
// Reads on in the first pending file, `chunk` bytes at a time, until about `budget_us` have passed
// or its fingerprint is finished, and then returns that.
constexpr int64_t kKeyBudgetUs = 8000;
constexpr size_t kKeyChunk = 256 << 10; // what a slow disk gives well within the budget
std::optional<ZT_KeyDone> ZT_CacheWorkOnKeys(ZT_Cache *cache, int64_t budget_us = kKeyBudgetUs,
                                             size_t chunk = kKeyChunk);
// All at once, which a large file makes slow: for tools, not for the editor's loop. On -1 the file
// can't be read and `key` is "".
int ZT_CacheKey(ZT_Cache *cache, const char *path, ZT_Key *key);

// A quick look at a file's first `length` bytes: its length, head, middle and tail. It tells that a
// file open for reading was written over meanwhile, but may miss a change in between. "" when they
// can't be read.
ZT_Key ZT_SampledKey(FILE *file, int64_t length);

// ---- Thumbnail numbering

// Milliseconds between the thumbnails of a source of that length: whole seconds.
int64_t ZT_ThumbStep(int64_t length_ms);
// The thumbnail nearest to a source time.
int ZT_ThumbIndex(int64_t step_ms, int64_t t_us);

// ---- Set-up and file names

// Empties the queue. A width of 0 or less is the default one.
void ZT_CacheInit(ZT_Cache *cache, std::string_view dir, int proxy_width);
// Drop the queued strips first: the size is part of their names.
void ZT_CacheSetThumbSize(ZT_Cache *cache, int width, int height);
// The proxy width that suits a processor; at present the same for all.
int ZT_CacheAutoWidth(int mhz, int cores);

// How files of that kind are made, as it stands in their names.
ZT_Name ZT_CacheRecipe(const ZT_Cache *cache, ZT_CacheKind kind);
// Settles the names of the "-part" files; call it before each job and never during one. Two editors
// must not write the same file, so all but the first in a folder add their process id to "-part".
void ZT_CacheClaim(ZT_Cache *cache);
// Returns -1 when there is no cache folder or the path does not fit.
int ZT_CachePath(const ZT_Cache *cache, const ZT_Key &key, ZT_CacheKind kind, ZT_CacheFile file,
                 ZT_Path *path);
// Whether the finished file exists. One that is empty or cut short, as after a power cut, does not
// count, so it is made again.
bool ZT_CacheFind(const ZT_Cache *cache, const ZT_Key &key, ZT_CacheKind kind,
                  ZT_Path *path = nullptr);

// ---- Files that are no longer named
//
// A file is found only by the name that the fingerprint of its source and its recipe give it, so
// what an editor of another fingerprint, or a recipe of an earlier version, made is never found
// again. The first editor that works in a folder removes those files once, before it reads or
// makes anything there, and then writes a file that says for which names the folder was cleared:
// a folder that was cleared for these holds only files that an earlier fingerprint could not have
// named, and is not looked through again. Raise kCacheNamesVersion with the fingerprint, as every
// key of a folder cleared for an earlier one is then of an older fingerprint.
constexpr int kCacheNamesVersion = 1;

// Whether the folder has been cleared, or left as it is until the next start.
bool ZT_CacheSwept(const ZT_Cache *cache);
// Works on for about `budget_us`. Returns the number of files removed once it is done, and
// nothing while there is more to do. A folder that another editor works in is left as it is.
std::optional<int> ZT_CacheSweepOld(ZT_Cache *cache, int64_t budget_us = kKeyBudgetUs);

// ---- The queue

bool ZT_CacheWantsProxy(const ZT_Cache *cache, const ZT_Source *src);
bool ZT_CacheWantsThumbs(const ZT_Source *src);
bool ZT_CacheWantsWave(const ZT_Source *src);

// These return the item's state: Absent when it is not wanted or the queue is full.
ZT_CacheEntryState ZT_CacheRequest(ZT_Cache *cache, const ZT_Source *src); // a proxy
ZT_CacheEntryState ZT_CacheRequestThumbs(ZT_Cache *cache, const ZT_Source *src);
ZT_CacheEntryState ZT_CacheRequestWave(ZT_Cache *cache, const ZT_Source *src);

ZT_CacheEntryState ZT_CacheState(const ZT_Cache *cache, const ZT_Key &key, ZT_CacheKind kind);
// The number of entries queued or being built.
int ZT_CachePending(const ZT_Cache *cache);
// Forgets the entries of that kind, except the one being built.
void ZT_CacheDrop(ZT_Cache *cache, ZT_CacheKind kind);
// The same for the entries that were requested for that source, by its path and fingerprint.
void ZT_CacheDropSource(ZT_Cache *cache, const ZT_Source *src);

// Makes the next entry `current`, fills in its job and returns its index; -1 when none can start.
// It calls ZT_CacheClaim itself. ZT_CacheFinish or ZT_CacheAbort must follow.
int ZT_CacheNextJob(ZT_Cache *cache, ZT_Job *job);
int ZT_CacheBuildJob(const ZT_Cache *cache, const ZT_CacheEntry *entry, ZT_Job *job);
// Gives the current entry's file its final name, or removes it. Returns Ready or Failed, or Absent
// when nothing was being built.
ZT_CacheEntryState ZT_CacheFinish(ZT_Cache *cache, bool ok);
// Removes the current entry's file and queues the entry again.
void ZT_CacheAbort(ZT_Cache *cache);

// ZT_CacheFinish for a file made outside the queue. Returns 0 when it has its final name.
int ZT_CacheCommit(const ZT_Cache *cache, const ZT_Key &key, ZT_CacheKind kind, bool ok);
