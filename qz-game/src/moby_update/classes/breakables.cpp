/*
 * Breaks destructible mobys by a table and provides two related effects: points scattered through
 * a class's debris shapes, and water splashes. The update waits for a live, positive hit and
 * breaks the moby one tick later. Breaking looks up the table row for its entry, drops bolts,
 * spawns pieces and perhaps a replacement, and only then despawns the moby, since the earlier
 * steps read its record. The scatter weighs each shape by volume, picks shapes by that weight and
 * samples a point in the chosen one. All randomness comes from the shared seed, so the order and
 * number of draws matter.
 */
#include "qz-game/src/moby_update/classes/breakables.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/creature/debris.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;

// The first value is the kind that brk_actions_run switches on: 0 for a single piece, 1 for a ring
// of four, 2 for a debris set. The fields a kind does not use stay zero.
constexpr BreakAction one(uint16_t cls) { return {0, cls, 0, 0, 0, 0, 0}; }
constexpr BreakAction ring(uint16_t cls) { return {1, cls, 0, 0, 0, 0, 0}; }
constexpr BreakAction set(uint16_t cls, uint16_t debris, uint32_t count, uint32_t with, uint32_t max, uint32_t mode) {
    return {2, cls, debris, count, with, max, mode};
}

// One flat list for all rows of kBreakables, which name their part by start and length. Adding a
// class in the middle shifts the start of every later row.
constexpr uint16_t kBrkClasses[] = {754,  1813, 1819, 817,  1827, 1834, 1655, 1660, 1664, 1650, 1663,
                                    1677, 1686, 1844, 1849, 1855, 1856, 1859, 1862, 800,  1873, 1876};
// Flat like the class list. The number behind each group is the table row that uses it; row 15 has
// no group because its slice is empty.
constexpr BreakAction kBrkActions[] = {
    ring(1817),                                                    // 0
    one(1815),                                                     // 1
    set(1821, 1821, 1, 1, 5, 2),                                   // 2
    one(1831), one(1832), one(1833),                               // 3
    set(1829, 1829, 1, 1, 1, 2),                                   // 4
    set(1836, 1836, 1, 1, 1, 2),                                   // 5
    one(1657), one(1658), one(1659),                               // 6
    one(1662), one(1662),                                          // 7
    one(1666), one(1666),                                          // 8
    one(1652), one(1653), one(1654),                               // 9
    one(1678), one(1679), one(1680),                               // 10
    one(1688), one(1689), one(1690),                               // 11
    set(1846, 1847, 1, 1, 1, 2),                                   // 12
    set(1851, 1851, 1, 1, 7, 2),                                   // 13
    set(1858, 1858, 1, 1, 11, 2),                                  // 14
    set(1861, 1861, 1, 1, 11, 2),                                  // 16
    set(1864, 1864, 1, 1, 11, 2),                                  // 17
    set(1870, 1870, 1, 1, 11, 2),                                  // 18
    set(1875, 1875, 1, 1, 11, 2), set(1878, 1878, 1, 1, 1, 2),     // 19
    one(1875), set(1878, 1878, 1, 1, 1, 2),                        // 20
};

// The slices point into arrays that live as long as the program, so the table rows can keep them
// without owning anything.
constexpr std::span<const uint16_t> brk_classes(size_t first, size_t n) {
    return std::span<const uint16_t>(kBrkClasses).subspan(first, n);
}
constexpr std::span<const BreakAction> brk_actions(size_t first, size_t n) {
    return std::span<const BreakAction>(kBrkActions).subspan(first, n);
}

