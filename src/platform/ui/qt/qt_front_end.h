// The Qt Widgets front end: real windows, modal to the host's window.
//
//   ui::qt::install(hostWindow);   // a QWidget* of the host, or null for top-level windows
//   ...
//   ui::FrontEnds<ui::FrontEnd>::install(nullptr);  // before the host's QApplication goes
//
// Boxes are QMessageBox dialogs with the Russian button texts ("Да", "Нет", "ОК", "Отмена"),
// modal over the window that is modal at the time (a dialog of the module) or else the host's
// window. A progress window is a modeless, borderless panel ("frmIndic": the label
// "lblStatus", the bar "ProgressBar", the button "btnCancel" when it can be cancelled) at the
// centre of the screen, its designed 350 × 80 and its font scaled by ui::formScale() (a ratio
// that cannot be applied is reported in an error box); it repaints on every visible change
// and delivers a pending click on "Отмена" only when asked whether to stop. The busy cursor is
// Qt's override cursor. A report is shown in the preview window of report_preview.h, modal in
// the same way.
#pragma once

#include <memory>

#include "platform/ui/service.h"

class QWidget;

namespace ui::qt {

// The Qt front end for the host's window `parent` (null: top-level windows). A QApplication
// must exist (the host's); without one it throws std::runtime_error.
std::unique_ptr<FrontEnd> frontEnd(QWidget* parent);
// Installs frontEnd(parent) as ui::frontEnd(); when it throws, the installed one stays.
void install(QWidget* parent);

}  // namespace ui::qt
