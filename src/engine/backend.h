// Job runners. A job is set up in one call and then worked on in short slices, each time its owner
// asks for progress, so one thread can render and stay responsive.
#pragma once

#include "engine/job.h"
#include "engine/sink.h"
#include "model/text.h"

#include <cstdint>
#include <memory>

enum class ZT_JobState { Idle = 0, Running = 1, Done = 2, Failed = 3, Cancelled = 4 };

struct ZT_JobProgress {
    ZT_JobState state = ZT_JobState::Idle;
    int64_t done = 0;  // ms
    int64_t total = 0; // ms; 0 = unknown
    // A running play job can do nothing until its sink has room again, so its owner may sleep.
    bool waiting = false;
};

struct ZT_JobResult {
    ZT_JobState state = ZT_JobState::Idle;
    // The output path or "Played" when done, the reason when failed, "Cancelled", else "".
    ZT_Text<256> message;
    // A job that its encoder refuses for a reason that the builder also knows, as a frame too large
    // for that encoder, fails at its set-up with that reason here.
    ZT_JobError refusal = ZT_JobError::Ok;
};

// Runs one render at a time: submit() or play(), progress() until it no longer runs, then
// result(). The output file is written beside its target and takes the target's name only when
// the render is done, so a render that fails, is cancelled or is killed leaves whatever had that
// name as it was. Destroying a runner cancels its render. A render is one job or, with a feed, that
// job and those that the feed gives, which continue its output: one file or one stream into the
// sink, timed from the first job's start, with one progress from 0 to the feed's length. Every file
// that a job of the render reads is found when it starts, and a missing one refuses the render as a
// missing input refuses a job.
class ZT_Backend {
public:
    virtual ~ZT_Backend() = default;

    virtual const char *name() const = 0;

    // These start a job and keep copies of their arguments. On -1 either the job has failed, and
    // result() says why, or another is still running and nothing has changed.
    // into its output file
    virtual int submit(const ZT_Job *job, std::unique_ptr<ZT_JobFeed> rest = nullptr) = 0;
    // into the sink
    virtual int play(const ZT_Job *job, const ZT_Sink *sink,
                     std::unique_ptr<ZT_JobFeed> rest = nullptr) = 0;

    // Works for one slice: some 8 ms of a play job, some 30 ms of a file job.
    virtual ZT_JobProgress progress() = 0;
    // Does nothing unless a job is running.
    virtual void cancel() = 0;
    virtual ZT_JobResult result() const = 0;
};

// The threads that the FFmpeg libraries may use for a render that someone waits for: one for each
// of the machine's processor cores.
int ZT_BackendThreads();
// For work in the background, so that a user who pauses doesn't find the machine busy.
constexpr int kBackgroundThreads = 2;
// The threads that a runner of `threads` gives a decoder, an encoder or a filter graph whose
// largest pictures have that many pixels: one for each 32768 of them, at least one and at most
// `threads`.
int ZT_BackendThreadsFor(int64_t pixels, int threads);

// The runner that works in this process, on the FFmpeg libraries. Each encoder, the filter graph of
// each job and that of the render's output may use up to `threads` threads of the libraries' own;
// the decoders of pictures that run at once share them. The runner's own work stays on the caller's
// thread. At any count the output has the same pictures at the same times and the same sound; a
// lossless encoder makes the same bytes, a lossy one may round otherwise where it cuts its pictures
// into slices.
std::unique_ptr<ZT_Backend> ZT_CreateLocalBackend(int threads = ZT_BackendThreads());

// A monotonic clock in microseconds.
int64_t ZT_BackendClockUs();

// The FFmpeg libraries' own messages go to our log or nowhere, never to the console. Only those of
// the thread that first calls ZT_BackendQuiet or ZT_BackendLogStart reach the log, so the first of
// them is called by the main loop's thread before any runner is made.
void ZT_BackendQuiet();    // first thing at start-up
void ZT_BackendLogStart(); // after the log was opened; also during a render
void ZT_BackendLogStop();  // before it is closed
