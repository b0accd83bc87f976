// The hidden pickup of item 6 on level 11 ("U360 23", class 23): it waits
// hidden until other code puts it in state 2; then the hero collects it by
// walking up to it (closer than 2 in x and y): item 6 is owned, the level
// flow's next step is queued, a hint is offered and the pickup vanishes.
// With item 6 already owned it removes itself at start. No private block.
//
// States: 0 start, 1 waiting hidden, 2 collectable; others do nothing.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kDadurudeHiddenPickupClass = 23;
inline constexpr uint32_t kDadurudeHiddenPickupItem = 6;
inline constexpr uint8_t kDadurudeHiddenPickupCollectable = 2;

void dadurude_hidden_pickup_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
