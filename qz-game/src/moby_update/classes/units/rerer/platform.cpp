// The rerer hovering platforms (see platform.hpp).
#include "qz-game/src/moby_update/classes/units/rerer/platform.hpp"

#include <limits>
#include <optional>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace rpp = rerer_platform_pvar;
namespace rps = rerer_platform_state;
using host_words::f;
using host_words::h;

constexpr float kRererPlatformPi = 3.1415927f;
constexpr float kRererPlatformTwoPi = 6.2831855f;
// Added to the phase once a tick, so a full swing there and back takes about 308.6 ticks.
constexpr float kRererPlatformSwingStep = 0.020362176f;
// How close counts as reaching a path point, in flight and when a tumbling platform comes over the
// path's start.
constexpr float kRererPlatformNear = 0.5f;

float rerer_platform_f32(const MobyArray& t, uint64_t slot, uint64_t at) { return h(pvar_read_word(t, slot, at)); }
void rerer_platform_put(MobyArray& t, uint64_t slot, uint64_t at, float v) { pvar_write_f32(t, slot, at, f(v)); }
int32_t rerer_platform_i32(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, at));
}
void rerer_platform_put_i32(MobyArray& t, uint64_t slot, uint64_t at, int32_t v) {
    pvar_write_u32(t, slot, at, wrapping_cast<uint32_t>(v));
}

// The path the platform follows (private 176 - 1), when the table has it.
const PathPoints* rerer_platform_path(const MobyArray& t, const GameState& game, uint64_t slot) {
    // Subtracted in 64 bits, so even the lowest stored value cannot overflow. A stored 0 gives -1
    // and means no path.
    const int64_t n = int64_t{rerer_platform_i32(t, slot, rpp::kPathPlusOne)} - 1;
    if (n < 0 || static_cast<uint64_t>(n) >= game.path_table.size()) return nullptr;
    return &game.path_table[static_cast<uint64_t>(n)];
}

Ps2Vec rerer_platform_sum(const Ps2Vec& a, const Ps2Vec& b) {
    return {f(h(a.x) + h(b.x)), f(h(a.y) + h(b.y)), f(h(a.z) + h(b.z)), f(h(a.w) + h(b.w))};
}

float rerer_platform_length(float x, float y, float z) { return host::sqrt_f32(x * x + y * y + z * z); }

// Steps 2 to 4 of the swing: the phase advances and the platform sits at
// its point of the swing.
void rerer_platform_swing_place(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // Wrapping keeps the phase within half a turn either side of zero, the range that
    // rerer_platform_swing_factor folds.
    const float phase = wrap_angle(rerer_platform_f32(t, slot, rpp::kPhase) + kRererPlatformSwingStep);
    rerer_platform_put(t, slot, rpp::kPhase, phase);
    // Sets the position directly and leaves the stored velocity alone; the update works out the
    // tick's movement afterwards.
    t[slot].position = rerer_platform_swing_point(t, ctx.game, slot, rerer_platform_swing_factor(phase));
}

// A move toward the current position with the rider's tilt (or none) and
// the heading kept.
void rerer_platform_hold(ServicesContext& ctx, uint64_t slot, const Ps2Vec& target, bool tilt) {
    const std::array<float, 2> lean =
        tilt ? rerer_platform_tilt(ctx.hero, ctx.table, slot, rerer_platform_ridden(ctx.hero, slot))
             : std::array<float, 2>{0.0f, 0.0f};
    rerer_platform_move(ctx, slot, {lean[0], lean[1], h(ctx.table[slot].rotation.z)}, target, true);
}

