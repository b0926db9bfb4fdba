// The edit, as one value of fixed size, and every operation on it.
//
// Times are milliseconds. Sources, tracks and clips are named by their index. An operation that
// returns -1 has changed nothing, unless it says otherwise.
//
// Every operation keeps these invariants:
//  1. Clips are sorted by track, then by start.
//  2. A clip with a crossfade starts exactly that long before the previous clip of its track ends;
//     any other clip starts at that end or later.
//  3. The first clip of a track has no crossfade, and two crossfades never overlap.
//  4. A clip's source and track exist, 0 <= start, 0 <= in < out, and neither its out point nor its
//     end lies beyond kMaxTimeMs. An edit that would push a clip past that is refused.
//  5. No two clips have the same id, and none has kNoClipId.
#pragma once

#include "model/text.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

constexpr int kMaxSources = 32;
constexpr int kMaxTracks = 16;
constexpr int kMaxClips = 256;
constexpr int kMaxEffects = 8;      // on one clip
constexpr int kMaxEffectParams = 8; // of one effect

constexpr int64_t kMsPerSecond = 1000;
constexpr int64_t kUsPerMs = 1000;
constexpr int64_t kUsPerSecond = 1'000'000;

// The latest time an edit can hold, some 31 years. Sums of such times in microseconds stay far
// from overflowing.
constexpr int64_t kMaxTimeMs = 1'000'000'000'000;

constexpr bool ZT_TimeValid(int64_t ms)
{
    return ms >= 0 && ms <= kMaxTimeMs;
}

// In place of a track index: every track.
constexpr int kAllTracks = -1;

enum class ZT_TrackKind { Video = 0, Audio = 1 };

// How a picture of another shape is brought into the output frame.
enum class ZT_Fit {
    Default = 0, // clips only: as the output's
    Fit = 1,     // inside the frame, with bars
    Fill = 2,    // covering the frame, cropped
    Stretch = 3,
};

// What fitting does to one clip.
enum class ZT_FitResult { AsItIs = 0, Scaled, Letterbox, Pillarbox, Cropped, Stretched };

enum class ZT_VideoQuality {
    Default = 0, // render jobs only
    Low = 1,
    Medium = 2,
    High = 3,
    Best = 4,
};

// What turns a source's stored pictures into those that are to be seen, as cameras note it.
enum class ZT_Turn {
    None = 0,
    Mirror,     // left and right swapped
    HalfTurn,   // upside down
    Flip,       // top and bottom swapped
    Transpose,  // mirrored about the diagonal from the top left
    Right,      // a quarter turn clockwise
    Transverse, // mirrored about the diagonal from the top right
    Left,       // a quarter turn anticlockwise
};

// Whether the turned picture's width is the stored one's height.
constexpr bool ZT_TurnSwapsSides(ZT_Turn turn)
{
    return turn >= ZT_Turn::Transpose;
}

// Which field of an interlaced picture shows the earlier moment.
enum class ZT_Fields { Progressive = 0, TopFirst, BottomFirst };

// When a source's pictures come, in ms from the file's start. All zero describes pictures that run
// evenly from the file's start to its end.
struct ZT_SourceTiming {
    double start = 0, end = 0;
    double stamp_unit = 0;      // the pictures' time stamps are multiples of this
    bool variable_rate = false; // the pictures don't keep to the source's rate
    int loop_pictures = 0;      // of an animation, as counted in its file
    int sample_rate = 0;        // of its sound, Hz
};

// A media file and what probing it found. Zero stands for unknown.
struct ZT_Source {
    ZT_Path path;
    int64_t length = 0; // 0 for a still picture
    bool has_video = false;
    bool has_audio = false;
    bool is_still = false;
    bool is_anim = false;         // a looping GIF or APNG
    int width = 0, height = 0;    // as the pictures are seen, turned
    int sar_num = 0, sar_den = 0; // pixel shape, likewise
    int rate_num = 0, rate_den = 0;
    bool intra_only = false;                   // every picture is a keyframe
    ZT_Turn turn = ZT_Turn::None;              // not saved with the project
    ZT_Fields fields = ZT_Fields::Progressive; // not saved with the project
    bool bt709 = false; // its pictures name the BT.709 colour matrix; not saved with the project
    ZT_SourceTiming timing; // not saved with the project
    ZT_Key key;             // names its cache files; not saved with the project
};

