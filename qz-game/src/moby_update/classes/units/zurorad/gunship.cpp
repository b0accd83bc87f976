// The gunships' configurations and parts tables, the per-tick upkeep, the
// first tick that spawns and places the parts, the pinning of the parts and
// the falling parts (the flight states are in gunship_flight.cpp).
#include "qz-game/src/moby_update/classes/units/zurorad/gunship.hpp"

#include <array>
#include <vector>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace gsh = creature_host;
namespace gunp = gunship_pvar;
namespace gpp = gunship_part_pvar;

// Eight hub pieces around a hub part: parent joints 2 to 9, class 443.
template <size_t N>
constexpr void gunship_hub_pieces(std::array<GunshipPartRow, N>& rows, size_t first, uint64_t hub) {
    // The hub is both owner and anchor of its pieces, so it has to come before them in the spawn
    // order; a piece whose anchor is missing is not spawned.
    for (size_t i = 0; i < 8; ++i) rows[first + i] = {hub, hub, 0, 2 + i, 443, 0, 0};
}

// Row 0 stays zero because part 0 is the gunship itself. Parts 1 to 6 are core parts, the hubs 7
// to 9 mid parts and the 24 pieces from 10 on outer parts, in step with the limits 7 and 10 in
// kGunshipConfigs.
constexpr std::array<GunshipPartRow, 34> gunship_large_rows() {
    std::array<GunshipPartRow, 34> r{};
    r[1] = {0, 0, 0, 3, 450, 0, 0};
    r[2] = {0, 0, 0, 4, 450, 1, 0};
    r[3] = {0, 0, 0, 2, 449, 0, 0};
    // Placed against the gunship at spawn but following part 6 afterwards, so part 6 must be
    // spawned first for its slot to reach this part's owner word.
    r[4] = {6, 0, 0, 0, 441, 0, 0};
    r[5] = {9, 9, 0, 0, 445, 0, 0};
    r[6] = {7, 7, 1, 1, 442, 0, 0};
    r[7] = {0, 0, 0, 0, 448, 0, 0};
    r[8] = {0, 0, 1, 1, 448, 0, 0};
    // Hub 9 hangs on hub 8 and part 5 hangs on hub 9, so the spawn order has to run 8, 9, 5.
    r[9] = {8, 8, 1, 0, 448, 0, 0};
    gunship_hub_pieces(r, 10, 7);
    gunship_hub_pieces(r, 18, 8);
    gunship_hub_pieces(r, 26, 9);
    return r;
}

// Part 3 is the one hub here. Parts 1 and 2 are core, 3 and 4 mid, and the pieces 5 to 12 outer.
constexpr std::array<GunshipPartRow, 13> gunship_mid_rows() {
    std::array<GunshipPartRow, 13> r{};
    r[1] = {0, 0, 0, 2, 445, 0, 1};
    r[2] = {0, 0, 1, 1, 442, 0, 0};
    r[3] = {0, 0, 1, 0, 448, 0, 0};
    r[4] = {2, 2, 0, 0, 441, 0, 0};
    gunship_hub_pieces(r, 5, 3);
    return r;
}

// Parts 1 and 2 are core, 3 to 8 mid, and the pieces 9 to 16 outer. Part 2 hangs on hub 3, and
// parts 4, 7 and 8 hang on part 2, which is why the spawn order leads with 3, 1, 2.
constexpr std::array<GunshipPartRow, 17> gunship_small_rows() {
    std::array<GunshipPartRow, 17> r{};
    r[1] = {0, 0, 0, 2, 445, 0, 1};
    r[2] = {3, 3, 1, 1, 442, 0, 0};
    r[3] = {0, 0, 0, 0, 448, 0, 0};
    r[4] = {2, 2, 0, 0, 441, 0, 0};
    r[5] = {0, 0, 0, 1, 464, 0, 0};
    r[6] = {0, 0, 0, 1, 464, 1, 0};
    r[7] = {2, 2, 0, 0, 465, 0, 0};
    r[8] = {2, 2, 0, 0, 465, 1, 0};
    gunship_hub_pieces(r, 9, 3);
    return r;
}

