/*
 * Spells numbers in Russian and adds the rouble and kopeck words. SumToWordsRu splits an amount
 * into whole roubles and kopecks, has IntToWordsRu spell both, and passes the words to RubleWord
 * and KopeckWord, which choose the case form from the last two letters alone. The spelling tables
 * and the ending lists therefore depend on each other: a changed word ending can change the
 * currency word.
 */
#include "common/words.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "common/rounding.h"
#include "platform/text/encoding.h"

namespace {

// The unit words carry no trailing blank, unlike the teens, tens and hundreds, because the
// thousands, millions and billions branches add their own.
constexpr std::array<const char*, 10> kUnitsMasculine = {
    "", "один", "два", "три", "четыре", "пять", "шесть", "семь", "восемь", "девять"};
constexpr std::array<const char*, 10> kUnitsFeminine = {
    "", "одна", "две", "три", "четыре", "пять", "шесть", "семь", "восемь", "девять"};
constexpr std::array<const char*, 10> kTeens = {
    "десять ",     "одиннадцать ", "двенадцать ", "тринадцать ",   "четырнадцать ",
    "пятнадцать ", "шестнадцать ", "семнадцать ", "восемнадцать ", "девятнадцать "};
constexpr std::array<const char*, 10> kTens = {"",
                                               "",
                                               "двадцать ",
                                               "тридцать ",
                                               "сорок ",
                                               "пятьдесят ",
                                               "шестьдесят ",
                                               "семьдесят ",
                                               "восемьдесят ",
                                               "девяносто "};
constexpr std::array<const char*, 10> kHundreds = {
    "",         "сто ",      "двести ",  "триста ",    "четыреста ",
    "пятьсот ", "шестьсот ", "семьсот ", "восемьсот ", "девятьсот "};

// The group name S of a tens or hundreds position (thousands, millions, billions).
std::string groupName(int position) {
  // Positions count from 1 at the last digit, so position 5 gives (5 - 1) / 3 = 1, the thousands.
  switch ((position - 1) / 3) {
    case 1:
      return "тысяч ";
    case 2:
      return "миллионов ";
    case 3:
      return "миллиардов ";
    default:
      return "";
  }
}

// The words of a non-negative number of at most 12 digits, built digit by digit from the last
// one as the printed forms always did (group text G, tail T, flag F "the group's name is in G").
std::string numberWords(WordGender gender, std::uint64_t n) {
  // `g` collects the current group of three digits and `t` the finished lower groups. For 21000
  // the zeros leave both empty, position 4 puts "одна тысяча " in `g`, and position 5 sets
  // "двадцать " before it.
  const auto& units = gender == WordGender::Masculine ? kUnitsMasculine : kUnitsFeminine;
  const std::string digits = std::to_string(n);
  std::string g, t;
  bool f = true;
  int previous = 0;
  for (int position = 1; position <= static_cast<int>(digits.size()); ++position) {
    const int d = digits[digits.size() - position] - '0';
    std::string s = groupName(position);
    switch (position) {
      case 1:
        g = units[d];
        break;
      case 2:
      case 5:
      case 8:
      case 11:
        // A teen replaces the unit word already in `g`: in 12000 "две тысячи " gives way to
        // "двенадцать тысяч ", built from the previous digit 2.
        if (d == 1) {
          g = kTeens[previous] + s;
          f = true;
        } else if (d >= 2) {
          if (f)
            s.clear();
          else
            f = true;
          g = kTens[d] + s + g;
        }
        break;
      case 3:
      case 6:
      case 9:
      case 12:
        // A false flag means that the lower digits of this group were zero and its name is still
        // owed: 100000 adds "тысяч " here, after "сто ". When the hundreds digit is zero too, the
        // group stays silent, as in 1000000.
        if (f)
          s.clear();
        else
          f = true;
        if (d >= 1) g = kHundreds[d] + s + g;
        t = g + t;
        g.clear();
        break;
      // The Russian word for thousand is feminine, so one and two are written out here whatever
      // the gender asked for; from three on both unit tables agree.
      case 4:
        g.clear();
        f = true;
        if (d == 0)
          f = false;
        else if (d == 1)
          g = "одна тысяча ";
        else if (d == 2)
          g = "две тысячи ";
        else if (d <= 4)
          g = std::string(units[d]) + " тысячи ";
        else
          g = std::string(units[d]) + " тысяч ";
        break;
      case 7:
      case 10: {
        const bool millions = position == 7;
        g.clear();
        f = true;
        if (d == 0)
          f = false;
        else if (d == 1)
          g = std::string(units[d]) + (millions ? " миллион " : " миллиард ");
        else if (d <= 4)
          g = std::string(units[d]) + (millions ? " миллиона " : " миллиарда ");
        else
          g = std::string(units[d]) + (millions ? " миллионов " : " миллиардов ");
        break;
      }
    }
    // Kept for the next position, where a 1 needs this digit to choose the teen.
    previous = d;
  }
  // A leading group of one or two digits never reaches the hundreds branch, so it is still in `g`.
  return g + t;
}

std::string capitalised(const std::string& words) {
  std::string s = text::trimRight(words);
  // The first letter is taken as a character, since a Cyrillic letter has two bytes; empty words
  // stay empty.
  std::string first = text::left(s, 1);
  return text::upper(first) + s.substr(first.size());
}

// The last two characters of a text.
std::string ending(const std::string& words) {
  std::size_t n = text::length(words);
  return n < 2 ? words : text::mid(words, n - 2, 2);
}

bool endsWithOneOf(const std::string& end, std::initializer_list<const char*> endings) {
  for (const char* e : endings)
    if (end == e) return true;
  return false;
}

}  // namespace

