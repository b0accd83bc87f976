/*
 * Gives the caller vendor screens from the installed maker, falling back to an object whose calls
 * do nothing.
 */
#include "qz-engine/src/menu_render/vendor_screens_source.hpp"

namespace qz::engine::menu_render {

namespace {

class NoVendorScreens final : public VendorScreens {
public:
    void vendor_interact_system(gameplay::Play&, gameplay::MenuMode&, uint64_t) override {}
    void vendor_screen_frame(gameplay::Play&, gameplay::MenuMode&, uint64_t) override {}
};

}  // namespace

std::unique_ptr<VendorScreens> world_vendor_screens(platform::World& w) {
    const VendorScreensSource* source = w.resource<VendorScreensSource>();
    // A missing resource and a null maker both lead to the do-nothing screens.
    if (source && source->make) return source->make(w);
    return std::make_unique<NoVendorScreens>();
}

}  // namespace qz::engine::menu_render
