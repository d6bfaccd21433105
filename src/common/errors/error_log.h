// The two logs of the error handler, both appended in Windows-1251 with CRLF line ends.
//
// The error log "ErrorLog.txt" lies in "..\..\Log" from the host executable's folder and may be
// shared by every workstation of the clinic: one line per error,
//   "2025-12-27 14:05:09 | RECEPTION-2 | (Версия: 1.2) [Form: ...] text"
// The per-user log "<XDG data>/Ornalt/<host program>.log" takes what the error log could not,
// under its own time stamp:
//   "27.12.2025 14:05:09: RECEPTION-2 | (Версия: 1.2) [Form: ...] text"
// Both are appended only as regular files, never through a symbolic link.
//
// Logging is best effort: neither routine throws. The log folder follows ExeDirFile, so the
// environment variable REESTR_HOST_DIR moves it as it moves the report templates.
#pragma once

#include <filesystem>
#include <string>

// The folder of the error log (it need not exist).
std::filesystem::path ErrorLogFolder();
// The per-user log file (its folder need not exist); empty when there is no per-user folder.
std::filesystem::path LocalLogFile();

// Appends a time-stamped line with the computer name to the error log; when its folder cannot be
// made, five attempts to write fail (another workstation holding the file) or the log is not a
// regular file, hands the computer name and text to `WriteLocalLog`. True when either log took it.
bool WriteErrorLog(const std::string& text) noexcept;
// Appends "<date> <time>: text" to the per-user log, making its folder when missing. A text that
// already ends a line gets no second line end. True when it was written.
bool WriteLocalLog(const std::string& text) noexcept;
