// The Qt Widgets front end: real windows, modal to the host's window.
//
//   ui::qt::install(hostWindow);   // a QWidget* of the host, or null for top-level windows
#pragma once

class QWidget;

namespace ui::qt {

// Installs the Qt front end as ui::frontEnd(). A QApplication must exist (the host's).
void install(QWidget* parent);

}  // namespace ui::qt
