/*
 * Turns dates, times, decimals, doubles and text into one another, and builds the conversions,
 * text and equality of Variant on top of them. Dates pass through a day count from 1970 that is
 * shifted to the 1899 numbering, and times are whole ticks within a day. Decimal arithmetic and
 * comparison widen to 128 bits, and arithmetic results return to 64 bits through one range check.
 * Doubles reach decimals by way of 15-digit text, so rounding follows the number as it is written.
 * A Variant conversion picks its branch by the stored type, and a refused value leaves as
 * VariantError.
 */
#include "platform/variant/variant.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace var {
namespace {

// Days from 1970-01-01 of a civil date (proleptic Gregorian), and back.
std::int64_t daysFromCivil(int y, unsigned m, unsigned d) {
  // Years are counted from March, so a leap day is the last day of its year and month lengths
  // follow one formula. For 1970-01-01 y becomes 1969, era 4, yoe 369, doy 306 and doe 135080, and
  // the sum comes to 0.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are moved down first to get the floor; yoe
  // then stays in 0..399.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::int64_t>(era) * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil, with the same March years: z = 0 gives era 4, doe 135080, yoe 369,
// doy 306 and mp 10, which is 1 January, and the year is raised by one to 1970.
void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// 1899-12-30 counted from 1970-01-01.
constexpr std::int64_t kEpochShift = -25569;
constexpr std::uint32_t kTicksPerDay = 864000000u;

// Gives 1 for zero or negative n. 10^18 is the largest power that fits the result.
std::int64_t pow10(int n) {
  std::int64_t r = 1;
  while (n-- > 0) r *= 10;
  return r;
}

// Declared ahead because roundHalfAway uses it before its definition; [[noreturn]] lets
// value-returning functions end in a call to it.
[[noreturn]] void fail(const std::string& what);

// Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
std::int64_t roundHalfAway(double v) {
  double r = v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5);
  // Outside the 64-bit range (or NaN) the conversion would be undefined.
  if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18))
    fail(fmt::format("Число {} вне допустимого диапазона", formatDouble(v)));
  return static_cast<std::int64_t>(r);
}

// Text of a double in the shortest "%.{digits}g" form, independent of the process locale.
std::string generalText(double value, int digits) {
  char buf[64];
  // to_chars writes no terminating zero, so the string is cut at r.ptr.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
  return std::string(buf, r.ptr);
}

// Reads back what generalText wrote, also without the locale; text that does not parse leaves 0.
double readDouble(const std::string& text) {
  double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

bool parseInt(std::string_view s, std::int64_t& out) {
  std::string t(s);
  std::size_t b = t.find_first_not_of(" \t"), e = t.find_last_not_of(" \t");
  if (b == std::string::npos) return false;
  t = t.substr(b, e - b + 1);
  const char* first = t.data();
  // from_chars accepts a minus but no plus, so a leading plus is stepped over.
  if (*first == '+') ++first;
  auto [p, ec] = std::from_chars(first, t.data() + t.size(), out);
  // The end check refuses trailing characters, as in "12abc", and ec refuses a number beyond 64
  // bits.
  return ec == std::errc{} && p == t.data() + t.size();
}

void fail(const std::string& what) {
  throw VariantError(what);
}

}  // namespace

Date Date::today() {
  // A registry row starts out dated today: the local calendar is looked up once a second, not
  // once a row.
  thread_local std::time_t second = -1;
  // The cache belongs to the thread, so it needs no lock. The second is stored after the date, so
  // a failed lookup is tried again on the next call.
  thread_local Date date;
  const std::time_t now = std::time(nullptr);
  if (now != second) {
    std::tm local{};
    localtime_r(&now, &local);
    date = fromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    second = now;
  }
  return date;
}

// Date and time come from a single clock reading, so they cannot fall on different sides of
// midnight. Nanoseconds are cut, not rounded, to milliseconds.
Timestamp Timestamp::now() {
  std::timespec ts{};
  std::timespec_get(&ts, TIME_UTC);
  std::tm local{};
  localtime_r(&ts.tv_sec, &local);
  return Timestamp{Date::fromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                   Time::fromHms(local.tm_hour, local.tm_min, local.tm_sec,
                                 static_cast<int>(ts.tv_nsec / 1000000))};
}

