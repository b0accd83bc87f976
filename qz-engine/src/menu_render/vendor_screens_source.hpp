// The vendor screens over the running game come from the interaction's
// folder above the menus (interact_render/interact_world.hpp), which
// installs their maker; without it the watch and the vendor mode run none.
#pragma once

#include <memory>

#include "platform/src/world.hpp"
#include "qz-engine/src/menu_render/watch.hpp"

namespace qz::engine::menu_render {

struct VendorScreensSource {
    std::unique_ptr<VendorScreens> (*make)(platform::World&) = nullptr;
};

// The world's vendor screens, or ones that do nothing.
std::unique_ptr<VendorScreens> world_vendor_screens(platform::World& w);

}  // namespace qz::engine::menu_render