std::string IntToWordsRu(WordGender gender, double value) {
  constexpr double kLimit = 999999999999.0;
  // NaN compares false with the limit and needs its own test. The half above the limit lets
  // 999999999999.4 pass and round down, while 999999999999.5 rounds to the even 1000000000000 and
  // is refused by the second check.
  if (std::isnan(value) || std::fabs(value) > kLimit + 0.5)
    throw std::out_of_range("Слишком большое число");
  std::int64_t n = RoundHalfEven(value);
  if (n > static_cast<std::int64_t>(kLimit) || n < -static_cast<std::int64_t>(kLimit))
    throw std::out_of_range("Слишком большое число");
  // Negative amounts were never spelled by the printed forms; "минус" keeps the sign visible.
  std::string words = numberWords(gender, static_cast<std::uint64_t>(n < 0 ? -n : n));
  if (n < 0) words = "минус " + words;
  return capitalised(words);
}

std::string RubleWord(const std::string& words) {
  // "Двадцать один" ends in "ин" and takes "рубль", while "Одиннадцать" ends in "ть" and takes
  // "рублей", so teens need no case of their own.
  const std::string end = ending(words);
  if (end == "ин") return "рубль";
  if (endsWithOneOf(end, {"ва", "ри", "ре"})) return "рубля";
  if (endsWithOneOf(end, {"ть", "мь", "ча", "чи", "яч", "ов", "он", "то", "ти", "та", "от", "ок",
                          "ят", "на"}))
    return "рублей";
  return "руб.";
}

std::string KopeckWord(const std::string& words) {
  // The words must be feminine: "одна" and "две" are matched by "на" and "ве", while a masculine
  // "два" would fall through to "коп.".
  const std::string end = words.empty() ? std::string("ль") : ending(words);
  if (end == "на") return "копейка.";
  if (endsWithOneOf(end, {"ве", "ри", "ре"})) return "копейки.";
  if (endsWithOneOf(end, {"ть", "ль", "ок", "ят", "мь"})) return "копеек.";
  return "коп.";
}

std::string SumToWordsRu(double amount) {
  // Whole kopecks first: rounding the fraction alone made 1234.9999999 "1234 рубля 100 копеек".
  const double rounded = RoundHalfUp(2, std::fabs(amount));
  // RoundHalfUp returns NaN and infinities unchanged, so they are refused here, before the
  // conversion to an integer.
  if (!std::isfinite(rounded) || rounded > 999999999999.99)
    throw std::out_of_range("Слишком большое число");
  // Rounded, not truncated: 0.29 × 100 is 28.999999999999996 in binary and would lose a kopeck.
  // 1234.5 gives 123450, that is 1234 roubles and 50 kopecks.
  const auto cents = static_cast<std::int64_t>(std::llround(rounded * 100));
  const std::int64_t roubles = cents / 100;
  const int kopecks = static_cast<int>(cents % 100);
  std::string roubleWords = IntToWordsRu(WordGender::Masculine, static_cast<double>(roubles));
  // The sign was dropped by fabs, so it is put back here, and an amount that rounds to zero gets
  // none. For -0.07 the rouble words are empty and the text becomes "Минус руб. 07 копеек.".
  if (amount < 0 && cents != 0) {
    std::string first = text::left(roubleWords, 1);
    roubleWords = roubleWords.empty()
                      ? "Минус"
                      : "Минус " + text::lower(first) + roubleWords.substr(first.size());
  }
  const std::string kopeckWords = IntToWordsRu(WordGender::Feminine, kopecks);
  return fmt::format("{} {} {:02} {}", roubleWords, RubleWord(roubleWords), kopecks,
                     KopeckWord(kopeckWords));
}
