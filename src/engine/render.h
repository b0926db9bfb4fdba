// Rendering ahead: the edit in pieces of ten seconds, and the plan that plays them.
#pragma once

#include "engine/job.h"
#include "model/timeline.h"

#include <cstdint>
#include <span>

constexpr int64_t kPieceMs = 10'000;
// In place of a piece index: a stretch that is rendered while it plays.
constexpr int kLivePiece = -1;

struct ZT_PlayStep {
    int piece = kLivePiece;
    int64_t start = 0; // in the edit
    int64_t length = 0;
    int64_t offset = 0; // in the piece's file
};

int ZT_RenderPieces(const ZT_Timeline *tl);
int64_t ZT_RenderPieceStart(int piece);
// The last piece may be shorter; beyond it 0.
int64_t ZT_RenderPieceLength(const ZT_Timeline *tl, int piece);
int ZT_RenderPieceAt(int64_t ms);

// The job that renders the piece into `path`. The file gets sound only when the job has an `aout`.
ZT_JobError ZT_RenderPieceJob(ZT_Job *job, const ZT_Timeline *tl, int piece, const char *path);
// The fingerprint of all that decides the piece's pictures and sound. On -1 `key` is "".
int ZT_RenderPieceKey(const ZT_Timeline *tl, int piece, ZT_Key *key);

// Plans the edit from `from` to its end, as far as `steps` has room, and returns the number of
// steps. `rendered` tells which pieces have a file; those beyond it have none.
int ZT_RenderPlan(const ZT_Timeline *tl, int64_t from, std::span<const bool> rendered,
                  std::span<ZT_PlayStep> steps);
// A play job for a stretch of a piece's file. Ask for sound only when the file has it.
void ZT_RenderPlayJob(ZT_Job *job, const char *file, int64_t offset, int64_t length,
                      bool has_sound);
// As ZT_JobBuildFrame at quick quality, but from the file of the piece that holds `t`. False when
// the picture shown at `t` began before that piece and so is not in it.
bool ZT_RenderFrameJob(ZT_Job *job, const ZT_Timeline *tl, const char *file, int64_t t);
