// The 32 story flags: class code sets them plainly, or raises one, which acts
// only the first time and announces the event with a sound and a HUD message.
// Both report the change in the game state's change log.
#pragma once

#include <cstdint>
#include <utility>

namespace qz::game {

struct ServicesContext;

inline constexpr uint32_t kStoryFlags = 32;
inline constexpr int32_t kStoryMessage = 21462;

// flags[n] := 1 and a kind-7 change record; a flag of 32 or more stops the program.
void story_flag_set(ServicesContext& ctx, uint32_t flag);
// (message frames, raised): (0, false) for a flag above 31 or one already set.
std::pair<uint64_t, bool> story_flag_raise(ServicesContext& ctx, uint32_t flag);

}  // namespace qz::game
