// Removing the files of a cache folder that no longer have a name.
#include "engine/cache.h"
#include "engine/cache/folder.h"

#include "platform/files.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char *kMarkName = "version";
constexpr std::string_view kMarkWord = "ZELTOVAR-CACHE-NAMES ";
constexpr std::string_view kInfoEnd = "info";

std::string in_folder(const ZT_Cache *cache, std::string_view name)
{
    return std::string(cache->dir.view()) + "/" + std::string(name);
}

// The version of the names that the folder was last cleared for; 0 when it never was.
int cleared_for(const ZT_Cache *cache)
{
    const auto lines = File_ReadLines(in_folder(cache, kMarkName).c_str());
    if (!lines || lines->empty() || !lines->front().starts_with(kMarkWord))
        return 0;
    const std::string_view number = std::string_view(lines->front()).substr(kMarkWord.size());
    int version = 0;
    std::from_chars(number.data(), number.data() + number.size(), version);
    return version;
}

// The key that a file's name begins with, or "" for a file that is not named by one.
std::string_view key_of(std::string_view name)
{
    if (name.size() <= kCacheKeyDigits || name[kCacheKeyDigits] != '.')
        return {};
    const std::string_view key = name.substr(0, kCacheKeyDigits);
    const bool hex = std::ranges::all_of(key, [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
    });
    return hex ? key : std::string_view();
}

// Whether the rest of a keyed name is a recipe that files of its kind are no longer made by.
bool of_earlier_recipe(std::string_view rest)
{
    for (const ZT_CacheKind kind :
         {ZT_CacheKind::Proxy, ZT_CacheKind::Piece, ZT_CacheKind::Thumbs, ZT_CacheKind::Wave}) {
        const Cache_RecipeName &recipe = Cache_RecipeNameOf(kind);
        if (!rest.starts_with(recipe.word))
            continue;
        const std::string_view digits = rest.substr(std::string_view(recipe.word).size());
        int version = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), version);
        return error == std::errc() && end != digits.data() && version < recipe.version;
    }
    return false;
}

// What to remove: every keyed file when all the keys are of an earlier fingerprint, else only the
// files of earlier recipes, and the records of the keys that they leave without a file.
std::vector<std::string> doomed_paths(const ZT_Cache *cache, bool every_key_earlier)
{
    std::vector<std::string> doomed;
    std::set<std::string, std::less<>> kept_keys;
    std::vector<std::string> records;
    std::error_code error;
    for (const fs::directory_entry &entry : fs::directory_iterator(cache->dir.c_str(), error)) {
        const std::string name = entry.path().filename();
        const std::string_view key = key_of(name);
        if (key.empty())
            continue;
        const std::string_view rest = std::string_view(name).substr(kCacheKeyDigits + 1);
        if (every_key_earlier || of_earlier_recipe(rest))
            doomed.push_back(entry.path());
        else if (rest == kInfoEnd)
            records.push_back(entry.path());
        else
            kept_keys.emplace(key);
    }
    for (const std::string &record : records)
        if (!kept_keys.contains(key_of(fs::path(record).filename().native())))
            doomed.push_back(record);
    // Fingerprints of another hash, which nothing reads.
    if (every_key_earlier)
        doomed.push_back(Cache_KnownFilesPath(cache));
    return doomed;
}

// Decides once, before anything is removed, and before the work on fingerprints writes the
// folder's file of them.
void look_through(ZT_Cache *cache)
{
    cache->sweep.looked = true;
    ZT_CacheClaim(cache);
    cache->sweep.done = true;
    // A folder that is made later holds only what this editor makes there.
    if (!cache->folder_lock) {
        cache->sweep.mark_when_made = true;
        return;
    }
    // It might be writing what it names otherwise; the next start clears the folder.
    if (cache->folder_shared)
        return;
    const int version = cleared_for(cache);
    if (version >= kCacheNamesVersion)
        return;
    // A folder that was never cleared holds keys of this fingerprint only when it keeps a
    // fingerprint of this hash, as one is kept for every file that was left alone before it was
    // read.
    const bool every_key_earlier = version > 0 || !Cache_KeepsCurrentFingerprints(cache);
    cache->sweep.doomed = doomed_paths(cache, every_key_earlier);
    cache->sweep.done = false;
}

} // namespace

bool ZT_CacheSwept(const ZT_Cache *cache)
{
    return cache->dir.empty() || cache->sweep.done;
}

std::optional<int> ZT_CacheSweepOld(ZT_Cache *cache, int64_t budget_us)
{
    if (ZT_CacheSwept(cache))
        return std::nullopt;
    const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(budget_us);
    ZT_CacheSweep &sweep = cache->sweep;
    if (!sweep.looked) {
        look_through(cache);
        if (sweep.done)
            return 0;
    }
    while (sweep.next < sweep.doomed.size()) {
        if (unlink(sweep.doomed[sweep.next++].c_str()) == 0)
            ++sweep.removed;
        if (Clock::now() >= deadline && sweep.next < sweep.doomed.size())
            return std::nullopt;
    }
    sweep.done = true;
    Cache_MarkCleared(cache);
    return sweep.removed;
}

void Cache_MarkCleared(const ZT_Cache *cache)
{
    // Without it, the next start looks through the folder again and finds nothing more to remove.
    File_SaveSafely(in_folder(cache, kMarkName).c_str(),
                    std::string(kMarkWord) + std::to_string(kCacheNamesVersion) + "\n");
}
