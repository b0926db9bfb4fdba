/*
 * Splits the edit into pieces of kPieceMs and works out the jobs, keys and play order for them. A
 * piece's job is built from its start and length, and its key is a hash of that job written out as
 * text, with the sources' keys added. The plan then mixes steps that play a piece's file with live
 * stretches. Play and frame jobs read such a file by offsets counted from the piece's start, not
 * the edit's.
 */
#include "engine/render.h"

#include "engine/cache.h"
#include "engine/job/graph.h"
#include "model/arithmetic.h"

#include <algorithm>

namespace {

constexpr size_t kKeyTextSize = 35'840;
// Leaves room for one more source's line and the last line.
constexpr size_t kLastKeyLineAt = 35'775;

} // namespace

int ZT_RenderPieces(const ZT_Timeline *tl)
{
    return static_cast<int>(divide_up(ZT_TimelineDuration(tl), kPieceMs));
}

int64_t ZT_RenderPieceStart(int piece)
{
    return piece * kPieceMs;
}

int64_t ZT_RenderPieceLength(const ZT_Timeline *tl, int piece)
{
    // In an edit of 25,000 ms, piece 2 gets 5,000, and piece 3 would get -5,000, which the clamp
    // makes 0.
    return std::clamp<int64_t>(ZT_TimelineDuration(tl) - ZT_RenderPieceStart(piece), 0, kPieceMs);
}

int ZT_RenderPieceAt(int64_t ms)
{
    return static_cast<int>(std::clamp<int64_t>(ms, 0, kMaxTimeMs) / kPieceMs);
}

ZT_JobError ZT_RenderPieceJob(ZT_Job *job, const ZT_Timeline *tl, int piece, const char *path)
{
    const ZT_JobOutput out{
        .output = path, .vcodec = kCachePictureEncoder, .acodec = kCacheSoundEncoder};
    return ZT_JobBuildStretch(job, tl, ZT_RenderPieceStart(piece), ZT_RenderPieceLength(tl, piece),
                              &out);
}

int ZT_RenderPieceKey(const ZT_Timeline *tl, int piece, ZT_Key *key)
{
    // Every piece gets a new key after every change of the edit, so these are made only once.
    static ZT_Job job;
    // Shared by all calls, as is the job, so two calls must not overlap.
    static char storage[kKeyTextSize];

    *key = {};
    if (ZT_RenderPieceJob(&job, tl, piece, "") != ZT_JobError::Ok)
        return -1;
    const int length = ZT_JobWrite(&job, storage);
    if (length < 0)
        return -1;
    // Starts at the length already written, so the lines below are appended to the job's text.
    ZT_OutBuf text{storage, static_cast<size_t>(length)};
    for (int i = 0; i < tl->nsources && text.len <= kLastKeyLineAt; i++)
        buf_printf(&text, "KEY %d %s\n", i, tl->sources[i].key.c_str());
    buf_printf(&text, "PIECE render1 %d\n", kQuickWidth);
    *key = ZT_CacheKeyData({storage, text.len});
    return 0;
}

int ZT_RenderPlan(const ZT_Timeline *tl, int64_t from, std::span<const bool> rendered,
                  std::span<ZT_PlayStep> steps)
{
    const int64_t end = ZT_TimelineDuration(tl);
    size_t count = 0;
    for (int64_t start = std::max<int64_t>(from, 0); start < end && count < steps.size();) {
        const int piece = ZT_RenderPieceAt(start);
        const bool listed = piece < std::ssize(rendered);
        // Beyond the list nothing is rendered, so one live step takes all the rest.
        const int64_t length =
            (listed ? std::min(end, ZT_RenderPieceStart(piece + 1)) : end) - start;
        // With 25,000 ms, pieces {false, true} and `from` 4,000, the steps are live 4,000 to
        // 10,000, piece 1 to 20,000, then live to the end. From 12,000, piece 1 plays 8,000 ms at
        // offset 2,000.
        if (listed && rendered[piece])
            steps[count++] = {piece, start, length, start - ZT_RenderPieceStart(piece)};
        else if (count > 0 && steps[count - 1].piece == kLivePiece)
            steps[count - 1].length += length;
        else
            steps[count++] = {kLivePiece, start, length, 0};
        start += length;
    }
    return static_cast<int>(count);
}

void ZT_RenderPlayJob(ZT_Job *job, const char *file, int64_t offset, int64_t length, bool has_sound)
{
    using namespace builder;
    *job = {.version = kJobVersion,
            .ninputs = 1,
            .input = {file},
            .vout = kPictureOutput,
            .aout = has_sound ? kSoundOutput : "",
            .length = length,
            .seek = {offset}};
    const auto write = [&](std::span<char> buffer, ZT_GraphForm form) {
        ZT_OutBuf text{buffer};
        // Trimming keeps the old time stamps, so setpts moves the stretch back to zero.
        buf_printf(&text, "[0:v]trim=start=%.3f:duration=%.3f,setpts=PTS-STARTPTS[%s]",
                   seconds(offset), seconds(length), kPictureOutput);
        if (!has_sound)
            return;
        buf_printf(&text, ";");
        ZT_JobReadSound(&text, 0, form);
        buf_printf(&text, "atrim=start=%.3f:duration=%.3f,asetpts=PTS-STARTPTS[%s]",
                   seconds(offset), seconds(length), kSoundOutput);
    };
    write(job->filtergraph.buffer(), ZT_GraphForm::Runner);
    write(job->command_graph.buffer(), ZT_GraphForm::Command);
}

bool ZT_RenderFrameJob(ZT_Job *job, const ZT_Timeline *tl, const char *file, int64_t t)
{
    const builder::Rate rate = builder::edit_rate(tl);
    const int64_t piece_start = ZT_RenderPieceStart(ZT_RenderPieceAt(t));
    // Counts from the file's first picture. At 30000/1001 fps, 10,000 ms is 299.7 pictures in:
    // picture 299 is still shown, but the piece begins with 300, which gives -1.
    const int64_t picture = rate.picture_at(t) - rate.nearest_picture(piece_start);
    if (picture < 0 || t >= ZT_TimelineDuration(tl))
        return false;
    ZT_RenderPlayJob(job, file, rate.trim_point(picture), rate.trim_point(1) + 1, false);
    return true;
}