// State 0. True when the set-up ran (a known mode).
void rerer_platform_start(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(t[slot].class_id);
    const uint8_t grid = tpl ? tpl->kept_in_grid : 0;
    const uint16_t flags = pvar_read_u16(t, slot, rpp::kFlags);
    const Ps2Vec still{};
    switch (rerer_platform_i32(t, slot, rpp::kMode)) {
        case 0:
            rerer_platform_setup(grid, t, slot, 6.0f, 6.0f);
            pvar_write_u16(t, slot, rpp::kFlags, static_cast<uint16_t>(flags | 0x9u));
            pvar_write_vec4(t, slot, rpp::kVelocity, still);
            t[slot].state = rps::kFlight;
            break;
        case 1:
            rerer_platform_setup(grid, t, slot, 4.0f, 2.0f);
            // A random phase keeps platforms that are set up together from swinging in step. It
            // also advances the shared seed.
            pvar_write_f32(t, slot, rpp::kPhase, ps2_rand_angle(ctx.seed));
            pvar_write_u16(t, slot, rpp::kFlags, static_cast<uint16_t>(flags | 0x9u));
            pvar_write_vec4(t, slot, rpp::kVelocity, still);
            t[slot].state = rps::kSwing;
            break;
        case 2:
            // The bits of -1.5707964, a quarter turn backward about y. rerer_platform_upright
            // writes the same value each tick.
            t[slot].rotation.y = Ps2Float::from_bits(0xBFC90FDBu);
            t[slot].rotation.z = f(h(t[slot].rotation.z) + kRererPlatformPi);
            rerer_platform_setup(grid, t, slot, 8.0f, 8.0f);
            pvar_write_vec4(t, slot, rpp::kVelocity, still);
            t[slot].state = rps::kUpright;
            break;
        // No set-up call here: the path and speed fields stay as placed, and the moby is left out
        // of the grid.
        case 3:
            t[slot].spawn_mark = 0;
            t[slot].kept_in_grid = 0;
            t[slot].state = rps::kStill;
            break;
        case 4:
            // Unlike the other moving modes, this one overwrites the placed cruise and
            // acceleration.
            rerer_platform_put(t, slot, rpp::kCruise, 4.0f);
            rerer_platform_put(t, slot, rpp::kAcceleration, 4.0f);
            pvar_write_u16(t, slot, rpp::kFlags, static_cast<uint16_t>(flags & ~0x1u));
            t[slot].state = rps::kBobbing;
            break;
        // The state stays 0, so this choice is made again on each tick until the mode is one of
        // the five.
        default: break;  // an unknown mode: state 0 again next tick
    }
}

void rerer_platform_swing(ServicesContext& ctx, uint64_t slot) {
    // The swing drives the position itself, so the move that follows is given no acceleration.
    rerer_platform_put(ctx.table, slot, rpp::kAcceleration, 0.0f);
    // Placing comes before holding, because the hold takes the new position as its target and
    // would otherwise lean around the old one.
    rerer_platform_swing_place(ctx, slot);
    rerer_platform_hold(ctx, slot, ctx.table[slot].position, true);
}

// No move and no lean here: the platform slides along the swing while its pitch is pinned, so a
// rider does not tilt it.
void rerer_platform_upright(ServicesContext& ctx, uint64_t slot) {
    rerer_platform_swing_place(ctx, slot);
    ctx.table[slot].rotation.y = Ps2Float::from_bits(0xBFC90FDBu);
}

// False when the platform was removed.
bool rerer_platform_rise(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    Ps2Vec v = pvar_read_vec4(t, slot, rpp::kVelocity);
    // Adds upward speed until the length reaches about 0.1 a tick, which takes some 60 ticks from
    // rest. The gain counts in this tick's movement.
    if (rerer_platform_length(h(v.x), h(v.y), h(v.z)) < 0.10000001f) v.z = f(h(v.z) + 0.0016666669f);
    pvar_write_vec4(t, slot, rpp::kVelocity, v);
    t[slot].position = rerer_platform_sum(t[slot].position, v);
    // Checked after the movement. The caller must not store a motion record for the row once it
    // has been despawned.
    if (t[slot].always_active == 0) {
        despawn_moby(ctx, slot);
        return false;
    }
    return true;
}

