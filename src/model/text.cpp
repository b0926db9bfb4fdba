#include "model/text.h"

#include <cstdarg>
#include <cstdio>

void buf_printf(ZT_OutBuf *buf, const char *format, ...)
{
    if (buf->overflow)
        return;
    const std::span<char> room = buf->data.subspan(buf->len);
    va_list args;
    va_start(args, format);
    const int length = vsnprintf(room.data(), room.size(), format, args);
    va_end(args);
    if (length < 0 || static_cast<size_t>(length) >= room.size())
        buf->overflow = true;
    else
        buf->len += length;
}