// A row's place is the entry number given to the update, so rows cannot be reordered on their own.
// Row 10 shows a slice of two: it covers classes 1663 and 1677 with the same pieces.
const BreakableEntry kBreakables[kBreakableEntries] = {
    {brk_classes(0, 1), brk_actions(0, 1), 1, 0x2fd9a0, 1, 1816, 0},
    {brk_classes(1, 1), brk_actions(1, 1), 1, 0x30d0f0, 1, 1816, 0},
    {brk_classes(2, 1), brk_actions(2, 1), 2, 0x2f1f60, 1, 1820, 0},
    {brk_classes(3, 1), brk_actions(3, 3), 3, 0x2d3cd8, 0, 0, 0},
    {brk_classes(4, 1), brk_actions(6, 1), 3, 0x2e2948, 1, 1828, 0},
    {brk_classes(5, 1), brk_actions(7, 1), 4, 0x2e79a8, 1, 1835, 0},
    {brk_classes(6, 1), brk_actions(8, 3), 6, 0x309860, 2, 1656, 0},
    {brk_classes(7, 1), brk_actions(11, 2), 6, 0x309e08, 2, 1661, 0},
    {brk_classes(8, 1), brk_actions(13, 2), 6, 0x309fa8, 2, 1665, 0},
    {brk_classes(9, 1), brk_actions(15, 3), 7, 0x31f3d8, 2, 1651, 0},
    {brk_classes(10, 2), brk_actions(18, 3), 7, 0x31f5b0, 2, 1677, 0},
    {brk_classes(12, 1), brk_actions(21, 3), 7, 0x31f780, 0, 0, 0},
    {brk_classes(13, 1), brk_actions(24, 1), 8, 0x30bc00, 1, 1845, 0},
    {brk_classes(14, 1), brk_actions(25, 1), 9, 0x30a678, 1, 1850, 0},
    {brk_classes(15, 1), brk_actions(26, 1), 10, 0x2eb6f0, 0, 0, 0},
    {brk_classes(16, 1), brk_actions(27, 0), 10, 0x2eb7e0, 1, 1857, 0},
    {brk_classes(17, 1), brk_actions(27, 1), 11, 0x31d7d8, 1, 1860, 0},
    {brk_classes(18, 1), brk_actions(28, 1), 12, 0x30b6c8, 1, 1863, 0},
    {brk_classes(19, 1), brk_actions(29, 1), 16, 0x2d6740, 0, 0, 1},
    {brk_classes(20, 1), brk_actions(30, 2), 17, 0x2f5260, 1, 1874, 1},
    {brk_classes(21, 1), brk_actions(32, 2), 17, 0x2f5390, 1, 1877, 1},
};

// An infinity or NaN as the largest finite value of its sign.
float brk_finite(float x) { return h(formats::ps2_to_ieee(f(x))); }

// Damage that counts: a word with a non-zero exponent and the sign clear.
bool brk_positive(Ps2Float damage) {
    // Tested on the bits, so a word with the highest exponent counts as a large damage and not as
    // an infinity or NaN. 0x3f800000 passes; 0x80000000 and 0x00000001 do not.
    return (damage.bits & 0x80000000u) == 0 && (damage.bits & 0x7f800000u) != 0;
}

// The live-hit bits of a damage record's flags.
constexpr uint32_t kBrkLiveHit = 0x1830000u | 0x330000u;

struct BrkHit {
    bool hit = false;
    Ps2Float damage{};
};

// Finds the damage record that currently applies to the moby. No record gives an empty result. A
// record without any live-hit bit also detaches the moby from it by setting its damage slot to
// 255.
BrkHit brk_read_hit(ServicesContext& ctx, uint64_t slot) {
    BrkHit r;
    const std::optional<uint8_t> e = damage_current_entry(ctx.table, ctx.game.damage_table, slot);
    if (!e) return r;
    const DamageRecord& rec = at(ctx.game.damage_table.records, *e);
    if ((wrapping_cast<uint32_t>(rec.hit_kind) & kBrkLiveHit) == 0) {
        ctx.table[slot].damage_slot = 255;
        return r;
    }
    // A record of source kind 2 still hands over its strength but is not a hit, so callers must
    // test the flag and not the damage alone.
    r.hit = rec.source_kind != 2;
    r.damage = rec.strength;
    return r;
}

