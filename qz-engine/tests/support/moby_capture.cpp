/*
 * Supplies the square packet that moby captures draw and sets up an application to render a level
 * containing mobys. The level is handed over to the application as a resource, and the clear
 * colour is taken from it.
 */
#include "qz-engine/tests/support/moby_capture.hpp"

#include <utility>

#include "platform/src/camera.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/moby_render/moby_render_state.hpp"
#include "qz-engine/src/world/occlusion.hpp"
#include "qz-engine/tests/support/capture_app.hpp"
#include "qz-engine/tests/support/moby_packets.hpp"

namespace qz::engine::test_support {

using namespace qz::platform;

formats::MobyPacket moby_capture_square(uint32_t colour) {
    formats::MobyPacket p;
    const int16_t corners[4][2] = {{-4, -4}, {4, -4}, {4, 4}, {-4, 4}};
    for (uint16_t k = 0; k < 4; ++k) {
        formats::MobyVertex v = moby_vertex_at(corners[k][0], corners[k][1]);
        v.id = k;
        p.vertices.push_back(v);
        // Bytes go in from the lowest up: colour 0x80112233 gives 0x33, 0x22, 0x11, 0x80 at every
        // corner.
        for (int b = 0; b < 4; ++b) p.rgba_multipliers.push_back(static_cast<uint8_t>(colour >> (8 * b)));
    }
    p.entry.transfer_count = 4;
    // The two triangles share the diagonal from corner 0 to corner 2.
    p.triangles = {{0, 1, 2, formats::kMobyNoTexture}, {0, 2, 3, formats::kMobyNoTexture}};
    return p;
}

void add_moby_capture_world(App& app, LevelData level) {
    add_capture_plugins(app);
    app.add_plugin<LevelSwitchPlugin>();
    app.add_plugin<GameCameraPlugin>(LevelFog{});
    app.add_plugin<OcclusionPlugin>();
    app.add_plugin<MobyRenderPlugin>();
    // Copied out first, because the level is moved into the app before the clear colour is built.
    const std::array<uint8_t, 3> bg = level.background;
    app.insert_resource(std::move(level));
    app.insert_resource(ClearColor{bg[0] / 255.0f, bg[1] / 255.0f, bg[2] / 255.0f, 1.0f});
}

}  // namespace qz::engine::test_support
