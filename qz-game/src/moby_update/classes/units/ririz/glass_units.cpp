#include "qz-game/src/moby_update/classes/units/ririz/glass_units.hpp"

#include <bit>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/glass.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

constexpr float kGlassShardFall = 0.0041666673f;
constexpr float kGlassShardScale = 0.1f;

// True when the camera point lies inside one of the four cuboids at `first`.
bool glass_camera_in_set(const ServicesContext& ctx, uint64_t slot, uint64_t first,
                         const std::array<float, 3>& camera) {
    for (uint64_t k = 0; k < 4; ++k) {
        const int32_t cuboid = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, slot, first + 4 * k));
        if (cuboid >= 0 && point_in_level_cuboid(ctx, cuboid, camera)) return true;
    }
    return false;
}

}  // namespace

void glass_write_camera_words(ServicesContext& ctx) {
    auto& words = ctx.game.console_globals;
    words[glass_words::kCameraX] = ctx.view_position.x.bits;
    words[glass_words::kCameraY] = ctx.view_position.y.bits;
    words[glass_words::kCameraZ] = ctx.view_position.z.bits;
}

void glass_queue_pane(ServicesContext& ctx, uint32_t address, uint64_t slot) {
    const std::optional<uint16_t> row = unit_record_at(kGlassUnitsLevel, address);
    if (!row) return;
    deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*row} << 16 | deferred_kind::kBatches, slot));
}

void ririz_glass_effects_update(ServicesContext& ctx, uint64_t slot) {
    pvar_extend(ctx.table, slot, glass_controller_pvar::kSize);
    glass_write_camera_words(ctx);
    auto& words = ctx.game.console_globals;
    words[glass_words::kAngleY] = ctx.hero.view_angles[1].bits;
    words[glass_words::kAngleZ] = ctx.hero.view_angles[2].bits;
    glass_queue_pane(ctx, kGlassPaneAddresses[0], slot);
    const std::array<float, 3> camera = {host_words::h(ctx.view_position.x), host_words::h(ctx.view_position.y),
                                         host_words::h(ctx.view_position.z)};
    if (glass_camera_in_set(ctx, slot, glass_controller_pvar::kFirstSet, camera))
        glass_queue_pane(ctx, kGlassPaneAddresses[1], slot);
    if (ctx.hero.state_kind == kGlassControllerHeroKind ||
        glass_camera_in_set(ctx, slot, glass_controller_pvar::kSecondSet, camera))
        glass_queue_pane(ctx, kGlassPaneAddresses[2], slot);
}

void ririz_glass_shard_update(ServicesContext& ctx, uint64_t slot) {
    using host_words::f;
    using host_words::h;
    pvar_extend(ctx.table, slot, glass_shard_pvar::kSize);
    MobyRecord& m = ctx.table[slot];
    m.scale = f(kGlassShardScale * ctx.classes.template_scale(m.class_id));
    const float vz = h(pvar_read_word(ctx.table, slot, glass_shard_pvar::kVelocity + 8)) - kGlassShardFall;
    pvar_write_f32(ctx.table, slot, glass_shard_pvar::kVelocity + 8, f(vz));
    const float vx = h(pvar_read_word(ctx.table, slot, glass_shard_pvar::kVelocity));
    const float vy = h(pvar_read_word(ctx.table, slot, glass_shard_pvar::kVelocity + 4));
    m.position.x = f(h(m.position.x) + vx);
    m.position.y = f(h(m.position.y) + vy);
    m.position.z = f(h(m.position.z) + vz);
    m.rotation.x = f(wrap_angle(h(m.rotation.x) + h(pvar_read_word(ctx.table, slot, glass_shard_pvar::kSpin))));
    m.rotation.y = f(wrap_angle(h(m.rotation.y) + h(pvar_read_word(ctx.table, slot, glass_shard_pvar::kSpin + 4))));
    m.rotation.z = f(wrap_angle(h(m.rotation.z) + h(pvar_read_word(ctx.table, slot, glass_shard_pvar::kSpin + 8))));
    const uint8_t life = m.scene_state;
    m.scene_state = wrapping_cast<uint8_t>(life - 1);
    if (life == 1) despawn_moby(ctx, slot);
}

}  // namespace qz::game
