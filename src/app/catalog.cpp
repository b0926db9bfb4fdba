/*
 * Finds a text by its id, in the translations first and in the built-in English second, and fills
 * its placeholders in order. Locale_Open drops translations whose placeholders differ from the
 * English ones, so a caller's arguments fit either text. The check and the filling both go through
 * expand, and so agree on what a placeholder is.
 */
#include "app/catalog.h"

#include "model/text.h"
#include "platform/user_locale.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr std::string_view kPercentSign = "%%";

CatalogTexts translations;
char decimal_point = '.';
std::optional<PointInNumbers> point_in_numbers;

// Null for an id without a text.
const char *english_text(Msg id)
{
    const auto found = std::ranges::find(ZT_BuiltinStrings, id, &ZT_BuiltinString::id);
    return found != ZT_BuiltinStrings.end() ? found->text : nullptr;
}

// The printf conversion that the text begins with, or "". A '%' that starts none, as in
// "Volume (%)" or "50% louder", is an ordinary character.
std::string_view placeholder_at(std::string_view text)
{
    if (!text.starts_with('%'))
        return {};
    // Skips flags, widths and length modifiers to the letter that ends the conversion: "%ld files"
    // stops at the 'd' and gives "%ld". In "50% louder" it stops at the space, and in "%%" at the
    // second '%', so neither is a placeholder.
    const size_t last = text.find_first_not_of("0123456789$#+-.*hlLjzt", 1);
    if (last == text.npos || ascii_lower(text[last]) < 'a' || ascii_lower(text[last]) > 'z')
        return {};
    return text.substr(0, last + 1);
}

// The text with each placeholder replaced by what `fill` returns for it.
std::string expand(std::string_view text, const auto &fill)
{
    std::string result;
    while (!text.empty()) {
        if (const std::string_view placeholder = placeholder_at(text); !placeholder.empty()) {
            result += fill(placeholder);
            text.remove_prefix(placeholder.size());
        } else {
            // "%%" puts out one '%' and uses up two characters, so "100%%" becomes "100%".
            result += text.front();
            text.remove_prefix(text.starts_with(kPercentSign) ? kPercentSign.size() : 1);
        }
    }
    return result;
}

std::vector<std::string_view> placeholders(std::string_view text)
{
    std::vector<std::string_view> found;
    expand(text, [&](std::string_view placeholder) { return found.emplace_back(placeholder); });
    return found;
}

bool is_unusable(const CatalogTexts::value_type &translation)
{
    const auto &[id, text] = translation;
    const char *english = english_text(static_cast<Msg>(id));
    // Order and spelling count: "%d of %s" can't stand in for "%s of %d". Without an English text
    // only emptiness is checked.
    return text.empty() || (english && placeholders(text) != placeholders(english));
}

} // namespace

void Locale_Open()
{
    translations = UserLocale_ReadCatalog();
    std::erase_if(translations, is_unusable);
    decimal_point = UserLocale_DecimalPoint();
    point_in_numbers.emplace();
}

void Locale_Close()
{
    point_in_numbers.reset();
    decimal_point = '.';
    translations.clear();
}

char Locale_DecimalPoint()
{
    return decimal_point;
}

ZT_TimeText Locale_TimeText(int64_t ms)
{
    return ZT_FormatTimeMs(ms, decimal_point);
}

const char *ZT_Str(Msg id)
{
    const auto found = translations.find(static_cast<unsigned>(id));
    if (found != translations.end())
        return found->second.c_str();
    const char *english = english_text(id);
    return english ? english : "";
}

std::string ZT_FormatList(Msg id, std::initializer_list<ZT_FormatArg> args)
{
    const ZT_FormatArg *next = args.begin();
    return expand(ZT_Str(id), [&](std::string_view placeholder) {
        // With too few arguments the remaining placeholders stay visible as written; surplus
        // arguments are ignored.
        return next != args.end() ? std::string_view(next++->text) : placeholder;
    });
}
