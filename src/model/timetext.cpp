/*
 * Turns milliseconds and microseconds into clock text, and reads typed clock text back into
 * milliseconds. Both formatters raise negative times to zero, let print_seconds write the whole
 * seconds, and then add their own fraction or frame number. The parser works from the front of the
 * text, eating it piece by piece through take and take_digits, so anything left over at the end
 * makes the input invalid.
 */
#include "model/timetext.h"

#include "model/arithmetic.h"
#include "model/timeline.h"

#include <algorithm>
#include <cinttypes>

namespace {

// Seconds in a minute, and minutes in an hour.
constexpr int64_t kSixty = 60;
constexpr int kMsDigits = 3;
constexpr int kMaxFields = 3;
constexpr int64_t kMaxField = 100'000'000;

void print_seconds(ZT_OutBuf *buf, int64_t seconds)
{
    const int64_t minutes = seconds / kSixty;
    if (minutes < kSixty)
        buf_printf(buf, "%" PRId64, minutes);
    else
        buf_printf(buf, "%" PRId64 ":%02" PRId64, minutes / kSixty, minutes % kSixty);
    buf_printf(buf, ":%02" PRId64, seconds % kSixty);
}

// Takes `c` off the front of the text when it is there.
bool take(std::string_view *text, char c)
{
    if (!text->starts_with(c))
        return false;
    text->remove_prefix(1);
    return true;
}

std::string_view take_digits(std::string_view *text)
{
    const std::string_view digits(text->begin(), std::ranges::find_if_not(*text, ascii_digit));
    text->remove_prefix(digits.size());
    return digits;
}

// Anything above kMaxField comes out as one more than that.
int64_t field_value(std::string_view digits)
{
    // Capping at each digit keeps a long run from overflowing, and the capped result still fails
    // the parser's range check.
    int64_t value = 0;
    for (char digit : digits)
        value = std::min(value * kDecimal + (digit - '0'), kMaxField + 1);
    return value;
}

// Scales by decimal place: "5" gives 500 and "05" gives 50. Digits past the third are dropped, and
// an empty fraction is 0.
int64_t fraction_ms(std::string_view digits)
{
    int64_t ms = field_value(digits.substr(0, kMsDigits));
    for (size_t i = digits.size(); i < kMsDigits; i++)
        ms *= kDecimal;
    return ms;
}

} // namespace

ZT_TimeText ZT_FormatTimeMs(int64_t ms, char point)
{
    ms = std::max<int64_t>(ms, 0);
    ZT_TimeText text;
    ZT_OutBuf buf = {.data = text.buffer()};
    print_seconds(&buf, ms / kMsPerSecond);
    if (int64_t fraction = ms % kMsPerSecond; fraction != 0) {
        int digits = kMsDigits;
        // Ends because the fraction is not 0. For 50 ms it leaves 5 with two digits, which prints
        // as "05".
        for (; fraction % kDecimal == 0; digits--)
            fraction /= kDecimal;
        buf_printf(&buf, "%c%0*" PRId64, point, digits, fraction);
    }
    return text;
}

ZT_TimeText ZT_FormatTimecode(int64_t t_us, int64_t step_us, int64_t frame_us, char point)
{
    t_us = std::max<int64_t>(t_us, 0);
    ZT_TimeText text;
    ZT_OutBuf buf = {.data = text.buffer()};
    print_seconds(&buf, t_us / kUsPerSecond);
    if (step_us % kUsPerSecond == 0)
        return text;
    const int64_t fraction = t_us % kUsPerSecond;
    if (frame_us > 0)
        buf_printf(&buf, ":%02" PRId64, fraction / frame_us);
    else
        buf_printf(&buf, "%c%" PRId64, point, fraction / kTenthUs);
    return text;
}

int ZT_ParseTime(std::string_view text, char point, int64_t *ms)
{
    text = trim_blanks(text);
    int64_t seconds = 0;
    int fields = 0;
    std::string_view digits;
    do {
        // Only the last field may be empty.
        if (fields == kMaxFields || (fields > 0 && digits.empty()))
            return -1;
        digits = take_digits(&text);
        const int64_t value = field_value(digits);
        // Only the leading field may pass 59, so "90" is valid and "1:90" is not.
        if (value > (fields == 0 ? kMaxField : kSixty - 1))
            return -1;
        seconds = seconds * kSixty + value;
        fields++;
    } while (take(&text, ':'));

    const std::string_view fraction =
        take(&text, '.') || take(&text, point) ? take_digits(&text) : "";
    if (fields == 1)
        take(&text, 's');
    // "1:" fails here, while "1:." followed by 5 is 60.5 seconds. On failure *ms is left
    // untouched.
    if (!text.empty() || (digits.empty() && fraction.empty()))
        return -1;
    *ms = seconds * kMsPerSecond + fraction_ms(fraction);
    return 0;
}
