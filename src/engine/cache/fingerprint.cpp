// The fingerprints that cache files are named by.
#include "engine/cache.h"

#include "platform/files.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace {

// Stored caches rely on every number here. The hash is FNV-1a with a start value of its own.
constexpr uint64_t kHashStart = 0x4884BD85C373DDFD;
constexpr uint64_t kHashPrime = 0x100000001B3;
constexpr size_t kReadSize = 1 << 20;
// The quick check's samples.
constexpr int64_t kSampleSize = 65536;
constexpr int kSamples = 3;
// A file's times are those of a clock that moves in steps of some milliseconds, so a file written
// again within one step keeps them. Only fingerprints of files that have been left alone for longer
// than any step are remembered.
constexpr int64_t kSettledNs = 1'000'000'000;
constexpr size_t kMaxKnownFiles = 1024;
constexpr const char *kKnownFilesName = "fingerprints";
constexpr size_t kKeyDigits = 16;

struct Sample {
    int64_t offset, size;
};

class Fingerprint {
public:
    explicit Fingerprint(uint64_t length)
    {
        for (size_t i = 0; i < sizeof length; ++i)
            add_byte(static_cast<uint8_t>(length >> (8 * i)));
    }

    void add(std::span<const std::byte> bytes)
    {
        for (const std::byte byte : bytes)
            add_byte(static_cast<uint8_t>(byte));
    }

    ZT_Key key() const
    {
        ZT_Key key;
        snprintf(key.buffer().data(), key.buffer().size(), "%016" PRIx64, hash_);
        return key;
    }

private:
    void add_byte(uint8_t byte) { hash_ = (hash_ ^ byte) * kHashPrime; }

    uint64_t hash_ = kHashStart;
};

ZT_Key key_of_content(FILE *file, int64_t length)
{
    Fingerprint fingerprint(length);
    std::vector<uint8_t> bytes(kReadSize);
    for (int64_t done = 0; done < length;) {
        const auto size = static_cast<size_t>(std::min<int64_t>(kReadSize, length - done));
        const std::span piece(bytes.data(), size);
        if (File_ReadAt(file, done, piece) != 0)
            return {};
        fingerprint.add(std::as_bytes(piece));
        done += size;
    }
    return fingerprint.key();
}

// ---- What is known of files, kept in the cache folder so that a start need not read them again

std::string known_files_path(const ZT_Cache *cache)
{
    return cache->dir.empty() ? "" : std::string(cache->dir.view()) + "/" + kKnownFilesName;
}

void read_known_files(ZT_Cache *cache)
{
    cache->known_files_read = true;
    const std::string path = known_files_path(cache);
    const auto lines = path.empty() ? std::nullopt : File_ReadLines(path.c_str());
    for (const std::string &line : lines.value_or(std::vector<std::string>())) {
        ZT_KnownFile known;
        char key[ZT_Key::kMaxLength + 1] = {};
        if (sscanf(line.c_str(), "%" SCNu64 " %" SCNu64 " %" SCNd64 " %" SCNd64 " %" SCNd64 " %16s",
                   &known.identity.device, &known.identity.inode, &known.identity.size,
                   &known.identity.modified_ns, &known.identity.changed_ns, key) == 6 &&
            strlen(key) == kKeyDigits) {
            known.key = key;
            cache->known_files.push_back(known);
        }
    }
}

void write_known_files(const ZT_Cache *cache)
{
    const std::string path = known_files_path(cache);
    if (path.empty())
        return;
    std::string text;
    for (const ZT_KnownFile &known : cache->known_files) {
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
    write_known_files(cache);
}

} // namespace

ZT_Key ZT_CacheKeyData(std::string_view data)
{
    Fingerprint fingerprint(data.size());
    fingerprint.add(std::as_bytes(std::span(data)));
    return fingerprint.key();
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
    Fingerprint fingerprint(length);
    std::vector<uint8_t> bytes;
    for (const auto [offset, size] : samples) {
        bytes.resize(size);
        if (size > 0 && File_ReadAt(file, offset, bytes) != 0)
            return {};
        fingerprint.add(std::as_bytes(std::span(bytes)));
    }
    return fingerprint.key();
}

int ZT_CacheKey(ZT_Cache *cache, const char *path, ZT_Key *key)
{
    *key = {};
    const FilePtr file = File_OpenRegular(path);
    const std::optional<FileIdentity> before = file ? File_Identity(file.get()) : std::nullopt;
    if (!before)
        return -1;
    if (const ZT_KnownFile *known = find_known(cache, *before)) {
        *key = known->key;
        return 0;
    }

    const int64_t started_ns = File_ClockNs();
    *key = key_of_content(file.get(), before->size);
    if (key->empty())
        return -1;
    // A file that is written meanwhile gets a new fingerprint the next time.
    if (File_Identity(file.get()) == before &&
        std::max(before->modified_ns, before->changed_ns) < started_ns - kSettledNs)
        remember(cache, {.identity = *before, .key = *key});
    return 0;
}
