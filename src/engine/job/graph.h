// What the two forms of an edit's filter graph share.
//
// The plain form cuts pictures and sound by time and joins them together. It is short and easy to
// read in the log, but each clip is as long as the source pictures that it happens to hold, so it
// is right only while cuts agree with picture boundaries and no pictures are crossfaded. Any other
// edit gets the counted form, in which every clip and gap has exactly its number of pictures and
// the sound is joined on its own.
#pragma once

#include "engine/job.h"
#include "engine/job/timing.h"

#include <cstdint>
#include <optional>
#include <span>

struct ZT_GraphFormat {
    int width = 0, height = 0; // 0 = none
    int fallback_width = 0;    // without a frame size, pictures are scaled to this width
    int rate_num = 0, rate_den = 0;
    int sample_rate = 0;
};

namespace builder {

// What xfade and acrossfade take.
constexpr int64_t kLongestFilterCrossfadeMs = 60'000;

// Of one track: its clips and the gaps around them.
constexpr int kMaxSegments = 2 * kMaxClips + 1;

using Label = ZT_Text<12>;
Label make_label(const char *prefix, int number, const char *suffix = "");

// The tracks that are seen and those that are heard, bottom first.
class TrackList {
public:
    void add(int track) { tracks_[count_++] = track; }
    std::span<const int> all() const { return {tracks_, count_}; }
    int count() const { return static_cast<int>(count_); }
    bool has(int track) const { return std::ranges::count(all(), track) > 0; }

private:
    int tracks_[kMaxTracks] = {};
    size_t count_ = 0;
};

struct Tracks {
    TrackList picture, sound;

    bool contributes(int track) const { return picture.has(track) || sound.has(track); }
};

// A graph being written into its job.
struct Graph {
    ZT_Job *job;
    Tracks tracks;
    ZT_GraphFormat format;
    Rate rate; // of generated pictures: the format's, when it has one
    uint32_t pad_color;
    ZT_OutBuf text;
    // Where the render whose sound this job's continues begins (ms): its samples are counted from
    // there, so that every job of a render cuts them alike.
    int64_t origin = 0;
    bool limits_mix = true; // else the render's output limits the mix of its sound tracks
    ZT_GraphForm form = ZT_GraphForm::Runner;
    ZT_JobError error = ZT_JobError::Ok;
    int segments = 0; // clips and gaps so far, which number the labels

    // The first failure is the one that is reported.
    void fail(ZT_JobError reason) { error = error == ZT_JobError::Ok ? reason : error; }
    // Whether the track lies on other pictures, which must show through its gaps.
    bool is_overlay(int track) const { return track != tracks.picture.all().front(); }
    // The labels that carry a whole track.
    Label picture_label(int track) const;
    Label sound_label(int track) const;
};

// The tracks of the edit that are seen and heard.
Tracks find_tracks(const ZT_Timeline *tl);
// The frame, picture rate and sample rate of the edit's jobs for that output.
ZT_GraphFormat choose_format(const ZT_Timeline *tl, const ZT_JobOutput *out);
// The end of the last clip that is seen or heard.
int64_t rendered_end(const ZT_Timeline *tl);

enum class Stream { Picture, Sound };

// ---- Pieces of a filter chain

// Brings the clip's pictures to the frame. Starts with a comma, if there is anything to do.
void add_fit(Graph *graph, const ZT_Timeline *tl, const ZT_Clip &clip);
// Starts a chain that repeats the source of a still picture or an animation forever, with time
// stamps still to be set. A still picture is fitted here, so that it is scaled only once.
void add_loop(Graph *graph, const ZT_Timeline *tl, const ZT_Clip &clip, int input);
// The clip's effects. They see the time stamps `head` ms later than they arrive. Pictures leave
// stamped from 0, sound with the stamps that it came with.
void add_effects(Graph *graph, const ZT_Clip &clip, Stream stream, int64_t head);
// Moves the stamps of sound at the graph's rate by that many ms, rounded to a sample.
void shift_sound(Graph *graph, int64_t ms);
// The clip's volume and sound effects.
void add_sound_effects(Graph *graph, const ZT_Clip &clip, int64_t head);
// Starts a chain with what a gap shows, for `length` ms or forever.
void add_blank(Graph *graph, bool transparent, std::optional<int64_t> length);
// Starts a chain with stereo silence.
void add_silence(ZT_OutBuf *text, int sample_rate, int64_t length);
// The same, of exactly that many samples.
void add_counted_silence(ZT_OutBuf *text, int sample_rate, int64_t samples);

// Whether the part of a clip is cut on whole samples of its source and of the output's sound,
// which then have the same rate, and begins on one too, counted from the graph's origin: then it
// needs neither a count of its samples nor a run-up to a join. A rate that the probe didn't learn
// is taken to be the output's.
bool cuts_on_samples(const Graph &graph, const ZT_Source &source, const ClipPart &part);
// Whether that time falls on a whole sample of the graph's sound, counted from its origin.
bool on_sample(const Graph &graph, int64_t ms);

// ---- Combining whole tracks. A single track needs neither.

void stack_pictures(Graph *graph);
void mix_sound(Graph *graph);

// ---- The two forms

// `window` holds just what is to be rendered, up to `length`.
void write_plain_graph(Graph *graph, const ZT_Timeline *window, int64_t length);
// Whether the plain form of that stretch shows the same pictures as the counted one, with its
// sound less than a picture off.
bool plain_graph_is_exact(const Graph &graph, const ZT_Timeline *tl, const Stretch &stretch);

class Inputs;
void write_counted_pictures(Graph *graph, const ZT_Timeline *tl, const Stretch &stretch,
                            Inputs *inputs);
void write_counted_sound(Graph *graph, const ZT_Timeline *tl, const Stretch &stretch,
                         Inputs *inputs);

} // namespace builder
