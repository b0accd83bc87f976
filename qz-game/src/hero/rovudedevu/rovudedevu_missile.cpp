/*
 * Spawns a missile and fills it in before its first flight update. The private block is built in a
 * local buffer through the little-endian writers, from the launch angles, the locked target and
 * the hero's velocity, and then moved into the spawned row. Rotation, scale and position are set
 * on the record before the matrix, which is derived from them. The last step tests the way from
 * the firer to the launch point, and a hit there moves the new missile and sets its detonate byte.
 */
#include "qz-game/src/hero/rovudedevu/rovudedevu_missile.hpp"

#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/items/item_spine.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/hero/engine_services.hpp"

namespace qz::game {

namespace {

namespace mf = missile_field;

// Low byte first whatever the host's order: 300 is stored as 2C 01 00 00.
void ms_put_u32(std::vector<uint8_t>& b, uint64_t offset, uint32_t v) {
    for (uint64_t i = 0; i < 4; ++i) qz::at(b, offset + i) = static_cast<uint8_t>(v >> (8 * i));
}
void ms_put_f32(std::vector<uint8_t>& b, uint64_t offset, float v) { ms_put_u32(b, offset, Ps2Float::from_host(v).bits); }
Ps2Vec ms_vec(const std::array<float, 3>& v) {
    return {formats::ps2_flush_zero(Ps2Float::from_host(v[0])), formats::ps2_flush_zero(Ps2Float::from_host(v[1])),
            formats::ps2_flush_zero(Ps2Float::from_host(v[2])), ps2::kZero};
}

}  // namespace

int32_t rovudedevu_missile_launch(MobyArray& mobys, const ItemTickInfo& tick, GameServices& game, float flight_yaw,
                                  float flight_pitch, float aim_height, float body_yaw, float body_pitch,
                                  const std::array<float, 3>& launch, uint64_t lock_kind, uint64_t locked_moby,
                                  HeroRecord& hero) {
    // Everything below indexes the table with this row, so a failed spawn leaves before the block,
    // the target or the hero is touched.
    const SpawnedMoby spawned = game.spawn_class_moby(mobys, kRovudedevuMissileClass, static_cast<uint64_t>(tick.frame));
    if (spawned.found != 1 || spawned.row >= mobys.size()) return 0;
    // Zero-filled, so what is not written below starts at 0: the last heading and pitch changes,
    // the impact count, the bounce window, and the target when there is no lock.
    std::vector<uint8_t> block(mf::kSize, 0);
    const uint64_t hero_row = tick.env.hero_row;
    // Rows are stored plus one because row 0 is valid and 0 has to mean none.
    ms_put_u32(block, mf::kOwner, narrow<uint32_t>(hero_row + 1));
    ms_put_u32(block, mf::kLife, 300);
    ms_put_f32(block, mf::kSpeed, 0.11111111f);
    // The flight angles go into the block and the body angles into the record's rotation further
    // down, so the missile may point elsewhere than it flies.
    ms_put_f32(block, mf::kYaw, flight_yaw);
    ms_put_f32(block, mf::kPitch, flight_pitch);
    float top_speed = 0.33333334f;
    uint32_t aim_known = 1;
    if ((lock_kind & 1) != 0 && locked_moby < mobys.size()) {
        MobyRecord& t = mobys[locked_moby];
        ms_put_u32(block, mf::kTarget, narrow<uint32_t>(locked_moby + 1));
        ms_put_f32(block, mf::kAimPoint, t.position.x.to_host());
        ms_put_f32(block, mf::kAimPoint + 4, t.position.y.to_host());
        ms_put_f32(block, mf::kAimPoint + 8, t.position.z.to_host() + aim_height);
        ms_put_f32(block, mf::kAimHeight, aim_height);
        // The target-information block: read when 20 bytes of it exist,
        // marked locked on when 32 do.
        if (const std::optional<uint32_t> d = moby_target_block_offset(t)) {
            const uint64_t h = *d;
            // A set byte clears only the flag; the aim point written above stays in the block. For
            // the speed, a byte of 30 gives 0.5 units a tick and so a range of 140, while 0 keeps
            // the default third and 70.
            aim_known = qz::at(t.pvars, h + 11) == 0 ? 1 : 0;
            if (qz::at(t.pvars, h + 12) != 0) top_speed = static_cast<float>(t.pvars[h + 12]) * 0.016666668f;
            // Changes the target's own variables, not the missile's. The size test is needed
            // because the block may be shorter than the 31 bytes this write reaches.
            if (h + 32 <= t.pvars.size()) t.pvars[h + 30] = static_cast<uint8_t>(t.pvars[h + 30] | 0x80);
        }
    }
    ms_put_f32(block, mf::kTopSpeed, top_speed);
    ms_put_u32(block, mf::kAimKnown, aim_known);
    ms_put_f32(block, mf::kRange, top_speed > 0.33333334f ? 140.0f : 70.0f);
    const float vx = hero.velocity.x.to_host(), vy = hero.velocity.y.to_host(), vz = hero.velocity.z.to_host();
    const uint16_t carry = host::sqrt_f32(vx * vx + vy * vy + vz * vz) > 0.0016666668f ? 60 : 15;
    // Both are 16-bit fields, written bytewise: a four-byte write at offset 62 would spill into
    // the impact count at 64.
    for (const uint64_t at : {mf::kCarryLeft, mf::kCarryTotal}) {
        qz::at(block, at) = static_cast<uint8_t>(carry);
        qz::at(block, at + 1) = static_cast<uint8_t>(carry >> 8);
    }
    MobyRecord& m = mobys[spawned.row];
    // Updated wherever it flies, and drawn.
    m.activation_distance = 255;
    m.always_active = 1;
    m.spawn_mark = 255;  // the view test's radius
    m.state = 0;
    // Pitch turns about y and yaw about z, with no roll.
    m.rotation = {ps2::kZero, Ps2Float::from_host(body_pitch), Ps2Float::from_host(body_yaw), ps2::kZero};
    m.position = {Ps2Float::from_host(launch[0]), Ps2Float::from_host(launch[1]), Ps2Float::from_host(launch[2]),
                  m.position.w};
    // Twice the class's size, and the matrix of its rotation at the launch point.
    m.scale = Ps2Float::from_host(m.scale.to_host() * 2.0f);
    // Needs the rotation already set. The three rows fill elements 0 to 11, and the position with
    // a w of one makes up the last four.
    const Ps2Mat4 rows = matrix_from_euler_ps2({m.rotation.x, m.rotation.y, m.rotation.z});
    for (size_t i = 0; i < 3; ++i) {
        qz::at(m.matrix, 4 * i) = rows[i].x;
        qz::at(m.matrix, 4 * i + 1) = rows[i].y;
        qz::at(m.matrix, 4 * i + 2) = rows[i].z;
        qz::at(m.matrix, 4 * i + 3) = rows[i].w;
    }
    m.matrix[12] = m.position.x;
    m.matrix[13] = m.position.y;
    m.matrix[14] = m.position.z;
    m.matrix[15] = ps2::kOne;
    // The buffer is empty after the move, so every block field has to be written before this line.
    m.pvars = std::move(block);
    // The way from the firer (the launch point itself without one) to the
    // launch point; a query answers no hit with -1 or 2.
    const Ps2Vec to = ms_vec(launch);
    const Ps2Vec from = hero_row < mobys.size() ? mobys[hero_row].position : to;
    auto no_hit = [](uint64_t kind) { return kind == kHitNone || kind == ~uint64_t{0}; };
    // This query is asked first; the level alone is tried only when it finds nothing and a world
    // exists. The second answer replaces point and kind together, so one test below serves both.
    SegmentQueryHit hit = game.query_segment_full(mobys, from, to, 0, 1, hero_row);
    if (no_hit(hit.kind) && tick.env.world) {
        const CollisionResult r = collision_query_segment(tick.env.world->level, nullptr, from, to, 0, 0, 0);
        hit.point = r.point;
        hit.kind = r.kind;
    }
    if (!no_hit(hit.kind)) {
        MobyRecord& n = mobys[spawned.row];
        n.position = {hit.point.x, hit.point.y, hit.point.z, n.position.w};
        n.scene_state = 1;  // the detonate byte
    }
    // A blocked launch counts as a spawned missile too.
    return 1;
}

}  // namespace qz::game