// The breakable's scale over its class's template scale: 1 when the class
// has no template (or a template scale of 0), which would divide by zero.
float brk_piece_scale(ServicesContext& ctx, uint64_t slot) {
    const MobyRecord& m = ctx.table[slot];
    const auto tpl = ctx.classes.class_spawn_template(m.class_id);
    const float t = tpl ? brk_finite(tpl->scale.to_host()) : 0.0f;
    // Example: a scale of 0.5 over a template scale of 0.25 gives 2, which puts the ring's pieces
    // 1.14 out and 2.4 up.
    if (t == 0.0f) return 1.0f;
    return m.scale.to_host() / t;
}

void brk_piece(ServicesContext& ctx, uint64_t slot, uint16_t cls, const Ps2Vec& position, const Ps2Vec& rotation) {
    spawn_moby_at_spread(ctx, slot, cls, position, rotation, 0, 0);
}

// Four pieces about the breakable, 0.57 P out and 1.2 P up, at quarter turns
// (the tiny offsets are 0.57 times the single cosine or sine of a right angle).
void brk_ring(ServicesContext& ctx, uint64_t slot, uint16_t cls, float p) {
    struct Piece {
        float dx, dy, heading;
    };
    // The pieces lie toward -x, -y, +x and +y. Their headings are 50, 140, 230 and 320 degrees,
    // with the last two stored as -130 and -40 to stay within half a turn.
    static constexpr Piece kPieces[4] = {{-0.57f, -0.0f, 0.8726646f},
                                         {2.4915492e-8f, -0.57f, 2.4434609f},
                                         {0.57f, 4.9830984e-8f, -2.268928f},
                                         {-6.797182e-9f, 0.57f, -0.698132f}};
    // Copied once before the spawns, so all four pieces are placed around the same spot.
    const Ps2Vec spot = ctx.table[slot].position;
    const float x = spot.x.to_host(), y = spot.y.to_host(), z = spot.z.to_host();
    for (const Piece& q : kPieces) {
        const Ps2Vec position{f(x + q.dx * p), f(y + q.dy * p), f(z + 1.2f * p), spot.w};
        brk_piece(ctx, slot, cls, position, {f(0.0f), f(0.0f), f(q.heading), f(0.0f)});
    }
}

// Runs a row's actions in table order. They read the breakable's own record for place and
// rotation, so it must still be there. An unknown kind is passed over.
void brk_actions_run(ServicesContext& ctx, uint64_t slot, const BreakableEntry& e, float p) {
    for (const BreakAction& a : e.actions) {
        switch (a.kind) {
            case 0: brk_piece(ctx, slot, a.class_id, ctx.table[slot].position, ctx.table[slot].rotation); break;
            case 1: brk_ring(ctx, slot, a.class_id, p); break;
            case 2:
                spawn_debris_set(ctx, slot, wrapping_cast<int16_t>(a.class_id), wrapping_cast<int32_t>(a.count),
                                 a.debris_class, wrapping_cast<int32_t>(a.with_points),
                                 wrapping_cast<int32_t>(a.max_points), a.mode == 2);
                break;
            default: break;
        }
    }
}

// Puts another moby in the breakable's place, taking over position, rotation, render word and
// colour. If none can be made, the break simply goes on without a replacement.
void brk_replace(ServicesContext& ctx, uint64_t slot, const BreakableEntry& e, float p) {
    const SlotSpawn s = spawn_moby(ctx, e.replace_class);
    if (!s.taken) return;
    const MobyRecord old = ctx.table[slot];
    MobyRecord& n = ctx.table[s.slot];
    n.spawn_mark = 255;
    n.always_active = 1;
    n.position = old.position;
    n.rotation = old.rotation;
    n.render_word = old.render_word;
    n.colour = old.colour;
    // Mode 1 also carries the breakable's relative size over and clears the activation distance
    // and the flags. In any other mode the new moby keeps what its spawn gave it.
    if (e.replace_mode == 1) {
        n.scale = f(p * n.scale.to_host());
        n.activation_distance = 0;
        n.flags = 0;
    }
    // Has to follow the position copy, so that the grid is refreshed for the place the moby really
    // takes.
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, s.slot);
}