bool Date::valid(int year, int month, int day) {
  // The month must be checked before it indexes kDays below.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Century years are leap only when divisible by 400: 2000 has a 29 February, 1900 has not.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

Date Date::fromYmd(int year, int month, int day) {
  if (!valid(year, month, day))
    fail(fmt::format("Дата {:02}.{:02}.{:04} не существует", day, month, year));
  // Subtracting the negative shift adds 25569, so 1970-01-01 is stored as day 25569.
  return Date{static_cast<std::int32_t>(daysFromCivil(year, month, day) - kEpochShift)};
}

void Date::toYmd(int& year, int& month, int& day) const {
  civilFromDays(days + kEpochShift, year, month, day);
}

// Each single-part getter runs the whole conversion; toYmd yields the three parts for the cost of
// one.
int Date::year() const {
  int y, m, d;
  toYmd(y, m, d);
  return y;
}
int Date::month() const {
  int y, m, d;
  toYmd(y, m, d);
  return m;
}
int Date::day() const {
  int y, m, d;
  toYmd(y, m, d);
  return d;
}

int Date::dayOfWeek() const {
  // 30.12.1899 was a Saturday (7).
  int r = ((days % 7) + 7) % 7;  // 0 = Saturday
  // The second modulo above keeps r in 0..6 for days before the epoch: day -1 gives 6, a Friday,
  // and day 1 gives 1, a Sunday.
  return r == 0 ? 7 : r;
}

std::string Date::text() const {
  int y, m, d;
  toYmd(y, m, d);
  // The array below has room for exactly four year digits and no sign, so other years go through
  // fmt.
  if (y < 0 || y > 9999) return fmt::format("{:02}.{:02}.{:04}", d, m, y);
  // Spelled out by hand: the registry's keys and texts take a date's text once a row.
  const char digits[10] = {static_cast<char>('0' + d / 10),
                           static_cast<char>('0' + d % 10),
                           '.',
                           static_cast<char>('0' + m / 10),
                           static_cast<char>('0' + m % 10),
                           '.',
                           static_cast<char>('0' + y / 1000),
                           static_cast<char>('0' + y / 100 % 10),
                           static_cast<char>('0' + y / 10 % 10),
                           static_cast<char>('0' + y % 10)};
  return std::string(digits, sizeof digits);
}

std::string Date::isoText() const {
  int y, m, d;
  toYmd(y, m, d);
  return fmt::format("{:04}-{:02}-{:02}", y, m, d);
}

// The parts are taken as given, without a range check. A millisecond is 10 ticks, so 12:30:00
// becomes 45000 s, or 450000000 ticks.
Time Time::fromHms(int hour, int minute, int second, int ms) {
  return Time{static_cast<std::uint32_t>(((hour * 60 + minute) * 60 + second) * 10000 + ms * 10)};
}

std::string Time::text() const {
  // Fractions of a second are dropped, not rounded.
  std::uint32_t s = ticks / 10000;
  return fmt::format("{:02}:{:02}:{:02}", s / 3600, (s / 60) % 60, s % 60);
}

double Timestamp::toDateTime() const {
  double frac = static_cast<double>(time.ticks) / kTicksPerDay;
  // TDateTime before 1899-12-30 keeps the time as a positive fraction after a negative day.
  return date.days >= 0 ? date.days + frac : date.days - frac;
}

Timestamp Timestamp::fromDateTime(double value) {
  double day = std::trunc(value);
  // The fraction is taken without its sign to mirror toDateTime: -1.25 is day -1 at 06:00.
  double frac = std::fabs(value - day);
  // Rounds to a whole millisecond, then returns to ticks, which absorbs the noise of the binary
  // fraction.
  auto ticks = static_cast<std::int64_t>(std::llround(frac * kTicksPerDay / 10.0) * 10);
  // Rounding can fill the whole day: 1.9999999999 comes to 864000000 ticks, which becomes midnight
  // of day 2. Negative values carry the other way, since their day grows away from zero.
  if (ticks >= kTicksPerDay) {
    ticks -= kTicksPerDay;
    day += value >= 0 ? 1 : -1;
  }
  return Timestamp{Date{static_cast<std::int32_t>(day)}, Time{static_cast<std::uint32_t>(ticks)}};
}

std::string Timestamp::text() const {
  return date.text() + " " + time.text();
}

double Decimal::toDouble() const {
  // A negative scale stands for trailing zeros: {12, -2} is 1200.
  if (scale < 0) return static_cast<double>(units) * static_cast<double>(pow10(-scale));
  return static_cast<double>(units) / static_cast<double>(pow10(scale));
}

std::string Decimal::text() const {
  if (scale <= 0) return std::to_string(units * pow10(-scale));
  std::int64_t p = pow10(scale);
  std::int64_t whole = units / p;
  std::int64_t frac = units % p;
  // The sign is kept apart because the whole part may be zero: {-5, 2} splits into 0 and -5 and
  // must read "-0.05". The fraction is padded to `scale` digits for the same reason of place
  // value.
  std::string sign = units < 0 ? "-" : "";
  return fmt::format("{}{}.{:0{}}", sign, whole < 0 ? -whole : whole, frac < 0 ? -frac : frac,
                     scale);
}

Decimal Decimal::parse(std::string_view text) {
  std::string t(text);
  std::size_t b = t.find_first_not_of(' '), e = t.find_last_not_of(' ');
  if (b == std::string::npos) fail("Пустое значение вместо числа");
  t = t.substr(b, e - b + 1);
  bool neg = false;
  std::size_t i = 0;
  if (t[i] == '-' || t[i] == '+') neg = t[i++] == '-';
  std::int64_t units = 0;
  int scale = 0;
  bool dot = false, digits = false;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c == '.' && !dot) {
      dot = true;
    } else if (c >= '0' && c <= '9') {
      digits = true;
      // Tested before the multiplication, so units cannot overflow: 9223372036854775807 passes and
      // one more is refused. The scale test stops at 18 decimals, the most that pow10 can
      // represent.
      if (units > (INT64_MAX - (c - '0')) / 10 || scale >= 18) fail("Число слишком велико: " + t);
      units = units * 10 + (c - '0');
      // Trailing zeros count toward the scale, so "12.50" becomes {1250, 2}.
      if (dot) ++scale;
    } else {
      fail("'" + t + "' не является числом");
    }
  }
  // Digits may be absent on one side of the point, as in ".5" or "5.", but not on both.
  if (!digits) fail("'" + t + "' не является числом");
  return Decimal{neg ? -units : units, scale};
}