// False when the tick ends without the motion record (no usable path).
bool rerer_platform_fly(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    rerer_platform_exhaust(ctx, slot);
    const PathPoints* path = rerer_platform_path(t, ctx.game, slot);
    if (path == nullptr || path->empty()) return false;
    const int64_t c = static_cast<int64_t>(path->size());
    // Read as signed, so a stored 255 means one point backward.
    const int64_t step = static_cast<int8_t>(t[slot].pvars[rpp::kStep]);
    // Adding the count keeps a backward step positive. With four points, point 3 and step 1 give
    // (3 + 4 + 1) % 4 = 0; point 0 and step -1 give 3. The line below catches larger negative
    // values.
    int64_t k = (int64_t{rerer_platform_i32(t, slot, rpp::kPoint)} + c + step) % c;
    if (k < 0) k += c;
    const Ps2Vec p = (*path)[static_cast<uint64_t>(k)];
    const MobyRecord& m = t[slot];
    const float dx = h(p.x) - h(m.position.x), dy = h(p.y) - h(m.position.y), dz = h(p.z) - h(m.position.z);
    // Reaching the point only records it. The move below still aims at it on this tick, and the
    // next tick picks the one after.
    if (rerer_platform_length(dx, dy, dz) < kRererPlatformNear) {
        rerer_platform_put_i32(t, slot, rpp::kPoint, wrapping_cast<int32_t>(k));
        // The point's w carries a new cruise speed, in units a second; -1 keeps the present one.
        if (h(p.w) != -1.0f) rerer_platform_put(t, slot, rpp::kCruise, h(p.w));
    }
    // A target straight above or below gives no direction, so the heading is taken as 0.
    const float heading = (dx == 0.0f && dy == 0.0f) ? 0.0f : host::atan2_f32(dy, dx);
    const std::array<float, 2> lean = rerer_platform_tilt(ctx.hero, t, slot, rerer_platform_ridden(ctx.hero, slot));
    // Passing false means no braking: the platform holds its cruise speed through the points.
    rerer_platform_move(ctx, slot, {lean[0], lean[1], heading}, p, false);
    return true;
}

// False when the platform was removed.
bool rerer_platform_tumble(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    Ps2Vec v = pvar_read_vec4(t, slot, rpp::kVelocity);
    t[slot].position = rerer_platform_sum(t[slot].position, v);
    // Taken off after the movement, so it first shows on the next tick. It equals 7 units per
    // second squared at 60 ticks a second.
    v.z = f(h(v.z) - 0.0019444447f);
    pvar_write_vec4(t, slot, rpp::kVelocity, v);
    MobyRecord& m = t[slot];
    m.rotation.x = f(wrap_angle(h(m.rotation.x) + rerer_platform_f32(t, slot, rpp::kTumbleX)));
    m.rotation.y = f(wrap_angle(h(m.rotation.y) + rerer_platform_f32(t, slot, rpp::kTumbleY)));
    if (const PathPoints* path = rerer_platform_path(t, ctx.game, slot)) {
        const Ps2Vec p0 = path->empty() ? Ps2Vec{} : path->front();
        const float dx = h(p0.x) - h(m.position.x), dy = h(p0.y) - h(m.position.y);
        // Height is ignored here. State 0 then runs the set-up on the next tick, which chooses the
        // state from the mode again.
        if (host::sqrt_f32(dx * dx + dy * dy) < kRererPlatformNear) m.state = rps::kStart;
    }
    // Tested after the path check, so a platform below 0 is removed even if it was just sent back
    // to the start.
    if (h(m.position.z) < 0.0f) {
        despawn_moby(ctx, slot);
        return false;
    }
    return true;
}

// Hovers over the height of another moby, or over 0 when the reference names no row. With a base
// of 10 the target is 10.4 when free and 10.2 when ridden, so it sinks a little under the hero.
// The target keeps x and y, so the movement is vertical.
void rerer_platform_bob(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const int32_t ref = rerer_platform_i32(t, slot, rpp::kHeightRef);
    const float base = (ref >= 0 && static_cast<uint64_t>(ref) < t.size()) ? h(t[static_cast<uint64_t>(ref)].position.z)
                                                                           : 0.0f;
    const bool ridden = rerer_platform_ridden(ctx.hero, slot);
    const Ps2Vec& p = t[slot].position;
    const Ps2Vec target{p.x, p.y, f(base + (ridden ? 0.2f : 0.4f)), p.w};
    const std::array<float, 2> lean = rerer_platform_tilt(ctx.hero, t, slot, ridden);
    rerer_platform_move(ctx, slot, {lean[0], lean[1], h(t[slot].rotation.z)}, target, true);
}

