// Which picture of the edit belongs to a time, and which picture of a source it shows.
//
// The edit's pictures are numbered from 0, and picture n begins at n periods. Edit points are
// whole ms, so a picture is taken to begin in the millisecond nearest to its start, and belongs to
// the clip or gap in which it begins there: a clip placed at that millisecond begins with it. A
// clip's first picture is its source's first from the in point on, and the rest follow in the
// source's own time.
//
// A stretch of the edit, such as a range or a window of a render, begins with the picture whose
// start is nearest to its own, so that its pictures keep within half a picture of its sound, and
// ends before the picture nearest to its end, where the next stretch would begin. At the edit's
// end, where none follows, it ends with the last picture that begins within the edit.
#pragma once

#include "model/timeline.h"

#include <cstdint>

namespace builder {

constexpr double seconds(double ms)
{
    return ms / kMsPerSecond;
}

struct Rate {
    int num, den;

    double period() const { return static_cast<double>(kMsPerSecond) * den / num; }
    // How many pictures begin before that millisecond, and so the number of the first one from it
    // on.
    int64_t pictures_before(int64_t ms) const;
    // The picture on show in that millisecond.
    int64_t picture_at(int64_t ms) const { return pictures_before(ms + 1) - 1; }
    // The millisecond in which a picture begins: the nearest to its start.
    int64_t start_of(int64_t picture) const;
    // The picture whose start is nearest to that time; the later one of two as near.
    int64_t nearest_picture(int64_t ms) const;
    // The whole millisecond at or before a picture's start, from which a trim keeps it.
    int64_t trim_point(int64_t picture) const;
    // How many pictures a stream at this rate that starts at 0 has begun before that time, as a
    // generated picture of that length has.
    int64_t pictures_within(int64_t ms) const;
};

// Of an edit that has no rate, such as one of stills only.
constexpr Rate kDefaultRate = {25, 1};

Rate edit_rate(const ZT_Timeline *tl);

// The part of the edit that a job renders. Stretches that touch share no picture and skip none.
struct Stretch {
    int64_t from, to;    // ms; the sound begins and ends there
    int64_t first, last; // the pictures [first, last); at least one

    Stretch(Rate rate, int64_t from, int64_t to, bool ends_edit);
    int64_t length() const { return to - from; }
};

// The part of a clip within a stretch, cut as ZT_TimelineWindow would; empty when in >= out.
struct ClipPart {
    int64_t start; // in the edit
    int64_t in, out;

    ClipPart(const ZT_Clip &clip, const Stretch &stretch);
    bool empty() const { return in >= out; }
    int64_t length() const { return out - in; }
    int64_t end() const { return start + length(); }
};

// When a source's pictures begin, as far as the probe can tell. Times are source ms.
struct PictureGrid {
    double start, period;
    double count; // infinite when the pictures repeat or their end is unknown

    PictureGrid(const ZT_Source &source, Rate edit);
    double time_of(double index) const { return start + index * period; }
    // The first picture from that time on, whether or not the source reaches so far.
    double index_from(double ms) const;
    // The picture on show at that time.
    double index_at(double ms) const;
};

// The rate at which a looping animation is played.
Rate animation_rate(const ZT_Source &source);
// How many pictures of a still or an animation are repeated.
int loop_size(const ZT_Source &source);
// The time within an animation's first round that shows the same as `ms`.
double time_in_loop(const ZT_Source &source, double ms);

// Whether clip `i` just goes on from the clip before it, as after a split.
bool continues_previous(const ZT_Timeline *tl, int i);

// The source time (ms) that clip `i` shows in that picture of the edit.
double source_time(const ZT_Timeline *tl, Rate rate, int i, int64_t picture);

} // namespace builder
