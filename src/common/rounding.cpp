#include "common/rounding.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace {

double power10(int n) {
  double p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// The value as the run time's default float-to-text conversion writes it (15 significant
// digits) and read back: locale-independent, "." as separator.
double through15Digits(double v) {
  char buffer[64];
  auto written = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 15);
  if (written.ec != std::errc{}) return v;
  double back = v;
  std::from_chars(buffer, written.ptr, back);
  return back;
}

}  // namespace

double RoundHalfUp(int decimals, double value) {
  if (!std::isfinite(value)) return value;
  // 10^n is exact for n up to 22; beyond that the text step keeps what double can hold.
  const int n = decimals < -308 ? -308 : decimals > 308 ? 308 : decimals;
  const double scale = power10(n < 0 ? -n : n);
  const double v = through15Digits(n >= 0 ? value * scale : value / scale);
  double t = std::trunc(v);
  if (std::fabs(v - t) >= 0.5) t += v > 0 ? 1 : -1;
  // Dividing by 10^n, not multiplying by 10^-n: 7 × 0.1 is 0.7000000000000001, 7 / 10 is 0.7.
  return n >= 0 ? t / scale : t * scale;
}

double RoundHalfUpShort(std::int16_t decimals, double value) {
  return RoundHalfUp(decimals, value);
}

std::int64_t RoundHalfEven(double value) {
  if (!(value > -9.2233720368547758e18 && value < 9.2233720368547758e18))
    throw std::out_of_range("Недопустимое значение для округления");
  double f = std::floor(value);
  double diff = value - f;
  if (diff > 0.5 || (diff == 0.5 && std::fmod(f, 2.0) != 0)) f += 1;
  return static_cast<std::int64_t>(f);
}
