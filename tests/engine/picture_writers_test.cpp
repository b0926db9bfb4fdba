/*
 * Checks the writers of PNG, ILBM and ANIM files by decoding what they wrote and comparing it,
 * pixel by pixel, with the function that painted it. A Paint gives the colour at any point:
 * TestPicture turns it into memory for a writer, and shows() asks it again for the decoded
 * picture. ANIM has a fixed palette, so its frames are held against the quantized paint. Other
 * tests compare packed bytes exactly, or make a write fail and check that the earlier file is
 * still there.
 */
#include "engine/anim.h"
#include "engine/picture_file.h"

#include "engine/picture/iff.h"
#include "support/media.h"
#include "support/scratch.h"
#include "support/surroundings.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::ElementsAre;

using Paint = std::function<uint32_t(int x, int y)>; // 0xRRGGBB

constexpr uint32_t kWhite = 0xFFFFFF;

// The same point gives the same value on every call, so a paint can be asked again after decoding.
// The products wrap as unsigned numbers, and the last shift leaves 24 bits.
uint32_t noise(int x, int y)
{
    uint32_t value = (x * 7919u + y * 104729u + 1) * 2654435761u;
    value = (value ^ value >> 15) * 2246822519u;
    return value >> 8;
}

// Its rows are padded and its alpha is not opaque: the writers must ignore both.
class TestPicture {
public:
    TestPicture(int width, int height, const Paint &paint)
        : width_(width), height_(height), stride_(width * kBytesPerPixel + 5),
          pixels_(static_cast<size_t>(stride_) * height, 0x55)
    {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Byte 0, the alpha, keeps the 0x55 fill. For i = 1, 2, 3 the shift is 16, 8 and
                // 0, and storing a byte drops the bits above it, so ~noise works as a paint too.
                for (int i = 1; i < kBytesPerPixel; ++i)
                    pixels_[y * stride_ + x * kBytesPerPixel + i] = paint(x, y) >> (24 - 8 * i);
            }
        }
    }

    // The view borrows the pixels, so it must not outlive the picture.
    operator ZT_PictureView() const { return {pixels_.data(), width_, height_, stride_}; }

private:
    int width_, height_, stride_;
    std::vector<uint8_t> pixels_;
};

testing::AssertionResult shows(const DecodedPicture &decoded, int width, int height,
                               const Paint &paint)
{
    if (decoded.width != width || decoded.height != height)
        return testing::AssertionFailure() << "it is " << decoded.width << "x" << decoded.height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (decoded.rgb(x, y) != paint(x, y))
                return testing::AssertionFailure() << "it differs at " << x << "," << y;
        }
    }
    return testing::AssertionSuccess();
}

// Reads a big-endian number of up to four bytes: 1 and 2 give 258. The cast keeps a byte over 0x7F
// from being sign-extended over those already read.
uint32_t number_at(const std::string &file, size_t at, size_t size = 4)
{
    uint32_t value = 0;
    for (const char byte : file.substr(at, size))
        value = value << 8 | static_cast<uint8_t>(byte);
    return value;
}

// The data of the last chunk of that type.
std::string last_chunk(const std::string &file, const char *type)
{
    const size_t at = file.rfind(type);
    return file.substr(at + kIffHeaderSize, number_at(file, at + kIffSizeOffset));
}

TEST(PictureNames, ChooseTheFormat)
{
    for (const char *name : {"a.png", "a.PnG", ".png"})
        EXPECT_EQ(ZT_PictureFormatFor(name), ZT_PictureFormat::Png) << name;
    for (const char *name : {"a.png.iff", "png", "a.pn", ""})
        EXPECT_EQ(ZT_PictureFormatFor(name), ZT_PictureFormat::Ilbm) << name;
    for (const char *name : {"a.MP4", "a.b.Webm", "a.gif", "a.mpeg"})
        EXPECT_TRUE(ZT_IsMovieName(name)) << name;
    for (const char *name : {"mp4", "a.mp4/b", "a.mp", "a.mpeg4", "a.anim", ""})
        EXPECT_FALSE(ZT_IsMovieName(name)) << name;
}

