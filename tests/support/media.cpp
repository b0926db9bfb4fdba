/*
 * Makes test media with ffmpeg and reads files back to tell what they hold. Pictures carry a
 * stamp, a block pattern of id and number with a check byte, and sound can carry marks whose pitch
 * tells their place in time. stamp_bits and sound_at define these codes, and read_stamp and
 * read_sound_marks reverse them, so a change on one side needs the same change on the other.
 * Encoding and decoding go through run_ffmpeg, which throws on failure, while scratch folders hold
 * the intermediate files.
 */
#include "support/media.h"

#include "support/scratch.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <numbers>
#include <sstream>
#include <stdexcept>

namespace {

// A stamp is 32 blocks, row by row: 16 bits of number, 8 of id and 8 that check the rest.
constexpr int kColumns = 8;
constexpr int kRows = 4;
constexpr int kIdShift = 16;
constexpr int kCheckShift = 24;
// Not zero, so that a black picture is no stamp: its bits are all 0, but id 0 with number 0 needs
// 0x5A in the check byte.
constexpr uint32_t kCheckSeed = 0x5A;
// Greys from 64 to 191 count as neither dark nor bright. An even mix of a black and a white block
// is about 127, so blended pictures tend to give no stamp.
constexpr int kDarkBelow = 64;
constexpr int kBrightAbove = 191;
constexpr int kPixelBytes = 4;
constexpr int kColorTolerance = 12;

constexpr int kChannels = 2;
constexpr int kWrittenSampleRate = 48000;
constexpr double kFullScale = 32767;
constexpr double kToneHz = 440;
constexpr double kMarkLengthMs = 40;
constexpr double kFirstMarkHz = 500;
constexpr double kMarkStepHz = 25;
// Pitches run from 500 Hz to 500 + 255 * 25 = 6875 Hz and then start over, so a mark's place is
// known only within one round of 256.
constexpr int kMarkPitches = 256;

uint32_t stamp_bits(Stamp stamp)
{
    // The shift keeps just the low byte of this sum. For id 1 and number 24 it is 90 + 7 + 312 =
    // 409, of which 0x99 stays, and the bits are 0x99010018. The last term tells numbers apart
    // that differ by 256, for which the product has the same low byte.
    const uint32_t check = (kCheckSeed + stamp.id * 7 + stamp.number * 13 + stamp.number / 256);
    return stamp.number | stamp.id << kIdShift | check << kCheckShift;
}

// One grey pixel for each block; ffmpeg enlarges them.
std::string stamp_blocks(int id, int64_t count)
{
    std::string blocks;
    for (int number = 0; number < count; number++) {
        // Bit 0 is the top left block, and the bits go on row by row, the order in which
        // read_stamp collects them.
        for (int bit = 0; bit < kColumns * kRows; bit++)
            blocks += stamp_bits({id, number}) >> bit & 1 ? '\xFF' : '\0';
    }
    return blocks;
}

double sound_at(TestSound sound, double ms)
{
    const auto sine = [](double hz, double ms) {
        return std::sin(2 * std::numbers::pi * hz * ms / 1000);
    };
    if (sound == TestSound::Tone)
        return sine(kToneHz, ms);
    // Time since the latest mark began. The sine is taken from here and not from the start of the
    // file, so that a mark starts at zero whatever its pitch.
    const double into_mark = std::fmod(ms, kSoundMarkMs);
    if (sound == TestSound::None || into_mark >= kMarkLengthMs)
        return 0;
    // The mark's number sets its pitch: number 3 sounds at 500 + 3 * 25 = 575 Hz.
    const int pitch = static_cast<int>(ms / kSoundMarkMs) % kMarkPitches;
    return sine(kFirstMarkHz + pitch * kMarkStepHz, into_mark);
}

// Writes the sound into `dir` and returns the arguments that read it.
std::string sound_input(const ScratchDir &dir, TestSound sound, int64_t length, double level)
{
    std::vector<int16_t> samples;
    for (int64_t i = 0; i < length * kWrittenSampleRate / 1000; i++) {
        const double value = sound_at(sound, i * 1000.0 / kWrittenSampleRate);
        // Both channels get the same value. The level is a share of full scale, and above 1 the
        // product may no longer fit 16 bits.
        samples.insert(samples.end(), kChannels, static_cast<int16_t>(value * level * kFullScale));
    }
    write_file(dir / "sound",
               {reinterpret_cast<const char *>(samples.data()), samples.size() * sizeof(int16_t)});
    return " -f s16le -ac 2 -ar " + std::to_string(kWrittenSampleRate) + " -i " +
           shell_word(dir / "sound");
}

// An empty value leaves the option out altogether, so ffmpeg makes its own choice.
std::string option(const std::string &name, const std::string &value)
{
    return value.empty() ? "" : " " + name + " " + value;
}

// The file: prefix keeps ffmpeg from reading a colon in the name as a protocol, or a leading
// hyphen as an option. The blank in front lets callers append the word directly.
std::string file_word(const std::string &path)
{
    return " " + shell_word("file:" + path);
}

std::string make_pictures(const std::string &path, const MovieOptions &options, int64_t count,
                          const std::string &encoding)
{
    const ScratchDir dir;
    write_file(dir / "blocks", stamp_blocks(options.id, count));
    std::ostringstream arguments;
    // ffmpeg applies options to the next file named, so the order matters: the raw format before
    // the blocks, then the sound input, then the output's options, and the path last.
    arguments << "-f rawvideo -pix_fmt gray -s " << kColumns << "x" << kRows << " -r "
              << options.rate_num << "/" << options.rate_den << " -i "
              << shell_word(dir / "blocks");
    if (options.sound != TestSound::None) {
        arguments << sound_input(dir, options.sound, options.length, options.level)
                  << option("-c:a", options.acodec);
    }
    // Nearest neighbour scaling keeps the block edges sharp. Smoothing would spread greys that
    // read_stamp can't assign.
    arguments << " -vf scale=" << options.width << ":" << options.height
              << ":flags=neighbor,setsar=" << options.sar << ":max=1000 " << encoding;
    if (options.first_stamp != 0)
        arguments << " -output_ts_offset " << options.first_stamp << "ms";
    // The caller's arguments follow the defaults, so that an option repeated there takes over.
    run_ffmpeg(arguments.str() + " " + options.arguments + file_word(path));
    return path;
}

int64_t picture_count(const MovieOptions &options)
{
    // Rounded, not cut: 1000 ms at 30000/1001 is 29.97 and gives 30 pictures.
    return std::llround(options.length / 1000.0 * options.rate_num / options.rate_den);
}

std::string run_ffprobe(const std::string &arguments, const std::string &path)
{
    // This format prints bare values, one to a line, without section names or keys. The exit code
    // is not looked at, so a failed probe shows as missing values.
    return run_shell("ffprobe -v quiet -of default=nw=1:nk=1 " + arguments + file_word(path))
        .output;
}

std::string first_line(const std::string &text)
{
    // Without a line end, find gives npos and substr returns the whole text.
    return text.substr(0, text.find('\n'));
}

size_t frame_at(double ms)
{
    return static_cast<size_t>(ms * kTestSampleRate / 1000);
}

// The pitch of the left channel in the frames [from, to), from where it rises through zero.
double pitch_hz(std::span<const int16_t> samples, size_t from, size_t to)
{
    std::vector<double> rises;
    for (size_t i = from; i + 1 < to; i++) {
        const double before = samples[i * kChannels], after = samples[(i + 1) * kChannels];
        // A straight line between the two samples places the crossing: -100 followed by 300 gives
        // i + 0.25. Whole samples would be too coarse for high pitches.
        if (before < 0 && after >= 0)
            rises.push_back(i + before / (before - after));
    }
    // Five rises span four periods, hence the size less one. With fewer than two there is no
    // period to measure, and the result is 0.
    return rises.size() < 2 ? 0
                            : (rises.size() - 1) * kTestSampleRate / (rises.back() - rises.front());
}

} // namespace

