// The fingerprints that cache files are named by.
#include "engine/cache.h"
#include "engine/cache/folder.h"

#include "platform/files.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Stored caches depend on every number of the hash: see cache.h. Each lane takes every fourth word
// of the content, so that the four multiplications overlap and the hash keeps up with the disk and
// the page cache; the end mixes the lanes and the length so that every bit of them reaches every
// bit of the key.
constexpr uint64_t kHashStart = 0x4884BD85C373DDFD;
constexpr uint64_t kLaneStep = 0x4D8D3062E3D92E19;
constexpr uint64_t kLaneFactor = 0x2744E9304CCE59EF;
constexpr int kLaneTurn = 27;
constexpr uint64_t kMixFactor = 0x9DE5C37EC7040C19;
constexpr uint64_t kFinalFactor = 0x4FE39009107DBFD5;
constexpr int kMixShifts[] = {31, 27, 33};

// The quick check's samples.
constexpr int64_t kSampleSize = 65536;
constexpr int kSamples = 3;
// A file's times are those of a clock that moves in steps of some milliseconds, so a file written
// again within one step keeps them. Only fingerprints of files that have been left alone for longer
// than any step are kept in the folder.
constexpr int64_t kSettledNs = 1'000'000'000;
constexpr size_t kMaxKnownFiles = 1024;
constexpr const char *kKnownFilesName = "fingerprints";
// What the folder's file begins with. Fingerprints of another hash, in a file without it, are not
// taken for ours.
constexpr std::string_view kKnownFilesHeader = "ZELTOVAR-FINGERPRINTS 2";

uint64_t word_at(const uint8_t *bytes)
{
    uint64_t word;
    memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

uint64_t mixed(uint64_t value)
{
    value ^= value >> kMixShifts[0];
    value *= kMixFactor;
    value ^= value >> kMixShifts[1];
    value *= kFinalFactor;
    return value ^ value >> kMixShifts[2];
}

struct Sample {
    int64_t offset, size;
};

// ---- What is known of files, kept in the cache folder so that a start need not read them again

void read_known_files(ZT_Cache *cache)
{
    cache->known_files_read = true;
    const std::string path = Cache_KnownFilesPath(cache);
    const auto lines = path.empty() ? std::nullopt : File_ReadLines(path.c_str());
    if (!lines || lines->empty() || lines->front() != kKnownFilesHeader)
        return;
    for (const std::string &line : *lines) {
        ZT_KnownFile known{.settled = true};
        char key[ZT_Key::kMaxLength + 1] = {};
        if (sscanf(line.c_str(), "%" SCNu64 " %" SCNu64 " %" SCNd64 " %" SCNd64 " %" SCNd64 " %16s",
                   &known.identity.device, &known.identity.inode, &known.identity.size,
                   &known.identity.modified_ns, &known.identity.changed_ns, key) == 6 &&
            strlen(key) == kCacheKeyDigits) {
            known.key = key;
            cache->known_files.push_back(known);
        }
    }
}

void write_known_files(const ZT_Cache *cache)
{
    const std::string path = Cache_KnownFilesPath(cache);
    if (path.empty())
        return;
    std::string text = std::string(kKnownFilesHeader) + "\n";
    for (const ZT_KnownFile &known : cache->known_files) {
        if (!known.settled)
            continue;
        char line[160];
        const FileIdentity &id = known.identity;
        snprintf(line, sizeof line,
                 "%" PRIu64 " %" PRIu64 " %" PRId64 " %" PRId64 " %" PRId64 " %s\n", id.device,
                 id.inode, id.size, id.modified_ns, id.changed_ns, known.key.c_str());
        text += line;
    }
    // Without it, the next start reads the files again.
    File_SaveSafely(path.c_str(), text);
}

const ZT_KnownFile *find_known(ZT_Cache *cache, const FileIdentity &identity)
{
    if (!cache->known_files_read)
        read_known_files(cache);
    const auto found = std::ranges::find(cache->known_files, identity, &ZT_KnownFile::identity);
    return found == cache->known_files.end() ? nullptr : &*found;
}

void remember(ZT_Cache *cache, const ZT_KnownFile &known)
{
    std::erase_if(cache->known_files, [&](const ZT_KnownFile &old) {
        return old.identity.device == known.identity.device &&
               old.identity.inode == known.identity.inode;
    });
    if (cache->known_files.size() >= kMaxKnownFiles)
        cache->known_files.erase(cache->known_files.begin());
    cache->known_files.push_back(known);
    if (known.settled)
        write_known_files(cache);
}

} // namespace