// The spawn order: the leading parts as given, then the rest in order.
template <size_t N>
constexpr std::array<uint64_t, N> gunship_order(std::initializer_list<uint64_t> lead) {
    // The lead must hold exactly the numbers 1 up to its own length, since the rest carries on
    // from the next one: {3, 1, 2} with N = 16 continues at 4 and ends at 16. N is one less than
    // the row count because part 0 is not spawned.
    std::array<uint64_t, N> o{};
    size_t i = 0;
    for (uint64_t k : lead) o[i++] = k;
    for (uint64_t k = i + 1; i < N; ++k) o[i++] = k;
    return o;
}

constexpr std::array kGunshipLargeRows = gunship_large_rows();
constexpr std::array kGunshipMidRows = gunship_mid_rows();
constexpr std::array kGunshipSmallRows = gunship_small_rows();
constexpr std::array kGunshipLargeOrder = gunship_order<33>({3, 1, 2, 7, 8, 9, 5, 6, 4});
constexpr std::array kGunshipMidOrder = gunship_order<12>({3, 1, 2, 4});
constexpr std::array kGunshipSmallOrder = gunship_order<16>({3, 1, 2});

// The part records start at byte 96 and take 16 bytes a row, and the target offset is where they
// end: 96 + 34 * 16 = 640, 96 + 13 * 16 = 304, 96 + 17 * 16 = 368. A new row therefore moves all
// the later offsets and the block size. The break tries equal the breakable count, so one search
// covers every breakable part.
const GunshipConfig kGunshipConfigs[3] = {
    {7, 10, kGunshipLargeRows, kGunshipLargeOrder, 10, 24, 24, 640, 644, 648, 652, 654, 656, 8, 0, 0},
    {3, 5, kGunshipMidRows, kGunshipMidOrder, 5, 8, 8, 304, 308, 314, 316, 318, 320, 8, 1, 1},
    {3, 9, kGunshipSmallRows, kGunshipSmallOrder, 9, 8, 8, 368, 372, 378, 380, 382, 384, 12, 2, 0},
};

// Half a degree, so a rotor takes 720 ticks for a full turn.
constexpr float kGunshipRotorStep = 0.008726647f;  // pi / 360 a tick
constexpr float kGunshipPartSpin = 0.02617994f;    // the falling part's roll and pitch rates lie within +-pi / 120
constexpr float kGunshipPartFall = 0.0015000002f;  // the fall's pull a tick
constexpr float kGunshipBoxLow = 8.0f, kGunshipBoxHigh = 500.0f, kGunshipSplashHeight = 15.2f;
constexpr uint32_t kGunshipSmokeColour = 0x2f3f3f7fu;
constexpr uint32_t kGunshipSplashColour = 0x40c4c889u;  // pale grey at a quarter alpha
constexpr int kGunshipSplashCount = 50;
constexpr uint16_t kGunshipNoVoice = 0xFFFF;

// Two zeros give 0 outright, because atan2 would answer by the signs of the zeros, pi for dx = -0.
float gunship_heading_toward(float dy, float dx) { return (dx == 0.0f && dy == 0.0f) ? 0.0f : host::atan2_f32(dy, dx); }