std::string make_movie(const std::string &path, const MovieOptions &options)
{
    const std::string vcodec = options.vcodec.empty() ? "mpeg4" : options.vcodec;
    const std::string pixels = vcodec == "mjpeg" ? "yuvj420p" : "yuv420p";
    // A key picture comes at least every 12 pictures, so the ones between depend on their
    // neighbours where the codec predicts.
    return make_pictures(path, options, picture_count(options),
                         "-c:v " + vcodec + " -pix_fmt " + pixels + " -q:v 3 -g 12");
}

std::string make_still(const std::string &path, const MovieOptions &options)
{
    const std::string pixels = path.ends_with(".png") ? " -pix_fmt rgb24" : "";
    // -update 1 makes ffmpeg write one file under exactly this name instead of expecting a
    // numbered pattern.
    return make_pictures(path, options, 1, "-update 1" + pixels + option("-c:v", options.vcodec));
}

std::string make_gif(const std::string &path, const MovieOptions &options)
{
    return make_pictures(path, options, picture_count(options), "-f gif -loop 0");
}

std::string make_sound(const std::string &path, const SoundOptions &options)
{
    const ScratchDir dir;
    // The raw sound is written at 48000 Hz in stereo; ffmpeg converts it to the wanted rate and
    // channels.
    run_ffmpeg(sound_input(dir, options.sound, options.length, options.level) +
               option("-ar", std::to_string(options.sample_rate)) +
               option("-ac", std::to_string(options.channels)) + option("-c:a", options.acodec) +
               " " + options.arguments + file_word(path));
    return path;
}

