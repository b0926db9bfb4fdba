// Every text that the user sees: English built in, and a translation where there is one.
#pragma once

#include "app/messages.h"
#include "model/timetext.h"

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// Reads the user's catalog and decimal point. It also pins this thread's C library to a point, as
// files, filter texts and FFmpeg need whatever the user's locale is.
void Locale_Open();
void Locale_Close();
char Locale_DecimalPoint();
// A time to the millisecond, with the user's decimal point.
ZT_TimeText Locale_TimeText(int64_t ms);

// Never null; "" for an id without a text. Valid until Locale_Close.
const char *ZT_Str(Msg id);

// What fills one placeholder.
struct ZT_FormatArg {
    ZT_FormatArg(const std::convertible_to<std::string_view> auto &value)
        : text(std::string_view(value))
    {}
    ZT_FormatArg(std::integral auto value) : text(std::to_string(value)) {}

    std::string text;
};

std::string ZT_FormatList(Msg id, std::initializer_list<ZT_FormatArg> args);

// The text with its placeholders ("%s", "%d", "%ld") filled in order by texts and whole numbers.
template <typename... Args>
std::string ZT_Format(Msg id, const Args &...args)
{
    return ZT_FormatList(id, {args...});
}
