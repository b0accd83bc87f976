// The meteor module of level 9: for now the shatter that other units call
// directly, which breaks a linked moby into twelve pieces about the caller.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

// The offset of the caller's link word (the linked moby's index + 1, an i32);
// the caller's block holds at least 528 bytes.
inline constexpr uint64_t kMeteorShatterLink = 524;

// When the caller's link names a moby: the shatter sound on the caller,
// twelve pieces (four of class 357, the rest 358 or 359) thrown from the
// caller's position as children of the linked moby, the linked moby removed
// and the link word set to 0.0. Nothing otherwise.
void zaduvo_meteors_shatter(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