namespace {

uint32_t png_crc(std::string_view bytes)
{
    uint32_t crc = 0xFFFFFFFF;
    for (const char byte : bytes) {
        // Without the cast, a char of 0x80 or more could be negative and would flip the upper 24
        // bits too.
        crc ^= static_cast<uint8_t>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (crc & 1 ? 0xEDB88320 : 0);
    }
    return ~crc;
}

void put_big_endian(std::string *bytes, size_t at, uint32_t value)
{
    // The highest byte goes first: 100000 is stored as 00 01 86 A0.
    for (int i = 0; i < 4; ++i)
        (*bytes)[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

void append_little_endian(std::string *bytes, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        *bytes += static_cast<char>(value >> (8 * i));
}

// An APP1 segment with that TIFF block as its EXIF data.
std::string exif_app1(const std::string &tiff)
{
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    // The length counts its own two bytes but not the marker. A TIFF block of 26 bytes makes a
    // body of 32 and a length of 34. It has two bytes to fit in, so a segment can't exceed 65535.
    const size_t length = body.size() + 2;
    return std::string{'\xFF', '\xE1', static_cast<char>(length >> 8),
                       static_cast<char>(length & 0xFF)} +
           body;
}

// A 4000x3000 JPEG that carries a 320x240 thumbnail in its EXIF data, as a phone's photos do.
std::string make_phone_photo(const std::string &path)
{
    const ScratchDir dir;
    run_ffmpeg("-f lavfi -i testsrc2=s=320x240 -frames:v 1 -q:v 3" + file_word(dir / "thumb.jpg"));
    run_ffmpeg("-f lavfi -i testsrc2=s=4000x3000 -frames:v 1 -q:v 3" + file_word(dir / "big.jpg"));
    const std::string thumbnail = read_file(dir / "thumb.jpg");
    // Little-endian: the header, an empty first directory, and a second one that tells where the
    // thumbnail lies and how long it is, just before it.
    constexpr uint32_t kFirstDirectory = 8, kSecondDirectory = 14, kThumbnailAt = 44;
    // The offsets count from the start of the TIFF block. The header takes 8 bytes, and the empty
    // directory 2 + 4, which leads to 14. The second takes 2 + 2 * 12 + 4 = 30, which leads to 44,
    // where the thumbnail is appended. Another entry would move it by 12.
    constexpr uint16_t kLongType = 4, kThumbnailStart = 0x201, kThumbnailLength = 0x202;
    std::string tiff = "II*";
    tiff += '\0';
    append_little_endian(&tiff, kFirstDirectory, 4);
    append_little_endian(&tiff, 0, 2);
    append_little_endian(&tiff, kSecondDirectory, 4);
    append_little_endian(&tiff, 2, 2);
    for (const auto &[tag, value] : {std::pair{kThumbnailStart, kThumbnailAt},
                                     std::pair{kThumbnailLength, uint32_t(thumbnail.size())}}) {
        // An entry is 12 bytes: tag, type, number of values, and the value itself.
        append_little_endian(&tiff, tag, 2);
        append_little_endian(&tiff, kLongType, 2);
        append_little_endian(&tiff, 1, 4);
        append_little_endian(&tiff, value, 4);
    }
    append_little_endian(&tiff, 0, 4);
    const std::string jpeg = read_file(dir / "big.jpg");
    // The first two bytes are the start of image marker, which has to stay in front of the new
    // segment.
    write_file(path, jpeg.substr(0, 2) + exif_app1(tiff + thumbnail) + jpeg.substr(2));
    return path;
}

} // namespace

std::vector<std::string> make_undecodable_pictures(const std::string &dir)
{
    const std::string png = read_file(make_still(dir + "/good.png"));
    // A PNG is 8 bytes of signature, then chunks of a length, a type, the data and a check sum.
    constexpr size_t kSizeAt = 16, kHeaderEnd = 29;
    std::string huge = png;
    // The width lies after the signature, the chunk's length and its type, 8 + 4 + 4 = 16, and the
    // height follows it. The 13 bytes of header data end at 29, where the check sum begins.
    put_big_endian(&huge, kSizeAt, 100000);
    put_big_endian(&huge, kSizeAt + 4, 100000);
    // The sum covers the type and the data, 4 + 13 bytes from 12 on, but not the length. It is
    // made to match so that a reader gets as far as the size.
    put_big_endian(&huge, kHeaderEnd, png_crc(std::string_view(huge).substr(12, 17)));
    write_file(dir + "/huge.png", huge);

    std::string damaged = png;
    // The chunk's length is the four bytes before its type, highest byte first.
    const size_t type = damaged.find("IDAT"), data = type + 4;
    uint32_t length = 0;
    for (size_t i = type - 4; i < type; ++i)
        length = length << 8 | static_cast<uint8_t>(damaged[i]);
    // Past the compression's own header. The check sum stays right, so only the decoder can tell.
    std::fill(damaged.begin() + data + 2, damaged.begin() + data + length, 'U');
    put_big_endian(&damaged, data + length,
                   png_crc(std::string_view(damaged).substr(type, length + 4)));
    write_file(dir + "/damaged.png", damaged);

    // One second at 5 pictures a second, so this file is an animation of five.
    run_ffmpeg("-f lavfi -i testsrc=s=64x48:r=5:d=1 -loop 0 " + shell_word(dir + "/moving.webp"));

    // All that is left is the start of its thumbnail, which the decoder would take as all.
    write_file(dir + "/cut photo.jpg",
               read_file(make_phone_photo(dir + "/photo.jpg")).substr(0, 3000));
    // good.png and photo.jpg stay in the folder as well but are not among the results.
    return {dir + "/damaged.png", dir + "/huge.png", dir + "/moving.webp", dir + "/cut photo.jpg"};
}

namespace {

// The filters that store an upright picture so that each orientation shows it upright again.
constexpr const char *kStoredAs[] = {
    "null",
    "null",
    "hflip",
    "hflip,vflip",
    "vflip",
    "transpose=cclock_flip",
    "transpose=cclock",
    "transpose=clock_flip",
    "transpose=clock",
};

std::string quarters_input(int64_t length_ms)
{
    std::ostringstream input;
    input << " -f lavfi -i \"";
    const char *names[] = {"tl", "tr", "bl", "br"};
    for (int i = 0; i < 4; i++) {
        // The colour needs all six hex digits, zeros in front included. The stream goes back to
        // decimal at once, or the sizes after it would come out in hex.
        input << "color=c=0x" << std::hex << std::setw(6) << std::setfill('0') << kQuarterColors[i]
              << std::dec << ":s=" << kQuartersWidth / 2 << "x" << kQuartersHeight / 2
              << ":r=25:d=" << length_ms / 1000.0 << "[" << names[i] << "];";
    }
    // The order of the names is also the order of kQuarterColors and of what quarter_colors
    // returns: top left, top right, bottom left, bottom right.
    input << "[tl][tr]hstack[top];[bl][br]hstack[bottom];[top][bottom]vstack\"";
    return input.str();
}

// An APP1 segment with an EXIF block of one entry, the orientation, in little-endian order.
std::string exif_segment(int orientation)
{
    const unsigned char tiff[] = {
        'I',
        'I',
        42,
        0,
        8,
        0,
        0,
        0, // header, IFD at 8
        1,
        0, // one entry
        0x12,
        0x01,
        3,
        0,
        1,
        0,
        0,
        0, // orientation, SHORT, 1
        static_cast<unsigned char>(orientation),
        0,
        0,
        0, // its value
        0,
        0,
        0,
        0, // no further IFD
    };
    return exif_app1(std::string(std::begin(tiff), std::end(tiff)));
}

} // namespace

std::string make_oriented_photo(const std::string &path, int orientation)
{
    const ScratchDir dir;
    // The orientation is an index from 1 to 8; entry 0 just fills the place. For 6 the picture is
    // stored turned to the left, and a viewer that obeys the tag turns it back to the right. 40 ms
    // at 25 pictures a second is one picture.
    run_ffmpeg(quarters_input(40) + " -vf " + kStoredAs[orientation] +
               " -frames:v 1 -q:v 2 -update 1" + file_word(dir / "stored.jpg"));
    const std::string jpeg = read_file(dir / "stored.jpg");
    // After the start of image, before all else.
    write_file(path, jpeg.substr(0, 2) + exif_segment(orientation) + jpeg.substr(2));
    return path;
}

std::string make_turned_movie(const std::string &path, int degrees, int64_t length)
{
    const ScratchDir dir;
    const char *stored = degrees == 90    ? "transpose=clock"
                         : degrees == 180 ? "hflip,vflip"
                         : degrees == 270 ? "transpose=cclock"
                                          : "null";
    // Keeps the extension, so that both steps use the same container. The path must have one:
    // without a dot, substr throws.
    const std::string plain = dir / ("plain" + path.substr(path.rfind('.')));
    run_ffmpeg(quarters_input(length) + " -vf " + stored + " -c:v mpeg4 -q:v 2" + file_word(plain));
    // The streams are copied and not encoded again, so this step adds the rotation and leaves the
    // pixels as stored.
    run_ffmpeg("-i" + file_word(plain) +
               " -c copy -metadata:s:v rotate=" + std::to_string(degrees) + file_word(path));
    return path;
}

std::vector<uint32_t> quarter_colors(const DecodedPicture &picture)
{
    // The middle of each quarter, far from the seams where compression mixes colours: a width of
    // 320 is sampled at 80 and 240.
    const int x[] = {picture.width / 4, picture.width * 3 / 4};
    const int y[] = {picture.height / 4, picture.height * 3 / 4};
    return {picture.rgb(x[0], y[0]), picture.rgb(x[1], y[0]), picture.rgb(x[0], y[1]),
            picture.rgb(x[1], y[1])};
}

std::string make_striped_movie(const std::string &path, bool interlaced, int64_t length)
{
    // Two pictures a frame, one for each field: in turn white and black, so that each field differs
    // from the other and from the same field of the pictures before and after.
    std::ostringstream arguments;
    // Pictures 0 to 3 are white, black, black, white. Woven in pairs, frame 0 has a white top
    // field and a black bottom one, and frame 1 the reverse. Both variants hold this pattern; the
    // flags and the way of coding differ.
    arguments << "-f lavfi -i \"color=c=white:s=64x48:r=50:d=" << length / 1000.0
              << ",geq=lum='if(between(mod(N,4),1,2),0,255)':cb=128:cr=128\""
              << " -vf tinterlace=interleave_top,setfield=" << (interlaced ? "tff" : "prog")
              << " -c:v mpeg2video -q:v 1" << (interlaced ? " -flags +ildct+ilme -top 1" : "");
    run_ffmpeg(arguments.str() + file_word(path));
    return path;
}

std::string make_moving_original(const std::string &path, int64_t length)
{
    // ffv1 is lossless, so what psnr_db measures against this file owes nothing to its encoding.
    // At 50 pictures a second, weaving pairs gives 25 frames.
    run_ffmpeg("-f lavfi -i testsrc2=s=720x576:r=50:d=" + std::to_string(length / 1000.0) +
               " -pix_fmt yuv420p -c:v ffv1" + file_word(path));
    return path;
}

std::string make_woven_movie(const std::string &path, const std::string &original, bool top_first,
                             const std::string &encoding)
{
    // The weave and the field flag have to name the same order, or a deinterlacer would show the
    // two fields of a frame in the wrong sequence.
    const std::string weave = top_first ? "tinterlace=interleave_top,setfield=tff"
                                        : "tinterlace=interleave_bottom,setfield=bff";
    run_ffmpeg("-i" + file_word(original) + " -vf " + weave + " " + encoding + file_word(path));
    return path;
}

double psnr_db(const std::string &path, const std::string &original, const std::string &pick)
{
    const ScratchDir dir;
    const std::string stats = dir / "psnr.txt";
    // pick is a filter that brings the original to the pictures to compare with, and can't be
    // empty here. Both sides are moved to start at time 0, because psnr pairs pictures by their
    // timestamps.
    run_ffmpeg("-i" + file_word(path) + " -i" + file_word(original) + " -lavfi " +
               shell_word("[0:v]format=yuv420p,setpts=PTS-STARTPTS[got];[1:v]" + pick +
                          ",format=yuv420p,setpts=PTS-STARTPTS[wanted];[got][wanted]psnr="
                          "stats_file=" +
                          stats) +
               " -f null -");
    // Over all pictures, as the filter's own summary: from the mean of their squared errors.
    std::istringstream lines(read_file(stats));
    double sum = 0;
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("mse_avg:");
        if (at == std::string::npos)
            continue;
        // Skips the 8 characters of "mse_avg:". from_chars stops at the blank after the number and
        // ignores the locale's decimal sign.
        const std::string_view value = std::string_view(line).substr(at + 8);
        double mse = 0;
        std::from_chars(value.data(), value.data() + value.size(), mse);
        sum += mse;
        count++;
    }
    if (count == 0)
        throw std::runtime_error("No pictures compared: " + path);
    constexpr double kPeak = 255;
    // Averaging decibels would not work, since an identical picture has infinitely many. A mean
    // error of 1 gives about 48.1 dB, and 0 gives infinity.
    return 10 * std::log10(kPeak * kPeak / (sum / count));
}

double row_contrast(const DecodedPicture &picture)
{
    double sum = 0;
    for (int y = 0; y + 1 < picture.height; y++) {
        // Compares the lowest byte, blue, which is enough for grey pictures. Black and white lines
        // in turn give 255, an even area 0. The picture needs at least two rows.
        for (int x = 0; x < picture.width; x++)
            sum += std::abs(int(picture.rgb(x, y) & 0xFF) - int(picture.rgb(x, y + 1) & 0xFF));
    }
    return sum / (double(picture.width) * (picture.height - 1));
}

std::string run_ffmpeg(const std::string &arguments)
{
    // -nostdin keeps ffmpeg from taking input meant for the test. Standard output is returned as
    // it is, and may be raw pictures or samples.
    const std::string command = "ffmpeg -nostdin -y -v error " + arguments;
    CommandResult result = run_shell(command);
    if (result.exit_code != 0)
        throw std::runtime_error("Failed: " + command);
    return std::move(result.output);
}

std::ostream &operator<<(std::ostream &stream, const Stamp &stamp)
{
    return stamp == kNoStamp ? stream << "-" : stream << stamp.id << ":" << stamp.number;
}

std::vector<Stamp> stamp_run(int id, int first, int count)
{
    std::vector<Stamp> stamps;
    for (int i = 0; i < count; i++)
        stamps.push_back({id, first + i});
    return stamps;
}

Stamp read_stamp(const uint8_t *argb, int width, int height, int stride)
{
    uint32_t bits = 0;
    for (int bit = 0; bit < kColumns * kRows; bit++) {
        // Samples the middle of the block, where scaling and compression blur least. In a 64x32
        // picture, bit 9 is column 1 of row 1 and is read at x = 3 * 64 / 16 = 12 and y = 3 * 32 /
        // 8 = 12.
        const int x = (2 * (bit % kColumns) + 1) * width / (2 * kColumns);
        const int y = (2 * (bit / kColumns) + 1) * height / (2 * kRows);
        const uint8_t *pixel = argb + y * stride + x * kPixelBytes;
        // Byte 0 is alpha and is left out.
        const int grey = (pixel[1] + pixel[2] + pixel[3]) / 3;
        if (grey > kBrightAbove)
            bits |= 1u << bit;
        else if (grey >= kDarkBelow)
            return kNoStamp;
    }
    const Stamp stamp{static_cast<uint8_t>(bits >> kIdShift), static_cast<uint16_t>(bits)};
    // The check byte is worked out again from the id and number just read, so a picture that is
    // merely black and white is unlikely to pass.
    return stamp_bits(stamp) == bits ? stamp : kNoStamp;
}

Stamp DecodedPicture::stamp() const
{
    return stamp_in(0, 0, width, height);
}

Stamp DecodedPicture::stamp_in(int left, int top, int part_width, int part_height) const
{
    // The stride stays that of the whole picture while the size is that of the part, which has to
    // lie inside the picture.
    return read_stamp(&argb.at((top * width + left) * kPixelBytes), part_width, part_height,
                      width * kPixelBytes);
}

uint32_t DecodedPicture::rgb(int x, int y) const
{
    const uint8_t *pixel = &argb.at((y * width + x) * kPixelBytes);
    return pixel[1] << 16 | pixel[2] << 8 | pixel[3];
}

std::vector<DecodedPicture> decode_pictures(const std::string &path)
{
    // The pixels come as one run of bytes without sizes or times, so ffprobe supplies those and
    // the loop below cuts the run up. The drop mode discards timestamps, so that no picture is
    // repeated or left out to keep a steady rate.
    const std::string pixels = run_ffmpeg("-i" + file_word(path) +
                                          " -map 0:v:0 -fps_mode drop -pix_fmt argb -f rawvideo -");
    std::istringstream frames(run_ffprobe(
        "-select_streams v:0 -show_entries frame=best_effort_timestamp_time,width,height", path));
    std::vector<DecodedPicture> pictures;
    size_t used = 0;
    std::string seconds;
    // The time is read as text because ffprobe prints N/A when there is none. Reading a number
    // would fail there and end the loop; atof makes it 0.
    for (DecodedPicture picture; frames >> seconds >> picture.width >> picture.height;) {
        const size_t size = static_cast<size_t>(picture.width) * picture.height * kPixelBytes;
        // used never exceeds the size, so the subtraction can't wrap round.
        if (size > pixels.size() - used)
            break;
        picture.ms = std::atof(seconds.c_str()) * 1000;
        picture.argb.assign(pixels.data() + used, pixels.data() + used + size);
        pictures.push_back(picture);
        used += size;
    }
    // Bytes left over mean that the listed sizes don't add up to the pixels, and the cuts may be
    // in the wrong places.
    if (used != pixels.size())
        throw std::runtime_error("ffmpeg and ffprobe disagree about the pictures of " + path);
    return pictures;
}

std::vector<Stamp> decode_stamps(const std::string &path)
{
    // Small, so that a long or large file needs little memory.
    constexpr int kWidth = 8 * kColumns, kHeight = 8 * kRows;
    // A block is 8x8 pixels here, and a picture 64 * 32 * 4 = 8192 bytes.
    constexpr size_t kSize = kWidth * kHeight * kPixelBytes;
    const std::string pixels = run_ffmpeg(
        "-i" + file_word(path) + " -map 0:v:0 -fps_mode drop -s " + std::to_string(kWidth) + "x" +
        std::to_string(kHeight) + " -pix_fmt argb -f rawvideo -");
    std::vector<Stamp> stamps;
    for (size_t at = 0; at + kSize <= pixels.size(); at += kSize) {
        stamps.push_back(read_stamp(reinterpret_cast<const uint8_t *>(&pixels[at]), kWidth, kHeight,
                                    kWidth * kPixelBytes));
    }
    return stamps;
}

bool similar_color(uint32_t a, uint32_t b)
{
    // Red, green and blue are compared one by one: 0x102030 and 0x1C2030 differ by 12 in red and
    // still match, while 13 would not.
    return std::ranges::all_of(std::initializer_list<int>{0, 8, 16}, [&](int shift) {
        return std::abs(static_cast<uint8_t>(a >> shift) - static_cast<uint8_t>(b >> shift)) <=
               kColorTolerance;
    });
}

std::vector<int16_t> raw_samples(const std::string &bytes)
{
    // An odd byte at the end is dropped by the division. The bytes are copied since a string's
    // data need not be aligned for 16 bit values.
    std::vector<int16_t> samples(bytes.size() / sizeof(int16_t));
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(int16_t));
    return samples;
}

