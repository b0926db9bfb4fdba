// Numbers as the user reads and types them. Decimal ones have the locale's decimal point.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

constexpr double kPercent = 100;

// Six significant digits.
std::string format_number(double value);
// At most that many decimals, without trailing zeros: 23.976, 24, 44.1.
std::string format_decimal(double value, int decimals);

// With either decimal point, and blanks around it. Text that is no finite number gives nothing,
// and the status line says so.
std::optional<double> parse_number(std::string_view text);

// Hexadecimal digits, with or without "#" or "0x" before them.
std::optional<uint32_t> parse_colour(std::string_view text);
