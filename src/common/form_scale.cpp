#include "common/form_scale.h"

#include <stdexcept>

int ScaleFormValue(int value) {
  if (FormScaleD == 0) throw std::domain_error("Division by zero");
  return static_cast<int>(static_cast<std::int64_t>(value) * FormScaleM / FormScaleD);
}

ScaledFormGeometry ScaleFormGeometry(int width, int height, int workWidth, int workHeight,
                                     bool designedPosition) {
  ScaledFormGeometry g;
  const int w = ScaleFormValue(width);
  const int h = ScaleFormValue(height);
  if (w > workWidth) {
    g.width = workWidth;
    g.horzRange = w;
  } else {
    g.width = w;
  }
  if (h > workHeight) {
    g.height = workHeight;
    g.vertRange = h;
  } else {
    g.height = h;
  }
  g.centre = designedPosition && (g.horzRange != 0 || g.vertRange != 0);
  return g;
}
