// One line of a project file, read from left to right. Private to the model.
#pragma once

#include "model/text.h"

#include <cstdint>
#include <string_view>

// Whatever is read is taken off the line, with the blanks after it. The numbers' readers return
// false when there is no such number.
class ProjectLine {
public:
    // Takes the first line, with its line end, off `text`.
    explicit ProjectLine(std::string_view *text);

    // Whether it was too long, and lost its end.
    bool was_cut() const { return was_cut_; }
    // Whether it holds a NUL, which no text file does.
    bool is_damaged() const { return is_damaged_; }
    bool at_end() const { return *next() == '\0'; }

    std::string_view word();
    std::string_view rest();

    // These must be followed by a blank or the end of the line.
    bool number(int64_t *value);
    bool number(int *value);
    // Not beyond kMaxTimeMs, and not negative.
    bool time(int64_t *value);

    // Anything may follow it. One that is too large saturates.
    bool leading_number(int64_t *value);

    // These must end the line.
    bool last_finite(double *value);
    bool last_hexadecimal(uint64_t *value);

private:
    static constexpr size_t kLineSize = 576;

    const char *next() const { return text_.c_str() + position_; }
    // Returns whether that is further on.
    bool advance_to(const char *end);

    ZT_Text<kLineSize> text_;
    size_t position_ = 0;
    bool was_cut_ = false;
    bool is_damaged_ = false;
};
