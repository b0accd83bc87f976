// The shuttle's path events (see shuttle_events.hpp).
#include "qz-game/src/moby_update/classes/units/ririz/shuttle_events.hpp"

#include <array>
#include <optional>
#include <vector>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_reads.hpp"
#include "qz-game/src/moby_update/creature/shots.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/moby_update/services/unit_helpers.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;

// Turns the w values stored in path points into effects that fire as a ride passes them. The ride
// hands shuttle_path_event its current point; that point and the one before are marked as fired in
// the game's path table, and then either a blast at a cuboid or the throwing of a whole moby group
// follows. Both effects build their explosions with shuttle_blast. The random draws here all take
// from ctx.seed, so adding, dropping or reordering one changes the results of those after it.
constexpr int32_t kShuttleFired = -1;
constexpr int32_t kShuttleGroupEvent = 10;
constexpr int32_t kShuttleLowestCode = -52;  // the lowest code whose cuboid word lies in the block
constexpr uint32_t kShuttleBlastSound = 0, kShuttleGroupSound = 1;
constexpr uint32_t kShuttleFlashColour = 0x80808080u, kShuttleFlashWord = 0x101040u;
constexpr uint32_t kShuttleBlastSprite = 0x1000eu, kShuttleGroupSprite = 0x10019u;
constexpr uint8_t kShuttleSparkLayer = 228;
constexpr uint8_t kShuttleThrownState = 2, kShuttleLastSignal = 30;
constexpr int32_t kShuttleGroupSparks = 20;

using ShuttlePairs = std::array<std::array<float, 2>, 4>;
// Each pair holds one colour byte's two ends, low byte first; equal ends such as 255 and 255 keep
// that byte fixed.
constexpr ShuttlePairs kShuttleSparkStart{{{255, 255}, {64, 255}, {0, 0}, {96, 96}}};
constexpr ShuttlePairs kShuttleSparkEnd{{{128, 128}, {32, 128}, {0, 0}, {48, 48}}};
constexpr ShuttlePairs kShuttleGroupColour{{{255, 255}, {128, 255}, {64, 64}, {128, 128}}};

// The event code of a point: its w truncated toward zero; none past the list.
int32_t shuttle_code(std::span<const Ps2Vec> points, uint64_t index) {
    // A w of 3.9 gives code 3, and -0.5 gives 0.
    if (index >= points.size()) return 0;
    return saturating_cast<int32_t>(points[size_t(index)].w.to_host());
}

// Each byte from the low one up: trunc((1 - c) x + c y) of its pair.
uint32_t shuttle_colour(float c, const ShuttlePairs& pairs) {
    // One c serves all four bytes, so the colours lie on a line between two ends. With
    // kShuttleGroupColour and c = 0.5 the bytes are 255, 191 (from 191.5), 64 and 128, which makes
    // 0x8040bfff.
    uint32_t out = 0;
    for (size_t k = 0; k < 4; ++k) {
        const float v = (1.0f - c) * pairs[k][0] + c * pairs[k][1];
        out |= uint32_t{saturating_cast<uint8_t>(v)} << (8 * k);
    }
    return out;
}

float shuttle_rand(ServicesContext& ctx, float a, float b) { return rand_float_host(ctx.seed, a, b); }
// Clears w after the draw, so the result carries only a direction.
Ps2Vec shuttle_direction(ServicesContext& ctx, float a, float b) {
    Ps2Vec d{};
    ps2_rand_direction(ctx.seed, f(a), f(b), d);
    d.w = f(0.0f);
    return d;
}
int32_t shuttle_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

// Writes to the game's path table and not to the caller's list. The ride copies its path anew each
// tick, so the marks are seen from the next tick on, and they still hold when the same path is
// flown again with the table unchanged.
void shuttle_mark_fired(ServicesContext& ctx, int32_t path, uint64_t index) {
    if (path < 0 || size_t(path) >= ctx.game.path_table.size()) return;
    PathPoints& points = ctx.game.path_table[size_t(path)];
    if (index < points.size()) points[size_t(index)].w = f(-1.0f);
    // The first point has no predecessor, and index - 1 would wrap around there.
    if (index > 0 && index - 1 < points.size()) points[size_t(index - 1)].w = f(-1.0f);
}

