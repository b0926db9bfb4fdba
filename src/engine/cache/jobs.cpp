// The jobs that make proxies, thumbnail strips and waveforms.
#include "engine/cache.h"

#include "model/arithmetic.h"

#include <algorithm>
#include <cinttypes>

namespace {

constexpr int64_t kMaxThumbs = 1200;
// Strips and waveforms are bare pixels.
constexpr const char *kRawEncoder = "rawvideo";

// A proxy is made progressive and upright, as the source is seen.
void proxy_job(const ZT_Cache *cache, const ZT_Source &src, ZT_Job *job, ZT_OutBuf *graph,
               ZT_GraphForm form)
{
    ZT_JobReadPictures(graph, src, 0);
    if (src.width > cache->proxy_width)
        buf_printf(graph, "scale=%d:-2:flags=fast_bilinear[outv]", cache->proxy_width);
    else
        buf_printf(graph, "null[outv]");
    if (src.has_audio) {
        buf_printf(graph, ";");
        ZT_JobReadSound(graph, 0, form);
        buf_printf(graph, "anull[outa]");
        job->aout = kSoundOutput;
    }
    job->out.vcodec = kCachePictureEncoder;
    job->out.acodec = kCacheSoundEncoder;
}

// `src` is what the job reads: the source itself, or its proxy.
void thumbs_job(const ZT_Cache *cache, const ZT_Source &src, ZT_Job *job, ZT_OutBuf *graph)
{
    ZT_JobReadPictures(graph, src, 0);
    if (src.is_still) {
        job->length = 0;
    } else {
        // Rounding up makes each thumbnail the last picture at or before its time.
        buf_printf(graph, "fps=fps=1000/%" PRId64 ":start_time=0:round=up,",
                   ZT_ThumbStep(src.length));
    }
    if (!ZT_SourceHasSquarePixels(&src))
        buf_printf(graph, "scale=iw*sar:ih,");
    buf_printf(graph,
               "scale=%d:%d:force_original_aspect_ratio=increase:flags=fast_bilinear,"
               "crop=%d:%d,setsar=1,format=argb[outv]",
               cache->thumb_width, cache->thumb_height, cache->thumb_width, cache->thumb_height);
    job->out.vcodec = kRawEncoder;
}

// The runner writes pictures, so each level is drawn as a white bar on a row of 255 pixels. The
// row's average, kept as one grey pixel, is then the level itself.
void wave_job(ZT_Job *job, ZT_OutBuf *graph, ZT_GraphForm form)
{
    // Only in whole numbers does the mix keep within full scale; else stereo comes out 3 dB high.
    // A level must span a whole number of samples, or the waveform drifts, as at 11025 Hz.
    ZT_JobReadSound(graph, 0, form);
    buf_printf(graph,
               "aformat=sample_fmts=s16:sample_rates=48000:channel_layouts=mono,"
               "showvolume=r=%d:w=255:h=1:b=0:t=0:v=0:f=0:ds=lin:m=p:c=0xffffffff,"
               "format=gray,avgblur=sizeX=127:sizeY=0,crop=1:1:127:0,setsar=1[outv]",
               kWaveLevelsPerSecond);
    job->out.vcodec = kRawEncoder;
}

} // namespace

int64_t ZT_ThumbStep(int64_t length_ms)
{
    if (length_ms <= 0)
        return kMsPerSecond;
    return divide_up(length_ms, kMaxThumbs * kMsPerSecond) * kMsPerSecond;
}

int ZT_ThumbIndex(int64_t step_ms, int64_t t_us)
{
    const int64_t step_us = (step_ms > 0 ? step_ms : kMsPerSecond) * kUsPerMs;
    return static_cast<int>((std::max<int64_t>(t_us, 0) + step_us / 2) / step_us);
}

int ZT_CacheBuildJob(const ZT_Cache *cache, const ZT_CacheEntry *entry, ZT_Job *job)
{
    *job = {};
    job->version = kJobVersion;
    job->ninputs = 1;
    job->input[0] = entry->source.path;
    job->vout = kPictureOutput;
    job->length = entry->source.length;
    if (ZT_CachePath(cache, entry->key, entry->kind, ZT_CacheFile::Part, &job->out.output) != 0)
        return -1;
    ZT_Source read = entry->source;
    if ((entry->kind == ZT_CacheKind::Thumbs || entry->kind == ZT_CacheKind::Wave) &&
        ZT_CacheFind(cache, entry->key, ZT_CacheKind::Proxy, &job->input[0])) {
        // It is made progressive and upright already.
        read.turn = ZT_Turn::None;
        read.fields = ZT_Fields::Progressive;
    }

    const auto write = [&](std::span<char> buffer, ZT_GraphForm form) {
        ZT_OutBuf graph{buffer};
        if (entry->kind == ZT_CacheKind::Thumbs)
            thumbs_job(cache, read, job, &graph);
        else if (entry->kind == ZT_CacheKind::Wave)
            wave_job(job, &graph, form);
        else
            proxy_job(cache, entry->source, job, &graph, form);
        return !graph.overflow;
    };
    return write(job->filtergraph.buffer(), ZT_GraphForm::Runner) &&
                   write(job->command_graph.buffer(), ZT_GraphForm::Command)
               ? 0
               : -1;
}
