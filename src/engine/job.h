// Render jobs: input files, one FFmpeg filter graph, and what to make of its output. Every render
// is such a job, from an export to a waveform.
#pragma once

#include "model/text.h"
#include "model/timeline.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

constexpr int kJobVersion = 1;
constexpr int kMaxJobInputs = 32;
// In how many places a graph may read one stream of an input.
constexpr int kMaxInputUses = 32;
// The width of a quick render that asks for none.
constexpr int kQuickWidth = 320;
// A render holds a dozen pictures and more, so larger ones would take many gigabytes.
constexpr int64_t kMaxFramePixels = 8192 * 8192;
// What keeps a mix of several sound tracks within full scale, looking ahead without delaying it.
constexpr const char *kMixLimiter = "alimiter=limit=1:level=0:latency=1";
// What every graph of ours calls its outputs.
constexpr const char *kPictureOutput = "outv";
constexpr const char *kSoundOutput = "outa";

enum class ZT_JobQuality {
    Quick = 0, // a small frame, 44100 Hz, fast scaling
    Full = 1,
};

// Zero and "" leave a choice to the builder, the container or the quality.
struct ZT_JobOutput {
    ZT_Path output = {}; // "" for a job that plays into a sink
    ZT_Name vcodec = {}, acodec = {};
    int width = 0, height = 0;
    ZT_JobQuality quality = ZT_JobQuality::Quick;
    ZT_VideoQuality vquality = ZT_VideoQuality::Default;
    int abitrate = 0; // kbit/s
    int arate = 0;    // Hz
};

// The stretches of an input's file, in its own ms, from which a graph takes pictures: one for each
// place that reads them, from where that place may start reading to the end of its trim.
struct ZT_JobReads {
    int count = 0;
    int64_t from[kMaxInputUses] = {};
    int64_t to[kMaxInputUses] = {};
};

// A job's graph is written in two forms, which differ only where a chain takes a file's sound.
enum class ZT_GraphForm {
    Runner,  // as the runner takes it, which counts each file's samples itself
    Command, // as ffmpeg's own program needs it to cut the sound alike (ZT_JobReadSound)
};

// A plain value. Input k is "[k:v]" and "[k:a]" in the graph.
struct ZT_Job {
    int version = 0;
    int ninputs = 0;
    ZT_Path input[kMaxJobInputs] = {};
    ZT_Text<16384> filtergraph = {};
    ZT_Name vout = {}; // the label of the picture output
    ZT_Name aout = {}; // of the sound output; "" = no sound
    ZT_JobOutput out = {};
    int64_t length = 0; // ms; 0 = unknown
    // Where reading may start (ms). Only a saving: times in the graph are the file's own.
    int64_t seek[kMaxJobInputs] = {};
    // Where the graph takes each input's pictures. Also only a saving, which changes no picture,
    // and so not part of the job's text: knowing it of every place that reads an input's pictures,
    // a runner may pass over the pictures between them without decoding them.
    ZT_JobReads reads[kMaxJobInputs] = {};
    // The graph in its command form, for the log's command; not part of the job's text either.
    // Empty when that form didn't fit, and in a job read from text.
    ZT_Text<2 * 16384> command_graph = {};
};

enum class ZT_JobError {
    Ok = 0,
    Empty = 1,
    MissingSource = 2,
    UnknownModule = 3, // or an invalid crossfade kind
    NotAFilter = 4,
    TooComplex = 5,
    NoFrameSize = 6,
    FrameTooLarge = 7, // a side beyond kMaxFrameSide, or more than kMaxFramePixels
};

// In English, for the log.
const char *ZT_JobErrorString(ZT_JobError error);

// ---- Building jobs. After a failure the job must not be run.

// The whole edit, to the end of the last clip that is seen or heard.
ZT_JobError ZT_JobBuild(ZT_Job *job, const ZT_Timeline *tl, const ZT_JobOutput *out);

// The part [from, from + length) of the edit, starting at time 0. It shows what the whole edit
// shows there, also where it cuts into a crossfade, and has its full length, also where it begins,
// ends or lies in a gap. It has sound only when a clip within it is heard.
ZT_JobError ZT_JobBuildStretch(ZT_Job *job, const ZT_Timeline *tl, int64_t from, int64_t length,
                               const ZT_JobOutput *out);

// The part [from, from + length) of a render of the edit that begins at `origin`, as a job that
// continues the render's output where the part before it ended: the same as that part of one job
// of the whole render. Its mix of several sound tracks is left to the render's output to limit, so
// that the limiter runs on across the joins (ZT_JobFeed::limits_sound).
ZT_JobError ZT_JobBuildWindow(ZT_Job *job, const ZT_Timeline *tl, int64_t origin, int64_t from,
                              int64_t length, const ZT_JobOutput *out);