void brk_break(ServicesContext& ctx, uint64_t slot, uint8_t entry) {
    const BreakableEntry& e = breakable_entry(entry);
    push_moby_event(ctx, 0, 0, slot);
    if (e.on_destroyed != 0) moby_on_destroyed(ctx, slot, 0, -1);
    const Ps2Vec m = ctx.table[slot].position;
    // Only the horizontal distance counts; a hero far above still counts as near. The hero's
    // coordinates are made finite first, so an infinity or NaN there does not reach the distance.
    const float dx = brk_finite(ctx.hero.position.x.to_host()) - m.x.to_host();
    const float dy = brk_finite(ctx.hero.position.y.to_host()) - m.y.to_host();
    const float d = host::sqrt_f32(dx * dx + dy * dy);
    // Offsets of 3 and 4 give a distance of 5 and pass 2; at exactly 7 or beyond it passes 0.
    moby_routines(ctx).neighbours->drop_bolts(ctx, slot, 4, 7, d < 7.0f ? 2 : 0, -1);
    const float p = brk_piece_scale(ctx, slot);
    if (entry != 15) brk_actions_run(ctx, slot, e, p);
    if (e.replace_mode != 0) brk_replace(ctx, slot, e, p);
    // Last, because the drops, the pieces and the replacement all read this slot.
    despawn_moby(ctx, slot);
}

// ---- Debris points -----------------------------------------------------------

// The class's debris entry as the scatter reads it: kinds 0, 1 and 3 take
// their radius from the offset's fourth lane, kinds 2 and 4 the radius field;
// the offset is the centre, the cylinder's height the index word read as a
// float. Joints are the moby's posed joints when the entry counts any, else
// every joint is the origin, as is a joint past the pose.
struct BrkShape {
    // Refers to a primitive of the record held by breakable_debris_for_class, so a BrkShape must
    // not be kept after that call.
    const DebrisPrimitive* shape = nullptr;
    float volume = 0.0f;
};

float brk_second_radius(const DebrisPrimitive& p) { return p.offset[3]; }
float brk_height(const DebrisPrimitive& p) { return std::bit_cast<float>(p.index); }

std::array<float, 3> brk_joint(const std::vector<Ps2Vec>& joints, int64_t index) {
    if (index < 0 || static_cast<uint64_t>(index) >= joints.size()) return {0.0f, 0.0f, 0.0f};
    const Ps2Vec& j = joints[static_cast<size_t>(index)];
    return {j.x.to_host(), j.y.to_host(), j.z.to_host()};
}
// The tube's ends: the low half of the index (bit 15: the origin) and the
// high half (negative: the origin). A sphere's joint is the whole index.
std::array<float, 3> brk_first_joint(const std::vector<Ps2Vec>& joints, const DebrisPrimitive& p) {
    // An index word of 0x00050003 gives joint 3 here and joint 5 for the other end; 0xffff8000
    // gives the origin for both.
    const uint32_t j = p.index & 0xffffu;
    return (j & 0x8000u) != 0 ? std::array<float, 3>{0.0f, 0.0f, 0.0f} : brk_joint(joints, j);
}
std::array<float, 3> brk_second_joint(const std::vector<Ps2Vec>& joints, const DebrisPrimitive& p) {
    return brk_joint(joints, std::bit_cast<int16_t>(static_cast<uint16_t>(p.index >> 16)));
}
std::array<float, 3> brk_sphere_joint(const std::vector<Ps2Vec>& joints, const DebrisPrimitive& p) {
    return brk_joint(joints, std::bit_cast<int32_t>(p.index));
}

