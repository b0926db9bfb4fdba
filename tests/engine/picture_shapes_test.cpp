// Pictures that are stored otherwise than they are seen, and pictures of extreme shapes.
#include "engine/rendered_edit.h"

#include "engine/probe.h"

using testing::HasSubstr;
using testing::Not;

namespace {

class PictureShapes : public RenderedEdit {
protected:
    // Renders the source alone, as an export and as the frame at the playhead.
    std::vector<DecodedPicture> render_alone(int source, int64_t length = 200)
    {
        clear_edit();
        add_clip(0, source, 0, length);
        const Rendered rendered = render_edit();
        EXPECT_FALSE(rendered.pictures.empty());
        return {rendered.pictures.at(0), frame_at(0)};
    }

    static void expect_upright(const DecodedPicture &picture)
    {
        EXPECT_EQ(picture.width, kQuartersWidth);
        EXPECT_EQ(picture.height, kQuartersHeight);
        const std::vector<uint32_t> colors = quarter_colors(picture);
        for (int i = 0; i < 4; i++)
            EXPECT_TRUE(similar_color(colors[i], kQuarterColors[i]))
                << "quarter " << i << ": " << std::hex << colors[i];
    }

    // The first picture, turned as ffmpeg turns it by default.
    static DecodedPicture as_ffmpeg_shows(const std::string &path)
    {
        const std::string argb =
            run_ffmpeg("-i " + shell_word(path) + " -frames:v 1 -pix_fmt argb -f rawvideo -");
        return {kQuartersWidth, kQuartersHeight, 0, {argb.begin(), argb.end()}};
    }

    const ZT_Source &source(int i) const { return tl->sources[i]; }
};

TEST_F(PictureShapes, PhotosOfEveryOrientationAreShownUpright)
{
    for (int orientation = 1; orientation <= 8; orientation++) {
        SCOPED_TRACE(testing::Message() << "orientation " << orientation);
        const int photo = add_file(make_oriented_photo(
            dir / ("photo " + std::to_string(orientation) + ".jpg"), orientation));
        EXPECT_EQ(source(photo).width, kQuartersWidth);
        EXPECT_EQ(source(photo).height, kQuartersHeight);
        for (const DecodedPicture &picture : render_alone(photo))
            expect_upright(picture);
    }
}

TEST_F(PictureShapes, MoviesWithADisplayMatrixAreShownUpright)
{
    for (const int degrees : {90, 180, 270}) {
        SCOPED_TRACE(testing::Message() << degrees << " degrees");
        const int movie = add_file(
            make_turned_movie(dir / ("phone " + std::to_string(degrees) + ".mp4"), degrees));
        // The matrix means to ffmpeg what the file is made to mean.
        expect_upright(as_ffmpeg_shows(source(movie).path.c_str()));
        for (const DecodedPicture &picture : render_alone(movie, 400))
            expect_upright(picture);
    }
}

TEST_F(PictureShapes, InterlacedSourcesAloneAreDeinterlacedAtTheirOwnRate)
{
    const int interlaced = add_file(make_striped_movie(dir / "interlaced.mkv", true));
    const int progressive = add_file(make_striped_movie(dir / "progressive.mkv", false));
    EXPECT_EQ(source(interlaced).fields, ZT_Fields::TopFirst);
    EXPECT_EQ(source(progressive).fields, ZT_Fields::Progressive);

    add_clip(0, interlaced, 0, 1000);
    const Rendered whole = render_edit();
    EXPECT_THAT(std::string(job.filtergraph.view()), HasSubstr("bwdif"));
    // One picture for each of the source's, without the combs of two moments.
    ASSERT_EQ(whole.pictures.size(), 25u);
    for (const DecodedPicture &picture : whole.pictures)
        EXPECT_LT(row_contrast(picture), 40);
    EXPECT_LT(row_contrast(frame_at(500)), 40);

    clear_edit();
    add_clip(0, progressive, 0, 1000);
    const Rendered striped = render_edit();
    EXPECT_THAT(std::string(job.filtergraph.view()), Not(HasSubstr("bwdif")));
    ASSERT_EQ(striped.pictures.size(), 25u);
    EXPECT_GT(row_contrast(striped.pictures[10]), 150);
}

TEST_F(PictureShapes, InterlacedFilmsAreDeinterlacedInTheOrderOfTheirFields)
{
    // Deinterlaced in the wrong order, each picture shows its two moments the wrong way round, and
    // comes to about 27 dB.
    const std::string original = make_moving_original(dir / "original.mkv", 600);
    const struct {
        const char *name;
        bool top_first;
        const char *encoding;
        const char *label; // as ffprobe reads it
    } cases[] = {
        // The pictures say what the label doesn't.
        {"h264.mkv", true, "-c:v libx264 -crf 10 -flags +ildct+ilme -field_order progressive",
         "progressive"},
        {"dv.mov", false, "-c:v dvvideo", "bt"},
        // The pictures don't tell, and the label does.
        {"top first.mkv", true, "-c:v utvideo -field_order tb", "tb"},
        {"bottom first.mkv", false, "-c:v utvideo -field_order bt", "bt"},
    };
    out = {dir / "out.mkv", "ffv1", "", 0, 0, ZT_JobQuality::Full};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = make_woven_movie(dir / c.name, original, c.top_first, c.encoding);
        ASSERT_EQ(probe_stream(path, "v", "field_order"), c.label);
        const int film = add_file(path);
        EXPECT_EQ(source(film).fields, c.top_first ? ZT_Fields::TopFirst : ZT_Fields::BottomFirst);

        clear_edit();
        add_clip(0, film, 0, 600);
        render_edit();
        // Each picture shows the moment of its first field.
        EXPECT_GT(psnr_db(dir / "out.mkv", original, "select=not(mod(n\\,2))"), 34);
    }
}

TEST_F(PictureShapes, AFittedPictureKeepsRowsAndColumnsOfItsOwn)
{
    const ScratchDir files;
    const auto add_line = [&](int width) {
        const std::string path = files / ("line " + std::to_string(width) + ".png");
        run_ffmpeg("-f lavfi -i color=c=white:s=" + std::to_string(width + 1) +
                   "x2 -vf format=rgb24,crop=" + std::to_string(width) +
                   ":1 -frames:v 1 -update 1 " + shell_word(path));
        return add_file(path);
    };
    // Fitted by the scale filter alone, the short line would keep one row in the first and last
    // frames, which padding wipes out, and the long one none at all.
    const int line = add_line(161), long_line = add_line(1281);
    const struct {
        int source, width, height;
    } cases[] = {{line, 0, 0}, {line, 640, 360}, {line, 160, 480}, {long_line, 640, 360}};
    for (const auto &[source, width, height] : cases) {
        SCOPED_TRACE(testing::Message() << source << ": " << width << "x" << height);
        clear_edit();
        tl->out_width = width;
        tl->out_height = height;
        add_clip(0, source, 0, 200);
        const Rendered rendered = render_edit();
        ASSERT_FALSE(rendered.pictures.empty());
        const DecodedPicture &picture = rendered.pictures[0];
        const int middle = picture.height / 2;
        EXPECT_TRUE(similar_color(picture.rgb(picture.width / 2, middle), 0xFFFFFF) ||
                    similar_color(picture.rgb(picture.width / 2, middle - 1), 0xFFFFFF))
            << std::hex << picture.rgb(picture.width / 2, middle);
    }
}

} // namespace