// Whether the guard (moby or group) still holds the platform.
bool rerer_platform_guarded(const ServicesContext& ctx, uint64_t slot) {
    const MobyArray& t = ctx.table;
    const int32_t guard = rerer_platform_i32(t, slot, rpp::kGuard);
    if (guard >= 0 && static_cast<uint64_t>(guard) < t.size() && t[static_cast<uint64_t>(guard)].state < 128)
        return true;
    const int32_t group = rerer_platform_i32(t, slot, rpp::kGuardGroup);
    return group != -1 && group_count_alive(ctx, group, -1) != 0;
}

// One angle's approach: a fifteenth of the folded gap a tick, onto the
// target when that reaches it.
float rerer_platform_ease(float current, float target) {
    const float e = target - current;
    const float ae = e < 0.0f ? -e : e;
    const float g = ae > kRererPlatformPi ? kRererPlatformTwoPi - ae : ae;
    // A gap of 0.3 moves 0.02 on the first tick, then 0.28 / 15, about 0.0187, on the next, so the
    // approach slows as it closes.
    const float step = g / 15.0f;
    // A zero gap ends here and returns the target itself.
    if (step >= ae) return target;
    return e < 0.0f ? current - step : current + step;
}

}  // namespace

void rerer_platform_setup(uint8_t grid, MobyArray& table, uint64_t slot, float speed, float acceleration) {
    table[slot].kept_in_grid = grid;
    pvar_write_u8(table, slot, rpp::kStep, 1);
    const int32_t path = rerer_platform_i32(table, slot, rpp::kPath);
    // Stored plus one so that 0 means no path; each negative index becomes that 0.
    rerer_platform_put_i32(table, slot, rpp::kPathPlusOne, path < 0 ? 0 : path + 1);
    rerer_platform_put_i32(table, slot, rpp::kPoint, 0);
    // A placed value of 0 means use the mode's default, so a speed set in the level is kept.
    if (rerer_platform_f32(table, slot, rpp::kCruise) == 0.0f) rerer_platform_put(table, slot, rpp::kCruise, speed);
    if (rerer_platform_f32(table, slot, rpp::kAcceleration) == 0.0f)
        rerer_platform_put(table, slot, rpp::kAcceleration, acceleration);
}

// Emits a flame and a smoke particle at each of two nozzles behind the platform. Nothing is drawn
// from the seed when the moby is not always_active.
void rerer_platform_exhaust(ServicesContext& ctx, uint64_t slot) {
    const MobyRecord& m = ctx.table[slot];
    if (m.always_active == 0) return;
    uint32_t& seed = ctx.seed;
    // The six draws are separate statements because their order decides which value each one gets;
    // inside one call the order of evaluation would not be fixed. Both nozzles share them.
    const float a = rand_float_host(seed, 0.0f, 0.083333336f);
    const float b = rand_float_host(seed, -0.033333335f, 0.033333335f);
    const float c = rand_float_host(seed, -0.033333335f, 0.033333335f);
    const float d = rand_float_host(seed, 0.0f, 0.016666668f);
    const float e = rand_float_host(seed, -0.016666668f, 0.016666668f);
    const float g = rand_float_host(seed, -0.016666668f, 0.016666668f);
    std::array<std::array<float, 3>, 3> r{};
    for (uint64_t i = 0; i < 3; ++i)
        for (uint64_t j = 0; j < 3; ++j) at(at(r, i), j) = h(at(m.matrix, i * 4 + j));
    const std::array<float, 3> p{h(m.position.x), h(m.position.y), h(m.position.z)};
    std::array<Ps2Vec, 2> nozzles{};
    Ps2Vec flame{}, smoke{};
    for (uint64_t j = 0; j < 3; ++j) {
        // The nozzles sit 1.5 back on axis 0, 0.5 down on axis 2 and 0.8 to either side on axis 1.
        // Unrotated at (10, 20, 5) that gives (8.5, 20.8, 4.5) and (8.5, 19.2, 4.5).
        const float base = at(p, j) - 1.5f * at(r[0], j) - 0.5f * at(r[2], j);
        const float side = 0.8f * at(r[1], j);
        nozzles[0][static_cast<int>(j)] = f(base + side);
        nozzles[1][static_cast<int>(j)] = f(base - side);
        // The part along axis 0 is zero or backward, while the other two spread both ways, so the
        // flame trails behind. The smoke below does the same at lower speeds.
        flame[static_cast<int>(j)] = f(c * at(r[2], j) + b * at(r[1], j) - a * at(r[0], j));
        smoke[static_cast<int>(j)] = f(g * at(r[2], j) + e * at(r[1], j) - d * at(r[0], j));
    }
    nozzles[0].w = m.position.w;
    nozzles[1].w = m.position.w;
    for (const Ps2Vec& n : nozzles) {
        // Drawn again for each nozzle, so the two flames can last for different times.
        const int32_t life = ps2_rand_range(seed, formats::ps2_scale_frames(ctx.game.frame_time_factor, 8),
                                            formats::ps2_scale_frames(ctx.game.frame_time_factor, 17));
        spawn_particle_type21(ctx, f(10000.0f), n, flame, 0x4F007FFFu, 0x1FFFFFFFu, life, 1);
        spawn_particle_type23(ctx, Type23Words{f(0.05f), f(1.01f), f(1.03f), f(30000.0f)}, n, 6, smoke, 0x404040u);
    }
}

