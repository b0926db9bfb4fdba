/*
 * Paints the ruler, film strip and lanes of one small fixed edit and compares single pixels, or
 * the set of colours in an area, with expected values. Most tests change the edit, the timebase or
 * the pointer, then call expect_spots, which grabs the widget afresh, so each call sees the state
 * at that moment. Columns count from the right of the name column and stand for 10 ms unless a
 * test changes the zoom. Hooks on the film strip and lanes record what painting asks for. The pen
 * test needs no widgets and works on palettes alone.
 */
#include "ui/timeline_rig.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <set>

namespace {

constexpr Rgb kWhite = 0xffffff, kPlayhead = 0xe24b4a, kRange = 0x2e8bc0, kOrange = 0xef9f27;
constexpr Rgb kStrip = 0x202020, kHole = 0xd3d1c7, kNoPicture = 0x5f5e5a;
constexpr Rgb kMovieFill = 0x5dcaa5, kMovieEdge = 0x0f6e56;
constexpr Rgb kSilentFill = 0xafa9ec, kSilentEdge = 0x534ab7;
constexpr Rgb kSoundRowFill = 0xf5c4b3, kSoundRowEdge = 0x993c1d, kGreyFill = 0xb4b2a9;

struct Spot {
    int x, y;
    Rgb rgb;
};

// QRect's bottom() and right() are the last row and column inside it, hence <= in both loops. A
// rectangle one pixel wide reads one column, and an empty one gives an empty set.
std::set<Rgb> colors_in(const QImage &image, QRect rect)
{
    std::set<Rgb> colors;
    for (int y = rect.top(); y <= rect.bottom(); y++) {
        for (int x = rect.left(); x <= rect.right(); x++)
            colors.insert(rgb_at(image, x, y));
    }
    return colors;
}

class TimelinePaint : public TimelineWidgets {
protected:
    // QColor::rgb() sets the alpha byte to 0xff; the mask removes it, so that the result compares
    // equal to rgb_at() and to the constants above.
    Rgb pen(Pen pen) const { return Track_PenColor(lanes->palette(), pen).rgb() & kRgbMask; }
    Rgb back() const { return pen(Pen::Background); }