// The moby a stored index + 1 names, when it names one in the table.
std::optional<uint64_t> gunship_ref(const MobyArray& t, int32_t n) {
    // The sign is tested before the cast, so a negative number cannot become a huge index. 0 names
    // nothing and 1 names slot 0.
    if (n <= 0 || static_cast<uint64_t>(n) - 1 >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(n) - 1;
}

uint64_t gunship_record(uint64_t k) { return gunp::kParts + gunp::kPartRecord * k; }

void gunship_write_i32(MobyArray& t, uint64_t slot, uint64_t at, int32_t v) {
    pvar_write_u32(t, slot, at, wrapping_cast<uint32_t>(v));
}

// The looping sound: a voice no longer playing for the gunship is started
// again (without a sound side only the "none" voice is).
void gunship_keep_voice(ServicesContext& ctx, uint64_t slot, const GunshipConfig& c) {
    MobyArray& t = ctx.table;
    const uint16_t voice = pvar_read_u16(t, slot, c.voice_offset);
    if (ctx.sound != nullptr) {
        if (ctx.sound->voice_owned(voice, wrapping_cast<uint32_t>(slot))) return;
        const int32_t v = push_moby_event(ctx, 3, 4, slot);
        // Cut to 16 bits, a result of -1 is stored as 0xFFFF, the "none" value.
        pvar_write_u16(t, slot, c.voice_offset, wrapping_cast<uint16_t>(v));
        return;
    }
    // The word is written back as "none", so without a sound side the event goes out again on each
    // tick that finds it there.
    if (voice != kGunshipNoVoice) return;
    push_moby_event(ctx, 3, 4, slot);
    pvar_write_u16(t, slot, c.voice_offset, kGunshipNoVoice);
}

// 300..600 frames, scaled, at the configuration's launch timer.
void gunship_arm_timer(ServicesContext& ctx, uint64_t slot, const GunshipConfig& c) {
    const int32_t frames = gsh::scaled_frames(ctx, saturating_cast<int32_t>(rand_float_host(ctx.seed, 300.0f, 600.0f)));
    // The width matters: class 462 has its timer at 314 and its damage counter at 316, so a 32-bit
    // write would overwrite the counter.
    if (c.short_timer != 0)
        pvar_write_u16(ctx.table, slot, c.launch_timer_offset, wrapping_cast<uint16_t>(frames));
    else
        gunship_write_i32(ctx.table, slot, c.launch_timer_offset, frames);
}

// One part of the spawn order, placed with its child joint on the anchor's
// parent joint.
void gunship_spawn_part(ServicesContext& ctx, uint64_t slot, const GunshipConfig& c, uint64_t k) {
    MobyArray& t = ctx.table;
    const GunshipPartRow& row = at(c.parts, k);
    uint64_t anchor = slot;
    if (row.anchor != 0) {
        const std::optional<uint64_t> a = gunship_part_moby(ctx, slot, row.anchor);
        // With no anchor there is no joint to place the part on, and its record is left untouched.
        if (!a) return;
        anchor = *a;
    }
    // Stays 0 when the owner is missing; gunship_parts_follow then pins the part to the gunship
    // instead.
    int32_t owner = 0;
    if (row.owner == 0) {
        owner = narrow<int32_t>(slot + 1);
    } else if (const std::optional<uint64_t> o = gunship_part_moby(ctx, slot, row.owner)) {
        owner = narrow<int32_t>(*o + 1);
    }
    const SlotSpawn s = spawn_moby(ctx, wrapping_cast<uint16_t>(row.class_id));
    const uint64_t rec = gunship_record(k);
    gunship_write_i32(t, slot, rec + 4, owner);
    gunship_write_i32(t, slot, rec + 8, wrapping_cast<int32_t>(row.child_joint));
    gunship_write_i32(t, slot, rec + 12, wrapping_cast<int32_t>(row.parent_joint));
    // The owner and joints are recorded even when no slot was free, but the zero part word makes
    // the other methods skip this part.
    if (!s.taken) {
        gunship_write_i32(t, slot, rec, 0);
        return;
    }
    MobyRecord& p = t[s.slot];
    p.spawn_mark = 255;
    p.activation_distance = 255;  // the update distance word 511 with the always-active byte
    p.always_active = 1;
    p.flags |= 0x4000u;
    if (ctx.hero_found) {
        p.render_word = t[ctx.hero_slot].render_word;
        p.colour = t[ctx.hero_slot].colour;
    }
    // The rotation is copied before the joints are read, so the child joint is measured with the
    // part already turned like its anchor.
    p.rotation = t[anchor].rotation;
    const HostVec4 want = moby_joint_world(ctx, anchor, wrapping_cast<uint32_t>(row.parent_joint));
    const HostVec4 have = moby_joint_world(ctx, s.slot, wrapping_cast<uint32_t>(row.child_joint));
    // The difference is the position itself, not a correction to the old one as in
    // gunship_parts_follow, which is right for a new moby standing at the origin. With the parent
    // joint at height 50 and the child joint 2 above the part's origin, the part goes to 48.
    p.position.x = gsh::w(want[0] - have[0]);
    p.position.y = gsh::w(want[1] - have[1]);
    p.position.z = gsh::w(want[2] - have[2]);
    moby_refresh_grid(ctx.game, t, ctx.classes, s.slot);
    if (row.mirror != 0) p.flags |= 0x8000u;
    if (row.size != 0) p.scale = gsh::w(0.75f * ctx.classes.template_scale(p.class_id));
    // Slot + 1, so that 0 can mean "no part" while slot 0 can still be named.
    gunship_write_i32(t, slot, rec, narrow<int32_t>(s.slot + 1));
}

void gunship_set_up(ServicesContext& ctx, uint64_t slot, const GunshipConfig& c) {
    MobyArray& t = ctx.table;
    // A group state of 255 removes the gunship before any part exists, so there is nothing else to
    // clean up.
    if (group_state_lookup(ctx, ctx.game.current_level, t[slot].respawn_group) == 255) {
        despawn_moby(ctx, slot);
        return;
    }
    gunship_arm_timer(ctx, slot, c);
    t[slot].flags |= 0x4000u;
    const std::vector<Ps2Vec> path = path_points_clone(ctx.game, gsh::pvar_i32(t, slot, gunp::kPatrolPath));
    if (!path.empty()) t[slot].position = path[0];
    // The gunship enters itself as part 0, which lets gunship_scan_hits treat the hull like any
    // other part; the loops that move or detach parts start at 1 to leave it out.
    gunship_write_i32(t, slot, gunship_record(0), narrow<int32_t>(slot + 1));
    // The gunship already stands on its first path point here, because each part is placed from
    // the world position of its anchor's joint.
    for (uint64_t k : c.spawn_order) gunship_spawn_part(ctx, slot, c, k);
    t[slot].state = gunship_state::kPatrol;
    // A heading needs two points. The parts have already been spawned with the earlier rotation
    // and take this heading at the next gunship_parts_follow.
    if (path.size() >= 2) {
        const MobyRecord& m = t[slot];
        t[slot].rotation.z = gsh::w(gunship_heading_toward(gsh::f(path[1].y) - gsh::f(m.position.y),
                                                           gsh::f(path[1].x) - gsh::f(m.position.x)));
    }
}

void gunship_add_wrapped(Ps2Float& angle, float step) { angle = gsh::w(wrap_angle(gsh::f(angle) + step)); }

// The 50 drops of a part hitting the water: each thrown from a spot near
// the part, their far velocities summing the directions drawn so far.
void gunship_part_splash(ServicesContext& ctx, uint64_t slot) {
    const gsh::Vec4 p = gsh::vec(ctx.table[slot].position);
    float sum_cos = 0.0f, sum_sin = 0.0f;
    for (int i = 0; i < kGunshipSplashCount; ++i) {
        // The draws share one seed, so their order decides what every later draw returns; moving
        // one changes the whole sequence.
        const float a = ps2_rand_angle(ctx.seed).to_host();
        const float dx = rand_float_host(ctx.seed, -3.0f, 3.0f);
        const float dy = rand_float_host(ctx.seed, -3.0f, 3.0f);
        std::array<int32_t, 3> times{};
        for (int32_t& n : times)
            n = gsh::scaled_frames(ctx, saturating_cast<int32_t>(rand_float_host(ctx.seed, 30.0f, 60.0f)));
        // The sums are not reset between drops: angles 0 and pi / 2 give the first drop a far
        // velocity of (2, 0) and the second (2, 2).
        sum_cos += host::cos_f32(a);
        sum_sin += host::sin_f32(a);
        Type02Params r;
        r.position = gsh::point(p[0] + dx, p[1] + dy, p[2], p[3]);
        r.velocity = {gsh::w(0.0f), gsh::w(0.0f), gsh::w(0.06666667f)};
        r.start_size = gsh::w(3.0f);
        r.end_velocity = {gsh::w(2.0f * sum_cos), gsh::w(2.0f * sum_sin), gsh::w(-0.016666668f)};
        r.end_size = gsh::w(6.0f);
        r.start_colour = kGunshipSplashColour;
        r.end_colour = kGunshipSplashColour;
        r.time_a = times[0];
        r.time_b = times[1];
        r.time_c = times[2];
        r.options = -1;
        spawn_particle_type02(ctx, r);
    }
}

// One draw a tick; one in three a smoke puff of four more draws.
void gunship_part_smoke(ServicesContext& ctx, uint64_t slot) {
    // The other two ticks in three stop after this one draw, so the number of draws a tick varies.
    if (rand_field15(rand_next(ctx.seed)) % 3 != 0) return;
    const uint32_t colour = rand_bit16(rand_next(ctx.seed)) ? 0x3f000000u : 0x2f000000u;
    const int32_t first = ps2_rand_range(ctx.seed, gsh::scaled_frames(ctx, 15), gsh::scaled_frames(ctx, 20));
    const int32_t second = ps2_rand_range(ctx.seed, gsh::scaled_frames(ctx, 25), gsh::scaled_frames(ctx, 30));
    const float size = rand_float_host(ctx.seed, 8.0f, 16.0f);
    spawn_particle_type11(ctx, gsh::w(100000.0f), gsh::w(size * 0.016666668f), ctx.table[slot].position, Ps2Vec{},
                          {wrapping_cast<int32_t>(kGunshipSmokeColour), wrapping_cast<int32_t>(colour), first, second,
                           0, 0});
}

// Both ends count as inside, and a NaN fails both comparisons and so counts as outside.
bool gunship_in_box(float v) { return v >= kGunshipBoxLow && v <= kGunshipBoxHigh; }

}  // namespace

