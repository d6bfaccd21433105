// DDL and PSQL scripts in the form isql reads: statements end with the terminator (";" until a
// "SET TERM ^ ;" changes it), comments ("--" to the end of the line, "/* */") and quoted texts
// ('...', "...") may hold the terminator. Each statement runs in a transaction of its own and is
// committed at once, so a later statement sees the tables of an earlier one.
//
//   db::applySchema(attachment, "schema");   // every schema/*.sql, in name order
//
// A failing statement throws db::Error with the server's text followed by the script's name
// and line; the statements before it stay committed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace db {

class Attachment;

struct ScriptStatement {
  std::string sql;  // without its terminator
  int line = 0;     // 1-based line of its first character
};

// Splits a script into statements. "SET TERM" is obeyed and dropped, and so are the isql
// commands that mean nothing to the server (SET SQL DIALECT, SET NAMES, SET AUTODDL, COMMIT
// ...). Throws db::Error on a text or comment left open at the end.
std::vector<ScriptStatement> splitScript(std::string_view script);

// Runs every statement of the script; `name` only names it in errors.
void runScript(Attachment& attachment, std::string_view script, const std::string& name = "script");

// Runs every "*.sql" file of the folder in the order of the file names.
void applySchema(Attachment& attachment, const std::filesystem::path& folder);

}  // namespace db
