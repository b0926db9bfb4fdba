// Time for idle rules and pacing.
#pragma once

#include <cstdint>

// Milliseconds since the program started. Setting the date does not move it.
int64_t Clock_Ms();