// A random offset inside the ball of radius r: three draws, again while the
// offset lies outside. A zero, negative or non-finite radius, or one whose
// square is zero or infinite, may never be met: after a failed try with such
// a radius the offset is zero.
std::array<float, 3> brk_ball_offset(ServicesContext& ctx, float r) {
    // A point drawn in the cube falls inside the ball about 52 times in 100, so the number of
    // draws varies from call to call. The radius is judged once up front: an unsuitable one still
    // uses three draws but can never keep the loop running.
    const float limit = r * r;
    const bool sound = r > 0.0f && std::isfinite(r) && limit > 0.0f && std::isfinite(limit);
    for (;;) {
        const float x = rand_float_host(ctx.seed, -r, r);
        const float y = rand_float_host(ctx.seed, -r, r);
        const float z = rand_float_host(ctx.seed, -r, r);
        if (x * x + y * y + z * z < limit) return {x, y, z};
        if (!sound) return {0.0f, 0.0f, 0.0f};
    }
}

float brk_lane(const Ps2Vec& v, size_t i) { return (i == 0 ? v.x : i == 1 ? v.y : v.z).to_host(); }

// Turns a local point by the matrix, whose words 0, 4 and 8 start the three axes, and then adds
// the record's position. The matrix's own last row is not read.
std::array<float, 3> brk_through_matrix(const MobyRecord& m, const std::array<float, 3>& p) {
    std::array<float, 3> out{};
    for (size_t i = 0; i < 3; ++i)
        out[i] = p[0] * m.matrix[i].to_host() + p[1] * m.matrix[4 + i].to_host() + p[2] * m.matrix[8 + i].to_host() +
                 brk_lane(m.position, i);
    return out;
}

// The result is used as a weight: the sum sets how many points are made, and each share how often
// its shape is picked. Changing a constant therefore shifts both. A sphere of radius 1024 at scale
// 2 has r = 2 and weighs 4.1887903 * 8, about 33.5.
float brk_volume(const DebrisPrimitive& s, const std::vector<Ps2Vec>& joints, float scale, float c) {
    switch (s.kind) {
        case 3: {
            const float r = brk_second_radius(s) * c;
            return brk_height(s) * scale / 1024.0f * (1.5707964f * r * r) + 4.187743f * r * r * r;
        }
        case 4: {
            const std::array<float, 3> a = brk_first_joint(joints, s), b = brk_second_joint(joints, s);
            const float dx = (b[0] - a[0]) * c, dy = (b[1] - a[1]) * c, dz = (b[2] - a[2]) * c;
            const float rc = s.radius * c;
            return 1.5707964f * (rc * rc) * host::sqrt_f32(dx * dx + dy * dy + dz * dz);
        }
        case 0:
        case 1:
        case 2: {
            const float r = (s.kind == 2 ? s.radius : brk_second_radius(s)) * c;
            return 4.1887903f * (r * r * r);
        }
        // An unknown kind weighs nothing, so it adds no points of its own.
        default: return 0.0f;
    }
}