// A play job without sound whose first picture is the one that the edit shows at `t`. Every time
// inside the edit gives one.
ZT_JobError ZT_JobBuildFrame(ZT_Job *job, const ZT_Timeline *tl, int64_t t, ZT_JobQuality quality);

// Starts a chain with the pictures of input `input`, which reads `source`: made progressive and
// turned upright, as they are meant to be seen and as the source's size says. Whatever follows
// is a filter of the chain.
void ZT_JobReadPictures(ZT_OutBuf *text, const ZT_Source &source, int input);

// Starts a chain with the sound of input `input`, in that form. The runner times a file's sound by
// the samples that it has counted since the first stamp, which it lets a stamp correct only by
// more than that stamp's rounding. ffmpeg's program counts anew from every stamp that moves on by
// more than its packet's length, and the stamps of many containers, such as Matroska's whole
// milliseconds, do so every few packets: its cuts would fall samples apart from the runner's. So
// the command form counts the samples in the graph, from the first stamp on. Where the stamps are
// those of samples, as in QuickTime, MP4, WAV and MP3, that is the runner's count. Where they are
// coarser, the runner's corrections can't be made again from what the graph sees: a clip's sound
// may then begin or end one sample off the render's. Whatever follows is a filter of the chain.
void ZT_JobReadSound(ZT_OutBuf *text, int input, ZT_GraphForm form);

// Gives a job without sound silence of its length; does nothing to a job with sound.
ZT_JobError ZT_JobAddSilence(ZT_Job *job);

// ---- Renders in windows
//
// A filter graph keeps the frames of each of its filters until it is freed, so one graph for a long
// edit grows with its clips and crossfades, and its text has a limit. A render that is too much for
// one job is cut into windows of the edit, each a job of its own, run one after the other into one
// output. A window's pictures are those that one job of the whole render would show there, counted
// by the same rule, and its sound is that job's from a whole sample of the job's rate on, so that
// nothing is lost or doubled at a join.

// A part [from, from + length) of the edit.
struct ZT_JobWindow {
    int64_t from = 0, length = 0;
};

// Where a job begins in the output of its render: its first picture is the render's picture
// `picture`, counted at rate_num/rate_den, and its sound begins `ms` after the render's, on a whole
// sample. The first job of a render begins at {}.
struct ZT_JobStart {
    int64_t picture = 0;
    int rate_num = 25, rate_den = 1;
    int64_t ms = 0;
};

// What one window may hold, unless a window as short as a join allows holds more.
struct ZT_WindowLimits {
    int crossfades = 3;
    int clips = 24; // parts of clips, on all tracks
};

// A file that a job of a render reads, with what the edit knows of it.
struct ZT_RenderFile {
    ZT_Path path;
    bool bt709 = false; // its pictures name the BT.709 colour matrix, as the probe found
};

// The jobs that follow the first of a render, each continuing its output where the one before
// ended. They are built only when they are due, from a copy of the edit.
class ZT_JobFeed {
public:
    virtual ~ZT_JobFeed() = default;
    // Whether a job follows the one that was handed out last.
    virtual bool more() const = 0;
    // The next job and where it begins, or an error when it can't be built. Only while more().
    virtual ZT_JobError next(ZT_Job *job, ZT_JobStart *start) = 0;
    // The length of the whole render, ms.
    virtual int64_t length() const = 0;
    // Every file that a job of the render reads, the first job's too.
    virtual std::span<const ZT_RenderFile> files() const = 0;
    // Whether the jobs mix several sound tracks, which the render's output then limits with
    // kMixLimiter before anything else.
    virtual bool limits_sound() const = 0;
};

// Where a job stands in its render, for those who write it down, such as the log.
struct ZT_JobPlace {
    ZT_JobStart start; // with the edit's picture rate, also for a render of one job
    int index = 0;     // among the render's jobs, from 0
    int count = 1;     // of jobs in the render
    int frame_width = 0, frame_height = 0; // of the output's pictures; 0 = unknown
    bool limits_sound = false;             // as ZT_JobFeed::limits_sound
    // Of each input's pictures, as the edit has them; 0 = unknown or none.
    int64_t input_pixels[kMaxJobInputs] = {};
};

struct ZT_SeriesOptions {
    // Called with each job of the render as it is built, the first one too.
    std::function<void(const ZT_Job &, const ZT_JobPlace &)> shown;
    // Every job has sound, silence if nothing else. Without this, every job has sound when one has.
    bool sound = false;
    ZT_WindowLimits limits;
};

