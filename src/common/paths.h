// Folders beside the host program and file names that may be joined to them.
//
// The module's folders are written the Windows way, relative to the host executable
// ("..\Report\", "..\..\Log"); a backslash is a separator here, and the result is an absolute,
// lexically normalised path:
//
//   auto reports = ExeDirFile("..\\Report\\");          // /opt/clinic/Report/
//   auto log = ExeDirFile("..\\..\\Log") / "ErrorLog.txt";
//
// The environment variable REESTR_HOST_DIR, when set, stands for the host executable's folder
// in these folders (the error log, the report templates): a host installed apart from them,
// and the tests.
//
// A name that comes from the database or from the host (an account's file name, a clinic code
// used as a subfolder) must be a plain name before it is joined to a folder: `IsPlainFileName`.
#pragma once

#include <filesystem>
#include <string_view>

// The folder of the host executable (or REESTR_HOST_DIR) followed by `name` (backslashes and
// slashes both separate). Throws std::filesystem::filesystem_error when the executable's path
// cannot be read.
std::filesystem::path ExeDirFile(std::string_view name);

// `text` as a relative or absolute path, every backslash taken as a separator.
std::filesystem::path PathFromText(std::string_view text);

// True for a name that stays inside the folder it is joined to: not empty, not "." or "..",
// no "/", no "\" and no control character.
bool IsPlainFileName(std::string_view name);