// Counts the pause down, then flips the direction and enters the next state. A pause of 30 counts
// for 29 ticks and ends on the 30th; 0 or 1 ends at once.
void rerer_platform_pause(MobyArray& table, uint64_t slot, uint8_t next) {
    const int32_t left = rerer_platform_i32(table, slot, rpp::kPause);
    if (left >= 2) {
        rerer_platform_put_i32(table, slot, rpp::kPause, left - 1);
        return;
    }
    rerer_platform_put_i32(table, slot, rpp::kPause, 0);
    const int8_t step = static_cast<int8_t>(table[slot].pvars[rpp::kStep]);
    // Step 1 becomes 2, and anything else becomes 1.
    pvar_write_u8(table, slot, rpp::kStep, step == 1 ? 2 : 1);
    table[slot].state = next;
}

// In state 28 or a ledge state the hero's ledge contact decides, otherwise the ground contact. The
// stored row counts only with a nonzero hit kind, since row 0 is a valid platform too.
bool rerer_platform_ridden(const HeroRecord& hero, uint64_t slot) {
    if (hero.state == 28 || hero.state_kind == hero_kind::kLedge)
        return hero.ledge_hit_kind != 0 && hero.ledge_hit_moby == slot;
    if (hero.ground_hold != 0) return false;
    return hero.ground_hit_kind != 0 && hero.ground_hit_moby == slot;
}

// Turns the hero's offset into the platform's own frame and leans by a third of it. At heading 0,
// a hero 0.6 along x and 0.3 along y gives angles of -0.1 and 0.2. Without a rider the lean goes
// back to zero.
std::array<float, 2> rerer_platform_tilt(const HeroRecord& hero, const MobyArray& table, uint64_t slot, bool riding) {
    if (!riding) return {0.0f, 0.0f};
    const MobyRecord& m = table[slot];
    const float rx = h(hero.position.x) - h(m.position.x);
    const float ry = h(hero.position.y) - h(m.position.y);
    const float rz = h(hero.position.z) - h(m.position.z);
    // The turn back by the heading; an infinite heading gives the largest
    // finite angle of the other sign.
    float back = -h(m.rotation.z);
    if (back == std::numeric_limits<float>::infinity()) back = 3.4028235e38f;
    else if (back == -std::numeric_limits<float>::infinity()) back = -3.4028235e38f;
    const formats::Ps2Mat34 mt = formats::euler_to_matrix(f(0.0f), f(0.0f), f(back));
    const float x = rx * h(mt[0].x) + ry * h(mt[1].x) + rz * h(mt[2].x);
    const float y = rx * h(mt[0].y) + ry * h(mt[1].y) + rz * h(mt[2].y);
    return {y / -3.0f, x / 3.0f};
}

