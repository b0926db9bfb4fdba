// The empty edit, its sources and its tracks.
#include "model/timeline.h"

#include <algorithm>
#include <memory>

namespace {

void set_ratio(int *num, int *den, int new_num, int new_den)
{
    // Half a ratio is no use: 25/0 is stored as 0/0, so either both members are positive or both
    // are 0.
    const bool known = new_num > 0 && new_den > 0;
    *num = known ? new_num : 0;
    *den = known ? new_den : 0;
}

} // namespace

void ZT_TimelineInit(ZT_Timeline *tl)
{
    // In place: assigning an empty edit would put one on the stack.
    std::construct_at(tl);
    // The new record holds ZT_Fit::Default, which is for clips only; the output needs a real fit.
    tl->out_fit = ZT_Fit::Fit;
    ZT_ExportDefaults(&tl->export_settings);
}

int ZT_TimelineAddSource(ZT_Timeline *tl, std::string_view path, int64_t length, bool has_video,
                         bool has_audio)
{
    if (tl->nsources == kMaxSources || !ZT_Path::fits(path))
        return -1;
    ZT_Source source;
    source.path = path;
    source.length = length;
    source.has_video = has_video;
    source.has_audio = has_audio;
    tl->sources[tl->nsources] = source;
    return tl->nsources++;
}

void ZT_SourceSetVideo(ZT_Source *src, int width, int height, int sar_num, int sar_den,
                       int rate_num, int rate_den)
{
    src->width = std::max(width, 0);
    src->height = std::max(height, 0);
    set_ratio(&src->sar_num, &src->sar_den, sar_num, sar_den);
    set_ratio(&src->rate_num, &src->rate_den, rate_num, rate_den);
}

ZT_TrackKind ZT_SourceTrackKind(const ZT_Source *src)
{
    // A source with neither sound nor pictures counts as video.
    return src->has_audio && !src->has_video ? ZT_TrackKind::Audio : ZT_TrackKind::Video;
}

bool ZT_SourceLoops(const ZT_Source *src)
{
    return src->is_still || src->is_anim;
}

bool ZT_SourceHasSquarePixels(const ZT_Source *src)
{
    // Any equal pair is square, 4:4 as well as 1:1.
    return src->sar_num <= 0 || src->sar_den <= 0 || src->sar_num == src->sar_den;
}

int64_t ZT_SourceLimit(const ZT_Source *src)
{
    return ZT_SourceLoops(src) ? 0 : src->length;
}

int ZT_TimelineAddTrack(ZT_Timeline *tl, ZT_TrackKind kind)
{
    if (tl->ntracks == kMaxTracks)
        return -1;
    // The whole entry is replaced, so no muted or hidden flag of a removed track lingers; a kind
    // other than Audio becomes Video.
    tl->tracks[tl->ntracks] = {.kind = kind == ZT_TrackKind::Audio ? kind : ZT_TrackKind::Video};
    return tl->ntracks++;
}

int ZT_TimelineRemoveTrack(ZT_Timeline *tl, int track)
{
    if (!ZT_TimelineHasTrack(tl, track))
        return -1;
    // The remaining clips keep their order, and the count drops by the size of the leftover tail.
    // Only then are tracks renumbered: with track 1 gone, the clips of track 2 go to 1, and doing
    // that first would delete them too.
    tl->nclips -= std::ranges::ssize(std::ranges::remove(ZT_Clips(tl), track, &ZT_Clip::track));
    for (ZT_Clip &clip : ZT_Clips(tl))
        if (clip.track > track)
            clip.track--;
    std::shift_left(tl->tracks + track, tl->tracks + tl->ntracks, 1);
    tl->ntracks--;
    return 0;
}

bool ZT_TrackFits(const ZT_Timeline *tl, int track, const ZT_Source *src)
{
    if (!ZT_TimelineHasTrack(tl, track))
        return false;
    // A source with both pictures and sound fits either kind of track.
    return tl->tracks[track].kind == ZT_TrackKind::Audio ? src->has_audio : src->has_video;
}

const char *ZT_TrackKindName(ZT_TrackKind kind)
{
    return kind == ZT_TrackKind::Audio ? "audio" : "video";
}

std::optional<ZT_TrackKind> ZT_TrackKindFromName(std::string_view name)
{
    for (ZT_TrackKind kind : {ZT_TrackKind::Video, ZT_TrackKind::Audio})
        if (same_word(name, ZT_TrackKindName(kind)))
            return kind;
    return std::nullopt;
}

int64_t ZT_TimelineTrackEnd(const ZT_Timeline *tl, int track)
{
    // The 0 stands when no clip is on the track, also for a track that does not exist, as the
    // index is not checked.
    int64_t end = 0;
    for (const ZT_Clip &clip : ZT_Clips(tl))
        if (clip.track == track)
            end = std::max(end, ZT_ClipEnd(&clip));
    return end;
}
