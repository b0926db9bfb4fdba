/*
 * Splits one line off a project text and reads it from left to right. The constructor copies the
 * trimmed line into a fixed buffer, and each reader starts at next() and moves the position past
 * what it took. Views from word() and rest() point into that buffer, so they must not outlive the
 * line.
 */
#include "model/project_line.h"

#include "model/arithmetic.h"
#include "model/timeline.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

std::string_view take_line(std::string_view *text)
{
    const std::string_view line = text->substr(0, text->find_first_of("\r\n"));
    text->remove_prefix(line.size());
    // "\r\n" is one line end, as is either character alone, so lines are counted alike for all
    // three.
    if (text->starts_with('\r'))
        text->remove_prefix(1);
    if (text->starts_with('\n'))
        text->remove_prefix(1);
    return line;
}

} // namespace

ProjectLine::ProjectLine(std::string_view *text)
{
    const std::string_view whole = trim_blanks(take_line(text));
    // Trimmed again because the cut may fall just after a blank.
    text_ = trim_blanks(whole.substr(0, text_.kMaxLength));
    was_cut_ = !text_.fits(whole);
    is_damaged_ = whole.find('\0') != whole.npos;
}

bool ProjectLine::advance_to(const char *end)
{
    if (end == next())
        return false;
    position_ = end - text_.c_str();
    while (kBlanks.find(*next()) != kBlanks.npos)
        position_++;
    return true;
}

std::string_view ProjectLine::word()
{
    const std::string_view left = next();
    const std::string_view word = left.substr(0, left.find_first_of(kBlanks));
    advance_to(word.data() + word.size());
    return word;
}

std::string_view ProjectLine::rest()
{
    const std::string_view left = next();
    position_ += left.size();
    return left;
}

bool ProjectLine::number(int64_t *value)
{
    const std::string_view digits = word();
    char *end = nullptr;
    // strtoll sets errno on overflow but doesn't clear it on success.
    errno = 0;
    *value = strtoll(digits.data(), &end, kDecimal);
    // The whole word must be used up, so "12x" is refused.
    return !digits.empty() && end == digits.data() + digits.size() && errno != ERANGE;
}

bool ProjectLine::number(int *value)
{
    int64_t wide = 0;
    if (!number(&wide) || wide < -INT_MAX || wide > INT_MAX)
        return false;
    *value = static_cast<int>(wide);
    return true;
}

bool ProjectLine::time(int64_t *value)
{
    return number(value) && ZT_TimeValid(*value);
}

bool ProjectLine::leading_number(int64_t *value)
{
    char *end = nullptr;
    *value = strtoll(next(), &end, kDecimal);
    return advance_to(end);
}

bool ProjectLine::last_finite(double *value)
{
    char *end = nullptr;
    *value = strtod(next(), &end);
    return advance_to(end) && at_end() && std::isfinite(*value);
}

bool ProjectLine::last_hexadecimal(uint64_t *value)
{
    char *end = nullptr;
    *value = strtoull(next(), &end, kHexadecimal);
    return advance_to(end) && at_end();
}
