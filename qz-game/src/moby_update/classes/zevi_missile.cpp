/*
 * Launches a homing-style missile moby and sets up its starting state: pose, private block,
 * matrix, launch sound and a first wall check. The rocket launcher's spawn method calls the launch
 * function and counts the launches that succeed. The spawn comes first and everything else depends
 * on its row; the target mark, the random draws and the block writes follow, and the path check
 * runs last because it may move the missile. Private block values go through small helpers that
 * turn host floats and signed integers into the block's stored form.
 */
#include "qz-game/src/moby_update/classes/zevi_missile.hpp"

#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/items/item_spine.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/hero/engine_services.hpp"

namespace qz::game {

namespace {

namespace zf = zevi_missile_field;

constexpr float kZeviMissilePi = 3.14159265f;

void zm_put_f(MobyArray& t, uint64_t row, uint64_t offset, float v) {
    pvar_write_f32(t, row, offset, Ps2Float::from_host(v));
}
void zm_put_i(MobyArray& t, uint64_t row, uint64_t offset, int32_t v) {
    pvar_write_u32(t, row, offset, static_cast<uint32_t>(v));
}
// A query can report a miss in two ways, as kHitNone or as all ones, so both must count as no hit.
bool zm_no_hit(uint64_t kind) { return kind == kHitNone || kind == ~uint64_t{0}; }

}  // namespace

// Returns 0 only when no usable row was spawned; a missile that starts in a wall still returns 1.
int32_t zevi_missile_launch(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game,
                            uint32_t& seed, float height, float yaw, float pitch, const Ps2Vec& spawn,
                            bool has_target, uint64_t target) {
    // 1.
    const uint64_t frame = static_cast<uint64_t>(tick.frame);
    // Spawning before anything else means a failure leaves the seed, the target's block and the
    // sound queue untouched by this function.
    const SpawnedMoby spawned = game.spawn_class_moby(mobys, kZeviMissileClass, frame);
    if (spawned.found != 1 || spawned.row >= mobys.size()) return 0;
    const uint64_t row = spawned.row;
    const uint64_t firer = tick.env.hero_row;
    // An out-of-range firer does not stop the launch: it is stored as 0 and the path check starts
    // at the spawn point itself.
    const bool firer_valid = firer < mobys.size();
    // 2.
    const bool targeted = has_target && target < mobys.size();
    Ps2Vec target_position{};
    uint16_t target_class = 0;
    if (targeted) {
        MobyRecord& t = mobys[target];
        target_position = t.position;
        target_class = t.class_id;
        // The flag byte is touched only if 32 bytes fit behind the offset: with offset 16 the
        // block needs 48 bytes, and byte 46 gets its top bit.
        if (const std::optional<uint32_t> d = moby_target_block_offset(t); d && uint64_t{*d} + 32 <= t.pvars.size())
            qz::at(t.pvars, uint64_t{*d} + 30) = static_cast<uint8_t>(qz::at(t.pvars, uint64_t{*d} + 30) | 0x80);
    }
    // 3.
    const float phase_a = rand_float_host(seed, -kZeviMissilePi, kZeviMissilePi);
    // The four draws share one seed, so changing their order or number changes these values and
    // every later draw from it.
    const float phase_b = rand_float_host(seed, -kZeviMissilePi, kZeviMissilePi);
    const float rate_a = rand_float_host(seed, -0.00967f, 0.00967f);
    const float rate_b = rand_float_host(seed, -0.02406f, 0.02406f);
    // 4.
    pvar_extend(mobys, row, zf::kSize);
    {
        MobyRecord& m = mobys[row];
        m.activation_distance = 255;
        m.always_active = 1;
        m.spawn_mark = 255;  // its view radius
        m.rotation = {Ps2Float{}, Ps2Float::from_host(pitch), Ps2Float::from_host(yaw), Ps2Float{}};
        m.state = 0;
        m.position = {spawn.x, spawn.y, spawn.z, m.position.w};
    }
    if (targeted) {
        zm_put_f(mobys, row, zf::kTargetPoint, target_position.x.to_host());
        zm_put_f(mobys, row, zf::kTargetPoint + 4, target_position.y.to_host());
        // Only z is raised: a target at z 10 with height 1.5 gives 11.5.
        zm_put_f(mobys, row, zf::kTargetPoint + 8, target_position.z.to_host() + height);
        zm_put_f(mobys, row, zf::kTargetPoint + 12, 0.0f);
        zm_put_f(mobys, row, zf::kHeight, height);
        zm_put_i(mobys, row, zf::kTargetClass, int32_t{target_class});
    }
    pvar_write_f32(mobys, row, zf::kLaunch, spawn.x);
    pvar_write_f32(mobys, row, zf::kLaunch + 4, spawn.y);
    pvar_write_f32(mobys, row, zf::kLaunch + 8, spawn.z);
    zm_put_f(mobys, row, zf::kLaunch + 12, 0.0f);
    // Rows are stored plus one so that 0 can mean none; row 0 becomes 1. The target below follows
    // the same rule.
    zm_put_i(mobys, row, zf::kFirer, firer_valid ? narrow<int32_t>(firer + 1) : 0);
    zm_put_i(mobys, row, zf::kLife, 250);
    zm_put_i(mobys, row, zf::kTarget, targeted ? narrow<int32_t>(target + 1) : 0);
    for (const uint64_t at : {uint64_t{48}, uint64_t{52}, uint64_t{56}, uint64_t{68}}) zm_put_i(mobys, row, at, 0);
    zm_put_f(mobys, row, zf::kPhases, phase_a);
    zm_put_f(mobys, row, zf::kPhases + 4, phase_b);
    zm_put_f(mobys, row, zf::kRateA, rate_a);
    zm_put_f(mobys, row, zf::kRateB, rate_b);
    zm_put_i(mobys, row, zf::kInWall, 0);
    // 5. A quarter of the class's size, and the matrix of its rotation at the
    // spawn point.
    {
        MobyRecord& m = mobys[row];
        // Scales the value already in the record, so it must run once per spawn: 2.0 becomes 0.5.
        m.scale = Ps2Float::from_host(m.scale.to_host() * 0.25f);
        const Ps2Mat4 r = matrix_from_euler_ps2({m.rotation.x, m.rotation.y, m.rotation.z});
        // Row i fills elements 4i to 4i + 3, so the rotation ends at element 11 and the position
        // starts at 12.
        for (size_t i = 0; i < 3; ++i) {
            qz::at(m.matrix, 4 * i) = r[i].x;
            qz::at(m.matrix, 4 * i + 1) = r[i].y;
            qz::at(m.matrix, 4 * i + 2) = r[i].z;
            qz::at(m.matrix, 4 * i + 3) = r[i].w;
        }
        m.matrix[12] = spawn.x;
        m.matrix[13] = spawn.y;
        m.matrix[14] = spawn.z;
        m.matrix[15] = ps2::kOne;
    }
    // 6. The launch sound: kind 8, the class, the spawn point, 1, the missile.
    hero.equipment.gadget_sound_queue.push_back(
        GadgetSoundCommand{8, kZeviMissileClass, spawn.x.bits,
                           uint64_t{spawn.y.bits} | uint64_t{spawn.z.bits} << 32, 1, row, 0});
    // 7. The way from the firer to the launch point.
    const Ps2Vec from = firer_valid ? mobys[firer].position : spawn;
    SegmentQueryHit hit = game.query_segment_full(mobys, from, spawn, 0, 1, firer);
    if (zm_no_hit(hit.kind) && tick.env.world) {
        // Asked only when the first query missed and a world is present; only kind and point are
        // replaced in the hit.
        const CollisionResult r = collision_query_segment(tick.env.world->level, nullptr, from, spawn, 0, 0, 0);
        hit.kind = r.kind;
        hit.point = r.point;
    }
    if (!zm_no_hit(hit.kind)) {
        MobyRecord& m = mobys[row];
        m.scene_state = 2;  // the explode byte
        // Only the position moves to the hit point; the matrix, the stored launch point and the
        // queued sound keep the spawn point.
        m.position = {hit.point.x, hit.point.y, hit.point.z, m.position.w};
        zm_put_i(mobys, row, zf::kInWall, 1);
    }
    return 1;
}

// Passes height 0, so a locked target is aimed at its own position.
void ZeviMissileRockets::spawn(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game,
                               uint32_t& seed, uint64_t lock_flag, uint64_t target, const Ps2Vec& muzzle, float yaw,
                               float pitch) {
    if (zevi_missile_launch(hero, mobys, tick, game, seed, 0.0f, yaw, pitch, muzzle, lock_flag != 0, target) == 1)
        launched = strict_add(launched, uint64_t{1});
}

}  // namespace qz::game