// Apart from rounding this is 0.5 + 0.5 * sin(phase): 0 at -pi/2, 0.5 at 0 and 1 at pi/2. The
// folds cancel out: at phase 2 the sine 0.9093 becomes 1.0907, then 1.0454, then -0.9546, and the
// sign change gives 0.9546.
float rerer_platform_swing_factor(float phase) {
    const float s = host::sin_f32(phase);
    const float u = (phase > 1.5707964f && phase < host::kPi) ? 2.0f - s : s;
    const float v = phase < -1.5707964f ? 2.0f - u : u;
    const float w = phase > -host::kPi ? v : u;
    float t = w * 0.5f + 0.5f;
    if (t > 1.0f) t -= 2.0f;
    return t < 0.0f ? -t : t;
}

// A path or point outside its table reads as a zero vector, so callers need no check of their own.
Ps2Vec rerer_platform_path_point(const GameState& game, int64_t n, int64_t k) {
    if (n < 0 || static_cast<uint64_t>(n) >= game.path_table.size()) return {};
    const PathPoints& path = game.path_table[static_cast<uint64_t>(n)];
    if (k < 0 || static_cast<uint64_t>(k) >= path.size()) return {};
    return path[static_cast<uint64_t>(k)];
}

Ps2Vec rerer_platform_swing_point(const MobyArray& table, const GameState& game, uint64_t slot, float factor) {
    const int64_t n = int64_t{rerer_platform_i32(table, slot, rpp::kPathPlusOne)} - 1;
    // Without a path the platform stays where it is.
    if (n < 0 || static_cast<uint64_t>(n) >= game.path_table.size()) return table[slot].position;
    const Ps2Vec p0 = rerer_platform_path_point(game, n, 0), p1 = rerer_platform_path_point(game, n, 1);
    // Factor 0 is the path's first point and 1 its second, with w blended too. Further points play
    // no part in the swing.
    return {f(h(p0.x) + factor * (h(p1.x) - h(p0.x))), f(h(p0.y) + factor * (h(p1.y) - h(p0.y))),
            f(h(p0.z) + factor * (h(p1.z) - h(p0.z))), f(h(p0.w) + factor * (h(p1.w) - h(p0.w)))};
}

// One tick of travel in a straight line to the target, plus a turn toward the given angles. With
// arrive set it brakes for the target; otherwise it works toward cruise speed. The velocity is
// built anew each time and stored, so the next tick gets its speed from the length.
void rerer_platform_move(ServicesContext& ctx, uint64_t slot, const std::array<float, 3>& rotation,
                         const Ps2Vec& target, bool arrive) {
    MobyArray& t = ctx.table;
    const MobyRecord& m = t[slot];
    const float dx = h(target.x) - h(m.position.x), dy = h(target.y) - h(m.position.y),
                dz = h(target.z) - h(m.position.z);
    const float distance = rerer_platform_length(dx, dy, dz);
    const Ps2Vec v = pvar_read_vec4(t, slot, rpp::kVelocity);
    float s = rerer_platform_length(h(v.x), h(v.y), h(v.z));
    const float cruise = rerer_platform_f32(t, slot, rpp::kCruise) / 60.0f;
    // Units per second squared to units per tick squared, a factor of 1/3600. Cruise 6 and
    // acceleration 6 mean 0.1 a tick, reached from rest in about 60 ticks.
    const float a = rerer_platform_f32(t, slot, rpp::kAcceleration) * 0.00027777781f;
    if (arrive) {
        // A small starting speed keeps the test below from becoming 0 / 0 when the platform rests
        // on its target.
        if (s == 0.0f) s = 0.00016666666f;
        // s * s / (2 * distance) is the deceleration needed to stop at the target. At speed 0.1
        // and a = 0.0016667 braking starts inside 3 units.
        if (s * s / (2.0f * distance) > a) s -= a;
        else if (cruise > s) s += a;
    } else if (cruise > s) {
        s += a;
    } else if (s > cruise) {
        s -= a;
    }
    Ps2Vec velocity{};
    // On the target there is no direction to divide by, so the velocity is zero whatever the
    // speed.
    if (distance != 0.0f) {
        const float k = s / distance;
        velocity = {f(dx * k), f(dy * k), f(dz * k), f(0.0f)};
    }
    pvar_write_vec4(t, slot, rpp::kVelocity, velocity);
    MobyRecord& mm = t[slot];
    mm.rotation.x = f(rerer_platform_ease(h(mm.rotation.x), rotation[0]));
    mm.rotation.y = f(rerer_platform_ease(h(mm.rotation.y), rotation[1]));
    // The heading takes the console's turn routine, whose rate is kept in kTurnRate between ticks,
    // so the turn goes on smoothly. Zeros are flushed before the call, and both results are
    // converted back.
    Ps2Float heading = formats::ps2_flush_zero(mm.rotation.z);
    Ps2Float rate = formats::ps2_flush_zero(pvar_read_word(t, slot, rpp::kTurnRate));
    formats::ps2_turn_toward(formats::ps2_flush_zero(f(rotation[2])), f(0.005f), f(0.3f),
                             Ps2Float::from_bits(0x3D031006u), heading, rate, 0);
    pvar_write_f32(t, slot, rpp::kTurnRate, formats::ps2_to_ieee(rate));
    mm.rotation.z = formats::ps2_to_ieee(heading);
    // Written last: the target may be a reference to this same position, and it has been read in
    // full by now.
    mm.position = rerer_platform_sum(mm.position, velocity);
}

