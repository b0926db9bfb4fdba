// Decoding the stream of one kind that a job's graph takes from an input, into the graph's sources
// for it. The decoder owns all that lies between the file's packets and the graph:
//   - passing over (passing_over.cpp): whole groups of pictures between the stretches that the
//     graph takes go undecoded, and the spare pictures around them never reach the graph;
//   - reading ahead (reading_ahead.cpp): a decoder of pictures that lies between such stretches
//     works on towards the next one while the graph takes its pictures elsewhere;
//   - holes (holes.cpp): where the stream starts late, ends early or lacks a part, repeated
//     pictures or silence fill in, and the sound's imprecise time stamps are counted up;
//   - its share of the render's threads (thread_share.cpp).
// Times count from the file's start, in `time_base()`.
//
// Functions that return int give 0, or -1 after the context's fail().
#pragma once

#include "engine/ffmpeg/handles.h"
#include "engine/runner/demux/input_file.h"
#include "engine/runner/frame_format.h"
#include "engine/runner/graph/sources.h"
#include "engine/runner/kind.h"
#include "engine/runner/stage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace runner {

// A stretch of the file (ms) from which the graph takes pictures.
using Take = std::pair<int64_t, int64_t>;

class StreamDecoder {
public:
    StreamDecoder(InputFile &file, Kind kind) : file_(&file), kind_(kind) {}

    // Makes stream `index` of the file the one of its kind that the graph takes from this input,
    // decoded for a graph that works with the colour `matrix`.
    int open(const StageContext &context, int index, AVColorSpace matrix);

    Kind kind() const { return kind_; }
    // In the file; -1 when the graph takes none.
    int index() const { return index_; }
    // None once the graph has all that it needs.
    bool is_open() const { return decoder_ != nullptr; }

    // ---- Set-up of the graph
    // What a "buffer" or "abuffer" filter is told of the frames.
    std::string source_arguments() const;
    AVRational time_base() const { return time_base_; }
    // Sends the frames also into `source`, whose consumer is a trim that ends at `trim_end` (in
    // `time_base()`), or something else.
    void feed_into(AVFilterContext *source, std::optional<int64_t> trim_end);
    size_t uses() const { return sources_.size(); }
    // Tells the decoder of pictures of every place that reads it (one stretch for each use): whole
    // groups of pictures between them go undecoded.
    void take_only(std::vector<Take> takes);
    // The most threads that it may have, shared with the job's other decoders of pictures.
    void share_threads(int threads) { thread_share_ = threads; }

    // ---- Work
    // How often the graph has asked the stream in vain since it last got a frame.
    unsigned hunger() const { return sources_.hunger(); }
    // The graph never asks a still for more than its one picture, so its end must be read unasked,
    // or a slide show would keep every photograph at full size.
    bool is_spent_still() const;
    // Takes one small step towards a frame for the graph: one packet is decoded, or one frame
    // taken, after reading up to the next group of pictures where untaken ones are passed over.
    int feed(const StageContext &context);
    // A decoder of pictures that has its threads and is still at work.
    bool has_started() const;
    // Whether it lies between two stretches and may work towards the next, while `started`
    // decoders of the job have their threads.
    bool may_read_ahead(int started) const;
    // Decodes a step towards the next picture that the graph takes, which then waits until it is
    // asked for.
    int read_ahead(const StageContext &context);

    int64_t decoded() const { return decoded_; }
    // At debug level, when pictures were passed over or dropped.
    void log_passing_over() const;

private:
    // decoding.cpp
    void log_opened() const;
    int make_decoder(const AVCodec *codec, int threads, CodecPtr *decoder) const;
    void set_up_times(const AVStream *in_file);
    int64_t from_ms(int64_t ms) const;
    int64_t to_ms(int64_t time) const;
    int close(const StageContext &context);
    void note_picture_cost(const StageContext &context, const AVFrame *frame) const;
    int push(const StageContext &context, AVFrame *frame, int64_t duration);
    int push_decoded(const StageContext &context);
    int64_t reorder_delay() const;
    int64_t time_of(const AVFrame *frame);
    bool is_overtaken(int64_t time) const;
    bool is_used_up() const;
    int accept_frame(const StageContext &context);
    int accept_end(const StageContext &context);
    int skip_damage(const StageContext &context, int error);
    int send_packet(const StageContext &context);
    int decode(const StageContext &context);

    // holes.cpp
    int64_t sound_missing_before(int64_t time) const;
    void fill_sound_before(int64_t time);
    void fill_pictures_before(int64_t time);
    void fill_hole_before(int64_t time, bool at_edge);
    bool is_filling() const { return fill_until_ > next_; }
    int push_silence(const StageContext &context);
    int push_repeat(const StageContext &context);

    // passing_over.cpp
    int64_t taken_margin() const;
    bool is_taken(int64_t from, int64_t to) const;
    bool is_spare(int64_t ms) const;
    bool is_between_takes(int64_t ms) const;
    bool is_spare_picture(const AVFrame *frame);
    std::optional<size_t> next_group(const StageContext &context, int *error);
    int look_at_group(const StageContext &context);
    int pass_over_untaken(const StageContext &context);

    // thread_share.cpp
    int add_threads(const StageContext &context);

    InputFile *file_;
    Kind kind_;
    int index_ = -1;
    CodecPtr decoder_;
    int thread_share_ = 1;
    bool threaded_ = false; // the decoder has had its threads
    int failures_ = 0;      // of the decoder since its last frame
    bool drained_ = false;
    int64_t decoded_ = 0;

    Sources sources_;
    FrameFormat format_; // what the sources were told to expect
    FrameConverter converter_;
    AVRational pixel_shape_ = {0, 1};
    AVRational rate_ = {}; // of pictures; not positive when unknown
    AVRational time_base_ = {};
    int64_t start_offset_ = 0; // the container's start time, in the file's time base
    int64_t period_ = 0;       // of pictures
    // Where the last trim that it feeds ends. None when the graph takes it in some other way.
    std::optional<int64_t> needed_until_;

    // Passing over. The stretches that the graph takes; when the job doesn't tell them, none.
    std::vector<Take> takes_;
    // Where the latest of the groups passed over began (ms of the file) until a picture beyond it
    // is decoded: the pictures that were passed over leave no hole to be filled.
    std::optional<int64_t> passed_over_from_;
    int64_t passed_over_ = 0; // packets
    int64_t spare_ = 0;       // pictures decoded and dropped
    // The group of pictures that the front packet lies in, once it has been looked at for passing
    // over: the number of the keyframe that ends it, and for each of its packets from the first
    // looked at, the earliest time in ms that this packet and the rest of the group show (none
    // where one of them has no time).
    int64_t group_end_ = 0;
    std::vector<std::optional<int64_t>> earliest_;

    // Reading ahead.
    std::optional<int64_t> latest_ms_; // of the latest picture decoded
    bool reading_ahead_ = false;       // the graph hasn't asked for the picture being decoded

    FramePtr frame_;         // the newest decoded
    FramePtr previous_;      // the picture before it, which fills a hole
    bool frame_due_ = false; // `frame_` has not gone into the graph yet
    // Holes.
    int64_t next_ = 0;                     // where the next frame belongs
    int64_t end_ = 0;                      // where the frames in the graph end
    int64_t fill_until_ = 0;               // a hole is being filled while this lies after `next_`
    int64_t exact_sound_ = AV_NOPTS_VALUE; // for av_rescale_delta()
    int64_t sound_missing_ = 0; // the sum of the holes left open, less that of the overlaps
};

} // namespace runner