// A PNG row is a filter byte and three bytes a pixel, so 28x771 comes to 771 * 85 = 65535 bytes,
// the most a stored deflate block holds, and 85x256 to 256 * 256 = 65536.
TEST(PictureFile, OtherDecodersReadItBackExactly)
{
    // Every third row has runs of one colour, so that packing is tested beside copying: at width
    // 2201 two runs of 1100 pixels and a single one.
    const Paint paint = [](int x, int y) { return y % 3 == 1 ? noise(x / 1100, y) : noise(x, y); };
    // 28x771 and 85x256 fill a stored block exactly, and go one byte past it.
    const std::pair<int, int> kSizes[] = {{1, 1},    {16, 2},   {17, 3},
                                          {28, 771}, {85, 256}, {2201, 31}};
    const ScratchDir dir;
    for (const auto &[width, height] : kSizes) {
        for (const std::string &path : {dir / "a.png", dir / "a.iff"}) {
            ASSERT_EQ(ZT_PictureWrite(path.c_str(), TestPicture(width, height, paint)), 0);
            const std::vector<DecodedPicture> decoded = decode_pictures(path);
            ASSERT_EQ(decoded.size(), 1u);
            EXPECT_TRUE(shows(decoded[0], width, height, paint)) << path << " " << width;
        }
        const CommandResult check = run_shell("pngcheck " + shell_word(dir / "a.png"));
        EXPECT_EQ(check.exit_code, 0) << check.output;
        const std::string ilbm = read_file(dir / "a.iff");
        EXPECT_EQ(number_at(ilbm, kIffSizeOffset), ilbm.size() - kIffHeaderSize);
        EXPECT_EQ(ilbm.size() % 2, 0u);
    }
}

TEST(PictureFile, EncodingCopiesOnlyAFileThatFits)
{
    const TestPicture picture(1, 1, noise);
    // 72 bytes are 8 of signature, 25 of IHDR, 27 of IDAT and 12 of IEND. With room for 71 the
    // needed size is still returned, but the second byte, the 'P' of the signature, stays 0.
    std::vector<uint8_t> out(71);
    EXPECT_EQ(ZT_PictureEncode(ZT_PictureFormat::Png, picture, out), 72u);
    EXPECT_EQ(out[1], 0);
    out.resize(72);
    EXPECT_EQ(ZT_PictureEncode(ZT_PictureFormat::Png, picture, out), 72u);
    EXPECT_EQ(out[1], 'P');
}

TEST(PictureFile, AFailureLeavesTheEarlierFile)
{
    const ScratchDir dir;
    const std::string path = dir / "a.png";
    write_file(path, "earlier");
    const TestPicture picture(50, 50, noise);
    const uint8_t *argb = ZT_PictureView(picture).argb;
    // A side of 65536 doesn't fit 16 bits, and a stride of 7 is less than the 8 bytes of two
    // pixels. The two large views reach beyond the picture's memory, so they must be refused
    // before a pixel is read.
    for (const ZT_PictureView bad : {ZT_PictureView{nullptr, 1, 1, 4},
                                     {argb, 0, 1, 4},
                                     {argb, 65536, 1, 262144},
                                     {argb, 1, 65536, 4},
                                     {argb, 2, 1, 7}})
        EXPECT_EQ(ZT_PictureWrite(path.c_str(), bad), -1);
    EXPECT_EQ(ZT_PictureWrite((dir / "no folder/a.png").c_str(), picture), -1);
    {
        // The rows alone take 50 * 151 = 7550 bytes. The block ends the shortage before the folder
        // is listed, where a leftover partial file would show.
        const FullDisk full(1000);
        EXPECT_EQ(ZT_PictureWrite(path.c_str(), picture), -1);
    }
    EXPECT_THAT(list_dir(dir.path()), ElementsAre("a.png"));
    EXPECT_EQ(read_file(path), "earlier");
}

// A control byte n up to 127 precedes n + 1 bytes to copy; one above 128 precedes a byte to repeat
// 257 - n times. \376 is 254 and gives 3, \201 is 129 and gives 128, the longest run, so 129 equal
// bytes need a copy of one as well.
TEST(ByteRun1, PacksRunsOfThreeAndMore)
{
    const std::pair<std::string, std::string> kCases[] = {
        {"A", "\0A"s},
        {"AAA", "\376A"},
        {"AAB", "\2AAB"},
        {"ABBBC", "\0A\376B\0C"s},
        {std::string(129, 'A'), "\201A\0A"s},
    };
    for (const auto &[plain, packed] : kCases) {
        ZT_ByteBuf buf;
        byterun1(&buf, std::vector<uint8_t>(plain.begin(), plain.end()));
        EXPECT_EQ(std::string(buf.data.begin(), buf.data.end()), packed) << plain;
    }
}

