// The five message boxes of the module. Each shows its text through the installed front end
// with the application's title (the host's) as caption, modal to the host's window.
//
//   if (AskYesNo("Удалить расчет?")) ...
//
// Texts may break lines the Windows way (a bare carriage return); the front ends show every kind
// of line break. What a front end throws reaches the caller.
#pragma once

#include <string>

void ShowError(const std::string& text);
void ShowInfo(const std::string& text);
void ShowWarning(const std::string& text);
// Warning icon, Yes and No: true when Yes is pressed.
bool AskYesNo(const std::string& text);
// Question icon, OK and Cancel: true when OK is pressed.
bool AskOkCancel(const std::string& text);