void rerer_platform_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < rpp::kBlock) return;
    // Copies taken before a handler moves or turns the platform; the motion record at the end is
    // built from them.
    const Ps2Vec start = t[slot].position;
    const std::array<Ps2Float, 3> turned_from{t[slot].rotation.x, t[slot].rotation.y, t[slot].rotation.z};
    // State 0 is exempt, so the set-up runs even under guard. After that a guarded platform only
    // shows its exhaust and its motion record is not rewritten.
    if (t[slot].state != rps::kStart && rerer_platform_guarded(ctx, slot)) {
        rerer_platform_exhaust(ctx, slot);
        return;
    }
    bool record = true;
    switch (t[slot].state) {
        case rps::kStart: rerer_platform_start(ctx, slot); break;
        case rps::kSwing: rerer_platform_swing(ctx, slot); break;
        case rps::kSwingPause:
            // May change the state, but the hold still runs on this tick.
            rerer_platform_pause(t, slot, rps::kSwing);
            rerer_platform_hold(ctx, slot, t[slot].position, true);
            break;
        case rps::kUpright: rerer_platform_upright(ctx, slot); break;
        case rps::kUprightPause:
            rerer_platform_pause(t, slot, rps::kUpright);
            // Read after the pause step, so a flip made on this tick counts at once.
            if (static_cast<int8_t>(t[slot].pvars[rpp::kStep]) == 2) rerer_platform_exhaust(ctx, slot);
            rerer_platform_hold(ctx, slot, t[slot].position, false);
            break;
        case rps::kRising: record = rerer_platform_rise(ctx, slot); break;
        case rps::kFlight: record = rerer_platform_fly(ctx, slot); break;
        case rps::kTumble: record = rerer_platform_tumble(ctx, slot); break;
        case rps::kBobbing: rerer_platform_bob(ctx, slot); break;
        // The still state arrives here; it does not move but still stores its motion record.
        default: break;
    }
    // False means the row was despawned or the flight had no usable path.
    if (!record) return;
    const MobyRecord& m = t[slot];
    // Measured as the difference over the whole tick, so it covers handlers that set the position
    // directly as well as those that go through rerer_platform_move.
    const std::array<Ps2Float, 4> moved{f(h(m.position.x) - h(start.x)), f(h(m.position.y) - h(start.y)),
                                        f(h(m.position.z) - h(start.z)), f(h(m.position.w) - h(start.w))};
    trigger_record_store(t[slot].pvars, rpp::kMotion, moved, turned_from, {m.rotation.x, m.rotation.y, m.rotation.z});
}

}  // namespace qz::game
