/*
 * Builds the arrow images pixel by pixel and pairs a square image with a grey copy for the
 * disabled state.
 */
#include "output/reports/glyph.h"

Glyph ArrowGlyph(bool up) {
  Glyph g{16, 16, 1, std::vector<std::uint32_t>(256, kTransparentFuchsia)};
  // Rows 4 to 11: a triangle 15 pixels wide at its base, narrowing by two per row.
  for (int row = 0; row < 8; ++row) {
    // Row 0 is the tip: at y = 4 for up and y = 11 for down. Row 7 is the base, x from 0 to 14, so
    // column 15 stays fuchsia.
    const int y = up ? 4 + row : 11 - row;
    for (int x = 7 - row; x <= 7 + row; ++x)
      g.pixels[static_cast<std::size_t>(y * 16 + x)] = 0xFF000000;
  }
  return g;
}

void MakeDisabledGlyph(Glyph& glyph) {
  const int n = glyph.width;
  if (n <= 0 || glyph.height != n) return;
  std::vector<std::uint32_t> out(static_cast<std::size_t>(2 * n * n));
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const std::uint32_t p = glyph.at(x, y);
      out[static_cast<std::size_t>(y * 2 * n + x)] = p;
      std::uint32_t grey = kTransparentFuchsia;
      if (p != kTransparentFuchsia) {
        const std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        // Black gives 0 + 128 = 128, pure red 255 / 3 / 2 + 128 = 170.
        const std::uint32_t v = (r + g + b) / 3 / 2 + 128;
        grey = 0xFF000000u | (v << 16) | (v << 8) | v;
      }
      out[static_cast<std::size_t>(y * 2 * n + n + x)] = grey;
    }
  }
  glyph.width = 2 * n;
  glyph.numGlyphs = 2;
  glyph.pixels = std::move(out);
}
