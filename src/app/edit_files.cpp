// Adding media files to the edit.
#include "app/edit.h"

#include "app/app.h"
#include "app/cache_requests.h"
#include "app/rendering.h"
#include "app/sources.h"
#include "app/status.h"
#include "app/targets.h"
#include "engine/probe.h"
#include "platform/paths.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {

constexpr int64_t kStillLengthMs = 5000;

// Returns 0 with `probed` filled in, or -1 with the reason in the status line. A result without a
// case of its own ends in the last refusal.
int probe_file(const std::string &path, ZT_Source *probed)
{
    ZT_ProbeError error;
    switch (ZT_ProbeMedia(path.c_str(), probed, &error)) {
    case ZT_ProbeResult::Ok:
        return 0;
    case ZT_ProbeResult::CantOpen:
        return refuse(Msg::CantOpen, path, error);
    case ZT_ProbeResult::NoMedia:
        return refuse(Msg::NoPictureOrSound, path);
    case ZT_ProbeResult::NoLength:
        return refuse(Msg::UnknownLength, path);
    case ZT_ProbeResult::BadPictures:
        return refuse(Msg::BadPictures, path, error);
    }
    return refuse(Msg::CantReadVideo, path);
}

// Returns the new source's index, or -1.
int add_source(std::string_view given)
{
    const auto path = Path_Resolve(given);
    if (!path)
        return refuse(Msg::CantOpen, given, strerror(ENOENT));
    if (std::string why; !host_path(*path, &why) && !why.empty())
        return refuse(Msg::CantOpen, *path, why);
    // With such a source the edit could never be saved.
    if (const char *reason = unkept_source_reason(*path))
        return refuse(Msg::CantOpen, *path, reason);

    // The end of the render would put the film in the place of the clip's footage.
    if (is_being_rendered(*path))
        return refuse(Msg::CantOpen, *path, ZT_Str(Msg::BeingRendered));

    ZT_Source probed;
    if (probe_file(*path, &probed) != 0)
        return -1;
    const int source = ZT_TimelineAddSource(&App.timeline, *path, probed.length, probed.has_video,
                                            probed.has_audio);
    if (source < 0)
        return refuse(Msg::TooManyFiles);
    // Must come before the source is queued for the cache, as it overwrites the whole entry except
    // the path.
    take_probed_facts(&App.timeline.sources[source], probed);
    return source;
}

// The track `ntracks` is made first.
int append_whole_source(int track, int source)
{
    ZT_Timeline *tl = &App.timeline;
    const ZT_Source *src = &tl->sources[source];
    // An index equal to `ntracks` stands for a track that does not exist yet, so there is no kind
    // to clash with and the check is skipped.
    if (track < tl->ntracks && !ZT_TrackFits(tl, track, src))
        return refuse(Msg::WrongTrackKind, src->path);
    // A still gets a clip of 5000 ms whatever its probed length; a film of 12000 ms gets one from
    // 0 to 12000.
    const int64_t out = src->is_still ? kStillLengthMs : src->length;
    if (ZT_TimelineAppendToTrack(tl, track, source, 0, out) < 0)
        return refuse(Msg::TooManyFiles);
    return 0;
}

// The source goes in before the clip, which refers to it by index. Until both are in, edit_changed
// is not called, so a refusal leaves the edit's generation as it was.
int append_file(int track, std::string_view path)
{
    const int source = add_source(path);
    if (source < 0)
        return -1;
    ZT_Source *src = &App.timeline.sources[source];
    if (append_whole_source(track, source) != 0) {
        *src = {};
        // Without this, the refused file would stay in the edit as a source that no clip uses.
        App.timeline.nsources--;
        return -1;
    }
    // Only now, so that nothing is made of a file that was refused.
    cache_request(src);
    edit_changed();
    App_SetStatus(Msg::Added, src->path);
    return 0;
}

} // namespace

int App_AddFile(std::string_view path)
{
    // Read before the append raises the count: with tracks 0 and 1, the new one is 2.
    const int track = App.timeline.ntracks;
    return append_file(track, path) == 0 ? track : -1;
}

int App_AppendFile(int track, std::string_view path)
{
    // Without this check, an index equal to `ntracks` would pass as a request for a new track.
    if (!ZT_TimelineHasTrack(&App.timeline, track))
        return refuse(Msg::NoSuchTrack);
    return append_file(track, path);
}
