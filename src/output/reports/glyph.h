// The glyphs of the grouping dialog's arrow buttons, without a toolkit: pixels as 0xAARRGGBB
// with fuchsia (0xFFFF00FF) as the transparent colour, and the grey disabled image that the
// buttons show while they are disabled.
//
//   Glyph up = ArrowGlyph(true);          // 16 × 16, one image
//   MakeDisabledGlyph(up);                // 32 × 16, two images: normal, then grey
#pragma once

#include <cstdint>
#include <vector>

inline constexpr std::uint32_t kTransparentFuchsia = 0xFFFF00FF;

struct Glyph {
  int width = 0;
  int height = 0;
  int numGlyphs = 1;
  std::vector<std::uint32_t> pixels;  // row after row
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// The arrow images: a black triangle pointing up or down on fuchsia.
Glyph ArrowGlyph(bool up);

// Only a square glyph (n × n) changes: it becomes 2n × n with the unchanged image at the left
// and its grey form at the right, two glyphs. A pixel's grey is (R + G + B) div 3 div 2 + 128
// in every channel (128 to 255); the transparent fuchsia stays fuchsia, so the grey image keeps
// its transparent background.
void MakeDisabledGlyph(Glyph& glyph);