class Anim : public testing::Test {
protected:
    // Returns the file.
    std::string write(int width, int height, const std::vector<Paint> &frames, int rate_num = 10,
                      int rate_den = 1) const
    {
        ZT_AnimPtr anim = ZT_AnimOpen(path.c_str(), width, height, rate_num, rate_den);
        for (const Paint &paint : frames)
            EXPECT_EQ(ZT_AnimAdd(anim.get(), TestPicture(width, height, paint)), 0);
        EXPECT_EQ(ZT_AnimFrames(anim.get()), std::ssize(frames));
        EXPECT_EQ(ZT_AnimClose(std::move(anim)), 0);
        return read_file(path);
    }

    static Paint plain(uint32_t rgb)
    {
        return [rgb](int, int) { return rgb; };
    }

    static std::vector<uint8_t> quantize(int width, int height, const Paint &paint)
    {
        std::vector<uint8_t> indices(width * height);
        ZT_AnimQuantize(TestPicture(width, height, paint), indices);
        return indices;
    }

    // Gives what a decoder should return, using the writer's own quantizer. Comparing with it
    // tests how frames are stored, not how they are dithered.
    static Paint in_palette(int width, int height, const Paint &paint)
    {
        return [width, indices = quantize(width, height, paint),
                palette = ZT_AnimPalette()](int x, int y) -> uint32_t {
            const uint8_t *rgb = &palette[3 * indices[y * width + x]];
            return rgb[0] << 16 | rgb[1] << 8 | rgb[2];
        };
    }

    const ScratchDir dir;
    const std::string path = dir / "a.anim";
};

TEST_F(Anim, DithersToItsFixedPalette)
{
    EXPECT_THAT(quantize(4, 4, plain(0)), testing::Each(0));
    EXPECT_THAT(quantize(4, 4, plain(kWhite)), testing::Each(251));
    EXPECT_THAT(quantize(4, 2, plain(0x808080)),
                ElementsAre(104, 147, 104, 147, 147, 104, 147, 104));
    EXPECT_EQ(in_palette(1, 1, plain(0xFF5533))(0, 0), 0xFF5533u);
    EXPECT_EQ(ZT_AnimPalette().back(), 204);
}

TEST_F(Anim, AnotherDecoderReadsEveryFrameBackExactly)
{
    // A delta is taken from the frame two back, so what a paint exercises depends on the one two
    // places before it. Reordering them changes the cases covered.
    const std::vector<Paint> frames = {
        noise,
        [](int x, int y) { return y % 3 == 0 ? ~noise(x, y) : noise(x, y); }, // the most ops
        noise, // nothing has changed since the frame two back
        plain(kWhite),
        [](int x, int y) { return y == 400 || y == 0 ? 0xFF0000 : noise(x, y); },
        [](int x, int y) { return x > 8 && y % 7 < 4 ? noise(y, x) : kWhite; },
        [](int x, int y) { return noise(x + 99, y); },
    };
    for (const auto &[width, height] : {std::pair(1, 1), {33, 20}, {17, 1080}}) {
        const std::string file = write(width, height, frames);
        EXPECT_EQ(number_at(file, kIffSizeOffset), file.size() - kIffHeaderSize);
        EXPECT_EQ(number_at(last_chunk(file, "DPAN"), 2, 2), frames.size());

        const std::vector<DecodedPicture> decoded = decode_pictures(path);
        ASSERT_EQ(decoded.size(), frames.size()) << width;
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_TRUE(shows(decoded[i], width, height, in_palette(width, height, frames[i])))
                << "frame " << i << " of width " << width;
    }
}

TEST_F(Anim, DeltasSkipAndRepeatRows)
{
    // This blue is colour 1, so only the first plane changes; its second column never does.
    const auto blue_rows = [](int from, int to) {
        return [=](int, int y) { return y >= from && y < to ? 0x33u : 0; };
    };
    // The chunk starts with 16 offsets of four bytes, where 0 marks an unchanged plane. \100 below
    // is 64: the first plane's ops follow right after the table.
    const std::string no_planes(64, 0);
    // Two skips of 127 rows; the 47 rows left of the 301 need no op. Even a one-pixel row is
    // padded to two bytes, hence a second column.
    const std::string second_column = "\2\177\177";
    const std::string first_plane = "\0\0\0\100"s + std::string(60, 0);
    // A column starts with its number of ops. For row 300 alone, 127 + 127 + 46 rows are skipped,
    // then \201 brings one literal byte, \200, the leftmost pixel. For rows 0 to 299, \0 opens a
    // repeat with its count and byte: 255 + 45 times \200.
    const std::pair<Paint, std::string> kCases[] = {
        {plain(0), no_planes},
        {blue_rows(300, 301), first_plane + "\4\177\177\56\201\200" + second_column},
        {blue_rows(0, 300), first_plane + "\2\0\377\200\0\55\200"s + second_column},
    };
    for (const auto &[paint, delta] : kCases)
        EXPECT_EQ(last_chunk(write(1, 301, {plain(0), paint}), "DLTA"), delta);
}

