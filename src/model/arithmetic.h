// Small pieces of arithmetic that every layer needs.
#pragma once

#include <type_traits>

// The bases that numbers are read in.
constexpr int kDecimal = 10;
constexpr int kHexadecimal = 16;

// How many parts of that size it takes to hold `value`, which is not negative.
template <typename Number>
constexpr Number divide_up(Number value, std::type_identity_t<Number> part)
{
    return value / part + (value % part > 0 ? 1 : 0);
}