Decimal Decimal::fromDouble(double value, int digits) {
  // Through 15 significant digits of text, so that 2.675 stays 2.675 before rounding.
  if (digits < 0 || digits > 18) fail(fmt::format("Недопустимое число знаков: {}", digits));
  if (!std::isfinite(value)) fail("Значение " + formatDouble(value) + " не является числом");
  double exact = readDouble(generalText(value, 15));
  // The product brings binary noise back, hence the second pass through text: 1.005 * 100 is
  // 100.49999999999999, reads as 100.5 in 15 digits and rounds to 101.
  double scaled = exact * static_cast<double>(pow10(digits));
  return Decimal{roundHalfAway(readDouble(generalText(scaled, 15))), digits};
}

bool Decimal::operator==(const Decimal& o) const {
  // In 128 bits: {1, 0} against {10^18, 18} must not overflow.
  int s = std::max(scale, o.scale);
  auto widen = [s](const Decimal& d) {
    __int128 v = d.units;
    for (int i = d.scale; i < s; ++i) v *= 10;
    return v;
  };
  return widen(*this) == widen(o);
}

namespace {

// Expects `scale` to be no less than d.scale; with a smaller one the units come back unchanged.
__int128 Widen(const Decimal& d, int scale) {
  __int128 v = d.units;
  for (int i = d.scale; i < scale; ++i) v *= 10;
  return v;
}

// The way back to 64 bits for the operators and rounded(), which compute in 128 bits so that the
// overflow can be seen here.
Decimal Narrow(__int128 units, int scale) {
  if (units > std::numeric_limits<std::int64_t>::max() ||
      units < std::numeric_limits<std::int64_t>::min())
    throw VariantError("Decimal overflow");
  return Decimal{static_cast<std::int64_t>(units), scale};
}

}  // namespace

Decimal Decimal::rounded(int digits) const {
  if (digits >= scale) return Narrow(Widen(*this, digits), digits);
  __int128 p = 1;
  for (int i = digits; i < scale; ++i) p *= 10;
  __int128 q = units / p, r = units % p;
  // Compares twice the remainder with the divisor to stay in integers. -1.25 to one decimal: q =
  // -12, r = -5, p = 10, so q steps to -13, giving -1.3.
  if (2 * (r < 0 ? -r : r) >= p) q += units < 0 ? -1 : 1;
  return Narrow(q, digits);
}