TEST_F(Anim, ShowsEachFrameForTheNearestNumberOfJiffies)
{
    constexpr size_t kTimeOffset = 14;
    // A jiffy is 1/60 s. 25 frames a second make 2.4, so 2; 24000/1001 makes 2.5025, so 3; 200
    // makes 0.3, which is raised to 1. In the last case 60 * den is 12000000000, more than 32 bits
    // hold.
    const struct {
        int num, den;
        uint32_t jiffies;
    } kCases[] = {
        {25, 1, 2}, {1, 1, 60}, {200, 1, 1}, {24000, 1001, 3}, {2000000000, 200000000, 6}};
    for (const auto &c : kCases) {
        const std::string file = write(1, 1, {noise, noise}, c.num, c.den);
        EXPECT_EQ(number_at(last_chunk(file, "ANHD"), kTimeOffset), c.jiffies) << c.num;
    }
}

TEST_F(Anim, AnUnfinishedFileIsRemovedAndTheEarlierOneStays)
{
    write_file(path, "earlier");
    const auto expect_earlier = [&] {
        EXPECT_THAT(list_dir(dir.path()), ElementsAre("a.anim"));
        EXPECT_EQ(read_file(path), "earlier");
    };
    const TestPicture picture(200, 200, noise);
    const auto open = [&] { return ZT_AnimOpen(path.c_str(), 200, 200, 10, 1); };
    EXPECT_EQ(ZT_AnimOpen(path.c_str(), 200, 32386, 10, 1), nullptr);
    EXPECT_EQ(ZT_AnimOpen(path.c_str(), 200, 200, 0, 1), nullptr);
    EXPECT_EQ(ZT_AnimClose(open()), -1);
    expect_earlier();

    // The temporary writer is destroyed at the end of this statement without a close, and its
    // unfinished file must go with it.
    EXPECT_EQ(ZT_AnimAdd(open().get(), picture), 0);
    expect_earlier();

    ZT_AnimPtr anim = open();
    EXPECT_EQ(ZT_AnimAdd(anim.get(), TestPicture(100, 200, noise)), -1);
    // Without the reset, the next writer would be opened before the assignment destroyed this one.
    anim.reset();
    anim = open();
    EXPECT_EQ(ZT_AnimAdd(anim.get(), picture), 0);
    {
        const FullDisk full(1000);
        // Swapping x and y changes nearly every pixel, so the delta is large; the same picture
        // again would need little more than the table.
        EXPECT_EQ(
            ZT_AnimAdd(anim.get(), TestPicture(200, 200, [](int x, int y) { return noise(y, x); })),
            -1);
    }
    // There is room again, but a writer that lost a frame stays failed, so an incomplete film
    // can't replace the earlier file.
    EXPECT_EQ(ZT_AnimAdd(anim.get(), picture), -1);
    EXPECT_EQ(ZT_AnimClose(std::move(anim)), -1);
    expect_earlier();
}

TEST_F(Anim, LeavesPipesAndDevicesAlone)
{
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    // Opening a pipe for writing normally waits for a reader; as there is none, a writer that did
    // so would hang here.
    EXPECT_EQ(ZT_AnimOpen((dir / "pipe").c_str(), 1, 1, 10, 1), nullptr);

    // Writes to /dev/full fail as on a full disk, at the latest when the file is closed. The link
    // must survive that failure.
    fs::create_symlink("/dev/full", path);
    ZT_AnimPtr anim = ZT_AnimOpen(path.c_str(), 1, 1, 10, 1);
    ZT_AnimAdd(anim.get(), TestPicture(1, 1, noise));
    EXPECT_EQ(ZT_AnimClose(std::move(anim)), -1);
    EXPECT_TRUE(fs::is_character_file(path));
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));

    // The null device takes an ANIM as it takes anything.
    anim = ZT_AnimOpen("/dev/null", 1, 1, 10, 1);
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(ZT_AnimAdd(anim.get(), TestPicture(1, 1, noise)), 0);
    EXPECT_EQ(ZT_AnimClose(std::move(anim)), 0);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

} // namespace