std::array<float, 4> brk_sample(ServicesContext& ctx, const MobyRecord& m, const DebrisPrimitive& s,
                                const std::vector<Ps2Vec>& joints, float c) {
    const float w = m.position.w.to_host();
    if (s.kind == 3) {
        const float rc = brk_second_radius(s) * c;
        const float u = rand_float_host(ctx.seed, 0.0f, rc * rc);
        const float hh = rand_float_host(ctx.seed, 0.0f, brk_height(s) * c);
        const float a = ps2_rand_angle(ctx.seed).to_host();
        // The draw is over the squared radius, so the root spreads points evenly over the disc. A
        // quarter of the squared radius gives half the radius, and that inner disc holds a quarter
        // of the area.
        const float root = host::sqrt_f32(u);
        // This kind is placed along the world axes, without the moby's matrix, so a turned moby
        // does not turn its cylinder. The other kinds go through the matrix below.
        const float x = m.position.x.to_host() + s.offset[0] * c + host::cos_f32(a) * root;
        const float y = m.position.y.to_host() + s.offset[1] * c + host::sin_f32(a) * root;
        const float z = m.position.z.to_host() + hh + s.offset[2] * c;
        return {x, y, z, w};
    }
    std::array<float, 3> local{};
    float radius = 0.0f;
    if (s.kind == 4) {
        const std::array<float, 3> a = brk_first_joint(joints, s), b = brk_second_joint(joints, s);
        const float t = rand_float_host(ctx.seed, 0.0f, 1.0f);
        // A random point on the line between the two joints; the ball offset added later gives the
        // tube its thickness and rounds its ends.
        for (size_t i = 0; i < 3; ++i) local[i] = a[i] * c + (b[i] * c - a[i] * c) * t;
        radius = s.radius * c;
    } else {
        std::array<float, 3> centre{s.offset[0], s.offset[1], s.offset[2]};
        if (s.kind == 2) {
            const std::array<float, 3> j = brk_sphere_joint(joints, s);
            // The joint is added before scaling, because it is in the same model units as the
            // offset.
            for (size_t i = 0; i < 3; ++i) centre[i] = centre[i] + j[i];
        }
        for (size_t i = 0; i < 3; ++i) local[i] = centre[i] * c;
        radius = (s.kind == 2 ? s.radius : brk_second_radius(s)) * c;
    }
    const std::array<float, 3> off = brk_ball_offset(ctx, radius);
    for (size_t i = 0; i < 3; ++i) local[i] = local[i] + off[i];
    const std::array<float, 3> world = brk_through_matrix(m, local);
    return {world[0], world[1], world[2], w};
}

// ---- Splash ------------------------------------------------------------------

void brk_spawn_droplet(ServicesContext& ctx, const Type64Record& record) {
    particle_type_count(ctx.game, 64);
    if (ctx.particles == nullptr) {
        // Without a particle system one draw is made and dropped, so the seed still moves on for
        // each droplet.
        rand_float_host(ctx.seed, 0.0f, 255.0f);
        return;
    }
    if (!moby_routines(ctx).particles->particle_type64_spawn(*ctx.particles, ctx.seed, record))
        particle_spawn_failed(ctx.game);
}

int32_t brk_splash_texture(const ServicesContext& ctx) {
    // Three outcomes: -1 without a particle system, 0 when the texture table or the slot is
    // absent, else the slot found.
    if (ctx.particles == nullptr) return -1;
    if (!ctx.particles->texture_table) return 0;
    return formats::fx_texture_slot(*ctx.particles->texture_table, 11).value_or(0);
}

float brk_probe_height(ServicesContext& ctx, const Ps2Vec& from, const Ps2Vec& to, uint32_t flags) {
    const CollisionResult hit = collision_segment_query(ctx, from, to, flags, 0, 0);
    // A miss reports height 0, the same as ground at that height, so callers cannot tell the two
    // apart.
    if (hit.kind == kHitNone) return 0.0f;
    return brk_finite(hit.point.z.to_host());
}

}  // namespace

const BreakableEntry& breakable_entry(uint8_t entry) { return at(kBreakables, entry); }

void breakables_update(ServicesContext& ctx, uint64_t slot, uint8_t entry) {
    // The result is dropped: the entry number is looked up in every state, before anything is
    // changed, and not only when the moby breaks.
    static_cast<void>(breakable_entry(entry));
    // Read in every state, so a record without live bits is detached even when the state below
    // ignores hits.
    const BrkHit hit = brk_read_hit(ctx, slot);
    MobyRecord& m = ctx.table[slot];
    switch (m.state) {
        case 0: m.state = 1; break;
        case 1:
            // The break itself waits for the next update. A hit that arrives during state 0 does
            // not move the moby to state 2.
            if (hit.hit && brk_positive(hit.damage)) m.state = 2;
            break;
        case 2: brk_break(ctx, slot, entry); break;
        default: break;
    }
}