std::string Cache_KnownFilesPath(const ZT_Cache *cache)
{
    return cache->dir.empty() ? "" : std::string(cache->dir.view()) + "/" + kKnownFilesName;
}

bool Cache_KeepsCurrentFingerprints(const ZT_Cache *cache)
{
    const std::string path = Cache_KnownFilesPath(cache);
    const auto lines = path.empty() ? std::nullopt : File_ReadLines(path.c_str());
    return lines && !lines->empty() && lines->front() == kKnownFilesHeader;
}

namespace {

// ---- Reading a file through

enum class Progress { Done, Failed, OutOfTime };

// Begins the work anew with the file that the path leads to now.
bool begin(ZT_KeyWork &work)
{
    work.file = File_OpenRegular(work.path.c_str());
    const auto identity = work.file ? File_Identity(work.file.get()) : std::nullopt;
    if (!identity) {
        work.file.reset();
        return false;
    }
    work.identity = *identity;
    work.started_ns = File_ClockNs();
    work.done = 0;
    work.hasher = ZT_Hasher(static_cast<uint64_t>(identity->size));
    return true;
}

// Whether the file at the path is still the one being read, as it was.
bool unchanged(const ZT_KeyWork &work)
{
    return File_IdentityOf(work.path.c_str()) == work.identity &&
           File_Identity(work.file.get()) == work.identity;
}

Progress fail(ZT_Cache *cache, ZT_KeyWork &work)
{
    // Until the file changes, it is not tried again.
    if (const auto identity = File_IdentityOf(work.path.c_str()))
        remember(cache, {.identity = *identity});
    work.file.reset();
    return Progress::Failed;
}

Progress finish(ZT_Cache *cache, ZT_KeyWork &work, ZT_Key *key)
{
    *key = work.hasher.key();
    const int64_t last_written_ns = std::max(work.identity.modified_ns, work.identity.changed_ns);
    remember(cache, {.identity = work.identity,
                     .key = *key,
                     .settled = last_written_ns < work.started_ns - kSettledNs});
    work.file.reset();
    return Progress::Done;
}

// Reads at least one chunk, and on until the deadline.
Progress read_on(ZT_Cache *cache, ZT_KeyWork &work, Clock::time_point deadline,
                 std::span<uint8_t> buffer, ZT_Key *key)
{
    if ((!work.file || !unchanged(work)) && !begin(work))
        return fail(cache, work);
    for (;;) {
        if (const ZT_KnownFile *known = find_known(cache, work.identity)) {
            *key = known->key;
            work.file.reset();
            return key->empty() ? Progress::Failed : Progress::Done;
        }
        bool read = true;
        while (read && work.done < work.identity.size) {
            const auto size = static_cast<size_t>(
                std::min<int64_t>(buffer.size(), work.identity.size - work.done));
            const std::span piece = buffer.first(size);
            read = File_ReadAt(work.file.get(), work.done, piece) == 0;
            if (!read)
                break;
            work.hasher.add(piece);
            work.done += static_cast<int64_t>(size);
            if (Clock::now() >= deadline && work.done < work.identity.size)
                return Progress::OutOfTime;
        }
        if (unchanged(work))
            return read ? finish(cache, work, key) : fail(cache, work);
        // A file that was written meanwhile is read again as it is now.
        if (!begin(work))
            return fail(cache, work);
        if (Clock::now() >= deadline)
            return Progress::OutOfTime;
    }
}

} // namespace

// ---- The hash

ZT_Hasher::ZT_Hasher(uint64_t length) : length_(length)
{
    for (size_t i = 0; i < lanes_.size(); ++i)
        lanes_[i] = (kHashStart ^ length) + i * kLaneStep;
}

void ZT_Hasher::add_block(const uint8_t *block)
{
    for (size_t i = 0; i < lanes_.size(); ++i)
        lanes_[i] =
            std::rotl((lanes_[i] ^ word_at(block + i * sizeof(uint64_t))) * kLaneFactor, kLaneTurn);
}

void ZT_Hasher::add(std::span<const uint8_t> bytes)
{
    if (tail_size_ > 0) {
        const size_t taken = std::min(bytes.size(), kBlock - tail_size_);
        std::copy_n(bytes.begin(), taken, tail_.begin() + tail_size_);
        tail_size_ += taken;
        bytes = bytes.subspan(taken);
        if (tail_size_ < kBlock)
            return;
        add_block(tail_.data());
        tail_size_ = 0;
    }
    for (; bytes.size() >= kBlock; bytes = bytes.subspan(kBlock))
        add_block(bytes.data());
    std::ranges::copy(bytes, tail_.begin());
    tail_size_ = bytes.size();
}