Decimal operator+(const Decimal& a, const Decimal& b) {
  // Both sides are brought to the finer scale first: 1.5 + 0.25 adds 150 and 25 to give {175, 2}.
  const int s = std::max(a.scale, b.scale);
  return Narrow(Widen(a, s) + Widen(b, s), s);
}

Decimal operator-(const Decimal& a, const Decimal& b) {
  const int s = std::max(a.scale, b.scale);
  return Narrow(Widen(a, s) - Widen(b, s), s);
}

Decimal operator*(const Decimal& a, const Decimal& b) {
  // The cast makes the multiplication itself 128-bit. 1.5 * 0.25 is 15 * 25 = 375 at scale 3.
  return Narrow(static_cast<__int128>(a.units) * b.units, a.scale + b.scale);
}

std::string formatDouble(double value, int digits) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  // 17 significant digits are enough to identify any double.
  digits = std::clamp(digits, 1, 17);
  std::string s = generalText(value, digits);
  auto e = s.find('e');
  if (e == std::string::npos) return s;
  // Spell ordinary magnitudes without an exponent, as the host does up to 15 digits: move the
  // point of the mantissa that %g rounded, so that no significant digit is lost.
  double a = std::fabs(value);
  // Very small and very large values keep the exponent form.
  if (!(a >= 1e-5 && a < 1e15)) return s;
  int exponent = std::stoi(s.substr(e + 1));
  std::string mantissa = s.substr(0, e);
  bool negative = !mantissa.empty() && mantissa[0] == '-';
  std::string figures;
  for (char c : mantissa)
    if (c >= '0' && c <= '9') figures += c;
  std::string out;
  if (exponent < 0) {
    // 0.00001234 arrives as "1.234e-05": four zeros after the point, then the figures 1234.
    out = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + figures;
  } else if (static_cast<std::size_t>(exponent) + 1 >= figures.size()) {
    // With 3 digits 12345 arrives as "1.23e+04"; two zeros fill the places that rounding gave up,
    // giving "12300".
    out = figures + std::string(exponent + 1 - figures.size(), '0');
  } else {
    out = figures.substr(0, exponent + 1) + "." + figures.substr(exponent + 1);
  }
  return negative ? "-" + out : out;
}

std::int64_t Variant::asInt() const {
  return std::visit(
      [](const auto& v) -> std::int64_t {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          fail("Значение Null не является числом");
        else if constexpr (std::is_same_v<T, bool>)
          return v ? 1 : 0;
        else if constexpr (std::is_same_v<T, std::int64_t>)
          return v;
        else if constexpr (std::is_same_v<T, double>)
          return roundHalfAway(v);
        else if constexpr (std::is_same_v<T, Decimal>) {
          // With no decimals there is nothing to round, only zeros to restore.
          if (v.scale <= 0) return v.units * pow10(-v.scale);
          std::int64_t p = pow10(v.scale);
          std::int64_t q = v.units / p, r = v.units % p;
          if (2 * (r < 0 ? -r : r) >= p) q += v.units < 0 ? -1 : 1;
          return q;
        } else if constexpr (std::is_same_v<T, std::string>) {
          std::int64_t out;
          // Text must be a whole number: "2.5" is refused here, though a Decimal 2.5 rounds to 3.
          if (!parseInt(v, out)) fail("'" + v + "' не является целым числом");
          return out;
        } else
          fail("Значение не является числом");
      },
      v_);
}

// Text goes through Decimal::parse, so exponent forms such as "1e5" are refused. A Time is the one
// stored type that reaches the last branch.
double Variant::asDouble() const {
  return std::visit(
      [](const auto& v) -> double {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          fail("Значение Null не является числом");
        else if constexpr (std::is_same_v<T, bool>)
          return v ? 1 : 0;
        else if constexpr (std::is_same_v<T, std::int64_t>)
          return static_cast<double>(v);
        else if constexpr (std::is_same_v<T, double>)
          return v;
        else if constexpr (std::is_same_v<T, Decimal>)
          return v.toDouble();
        else if constexpr (std::is_same_v<T, std::string>)
          return Decimal::parse(v).toDouble();
        else if constexpr (std::is_same_v<T, Date>)
          return v.days;
        else if constexpr (std::is_same_v<T, Timestamp>)
          return v.toDateTime();
        else
          fail("Значение не является числом");
      },
      v_);
}

