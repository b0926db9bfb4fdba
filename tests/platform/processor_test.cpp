/*
 * Checks that the core count follows the affinity mask, by pinning to one core and counting again.
 */
#include "platform/processor.h"

#include <gtest/gtest.h>

#include <sched.h>

namespace {

TEST(Processor, CountsOnlyTheCoresThatTheProcessMayRunOn)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    const int cores = Processor_Info().cores;
    EXPECT_EQ(cores, CPU_COUNT(&all));

    int first = 0;
    while (!CPU_ISSET(first, &all))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int held = Processor_Info().cores;
    // Put back before the count is checked, so that a failure leaves later tests all their cores.
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(held, 1);
}

} // namespace
