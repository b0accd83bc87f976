// The display colour of a colour word as the console stores it for a vertex
// (0x80 meaning full intensity), for the COLOR_0 streams of the world meshes.
#pragma once

#include <cstdint>

namespace qz::extract {

// R in the low byte, then G, B, A, in both words. Each of R, G and B is
// doubled (at most 255), taken as an sRGB value and decoded to linear in
// single precision, then scaled back to a byte (halves away from zero); the
// alpha is only doubled.
uint32_t display_colour(uint32_t stored);

}  // namespace qz::extract
