/*
 * Runs the sandshark, a creature that travels one unit below the sand, surfaces to chase and bite,
 * and goes back to its home point. sandshark_update first senses, which covers alertness, hits and
 * the target search, and then lets one state handler act on the result. The handlers share the
 * pvar block: home at 544, target at 464 with its row at 532, alert time at 606. A dead shark is
 * hidden for reuse while its group still offers a nest, and sandshark_launch brings it back. Dust
 * and spray effects draw from the same random seed as the behaviour.
 */
#include "qz-game/src/moby_update/classes/units/vazera_sandshark.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/creature_units.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/capture/capture_parts.hpp"
#include "qz-game/src/moby_update/creature/cuboid_tests.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/walk.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace ch = creature_host;
using ch::Vec4;
using ch::pvar_f32;
using ch::set_pvar_f32;
using ch::pvar_vec;
using ch::set_pvar_vec;
using ch::pvar_i32;
using ch::pvar_i16;
using ch::pvar_u8;
using ch::abs_by_compare;
using ch::scaled_frames;
namespace ps2 = formats::ps2;

// Turns values per second into values per tick at sixty ticks a second.
constexpr float kSharkSixtieth = 0.016666668f;
// The change of height in one tick while surfacing or sinking, so one unit of depth takes about
// fifteen ticks.
constexpr float kSharkRise = 0.06666667f;
constexpr float kSharkDeg = 0.017453292f;

// ---- Sand effects -------------------------------------------------------------

uint32_t sand_live_particles(const ServicesContext& ctx) {
    // Without a particle system the load counts as zero, and a negative count is lifted to zero
    // before it becomes unsigned.
    return ctx.particles == nullptr ? 0u : wrapping_cast<uint32_t>(std::max(ctx.particles->live_count, 0));
}

struct SandDustShape {
    float start_size;
    float end_size;
    uint32_t start_colour;
    uint32_t end_colour;
};

struct SandDustDraws {
    Ps2Float angle, dz, dx, dy, spread1, spread2, rise, fall, t, u, v;
};

// The point moved by the draws' offsets.
Ps2Vec sand_dust_moved(const Ps2Vec& at_point, const SandDustDraws& d) {
    const Vec4 p = ch::vec(at_point);
    return ch::point(p[0] + ch::f(d.dx), p[1] + ch::f(d.dy), p[2] + ch::f(d.dz), p[3]);
}

// One dust particle at `position` (already moved by the draws' offsets).
void sand_dust_send(ServicesContext& ctx, const Ps2Vec& position, const SandDustDraws& d, const SandDustShape& s) {
    Type02Params r;
    r.position = position;
    // The particle starts with upward speed only. The sideways spread appears in the end velocity
    // below, so the dust rises first and then drifts apart. The draws are speeds per second and
    // are divided by sixty here.
    r.velocity = {ps2::kZero, ps2::kZero, ch::w(ch::f(d.rise) * kSharkSixtieth)};
    r.start_size = ch::w(s.start_size);
    const float a = ch::f(d.angle);
    r.end_velocity = {ch::w(host::cos_f32(a) * ch::f(d.spread1) * kSharkSixtieth),
                      ch::w(host::sin_f32(a) * ch::f(d.spread2) * kSharkSixtieth), ch::w(ch::f(d.fall) * kSharkSixtieth)};
    r.end_size = ch::w(s.end_size);
    r.start_colour = s.start_colour;
    r.end_colour = s.end_colour;
    r.time_a = saturating_cast<int32_t>(ch::f(d.t));
    r.time_b = saturating_cast<int32_t>(ch::f(d.u));
    r.time_c = saturating_cast<int32_t>(ch::f(d.v));
    r.options = -1;
    spawn_particle_type02(ctx, r);
}

Ps2Float sand_rand(ServicesContext& ctx, float a, float b) { return ps2_rand_float(ctx.seed, ch::w(a), ch::w(b)); }

// The spray outline in the shark's own space (x, y, z, size) and its segments.
constexpr std::array<std::array<float, 4>, 10> kSprayPoints = {{
    {-2.882f, -0.021f, 0.264f, 0.173f},
    {-3.5f, 0.006f, 0.264f, 0.361f},
    {-3.146f, 0.006f, 0.363f, 0.146f},
    {-3.255f, 0.006f, 0.625f, 0.215f},
    {-3.143f, 0.179f, 0.522f, 0.109f},
    {-3.067f, 0.238f, 0.732f, 0.174f},
    {-3.143f, -0.2f, 0.522f, 0.109f},
    {-3.067f, -0.208f, 0.732f, 0.174f},
    {-2.62f, -0.001f, -0.22f, 0.032f},
    {-3.1f, -0.001f, 0.132f, 0.177f},
}};
struct SpraySegment {
    uint32_t from, to, count;
};
// Indices into kSprayPoints with the number of particles on each stretch, 44 in all.
constexpr std::array<SpraySegment, 5> kSpraySegments = {{{0, 1, 10}, {2, 3, 10}, {4, 5, 8}, {6, 7, 8}, {8, 9, 8}}};

// An exact power-of-two fraction of a field as a console float.
Ps2Float spray_fraction(uint32_t field, float denominator) {
    // The fields passed in have at most 15 bits and the denominators are 32768 or 4096, so neither
    // the conversion nor the division rounds.
    return ch::w(static_cast<float>(field) / denominator);
}

// ---- The shark's small steps --------------------------------------------------

uint16_t shark_flags_without(uint16_t flags, uint16_t bits) { return static_cast<uint16_t>(flags & ~bits); }

float shark_height(const MobyArray& t, uint64_t moby) { return ch::f(t[moby].position.z); }
void shark_set_height(MobyArray& t, uint64_t moby, float z) { t[moby].position.z = ch::w(z); }

// 15-bit field of one generator step.
uint32_t shark_r15(ServicesContext& ctx) { return rand_field15(rand_next(ctx.seed)); }

// Finds the ground under the shark from half a unit above it down to 0.01, or 0 on a miss. A
// buried shark lies a whole unit down, so its callers lift it by 1 first; otherwise the probe
// would start below the surface.
float shark_ground(ServicesContext& ctx, uint64_t moby) {
    const Vec4 p = ch::vec(ctx.table[moby].position);
    const CollisionResult hit =
        collision_segment_query(ctx, ch::point(p[0], p[1], p[2] + 0.5f, p[3]), ch::point(p[0], p[1], 0.01f, p[3]), 2, 1, moby);
    return hit.kind == kHitNone ? 0.0f : ch::f(hit.point.z);
}

float shark_dist2d(float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    return host::sqrt_f32(dx * dx + dy * dy);
}

float shark_dist_to(const MobyArray& t, uint64_t moby, float x, float y) {
    return shark_dist2d(ch::f(t[moby].position.x), ch::f(t[moby].position.y), x, y);
}

Vec4 shark_target(const MobyArray& t, uint64_t moby) { return pvar_vec(t, moby, 464); }
// The row at 532 decides whether there is a target. The position at 464 must not be taken as a
// sign of one.
bool shark_lost(const MobyArray& t, uint64_t moby) { return pvar_read_u32(t, moby, 532) == kNoTarget; }

// The counter moby when it holds the shark count (a block of 336 bytes or more).
std::optional<uint64_t> shark_counter(const MobyArray& t, uint64_t moby) {
    const int32_t c = pvar_i32(t, moby, 648);
    if (c < 0 || uint64_t(c) >= t.size() || t[uint64_t(c)].pvars.size() < 336) return std::nullopt;
    return uint64_t(c);
}