// Looks up a cuboid number in the shuttle's pvars by event code and sets off a blast at its
// centre. The sound comes first and is heard even when no cuboid is found.
void shuttle_cuboid_blast(ServicesContext& ctx, uint64_t row, int32_t code) {
    moby_play_sound(ctx, kShuttleBlastSound, 0, row);
    // Has to precede the conversion to an unsigned offset.
    if (code < kShuttleLowestCode) return;
    // Code 3 reads the word 12 bytes after kCuboids.
    const uint64_t offset = uint64_t(int64_t{shuttle_pvar::kCuboids} + 4 * int64_t{code});
    // The whole 4-byte word must lie within the pvars.
    if (offset + 4 > ctx.table[row].pvars.size()) return;
    const int32_t cuboid = gadgetbot_reads::pvar_i32(ctx.table, row, offset);
    const formats::LevelShape* shape =
        ctx.game.shared_level_record == nullptr
            ? nullptr
            : formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, cuboid);
    if (shape == nullptr) return;
    const std::array<float, 3> c = formats::shape_centre(*shape);
    // The cuboid's first four floats serve as the drift, so the shape's own data steers the
    // sparks.
    const Ps2Vec drift{f(formats::shape_float(*shape, 0)), f(formats::shape_float(*shape, 4)),
                       f(formats::shape_float(*shape, 8)), f(formats::shape_float(*shape, 12))};
    // A count of 6 gives 6 fire particles and 30 sparks.
    shuttle_blast(ctx, 6.0f, row, {f(c[0]), f(c[1]), f(c[2]), f(0.0f)}, drift, 6);
}

// The twenty sparks about a thrown member.
void shuttle_member_sparks(ServicesContext& ctx, const MobyRecord& member, float spread) {
    for (int32_t k = 0; k < kShuttleGroupSparks; ++k) {
        // Where the spark starts relative to the member; the next draw is its velocity.
        const Ps2Vec offset = shuttle_direction(ctx, 0.0f, spread);
        const Ps2Vec direction = shuttle_direction(ctx, 0.0f, 0.6666667f);
        const float e1 = shuttle_rand(ctx, 2.0f, 1.0f), e2 = shuttle_rand(ctx, 2.0f, 1.0f);
        const float c1 = shuttle_rand(ctx, 0.0f, 1.0f), c2 = shuttle_rand(ctx, 0.0f, 1.0f);
        const float c3 = shuttle_rand(ctx, 0.0f, 1.0f);
        const float j1 = shuttle_rand(ctx, -0.2f, 0.2f), j2 = shuttle_rand(ctx, -0.2f, 0.2f);
        Type02Params r;
        const Ps2Vec& p = member.position;
        r.position = {f(h(p.x) + h(offset.x)), f(h(p.y) + h(offset.y)), f(h(p.z) + h(offset.z)), p.w};
        r.velocity = {direction.x, direction.y, direction.z};
        r.start_size = f(e1);
        r.end_velocity = {f(0.0f), f(0.0f), f(0.0f)};
        r.end_size = f(e2);
        r.start_colour = shuttle_colour(c1, kShuttleGroupColour);
        r.end_colour = shuttle_colour(c2, kShuttleGroupColour);
        // The draw from 0 to 1 plus 1 is truncated, so this is 1 unless the draw reaches 1 itself.
        // The two times below come to about 192 to 288.
        r.time_a = saturating_cast<int32_t>(c3 + 1.0f);
        r.time_b = saturating_cast<int32_t>((j1 + 1.0f) * 240.0f);
        r.time_c = saturating_cast<int32_t>((j2 + 1.0f) * 240.0f);
        r.options = int32_t{kShuttleGroupSprite};
        const auto [spawned, slot] = spawn_particle_type02_at(ctx, r);
        // The layer byte can only be set on a particle that was really spawned and whose slot is
        // known.
        if (spawned && slot && ctx.particles != nullptr)
            qz::at(ctx.particles->particles, *slot).set_u8(9, kShuttleSparkLayer);
    }
}

