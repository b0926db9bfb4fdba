// True-colour IFF ILBM files.
#include "engine/picture/formats.h"

#include "engine/picture/iff.h"

void Ilbm_Encode(ZT_ByteBuf *buf, ZT_PictureView picture)
{
    const size_t form = Iff_BeginForm(buf, "ILBM");
    Iff_PutBitmapHeader(buf, {.width = picture.width,
                              .height = picture.height,
                              .planes = std::ssize(kColorBytes) * kPlanesPerByte,
                              .x_aspect = 1,
                              .y_aspect = 1});

    const size_t body = Iff_BeginChunk(buf, "BODY");
    std::vector<uint8_t> row(Iff_RowBytes(picture.width));
    for (int y = 0; y < picture.height && !buf->failed; ++y) {
        for (const int color : kColorBytes) {
            for (int bit = 0; bit < kPlanesPerByte; ++bit) {
                // Planes go out row by row, 24 to a row: red's lowest bit first, blue's highest
                // last. Each is packed by itself, so no packet runs across two planes.
                Iff_PlaneRow(picture.row(y) + color, kBytesPerPixel, picture.width, bit, row);
                byterun1(buf, row);
            }
        }
    }
    // The body ends first, since the form's size must include the body's padding byte.
    Iff_EndChunk(buf, body);
    Iff_EndChunk(buf, form);
}