struct ZT_Track {
    ZT_TrackKind kind = ZT_TrackKind::Video;
    bool muted = false;
    bool hidden = false;
};

struct ZT_EffectParam {
    ZT_Name name;
    double value = 0;
};

// A parameter that an effect lacks takes its module's default.
struct ZT_Effect {
    ZT_Name module;
    int nparams = 0;
    ZT_EffectParam params[kMaxEffectParams];
};

// Tells a clip from every other clip that the program has made, however the edits move it about
// the table. 0 is no clip's.
using ZT_ClipId = uint64_t;
constexpr ZT_ClipId kNoClipId = 0;

struct ZT_Clip {
    ZT_ClipId id = kNoClipId; // given when the clip is made; not saved with the project
    int source = 0;
    int track = 0;
    int64_t start = 0;       // on the timeline
    int64_t in = 0, out = 0; // in the source
    double volume = 0;       // 1 = as recorded
    int64_t crossfade = 0;   // overlap with the previous clip of the track
    ZT_Name crossfade_kind;  // "" = kDefaultCrossfadeKind
    ZT_Fit fit = ZT_Fit::Default;
    int64_t head_cut = 0, tail_cut = 0; // what ZT_TimelineWindow cut off; 0 in the edit itself
    int neffects = 0;
    ZT_Effect effects[kMaxEffects];
};

struct ZT_ExportSettings {
    ZT_Name vcodec;
    ZT_VideoQuality vquality = ZT_VideoQuality::Default;
    ZT_Name acodec;
    int akbps = 0;
    int ahz = 0;
    ZT_Text<8> suffix; // without the point

    bool operator==(const ZT_ExportSettings &) const = default;
};

// Holds no pointers, so a copy is an independent edit. It is large: keep it off the stack.
struct ZT_Timeline {
    int nsources = 0;
    ZT_Source sources[kMaxSources];
    int ntracks = 0;
    ZT_Track tracks[kMaxTracks]; // bottom first; higher video tracks are drawn on top
    int nclips = 0;
    ZT_Clip clips[kMaxClips];
    int out_width = 0, out_height = 0; // 0 = as the first video clip
    int rate_num = 0, rate_den = 0;    // likewise
    ZT_Fit out_fit = ZT_Fit::Default;
    uint32_t pad_color = 0; // 0xRRGGBB
    ZT_ExportSettings export_settings;
    int64_t range_start = 0, range_end = 0; // an end of 0 = to the end of the edit
};

// The table entries in use, of a const or a changeable record.
inline auto ZT_Sources(auto *tl)
{
    return std::span(tl->sources, tl->nsources);
}
inline auto ZT_Tracks(auto *tl)
{
    return std::span(tl->tracks, tl->ntracks);
}
inline auto ZT_Clips(auto *tl)
{
    return std::span(tl->clips, tl->nclips);
}
inline auto ZT_Effects(auto *clip)
{
    return std::span(clip->effects, clip->neffects);
}
inline auto ZT_Params(auto *effect)
{
    return std::span(effect->params, effect->nparams);
}

inline bool ZT_TimelineHasSource(const ZT_Timeline *tl, int i)
{
    return i >= 0 && i < tl->nsources;
}
inline bool ZT_TimelineHasTrack(const ZT_Timeline *tl, int i)
{
    return i >= 0 && i < tl->ntracks;
}
inline bool ZT_TimelineHasClip(const ZT_Timeline *tl, int i)
{
    return i >= 0 && i < tl->nclips;
}

// Makes an empty edit with the default fit and export settings.
void ZT_TimelineInit(ZT_Timeline *tl);

// ---- Sources

// Returns its index, or -1 when the table is full or the path does not fit. Duplicates are allowed.
int ZT_TimelineAddSource(ZT_Timeline *tl, std::string_view path, int64_t length, bool has_video,
                         bool has_audio);
// A negative size, and a ratio with a member below 1, are stored as unknown.
void ZT_SourceSetVideo(ZT_Source *src, int width, int height, int sar_num, int sar_den,
                       int rate_num, int rate_den);
