// The module's error handler: turns an exception or an error text into a message for the user,
// with Russian hints for known database and engine messages, and keeps a record of real errors
// in the error log and the error mail.
//
//   catch (const std::exception& e) {
//     HandleAppException("TDtMdReeRslt", &e, {});
//   }
//
// `EAbort` is ignored; an `EUserException` is shown as a warning and neither logged nor mailed.
#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

// Shows the failure and, unless it is the user's, logs and mails it. `senderClass` names the
// class of the object that caught it (empty: none); `error` may be null, then `text` is the
// message. Never throws.
void HandleAppException(std::string_view senderClass, const std::exception* error,
                        std::string_view text) noexcept;

// The Russian hint for a known English database or engine message, or the text unchanged. The
// hint and its advice are separated by a carriage return.
std::string TranslateDBError(std::string_view text);

// The version text of a file; empty when it has none.
std::string GetFileVersionText(const std::filesystem::path& file);

// Whether the module runs under a Windows compatibility layer (never on Linux); there nothing is
// logged or mailed.
bool IsWine();
