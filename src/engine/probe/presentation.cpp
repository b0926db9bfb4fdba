#include "engine/probe/presentation.h"

#include "engine/ffmpeg/handles.h"

#include <utility>

namespace runner {
namespace {

// A movie cut in the middle of a group of pictures may begin with seconds that can't be decoded.
constexpr int kMaxTriedPictures = 600;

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

// The first letter names the field that is shown first. The library's encoders and muxers use
// the labels so (top-first H.264 is "tb", PAL DV "bt"), whatever their comments say of coding.
ZT_Fields fields_of(AVFieldOrder order)
{
    switch (order) {
    case AV_FIELD_TT:
    case AV_FIELD_TB:
        return ZT_Fields::TopFirst;
    case AV_FIELD_BB:
    case AV_FIELD_BT:
        return ZT_Fields::BottomFirst;
    default:
        return ZT_Fields::Progressive;
    }
}

bool is_damaged(const AVFrame *picture)
{
    return picture->decode_error_flags != 0 || (picture->flags & AV_FRAME_FLAG_CORRUPT);
}

// Keeps the first picture, and what each tells of its fields.
void note(FramePtr *picture, FirstPictures *pictures)
{
    pictures->seen++;
    if (frame_is_interlaced(picture->get())) {
        pictures->interlaced++;
        pictures->top_first += frame_top_field_first(picture->get());
    }
    if (pictures->first) {
        av_frame_unref(picture->get());
        return;
    }
    pictures->first = std::move(*picture);
    picture->reset(av_frame_alloc());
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

int decode_first_pictures(AVFormatContext *demuxer, int index, int wanted, bool strict,
                          FirstPictures *pictures)
{
    const AVCodecParameters *parameters = demuxer->streams[index]->codecpar;
    const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec)
        return AVERROR_DECODER_NOT_FOUND;
    const CodecPtr decoder(avcodec_alloc_context3(codec));
    const PacketPtr packet(av_packet_alloc());
    FramePtr picture(av_frame_alloc());
    if (!decoder || !packet || !picture)
        return AVERROR(ENOMEM);
    decoder->thread_count = 1;
    // A JPEG cut short decodes, else, as a picture that is mostly green.
    if (strict)
        decoder->err_recognition |= AV_EF_EXPLODE;
    if (int status = avcodec_parameters_to_context(decoder.get(), parameters);
        status < 0 || (status = avcodec_open2(decoder.get(), codec, nullptr)) < 0)
        return status;
    int failure = AVERROR_EOF;
    int tried = 0;
    while (tried < kMaxTriedPictures && pictures->seen < wanted) {
        int status = av_read_frame(demuxer, packet.get());
        if (status >= 0 && packet->stream_index != index) {
            av_packet_unref(packet.get());
            continue;
        }
        // At the end, the decoder gives up what it has held back.
        const bool at_end = status < 0;
        status = avcodec_send_packet(decoder.get(), at_end ? nullptr : packet.get());
        av_packet_unref(packet.get());
        if (status < 0 && status != AVERROR(EAGAIN))
            failure = status;
        while (pictures->seen < wanted &&
               (status = avcodec_receive_frame(decoder.get(), picture.get())) >= 0) {
            if (is_damaged(picture.get())) {
                failure = AVERROR_INVALIDDATA;
                av_frame_unref(picture.get());
                continue;
            }
            note(&picture, pictures);
            if (!picture)
                return AVERROR(ENOMEM);
        }
        if (status < 0 && status != AVERROR(EAGAIN) && status != AVERROR_EOF)
            failure = status;
        if (at_end)
            break;
        tried++;
    }
    // So much damage at the start may still be followed by pictures.
    return pictures->seen > 0 || tried == kMaxTriedPictures ? 0 : failure;
}

void read_presentation(const AVStream *stream, const FirstPictures &pictures, ZT_Source *out)
{
    const int32_t *matrix = display_matrix(stream);
    out->turn = turn_of(matrix);
    // A photograph's turn is known only to its decoder.
    if (const AVFrame *first = pictures.first.get(); first && !matrix) {
        const AVFrameSideData *data = av_frame_get_side_data(first, AV_FRAME_DATA_DISPLAYMATRIX);
        if (data && data->size >= 9 * sizeof(int32_t))
            out->turn = turn_of(reinterpret_cast<const int32_t *>(data->data));
    }
    // Some muxers label interlaced pictures as progressive, or not at all. The pictures' own flags
    // are surer, where the decoder sets them.
    out->fields = fields_of(stream->codecpar->field_order);
    if (pictures.interlaced > 0) {
        out->fields = 2 * pictures.top_first >= pictures.interlaced ? ZT_Fields::TopFirst
                                                                    : ZT_Fields::BottomFirst;
    }
    if (ZT_TurnSwapsSides(out->turn)) {
        std::swap(out->width, out->height);
        std::swap(out->sar_num, out->sar_den);
    }
}

} // namespace runner
