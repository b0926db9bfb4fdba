/*
 * Appends formatted text to a bounded buffer, and spells control characters as escapes.
 */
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
    // vsnprintf returns the length without the NUL, so 10 bytes of room take 9 characters, and a
    // length of 10 has been cut.
    if (length < 0 || static_cast<size_t>(length) >= room.size())
        buf->overflow = true;
    else
        buf->len += length;
}

ZT_Text<5> control_escape(char c)
{
    constexpr unsigned char kFirstPrinted = ' ', kDelete = 0x7F;
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= kFirstPrinted && byte != kDelete)
        return {};
    switch (c) {
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    }
    ZT_Text<5> escape;
    // Four characters and the NUL fill the 5 bytes: 0x1B gives \x1b.
    snprintf(escape.buffer().data(), escape.buffer().size(), "\\x%02x", byte);
    return escape;
}
