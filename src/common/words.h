// Amounts in Russian words, as accounts and registers print them.
//
//   IntToWordsRu(WordGender::Feminine, 21000);   // "Двадцать одна тысяча"
//   SumToWordsRu(1234.5);   // "Одна тысяча двести тридцать четыре рубля 50 копеек."
//   SumToWordsRu(0.07);     // " руб. 07 копеек." (no roubles: the text starts with a blank)
//
// The texts are those of the printed forms, including their odd corners: 90 kopecks give
// "коп.", a whole billion gives "руб.", and the feminine gender also applies to millions.
#pragma once

#include <string>

// The gender of the unit words: masculine "один", "два"; feminine "одна", "две".
enum class WordGender { Masculine, Feminine };

// The value rounded to the nearest integer (halves to the even one) in words, first letter
// capitalised, no trailing blank; 0 gives an empty text, a negative value "Минус " and the
// words of its absolute value. Throws std::out_of_range("Слишком большое число") for more than
// 12 digits.
std::string IntToWordsRu(WordGender gender, double value);

// The word for roubles after the number words ("рубль", "рубля", "рублей", else "руб.").
std::string RubleWord(const std::string& words);
// The word for kopecks after the feminine number words ("копейка.", "копейки.", "копеек.",
// else "коп."); an empty text counts as "копеек.".
std::string KopeckWord(const std::string& words);

// "%s %s %s %s": the whole roubles in words (masculine), the rouble word, the kopecks as two
// digits and the kopeck word. The amount is first rounded to kopecks, so 1234.9999999 reads
// as 1235 roubles 00 kopecks; a negative amount starts with "Минус".
std::string SumToWordsRu(double amount);
