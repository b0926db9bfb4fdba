// Renders edits of real files and holds the result against the timeline.
#pragma once

#include "engine/backend.h"
#include "engine/edit_fixture.h"
#include "support/media.h"
#include "support/scratch.h"

#include <vector>

struct Rendered {
    std::vector<DecodedPicture> pictures;
    std::vector<int16_t> samples;

    std::vector<Stamp> stamps() const;
};

Rendered decode_file(const std::string &path);

// The file's pictures as they are stored, and its sound at its own rate.
struct Stored {
    std::string pixel_format, pictures;
    std::vector<int16_t> samples;
};
Stored read_stored(const std::string &path);
// The largest difference between two runs of samples of the same length.
int most_different_sample(const std::vector<int16_t> &a, const std::vector<int16_t> &b);
// The same pictures, in the same format, and the same sound within a step of its samples.
void expect_same_film(const Stored &got, const Stored &expected);
// The mean difference of their bytes.
double picture_difference(const DecodedPicture &a, const DecodedPicture &b);

class RenderedEdit : public EditFixture {
protected:
    RenderedEdit();

    // These make a file whose stamps carry its index among the sources, and return that index.
    int add_movie(const std::string &name, MovieOptions options);
    int add_still(const std::string &name, MovieOptions options = {});
    int add_gif(const std::string &name, MovieOptions options);
    int add_file(const std::string &path);
    // Five clips of the two sources in turn, cut at times that fall between the samples of most
    // rates, on a new track.
    void add_odd_cuts(int a, int b);

    // Runs `job` into its file, which ffmpeg then decodes.
    Rendered render_job();
    // Runs `job` into a sink that, like the player, takes sound ahead of its pictures.
    Rendered play_job();

    Rendered render_edit();
    // Renders the edit, or the stretch [from, from + length) of it, as the series that the options
    // build. Afterwards `job` is the first job's, and `windows` tells whether there were more.
    Rendered render_series(const ZT_SeriesOptions &options, int64_t from = -1, int64_t length = 0);
    // The whole edit as a render in windows that keep to those limits. Afterwards `job` is the
    // first window's, with the length of the whole.
    Rendered render_in_windows(ZT_WindowLimits limits);
    Rendered play_in_windows(ZT_WindowLimits limits);
    Rendered play_stretch(int64_t from, int64_t length);
    DecodedPicture frame_at(int64_t t);

    // Every picture is there, on time, and outside crossfades from the right clip and less than a
    // picture from the right place in it. Sound marks are less than a picture off.
    void expect_matches_timeline(const Rendered &rendered);
    // Frames and stretches at these times show what the whole edit shows there.
    void expect_parts_match(const Rendered &whole, const std::vector<int64_t> &times);

    ScratchDir dir;
    // The jobs after `job`, for the next render_job() or play_job().
    std::unique_ptr<ZT_JobFeed> rest;
    // Of the last render in windows: 1, or 2 for more than one.
    int windows = 0;
    // That the runner gives the libraries.
    int threads = ZT_BackendThreads();

    // At the edit's rate, the picture whose start is nearest to that time.
    int64_t nearest_picture(int64_t t) const;

private:
    void build_in_windows(ZT_WindowLimits limits);
    Rendered run_in_windows(ZT_WindowLimits limits, Rendered (RenderedEdit::*run)());

    double period() const;
    int64_t pictures_before(int64_t t) const;
    bool in_crossfade(int track, int64_t from, int64_t to) const;
    void expect_picture(const DecodedPicture &picture, int index);
    void expect_marks(const std::vector<SoundMark> &marks, const ZT_Clip &clip);
};