const GunshipConfig& gunship_config(uint16_t class_id) {
    if (class_id == kGunshipLargeClass) return kGunshipConfigs[0];
    if (class_id == kGunshipMidClass) return kGunshipConfigs[1];
    return kGunshipConfigs[2];
}

// Empty for a part that was never spawned or has been detached. k must lie within the class's own
// parts table: for class 444, k = 34 would read the target word at 640 as a part.
std::optional<uint64_t> gunship_part_moby(const ServicesContext& ctx, uint64_t gunship, uint64_t k) {
    return gunship_ref(ctx.table, gsh::pvar_i32(ctx.table, gunship, gunship_record(k)));
}

void gunship_parts_follow(ServicesContext& ctx, uint64_t gunship, uint64_t part_count, uint8_t mode) {
    MobyArray& t = ctx.table;
    for (uint64_t k = 1; k < part_count; ++k) {
        const std::optional<uint64_t> p = gunship_part_moby(ctx, gunship, k);
        if (!p) continue;
        const uint64_t rec = gunship_record(k);
        // The heading is copied before the child joint is read, so the offset below already allows
        // for the turn.
        t[*p].rotation.z = t[gunship].rotation.z;
        const HostVec4 e = moby_joint_world(ctx, *p, wrapping_cast<uint32_t>(gsh::pvar_i32(t, gunship, rec + 8)));
        // The owner's own record is not looked up. That holds because only outer pieces break off
        // in flight, and no row names an outer piece as owner.
        const uint64_t owner = gunship_ref(t, gsh::pvar_i32(t, gunship, rec + 4)).value_or(gunship);
        const HostVec4 d = moby_joint_world(ctx, owner, wrapping_cast<uint32_t>(gsh::pvar_i32(t, gunship, rec + 12)));
        // The part moves by the gap between the two joints, so the child joint lands on the parent
        // joint wherever the part stood before.
        const gsh::Vec4 at_now = gsh::vec(t[*p].position);
        t[*p].position = gsh::point(at_now[0] + (d[0] - e[0]), at_now[1] + (d[1] - e[1]), at_now[2] + (d[2] - e[2]),
                                    at_now[3] + (d[3] - e[3]));
    }
    // The rotors: the three hubs of the large gunship (the middle one turning
    // the other way), the one hub of the others.
    struct GunshipRotor {
        uint64_t part;
        float factor;
    };
    static constexpr GunshipRotor kRotors[] = {{3, 1.0f}, {7, 1.0f}, {8, -1.0f}, {9, 1.0f}};
    for (const GunshipRotor& r : kRotors) {
        // Part numbers mean different things in each table: part 3 is the turret in mode 0 and the
        // hub in the others, while 7 to 9 are hubs in mode 0 only. This skips 3 in mode 0 and 7 to
        // 9 elsewhere.
        if ((mode == 0) == (r.part == 3)) continue;
        if (const std::optional<uint64_t> p = gunship_part_moby(ctx, gunship, r.part))
            gunship_add_wrapped(t[*p].rotation.x, kGunshipRotorStep * r.factor);
    }
    // Has to come after the first loop, which gave the turret the gunship's heading.
    if (mode == 0) {
        if (const std::optional<uint64_t> turret = gunship_part_moby(ctx, gunship, 3)) {
            const MobyRecord& q = t[*turret];
            t[*turret].rotation.z = gsh::w(gunship_heading_toward(gsh::f(ctx.hero.position.y) - gsh::f(q.position.y),
                                                                  gsh::f(ctx.hero.position.x) - gsh::f(q.position.x)));
        }
    }
    // A second pass, so that each part is refreshed with its final position and its rotor or
    // turret rotation.
    for (uint64_t k = 1; k < part_count; ++k) {
        const std::optional<uint64_t> p = gunship_part_moby(ctx, gunship, k);
        if (!p) continue;
        moby_refresh_grid(ctx.game, t, ctx.classes, *p);
        // The signs are flipped in place, so two flips without a rebuild of the matrix between
        // them would cancel out. Only parts 2, 6 and 8 of the small table are both mirrored and in
        // this mode.
        if (mode == 2 && (t[*p].flags & 0x8000u) != 0)
            for (size_t i = 4; i < 8; ++i) t[*p].matrix[i] = formats::ps2_neg(t[*p].matrix[i]);
    }
}

