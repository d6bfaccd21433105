/*
 * Scales a dialog's size and fits width and height to the work area independently.
 */
#include "common/form_scale.h"

int ScaleFormValue(int value) {
  return ui::scaled(value);
}

ScaledFormGeometry ScaleFormGeometry(int width, int height, int workWidth, int workHeight,
                                     bool designedPosition) {
  ScaledFormGeometry g;
  const int w = ScaleFormValue(width);
  const int h = ScaleFormValue(height);
  // A scaled width equal to the work area still fits and gets no scroll range.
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