// The count word wraps like the console's: a shark uncounted twice takes it below 0.
void shark_count(MobyArray& t, uint64_t moby, bool up) {
    const auto c = shark_counter(t, moby);
    if (!c) return;
    const uint32_t n = pvar_read_u32(t, *c, 332);
    pvar_write_u32(t, *c, 332, up ? wrapping_add(n, 1u) : wrapping_sub(n, 1u));
}

bool shark_cuboid_holds(const ServicesContext& ctx, int32_t cuboid, const Vec4& p) {
    // A negative index means no cuboid was set, and it holds no point.
    if (cuboid < 0) return false;
    return point_in_level_cuboid(ctx.game.shared_level_record->shapes, {p[0], p[1], p[2]}, cuboid);
}

// Gives the grid value of the class template, used to restore what hiding or waiting has set to 0.
// A class without a template gets 0.
uint8_t shark_template_grid(const ServicesContext& ctx, uint64_t moby) {
    const auto tpl = ctx.classes.class_spawn_template(ctx.table[moby].class_id);
    return tpl ? tpl->kept_in_grid : 0;
}

void shark_anim(ServicesContext& ctx, uint64_t moby, uint8_t s, int32_t blend) {
    anim_unless_current(ctx, moby, s, blend);
}

void shark_walk_speed(MobyArray& t, uint64_t moby, float v) { set_pvar_f32(t, moby, 420, v); }
void shark_chase_speed(MobyArray& t, uint64_t moby) {
    // Offset 596 is a speed per second: 6 there becomes 0.1 a tick in the walk block.
    shark_walk_speed(t, moby, pvar_f32(t, moby, 596) * kSharkSixtieth);
}

void shark_puff_maybe(ServicesContext& ctx, uint64_t moby) {
    // Remainders run from 0 to 254 and 127 of them are odd, so a puff comes on just under half of
    // the calls.
    if (shark_r15(ctx) % 255u % 2u == 1u) {
        // The puff jitters the point it is given; the shark keeps its own.
        Ps2Vec at_point = ctx.table[moby].position;
        vazera_sandshark_sand_puff(ctx, at_point);
    }
}

// The unit vector of the matrix's first row (zero for a zero row).
Vec4 shark_facing(const MobyRecord& m) {
    const float x = ch::f(m.matrix[0]), y = ch::f(m.matrix[1]), z = ch::f(m.matrix[2]);
    const float l = host::sqrt_f32(x * x + y * y + z * z);
    if (!(l > 0.0f)) return {0, 0, 0, 0};
    return {x / l, y / l, z / l, 0};
}

// The raised height one landing step toward the goal: onto it from within
// one step, else one step nearer.
float sandshark_land_height(float z, float goal) {
    // Within one step the goal itself is returned, so that vazera_sandshark_land can test for
    // arrival with an exact comparison. From 1.0 toward 1.5 the result is about 1.0667.
    if (std::fabs(goal - z) <= kSharkRise) return goal;
    return goal > z ? z + kSharkRise : z - kSharkRise;
}

}  // namespace

// Turns toward the point and then walks toward a spot two units ahead of the new heading, not
// toward the point itself. The path therefore bends as fast as the turn allows. With the offset,
// the stored angle at 580 is added, which makes the approach come in from the side.
void vazera_sandshark_steer(ServicesContext& ctx, uint64_t moby, float x, float y, bool with_offset, float rate,
                            float limit) {
    MobyArray& t = ctx.table;
    float a = creature_angle_to(ch::f(t[moby].position.x), ch::f(t[moby].position.y), x, y);
    if (with_offset) a += pvar_f32(t, moby, 580);
    moby_turn_damped(ctx, moby, a, rate, 0.3f, limit, 576);
    const Vec4 p = ch::vec(t[moby].position);
    const float h = ch::f(t[moby].rotation.z);
    const std::array<float, 4> goal{p[0] + 2.0f * host::cos_f32(h), p[1] + 2.0f * host::sin_f32(h), p[2], p[3]};
    std::array<float, 4> made{};
    creature_walk_step(ctx, moby, 384, 1.0f, goal, made);
}

// Puts the shark away for a nest to claim: state 26, out of the grid, ten units below its home.
// Anything that needs the place where it died, such as the spray, has to run before this.
void vazera_sandshark_hide(ServicesContext& ctx, uint64_t moby) {
    MobyRecord& m = ctx.table[moby];
    m.state = 26;
    m.position = pvar_read_vec4(ctx.table, moby, 544);
    m.kept_in_grid = 0;
    m.position.z = ch::w(ch::f(m.position.z) - 10.0f);
}

// Brings a buried shark up to the surface, one step a tick. Height is worked out one unit too high
// and lowered again at the end: a shark at ground - 1 is lifted to ground, climbs to ground + 1
// and is stored at ground. The state that started the rise picks the next one: 19 leads to 5, 20
// to 7 and the rest to 14.
void vazera_sandshark_land(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    shark_set_height(t, moby, shark_height(t, moby) + 1.0f);
    const float g = shark_ground(ctx, moby);
    const float goal = g + 1.0f;
    const float nz = sandshark_land_height(shark_height(t, moby), goal);
    shark_set_height(t, moby, nz);
    if (nz == goal) {
        const uint8_t st = t[moby].state;
        if (st == 19) {
            t[moby].state = 5;
        } else if (st == 20) {
            t[moby].state = 7;
        } else {
            // The distance drawn here is the one sandshark_path_chase compares with the next path
            // point.
            set_pvar_f32(t, moby, 660, ch::f(sand_rand(ctx, 2.0f, 3.5f)));
            shark_walk_speed(t, moby, kSharkRise);
            t[moby].state = 14;
        }
        shark_anim(ctx, moby, 0, 3);
    }
    shark_set_height(t, moby, shark_height(t, moby) - 1.0f);
    const Vec4 p = ch::vec(t[moby].position);
    sand_dust_burst(ctx, ch::point(p[0], p[1], g, p[3]), 6);
}