bool Variant::asBool() const {
  // isNumeric() does not cover Booleans, so they are taken first.
  if (isBool()) return std::get<bool>(v_);
  if (isNumeric()) return asDouble() != 0;
  fail("Значение не является логическим");
}

Decimal Variant::asDecimal(int scale) const {
  if (isInt()) return Decimal{std::get<std::int64_t>(v_) * pow10(scale), scale};
  if (isDecimal()) {
    const Decimal& d = std::get<Decimal>(v_);
    if (d.scale <= scale) return Decimal{d.units * pow10(scale - d.scale), scale};
    std::int64_t p = pow10(d.scale - scale);
    std::int64_t q = d.units / p, r = d.units % p;
    // Same half-away rule as Decimal::rounded: {2345, 3} to two decimals has q = 234 and r = 5,
    // giving 235.
    if (2 * (r < 0 ? -r : r) >= p) q += d.units < 0 ? -1 : 1;
    return Decimal{q, scale};
  }
  // Text becomes a Decimal and passes through the branch above, so it is rounded without a detour
  // through double.
  if (isString()) return Variant(Decimal::parse(std::get<std::string>(v_))).asDecimal(scale);
  // Doubles, Booleans, dates and timestamps end here; Null and a time of day throw in asDouble.
  return Decimal::fromDouble(asDouble(), scale);
}

Date Variant::asDate() const {
  if (isDate()) return std::get<Date>(v_);
  if (isTimestamp()) return std::get<Timestamp>(v_).date;
  if (isString()) {
    const auto& s = std::get<std::string>(v_);
    int d, m, y;
    char tail;
    // The extra %c matches only if something follows the year, so a count of 3 means the text
    // ended there; "05.03.2024 10:00" counts 4 and is refused.
    if (std::sscanf(s.c_str(), "%d.%d.%d%c", &d, &m, &y, &tail) == 3) return Date::fromYmd(y, m, d);
    fail("'" + s + "' не является датой");
  }
  if (isNull()) fail("Значение Null не является датой");
  // A number is read as TDateTime and loses its time: 45356.75 is 05.03.2024.
  if (isNumeric()) return Timestamp::fromDateTime(asDouble()).date;
  fail("Значение не является датой");
}

Timestamp Variant::asTimestamp() const {
  if (isTimestamp()) return std::get<Timestamp>(v_);
  if (isDate()) return Timestamp{std::get<Date>(v_), Time{}};
  // Numbers are handled before the asDate fallback, which would drop their time of day. Text gets
  // midnight.
  if (isNumeric()) return Timestamp::fromDateTime(asDouble());
  return Timestamp{asDate(), Time{}};
}

// The reference points into this Variant and holds only until it is changed or destroyed.
const std::string& Variant::asString() const {
  if (!isString()) fail("Значение не является строкой");
  return std::get<std::string>(v_);
}

std::string Variant::text() const {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          return "";
        else if constexpr (std::is_same_v<T, bool>)
          return v ? "True" : "False";
        else if constexpr (std::is_same_v<T, std::int64_t>)
          return std::to_string(v);
        else if constexpr (std::is_same_v<T, double>)
          return formatDouble(v);
        else if constexpr (std::is_same_v<T, std::string>)
          return v;
        else
          return v.text();
      },
      v_);
}

bool operator==(const Variant& a, const Variant& b) {
  if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
  if (a.isNumeric() && b.isNumeric()) {
    // One double makes the comparison a floating one. Otherwise both sides are compared as
    // decimals, which keeps large integers apart that would round to the same double.
    if (a.isDouble() || b.isDouble()) return a.asDouble() == b.asDouble();
    auto exact = [](const Variant& v) {
      return v.isInt() ? Decimal{std::get<std::int64_t>(v.v_), 0} : std::get<Decimal>(v.v_);
    };
    return exact(a) == exact(b);
  }
  // Here both type and value must match: a Date differs from a Timestamp at its midnight, and the
  // text "1" from the integer 1.
  return a.v_ == b.v_;
}

}  // namespace var
