// Tiny media files whose pictures and sound tell where they came from, and the means to read them
// back. All of it goes through the ffmpeg and ffprobe programs, so it judges our output from
// outside. A file that can't be made or decoded throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

// ---- Making files. The path's suffix chooses the container. Each function returns the path.

enum class TestSound {
    None,
    Tone,  // 440 Hz throughout
    Marks, // a short beep every kSoundMarkMs, whose pitch tells its time; see read_sound_marks
};

struct MovieOptions {
    int id = 0; // 0 to 255, in every picture beside its number
    int width = 128, height = 72;
    int rate_num = 25, rate_den = 1;
    int64_t length = 2000;   // ms
    std::string sar = "1/1"; // pixel shape
    std::string vcodec = ""; // "" = MPEG-4, with a keyframe every 12 pictures
    int64_t first_stamp = 0; // ms
    TestSound sound = TestSound::None;
    double level = 0.5;         // the sound's peak; 1 = full scale
    std::string acodec = "";    // "" = the container's own
    std::string arguments = ""; // further output options for ffmpeg, as shell text
};

struct SoundOptions {
    int64_t length = 2000;
    TestSound sound = TestSound::Tone;
    double level = 0.5;
    int sample_rate = 48000;
    int channels = 2;
    std::string acodec = "";
    std::string arguments = "";
};

// Pictures are numbered from 0.
std::string make_movie(const std::string &path, const MovieOptions &options = {});
// Picture number 0 as a PNG, JPEG or the like.
std::string make_still(const std::string &path, const MovieOptions &options = {});
// A looping GIF. Its rate should divide 100.
std::string make_gif(const std::string &path, const MovieOptions &options = {});
std::string make_sound(const std::string &path, const SoundOptions &options = {});
// Files in `dir` that open and tell of pictures, none of which can be decoded: a damaged PNG, a PNG
// that claims 100000 x 100000 pixels, an animated WebP, and the first 3000 bytes of a phone's
// photo. Beside them, good.png and photo.jpg are whole.
std::vector<std::string> make_undecodable_pictures(const std::string &dir);

// ---- Pictures that are stored otherwise than they are seen. Upright, they show four quarters of
// plain colours, kQuarterColors, of kQuartersWidth x kQuartersHeight pixels in all.

constexpr int kQuartersWidth = 64, kQuartersHeight = 48;
// 0xRRGGBB of the top left, top right, bottom left and bottom right quarter.
constexpr uint32_t kQuarterColors[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

// A JPEG that carries an EXIF orientation, 1 to 8, and whose pixels are stored so that it
// shows the quarters upright when they are turned as that says.
std::string make_oriented_photo(const std::string &path, int orientation);
// A movie of the quarters stored turned so that its display matrix, a turn of `degrees`
// anticlockwise, shows them upright. The path should end in .mp4 or .mov.
std::string make_turned_movie(const std::string &path, int degrees, int64_t length = 1000);
// The colours of the quarters of a picture, read at their middles.
std::vector<uint32_t> quarter_colors(const struct DecodedPicture &picture);

// Pictures of 64x48 at 25 a second, whose two fields are white and black and change places from
// one picture to the next. Interlaced, they are marked so; otherwise they are progressive
// pictures of thin stripes.
std::string make_striped_movie(const std::string &path, bool interlaced, int64_t length = 1000);
// How much the rows of a picture differ from their neighbours, on average: 0 to 255.
double row_contrast(const struct DecodedPicture &picture);

// A moving picture of 720x576 at 50 a second, stored without loss: what interlaced films are
// woven from.
std::string make_moving_original(const std::string &path, int64_t length = 1000);
// Each two pictures of the original woven into the two fields of one, at 25 a second, the earlier
// in the top field or in the bottom one; then stored with these output options for ffmpeg.
std::string make_woven_movie(const std::string &path, const std::string &original, bool top_first,
                             const std::string &encoding);
// The peak signal-to-noise ratio of a file's pictures against the original's, in dB, as ffmpeg's
// psnr filter measures it over all of them. `pick` is a filter that chooses the original's pictures
// to compare, such as every other one.
double psnr_db(const std::string &path, const std::string &original,
               const std::string &pick = "null");

// Runs ffmpeg quietly with these arguments (shell text) and returns its standard output.
std::string run_ffmpeg(const std::string &arguments);

// ---- Reading pictures

// What a picture says about itself, in black and white blocks that fill it. They survive scaling,
// lossy encoders and a palette.
struct Stamp {
    int id = -1;
    int number = -1;

    bool operator==(const Stamp &) const = default;
};
// Of a plain colour, a blend or any other picture.
constexpr Stamp kNoStamp;

std::ostream &operator<<(std::ostream &stream, const Stamp &stamp);

// The stamps of `count` pictures in a row.
std::vector<Stamp> stamp_run(int id, int first, int count);

// Pixels are four bytes in the order A, R, G, B, and rows `stride` bytes apart.
Stamp read_stamp(const uint8_t *argb, int width, int height, int stride);

struct DecodedPicture {
    int width = 0, height = 0;
    double ms = 0; // its time stamp in the file
    std::vector<uint8_t> argb;

    Stamp stamp() const;
    // Of a picture that fills only this part, as between bars.
    Stamp stamp_in(int left, int top, int part_width, int part_height) const;
    uint32_t rgb(int x, int y) const; // 0xRRGGBB
};

// Every picture that the file holds, none repeated or dropped.
std::vector<DecodedPicture> decode_pictures(const std::string &path);
std::vector<Stamp> decode_stamps(const std::string &path);

// Whether two 0xRRGGBB colours differ by no more than lossy coding explains.
bool similar_color(uint32_t a, uint32_t b);

// ---- Reading sound: 16-bit stereo at 44100 Hz, left and right in turn, as a sink gets it

constexpr int kTestSampleRate = 44100;
constexpr int64_t kSoundMarkMs = 250;

std::vector<int16_t> raw_samples(const std::string &bytes);
std::vector<int16_t> decode_samples(const std::string &path);
// For what a sound device has played: it adds silence whenever a busy machine keeps it waiting.
std::vector<int16_t> without_silence(std::span<const int16_t> samples);

double sound_length_ms(std::span<const int16_t> samples);
// The peak between two times; 1 = full scale.
double sound_level(std::span<const int16_t> samples, int64_t from_ms, int64_t to_ms);

struct SoundMark {
    double at;      // where it begins in the samples, in ms
    int64_t source; // where it began in its file; starts again from 0 after 64 s
};

// The whole marks; one that a cut has shortened is left out.
std::vector<SoundMark> read_sound_marks(std::span<const int16_t> samples);

// ---- Asking ffprobe. The result is "" when the file, the stream or the field is missing.

// `stream` is "v" or "a": probe_stream(path, "v", "codec_name").
std::string probe_stream(const std::string &path, const std::string &stream,
                         const std::string &field);
// probe_format(path, "duration")
std::string probe_format(const std::string &path, const std::string &field);
