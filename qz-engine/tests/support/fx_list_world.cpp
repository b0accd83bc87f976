/*
 * Prepares a world in which the effect lists can be drawn without a window or a real level. A test
 * makes the recording hooks, fills their billboard and batch lists through the returned
 * references, and passes the same hooks to the world builder, which stores their address.
 */
#include "qz-engine/tests/support/fx_list_world.hpp"

#include <cstring>
#include <utility>
#include <vector>

#include "platform/src/camera.hpp"
#include "qz-engine/src/fx_draw/fx_lists.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/services/moby_routines.hpp"
#include "qz-engine/src/level/level_load.hpp"

namespace qz::engine::test_support {

game::FxBillboards& fx_sprites(game::test::RecordingUnitHooks& hooks) {
    return hooks.billboard_answers["vuduza_u27_billboard_hook"];
}

game::FxBatches& fx_batches(game::test::RecordingUnitHooks& hooks) {
    return hooks.batch_answers["ririz_u246_1302_hologram_batch_hook"];
}

game::test::RecordingUnitHooks fx_list_hooks() {
    game::test::RecordingUnitHooks hooks;
    // Called for the side effect: looking up a missing key creates an empty list, so both hooks
    // have an answer before a test fills one.
    fx_sprites(hooks);
    fx_batches(hooks);
    return hooks;
}

std::array<uint8_t, 16> fx_glass_point(float x, float y, float z, float w) {
    std::array<uint8_t, 16> out{};
    const float f[4] = {x, y, z, w};
    // Copies the host's own float bytes, x in bytes 0 to 3 and w in 12 to 15, so the stored order
    // is little-endian on a little-endian host.
    std::memcpy(out.data(), f, 16);
    return out;
}

platform::Entity add_fx_list_world(platform::World& w, game::test::RecordingUnitHooks& hooks, platform::Vec3 eye, size_t mobys, uint64_t frame,
                       size_t textures) {
    const platform::Entity camera = w.spawn();
    w.insert(camera, platform::Camera{});
    w.insert(camera, platform::Camera3d{});
    w.insert(camera, platform::Transform::from_translation(eye));
    gameplay::Play play;
    play.game.tick.mobys.records.resize(mobys);
    play.game.tick.frame = frame;
    w.insert_resource(std::move(play));
    gameplay::EngineMobyRoutines set;
    // The world holds a pointer, so the caller's hooks must outlive its use.
    set.routines.unit_hooks = &hooks;
    w.insert_resource(set);
    LevelData level;
    level.particles.banks.emplace();
    level.particles.banks->fx_textures.assign(textures, formats::RgbaPicture{std::vector<uint8_t>(16, 0x80), 2, 2});
    w.insert_resource(std::move(level));
    w.insert_resource(FxDraw{});
    return camera;
}

}  // namespace qz::engine::test_support
