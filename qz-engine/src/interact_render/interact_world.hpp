// The interaction and the vendor screen over the running world: the state
// kept in VendorRt, the set-up's inputs taken from the loaded level (the
// salesman's and the pop-up's classes), the game state, the menus' texts and
// the travel's demo-ended mark. Their lines go to standard output and
// standard error.
#pragma once

#include <cstdint>

#include "platform/src/world.hpp"
#include "qz-engine/src/interact_render/vendor_interact.hpp"
#include "qz-engine/src/menu_render/watch.hpp"

namespace qz::engine {

struct LevelData;

namespace interact_render {

// The set-up's inputs from the loaded level (none: no level): the salesman
// class's sequence count and the pop-up class's animations, each when its
// class is among the level's with its data.
VendorSetupInputs interact_setup_inputs(const LevelData* level, std::filesystem::path root, uint32_t level_number);

// The interaction's state in the world's VendorRt (both made when absent).
VendorInteract& vendor_interact_state(platform::World& w);

// The watch's hand-over (mode 0) and the vendor screen's run (mode 5). The
// pause run's mode follows the menu mode they set.
class WorldVendorScreens final : public menu_render::VendorScreens {
public:
    explicit WorldVendorScreens(platform::World& w) : w_(w) {}
    void vendor_interact_system(gameplay::Play& play, gameplay::MenuMode& menu, uint64_t frame) override;
    void vendor_screen_frame(gameplay::Play& play, gameplay::MenuMode& menu, uint64_t frame) override;

private:
    platform::World& w_;
};

// Installs WorldVendorScreens as the world's vendor screens for the menus.
void install_world_vendor_screens(platform::World& w);

}  // namespace interact_render
}  // namespace qz::engine