// Blows a moby group apart in two passes. The first sets off a blast at each member and gathers
// the centre and the largest radius; the second needs both to give each member its speed away from
// the centre.
void shuttle_group_event(ServicesContext& ctx, uint64_t row) {
    moby_play_sound(ctx, kShuttleGroupSound, 0, row);
    // The flash sits at a fixed place in the level, whatever the craft's position, and appears
    // even when the group is missing.
    spawn_class1898(ctx, {f(426.0f), f(189.75f), f(173.07f), f(0.0f)}, shuttle_frames(ctx, 25),
                    wrapping_cast<int32_t>(kShuttleFlashColour), int32_t{kShuttleFlashWord});
    const int32_t group = gadgetbot_reads::pvar_i32(ctx.table, row, shuttle_pvar::kEventGroup);
    const auto& groups = ctx.game.groups.groups;
    if (group < 0 || size_t(group) >= groups.size() || !groups[size_t(group)]) return;
    const std::vector<uint64_t> members = member_slots_masked(*groups[size_t(group)], ctx.table);
    // An empty list would lead to a division by zero below and to back() on an empty vector.
    if (members.empty()) return;

    float sx = 0.0f, sy = 0.0f, sz = 0.0f, largest = 0.0f;
    for (const uint64_t m : members) {
        const Ps2Vec drift = shuttle_direction(ctx, 1.0f, 2.0f);
        shuttle_blast(ctx, 30.0f, row, ctx.table[m].position, drift, 1);
        const MobyRecord& member = ctx.table[m];
        sx += h(member.position.x);
        sy += h(member.position.y);
        sz += h(member.position.z);
        const float r = h(member.bounds.w);
        if (r > largest) largest = r;
    }
    const float inv = 1.0f / float(members.size());
    const float cx = sx * inv, cy = sy * inv, cz = sz * inv;

    for (const uint64_t m : members) {
        const MobyRecord& member = ctx.table[m];
        const float r = h(member.bounds.w);
        float vx = h(member.position.x) - cx, vy = h(member.position.y) - cy, vz = h(member.position.z) - cz;
        const float v2 = (vx * vx + vy * vy) + vz * vz;
        // Smaller members fly faster: half the largest radius gives -0.5 * -0.5 + 0.5 = 0.75. A
        // member exactly at the centre has no direction to fly in and gets zero velocity instead
        // of a division by zero.
        if (v2 != 0.0f) {
            // From 0.5 a tick (the largest) to 1.0; all at 0.5 when every
            // member is of radius 0.
            const float speed = largest == 0.0f ? 0.5f : (r - largest) / largest * -0.016666668f * 30.0f + 0.5f;
            const float len = host::sqrt_f32(v2);
            // Dividing by the length leaves a vector as long as the speed: (3, 4, 0) at 0.5
            // becomes (0.3, 0.4, 0).
            vx = vx * speed / len;
            vy = vy * speed / len;
            vz = vz * speed / len;
        } else {
            vx = vy = vz = 0.0f;
        }
        const Ps2Vec spin = shuttle_direction(ctx, 0.0043633236f, 0.0014544411f);
        shuttle_fling_member(ctx, m, {f(vx), f(vy), f(vz), f(6.0f)}, spin);
        // The factor is 1/2048, so a bounds radius of 2048 spreads the sparks by 1.
        shuttle_member_sparks(ctx, ctx.table[m], r * 0.00048828125f);
    }
    // Only the last member of the list gets this value.
    ctx.table[members.back()].scene_state = kShuttleLastSignal;
}

}  // namespace

// Called on every tick of a ride, so the same index comes in many times; the marks are what limit
// an event to one firing.
void shuttle_path_event(ServicesContext& ctx, uint64_t row, int32_t path, std::span<const Ps2Vec> points,
                        uint64_t index) {
    // Both codes are read before the points are marked.
    const int32_t now = shuttle_code(points, index);
    const int32_t before = index > 0 ? shuttle_code(points, index - 1) : kShuttleFired;
    // The bitwise and of two signed numbers is negative only when both are: -1 & -1 stops here,
    // while 3 & -1 is 3 and goes on.
    if ((now & before) < 0) return;
    shuttle_mark_fired(ctx, path, index);
    // With now = 3 and before = -1 the blast uses cuboid word 3. The group event also answers to
    // the point just passed, so a tick that skips over its point by one still sets it off. Codes
    // 8, 9 and those above 10 have no effect of their own.
    if (now < 8 && before < 8) {
        shuttle_cuboid_blast(ctx, row, now);
    } else if (now == kShuttleGroupEvent || before == kShuttleGroupEvent) {
        shuttle_group_event(ctx, row);
    }
}

