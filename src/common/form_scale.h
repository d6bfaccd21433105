// The scale ratio of the module's dialogs: the host's screen scaling as FormScaleM / FormScaleD
// (both 100, no scaling, until the interface object takes them from the parameter block).
// The ratio itself lives in the dialog layer (ui::formScale()), whose front ends draw the
// dialogs; these are the names the module's routines give it.
//
//   FormScaleM = prm.ScaleM();  FormScaleD = prm.ScaleD();
//   int width = ScaleFormValue(350);   // 350 × M div D
#pragma once

#include <cstdint>

#include "platform/ui/service.h"

inline std::int32_t& FormScaleM = ui::formScale().m;
inline std::int32_t& FormScaleD = ui::formScale().d;

// value × FormScaleM div FormScaleD (integer division, in 64 bits). A ratio with D = 0 throws
// std::domain_error("Division by zero"), which the dialog shows in an error box.
int ScaleFormValue(int value);

// The size and scroll ranges of a scaled dialog within the screen's work area.
struct ScaledFormGeometry {
  int width = 0, height = 0;         // the form's new size
  int horzRange = 0, vertRange = 0;  // scroll ranges; 0 when the form fits
  bool centre = false;               // a range was set: centre the form in the work area
};
// Steps of the dialog scaling that do not depend on a toolkit: W = width × M div D and H likewise;
// a side larger than the work area takes the work area's size and gets a scroll range of W (H).
// `designedPosition`: the form still has its designed position (only then is it centred).
ScaledFormGeometry ScaleFormGeometry(int width, int height, int workWidth, int workHeight,
                                     bool designedPosition);
