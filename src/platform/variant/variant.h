// A database or dataset value: Null, a Boolean, an integer, a floating value, a scaled decimal,
// a UTF-8 text, a date, a time of day or a timestamp. Null is decided where the value is read:
// `isNull()` asks, the `as...` conversions throw `VariantError` on Null or on a value that does
// not convert, and the `...Or` forms take a fallback.
//
//   Variant v = std::int64_t{42};
//   v.asInt();                 // 42
//   Variant{}.intOr(-1);       // -1
//   Variant{Decimal{12345, 2}}.text();  // "123.45"
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace var {

class VariantError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A calendar date as days since 30 December 1899 (the day numbering of the host's TDateTime).
struct Date {
  std::int32_t days = 0;
  static Date fromYmd(int year, int month,
                      int day);  // throws VariantError on a date that does not exist
  static bool valid(int year, int month, int day);
  static Date today();  // the local calendar date
  void toYmd(int& year, int& month, int& day) const;
  int year() const;
  int month() const;
  int day() const;
  int dayOfWeek() const;        // 1 = Sunday .. 7 = Saturday, as the host's DayOfWeek
  std::string text() const;     // "dd.mm.yyyy"
  std::string isoText() const;  // "yyyy-mm-dd"
  auto operator<=>(const Date&) const = default;
};

// A time of day in units of 1/10000 s (Firebird's resolution).
struct Time {
  std::uint32_t ticks = 0;
  static Time fromHms(int hour, int minute, int second, int ms = 0);
  std::string text() const;  // "hh:nn:ss"
  auto operator<=>(const Time&) const = default;
};

struct Timestamp {
  Date date;
  Time time;
  double toDateTime() const;  // TDateTime: days plus fraction of day
  static Timestamp fromDateTime(double value);
  static Timestamp now();    // local time, to the millisecond
  std::string text() const;  // "dd.mm.yyyy hh:nn:ss"
  auto operator<=>(const Timestamp&) const = default;
};

// A fixed-point number: units × 10^-scale. NUMERIC and DECIMAL columns stay exact this way.
struct Decimal {
  std::int64_t units = 0;
  int scale = 0;
  double toDouble() const;
  std::string text() const;  // "-12.30" for {-1230, 2}; no exponent, "." as separator
  // Parses "12.5", "-0.07", "3": throws VariantError on anything else.
  static Decimal parse(std::string_view text);
  // Half away from zero to `digits` decimals.
  static Decimal fromDouble(double value, int digits);
  bool operator==(const Decimal& other) const;  // by value: {10, 1} == {1, 0}
  // To `digits` decimals, half away from zero (more digits: exact).
  Decimal rounded(int digits) const;
};

// Exact arithmetic: a sum or difference has the larger scale, a product the sum of the scales;
// a result beyond 64 bits throws VariantError.
Decimal operator+(const Decimal& a, const Decimal& b);
Decimal operator-(const Decimal& a, const Decimal& b);
Decimal operator*(const Decimal& a, const Decimal& b);

class Variant {
 public:
  using Storage = std::variant<std::monostate, bool, std::int64_t, double, Decimal, std::string,
                               Date, Time, Timestamp>;

  Variant() = default;  // Null
  Variant(std::nullopt_t) {}
  Variant(bool v) : v_(v) {}
  Variant(int v) : v_(static_cast<std::int64_t>(v)) {}
  Variant(std::int64_t v) : v_(v) {}
  Variant(double v) : v_(v) {}
  Variant(Decimal v) : v_(v) {}
  Variant(std::string v) : v_(std::move(v)) {}
  Variant(const char* v) : v_(std::string(v)) {}
  Variant(std::string_view v) : v_(std::string(v)) {}
  Variant(Date v) : v_(v) {}
  Variant(Time v) : v_(v) {}
  Variant(Timestamp v) : v_(v) {}
  template <typename T>
  Variant(const std::optional<T>& v) {
    if (v) *this = Variant(*v);
  }

  bool isNull() const { return v_.index() == 0; }
  bool isBool() const { return std::holds_alternative<bool>(v_); }
  bool isInt() const { return std::holds_alternative<std::int64_t>(v_); }
  bool isDouble() const { return std::holds_alternative<double>(v_); }
  bool isDecimal() const { return std::holds_alternative<Decimal>(v_); }
  bool isNumeric() const { return isInt() || isDouble() || isDecimal(); }
  bool isString() const { return std::holds_alternative<std::string>(v_); }
  bool isDate() const { return std::holds_alternative<Date>(v_); }
  bool isTime() const { return std::holds_alternative<Time>(v_); }
  bool isTimestamp() const { return std::holds_alternative<Timestamp>(v_); }
  bool isDateLike() const { return isDate() || isTimestamp(); }

  const Storage& storage() const { return v_; }

  // Conversions; each throws VariantError on Null and on a value it cannot convert.
  std::int64_t asInt() const;  // numbers (doubles and decimals rounded half away from zero),
                               // Booleans, integer text
  double asDouble() const;     // numbers, Booleans, numeric text, dates as TDateTime
  bool asBool() const;         // Booleans and numbers (non-zero)
  Decimal asDecimal(int scale) const;  // numbers and numeric text, rounded half away from zero
  Date asDate() const;                 // dates, timestamps (date part), "dd.mm.yyyy" text
  Timestamp asTimestamp() const;
  const std::string& asString() const;  // a string variant only

  std::int64_t intOr(std::int64_t fallback) const { return isNull() ? fallback : asInt(); }
  double doubleOr(double fallback) const { return isNull() ? fallback : asDouble(); }
  std::string stringOr(std::string fallback) const { return isNull() ? fallback : text(); }

  // The value as text: "" for Null, "True"/"False", integers plainly, doubles with up to 15
  // significant digits, decimals with their scale, dates "dd.mm.yyyy", times "hh:nn:ss".
  std::string text() const;

  // Null equals Null; numbers compare by value across integer, double and decimal.
  friend bool operator==(const Variant& a, const Variant& b);

 private:
  Storage v_;
};

// Formats a double with up to `digits` significant digits, no exponent for ordinary values,
// "." as the separator ("%g"-like, as the host's FloatToStr).
std::string formatDouble(double value, int digits = 15);

}  // namespace var
