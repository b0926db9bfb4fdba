// Texts of fixed capacity, so that records can be copied whole and nothing allocates.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <span>
#include <string_view>

// A NUL-terminated text of at most N - 1 bytes. A longer text is cut: where that would change its
// meaning, as with a path, ask fits() first.
template <size_t N>
class ZT_Text {
public:
    static constexpr size_t kMaxLength = N - 1;
    static constexpr bool fits(std::string_view text) { return text.size() <= kMaxLength; }

    constexpr ZT_Text() = default;

    template <std::convertible_to<std::string_view> Text>
    constexpr ZT_Text(const Text &text)
    {
        std::ranges::copy(std::string_view(text).substr(0, kMaxLength), chars_);
    }

    constexpr const char *c_str() const { return chars_; }
    constexpr std::string_view view() const { return chars_; }
    constexpr operator std::string_view() const { return chars_; }
    constexpr bool empty() const { return chars_[0] == '\0'; }

    // The whole storage, for writing in place. The writer leaves a NUL in it.
    constexpr std::span<char, N> buffer() { return chars_; }

    template <std::convertible_to<std::string_view> Text>
    constexpr bool operator==(const Text &other) const
    {
        return view() == std::string_view(other);
    }

private:
    char chars_[N] = {};
};

using ZT_Path = ZT_Text<512>;
// The name of an encoder, effect module, parameter, crossfade kind or filter pad.
using ZT_Name = ZT_Text<32>;
// A content fingerprint: 16 lower-case hexadecimal digits, or "" for none.
using ZT_Key = ZT_Text<17>;

// Builds a text in the caller's storage. An append that does not fit whole sets `overflow` and
// every later one does nothing, so a writer looks at the flag once, at the end.
struct ZT_OutBuf {
    std::span<char> data;
    size_t len = 0;
    bool overflow = false;
};

[[gnu::format(printf, 2, 3)]] void buf_printf(ZT_OutBuf *buf, const char *format, ...);

// How a text that must stay on one line shows a control character, which any file's name may hold:
// "\n", "\r", "\t", or "\x" and two hexadecimal digits. Empty for any other character, which is
// shown as it is.
ZT_Text<5> control_escape(char c);

// Only A to Z: names in files and commands must not depend on the user's locale.
constexpr char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool ascii_digit(char c)
{
    return c >= '0' && c <= '9';
}

// What separates words on a line.
constexpr std::string_view kBlanks = " \t";

// The text without the blanks at either end.
constexpr std::string_view trim_blanks(std::string_view text)
{
    text.remove_prefix(std::min(text.find_first_not_of(kBlanks), text.size()));
    return text.substr(0, text.find_last_not_of(kBlanks) + 1);
}

// Whether two texts are equal but for the case of A to Z.
constexpr bool same_word(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, {}, ascii_lower, ascii_lower);
}

// Whether the text ends in that suffix, in any case.
constexpr bool has_suffix(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() &&
           same_word(text.substr(text.size() - suffix.size()), suffix);
}
