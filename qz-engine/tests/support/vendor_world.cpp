/*
 * Fills a bare world with the resources the vendor renderer uses, then runs its canvas setup and
 * applies the commands that setup queued. One function adds meshes, effect textures, the cone feed
 * and cone mobys; the other leaves these out.
 */
#include "qz-engine/tests/support/vendor_world.hpp"

#include <utility>
#include <vector>

#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/hud_render/hud_2d_hook.hpp"

namespace qz::engine::test_support {

void add_vendor_world(platform::World& w, std::shared_ptr<vendor_render::ConeParams> cones,
                      std::span<const uint8_t> states) {
    w.insert_resource(platform::Images{});
    w.insert_resource(platform::Meshes{});
    w.insert_resource(screen_canvas::Canvases{});
    LevelData level;
    level.hud.emplace();
    level.particles.banks.emplace();
    // 28 slots make 27, the highest index filled below, a valid one; the slots other than 24 and
    // 27 stay as default made.
    level.particles.banks->fx_textures.resize(28);
    // The 64 bytes are 4 x 4 texels of four bytes.
    for (const size_t t : {24u, 27u})
        level.particles.banks->fx_textures[t] = formats::RgbaPicture{std::vector<uint8_t>(64, 0x80), 4, 4};
    w.insert_resource(std::move(level));
    w.insert_resource(Hud2dHook{});
    w.insert_resource(vendor_render::VendorSetupRun{});
    w.insert_resource(vendor_render::VendorFeed{nullptr, std::move(cones)});
    gameplay::Play play;
    for (size_t k = 0; k < states.size(); ++k) {
        game::MobyRecord m;
        m.class_id = vendor_render::kConeMobyClass;
        m.state = states[k];
        m.position.x = formats::Ps2Float::from_host(float(k));
        play.game.tick.mobys.records.push_back(m);
    }
    w.insert_resource(std::move(play));
    // Setup runs once the resources are in; its commands are applied before returning, so callers
    // find the world ready.
    vendor_render::vendor_canvas_setup(w);
    w.commands().apply();
}

void add_vendor_frame_world(platform::World& w) {
    w.insert_resource(platform::Images{});
    w.insert_resource(screen_canvas::Canvases{});
    LevelData level;
    level.hud.emplace();
    w.insert_resource(std::move(level));
    w.insert_resource(Hud2dHook{});
    w.insert_resource(gameplay::Play{});
    w.insert_resource(vendor_render::VendorSetupRun{});
    vendor_render::vendor_canvas_setup(w);
    w.commands().apply();
}

}  // namespace qz::engine::test_support