ZT_Key ZT_Hasher::key() const
{
    // The length was hashed first, so the zeros that fill the last block can't be taken for
    // content.
    ZT_Hasher last = *this;
    if (last.tail_size_ > 0) {
        std::fill(last.tail_.begin() + last.tail_size_, last.tail_.end(), 0);
        last.add_block(last.tail_.data());
    }
    uint64_t hash = mixed(length_ ^ kHashStart);
    for (const uint64_t lane : last.lanes_)
        hash = std::rotl((hash ^ mixed(lane)) * kLaneFactor, kLaneTurn);
    ZT_Key key;
    snprintf(key.buffer().data(), key.buffer().size(), "%016" PRIx64, mixed(hash));
    return key;
}

// ---- Fingerprints

ZT_Key ZT_CacheKeyData(std::string_view data)
{
    ZT_Hasher hasher(data.size());
    hasher.add(std::span(reinterpret_cast<const uint8_t *>(data.data()), data.size()));
    return hasher.key();
}

ZT_Key ZT_SampledKey(FILE *file, int64_t length)
{
    if (length < 0)
        return {};
    std::vector<Sample> samples = {{0, length}};
    if (length > kSamples * kSampleSize) {
        samples = {{0, kSampleSize},
                   {length / 2 - kSampleSize / 2, kSampleSize},
                   {length - kSampleSize, kSampleSize}};
    }
    ZT_Hasher hasher(length);
    std::vector<uint8_t> bytes;
    for (const auto [offset, size] : samples) {
        bytes.resize(size);
        if (size > 0 && File_ReadAt(file, offset, bytes) != 0)
            return {};
        hasher.add(bytes);
    }
    return hasher.key();
}

ZT_KeyState ZT_CacheFindKey(ZT_Cache *cache, const char *path, ZT_Key *key)
{
    *key = {};
    const std::optional<FileIdentity> identity = File_IdentityOf(path);
    if (!identity || !ZT_Path::fits(path))
        return ZT_KeyState::Failed;
    if (const ZT_KnownFile *known = find_known(cache, *identity)) {
        *key = known->key;
        return key->empty() ? ZT_KeyState::Failed : ZT_KeyState::Known;
    }
    const auto work = std::ranges::find(cache->key_work, path, &ZT_KeyWork::path);
    if (work == cache->key_work.end())
        cache->key_work.push_back({.path = path, .asked = *identity});
    else
        work->asked = *identity;
    return ZT_KeyState::Pending;
}

bool ZT_CacheKeysPending(const ZT_Cache *cache)
{
    return !cache->key_work.empty();
}

const ZT_KeyWork *ZT_CacheKeyWork(const ZT_Cache *cache, const char *path)
{
    const auto work = std::ranges::find(cache->key_work, path, &ZT_KeyWork::path);
    return work == cache->key_work.end() ? nullptr : &*work;
}

void ZT_CacheKeepKeyWork(ZT_Cache *cache, const std::function<bool(const char *path)> &wanted)
{
    std::erase_if(cache->key_work,
                  [&](const ZT_KeyWork &work) { return !wanted(work.path.c_str()); });
}

std::optional<ZT_KeyDone> ZT_CacheWorkOnKeys(ZT_Cache *cache, int64_t budget_us, size_t chunk)
{
    if (cache->key_work.empty())
        return std::nullopt;
    const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(budget_us);
    std::vector<uint8_t> buffer(std::max<size_t>(chunk, 1));
    ZT_KeyWork &work = cache->key_work.front();
    ZT_KeyDone done{.path = work.path};
    if (read_on(cache, work, deadline, buffer, &done.key) == Progress::OutOfTime)
        return std::nullopt;
    done.changed = work.identity != work.asked;
    cache->key_work.pop_front();
    return done;
}

int ZT_CacheKey(ZT_Cache *cache, const char *path, ZT_Key *key)
{
    *key = {};
    if (!ZT_Path::fits(path))
        return -1;
    ZT_KeyWork work{.path = path};
    std::vector<uint8_t> buffer(kKeyChunk);
    const Progress progress = read_on(cache, work, Clock::time_point::max(), buffer, key);
    if (progress == Progress::Done)
        return 0;
    *key = {};
    return -1;
}