// Cuts the part of the edit into windows that each build as the render builds them, and that keep
// to the options' limits where they can. One window when the whole part does. On an error
// `windows` is undefined.
ZT_JobError ZT_JobPlanWindows(const ZT_Timeline *tl, int64_t from, int64_t length,
                              const ZT_JobOutput *out, std::vector<ZT_JobWindow> *windows,
                              const ZT_SeriesOptions &options = {});

// The first job of a render and, when it is cut into windows, the feed of the others.
struct ZT_JobSeries {
    ZT_Job first;
    std::unique_ptr<ZT_JobFeed> rest; // none for a render of one job
};

// As ZT_JobBuild and ZT_JobBuildStretch, and the same job when one will do.
ZT_JobError ZT_JobBuildSeries(ZT_JobSeries *series, const ZT_Timeline *tl, const ZT_JobOutput *out,
                              const ZT_SeriesOptions &options = {});
ZT_JobError ZT_JobBuildStretchSeries(ZT_JobSeries *series, const ZT_Timeline *tl, int64_t from,
                                     int64_t length, const ZT_JobOutput *out,
                                     const ZT_SeriesOptions &options = {});

// Whether a clip within the part of the edit is heard.
bool ZT_JobStretchHasSound(const ZT_Timeline *tl, int64_t from, int64_t length);

// ---- Jobs as text. The writers return the text's length, or -1 when it does not fit.

// Two jobs with the same text make the same file.
int ZT_JobWrite(const ZT_Job *job, std::span<char> buf);
// Returns -1 for a wrong header, too many inputs, a bad SIZE line or a missing END.
int ZT_JobParse(ZT_Job *job, std::string_view text);
// An ffmpeg command that renders the same, in lines that a shell joins, but for sound stamped more
// coarsely than its samples (ZT_JobReadSound). Safe to paste into one,
// whatever the paths hold. It leaves the thread counts to ffmpeg, and knows of no rate that an
// encoder would refuse. -1 also for a job without its graph's command form.
int ZT_JobToCommandLine(const ZT_Job *job, std::span<char> buf);
// The job's part of a shell script that renders the whole of its render as a runner of `threads`
// threads renders it, with that runner's thread counts. For a render of one job, the command of
// ZT_JobToCommandLine. For one in windows, a command that renders this job losslessly into a file
// of a folder that the first job's part makes, after a note on the sound and `set -e`; the last
// job's part then joins those files into the output as the runner joins its jobs, and removes the
// folder. The parts, run in order, make the same pictures as the render, and its sound within a
// step of each sample with PCM; a lossy encoder such as AAC carries that step on to up to 30. Sound
// whose stamps are coarser than its samples, as in Matroska, may be a sample off at its cuts
// (ZT_JobReadSound), and a line before the commands says so.
int ZT_JobToCommandBlock(const ZT_Job *job, const ZT_JobPlace &place, int threads,
                         std::span<char> buf);
// The job's `length`, else the sum of its picture trims, else 0.
int64_t ZT_JobEstimateLength(const ZT_Job *job);

// ---- Encoder settings, shared by the runner and the command line

// Whether this build of FFmpeg has an encoder of that name.
bool ZT_HaveEncoder(const char *name);

// One picture quality, in the terms of each family of encoders.
struct ZT_EncoderLevel {
    int qscale;
    int crf;
    int bits_per_pixel; // times width and height: bit/s
};

ZT_EncoderLevel ZT_VideoLevel(const ZT_JobOutput *out);
int ZT_AudioBitRate(const ZT_JobOutput *out); // bit/s
int ZT_AudioRate(const ZT_JobOutput *out);    // Hz
bool ZT_EncoderTakesQScale(std::string_view name);
bool ZT_EncoderTakesCRF(std::string_view name);
// Of sound encoders: those that take no bit rate.
bool ZT_EncoderLossless(std::string_view name);

// The encoders that a file job gets: those that it names where its container can hold them, else
// the container's own or a common one. "" for a kind that the file gets none of.
struct ZT_JobEncoders {
    ZT_Name video, audio;
    ZT_Name container;        // where the output's name doesn't tell it; else ""
    bool one_picture = false; // a picture file, written over with each picture
    // The filters that the runner puts before each encoder, "" before none: the rate that it takes
    // (ending in a comma), and the conversion of pictures and of sound to what it takes. The
    // runner also converts HD pictures for a JPEG encoder from BT.709, which depends on the files
    // that the render reads; `pictures` leaves that out.
    std::string rate, pictures, sound;
};
// With the edit's picture rate, `rate` is filled in; 0 leaves it "".
ZT_JobEncoders ZT_JobChooseEncoders(const ZT_Job *job, int rate_num = 0, int rate_den = 0);
