/*
 * Renders or plays edits through a local backend, reads back the pictures and sound, and holds
 * them against the timeline. A build step fills `job`, and for an edit in windows also `rest`;
 * render_job() or play_job() then runs them. The checks rely on the stamps in the test pictures,
 * which tell the source and the picture's number, and on marks in the sound. They also read `job`,
 * which a new build replaces, so expect_matches_timeline() belongs before expect_parts_match(),
 * which builds jobs of its own.
 */
#include "engine/rendered_edit.h"

#include "engine/backend.h"
#include "engine/probe.h"

#include <cmath>

using testing::Contains;
using testing::DoubleNear;
using testing::FieldsAre;

namespace {

constexpr double kRoundingMs = 1;
// Absorbs floating-point error before a floor or ceil, so that a quotient meant to be exactly 2 is
// not taken for 1.9999999 or 2.0000001.
constexpr double kEpsilon = 1e-6;
constexpr double kCodingLoss = 6;
constexpr int64_t kMarkMarginMs = 100; // a mark this close to a cut or fade may be damaged

void run_to_end(
    ZT_Backend &backend, const std::function<void()> &between_slices = [] {})
{
    // The callback runs after each call that leaves the job running; play_job() uses it to make
    // room for the next picture.
    while (backend.progress().state == ZT_JobState::Running)
        between_slices();
    if (backend.result().state != ZT_JobState::Done)
        throw std::runtime_error(backend.result().message.c_str());
}

void expect_same(const DecodedPicture &picture, const Rendered &whole, size_t index)
{
    // A part may show a last moment that was too short to get a picture in the whole edit, so an
    // index past the end is not compared.
    if (index >= whole.pictures.size())
        return;
    const DecodedPicture &expected = whole.pictures[index];
    // Stamps tell neighbouring pictures apart exactly. Where either has none, as in a blend or on
    // bare padding, the bytes are compared within the coding loss.
    if (picture.stamp() != kNoStamp && expected.stamp() != kNoStamp)
        EXPECT_EQ(picture.stamp(), expected.stamp()) << "picture " << index;
    else
        EXPECT_LT(picture_difference(picture, expected), kCodingLoss) << "picture " << index;
}

} // namespace

double picture_difference(const DecodedPicture &a, const DecodedPicture &b)
{
    double sum = 0;
    // at() throws if the second picture has fewer bytes, so pictures of unequal size do not pass
    // as similar.
    for (size_t i = 0; i < a.argb.size(); i++)
        sum += std::abs(a.argb[i] - b.argb.at(i));
    return sum / a.argb.size();
}

Rendered decode_file(const std::string &path)
{
    const bool has_sound = !probe_stream(path, "a", "codec_name").empty();
    return {decode_pictures(path), has_sound ? decode_samples(path) : std::vector<int16_t>()};
}

Stored read_stored(const std::string &path)
{
    // The "file:" prefix keeps ffmpeg from reading a colon in the name as the end of a protocol.
    const std::string file = shell_word("file:" + path);
    return {probe_stream(path, "v", "pix_fmt"),
            run_ffmpeg("-i " + file + " -map 0:v -f rawvideo -"),
            raw_samples(run_ffmpeg("-i " + file + " -map 0:a -f s16le -"))};
}

int most_different_sample(const std::vector<int16_t> &a, const std::vector<int16_t> &b)
{
    int most = 0;
    // Samples beyond the shorter run are ignored, so a caller that cares about length has to
    // compare the sizes first.
    for (size_t i = 0; i < std::min(a.size(), b.size()); i++)
        most = std::max(most, std::abs(a[i] - b[i]));
    return most;
}

void expect_same_film(const Stored &got, const Stored &expected)
{
    EXPECT_EQ(got.pixel_format, expected.pixel_format);
    EXPECT_EQ(got.pictures.size(), expected.pictures.size());
    // Compared as a plain bool, since EXPECT_EQ would print the raw bytes of both films on a
    // failure.
    EXPECT_TRUE(got.pictures == expected.pictures) << "the pictures differ";
    ASSERT_EQ(got.samples.size(), expected.samples.size());
    EXPECT_LE(most_different_sample(got.samples, expected.samples), 1);
}

std::vector<Stamp> Rendered::stamps() const
{
    std::vector<Stamp> stamps;
    for (const DecodedPicture &picture : pictures)
        stamps.push_back(picture.stamp());
    return stamps;
}

