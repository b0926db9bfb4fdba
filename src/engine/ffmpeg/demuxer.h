// Opening a media file and finding one's way in it, for the probe and the runner alike.
#pragma once

#include "engine/ffmpeg/handles.h"
#include "model/timeline.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

constexpr AVRational kMilliseconds = {1, 1000};
constexpr AVRational kMicroseconds = {1, AV_TIME_BASE};

// A decoder of compressed sound finds its step only some blocks after it starts, so such a file is
// read from this much before a seek point, to be in step at the graph's cut.
constexpr int64_t kCompressedSoundRunUpMs = 200;

// The name under which the libraries take `path` for a plain file, whatever it looks like.
std::string file_url(const char *path);

// Opens a regular file, which may not refer to any other, as a playlist would. Returns the
// library's error code.
int open_demuxer(const char *path, DemuxerPtr *demuxer);

// Whether the stream holds that kind of media. Cover art does not count as pictures.
bool stream_is(const AVStream *stream, AVMediaType type);
// The index of the best stream of a kind for k = 0, else of the k-th from 0; -1 for none.
int find_stream(AVFormatContext *demuxer, AVMediaType type, int k);

// Whether the file's first stream of sound, if it has one, is compressed.
bool has_compressed_sound(AVFormatContext *demuxer);

// By the library's short name for the container, such as "avi".
bool format_is(const AVFormatContext *demuxer, std::string_view name);
// Whether the container's index lists every packet, as QuickTime, MP4 and AVI do.
bool indexes_every_packet(const AVFormatContext *demuxer);
// Whether the file is in a format for single pictures, such as PNG or JPEG.
bool is_picture_file(const AVFormatContext *demuxer);

// The time stamp that counts as time 0 of the file.
int64_t start_us(const AVFormatContext *demuxer);
// The time from the file's start that a time stamp of stream `index` stands for.
int64_t file_ms(const AVFormatContext *demuxer, int index, int64_t stamp);
// When the packet is shown, or else when it is decoded.
std::optional<int64_t> stamp_of(const AVPacket *packet);
// Where the packet ends, from the file's start; 0 when it has no time.
int64_t end_ms(const AVFormatContext *demuxer, const AVPacket *packet);
// The packet's time from the file's start, when it is a keyframe and has one.
std::optional<int64_t> keyframe_ms(const AVFormatContext *demuxer, const AVPacket *packet);

// These give 0 for a length that is unknown or beyond belief.
int64_t length_ms(const AVFormatContext *demuxer);
int64_t length_ms(const AVStream *stream);
// A file that does not give its length has one worked out from the bit rate of its first moments,
// which can be wrong many times over.
bool length_is_a_guess(const AVFormatContext *demuxer);
// Where the file's pictures and sound end, from its start, as its last packets show: it seeks to
// the last keyframe and reads on. None when the container finds its way by estimates only, or the
// end lies too far from a keyframe. Leaves the demuxer at the file's start again.
std::optional<int64_t> measured_end_ms(AVFormatContext *demuxer);