// Audio for a source with sound and no pictures.
ZT_TrackKind ZT_SourceTrackKind(const ZT_Source *src);
// A still picture or an animation, which repeats for as long as a clip needs it.
bool ZT_SourceLoops(const ZT_Source *src);
// Also when their shape is unknown.
bool ZT_SourceHasSquarePixels(const ZT_Source *src);
// The latest usable source time; 0 = no limit (a still picture, a looping animation).
int64_t ZT_SourceLimit(const ZT_Source *src);

// ---- Tracks

// Returns the index of the new top track, or -1.
int ZT_TimelineAddTrack(ZT_Timeline *tl, ZT_TrackKind kind);
// Removes the track with its clips.
int ZT_TimelineRemoveTrack(ZT_Timeline *tl, int track);
// Whether the source has what a track of that kind shows.
bool ZT_TrackFits(const ZT_Timeline *tl, int track, const ZT_Source *src);
const char *ZT_TrackKindName(ZT_TrackKind kind);
std::optional<ZT_TrackKind> ZT_TrackKindFromName(std::string_view name); // in any case
// 0 for a track without clips.
int64_t ZT_TimelineTrackEnd(const ZT_Timeline *tl, int track);

// ---- Clips

inline int64_t ZT_ClipLength(const ZT_Clip *clip)
{
    return clip->out - clip->in;
}
inline int64_t ZT_ClipEnd(const ZT_Clip *clip)
{
    return clip->start + ZT_ClipLength(clip);
}

// One that no clip has had before, for a clip record that is made by hand.
ZT_ClipId ZT_NewClipId();
// The index of the clip with that id, or -1.
int ZT_TimelineFindClip(const ZT_Timeline *tl, ZT_ClipId id);
// Returns the new clip's index, or -1; it may touch its neighbours but not overlap them.
int ZT_TimelineAddClip(ZT_Timeline *tl, int track, int source, int64_t in, int64_t out,
                       int64_t start);
// Adds a clip at the track's end. The track `ntracks` is made first, of the source's kind.
int ZT_TimelineAppendToTrack(ZT_Timeline *tl, int track, int source, int64_t in, int64_t out);
// Appends to track 0.
int ZT_TimelineAppendClip(ZT_Timeline *tl, int source, int64_t in, int64_t out);
// Cuts in two every clip of the track (or kAllTracks) that has `t` strictly inside it. The first
// piece keeps the clip's id, and the second is a new clip. Returns the second piece of the last
// one, or -1 for none. When the table fills up, the splits so far stay.
// Inside a crossfade only the earlier clip is cut; the later one moves on to start at `t`.
int ZT_TimelineSplit(ZT_Timeline *tl, int track, int64_t t);
// The clips after it on its track close the gap.
int ZT_TimelineRemoveClip(ZT_Timeline *tl, int clip);
// Sets the clip's in and out points (source ms); the clips after it on its track follow.
// Returns -1 and changes nothing when the span is empty or runs past the source.
int ZT_TimelineTrimClip(ZT_Timeline *tl, int clip, int64_t in, int64_t out);
// The latest clip end.
int64_t ZT_TimelineDuration(const ZT_Timeline *tl);
// The topmost visible video clip at `t`, or -1. `source_t` gets the time in its source.
int ZT_TimelineClipAt(const ZT_Timeline *tl, int64_t t, int64_t *source_t = nullptr);

// ---- Crossfades

constexpr const char *kDefaultCrossfadeKind = "fade";

// "" or 1 to 31 of a-z, 0-9 and '_': a kind is pasted into filter text.
bool ZT_CrossfadeKindValid(std::string_view name);
const char *ZT_ClipCrossfadeKind(const ZT_Clip *clip);
// The longest crossfade the clip can have; 0 for the first of a track.
int64_t ZT_TimelineMaxCrossfade(const ZT_Timeline *tl, int clip);
// Closes any gap before the clip and overlaps it with the previous one by at most `length`; 0
// makes a plain cut. A null `kind` keeps the clip's. Returns the length set, or -1.
int64_t ZT_TimelineSetCrossfade(ZT_Timeline *tl, int clip, int64_t length, const char *kind);

// ---- Moving clips