RenderedEdit::RenderedEdit()
{
    ZT_BackendQuiet();
    out = {dir / "out.mov", "mjpeg", "pcm_s16le", 0, 0, ZT_JobQuality::Full};
    tl->pad_color = 0x2060C0;
}

int RenderedEdit::add_movie(const std::string &name, MovieOptions options)
{
    // The source gets this index when add_file() appends it, so the id has to be set before the
    // file is made. expect_picture() later compares the stamp's id with the clip's source index.
    options.id = tl->nsources;
    return add_file(make_movie(dir / name, options));
}

int RenderedEdit::add_still(const std::string &name, MovieOptions options)
{
    options.id = tl->nsources;
    return add_file(make_still(dir / name, options));
}

int RenderedEdit::add_gif(const std::string &name, MovieOptions options)
{
    options.id = tl->nsources;
    return add_file(make_gif(dir / name, options));
}

int RenderedEdit::add_file(const std::string &path)
{
    ZT_Source source;
    EXPECT_EQ(ZT_ProbeMedia(path.c_str(), &source), ZT_ProbeResult::Ok) << path;
    source.path = path;
    return add_source(source);
}

void RenderedEdit::add_odd_cuts(int a, int b)
{
    const int track = tl->ntracks;
    // At 25 pictures a second 1013 ms is picture 25.325, and at 44,100 Hz it is sample 44,673.3,
    // so neither kind of cut falls on a whole unit. The first source has to reach 3777 ms and the
    // second 1999 ms.
    add_clip(track, a, 1013, 2507);
    add_clip(track, b, 333, 1999);
    add_clip(track, a, 2001, 3777);
    add_clip(track, b, 17, 1403);
    add_clip(track, a, 99, 1200);
}

Rendered RenderedEdit::render_job()
{
    const auto backend = ZT_CreateLocalBackend(threads);
    // This empties `rest`, so a later run without a new build in windows gets `job` alone.
    backend->submit(&job, std::move(rest));
    run_to_end(*backend);
    return decode_file(job.out.output.c_str());
}

Rendered RenderedEdit::play_job()
{
    Rendered played;
    // There is no room at first, and one picture's room after each slice, while sound is accepted
    // at once. That is how the sound gets ahead of the pictures.
    int room = 0;
    const auto video = [&](ZT_PictureView view, int64_t ms) {
        if (room == 0)
            return ZT_SinkAnswer::Full;
        room--;
        DecodedPicture &picture = played.pictures.emplace_back();
        picture = {view.width, view.height, static_cast<double>(ms), {}};
        // Copied row by row, because the rows of the view may lie further apart than their 4 *
        // width bytes, and picture_difference() compares without gaps.
        for (int y = 0; y < view.height; y++)
            picture.argb.insert(picture.argb.end(), view.row(y), view.row(y) + 4 * view.width);
        return ZT_SinkAnswer::Taken;
    };
    const auto sound = [&](const int16_t *samples, int frames, int64_t) {
        played.samples.insert(played.samples.end(), samples, samples + frames * kPlayChannels);
        return ZT_SinkAnswer::Taken;
    };
    const ZT_Sink sink{video, sound};
    const auto backend = ZT_CreateLocalBackend(threads);
    backend->play(&job, &sink, std::move(rest));
    run_to_end(*backend, [&] { room = 1; });
    return played;
}

Rendered RenderedEdit::render_edit()
{
    // A failed build throws, as gtest's ASSERT macros can't be used in a function that returns a
    // value.
    if (const ZT_JobError error = build(); error != ZT_JobError::Ok)
        throw std::runtime_error(ZT_JobErrorString(error));
    return render_job();
}

Rendered RenderedEdit::render_series(const ZT_SeriesOptions &options, int64_t from, int64_t length)
{
    ZT_JobSeries series;
    const ZT_JobError error =
        from < 0 ? ZT_JobBuildSeries(&series, tl, &out, options)
                 : ZT_JobBuildStretchSeries(&series, tl, from, length, &out, options);
    if (error != ZT_JobError::Ok)
        throw std::runtime_error(ZT_JobErrorString(error));
    // Has to be read before `rest` is moved out of the series below.
    windows = series.rest ? 2 : 1;
    job = series.first;
    rest = std::move(series.rest);
    return render_job();
}