namespace {

void sandshark_keep_in_territory(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const int32_t territory = pvar_i32(t, moby, 656);
    if (region_index_valid(ctx.game, territory) &&
        region_contains(ctx, uint64_t(territory), ch::f(t[moby].position.x), ch::f(t[moby].position.y)))
        return;
    t[moby].state = 18;
    if (t[moby].anim.current_sequence != 0) moby_play_anim(ctx, moby, 0, 0, scaled_frames(ctx, 20));
    // This word makes sandshark_go_home ignore targets until home is reached. Without it a target
    // just outside the territory could pull the shark back and forth at the border.
    pvar_write_u32(t, moby, 664, 1);
}

// Goes to the bite within 1.5 units, or to the surface chase while there is still a target. With
// neither, the state stays as it was.
void sandshark_close_in(ServicesContext& ctx, uint64_t moby, float x, float y) {
    MobyArray& t = ctx.table;
    if (shark_dist_to(t, moby, x, y) < 1.5f) {
        t[moby].state = 6;
        shark_anim(ctx, moby, 1, 10);
    } else if (!shark_lost(t, moby)) {
        t[moby].state = 5;
        shark_anim(ctx, moby, 0, 15);
    }
}

// Despite its name this brings an alert shark up. Without an alert nothing happens; with one, each
// call has about one chance in nineteen to enter state 21, which surfaces and goes on to the path
// chase in state 14.
void sandshark_give_up(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    if (pvar_read_u16(t, moby, 606) == 0) return;
    if (shark_r15(ctx) % 19u != 0) return;
    t[moby].state = 21;
    push_moby_event(ctx, 4, 0, moby);
    if (t[moby].anim.current_sequence != 0) moby_play_anim(ctx, moby, 0, 0, 0);
    pvar_write_u32(t, moby, 628, 0xFFFFFFFFu);
}

// ---- States -------------------------------------------------------------------

// False when the shark was removed.
bool sandshark_start(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const int32_t territory = pvar_i32(t, moby, 656);
    // The path table is indexed only once the territory is known to be valid. A shark without a
    // territory, or with an empty path list, is removed.
    if (!region_index_valid(ctx.game, territory) || at(ctx.game.path_table, uint64_t(territory)).empty()) {
        despawn_moby(ctx, moby);
        return false;
    }
    shark_count(t, moby, true);
    // Home is saved before any branch below moves the shark, so the lift by ten in state 12 does
    // not alter where it later returns.
    pvar_write_vec4(t, moby, 544, t[moby].position);
    pvar_write_vec4(t, moby, 560, t[moby].position);
    pvar_write_u16(t, moby, 36, 1);
    set_pvar_f32(t, moby, 32, 1.0f);
    pvar_write_u8(t, moby, 92, 1);
    pvar_write_u8(t, moby, 46, 1);
    pvar_write_u8(t, moby, 41, 1);
    pvar_write_u16(t, moby, 606, 0);
    pvar_write_u8(t, moby, 88, 10);
    pvar_write_u32(t, moby, 384, 512);
    set_pvar_f32(t, moby, 388, 0.5f);
    set_pvar_f32(t, moby, 392, 2.0f);
    set_pvar_f32(t, moby, 396, 2.0f);
    set_pvar_f32(t, moby, 400, 0.0f);
    set_pvar_f32(t, moby, 404, 0.0f);
    set_pvar_f32(t, moby, 408, 0.0f);
    set_pvar_f32(t, moby, 412, 0.3f);
    set_pvar_f32(t, moby, 416, 0.3f);
    shark_chase_speed(t, moby);
    set_pvar_f32(t, moby, 424, 1.57f);
    set_pvar_f32(t, moby, 428, 0.1f);
    if ((rand_next(ctx.seed) & 1u) != 0) t[moby].flags |= moby_flag::kMirrorMiddleRow;
    MobyRecord& m = t[moby];
    uint8_t sequence = 2;
    // The first index that is set picks the opening state, in this order: launch cuboid 620, hunt
    // cuboid 632, wake moby 600. A launch cuboid also needs a launcher at 652.
    if (pvar_i32(t, moby, 620) >= 0) {
        if (pvar_i32(t, moby, 652) == -1) {
            despawn_moby(ctx, moby);
            return false;
        }
        m.state = 12;
        m.kept_in_grid = 0;
        m.position.z = ch::w(ch::f(m.position.z) + 10.0f);
        m.flags = static_cast<uint16_t>(shark_flags_without(m.flags, moby_flag::kCollected) | moby_flag::kSimple);
        sequence = 0;
    } else if (pvar_i32(t, moby, 632) >= 0) {
        set_pvar_f32(t, moby, 396, 0.2f);
        m.state = 3;
    } else if (pvar_i32(t, moby, 600) >= 0) {
        m.state = 29;
        m.kept_in_grid = 0;
        m.flags = static_cast<uint16_t>(shark_flags_without(m.flags, moby_flag::kCollected) | moby_flag::kSimple |
                                        moby_flag::kNoAnimAdvance);
        // Returns before the animation call, because this shark stands dormant with kNoAnimAdvance
        // set.
        return true;
    } else {
        m.state = 1;
    }
    shark_anim(ctx, moby, sequence, 3);
    return true;
}

void sandshark_wander(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // Lifted to the surface for the turn, the step and the puff, and lowered again afterwards, so
    // the dust appears on top of the sand and not one unit under it.
    shark_set_height(t, moby, shark_height(t, moby) + 1.0f);
    const Vec4 home = pvar_vec(t, moby, 544);
    // Aiming at home plus a changing angle keeps the shark roaming around it. The angle at 580 is
    // drawn anew after every 60 scaled frames, within plus or minus the degrees at 584; 45 degrees
    // gives up to 0.785 radians.
    const float a = wrap_angle(creature_angle_to(ch::f(t[moby].position.x), ch::f(t[moby].position.y), home[0], home[1]) +
                               pvar_f32(t, moby, 580));
    moby_turn_damped(ctx, moby, a, 0.05f, 0.3f, 0.04f, 576);
    const float h = ch::f(t[moby].rotation.z);
    t[moby].position.x = ch::w(ch::f(t[moby].position.x) + host::cos_f32(h) * kSharkSixtieth);
    t[moby].position.y = ch::w(ch::f(t[moby].position.y) + host::sin_f32(h) * kSharkSixtieth);
    const int32_t timer = pvar_i32(t, moby, 608);
    if (timer >= 2) {
        pvar_write_u32(t, moby, 608, wrapping_cast<uint32_t>(timer - 1));
    } else {
        pvar_write_u32(t, moby, 608, wrapping_cast<uint32_t>(scaled_frames(ctx, 60)));
        const float wa = pvar_f32(t, moby, 584) * kSharkDeg;
        set_pvar_f32(t, moby, 580, ch::f(sand_rand(ctx, -wa, wa)));
    }
    if (t[moby].always_active != 0) shark_puff_maybe(ctx, moby);
    shark_set_height(t, moby, shark_height(t, moby) - 1.0f);
    if (shark_lost(t, moby)) {
        sandshark_give_up(ctx, moby);
        return;
    }
    const int32_t cuboid = pvar_i32(t, moby, 628);
    if (cuboid < 0) {
        // Both bits must be zero, so a target starts an attack on about one tick in four. The
        // shark then takes a fixed lean to one side and goes through state 17 into the buried
        // chase.
        if ((rand_next(ctx.seed) & 0x30000u) != 0) return;
        float v = pvar_f32(t, moby, 584) * kSharkDeg;
        const int32_t turn = pvar_i32(t, moby, 644);
        if (turn != 0) {
            // A turn value at 644 sets the side and scales the lean. Only a zero leaves the side
            // to chance.
            v = v * static_cast<float>(turn);
        } else if (rand_bit16(rand_next(ctx.seed))) {
            v = -v;
        }
        set_pvar_f32(t, moby, 580, v);
        const Ps2Float frames = sand_rand(ctx, 30.0f, 90.0f);
        pvar_write_u32(t, moby, 608,
                       wrapping_cast<uint32_t>(scaled_frames(ctx, saturating_cast<int32_t>(frames.to_host()))));
        shark_walk_speed(t, moby, kSharkRise);
        t[moby].state = 17;
        shark_anim(ctx, moby, 12, 3);
        return;
    }
    // An ambushing shark stays put while its target is inside the cuboid and it is not alert.
    // Otherwise the cuboid is dropped with one chance in nine a tick, which opens the attack
    // branch above on a later tick.
    if (shark_cuboid_holds(ctx, cuboid, shark_target(t, moby)) && pvar_read_u16(t, moby, 606) == 0) return;
    if (shark_r15(ctx) % 9u == 0) pvar_write_u32(t, moby, 628, 0xFFFFFFFFu);
}

void sandshark_chase(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // State 22 is the buried form of this chase and state 5 the surface form. Only the buried one
    // is lifted for the step.
    if (t[moby].state == 22) {
        shark_set_height(t, moby, shark_height(t, moby) + 1.0f);
        shark_puff_maybe(ctx, moby);
    }
    const Vec4 target = shark_target(t, moby);
    vazera_sandshark_steer(ctx, moby, target[0], target[1], true, 0.05f, 0.2f);
    sandshark_keep_in_territory(ctx, moby);
    // The state is read again because the territory check may have changed it to 18. In that case
    // the shark keeps the raised height, and sandshark_settle sinks it.
    if (t[moby].state == 22) shark_set_height(t, moby, shark_height(t, moby) - 1.0f);
    const int32_t hunt = pvar_i32(t, moby, 632);
    if (shark_lost(t, moby)) {
        // Without a target a cuboid hunter walks home on the surface, an alert shark follows the
        // path, and the rest bury themselves.
        t[moby].state = hunt >= 0 ? 7 : (pvar_read_u16(t, moby, 606) != 0 ? 14 : 18);
        return;
    }
    if (hunt >= 0 && !shark_cuboid_holds(ctx, hunt, target)) {
        t[moby].state = 7;
        return;
    }
    const float d = shark_dist_to(t, moby, target[0], target[1]);
    // A buried shark comes up once the target is within 12 units, and a surfaced one bites within
    // 1.5. A shark whose state was changed to 18 above matches neither test.
    if (t[moby].state == 22 && d < 12.0f) {
        t[moby].state = 19;
        push_moby_event(ctx, 4, 0, moby);
        shark_anim(ctx, moby, 0, 3);
    } else if (t[moby].state == 5 && d < 1.5f) {
        t[moby].state = 6;
        shark_anim(ctx, moby, 1, 3);
    }
}

void sandshark_bite(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const Vec4 target = shark_target(t, moby);
    moby_turn_damped(ctx, moby,
                     creature_angle_to(ch::f(t[moby].position.x), ch::f(t[moby].position.y), target[0], target[1]), 0.05f,
                     0.3f, 0.2f, 576);
    // The hit is tested at frame 13 only, and not while the animation is still changing to another
    // sequence. Its centre lies 0.75 ahead of the shark and 0.5 up.
    if (t[moby].anim.target_sequence == t[moby].anim.current_sequence && anim_frame_reached(ctx, moby, 13.0f)) {
        const Vec4 fwd = shark_facing(t[moby]);
        const Vec4 p = ch::vec(t[moby].position);
        const Ps2Vec bite = ch::point(p[0] + 0.75f * fwd[0], p[1] + 0.75f * fwd[1], p[2] + 0.75f * fwd[2] + 0.5f, p[3]);
        collision_query_objects_ctx(ctx, ch::w(0.5f), ps2::kOne, 1.0f, moby, bite, 1, 0, 1, 0);
    }
    // The chase resumes only after the bite animation has run out and the target has moved off; a
    // target still in reach is bitten again.
    if (moby_anim_flag1(t, moby) != 0 && shark_dist_to(t, moby, target[0], target[1]) > 1.5f) {
        t[moby].state = 5;
        shark_anim(ctx, moby, 0, 3);
    }
    const float g = shark_ground(ctx, moby);
    // No walk step runs in this state, so gravity is applied here: 9.8 / 3600 is about 0.002722 a
    // tick. On reaching the ground the fall speed goes back to 0, or it would keep building up.
    float fall = pvar_f32(t, moby, 408) - 0.0027222226f;
    float h = shark_height(t, moby) + fall;
    if (g > h) {
        fall = 0.0f;
        h = g;
    }
    set_pvar_f32(t, moby, 408, fall);
    shark_set_height(t, moby, h);
}

void sandshark_go_home(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const Vec4 home = pvar_vec(t, moby, 544);
    // State 23 makes the trip buried and state 7 on the surface. The same flag later decides
    // whether a new chase starts in 22 or in 5.
    const bool burrowed = t[moby].state == 23;
    if (burrowed) {
        shark_set_height(t, moby, shark_height(t, moby) + 1.0f);
        shark_puff_maybe(ctx, moby);
        vazera_sandshark_steer(ctx, moby, home[0], home[1], false, 0.02f, 0.1f);
        shark_set_height(t, moby, shark_height(t, moby) - 1.0f);
    } else {
        vazera_sandshark_steer(ctx, moby, home[0], home[1], false, 0.02f, 0.1f);
    }
    const int32_t hunt = pvar_i32(t, moby, 632);
    if (shark_dist_to(t, moby, home[0], home[1]) < 0.5f) {
        // Reaching home lifts the ban on targets, so the target checks below can already start a
        // new chase in this same tick.
        pvar_write_u32(t, moby, 664, 0);
        if (!burrowed && hunt >= 0) {
            t[moby].state = 3;
            shark_anim(ctx, moby, 2, 3);
        } else if (!burrowed) {
            t[moby].state = 18;
            shark_walk_speed(t, moby, std::bit_cast<float>(0x3cccccceu));
            shark_anim(ctx, moby, 0, 3);
        } else {
            t[moby].state = 2;
            shark_walk_speed(t, moby, std::bit_cast<float>(0x3cccccceu));
            shark_anim(ctx, moby, 12, 5);
        }
    }
    // While the return is forced the shark gains an extra 1/120 a tick along its facing and leaves
    // before it can look at any target.
    if (pvar_read_u32(t, moby, 664) != 0) {
        const Vec4 fwd = shark_facing(t[moby]);
        const Vec4 p = ch::vec(t[moby].position);
        t[moby].position = ch::point(p[0] + fwd[0] * 0.008333334f, p[1] + fwd[1] * 0.008333334f,
                                 p[2] + fwd[2] * 0.008333334f, p[3]);
        return;
    }
    if (shark_lost(t, moby)) {
        sandshark_give_up(ctx, moby);
        return;
    }
    const Vec4 target = shark_target(t, moby);
    if (hunt >= 0) {
        if (shark_cuboid_holds(ctx, hunt, target)) {
            t[moby].state = 5;
            shark_chase_speed(t, moby);
        }
        return;
    }
    const float dx = target[0] - home[0], dy = target[1] - home[1], dz = target[2] - home[2];
    // The target's distance is measured from home and not from the shark, so the shark defends a
    // fixed area wherever it happens to be on its way.
    if (host::sqrt_f32(dx * dx + dy * dy + dz * dz) < pvar_f32(t, moby, 588)) {
        t[moby].state = burrowed ? 22 : 5;
        shark_chase_speed(t, moby);
        shark_anim(ctx, moby, 0, 3);
    }
}

// Waits until the hero stands in either launch cuboid, then moves to the launcher moby and works
// out a throw that carries it home.
void sandshark_await_launch(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const Vec4 hero = ch::vec(ctx.hero.position);
    if (!shark_cuboid_holds(ctx, pvar_i32(t, moby, 620), hero) &&
        !shark_cuboid_holds(ctx, pvar_i32(t, moby, 624), hero))
        return;
    const int32_t launch = pvar_i32(t, moby, 652);
    if (launch < 0 || uint64_t(launch) >= t.size()) return;
    const Vec4 s = ch::vec(t[uint64_t(launch)].position);
    const Vec4 home = pvar_vec(t, moby, 544);
    const float u = ch::f(sand_rand(ctx, 6.0f, 10.0f)) * kSharkSixtieth;
    const float dx = home[0] - s[0], dy = home[1] - s[1];
    const float d = host::sqrt_f32(dx * dx + dy * dy);
    float vx = 0.0f, vy = 0.0f;
    if (d != 0.0f) {
        // Flight time is the rise and fall back to launch height, 2u over the gravity of 0.003,
        // plus the fall through the height difference h, sqrt(2 * 0.003 * h) over the same
        // gravity. With u 0.12 and no difference that is 0.24 / 0.003 = 80 ticks, so a home 8
        // units away needs 0.1 a tick.
        const float time = (host::sqrt_f32(abs_by_compare((s[2] - home[2]) * 0.006000001f)) + 2.0f * u) / 0.0030000005f;
        vx = dx * (d / time) / d;
        vy = dy * (d / time) / d;
    }
    set_pvar_f32(t, moby, 64, vx);
    set_pvar_f32(t, moby, 68, vy);
    set_pvar_f32(t, moby, 72, u);
    set_pvar_f32(t, moby, 76, home[3] - s[3]);
    MobyRecord& m = t[moby];
    m.position = ch::words(s);
    m.kept_in_grid = shark_template_grid(ctx, moby);
    m.flags = static_cast<uint16_t>(shark_flags_without(m.flags, moby_flag::kSimple) | moby_flag::kCollected);
    if (m.anim.current_sequence != 11) moby_play_anim(ctx, moby, 11, 0, 0);
    t[moby].state = 13;
}

void sandshark_flight(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[moby];
    // Tumbles by 12 degrees a tick, one full turn in 30 ticks.
    m.rotation.y = ch::w(wrap_angle(ch::f(m.rotation.y) - 0.20943953f));
    const Vec4 v = pvar_vec(t, moby, 64);
    const Vec4 p = ch::vec(m.position);
    m.position = ch::point(p[0] + v[0], p[1] + v[1], p[2] + v[2], p[3] + v[3]);
    // Gravity is taken off after the move, so this tick still used the old upward speed. The value
    // must match the one in the time formula of sandshark_await_launch, or thrown sharks would
    // miss their home.
    set_pvar_f32(t, moby, 72, v[2] - 0.0030000005f);
    const float home = pvar_f32(t, moby, 552);
    const float z = shark_height(t, moby);
    // The shark flies on through the surface until it is one unit below home, raising dust from
    // 0.6 above home downward. It is then set to that depth exactly and goes on in state 23 as a
    // buried shark.
    if (z >= home - 1.0f) {
        if (z < home + 0.6f) sand_dust_burst(ctx, t[moby].position, 6);
        return;
    }
    MobyRecord& n = t[moby];
    n.kept_in_grid = shark_template_grid(ctx, moby);
    n.flags |= moby_flag::kCollected;
    n.rotation.y = ps2::kZero;
    n.position.z = ch::w(home - 1.0f);
    n.state = 23;
    shark_anim(ctx, moby, 12, 1);
}

void sandshark_path_chase(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const Vec4 target = shark_target(t, moby);
    vazera_sandshark_steer(ctx, moby, target[0], target[1], true, 0.05f, 0.2f);
    sandshark_keep_in_territory(ctx, moby);
    const int32_t territory = pvar_i32(t, moby, 656);
    const PathStep step = territory >= 0 ? path_step_from_point(ctx, uint64_t(territory), t[moby].position,
                                                                pvar_read_vec4(t, moby, 464))
                                         : PathStep{};
    const bool alert = pvar_read_u16(t, moby, 606) != 0;
    // This chase lasts only as long as the alert time. When that runs out the shark buries itself,
    // even with a target in view.
    if (!alert) {
        t[moby].state = 18;
        return;
    }
    if (step.found) {
        const Vec4 p = ch::vec(t[moby].position), q = ch::vec(step.point);
        const float dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
        // A path point nearer than the distance drawn on surfacing stops the walk, and the shark
        // turns on the spot in state 15.
        if (pvar_f32(t, moby, 660) > host::sqrt_f32(dx * dx + dy * dy + dz * dz)) {
            t[moby].state = 15;
            shark_anim(ctx, moby, 5, 10);
            return;
        }
    }
    sandshark_close_in(ctx, moby, target[0], target[1]);
}

// Turns toward the target without walking. An alert shark goes straight on to the bite or the
// surface chase when sandshark_close_in allows it; otherwise it buries itself.
void sandshark_face_target(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const Vec4 target = shark_target(t, moby);
    moby_seek_angle(ctx, moby, creature_angle_to(ch::f(t[moby].position.x), ch::f(t[moby].position.y), target[0], target[1]),
                    0.0017453295f, 0.0017453295f, 0.104719765f, 576);
    if (pvar_read_u16(t, moby, 606) != 0) {
        sandshark_close_in(ctx, moby, target[0], target[1]);
    } else {
        t[moby].state = 18;
    }
}

// The reverse of surfacing: the lifted height steps toward c and is then lowered by 1, so the
// shark ends one unit below the ground or below its home height, whichever is higher. State 17
// goes on to the buried chase and 18 to the buried way home.
void sandshark_settle(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    shark_set_height(t, moby, shark_height(t, moby) + 1.0f);
    const float c = std::max(shark_ground(ctx, moby), pvar_f32(t, moby, 552));
    const float z = shark_height(t, moby);
    const float nz = z < c ? std::min(z + kSharkRise, c) : std::max(z - kSharkRise, c);
    shark_set_height(t, moby, nz);
    if (nz == c) {
        shark_anim(ctx, moby, 12, 5);
        t[moby].state = t[moby].state == 17 ? 22 : 23;
    }
    shark_set_height(t, moby, shark_height(t, moby) - 1.0f);
    // No dust during the first ten scaled frames of the frame counter, when sharks that have just
    // started may already be sinking.
    if (ctx.frame > uint64_t(std::max(scaled_frames(ctx, 10), 0))) {
        const Vec4 p = ch::vec(t[moby].position);
        sand_dust_burst(ctx, ch::point(p[0], p[1], c, p[3]), 6);
    }
}

// The recycling at the end of a death or a fade; false when the shark was removed.
bool sandshark_recycle(ServicesContext& ctx, uint64_t moby) {
    const std::optional<uint64_t> nest = group_pick_668(ctx, moby);
    // The row is stored plus one so that 0 can mean none: row 0 is written as 1.
    pvar_write_u32(ctx.table, moby, 636, nest ? narrow<uint32_t>(*nest + 1) : 0u);
    // The spray reads the shark's position and matrix, so it has to come before the removal here
    // and before the hiding that callers do next.
    sandshark_spray(ctx, moby);
    if (!nest) {
        despawn_moby(ctx, moby);
        return false;
    }
    return true;
}

// False when the tick ended in the handler.
bool sandshark_dying(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const uint32_t r = creature_jump_step(ctx, moby, 288);
    // The word at 668 lets the landing dust through once, however often the body bounces.
    if ((r & jump_bits::kLanded) != 0 && pvar_read_u32(t, moby, 668) == 0) {
        pvar_write_u32(t, moby, 668, 1);
        sand_dust_burst(ctx, t[moby].position, 27);
    }
    if ((r & (jump_bits::kAnimEnded | jump_bits::kOutsideOrContact)) == 0) return true;
    moby_on_destroyed(ctx, moby, 0, -1);
    if (sandshark_recycle(ctx, moby)) {
        t[moby].anim.speed = ps2::kZero;
        vazera_sandshark_hide(ctx, moby);
        t[moby].flags |= static_cast<uint16_t>(moby_flag::kSimple | moby_flag::kNoAnimAdvance);
    }
    // False also covers the hidden case. Hiding puts the shark ten units below home, and the
    // caller's test for a height below 0 could otherwise remove a shark that was just kept for
    // reuse.
    return false;
}

void sandshark_launched(ServicesContext& ctx, uint64_t moby) {
    Ps2Vec dir{};
    ps2_rand_direction(ctx.seed, ps2::kZero, ch::w(0.2f), dir);
    // A trail particle lives 20 to 40 frames before scaling, and its growth below is 120 to 150.
    const int32_t life = scaled_frames(ctx, narrow<int32_t>(shark_r15(ctx) % 21u) + 20);
    const uint32_t s = shark_r15(ctx) % 31u + 120u;
    Type04Params r;
    r.position = ctx.table[moby].position;
    r.velocity = ch::point(ch::f(dir.x) * kSharkSixtieth * 5.0f, ch::f(dir.y) * kSharkSixtieth * 5.0f,
                       ch::f(dir.z) * kSharkSixtieth * 5.0f, 0.0f);
    r.colour_a = 0x40306058u;
    r.colour_b = 0x00306058u;
    r.frames = life;
    r.start_size = 100;
    r.growth = narrow<int16_t>(s);
    r.blend_index = 0;
    spawn_particle_type04(ctx, r);
    sandshark_flight(ctx, moby);
}

// Sleeps until the moby at 600 reaches state 5 or more. It also stays asleep while the hero's
// state is 114, the number the prize passes on for its camera scene.
void sandshark_dormant(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const int32_t wake = pvar_i32(t, moby, 600);
    if (wake < 0 || uint64_t(wake) >= t.size() || t[uint64_t(wake)].state < 5 || ctx.hero.state == 114) return;
    MobyRecord& m = t[moby];
    m.kept_in_grid = shark_template_grid(ctx, moby);
    m.flags = static_cast<uint16_t>(shark_flags_without(m.flags, moby_flag::kSimple | moby_flag::kNoAnimAdvance) |
                                    moby_flag::kCollected);
    // Clearing the wake row matters: state 0 runs sandshark_start again on a later tick, and a
    // valid row would send the shark back to sleep.
    pvar_write_u32(t, moby, 600, 0xFFFFFFFFu);
    // Opens a watch period of 5400 frames before scaling, during which sandshark_sense alerts the
    // shark whenever the hero comes within 10 units.
    pvar_write_u16(t, moby, 604, wrapping_cast<uint16_t>(scaled_frames(ctx, 5400)));
    t[moby].state = 0;
    shark_set_height(t, moby, shark_height(t, moby) - 1.0f);
}

// The lethal hit.
void sandshark_die(ServicesContext& ctx, uint64_t moby, const HitReaction& r) {
    MobyArray& t = ctx.table;
    pvar_write_u8(t, moby, 349, 0);
    pvar_write_u32(t, moby, 320, 512);
    set_pvar_f32(t, moby, 304, 0.0055555557f);
    set_pvar_f32(t, moby, 308, 0.0063888896f);
    set_pvar_f32(t, moby, 312, 0.25f);
    set_pvar_f32(t, moby, 316, 0.116666675f);
    pvar_write_u32(t, moby, 324, 9);
    set_pvar_f32(t, moby, 364, 0.033333335f);
    set_pvar_f32(t, moby, 328, 0.5f);
    // The probe runs down from 0.5 above the point 2.0 above the shark.
    Ps2Vec raised = t[moby].position;
    raised.z = ch::w(shark_height(t, moby) + 2.0f);
    const GroundBelow g = probe_ground_below(ctx, raised, 0.5f, 0);
    // A buried shark is lifted to the ground before the death jump, so the body is thrown from the
    // surface and not from under it.
    if (g.height > shark_height(t, moby)) shark_set_height(t, moby, g.height);
    if (pvar_i32(t, moby, 648) >= 0) {
        shark_count(t, moby, false);
        pvar_write_u8(t, moby, 349, 0);
    }
    pvar_write_u32(t, moby, 324, pvar_read_u32(t, moby, 324) | 0x20u);
    t[moby].flags = shark_flags_without(t[moby].flags, moby_flag::kCollected);
    const CreatureKnock k = creature_knock_of(r);
    // An unmarked knock uses the plain speeds. A marked one scales them, so a knock of (0.3, 0.4)
    // halves the horizontal 0.25 to 0.125.
    set_pvar_f32(t, moby, 312, k.marked ? 0.25f * host::sqrt_f32(k.x * k.x + k.y * k.y) : 0.25f);
    set_pvar_f32(t, moby, 316, k.marked ? 0.116666675f * k.z : 0.116666675f);
    creature_jump_start(ctx, moby, 288, creature_angle_of(k.x, k.y), 6, 1, 0);
    set_pvar_f32(t, moby, 328, 0.85f);
    set_pvar_f32(t, moby, 368, 7.0f);
    set_pvar_f32(t, moby, 372, 14.0f);
    t[moby].state = 24;
    t[moby].kept_in_grid = 0;
    pvar_write_u8(t, moby, 279, 120);
    creature_flash_start(ctx, moby, 272);
}

// Every class-580 member of the group alerted by its own draw, in group order.
void sandshark_group_alarm(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    for (const uint64_t m : moby_group_members_of(t, ctx.game, moby)) {
        if (t[m].class_id != kSandSharkClass || t[m].pvars.size() < kSandSharkBlock) continue;
        const Ps2Float r = formats::ps2_mul(sand_rand(ctx, 240.0f, 300.0f), ctx.game.frame_time_factor);
        const int16_t now = pvar_i16(t, m, 606);
        // An alarm only lengthens an alert. A member whose remaining time is already longer keeps
        // it, but its draw has been taken all the same.
        if (ch::f(r) > static_cast<float>(now))
            pvar_write_u16(t, m, 606, wrapping_cast<uint16_t>(saturating_cast<int32_t>(ch::f(r))));
    }
}

// Tick steps 6.1 to 6.9; false when the shark was removed.
bool sandshark_sense(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // A 2 at offset 46 asks for removal. The shark is uncounted and then hidden if the group still
    // offers a nest, or removed for good.
    if (pvar_u8(t, moby, 46) == 2) {
        pvar_write_u8(t, moby, 46, 1);
        shark_count(t, moby, false);
        const std::optional<uint64_t> nest = group_pick_668(ctx, moby);
        pvar_write_u32(t, moby, 636, nest ? narrow<uint32_t>(*nest + 1) : 0u);
        if (!nest) {
            despawn_moby(ctx, moby);
            return false;
        }
        vazera_sandshark_hide(ctx, moby);
    }
    bool draw = true;
    // A nonzero word at 56 alerts the shark at once and is cleared below. Without it, only a
    // running watch period together with a hero nearer than 10 units does so.
    if (pvar_read_u32(t, moby, 56) == 0) {
        const uint16_t watch = pvar_read_u16(t, moby, 604);
        if (watch < 2) {
            pvar_write_u16(t, moby, 604, 0);
            draw = false;
        } else {
            pvar_write_u16(t, moby, 604, static_cast<uint16_t>(watch - 1));
            draw = shark_dist_to(t, moby, ch::f(ctx.hero.position.x), ch::f(ctx.hero.position.y)) < 10.0f;
        }
    }
    if (draw) {
        const Ps2Float r = formats::ps2_mul(sand_rand(ctx, 180.0f, 240.0f), ctx.game.frame_time_factor);
        pvar_write_u16(t, moby, 606, wrapping_cast<uint16_t>(saturating_cast<int32_t>(ch::f(r))));
    }
    pvar_write_u32(t, moby, 56, 0);
    const uint16_t alert = pvar_read_u16(t, moby, 606);
    // The count goes down in the same tick it was drawn, and 0 and 1 both end at 0.
    pvar_write_u16(t, moby, 606, alert < 2 ? 0 : static_cast<uint16_t>(alert - 1));
    // An alert shark looks and follows 5 units further than its base range at 588.
    set_pvar_f32(t, moby, 592, pvar_f32(t, moby, 588) + (alert > 1 ? 5.0f : 0.0f));

    HitReaction r;
    creature_hit_react(r, ctx, moby, creature_hit_record(ctx, moby), 32, 0, 4);
    // A shark already in state 24 takes no more hits, so it can neither die nor be uncounted a
    // second time through this path.
    if (r.response != 1 && t[moby].state != 24) {
        sandshark_group_alarm(ctx, moby);
        pvar_write_u32(t, moby, 668, 0);
        set_pvar_f32(t, moby, 32, pvar_f32(t, moby, 32) - ch::f(r.damage));
        if (pvar_f32(t, moby, 32) <= 0.0f) sandshark_die(ctx, moby, r);
    }
    t[moby].damage_slot = 255;
    creature_flash_tick(ctx, moby, 272);

    const int32_t territory = pvar_i32(t, moby, 656);
    const float range = pvar_f32(t, moby, 592);
    // The leash measures the search's own target position: without a target
    // that is its zero point, not the hero's position filled in for it.
    const TargetPick pick =
        creature_target_record(ctx, moby, range, region_index_valid(ctx.game, territory), territory, 464);
    if (!shark_lost(t, moby)) {
        const Vec4 home = pvar_vec(t, moby, 544), target = ch::vec(pick.position);
        // The target is dropped when it is further from home than the range, or more than 3 units
        // above or below the shark. Handlers then see kNoTarget in this same tick.
        if (shark_dist2d(home[0], home[1], target[0], target[1]) > range ||
            abs_by_compare(shark_height(t, moby) - target[2]) > 3.0f)
            pvar_write_u32(t, moby, 532, kNoTarget);
    }
    return true;
}

// The state's handler; false when the tick ended in it.
bool sandshark_state_step(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    switch (t[moby].state) {
        case 0: return sandshark_start(ctx, moby);
        case 1:
            // State 1 lasts one tick and leads to burying.
            t[moby].state = 18;
            shark_anim(ctx, moby, 0, 3);
            break;
        case 2: sandshark_wander(ctx, moby); break;
        case 3: {
            // The cuboid hunter lies still until its target steps inside, then starts on the
            // surface.
            if (!shark_lost(t, moby) && shark_cuboid_holds(ctx, pvar_i32(t, moby, 632), shark_target(t, moby))) {
                t[moby].state = 5;
                shark_anim(ctx, moby, 0, 3);
            }
            break;
        }
        case 5:
        case 22: sandshark_chase(ctx, moby); break;
        case 6: sandshark_bite(ctx, moby); break;
        case 7:
        case 23: sandshark_go_home(ctx, moby); break;
        case 8:
            if ((creature_jump_step(ctx, moby, 288) & jump_bits::kLanded) != 0) {
                t[moby].state = 11;
                if (t[moby].anim.current_sequence != 4) moby_play_anim(ctx, moby, 4, 8, scaled_frames(ctx, 3));
                return false;
            }
            break;
        case 9:
            if (creature_rig_update(ctx, moby, 288) != 0) {
                t[moby].state = 1;
                pvar_write_u16(t, moby, 200, 0);
            }
            break;
        case 12: sandshark_await_launch(ctx, moby); break;
        case 13: sandshark_flight(ctx, moby); break;
        case 14: sandshark_path_chase(ctx, moby); break;
        case 15: sandshark_face_target(ctx, moby); break;
        case 17:
        case 18: sandshark_settle(ctx, moby); break;
        case 19:
        case 20:
        case 21: vazera_sandshark_land(ctx, moby); break;
        case 24: return sandshark_dying(ctx, moby);
        case 25:
            // Fades by 8 a tick. From 128 it reaches 0 after 16 ticks, and the next one recycles
            // the shark, giving the alpha back before it is hidden so that a later launch is
            // visible.
            if (t[moby].alpha < 8) {
                if (sandshark_recycle(ctx, moby)) {
                    t[moby].alpha = 128;
                    vazera_sandshark_hide(ctx, moby);
                }
            } else {
                t[moby].alpha = static_cast<uint8_t>(t[moby].alpha - 8);
            }
            return true;
        case 26: {
            // A hidden shark asks again on every tick whether its group still offers a nest, and
            // is removed once the answer is no.
            const std::optional<uint64_t> nest = group_pick_668(ctx, moby);
            pvar_write_u32(t, moby, 636, nest ? narrow<uint32_t>(*nest + 1) : 0u);
            if (!nest) {
                despawn_moby(ctx, moby);
                return false;
            }
            break;
        }
        case 27: sandshark_launched(ctx, moby); break;
        case 29: sandshark_dormant(ctx, moby); break;
        default: break;
    }
    return true;
}

}  // namespace