// Builds one explosion effect, count fire particles and five times as many sparks. The size scales
// the particles but not the number of them.
void shuttle_blast(ServicesContext& ctx, float size, uint64_t row, const Ps2Vec& position, const Ps2Vec& drift,
                   int32_t count) {
    spawn_explosion_fx(ctx, explosion_records::kFxStandard, 2.0f, 13.0f, row, position, -1);
    for (int32_t k = 0; k < count; ++k) {
        // Two separate draws, so the two colours of a fire particle are picked independently, each
        // from six entries.
        const uint32_t u1 = rand_next(ctx.seed), u2 = rand_next(ctx.seed);
        const int32_t life1 = ps2_rand_range(ctx.seed, shuttle_frames(ctx, 15), shuttle_frames(ctx, 20));
        const int32_t life2 = ps2_rand_range(ctx.seed, shuttle_frames(ctx, 25), shuttle_frames(ctx, 30));
        const uint32_t c1 = at(at(kFireColours, 0), size_t{rand_field15(u1) % 6});
        const uint32_t c2 = at(at(kFireColours, 1), size_t{rand_field15(u2) % 6});
        spawn_particle_type11(ctx, f(size * 400000.0f), f(size * 0.16666667f), position, drift,
                              {wrapping_cast<int32_t>(c1), wrapping_cast<int32_t>(c2), life1, life2, 0, 0});
    }
    const float dx = h(drift.x), dy = h(drift.y), dz = h(drift.z);
    for (int32_t k = 0; k < 5 * count; ++k) {
        const Ps2Vec offset = shuttle_direction(ctx, 0.0f, 1.0f);
        const Ps2Vec d1 = shuttle_direction(ctx, 0.0f, 0.9f);
        const float s1 = shuttle_rand(ctx, 0.0f, 30.0f);
        const Ps2Vec d2 = shuttle_direction(ctx, 0.0f, 0.9f);
        const float s2 = shuttle_rand(ctx, 0.0f, 10.0f);
        const float k1 = shuttle_rand(ctx, 0.05f, 0.1f), k2 = shuttle_rand(ctx, 0.025f, 0.05f);
        const float c1 = shuttle_rand(ctx, 0.0f, 1.0f), c2 = shuttle_rand(ctx, 0.0f, 1.0f);
        const float l1 = shuttle_rand(ctx, 20.0f, 40.0f), l2 = shuttle_rand(ctx, 60.0f, 72.0f);
        const float l3 = shuttle_rand(ctx, 203.2f, 254.0f);
        // Speeds drawn up to 30 and 10 become at most 0.5 and about 0.17, so sparks mostly slow
        // down over their life. The drift is added before this scaling and so shrinks with it.
        const float a1 = s1 / 60.0f, a2 = s2 / 60.0f;
        Type02Params r;
        r.position = {f(h(position.x) + h(offset.x)), f(h(position.y) + h(offset.y)),
                      f(h(position.z) + h(offset.z)), position.w};
        r.velocity = {f(a1 * (h(d1.x) + dx)), f(a1 * (h(d1.y) + dy)), f(a1 * (h(d1.z) + dz))};
        // At size 6 a spark starts at 0.3 to 0.6 and ends at 0.15 to 0.3.
        r.start_size = f(k1 * size);
        r.end_velocity = {f(a2 * (h(d2.x) + dx)), f(a2 * (h(d2.y) + dy)), f(a2 * (h(d2.z) + dz))};
        r.end_size = f(k2 * size);
        r.start_colour = shuttle_colour(c1, kShuttleSparkStart);
        r.end_colour = shuttle_colour(c2, kShuttleSparkEnd);
        r.time_a = saturating_cast<int32_t>(l1);
        r.time_b = saturating_cast<int32_t>(l2);
        r.time_c = saturating_cast<int32_t>(l3);
        r.options = int32_t{kShuttleBlastSprite};
        spawn_particle_type02(ctx, r);
    }
}

// Replaces the first 32 bytes of the member's pvars with two 16-byte vectors, velocity then spin.
// The block is extended first so that both writes fit.
void shuttle_fling_member(ServicesContext& ctx, uint64_t row, const Ps2Vec& velocity, const Ps2Vec& spin) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, 32);
    t[row].state = kShuttleThrownState;
    pvar_write_vec4(t, row, 0x00, velocity);
    pvar_write_vec4(t, row, 0x10, spin);
}

}  // namespace qz::game
