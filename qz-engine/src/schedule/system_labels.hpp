// The systems and sets that folders below their owners order themselves
// against. Each is added by the folder named beside it; the lower folders
// name it here, with *_if_present where the owner may be absent, so that they
// need no header of the owner.
#pragma once

#include "platform/src/labels.hpp"

namespace qz::engine::system_labels {

// gameplay: the set of the game tick's systems.
inline constexpr platform::SetLabel GameTick{"GameTick"};
// gameplay: counts the game ticks; frame-exact mode runs its own counter
// under the same name.
inline constexpr platform::SystemLabel kTickCountSystem{"tick_count_system"};
// menu_render: the menu layer, which writes visibility on world entities.
inline constexpr platform::SystemLabel kMenuLayerSystem{"menu_layer_system"};
// flight_render: widens the level cameras' projection while a flight is shown.
inline constexpr platform::SystemLabel kFlightProjectionSystem{"flight_projection_system"};

}  // namespace qz::engine::system_labels