// Throws up to n dust particles, fewer under load: a burst of 6 becomes 3 above 1024 live
// particles and 1 above 1500. A burst of 3 or less disappears entirely at the higher limit.
void sand_dust_burst(ServicesContext& ctx, const Ps2Vec& at_point, int32_t n) {
    if (ctx.particles != nullptr) {
        const uint32_t live = sand_live_particles(ctx);
        if (live > 1500) {
            n = n / 4;
        } else if (live > 1024) {
            n = n / 2;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        SandDustDraws d;
        // The draws are separate statements because each one takes from the shared seed. A
        // different order would change this burst and all random choices that follow it.
        d.angle = ps2_rand_angle(ctx.seed);
        d.dz = sand_rand(ctx, -0.25f, -0.75f);
        d.dx = sand_rand(ctx, -0.25f, 0.25f);
        d.dy = sand_rand(ctx, -0.25f, 0.25f);
        d.spread1 = sand_rand(ctx, 0.0f, 4.0f);
        d.spread2 = sand_rand(ctx, 0.0f, 4.0f);
        d.rise = sand_rand(ctx, 1.0f, 10.0f);
        d.fall = sand_rand(ctx, -0.1f, -1.0f);
        d.t = sand_rand(ctx, 1.0f, 10.0f);
        d.u = sand_rand(ctx, 15.0f, 25.0f);
        d.v = sand_rand(ctx, 60.0f, 90.0f);
        sand_dust_send(ctx, sand_dust_moved(at_point, d), d, {0.28f, 1.0f, 0x60306058u, 0x20306058u});
    }
}

// Sends one small particle, or none above 1700 live ones. The jitter is written back into the
// caller's point, so pass a copy when the position must stay put.
void vazera_sandshark_sand_puff(ServicesContext& ctx, Ps2Vec& at_point) {
    if (ctx.particles != nullptr && sand_live_particles(ctx) > 1700) return;
    SandDustDraws d;
    d.angle = ps2_rand_angle(ctx.seed);
    d.dz = sand_rand(ctx, 0.125f, 0.0f);
    d.dx = sand_rand(ctx, -0.125f, 0.125f);
    d.dy = sand_rand(ctx, -0.125f, 0.125f);
    // Equal bounds ask for a fixed 0.1, yet the call still goes through the generator; replacing
    // it with a constant could shift the later draws.
    d.spread1 = sand_rand(ctx, 0.1f, 0.1f);
    d.spread2 = sand_rand(ctx, 0.1f, 0.1f);
    d.rise = sand_rand(ctx, 0.5f, 0.5f);
    d.fall = sand_rand(ctx, 0.1f, -1.0f);
    d.t = sand_rand(ctx, 20.0f, 30.0f);
    d.u = sand_rand(ctx, 30.0f, 60.0f);
    d.v = sand_rand(ctx, 20.0f, 30.0f);
    at_point = sand_dust_moved(at_point, d);
    sand_dust_send(ctx, at_point, d, {0.14f, 0.42f, 0x40306058u, 0x10306058u});
}

void sandshark_spray(ServicesContext& ctx, uint64_t moby) {
    const MobyRecord& m = ctx.table[moby];
    const Vec4 p = ch::vec(m.position);
    std::array<Vec4, 3> rows{};
    for (size_t r = 0; r < 3; ++r)
        rows[r] = {ch::f(at(m.matrix, 4 * r)), ch::f(at(m.matrix, 4 * r + 1)), ch::f(at(m.matrix, 4 * r + 2)), 0.0f};
    const auto world = [&](const std::array<float, 4>& q) {
        Vec4 out = p;
        const std::array<float, 3> c{q[0] + 3.25f, q[1], q[2] - 0.2f};
        // The outline point is shifted by (3.25, 0, -0.2) in the shark's own space, then turned by
        // the matrix rows and added to its position.
        for (size_t k = 0; k < 3; ++k) out[k] = ((p[k] + c[0] * rows[0][k]) + c[1] * rows[1][k]) + c[2] * rows[2][k];
        return out;
    };
    for (const SpraySegment& s : kSpraySegments) {
        const auto& qa = at(kSprayPoints, s.from);
        const auto& qb = at(kSprayPoints, s.to);
        const Vec4 a = world(qa), b = world(qb);
        const float n = static_cast<float>(s.count);
        const float size = 420000.0f * qa[3] + 2.0f * (qb[3] - qa[3]) / n;
        for (uint32_t i = 0; i < s.count; ++i) {
            const float fi = static_cast<float>(i);
            // Particles start at the segment's first point and stop one step short of the second:
            // with a count of 10 the last one lies nine tenths of the way along.
            const Ps2Vec at_ = ch::point(a[0] + fi * (b[0] - a[0]) / n, a[1] + fi * (b[1] - a[1]) / n,
                                     a[2] + fi * (b[2] - a[2]) / n, a[3]);
            const uint8_t alpha = static_cast<uint8_t>(shark_r15(ctx) % 49u + 64u);
            // Setting bit 6 over six random bits gives a grey from 64 to 127, used for red, green
            // and blue alike. The alpha above ranges from 64 to 112.
            const uint32_t grey = ((rand_next(ctx.seed) >> 16) & 0x3fu) | 0x40u;
            const uint32_t colour = grey | grey << 8 | grey << 16 | uint32_t{alpha} << 24;
            const Ps2Float scale = formats::ps2_add(
                ps2::kOne, formats::ps2_mul(formats::ps2_sub(ch::w(1.02f), ps2::kOne), spray_fraction(shark_r15(ctx), 32768.0f)));
            const int32_t spin = narrow<int32_t>(shark_r15(ctx) % 5u) - 2;
            const auto lateral = [&]() {
                // Size and sign come from one generator step: twelve bits give a speed from 0 to
                // just under 0.0025, and another bit decides the direction.
                const uint32_t seed = rand_next(ctx.seed);
                const Ps2Float v = formats::ps2_add(
                    ps2::kZero, formats::ps2_mul(formats::ps2_sub(ch::w(0.0025f), ps2::kZero),
                                                 spray_fraction(rand_field12(seed), 4096.0f)));
                return rand_bit16(seed) ? formats::ps2_neg(v) : v;
            };
            const Ps2Float vx = lateral();
            const Ps2Float vy = lateral();
            const Ps2Float vz = formats::ps2_add(
                ch::w(0.0005f), formats::ps2_mul(formats::ps2_sub(ch::w(0.005f), ch::w(0.0005f)),
                                             spray_fraction(shark_r15(ctx), 32768.0f)));
            if (ctx.particles == nullptr) {
                spawn_particle_typed(ctx, 23);
                continue;
            }
            const Type23Words shape{ch::w(0.1f), ps2::kOne, scale, ch::w(size)};
            const auto [spawned, index] = spawn_particle_type23(ctx, shape, at_, spin, {vx, vy, vz, ps2::kOne}, colour);
            // The index is meaningful only after a successful spawn, so a refused particle must
            // not be touched.
            if (!spawned) continue;
            const bool blend = rand_bit16(rand_next(ctx.seed));
            Particle& q = at(ctx.particles->particles, index);
            if (blend) q.set_blend(0x44);
            q.set_frames_u16(0);
            q.set_puff_phase(2);
            q.set_puff_peak_alpha(alpha);
            q.set_puff_fade_frames(0);
        }
    }
}

// Takes over a hidden shark for a nest. The velocity goes to offset 64, where sandshark_flight
// reads it on each tick, and the heading is taken from its horizontal part. The grid value stays
// as it is until the flight ends and restores it.
void sandshark_launch(ServicesContext& ctx, uint64_t shark, const Ps2Vec& point_, const Ps2Vec& velocity) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[shark];
    m.state = 27;
    m.flags = shark_flags_without(m.flags, moby_flag::kSimple | moby_flag::kNoAnimAdvance);
    if (m.anim.current_sequence != 11) moby_play_anim(ctx, shark, 11, 0, 1);
    t[shark].position = point_;
    pvar_write_vec4(t, shark, 64, velocity);
    t[shark].rotation.z = ch::w(creature_angle_of(ch::f(velocity.x), ch::f(velocity.y)));
}