void zurorad_gunship_update(ServicesContext& ctx, uint64_t slot) {
    const GunshipConfig& c = gunship_config(ctx.table[slot].class_id);
    // Comes before any access to the block, since the voice, timer and damage words lie near its
    // end.
    pvar_extend(ctx.table, slot, c.block_size);
    gunship_keep_voice(ctx, slot, c);
    switch (ctx.table[slot].state) {
    case gunship_state::kSetUp: gunship_set_up(ctx, slot, c); break;
    case gunship_state::kCombat: gunship_combat(ctx, slot, c); break;
    case gunship_state::kPatrol: gunship_patrol(ctx, slot, c); break;
    case gunship_state::kEnterCombat: gunship_enter_combat(ctx, slot, c); break;
    case gunship_state::kBreakApart: gunship_break_apart(ctx, slot, c); break;
    default: break;
    }
}

void gunship_part_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const uint8_t state = t[slot].state;
    // State 0 is a part still attached, which gunship_parts_follow moves. gunship_detach sets 1;
    // from there 2 is falling and 3 is under the splash height.
    if (state < 1 || state > 3) return;
    pvar_extend(t, slot, gpp::kBlock);
    // The first tick only draws the rates and then falls like any other, so the part moves on the
    // tick it enters state 2.
    if (state == 1) {
        gsh::set_pvar_f32(t, slot, gpp::kRollRate, rand_float_host(ctx.seed, -kGunshipPartSpin, kGunshipPartSpin));
        gsh::set_pvar_f32(t, slot, gpp::kPitchRate, rand_float_host(ctx.seed, -kGunshipPartSpin, kGunshipPartSpin));
        const float lo = static_cast<float>(gsh::scaled_frames(ctx, 90));
        const float hi = static_cast<float>(gsh::scaled_frames(ctx, 150));
        gunship_write_i32(t, slot, gpp::kTimer, saturating_cast<int32_t>(rand_float_host(ctx.seed, lo, hi)));
        t[slot].state = 2;
    }
    gsh::Vec4 v = gsh::pvar_vec(t, slot, gpp::kVelocity);
    // The pull is added before the move, so from rest a part drops 0.0015 * n * (n + 1) / 2 in n
    // ticks, about 7.6 units after 100.
    v[2] -= kGunshipPartFall;
    gsh::set_pvar_vec(t, slot, gpp::kVelocity, v);
    const gsh::Vec4 p = gsh::vec(t[slot].position);
    t[slot].position = gsh::point(p[0] + v[0], p[1] + v[1], p[2] + v[2], p[3] + v[3]);
    gunship_add_wrapped(t[slot].rotation.x, gsh::pvar_f32(t, slot, gpp::kRollRate));
    gunship_add_wrapped(t[slot].rotation.y, gsh::pvar_f32(t, slot, gpp::kPitchRate));
    const float x = gsh::f(t[slot].position.x), y = gsh::f(t[slot].position.y), z = gsh::f(t[slot].position.z);
    // After the splash the part sinks on without smoke until it passes 8 or leaves the box
    // sideways.
    if (t[slot].state == 3) {
        if (!(gunship_in_box(x) && gunship_in_box(y) && z >= kGunshipBoxLow)) despawn_moby(ctx, slot);
        return;
    }
    // Only the upper height is tested, because anything below the splash height leaves this state
    // further down.
    if (!(gunship_in_box(x) && gunship_in_box(y) && z <= kGunshipBoxHigh)) {
        despawn_moby(ctx, slot);
        return;
    }
    gunship_part_smoke(ctx, slot);
    if (z >= kGunshipSplashHeight) return;
    gunship_part_splash(ctx, slot);
    // Leaving state 2 is what limits a part to one splash.
    t[slot].state = 3;
}

}  // namespace qz::game