std::vector<int16_t> without_silence(std::span<const int16_t> samples)
{
    std::vector<int16_t> sound;
    for (size_t i = 0; i + 1 < samples.size(); i += kChannels) {
        // A frame is dropped only when both channels are exactly 0, which also takes out zero
        // crossings within a sound.
        if (samples[i] != 0 || samples[i + 1] != 0)
            sound.insert(sound.end(), {samples[i], samples[i + 1]});
    }
    return sound;
}

std::vector<int16_t> decode_samples(const std::string &path)
{
    return raw_samples(run_ffmpeg("-i" + file_word(path) + " -map 0:a:0 -ac 2 -ar " +
                                  std::to_string(kTestSampleRate) + " -f s16le -"));
}

double sound_length_ms(std::span<const int16_t> samples)
{
    return samples.size() * 1000.0 / kChannels / kTestSampleRate;
}

double sound_level(std::span<const int16_t> samples, int64_t from_ms, int64_t to_ms)
{
    int peak = 0;
    // Clipped to the samples there are, so a range that reaches past the end is measured as far as
    // it goes, and one wholly beyond it gives 0.
    const size_t end = std::min(samples.size(), frame_at(to_ms) * kChannels);
    for (size_t i = frame_at(from_ms) * kChannels; i < end; i++)
        peak = std::max(peak, std::abs(samples[i]));
    return peak / kFullScale;
}