void RenderedEdit::build_in_windows(ZT_WindowLimits limits)
{
    ZT_JobSeries series;
    ZT_SeriesOptions options;
    options.limits = limits;
    if (const ZT_JobError error = ZT_JobBuildSeries(&series, tl, &out, options);
        error != ZT_JobError::Ok)
        throw std::runtime_error(ZT_JobErrorString(error));
    job = series.first;
    rest = std::move(series.rest);
}

Rendered RenderedEdit::run_in_windows(ZT_WindowLimits limits, Rendered (RenderedEdit::*run)())
{
    build_in_windows(limits);
    windows = rest ? 2 : 1;
    // The run moves `rest` away, so the whole length is read first. It is put into `job`
    // afterwards, because expect_matches_timeline() derives the number of pictures from
    // job.length, which would otherwise cover the first window only.
    const int64_t length = rest ? rest->length() : job.length;
    Rendered rendered = (this->*run)();
    job.length = length;
    return rendered;
}

Rendered RenderedEdit::render_in_windows(ZT_WindowLimits limits)
{
    return run_in_windows(limits, &RenderedEdit::render_job);
}

Rendered RenderedEdit::play_in_windows(ZT_WindowLimits limits)
{
    return run_in_windows(limits, &RenderedEdit::play_job);
}

Rendered RenderedEdit::play_stretch(int64_t from, int64_t length)
{
    EXPECT_EQ(ZT_JobBuildStretch(&job, tl, from, length, &out), ZT_JobError::Ok);
    return play_job();
}

DecodedPicture RenderedEdit::frame_at(int64_t t)
{
    EXPECT_EQ(ZT_JobBuildFrame(&job, tl, t, ZT_JobQuality::Full), ZT_JobError::Ok);
    // at() throws if the job gave no picture.
    return play_job().pictures.at(0);
}

double RenderedEdit::period() const
{
    int num, den;
    // A rate of 30000/1001 gives 33.37 ms. A timeline that has no rate yet counts as 25 pictures a
    // second.
    return ZT_TimelineFrameRate(tl, &num, &den) ? 1000.0 * den / num : 40;
}

// A picture begins in the millisecond nearest to its start.
int64_t RenderedEdit::pictures_before(int64_t t) const
{
    // Counts the pictures that begin before t. With a period of 40, t = 40 gives ceil(0.9875) = 1,
    // as picture 1 begins at 40 itself, and t = 41 gives ceil(1.0125) = 2.
    return t <= 0 ? 0 : std::llround(std::ceil((t - 0.5) / period() - kEpsilon));
}

int64_t RenderedEdit::nearest_picture(int64_t t) const
{
    // A time halfway between two starts goes to the later one: with a period of 40, 59 gives 1 and
    // 60 gives 2. For an edit's length the result is its number of pictures.
    return std::llround(std::floor(t / period() + 0.5 + kEpsilon));
}

bool RenderedEdit::in_crossfade(int track, int64_t from, int64_t to) const
{
    // `to` is included, so from == to asks about a single moment. A crossfade of 400 at 5000
    // covers 5000 to 5399.
    return std::ranges::any_of(ZT_Clips(tl), [&](const ZT_Clip &clip) {
        return clip.track == track && clip.crossfade > 0 && to >= clip.start &&
               from < clip.start + clip.crossfade;
    });
}

