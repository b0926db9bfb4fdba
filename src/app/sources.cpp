/*
 * Decides whether a source's file still matches its stored key, and takes over the facts of a new
 * probe.
 */
#include "app/sources.h"

#include "app/app.h"
#include "platform/files.h"

void take_probed_facts(ZT_Source *src, const ZT_Source &probed)
{
    // The assignment replaces the whole source, but the edit's own path must survive it.
    const ZT_Path path = src->path;
    *src = probed;
    src->path = path;
}

bool was_replaced(const ZT_Source &src)
{
    const char *path = src.path.c_str();
    if (src.key.empty()) {
        // While the key is being worked out, only a changed identity counts; a file without one
        // does not.
        if (const ZT_KeyWork *work = ZT_CacheKeyWork(&App.cache, path)) {
            const std::optional<FileIdentity> now = File_IdentityOf(path);
            return now && *now != work->asked;
        }
    }
    // A file whose fingerprint could not be read may have come back.
    ZT_Key key;
    return ZT_CacheFindKey(&App.cache, path, &key) != ZT_KeyState::Failed && key != src.key;
}
