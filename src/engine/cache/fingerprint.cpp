// The fingerprints that cache files are named by.
#include "engine/cache.h"

#include "platform/files.h"

#include <cinttypes>
#include <cstdio>
#include <span>
#include <vector>

namespace {

// Stored caches rely on every number here. The hash is FNV-1a with a start value of its own.
constexpr uint64_t kHashStart = 0x4884BD85C373DDFD;
constexpr uint64_t kHashPrime = 0x100000001B3;
constexpr int64_t kSampleSize = 65536;
constexpr int kSamples = 3;

struct Sample {
    int64_t offset, size;
};

// All of a small content; the head, the middle and the tail of a large one.
std::vector<Sample> samples_of(int64_t length)
{
    if (length <= kSamples * kSampleSize)
        return {{0, length}};
    return {{0, kSampleSize},
            {length / 2 - kSampleSize / 2, kSampleSize},
            {length - kSampleSize, kSampleSize}};
}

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

} // namespace

ZT_Key ZT_CacheKeyData(std::string_view data)
{
    Fingerprint fingerprint(data.size());
    for (const auto [offset, size] : samples_of(std::ssize(data)))
        fingerprint.add(std::as_bytes(std::span(data).subspan(offset, size)));
    return fingerprint.key();
}

ZT_Key ZT_CacheKeyStart(FILE *file, int64_t length)
{
    if (length < 0)
        return {};
    Fingerprint fingerprint(length);
    std::vector<uint8_t> bytes;
    for (const auto [offset, size] : samples_of(length)) {
        bytes.resize(size);
        if (size > 0 && File_ReadAt(file, offset, bytes) != 0)
            return {};
        fingerprint.add(std::as_bytes(std::span(bytes)));
    }
    return fingerprint.key();
}

int ZT_CacheKey(const char *path, ZT_Key *key)
{
    const FilePtr file = File_OpenRegular(path);
    *key = file ? ZT_CacheKeyStart(file.get(), File_Size(file.get())) : ZT_Key();
    return key->empty() ? -1 : 0;
}