    // One grab serves all the spots, so draw hooks see a single paint per call. Comparing colour
    // names makes a failure print as "#ef9f27" instead of a decimal number, and EXPECT lets the
    // remaining spots be checked after a mismatch.
    void expect_spots(QWidget *widget, std::initializer_list<Spot> spots)
    {
        const QImage image = content_of(widget);
        for (const Spot &spot : spots) {
            EXPECT_EQ(QColor(image.pixel(spot.x, spot.y)).name().toStdString(),
                      QColor(spot.rgb).name().toStdString())
                << "at " << spot.x << ", " << spot.y;
        }
    }
};

TEST_F(TimelinePaint, RulerShowsTicksFlagsAndThePlayhead)
{
    ZT_TimelineSetRange(tl, 1500, 4500);
    Timebase_SetPlayhead(&tb, 7'100'000);
    const int bottom = ruler->height() - 1, top = bottom - 14;
    const int major = bottom - ruler->height() / 2;
    // The range ends fall in columns 150 and 450, and the playhead at 7100 ms in 710, past the end
    // of the edit. The start flag narrows from columns 150-160 at its top to 150-151 eleven rows
    // down; the end flag is its mirror image, reaching back to 440.
    expect_spots(ruler, {{600, major, pen(Pen::Shadow)},
                         {599, major, back()},
                         {160, top, kRange},
                         {161, top, back()},
                         {151, top + 11, kRange},
                         {152, top + 11, back()},
                         {440, top, kRange},
                         {439, top, back()},
                         {451, top, back()},
                         {150, 0, kRange},
                         {305, bottom - 2, 0x9ccbe6},
                         {455, bottom, pen(Pen::Shadow)},
                         {709, 0, back()},
                         {710, 0, kPlayhead},
                         {711, bottom, kPlayhead},
                         {712, 0, back()}});
    EXPECT_GT(colors_in(content_of(ruler), {603, 1, 20, major - 1}).size(), 1u) << "a label";

    press(ruler, {152, bottom});
    move({252, bottom});
    // A start at column 250 would have a flag ending at 260, so colour at 262 means that the start
    // lands further on, as at 252: 2520 ms, or 63 whole frames of 40 ms.
    expect_spots(ruler, {{262, top, kRange}, {160, top, back()}});
    release();
}

TEST_F(TimelinePaint, FilmStripAsksForTheTopmostPictureOfEachCell)
{
    std::vector<std::tuple<int, int64_t, Box>> asked;
    film->set_draw_hook([&](const ThumbDrawRequest &request) {
        asked.emplace_back(request.source, request.source_us, request.clip);
        return false;
    });
    // Clip 1 now ends at 5900 ms. The view starts 101 columns in, so that end is expected in
    // column 590 - 101 = 489, and the start of clip 2, at 2000 ms, in column 99.
    ZT_TimelineTrimClip(tl, 1, 0, 900);
    ZT_ViewSetStart(&tb.view, 1'010'000);
    expect_spots(film, {{30, 7, kNoPicture},
                        {30, 6, kStrip},
                        {75, 30, kStrip},
                        {300, 30, kStrip},
                        {98, 0, kOrange},
                        {99, 61, kOrange},
                        {100, 0, kStrip},
                        {488, 0, kStrip},
                        {489, 0, kRange},
                        {490, 30, back()},
                        {2, 2, kHole},
                        {3, 2, kStrip},
                        {10, 59, kHole},
                        {10, 60, kStrip}});
    // The request's box is in widget coordinates, so the name column's width is added. The first
    // picture is cut off at the view's left edge and the last at the end of the edit.
    const auto cell = [](int source, int64_t us, int from, int to) {
        return std::tuple(source, us, Box{kInset + from, 7, kInset + to, 54});
    };
    // Cells lie on a grid of 88 columns counted from time zero, and the middle of a cell picks its
    // clip and time. Cell 2 spans columns 176-263; its middle, 220, is 2200 ms, where clip 2
    // covers clip 0 and is 200 ms into its source. The middles of cells 3 to 5 are at 3080, 3960
    // and 4840 ms, where no clip has a picture, so nothing is asked for them.
    EXPECT_THAT(asked, testing::ElementsAre(cell(kMovie, 2'320'000, 0, 73),
                                            cell(kSilentMovie, 200'000, 76, 161),
                                            cell(kSilentMovie, 720'000, 428, 488)));

    // Clip 2 no longer interrupts clip 0 once its track is hidden, so the orange mark at its start
    // must go.
    tl->tracks[1].hidden = true;
    expect_spots(film, {{99, 0, kStrip}});
}

TEST_F(TimelinePaint, FilmStripWithoutPicturesShowsStandIns)
{
    // The second cell shows kMovie at 2320 ms: the horizon in row 26 and the sun 11 columns on.
    expect_spots(film, {{150, 25, 0x378add},
                        {150, 26, 0x639922},
                        {102, 10, 0xfac775},
                        {106, 13, 0xfac775},
                        {107, 13, 0x378add},
                        {190, 10, 0x534ab7}});

    tl->sources[kMovie].path = "/films/a name that is much longer than its only cell.mp4";
    film->set_show_thumbs(false);
    expect_spots(film, {{150, 8, 0x1d9e75}, {180, 8, 0x7f77dd}});
    const QImage long_name = content_of(film);
    tl->sources[kMovie].path = "/films/a.mp4";
    const QImage short_name = content_of(film);
    // The names must differ in the image, which shows that they are drawn, but only inside their
    // cell: the next one begins at column 2 x 88 = 176, and from there on both images have to
    // match.
    EXPECT_NE(long_name, short_name);
    EXPECT_EQ(long_name.copy(176, 0, 600, 62), short_name.copy(176, 0, 600, 62));
}

TEST_F(TimelinePaint, LanesShowClipsInTheirRowsColours)
{
    const LaneRow picture = row(0, RowType::Picture), sound = row(0, RowType::Sound);
    const int y = picture.y + 3, sound_middle = sound.y + sound.height / 2;
    expect_spots(lanes, {{99, y, back()},
                         {100, y, kMovieEdge},
                         {101, y, kMovieFill},
                         {299, y, kMovieEdge},
                         {300, y, back()},
                         {200, picture.y, kMovieEdge},
                         {101, sound_middle, kSoundRowFill},
                         {102, sound_middle, kSoundRowEdge},
                         {550, y, kSilentFill},
                         {550, sound_middle, back()}});

    // Hiding the track greys its picture row while the sound row keeps its colour. The white
    // selection ring reaches in to column 102 at the side, but only to the second pixel row at the
    // top.
    tl->tracks[0].hidden = true;
    lanes->set_selection(0, 0);
    expect_spots(lanes, {{102, y, kWhite},
                         {103, y, kGreyFill},
                         {200, picture.y + 1, kWhite},
                         {200, picture.y + 2, kGreyFill},
                         {200, sound.y + 3, kSoundRowFill}});
    const QImage whole = lanes->grab().toImage();
    EXPECT_EQ(rgb_at(whole, kInset - 3, y), pen(Pen::Fill));
    EXPECT_EQ(rgb_at(whole, kInset - 2, y), back());
    // Thirty neighbouring pixels of one colour mean an unbroken line through the middle of the
    // row, as letters would let the fill show between them.
    EXPECT_THAT(colors_in(whole, {3, y_of(0), 30, 1}), testing::ElementsAre(pen(Pen::FillText)));
}

TEST_F(TimelinePaint, ACrossfadeIsSplitAlongItsDiagonal)
{
    // Clip 1 moves up to overlap the last 500 ms of clip 0, so it now spans columns 250-349 and
    // the fade 250-299.
    ASSERT_EQ(ZT_TimelineSetCrossfade(tl, 1, 500, nullptr), 500);
    const LaneRow r = row(0, RowType::Picture);
    const int top = r.y, bottom = r.y + r.height - 1;
    // The mean of kMovieEdge and kSilentEdge, channel by channel: for red, (0x0f + 0x53) / 2 =
    // 0x31.
    constexpr Rgb kMixedEdge = 0x315c86;
    // The diagonal runs from the top left to the bottom right of the fade, with the incoming clip
    // above it and the outgoing one below. A column through the middle therefore meets both fills
    // and the edge between them.
    expect_spots(lanes, {{290, top + 3, kSilentFill},
                         {260, bottom - 3, kMovieFill},
                         {250, bottom - 3, kMixedEdge},
                         {299, top + 3, kMixedEdge},
                         {349, top + 3, kSilentEdge}});
    EXPECT_THAT(colors_in(content_of(lanes), {275, top + 2, 1, r.height - 4}),
                testing::UnorderedElementsAre(kSilentFill, kMixedEdge, kMovieFill));
    lanes->set_selection(1, 0);
    expect_spots(lanes,
                 {{252, top + 9, kWhite}, {280, top + 1, kWhite}, {298, top + 3, kSilentFill}});
}

TEST_F(TimelinePaint, ADragShowsWhatWouldHappen)
{
    std::vector<std::pair<int64_t, int64_t>> waves;
    lanes->set_wave_hook([&](const WaveDrawRequest &request) {
        if (request.source == kMovie)
            waves.emplace_back(request.base_x - kInset, request.source_us);
        return true;
    });
    const int y = row(0, RowType::Picture).y + 3, upper = row(1, RowType::Picture).y;
    press(lanes, {101, y});
    move({160, y});
    expect_spots(lanes, {{159, y, back()}, {160, y, kWhite}, {299, y, kWhite}});
    // The pointer moved 59 columns, or 590 ms, which rounds to 15 frames of 40 ms. The clip is
    // thus drawn from column 160 and its wave from 2000 + 600 ms of the source.
    EXPECT_EQ(waves.back(), std::pair(int64_t{160}, int64_t{2'600'000}));
    release();

    // Clip 1 closes up behind the lifted clip, which would push clip 2 aside.
    press(lanes, {120, y});
    move({160, upper});
    // Lifting clip 0 takes out 200 columns, so clip 1 shows at 300-399 instead of 500-599. The
    // outline of the lifted clip spans 200-399 on the upper track, where clip 2 begins.
    expect_spots(lanes, {{150, y, back()},
                         {350, y, kSilentFill},
                         {550, y, back()},
                         {199, upper - 2, kOrange},
                         {399, upper + 9, kWhite},
                         {397, upper + 9, back()}});
    const int below = make_rows(tl, lanes->fontMetrics().height()).total_height;
    move({240, below});
    // The clip was gripped 20 columns from its start, so a pointer at 240 puts the outline at
    // 220-419, here below the last row.
    expect_spots(lanes, {{220, below + 2, kWhite}, {419, below + 9, kWhite}});
    move({240, 0});
    expect_spots(lanes, {{220, below + 2, 0x888780}});
    release();
}

TEST_F(TimelinePaint, ClipsWiderThanAnIntStillShow)
{
    tl->sources[kMovie].is_anim = tl->sources[kSilentMovie].is_anim = true;
    ASSERT_EQ(ZT_TimelineTrimClip(tl, 0, 0, kMaxTimeMs / 4), 0);
    ASSERT_EQ(ZT_TimelineTrimClip(tl, 1, 0, kMaxTimeMs / 4), 0);
    ASSERT_GT(ZT_TimelineSetCrossfade(tl, 1, kMaxTimeMs / 10, nullptr), 0);
    refresh();
    Timebase_SetZoomLevel(&tb, 0);
    lanes->set_selection(0, 0);
    const int y = row(0, RowType::Picture).y + 3;
    // If the fade is granted in full, clip 1 starts near 0.15 of kMaxTimeMs and clip 0 ends near
    // 0.25. The three views then show clip 0 alone, the fade above its diagonal, and clip 1 alone.
    // Plain fill in the first and last column means that no edge or selection ring is drawn at the
    // view's borders.
    for (const auto &[ms, fill] : {std::pair{kMaxTimeMs / 10, kMovieFill},
                                   {kMaxTimeMs / 5, kSilentFill},
                                   {kMaxTimeMs / 3, kSilentFill}}) {
        ZT_ViewSetStart(&tb.view, ms * kUsPerMs);
        window->grab();
        expect_spots(lanes, {{0, y, fill}, {kViewWidth - 1, y, fill}});
    }
}

TEST_F(TimelinePaint, ScaledPaintingHasNoSeamsOrBlur)
{
    const LaneRow picture = row(0, RowType::Picture), sound = row(0, RowType::Sound);
    for (const double scale : {1.25, 1.5, 2.0}) {
        QImage image(lanes->size() * scale, QImage::Format_RGB32);
        image.setDevicePixelRatio(scale);
        lanes->render(&image);
        // The area crosses the border between the two rows but stops short of the clip's outer
        // edge in column 299. A blended pixel or a gap showing the background would add a fifth
        // colour to the set.
        const QRect inside(QPoint(kInset + 280, picture.y + 1) * scale,
                           QPoint(kInset + 298, sound.y + sound.height - 2) * scale);
        EXPECT_THAT(
            colors_in(image, inside),
            testing::UnorderedElementsAre(kMovieFill, kMovieEdge, kSoundRowFill, kSoundRowEdge));
    }
}

TEST(TimelinePens, AreLegibleInLightAndDarkThemes)
{
    for (const auto &[window, text] : {std::pair{0xfcfcfc, 0x000000}, {0x2a2e32, 0xeeeeee}}) {
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(window));
        palette.setColor(QPalette::WindowText, QColor(text));
        // Black stands out from the light window but not from the dark one, whose lightness is
        // only 46, so the pen cannot simply be the palette's Shadow. Nor can the background be the
        // light window colour itself: at 252 it would be just 3 below white.
        palette.setColor(QPalette::Shadow, Qt::black);
        const int background = Track_PenColor(palette, Pen::Background).lightness();
        EXPECT_GT(std::abs(Track_PenColor(palette, Pen::Shadow).lightness() - background), 100);
        EXPECT_GT(QColor(kWhite).lightness() - background, 50);
    }
}

} // namespace
