// The arguments of a port command, read by its template.
//
// A template lists keywords: "CLIP/N/A,KIND/K". An argument is given by position, as KEY value or
// as KEY=value. /A is required, /K needs its keyword, /N is a signed 32-bit number and /S a switch.
// Double quotes group a value, which is then never a keyword; inside them *" is a quote, ** a star.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

class PortArguments {
public:
    // Nothing when the text does not fit the template, and then `why`, when given, says why.
    static std::optional<PortArguments> parse(std::string_view pattern, std::string_view text,
                                              std::string *why = nullptr);

    // These take a keyword as the template spells it.
    bool has(std::string_view key) const { return values_.contains(key); }
    // Null when it was not given.
    const char *text(std::string_view key) const;
    int32_t number(std::string_view key, int32_t fallback = 0) const;
    // For a time whose fallback may not fit in 32 bits.
    int64_t time(std::string_view key, int64_t fallback) const;

    bool empty() const { return values_.empty(); }

private:
    std::map<std::string, std::string, std::less<>> values_;
};

// The whole text as a decimal number with an optional sign.
std::optional<int32_t> parse_int32(std::string_view text);
