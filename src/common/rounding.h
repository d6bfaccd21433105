// Rounding of money and of the host run time's Round.
//
//   RoundHalfUp(2, 2.675);    // 2.68: 267.49999999999997 is read as the text "267.5" first
//   RoundHalfUp(2, -2.675);   // -2.68
//   RoundHalfEven(2.5);       // 2, as the host's Round
#pragma once

#include <concepts>
#include <cstdint>

// Rounds `value` half away from zero to `decimals` decimals (negative: to tens, hundreds...).
// The scaled value is first written with 15 significant digits and read back, which removes
// the binary noise of products such as 2.675 × 100. NaN and infinities come back unchanged.
double RoundHalfUp(int decimals, double value);
// The same with a 16-bit decimals argument.
double RoundHalfUpShort(std::int16_t decimals, double value);

// The arguments are (decimals, value); a call written (value, decimals) would otherwise compile
// through implicit conversions and round the wrong number.
template <std::floating_point D, typename V>
double RoundHalfUp(D, V) = delete;
template <std::floating_point D, typename V>
double RoundHalfUpShort(D, V) = delete;

// The nearest integer, halves to the even one (the host run time's Round). Throws
// std::out_of_range for a value outside the 64-bit range or NaN.
std::int64_t RoundHalfEven(double value);
