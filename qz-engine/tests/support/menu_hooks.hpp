// The makers that the menu and vendor plug-ins install for the play state
// (the level's pause run, the vendor screens), for runs of the gameplay's
// and the menus' systems without those plug-ins.
#pragma once

#include "platform/src/world.hpp"
#include "qz-engine/src/interact_render/interact_world.hpp"
#include "qz-engine/src/menu_render/level_pause_run.hpp"

namespace qz::engine::test_support {

inline void install_menu_hooks(platform::World& w) {
    menu_render::install_level_pause_run(w);
    interact_render::install_world_vendor_screens(w);
}

}  // namespace qz::engine::test_support