// The earliest start that ZT_TimelineMoveClip accepts.
int64_t ZT_TimelineEarliestStart(const ZT_Timeline *tl, int clip);
// Moves the clip and its followers. Only a clip with a crossfade can move into the previous one.
int ZT_TimelineMoveClip(ZT_Timeline *tl, int clip, int64_t start);
// Where `clip` would start if the clip `without` (-1 for none) were removed.
int64_t ZT_TimelineStartWithout(const ZT_Timeline *tl, int clip, int without);
// Where a clip of that length lands when dropped at `t`, with the clip `without` taken out.
// `snapped` tells whether later clips must make room.
int64_t ZT_TimelineDropPoint(const ZT_Timeline *tl, int track, int64_t t, int64_t length,
                             int without, bool *snapped);
// Takes the clip out and puts it at its drop point on `track`; the track `ntracks` is made first.
// Returns its new index, or -1. It keeps its id.
int ZT_TimelineMoveClipTo(ZT_Timeline *tl, int clip, int track, int64_t t);

// ---- Stretches of time

// Makes `dst` the part [from, from + length) of `src`, starting at 0 and with the frame size and
// rate of the whole edit. `dst` may be `src`. Returns the number of clips kept.
int ZT_TimelineWindow(ZT_Timeline *dst, const ZT_Timeline *src, int64_t from, int64_t length);
// The marked range within the edit, or the whole edit when that is empty. Returns its length.
int64_t ZT_TimelineRange(const ZT_Timeline *tl, int64_t *from, int64_t *to);
// Swaps marks given in the wrong order. An end of 0, or at the edit's end, follows the edit's end.
void ZT_TimelineSetRange(ZT_Timeline *tl, int64_t start, int64_t end);

// ---- The output frame

constexpr uint32_t kRgbMask = 0xFFFFFF;

constexpr int kMinFrameSide = 2, kMaxFrameSide = 16384;
// Beyond these, FFmpeg's filters would drop or repeat pictures for ages without a pause.
constexpr int kMaxFrameRate = 1000, kMaxSecondsPerFrame = 60;

bool ZT_FrameRateValid(int num, int den);
// Rounds a width or height down to an even number of at least 2, as the encoders need.
int ZT_EvenSize(int pixels);
// The set size, else the first video clip's with square pixels; even. False and 0 when unknown.
bool ZT_TimelineFrameSize(const ZT_Timeline *tl, int *width, int *height);
// The set rate, else the first moving video clip's, or the valid rate nearest to it. False and 0
// when unknown.
bool ZT_TimelineFrameRate(const ZT_Timeline *tl, int *num, int *den);
// The fit that applies to the clip; never ZT_Fit::Default.
ZT_Fit ZT_ClipFit(const ZT_Timeline *tl, const ZT_Clip *clip);
ZT_FitResult ZT_ClipFitResult(const ZT_Timeline *tl, const ZT_Clip *clip, int out_width,
                              int out_height);
const char *ZT_FitName(ZT_Fit fit);
std::optional<ZT_Fit> ZT_FitFromName(std::string_view name); // in any case

// ---- Export settings

constexpr int kMinSoundKbps = 8, kMaxSoundKbps = 640;
constexpr int kMinSoundHz = 8000, kMaxSoundHz = 192'000;

void ZT_ExportDefaults(ZT_ExportSettings *settings);
bool ZT_ExportValid(const ZT_ExportSettings *settings);
const char *ZT_VideoQualityName(ZT_VideoQuality quality);
std::optional<ZT_VideoQuality> ZT_VideoQualityFromName(std::string_view name); // lower case only

// ---- Effects

// Appends an effect without parameters; null when the clip is full. The module is not looked up.
ZT_Effect *ZT_ClipAddEffect(ZT_Clip *clip, std::string_view module);
int ZT_ClipRemoveEffect(ZT_Clip *clip, int effect);
// The first effect of that module, or -1.
int ZT_ClipFindEffect(const ZT_Clip *clip, std::string_view module);
// -1 when the name is new and the effect is full.
int ZT_EffectSetParam(ZT_Effect *effect, std::string_view name, double value);
double ZT_EffectGetParam(const ZT_Effect *effect, std::string_view name, double fallback);
