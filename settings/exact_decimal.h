// Exact decimal numbers for the settings reader: a field is taken exactly as
// written, so rounding and the colour arithmetic never depend on binary
// floating point. Portable.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kivo::settings {

// digits * 10^exponent, digits most significant first without leading or
// trailing zeros; empty digits is zero.
struct Decimal {
    bool negative = false;
    std::string digits;
    int64_t exponent = 0;
};

enum class NumberStatus { Ok, NotANumber, ExponentOutOfRange };

// Written exponents beyond +/-10^15 are not converted.
constexpr int64_t kMaxExponent = 1'000'000'000'000'000;

// Reads the whole of `s` as: [+-] digits [. digits] [(e|E) [+-] digits], with
// digits on at least one side of the point. With no `out` it only tells
// whether `s` is a number.
NumberStatus ParseNumber(std::string_view s, Decimal* out);

// d * factor, exactly.
void MultiplyBy(Decimal& d, uint32_t factor);

// The exact sum of `terms`, rounded to an integer with halves to even; empty
// when its magnitude is 10^11 or more. Linear in the number of digits, however
// far apart the exponents are.
std::optional<int64_t> RoundedSum(std::span<const Decimal> terms);

}  // namespace kivo::settings
