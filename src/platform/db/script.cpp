/*
 * Cuts a script into single statements and executes them in order through an attachment.
 * applySchema reads the .sql files of a folder in name order and hands each text to runScript,
 * which has splitScript cut the whole text before the first statement runs, so a quote left open
 * anywhere stops that script before it changes the database. The splitter makes one pass over the
 * characters, keeping the current terminator, the statement read so far and the line number.
 */
#include "platform/db/script.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/db/attachment.h"
#include "platform/db/detail/check.h"
#include "platform/db/error.h"

namespace db {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// Folds only ASCII letters, so the bytes of other characters pass unchanged. Runs of blanks give
// no empty words.
std::vector<std::string> upperWords(std::string_view s) {
  std::vector<std::string> words;
  std::string word;
  for (char c : s) {
    if (isBlank(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// isql's own commands, which the server does not know.
bool isClientCommand(const std::vector<std::string>& w) {
  if (w.empty()) return false;
  if (w[0] == "COMMIT") return w.size() == 1 || (w.size() == 2 && w[1] == "WORK");
  if (w[0] != "SET" || w.size() < 2) return false;
  static const char* const kCommands[] = {"SQL",         "NAMES", "AUTODDL", "ECHO",    "BAIL",
                                          "LIST",        "PLAN",  "STATS",   "HEADING", "WARNINGS",
                                          "BLOBDISPLAY", "COUNT", "ROWCOUNT"};
  return std::find(std::begin(kCommands), std::end(kCommands), w[1]) != std::end(kCommands);
}

}  // namespace

std::vector<ScriptStatement> splitScript(std::string_view s) {
  std::vector<ScriptStatement> statements;
  std::string terminator = ";";
  std::string current;
  int line = 1;
  int startLine = 0;
  bool inStatement = false;
  const std::size_t n = s.size();
  std::size_t i = 0;

  // Runs at each terminator and once more at the end of the text. "SET TERM ^ ;" arrives here as
  // "SET TERM ^", because the old terminator has already ended it; hence the test for three words.
  auto finish = [&] {
    while (!current.empty() && isBlank(current.back())) current.pop_back();
    const auto words = upperWords(current);
    if (words.size() == 3 && words[0] == "SET" && words[1] == "TERM") {
      // The new terminator is spelled as written (the word list is upper-cased).
      std::size_t at = current.find_last_not_of(" \t\r\n");
      // In "SET TERM ^" the last non-blank is at 9 and the blank before it at 8, so one character
      // from 9 is taken. A longer terminator such as "!!" works the same way.
      std::size_t from = current.find_last_of(" \t\r\n", at);
      terminator = current.substr(from + 1, at - from);
    } else if (!current.empty() && !isClientCommand(words)) {
      statements.push_back({std::move(current), startLine});
    }
    // Also gives the string a known state after the move above.
    current.clear();
    inStatement = false;
  };
  // Copies (or, between statements, skips) a comment or quoted text starting at i.
  auto takeRun = [&](std::string_view close, bool keep, const char* what) {
    const int openedAt = line;
    // In 'it''s' the first hit, at offset 3, is followed by another quote, so the search goes on
    // from 5 and ends at 6.
    std::size_t end = s.find(close, i + 1);
    // Inside a quoted text a doubled quote is the quote itself, not its end.
    while (close.size() == 1 && close[0] != '\n' && end != std::string_view::npos && end + 1 < n &&
           s[end + 1] == close[0])
      end = s.find(close, end + 2);
    if (end == std::string_view::npos) {
      if (close == "\n") {
        end = n;
      } else {
        detail::usage(fmt::format("The script leaves {} open (line {})", what, openedAt));
      }
    } else if (close != "\n") {
      // A "--" comment stops before its newline instead, which the main loop then counts and keeps
      // as a blank between words.
      end += close.size();
    }
    const std::string_view run = s.substr(i, end - i);
    line += static_cast<int>(std::count(run.begin(), run.end(), '\n'));
    if (keep) current += run;
    i = end;
  };

  while (i < n) {
    const char c = s[i];
    const char next = i + 1 < n ? s[i + 1] : '\0';
    // Comments are tested before the terminator, so one inside them ends nothing. Those between
    // statements are skipped, which makes startLine the line of the first real character.
    if (c == '-' && next == '-') {
      takeRun("\n", inStatement, "a comment");
    } else if (c == '/' && next == '*') {
      takeRun("*/", inStatement, "a comment");
    } else if (!inStatement && isBlank(c)) {
      if (c == '\n') ++line;
      ++i;
    } else if (s.compare(i, terminator.size(), terminator) == 0) {
      i += terminator.size();
      finish();
    } else {
      if (!inStatement) {
        inStatement = true;
        startLine = line;
      }
      if (c == '\'') {
        takeRun("'", true, "a quoted text");
      } else if (c == '"') {
        takeRun("\"", true, "a quoted name");
      } else {
        if (c == '\n') ++line;
        current += c;
        ++i;
      }
    }
  }
  // The last statement may come without a terminator.
  if (inStatement) finish();
  return statements;
}

void runScript(Attachment& attachment, std::string_view script, const std::string& name) {
  for (const ScriptStatement& statement : splitScript(script)) {
    try {
      attachment.executeImmediate(statement.sql);
    } catch (const Error& e) {
      throw Error(fmt::format("{}\nIn {} at line {}", e.what(), name, statement.line), e.sql(),
                  e.sqlcode(), e.gdscode(), e.where());
    }
  }
}

void applySchema(Attachment& attachment, const std::filesystem::path& folder) {
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.is_regular_file() && entry.path().extension() == ".sql")
      files.push_back(entry.path());
  if (ec)
    detail::usage(
        fmt::format("The schema folder {} cannot be read: {}", folder.string(), ec.message()));
  // Directory order is unspecified. Names compare as text, so "10.sql" runs before "2.sql" and
  // numbered files need leading zeros.
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return a.filename() < b.filename(); });
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    // An empty file sets only the fail state of text, not of in, and so runs as a script without
    // statements.
    text << in.rdbuf();
    if (!in) detail::usage(fmt::format("The schema file {} cannot be read", file.string()));
    runScript(attachment, text.str(), file.filename().string());
  }
}

}  // namespace db
