// The format of decoded frames, and bringing frames to the format that a graph was set up for.
#pragma once

#include "engine/ffmpeg/handles.h"

#include <string>

namespace runner {

// What must stay the same in all the frames that enter a graph at one place.
struct FrameFormat {
    int format = -1; // of pixels or samples
    int width = 0, height = 0;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED; // unspecified: any will do
    bool full_range = false;                     // although the pixel format does not say so
    int sample_rate = 0;
    std::string layout = {};

    bool is_sound() const { return sample_rate > 0; }
    bool operator==(const FrameFormat &) const = default;
};

// Pictures that name no colour matrix and are taller are taken to be BT.709, as players take them.
constexpr int kTallestStandardPicture = 576;

// Whether the pixel format holds colour as brightness and two differences.
bool is_yuv(int format);

// The format in which the decoder's frames are to enter a graph that works with `matrix`.
FrameFormat graph_format(const AVCodecContext *decoder, AVColorSpace matrix);
// What a "buffer" filter is told of the colours of the decoder's pictures, once in that format.
std::string colour_arguments(const AVCodecContext *decoder, const FrameFormat &format);

// The arguments of a "buffer" or "abuffer" filter for such frames.
std::string source_arguments(const FrameFormat &format, AVRational time_base);

// Makes the empty frame one of that many samples of silence in that format, or returns a library
// error.
int make_silence(AVFrame *frame, const FrameFormat &format, int samples);

// A graph whose filters may share their work among that many of the library's threads; with one,
// it works on the caller's thread only. Null when memory runs out.
GraphPtr make_graph(int threads = 1);

// Converts frames that differ from the wanted format. A graph can't follow a change of format
// midway: its filters and the encoder would read the new frames by the old measures.
class FrameConverter {
public:
    // Replaces the content of `frame` where needed. A conversion of pictures shares its work among
    // as many of the library's threads as their size is worth, up to `threads`, as the graphs do:
    // on the caller's thread alone it would hold up the whole render. Returns AVERROR(EAGAIN) when
    // nothing is left of it for now, or another library error.
    int convert(AVFrame *frame, const FrameFormat &wanted, int threads);

private:
    int set_up(const FrameFormat &from, const FrameFormat &to, int threads);

    FrameFormat from_;
    GraphPtr graph_;
    AVFilterContext *source_ = nullptr;
    AVFilterContext *sink_ = nullptr;
};

} // namespace runner
