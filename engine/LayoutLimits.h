// The sizes of a layout that every program and window takes alike: the
// columns and rows of a grid, a knob's size and a knife's width. The
// command lines refuse what is outside, the windows take the nearest, and
// the engine holds them.
#pragma once

#include <cstdint>

// Columns, or rows, of a grid: 1 to this many.
inline constexpr uint32_t kQnMostGridCells = 101;

// A knob's size in per cent of the knob as drawn: this range, 100 the knob
// as drawn (a knob is never larger, and one of 0 would be no knob).
inline constexpr uint32_t kQnLeastKnob = 1, kQnMostKnob = 100;

// A knife's width in pixels, when it is not a razor cut: this range. A
// layout stored with a wider knife (its byte holds up to 255) is still read
// and cut as it is.
inline constexpr uint32_t kQnLeastKnifeWidth = 1, kQnMostKnifeWidth = 100;
