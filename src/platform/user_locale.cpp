/*
 * Finds the user's language in the environment and loads the matching catalog into a map, and
 * finds or overrides how the C library writes numbers. The catalog search goes through the
 * language names, best first, and ends at the first file that can be read. The number functions
 * share a helper that makes a separate locale object, which its caller has to free.
 */
#include "platform/user_locale.h"

#include "platform/files.h"
#include "platform/paths.h"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include <langinfo.h>

namespace {

constexpr std::string_view kBuiltInLanguage = "en";

std::string language_list()
{
    // The first variable that is set and not empty decides; an empty one counts as unset.
    for (const char *variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = getenv(variable);
        if (value && *value)
            return value;
    }
    return {};
}

// Best first: "de_AT.UTF-8" gives "de_AT" and "de".
std::vector<std::string> user_languages()
{
    std::vector<std::string> languages;
    std::istringstream list(language_list());
    for (std::string name; std::getline(list, name, ':');) {
        languages.push_back(name.substr(0, name.find_first_of(".@")));
        languages.push_back(name.substr(0, name.find_first_of("_.@")));
        // "de_AT.UTF-8:en_GB:fr" gives de_AT, de, en_GB, en and stops there, so fr is not tried
        // after the built-in language.
        if (languages.back() == kBuiltInLanguage)
            break;
    }
    return languages;
}

std::optional<std::vector<std::string>> read_catalog_lines()
{
    // Languages form the outer loop, so a better language in a later folder beats a worse one in
    // an earlier folder.
    for (const std::string &language : user_languages()) {
        for (const std::string &folder : Path_DataDirs()) {
            const std::string path = folder + "/catalogs/" + language + "/zeltovar.catalog";
            if (auto lines = File_ReadLines(path.c_str()))
                return lines;
        }
    }
    return std::nullopt;
}

std::string unescaped(std::string_view text)
{
    std::string result;
    while (!text.empty()) {
        const bool line_break = text.starts_with("\\n");
        result += line_break ? '\n' : text.front();
        text.remove_prefix(line_break || text.starts_with("\\\\") ? 2 : 1);
    }
    return result;
}

// The process's locale with the numbers of another; "" names the user's. newlocale() would be the
// direct way, but glibc's leaks memory whenever LOCPATH is set.
locale_t locale_with_numbers_of(const char *name)
{
    // Kept as a copy, since the next setlocale() may overwrite the string that this one returns.
    const std::string present = setlocale(LC_NUMERIC, nullptr);
    if (!setlocale(LC_NUMERIC, name))
        return nullptr;
    const locale_t result = duplocale(LC_GLOBAL_LOCALE);
    setlocale(LC_NUMERIC, present.c_str());
    return result;
}

} // namespace

CatalogTexts UserLocale_ReadCatalog()
{
    CatalogTexts texts;
    for (const std::string &line : read_catalog_lines().value_or(std::vector<std::string>())) {
        unsigned id = 0;
        const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), id);
        // For "12\tOpen", `end` is at the tab. For "12" it is at the string's closing null, which
        // may be read and fails the test.
        if (error == std::errc() && *end == '\t')
            texts[id] = unescaped(end + 1);
    }
    return texts;
}

char UserLocale_DecimalPoint()
{
    const locale_t users = locale_with_numbers_of("");
    if (!users)
        return '.';
    // Copied before freelocale(), because the text belongs to the locale.
    const std::string point = nl_langinfo_l(RADIXCHAR, users);
    freelocale(users);
    return point.size() == 1 ? point.front() : '.';
}

// If no locale could be made, uselocale() gets null, which changes nothing and returns the current
// one.
PointInNumbers::PointInNumbers() : own_(locale_with_numbers_of("C")), earlier_(uselocale(own_)) {}

PointInNumbers::~PointInNumbers()
{
    // The thread has to leave our locale before it is freed.
    uselocale(earlier_);
    if (own_)
        freelocale(own_);
}
