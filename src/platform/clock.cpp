/*
 * Measures time on the steady clock from a point taken during static initialisation.
 */
#include "platform/clock.h"

#include <chrono>

namespace {

const auto kProgramStart = std::chrono::steady_clock::now();

} // namespace

int64_t Clock_Ms()
{
    const auto passed = std::chrono::steady_clock::now() - kProgramStart;
    return std::chrono::duration_cast<std::chrono::milliseconds>(passed).count();
}
