// Times as people read and type them. `point` is the decimal point of the user's locale.
#pragma once

#include "model/text.h"

#include <cstdint>
#include <string_view>

using ZT_TimeText = ZT_Text<32>;

// The step that makes ZT_FormatTimecode show tenths of a second.
constexpr int64_t kTenthUs = 100'000;

// "1:05", "1:05.5", "1:00:00.125": as exact as needed.
ZT_TimeText ZT_FormatTimeMs(int64_t ms, char point);

// For times that come `step_us` apart. Below whole seconds it adds the frame ("1:05:12"), or
// tenths ("1:05.5") when `frame_us` is 0.
ZT_TimeText ZT_FormatTimecode(int64_t t_us, int64_t step_us, int64_t frame_us, char point);

// Reads "90", "90s", "1:30.5" or "0:01:30", with '.' or `point`. Returns -1 for anything else.
int ZT_ParseTime(std::string_view text, char point, int64_t *ms);