std::vector<SoundMark> read_sound_marks(std::span<const int16_t> samples)
{
    constexpr double kLoudFrom = 0.1 * kFullScale;
    constexpr double kEdgeMs = 3; // longer than the lowest pitch stays near zero
    const size_t frames = samples.size() / kChannels;
    const auto loud = [&](size_t frame) {
        return std::abs(samples[frame * kChannels]) > kLoudFrom;
    };

    std::vector<SoundMark> marks;
    for (size_t first = 0; first < frames; first++) {
        if (!loud(first))
            continue;
        size_t last = first;
        // last moves on with each loud sample, and the search ends after 3 ms without one. The
        // short quiet spells where a wave passes through zero are bridged that way.
        for (size_t i = first; i < frames && i < last + frame_at(kEdgeMs); i++)
            last = loud(i) ? i : last;
        const double length = (last - first) * 1000.0 / kTestSampleRate;
        // Sounds of 37 to 43 ms count as marks. Longer or shorter ones, such as a steady tone or a
        // mark cut in two, are passed over.
        if (std::abs(length - kMarkLengthMs) <= kEdgeMs) {
            const double hz =
                pitch_hz(samples, first + frame_at(kEdgeMs), last - frame_at(kEdgeMs));
            // Turns the pitch back into a time: 575 Hz is (575 - 500) / 25 = 3, the mark written
            // at 3 * kSoundMarkMs. Rounding absorbs errors below 12.5 Hz. The first value is where
            // the mark was found, so the two together show a shift.
            marks.push_back({first * 1000.0 / kTestSampleRate,
                             std::llround((hz - kFirstMarkHz) / kMarkStepHz) * kSoundMarkMs});
        }
        // Goes on behind this sound, so that it isn't measured again from its second sample.
        first = last;
    }
    return marks;
}

std::string probe_stream(const std::string &path, const std::string &stream,
                         const std::string &field)
{
    // The stream is a type such as v or a, and ":0" picks the first of that type.
    return first_line(
        run_ffprobe("-select_streams " + stream + ":0 -show_entries stream=" + field, path));
}

std::string probe_format(const std::string &path, const std::string &field)
{
    return first_line(run_ffprobe("-show_entries format=" + field, path));
}