uint16_t sandshark_alert_ticks(const ServicesContext& ctx, uint64_t moby) {
    return pvar_read_u16(ctx.table, moby, 606);
}

void sandshark_update(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // The handlers use fixed offsets throughout the block, so a shorter one is left alone
    // entirely.
    if (t[moby].pvars.size() < kSandSharkBlock) return;
    if (ps2_global_read(ctx.game.console_globals, kSandSharkFreezeWord) != 0) return;
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 2.1f, moby, 0, moby, 672);
    if (t[moby].always_active != 0 && creature_distance_to_view(ctx, moby) < 28.0f) {
        moby_ground_band(ctx, moby);
        t[moby].shadow_byte = 22;
    }
    // Keeps the state from the start of the tick, before hits or the handler can change it.
    pvar_write_u8(t, moby, 640, t[moby].state);
    // State 0 skips sensing because sandshark_start has not yet written the health, home and alert
    // fields it works with.
    if (t[moby].state != 0 && !sandshark_sense(ctx, moby)) return;
    // Read after sensing, so a shark killed in this tick counts as 24, but before the handler,
    // which may move on to another state.
    const uint8_t st = t[moby].state;
    if (!sandshark_state_step(ctx, moby)) return;
    // A body thrown or dying below height 0 has left the level; it sprays and is removed without
    // waiting for its animation.
    if ((st == 8 || st == 24) && shark_height(t, moby) < 0.0f) {
        sandshark_spray(ctx, moby);
        despawn_moby(ctx, moby);
    }
}

}  // namespace qz::game
