/*
 * Reads the text after a command's name against that command's template. PortArguments::parse
 * first turns the template into items, then takes the text apart from the front: keywords store
 * their values at once, while other words are kept aside and handed out to the free items
 * afterwards. Each take_ helper moves the text view forward and returns nothing on a malformed
 * piece. A finished object owns copies of its values, which text, number and time look up by
 * keyword.
 */
#include "ui/port/arguments.h"

#include "model/text.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace {

struct Item {
    std::string_view key;
    bool required, needs_key, is_number, is_switch;
};

// "CLIP/N/A,KIND/K" gives CLIP, a required number, and KIND, which needs its keyword. The keys are
// views into the pattern, so it must outlive the items.
std::vector<Item> read_template(std::string_view pattern)
{
    std::vector<Item> items;
    while (!pattern.empty()) {
        const std::string_view entry = pattern.substr(0, pattern.find(','));
        // The last entry has no comma after it, so the step is limited to what is left.
        pattern.remove_prefix(std::min(entry.size() + 1, pattern.size()));
        const auto marked = [entry](const char *mark) { return entry.find(mark) != entry.npos; };
        items.push_back({entry.substr(0, entry.find('/')), marked("/A"), marked("/K"), marked("/N"),
                         marked("/S")});
    }
    return items;
}

bool at_word_end(std::string_view text)
{
    return text.empty() || kBlanks.find(text.front()) != kBlanks.npos;
}

// The take_ functions remove what they read from the front of the text.

std::optional<std::string> take_quoted(std::string_view *text)
{
    std::string value;
    for (text->remove_prefix(1); !text->empty(); text->remove_prefix(1)) {
        if (text->front() == '"') {
            text->remove_prefix(1);
            // Something directly after the closing quote, as in "a"b, makes the value unreadable.
            return at_word_end(*text) ? std::optional(value) : std::nullopt;
        }
        // Skips just the star, so the character after it is added as it is: "a*"b" reads as a"b. A
        // star before any other character stays in the value.
        if (text->starts_with("*\"") || text->starts_with("**"))
            text->remove_prefix(1);
        value += text->front();
    }
    // The closing quote never came.
    return std::nullopt;
}

std::optional<std::string> take_value(std::string_view *text)
{
    if (text->starts_with('"'))
        return take_quoted(text);
    const std::string_view word = text->substr(0, text->find_first_of(kBlanks));
    text->remove_prefix(word.size());
    // A quote inside a bare word is refused, and so is a keyword with no value after it.
    if (word.empty() || word.find('"') != word.npos)
        return std::nullopt;
    return std::string(word);
}

// Null, with the text as it was, when its first word is no keyword.
const Item *take_keyword(std::string_view *text, const std::vector<Item> &items)
{
    // A quoted word still has its quote here, so it matches no keyword.
    const std::string_view word = text->substr(0, text->find_first_of(" \t="));
    for (const Item &item : items) {
        if (same_word(word, item.key)) {
            text->remove_prefix(word.size());
            return &item;
        }
    }
    return nullptr;
}

std::optional<std::string> take_keyword_value(std::string_view *text, const Item &item)
{
    // A switch stores an empty string, which is enough for has(). STOP=1 is refused.
    if (item.is_switch)
        return at_word_end(*text) ? std::optional(std::string()) : std::nullopt;
    *text = text->starts_with('=') ? text->substr(1) : trim_blanks(*text);
    return take_value(text);
}

} // namespace

std::optional<PortArguments> PortArguments::parse(std::string_view pattern, std::string_view text,
                                                  std::string *why)
{
    const auto refuse = [why](const std::string &reason) -> std::optional<PortArguments> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    // Values are handed out as C strings, which a NUL would cut short.
    if (text.find('\0') != text.npos)
        return refuse("it holds a NUL");

    const std::vector<Item> items = read_template(pattern);
    PortArguments args;
    std::vector<std::string> by_position;
    while (!(text = trim_blanks(text)).empty()) {
        // Kept for the message, since a failed read may already have moved the text forward.
        const std::string_view rest = text;
        const Item *item = take_keyword(&text, items);
        const auto value = item ? take_keyword_value(&text, *item) : take_value(&text);
        if (!value)
            return refuse("this can't be read: " + std::string(rest));
        if (!item)
            by_position.push_back(*value);
        else if (!args.values_.emplace(item->key, *value).second)
            return refuse(std::string(item->key) + " is given twice");
    }

    auto next = by_position.begin();
    // Positions are filled after all keywords are known, so a keyword frees its place wherever it
    // stands. With "CLIP/N/A,AT/N/A,TRACK/N" both "CLIP=3 10 1" and "10 1 CLIP=3" give AT 10 and
    // TRACK 1.
    for (const Item &item : items) {
        if (next != by_position.end() && !args.has(item.key) && !item.needs_key && !item.is_switch)
            args.values_.emplace(item.key, *next++);
        const char *value = args.text(item.key);
        // Checks values given by position and by keyword alike, so number() finds a readable one
        // for each /N item.
        if (value && item.is_number && !parse_int32(value))
            return refuse(std::string(item.key) + " must be a whole number: " + value);
        if (!value && item.required)
            return refuse(std::string(item.key) + " is missing");
    }
    if (next != by_position.end()) {
        // The usual slip: a value that only its keyword may give.
        for (const Item &item : items) {
            // With "CLIP/N/A,LENGTH/N/A,KIND/K" the text "1 25 wipe" is answered by "KIND needs
            // its keyword: KIND wipe".
            if (item.needs_key && !args.has(item.key))
                return refuse(std::string(item.key) +
                              " needs its keyword: " + std::string(item.key) + " " + *next);
        }
        return refuse("one too many: " + *next);
    }
    return args;
}

// The pointer is good only as long as this object and its value last.
const char *PortArguments::text(std::string_view key) const
{
    const auto found = values_.find(key);
    return found != values_.end() ? found->second.c_str() : nullptr;
}

int32_t PortArguments::number(std::string_view key, int32_t fallback) const
{
    return has(key) ? parse_int32(text(key)).value_or(fallback) : fallback;
}

// A given time is still read as 32 bits; only the fallback may be larger.
int64_t PortArguments::time(std::string_view key, int64_t fallback) const
{
    return has(key) ? number(key) : fallback;
}

std::optional<int32_t> parse_int32(std::string_view text)
{
    // from_chars takes a minus but no plus. "+-5" keeps its plus and so fails.
    if (text.starts_with('+') && !text.starts_with("+-"))
        text.remove_prefix(1);
    int32_t number;
    const char *end = text.data() + text.size();
    const auto [read_to, error] = std::from_chars(text.data(), end, number);
    // Refuses an empty text, a number beyond 32 bits, and one with something after it, such as
    // "12x".
    if (error != std::errc() || read_to != end)
        return std::nullopt;
    return number;
}