void RenderedEdit::expect_picture(const DecodedPicture &picture, int index)
{
    const double t = index * period();
    const auto ms = static_cast<int64_t>(std::floor(t + 0.5 + kEpsilon));
    SCOPED_TRACE(testing::Message() << "picture " << index << " at " << t << " ms");
    EXPECT_NEAR(picture.ms, t, period() / 2 + kRoundingMs);

    // The clip is looked up at the whole millisecond in which the picture begins. Rounding down
    // instead could find the clip before a cut.
    const int i = ZT_TimelineClipAt(tl, ms);
    if (i < 0) {
        EXPECT_PRED2(similar_color, picture.rgb(8, 8), tl->pad_color);
        return;
    }
    const ZT_Clip &clip = tl->clips[i];
    // A blend of two pictures has no stamp that belongs to one source.
    if (in_crossfade(clip.track, ms, ms))
        return;
    const ZT_Source &source = tl->sources[clip.source];
    const Stamp stamp = picture.stamp();
    ASSERT_EQ(stamp.id, clip.source);
    if (source.is_still)
        return;

    const double own_period = 1000.0 * source.rate_den / source.rate_num;
    // How far the picture shown lies ahead of the one wanted, in source time. For a clip from 1013
    // at timeline time 0, stamp 26 of a 25 fps source that starts at 0 gives 1040 - 1013 = 27, and
    // stamp 25 gives -13.
    double ahead = source.timing.start + stamp.number * own_period - (clip.in + t - clip.start);
    if (source.is_anim)
        ahead = std::remainder(ahead, source.length);
    // A picture of another rate moves to the nearest of the edit's.
    const bool converted = own_period != period();
    // For a 50 fps source in a 25 fps edit both limits are 61 ms: 40 * 1.5 + 1 ahead, and 20 + 40
    // + 1 behind.
    EXPECT_LT(ahead, period() * (converted ? 1.5 : 1) + kRoundingMs) << stamp;
    EXPECT_LT(-ahead, own_period + (converted ? period() : 0) + kRoundingMs) << stamp;
}

void RenderedEdit::expect_marks(const std::vector<SoundMark> &marks, const ZT_Clip &clip)
{
    // Marks lie at multiples of kSoundMarkMs in the source. A clip of 1013 to 2507 at time 0 is
    // checked for 1250 to 2250, the first of them expected at 237 ms.
    for (int64_t mark = 0; mark < clip.out - kMarkMarginMs; mark += kSoundMarkMs) {
        const int64_t t = clip.start + mark - clip.in;
        if (mark < clip.in + kMarkMarginMs ||
            in_crossfade(clip.track, t - kMarkMarginMs, t + kMarkMarginMs))
            continue;
        EXPECT_THAT(marks, Contains(FieldsAre(DoubleNear(t, period() + kRoundingMs), mark)));
    }
}

void RenderedEdit::expect_matches_timeline(const Rendered &rendered)
{
    SCOPED_TRACE(text_of(job));
    // The edit's last moment may be too short to get a picture of its own.
    const int64_t count = nearest_picture(job.length);
    EXPECT_NEAR(rendered.pictures.size(), count, 1);
    // Stops at the first picture that fails, as the ones after it would mostly repeat the same
    // message.
    for (int i = 0; i < std::min(std::ssize(rendered.pictures), count) && !HasFailure(); i++)
        expect_picture(rendered.pictures[i], i);
    if (job.aout.empty())
        return;

    EXPECT_NEAR(sound_length_ms(rendered.samples), job.length, period() + kRoundingMs);
    const std::vector<SoundMark> marks = read_sound_marks(rendered.samples);
    for (const ZT_Clip &clip : ZT_Clips(tl)) {
        // A muted track or a source without sound leaves no marks to look for.
        if (!tl->tracks[clip.track].muted && tl->sources[clip.source].has_audio)
            expect_marks(marks, clip);
    }
}

void RenderedEdit::expect_parts_match(const Rendered &whole, const std::vector<int64_t> &times)
{
    for (size_t i = 0; i < times.size() && !HasFailure(); i++) {
        const DecodedPicture frame = frame_at(times[i]);
        SCOPED_TRACE(testing::Message() << "at " << times[i] << " ms\n" << text_of(job));
        // The picture on show at a time is the last that has begun by then. With a period of 40,
        // time 100 gives 3 - 1 = 2, the picture from 80 ms.
        expect_same(frame, whole, pictures_before(times[i] + 1) - 1);
        if (i == 0 || times[i] - times[i - 1] <= period())
            continue;

        // The stretch starts with the picture nearest to its start and has at least one. From 100
        // to 250 with a period of 40 it is compared with pictures 3, 4 and 5 of the whole.
        const int64_t from = times[i - 1], first = nearest_picture(from);
        const Rendered part = play_stretch(from, times[i] - from);
        SCOPED_TRACE(text_of(job));
        EXPECT_EQ(std::ssize(part.pictures),
                  std::max(nearest_picture(times[i]), first + 1) - first);
        for (size_t k = 0; k < part.pictures.size() && !HasFailure(); k++)
            expect_same(part.pictures[k], whole, first + k);
        if (!job.aout.empty()) {
            EXPECT_NEAR(sound_length_ms(part.samples), job.length, period());
        }
    }
}