// Returns up to max_points world positions inside the shapes chosen by the mask, about density
// times their total volume. Classes without a debris entry give an empty list, and so does a count
// of zero or less; neither uses a random draw.
std::vector<Ps2Vec> breakable_debris_for_class(ServicesContext& ctx, uint64_t slot, float density,
                                               int32_t max_points, uint32_t shape_mask) {
    std::vector<Ps2Vec> points;
    const MobyRecord& m = ctx.table[slot];
    if (!ctx.game.debris_table) return points;
    const auto found = ctx.game.debris_table->find(m.class_id);
    if (found == ctx.game.debris_table->end()) return points;
    const DebrisRecord entry = found->second;
    std::vector<Ps2Vec> joints;
    // Joints are posed only when the entry counts any. Otherwise the list stays empty and every
    // joint lookup falls back to the origin.
    if (entry.joint_count != 0) {
        const formats::MobyFrame* snapshot = nullptr;
        if (slot < ctx.game.class_anim_slots.size() && ctx.game.class_anim_slots[slot])
            snapshot = &*ctx.game.class_anim_slots[slot];
        joints = pose_joint_positions(ctx.classes.class_data(m.class_id), m.anim, snapshot, entry.joint_count);
    }
    const float scale = m.scale.to_host();
    // Model units run 1024 to one world unit, and the moby's scale is folded into the same factor.
    const float c = scale / 1024.0f;
    std::vector<BrkShape> counted;
    float total = 0.0f;
    for (size_t j = 0; j < entry.primitives.size(); ++j) {
        const DebrisPrimitive& s = entry.primitives[j];
        // The index test keeps the shift within the mask's 32 bits, so shapes from the 33rd on
        // never scatter.
        if (j < 32 && (shape_mask >> j & 1u) != 0 && (s.shape_flags & debris_shape::kScatters) != 0) {
            const float v = brk_volume(s, joints, scale, c);
            counted.push_back({&s, v});
            total = total + v;
        }
        // Tested after the shape was handled, so the one marked last is still counted, and the
        // walk ends there even if it was masked out.
        if ((s.shape_flags & debris_shape::kLast) != 0) break;
    }
    // Adding a half rounds to the nearest count: a density of 0.5 over a volume of 9 gives 4.5 +
    // 0.5 = 5. The cast saturates, so a huge product cannot overflow before max_points cuts it.
    const int32_t wanted = saturating_cast<int32_t>(density * total + 0.5f);
    const int32_t n = std::min(max_points, wanted);
    if (n <= 0 || counted.empty()) return points;
    points.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        float left = rand_float_host(ctx.seed, 0.0f, total);
        // The last shape is the fallback for when rounding leaves the walk below without a match.
        const BrkShape* pick = &counted.back();
        for (const BrkShape& s : counted) {
            // With volumes 2, 3 and 5, a draw of 4 passes the first shape, leaves 2, and stops at
            // the second because 3 is more than 2.
            if (s.volume > left) {
                pick = &s;
                break;
            }
            left = left - s.volume;
        }
        const std::array<float, 4> p = brk_sample(ctx, ctx.table[slot], *pick->shape, joints, c);
        points.push_back({f(p[0]), f(p[1]), f(p[2]), f(p[3])});
    }
    return points;
}

// Looks down the same line twice with different query flags and compares the two heights. They
// must differ, and the first may lie less than 1.2 above the second: 10 over 9.5 splashes at 10,
// 10 over 8 does not. Two misses both read 0 and give no splash.
void splash_check(ServicesContext& ctx, uint64_t slot) {
    const Ps2Vec p = ctx.table[slot].position;
    const Ps2Float x = formats::ps2_flush_zero(p.x), y = formats::ps2_flush_zero(p.y),
                   w = formats::ps2_flush_zero(p.w);
    const Ps2Vec start{x, y, formats::ps2_add(f(p.z.to_host() + 3.5f), f(0.5f)), w};
    const Ps2Vec end{x, y, f(0.01f), w};
    const float h1 = brk_probe_height(ctx, start, end, 2);
    const float h2 = brk_probe_height(ctx, start, end, 34);
    if (h1 != h2 && h1 - h2 < 1.2f) splash_burst(ctx, {x, y, p.z, w}, h1, kSplashSmall);
}

