#include "engine/probe/presentation.h"

#include "engine/runner/handles.h"

#include <utility>

namespace runner {
namespace {

// Enough to reach the first picture of any file that has one near its start.
constexpr int kMostPacketsToFirstPicture = 500;

// The matrix's top left 2x2 part, by its signs, for each turn. The matrix takes the stored
// picture's point (x, y) to (x a + y c, x b + y d), y running down.
struct TurnSigns {
    int a, b, c, d;
    ZT_Turn turn;
};
constexpr TurnSigns kTurns[] = {
    {1, 0, 0, 1, ZT_Turn::None},         {-1, 0, 0, 1, ZT_Turn::Mirror},
    {-1, 0, 0, -1, ZT_Turn::HalfTurn},   {1, 0, 0, -1, ZT_Turn::Flip},
    {0, 1, 1, 0, ZT_Turn::Transpose},    {0, 1, -1, 0, ZT_Turn::Right},
    {0, -1, -1, 0, ZT_Turn::Transverse}, {0, -1, 1, 0, ZT_Turn::Left},
};

// The matrix holds 16.16 fixed-point numbers; a quarter turn has exactly 1 or -1 in them.
constexpr int32_t kOne = 1 << 16;

int unit(int32_t value)
{
    return value == kOne ? 1 : value == -kOne ? -1 : value == 0 ? 0 : 2;
}

ZT_Fields fields_of(AVFieldOrder order)
{
    switch (order) {
    case AV_FIELD_TT:
    case AV_FIELD_BT: // the bottom field is stored first, but the top one is shown first
        return ZT_Fields::TopFirst;
    case AV_FIELD_BB:
    case AV_FIELD_TB:
        return ZT_Fields::BottomFirst;
    default:
        return ZT_Fields::Progressive;
    }
}

// A photograph's turn is known only to its decoder, and some encoders mark interlaced pictures
// but leave the stream's field order unknown.
FramePtr first_picture(AVFormatContext *demuxer, int index)
{
    const AVCodecParameters *parameters = demuxer->streams[index]->codecpar;
    const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
    CodecPtr decoder(avcodec_alloc_context3(codec));
    FramePtr frame(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    if (!codec || !decoder || !frame || !packet ||
        avcodec_parameters_to_context(decoder.get(), parameters) < 0)
        return nullptr;
    decoder->thread_count = 1;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return nullptr;
    for (int packets = 0; packets < kMostPacketsToFirstPicture; packets++) {
        const bool more = av_read_frame(demuxer, packet.get()) >= 0;
        if (more && packet->stream_index != index) {
            av_packet_unref(packet.get());
            continue;
        }
        avcodec_send_packet(decoder.get(), more ? packet.get() : nullptr);
        av_packet_unref(packet.get());
        if (avcodec_receive_frame(decoder.get(), frame.get()) >= 0)
            return frame;
        if (!more)
            break;
    }
    return nullptr;
}

} // namespace

ZT_Turn turn_of(const int32_t *matrix)
{
    if (!matrix)
        return ZT_Turn::None;
    for (const TurnSigns &signs : kTurns) {
        if (unit(matrix[0]) == signs.a && unit(matrix[1]) == signs.b &&
            unit(matrix[3]) == signs.c && unit(matrix[4]) == signs.d)
            return signs.turn;
    }
    return ZT_Turn::None;
}

void read_presentation(AVFormatContext *demuxer, int index, ZT_Source *out)
{
    const AVStream *stream = demuxer->streams[index];
    const int32_t *matrix = display_matrix(stream);
    out->turn = turn_of(matrix);
    out->fields = fields_of(stream->codecpar->field_order);
    if (!matrix || stream->codecpar->field_order == AV_FIELD_UNKNOWN) {
        if (const FramePtr frame = first_picture(demuxer, index)) {
            const AVFrameSideData *data =
                av_frame_get_side_data(frame.get(), AV_FRAME_DATA_DISPLAYMATRIX);
            if (!matrix && data && data->size >= 9 * sizeof(int32_t))
                out->turn = turn_of(reinterpret_cast<const int32_t *>(data->data));
            if (stream->codecpar->field_order == AV_FIELD_UNKNOWN &&
                frame_is_interlaced(frame.get()))
                out->fields = frame_top_field_first(frame.get()) ? ZT_Fields::TopFirst
                                                                 : ZT_Fields::BottomFirst;
        }
    }
    if (ZT_TurnSwapsSides(out->turn)) {
        std::swap(out->width, out->height);
        std::swap(out->sar_num, out->sar_den);
    }
}

} // namespace runner
