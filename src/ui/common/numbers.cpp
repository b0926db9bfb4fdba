/*
 * Converts between numbers and the text a user reads or types. Qt always writes and reads '.', so
 * formatting swaps in the locale's point last and parsing swaps it out first.
 */
#include "ui/common/numbers.h"

#include "app/app.h"
#include "model/arithmetic.h"

#include <QByteArray>

#include <charconv>
#include <cmath>

namespace {

std::string with_user_point(QByteArray number)
{
    return number.replace('.', Locale_DecimalPoint()).toStdString();
}

} // namespace

std::string format_number(double value)
{
    return with_user_point(QByteArray::number(value));
}

std::string format_decimal(double value, int decimals)
{
    QByteArray number = QByteArray::number(value, 'f', decimals);
    // 24 with two decimals shrinks from "24.00" to "24." to "24"; the test for '.' then stops the
    // loop, so 100 keeps its zeros.
    while (number.contains('.') && (number.endsWith('0') || number.endsWith('.')))
        number.chop(1);
    return with_user_point(number);
}

std::optional<double> parse_number(std::string_view text)
{
    QByteArray number(text.data(), static_cast<qsizetype>(text.size()));
    bool ok;
    const double value = number.replace(Locale_DecimalPoint(), '.').toDouble(&ok);
    if (ok && std::isfinite(value))
        return value;
    App_SetStatus(Msg::NotANumber, text);
    return std::nullopt;
}

std::optional<uint32_t> parse_colour(std::string_view text)
{
    if (text.starts_with('#'))
        text.remove_prefix(1);
    if (same_word(text.substr(0, 2), "0x"))
        text.remove_prefix(2);
    uint32_t rgb;
    const char *end = text.data() + text.size();
    const auto [read_to, error] = std::from_chars(text.data(), end, rgb, kHexadecimal);
    // Empty text, left-over characters and values beyond 32 bits all give nothing.
    if (error != std::errc() || read_to != end)
        return std::nullopt;
    return rgb;
}