// Makes the number of droplets given in the parameters and then 20 larger particles. The height
// comes from hh alone; the point's own height is not used.
void splash_burst(ServicesContext& ctx, const Ps2Vec& point, float hh, const SplashParams& params) {
    const float x = point.x.to_host(), y = point.y.to_host();
    const Ps2Float w = point.w;
    for (uint64_t i = 0; i < params.droplets; ++i) {
        const float vx = rand_float_host(ctx.seed, -0.0125f, 0.0125f);
        const float vy = rand_float_host(ctx.seed, -0.0125f, 0.0125f);
        const float vz0 = rand_float_host(ctx.seed, 1.0f / 15.0f, params.rise / 60.0f);
        const float r = rand_float_host(ctx.seed, 0.0f, 0.35f);
        const float a = ps2_rand_angle(ctx.seed).to_host();
        const float size = rand_float_host(ctx.seed, params.smallest, params.largest);
        Type64Record d;
        d.size = f(size);
        d.height = f(hh);
        d.fade = f(0.0055555557f);
        d.position = {f(x + r * host::cos_f32(a)), f(y + r * host::sin_f32(a)), f(hh + 0.5f), w};
        // Droplets further from the middle rise more slowly: at the full 0.35 the loss is 0.35 * 8
        // / 60, about 0.047, still below the least upward speed of 1 / 15.
        d.velocity = {f(vx), f(vy), f(vz0 - r * 8.0f / 60.0f)};
        d.velocity_w = f(0.0f);
        d.colour_a = 0x167f6060;
        d.colour_b = 0x007f6060;
        d.counter = 0;
        d.flag = 1;
        brk_spawn_droplet(ctx, d);
    }
    const int32_t texture = brk_splash_texture(ctx);
    const Ps2Float factor = ctx.game.frame_time_factor;
    for (int k = 0; k < 20; ++k) {
        const uint32_t ca = rgba_lerp_ps2(ps2_rand_float(ctx.seed, f(0.25f), f(1.0f)), 0x7f000000, 0x7f7f6060);
        const uint32_t cb = rgba_lerp_ps2(ps2_rand_float(ctx.seed, f(0.5f), f(1.0f)), 0, 0x003f3030);
        const float dx = rand_float_host(ctx.seed, -3.0f, 3.0f);
        const float dy = rand_float_host(ctx.seed, -3.0f, 3.0f);
        const float dz = rand_float_host(ctx.seed, 1.0f / 15.0f, 0.23333335f);
        const float s = rand_float_host(ctx.seed, 1.5f, 3.0f);
        const float length = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
        float hx = 0.0f, hy = 0.0f;
        // Brings the horizontal part to a length of at most s / 60, and the test keeps a zero
        // length from dividing. The vertical draw only enters the length; the rise itself is drawn
        // separately below.
        if (length != 0.0f) {
            hx = dx * (s / 60.0f) / length;
            hy = dy * (s / 60.0f) / length;
        }
        const float vz = rand_float_host(ctx.seed, 3.0f, 6.0f) / 60.0f;
        const float size = rand_float_host(ctx.seed, 31500.0f, 52500.0f);
        const int32_t life = ps2_rand_range(ctx.seed, formats::ps2_scale_frames(factor, 90),
                                            formats::ps2_scale_frames(factor, 150));
        // Floats are passed as their raw bits and the order of the words is fixed by the record. A
        // texture of -1 arrives here as 0xffffffff.
        const ParticleWords record{f(x).bits,    f(y).bits,  f(hh).bits, w.bits,
                                   f(hx).bits,   f(hy).bits, f(vz).bits, 0,
                                   f(size).bits, ca,         cb,         wrapping_cast<uint32_t>(life),
                                   wrapping_cast<uint32_t>(texture), 0xffffffffu, 1, 0};
        spawn_particle_type15(ctx, record);
    }
}

}  // namespace qz::game
