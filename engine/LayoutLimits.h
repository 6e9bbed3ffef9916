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

// A knife's width in pixels, when it is not a razor cut: this range.
inline constexpr uint32_t kQnLeastKnifeWidth = 1, kQnMostKnifeWidth = 100;

// What a knife of a layout holds: a byte each for its knob's size and its
// width, as the settings block stores them. A layout stored by an earlier
// release with a knob or a knife beyond the ranges above (its width 150, say)
// is read, shown and cut as it is; only a value a person types or sets, and
// the command lines, take those ranges. A width of 0 cuts one pixel wide.
inline constexpr uint32_t kQnMostHeldKnob = 255, kQnMostHeldKnifeWidth = 255;

// The knob size and the knife width a knife is shown and cut with, from any
// number it was given.
inline constexpr uint32_t qnHeldKnob(uint64_t v) { return v < kQnMostHeldKnob ? uint32_t(v) : kQnMostHeldKnob; }
inline constexpr uint32_t qnHeldKnifeWidth(uint64_t v)
{
    return v < kQnLeastKnifeWidth ? kQnLeastKnifeWidth : v < kQnMostHeldKnifeWidth ? uint32_t(v) : kQnMostHeldKnifeWidth;
}
