// Level 14's bomber drone, its burning debris and its bomb (see drone.hpp).
#include "qz-game/src/moby_update/classes/units/voruziz/drone.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <optional>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/debris.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/fx.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/words.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/fx/creature_fx.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/small_routines.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/particles/type19.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

namespace {

namespace dd_pv = drone_debris_pvar;
namespace bm_pv = bomb_pvar;
using host_words::f;
using host_words::h;
using voruziz_words::f32_at;
using voruziz_words::put_f32;

using DroneXyz = std::array<float, 3>;

// The piece's burst and the bomb's blast.
constexpr ExplosionRecord kDroneDebrisBlast{2.0f, 4.0f, 1.0f, 0.5f, 9.0f, 1.0f, 5.0f, 5, 2, 4, 2, -1, 0};
constexpr ExplosionRecord kDroneBombBlast{2.0f, 1.0f, 2.0f, 1.0f, 9.0f, 1.0f, 15.0f, 5, 2, 4, 1, 0, 1};
constexpr uint32_t kDroneDebrisFireColour = 0x4F007FFFu, kDroneDebrisFireEnd = 0x1FFFFFFFu;
constexpr uint32_t kDroneBombSmokeColour = 0x80808080u;
constexpr float kDroneBombRadius = 0.208f;
constexpr float kDroneBombSlowest = 0.0033333f, kDroneBombFastest = 0.1f;
constexpr float kDroneBombThird = 0.3333f;

// Frame counts written as literals in this code pass through here, so every duration follows the
// game's frame time factor. Two places that must agree on a length have to pass the same literal.
int32_t drone_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

DroneXyz drone_position(const MobyRecord& m) { return {h(m.position.x), h(m.position.y), h(m.position.z)}; }

// The matrix holds four words a row and the fourth is left out, so row 2 is words 8, 9 and 10.
DroneXyz drone_matrix_row(const MobyRecord& m, uint64_t r) {
    return {h(at(m.matrix, 4 * r)), h(at(m.matrix, 4 * r + 1)), h(at(m.matrix, 4 * r + 2))};
}

Ps2Vec drone_point(const DroneXyz& p, Ps2Float w) { return {f(p[0]), f(p[1]), f(p[2]), w}; }

float drone_length(const DroneXyz& v) { return host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// (x, y) rescaled to length s; left zero when zero.
void drone_rescale_flat(float& x, float& y, float s) {
    const float l = host::sqrt_f32(x * x + y * y);
    // A zero vector has no direction to keep, and without this return the division below would
    // give NaN. Otherwise (3, 4) with s = 1 has l = 5 and becomes (0.6, 0.8).
    if (l == 0.0f) return;
    x = x * s / l;
    y = y * s / l;
}

// The moby the stored row + 1 names, when it lies inside the moby array.
std::optional<uint64_t> drone_owner(const MobyArray& t, uint32_t stored) {
    // Rows are stored plus one so that 0 can mean no owner; a stored 1 is row 0. The subtraction
    // is done in 64 bits before the comparison with the table size.
    if (stored == 0 || uint64_t{stored} - 1 >= t.size()) return std::nullopt;
    return uint64_t{stored} - 1;
}

bool drone_outside_box(const MobyRecord& m) {
    // The test is written as a negation so that a NaN coordinate, which fails both comparisons,
    // also counts as outside.
    for (const float c : drone_position(m))
        if (!(c >= 2.0f && c <= 1021.0f)) return true;
    return false;
}

// Run on a freshly taken slot before its own fields are filled in. Both the debris and the bomb
// start from state 0.
void drone_show(MobyRecord& m) {
    m.state = 0;
    m.activation_distance = 255;
    m.always_active = 1;
    m.spawn_mark = 255;
}

// The smoke's direction: a magnitude below 6 from one step, negated by bit 16 of the next.
int32_t drone_smoke_turn(ServicesContext& ctx) {
    // Both draws are made on every call, even when the magnitude is 0, so the seed moves two steps
    // whatever the result. The range is -5 to 5, and 0 comes up about twice as often as any other
    // value because negating it changes nothing.
    int32_t d = static_cast<int32_t>(rand_field15(rand_next(ctx.seed)) % 6);
    if (rand_bit16(rand_next(ctx.seed))) d = -d;
    return d;
}

// Adjusts a puff that has just been spawned, so it belongs right after a successful spawn, with
// the index that spawn returned. Without a texture the blend stays as the spawner set it. The fade
// count keeps only the low 8 bits of life: 120 fits, while 300 would become 44.
void drone_puff_fade(ServicesContext& ctx, uint32_t index, std::optional<uint8_t> texture, int32_t life,
                     uint8_t alpha) {
    if (ctx.particles == nullptr || index >= ctx.particles->particles.size()) return;
    Particle& p = at(ctx.particles->particles, index);
    if (texture) p.set_blend(*texture);
    p.set_frames_u16(wrapping_cast<uint16_t>(life));
    p.set_puff_phase(2);
    p.set_puff_peak_alpha(alpha);
    p.set_puff_fade_frames(wrapping_cast<uint8_t>(life));
}

// ---- the burning piece ----------------------------------------------------

void dd_explode(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The owner's class is looked up first because the burst's sound event carries it; a piece
    // with no valid owner sends 0xFFFF instead.
    const std::optional<uint64_t> drone = drone_owner(t, pvar_read_u32(t, row, dd_pv::kDrone));
    const uint16_t sound_class = drone ? t[*drone].class_id : uint16_t{0xFFFF};
    push_moby_event_ex(ctx, 1, 0, row, sound_class);
    explode_at(ctx, kDroneDebrisBlast, row, t[row].position, 0);
    // Removal comes last, since the event and the blast above still use this row and its position.
    // It goes through voruziz_debris_remove so that the light slot is given back too.
    voruziz_debris_remove(ctx, row);
}

void dd_smoke(ServicesContext& ctx, const Ps2Vec& q) {
    const int32_t turn = drone_smoke_turn(ctx);
    const Ps2Float size = ps2_rand_float(ctx.seed, f(20000.0f), f(100000.0f));
    // The same grey level from 16 to 255 goes into all three colour bytes, with 96 in the top byte
    // as alpha. A level of 0x20 gives 0x60202020.
    const uint32_t g = rand_field15(rand_next(ctx.seed)) % 240 + 16;
    const Type23Words shape{f(0.025f), f(1.0f), f(1.0f), size};
    const uint32_t colour = g | g << 8 | g << 16 | 96u << 24;
    const auto [spawned, index] = spawn_particle_type23(ctx, shape, q, turn, Ps2Vec{}, colour);
    if (spawned) drone_puff_fade(ctx, index, uint8_t{68}, drone_frames(ctx, 60), 96);
}

// Keeps one light near the piece. The first tick that finds a free slot takes it and stores its
// number; later ticks rewrite that slot in place, so the light follows the piece without taking a
// second slot.
void dd_point_light(ServicesContext& ctx, uint64_t row, const DroneXyz& d) {
    MobyArray& t = ctx.table;
    // The side is drawn again each tick, so the light jumps between one unit above and one unit
    // below along matrix row 2, which makes it flicker.
    const float side = rand_bit16(rand_next(ctx.seed)) ? -1.0f : 1.0f;
    const DroneXyz p = drone_position(t[row]), up = drone_matrix_row(t[row], 2);
    // Words 0 to 3 are the colour, 4 to 6 the position and 7 the radius of 3. The refresh loop at
    // the end copies the two halves into the slot's colour and sphere, so this layout must stay in
    // step with it.
    std::array<uint32_t, 8> entry{std::bit_cast<uint32_t>(1.0f), std::bit_cast<uint32_t>(0.8f),
                                  std::bit_cast<uint32_t>(0.2f), std::bit_cast<uint32_t>(0.0f)};
    for (uint64_t k = 0; k < 3; ++k)
        at(entry, 4 + k) = std::bit_cast<uint32_t>(at(p, k) + 2.5f * at(d, k) + side * at(up, k));
    entry[7] = std::bit_cast<uint32_t>(3.0f);
    const uint16_t held = pvar_read_u16(t, row, dd_pv::kLight);
    // When all slots are taken the insert returns nothing and the no-light marker is written back,
    // so the piece simply tries again on its next tick.
    if (held == kDroneDebrisNoLight) {
        const std::optional<uint32_t> taken = slot8_insert(ctx.game.light_slots, entry, ctx.game.load_factor);
        pvar_write_u16(t, row, dd_pv::kLight, taken ? wrapping_cast<uint16_t>(*taken) : kDroneDebrisNoLight);
        return;
    }
    // There are eight slots, so a larger number cannot index the array and is ignored.
    if (held >= 8) return;
    LightSlot& slot = at(ctx.game.light_slots.slots, uint64_t{held});
    slot.state = 1;
    for (uint64_t k = 0; k < 4; ++k) {
        at(slot.colour, k) = at(entry, k);
        at(slot.sphere, k) = Ps2Float::from_bits(at(entry, 4 + k));
    }
}

// One tick of flame, smoke and light for a piece still in the air. The vector d from the piece's
// position to its joint 0 sets both the direction in which the fire drifts and where the light
// sits.
void dd_burn(ServicesContext& ctx, uint64_t row) {
    voruziz_debris_spin(ctx, row, dd_pv::kSpin);
    MobyArray& t = ctx.table;
    const HostVec4 joint = moby_joint_world(ctx, row, 0);
    const DroneXyz p = drone_position(t[row]);
    const DroneXyz d{joint[0] - p[0], joint[1] - p[1], joint[2] - p[2]};
    // The random draws here and below share the game's seed, so their order and number are part of
    // the behaviour: adding, dropping or swapping one changes every later draw.
    const float r1 = h(ps2_rand_signed(ctx.seed, f(0.01f), f(0.5f)));
    const int32_t life = ps2_rand_range(ctx.seed, drone_frames(ctx, 10), drone_frames(ctx, 20));
    const DroneXyz side = drone_matrix_row(t[row], 0);
    const float dl = drone_length(d);
    DroneXyz fire{}, drift{};
    for (uint64_t k = 0; k < 3; ++k) {
        at(fire, k) = at(joint, k) + r1 * at(side, k);
        // The drift is d rescaled to a length of 0.05, so d = (0, 0, 2) gives (0, 0, 0.05). When
        // the joint sits exactly on the position there is no direction and the fire stays put.
        at(drift, k) = dl == 0.0f ? 0.0f : at(d, k) * 0.05f / dl;
    }
    spawn_particle_type21(ctx, f(40000.0f), drone_point(fire, t[row].position.w), drone_point(drift, f(0.0f)),
                          kDroneDebrisFireColour, kDroneDebrisFireEnd, life, 1);
    Ps2Vec q{};
    for (int puff = 0; puff < 3; ++puff) {
        // The first two puffs each draw a new place along matrix row 1; the third reuses the
        // second one's place, which is why q is declared outside the loop.
        if (puff < 2) {
            (void)ps2_rand_signed(ctx.seed, f(0.01f), f(0.5f));
            // The value drawn just before this one is thrown away, but the draw still moves the
            // seed on and must stay for the sequence to hold.
            const float r2 = h(ps2_rand_signed(ctx.seed, f(0.01f), f(0.5f)));
            const DroneXyz pos = drone_position(t[row]), up = drone_matrix_row(t[row], 1);
            q = drone_point({pos[0] + r2 * up[0], pos[1] + r2 * up[1], pos[2] + r2 * up[2]}, t[row].position.w);
        }
        dd_smoke(ctx, q);
    }
    dd_point_light(ctx, row, d);
}

// ---- the bomb -------------------------------------------------------------

bool bm_owner_hit(const CollisionResult& hit, std::optional<uint64_t> owner) {
    return hit.kind == kHitMoby && owner && hit.moby_index == *owner;
}

void bm_trail(ServicesContext& ctx, uint64_t row, const DroneXyz& o, const DroneXyz& n) {
    MobyArray& t = ctx.table;
    // The counter is lowered before it is used, and it stays at 0 once there, so the trail covers
    // only the start of the flight and never restarts.
    const uint16_t left = pvar_read_u16(t, row, bm_pv::kTrail);
    const uint16_t c = left == 0 ? uint16_t{0} : static_cast<uint16_t>(left - 1);
    pvar_write_u16(t, row, bm_pv::kTrail, c);
    if (c == 0) return;
    // The puffs shrink as the counter falls. With 12 unscaled frames the first tick has c = 11 and
    // a size of 11 / 12 * 45000 + 5000 = 46250, and the last has c = 1 and 8750. The divisor must
    // match the value bomber_release_bomb stores in kTrail.
    const float size = static_cast<float>(c) / static_cast<float>(drone_frames(ctx, 12)) * 45000.0f + 5000.0f;
    const Type23Words shape{f(0.025f), f(1.0f), f(1.0f), f(size)};
    // Puffs go at the start, one third and two thirds of this tick's step. The end is left out
    // because the next tick's first puff falls there, which keeps the spacing even.
    for (const float along : {0.0f, 0.3333f, 0.6666f}) {
        const DroneXyz at_{o[0] + along * (n[0] - o[0]), o[1] + along * (n[1] - o[1]), o[2] + along * (n[2] - o[2])};
        const int32_t turn = drone_smoke_turn(ctx);
        const auto [spawned, index] =
            spawn_particle_type23(ctx, shape, drone_point(at_, f(1.0f)), turn, Ps2Vec{}, kDroneBombSmokeColour);
        if (spawned) drone_puff_fade(ctx, index, std::nullopt, drone_frames(ctx, 120), 127);
    }
}

// Rolling begins: the flat speed a third of the bounce's (at least the
// slowest roll), no vertical speed, the fuse's inverse kept for the colour.
void bm_start_roll(ServicesContext& ctx, uint64_t row, DroneXyz& v) {
    MobyArray& t = ctx.table;
    // The speed passed in is already the bounced one, so this is a further reduction: 0.03 becomes
    // about 0.01, while anything below about 0.01 is raised to the slowest roll.
    const float s = std::max(kDroneBombThird * host::sqrt_f32(v[0] * v[0] + v[1] * v[1]), kDroneBombSlowest);
    drone_rescale_flat(v[0], v[1], s);
    v[2] = 0.0f;
    t[row].state = bomb_state::kRolling;
    // From here on kGravity no longer holds gravity but the rolling speed; bm_roll and bm_tumble
    // read it that way. The state must therefore change together with this write.
    put_f32(t, row, bm_pv::kGravity, s);
    // The fuse is at least 1 here, because voruziz_bomb_update switches a bomb that has run down
    // to exploding before it could fly and bounce.
    put_f32(t, row, bm_pv::kInverseFuse, 1.0f / static_cast<float>(pvar_read_u32(t, row, bm_pv::kFuse)));
}

// Lifts the bomb clear of the surface, mirrors its velocity, and on a landing also slows it and
// counts the bounce. The velocity is worked on in v and written back once at the end, after a
// possible change to rolling has had its say.
void bm_bounce(ServicesContext& ctx, uint64_t row, const CollisionResult& hit) {
    MobyArray& t = ctx.table;
    const DroneXyz hp{h(hit.point.x), h(hit.point.y), h(hit.point.z)};
    DroneXyz nn{h(hit.normal.x), h(hit.normal.y), h(hit.normal.z)};
    const float nl = drone_length(nn);
    // The normal is brought to unit length first, since both the push-out distance and the
    // reflection below assume it. A zero normal stays zero, which leaves the bomb at the hit point
    // with its velocity unchanged.
    for (float& c : nn) c = nl == 0.0f ? 0.0f : c / nl;
    // The centre is put exactly one bomb radius off the surface along the normal.
    t[row].position.x = f(hp[0] + kDroneBombRadius * nn[0]);
    t[row].position.y = f(hp[1] + kDroneBombRadius * nn[1]);
    t[row].position.z = f(hp[2] + kDroneBombRadius * nn[2]);
    DroneXyz v{f32_at(t, row, bm_pv::kVelocity), f32_at(t, row, bm_pv::kVelocity + 4),
               f32_at(t, row, bm_pv::kVelocity + 8)};
    const float dot = v[0] * nn[0] + v[1] * nn[1] + v[2] * nn[2];
    // Only a velocity pointing into the surface is mirrored; one already leaving it would be
    // turned back in. Falling at (0.1, 0, -0.2) on a floor with normal (0, 0, 1) gives dot = -0.2
    // and the result (0.1, 0, 0.2).
    if (dot <= 0.0f)
        for (uint64_t k = 0; k < 3; ++k) at(v, k) = at(v, k) - 2.0f * dot * at(nn, k);
    push_moby_event(ctx, 1, 0, row);
    // Only a falling bomb counts a bounce and loses speed. A rising one that strikes something is
    // just mirrored and goes on rising.
    if (t[row].state == bomb_state::kFalling) {
        t[row].state = bomb_state::kRising;
        const uint16_t bounces = wrapping_cast<uint16_t>(pvar_read_u16(t, row, bm_pv::kBounces) + 1);
        pvar_write_u16(t, row, bm_pv::kBounces, bounces);
        // The first landing sets the flat speed to the fastest roll whatever it was before; later
        // ones cut it to a third. On flat ground that runs 0.1, 0.0333, 0.0111, 0.0037, after
        // which the roll begins at the floor of 0.0033333.
        if (bounces == 1) {
            drone_rescale_flat(v[0], v[1], kDroneBombFastest);
        } else {
            const float l = host::sqrt_f32(v[0] * v[0] + v[1] * v[1]);
            // The reduced speed is tested before it is applied, so the flat speed is set to the
            // slowest roll rather than dropping below it.
            if (l * kDroneBombThird < kDroneBombSlowest) {
                drone_rescale_flat(v[0], v[1], kDroneBombSlowest);
            } else {
                v[0] *= kDroneBombThird;
                v[1] *= kDroneBombThird;
            }
        }
        v[2] *= kDroneBombThird;
    }
    // The fourth landing ends the bouncing. This has to follow the damping above, because the
    // rolling speed is taken from the damped velocity.
    if (pvar_read_u16(t, row, bm_pv::kBounces) >= 4) bm_start_roll(ctx, row, v);
    for (uint64_t k = 0; k < 3; ++k) put_f32(t, row, bm_pv::kVelocity + 4 * k, at(v, k));
}

// One tick in the air: step, check the path for something in between, then check the space around
// the end point for a bounce. A bounce happens only in the second check, so a path hit merely
// shortens the step.
void bm_fly(ServicesContext& ctx, uint64_t row, std::optional<uint64_t> owner) {
    MobyArray& t = ctx.table;
    const Ps2Vec start = t[row].position;
    const DroneXyz o = drone_position(t[row]);
    const float vz = f32_at(t, row, bm_pv::kVelocity + 8);
    // The step uses the vertical speed from before this tick's gravity. A bomb let go with no
    // vertical speed therefore does not drop at all on its first tick.
    DroneXyz n{o[0] + f32_at(t, row, bm_pv::kVelocity), o[1] + f32_at(t, row, bm_pv::kVelocity + 4), o[2] + vz};
    const float new_vz = vz - f32_at(t, row, bm_pv::kGravity);
    put_f32(t, row, bm_pv::kVelocity + 8, new_vz);
    // A bounce leaves the bomb rising; it turns back to falling on the first tick with a downward
    // speed, and only then can the next landing be counted.
    if (new_vz < 0.0f && t[row].state == bomb_state::kRising) t[row].state = bomb_state::kFalling;
    bm_trail(ctx, row, o, n);
    // The segment is checked as well as the end point, so that a fast bomb cannot pass through a
    // thin surface between two ticks.
    const CollisionResult path = collision_segment_query(ctx, start, drone_point(n, start.w), 0, 1, row);
    if (path.kind != kHitNone && !bm_owner_hit(path, owner)) n = {h(path.point.x), h(path.point.y), h(path.point.z)};
    t[row].position = drone_point(n, start.w);
    const CollisionResult touch = collision_probe_ctx(ctx, t[row].position, f(kDroneBombRadius), 0, 1, row);
    if (touch.kind == kHitNone || bm_owner_hit(touch, owner)) return;
    // Just after a bounce the bomb is still close to the floor. While it rises, a contact at or
    // below its centre is taken as the surface it is leaving, and only contacts above it count.
    if (t[row].state == bomb_state::kRising && h(t[row].position.z) - h(touch.point.z) >= 0.0f) return;
    bm_bounce(ctx, row, touch);
}

// Rolling moves the bomb by its stored velocity, rescaled to the falling speed kept in kGravity.
// The height does not change, since bm_start_roll set the vertical speed to 0.
void bm_roll(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float fuse_left =
        static_cast<float>(pvar_read_u32(t, row, bm_pv::kFuse)) * f32_at(t, row, bm_pv::kInverseFuse);
    // As the fuse runs from full to nothing the colour goes from (67, 230, 132) to (255, 0, 0).
    // Halfway it is (161, 115, 66).
    t[row].colour = {saturating_cast<uint8_t>(255.0f - 188.0f * fuse_left),
                     saturating_cast<uint8_t>(230.0f * fuse_left), saturating_cast<uint8_t>(132.0f * fuse_left),
                     255};
    // The roll loses 4 percent a tick but never falls below the slowest speed, so the bomb keeps
    // creeping until its fuse ends.
    const float s = std::max(f32_at(t, row, bm_pv::kGravity) * 0.96f, kDroneBombSlowest);
    put_f32(t, row, bm_pv::kGravity, s);
    DroneXyz v{f32_at(t, row, bm_pv::kVelocity), f32_at(t, row, bm_pv::kVelocity + 4),
               f32_at(t, row, bm_pv::kVelocity + 8)};
    const float l = drone_length(v);
    // Only the length changes, not the direction. A zero velocity has no direction and stays zero,
    // so that bomb stands still.
    for (float& c : v) c = l == 0.0f ? 0.0f : c * s / l;
    for (uint64_t k = 0; k < 3; ++k) put_f32(t, row, bm_pv::kVelocity + 4 * k, at(v, k));
    const DroneXyz p = drone_position(t[row]);
    t[row].position = drone_point({p[0] + v[0], p[1] + v[1], p[2] + v[2]}, t[row].position.w);
}

// A turn of 1 to 8 degrees a tick by the bomb's speed.
void bm_tumble(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    float u = 0.0f;
    if (t[row].state == bomb_state::kRolling) {
        // While rolling, this field holds the speed rather than gravity.
        u = f32_at(t, row, bm_pv::kGravity);
    } else {
        const float vx = f32_at(t, row, bm_pv::kVelocity), vy = f32_at(t, row, bm_pv::kVelocity + 4);
        u = host::sqrt_f32(vx * vx + vy * vy);
    }
    // The clamp keeps the fraction below between 0 and 1; a bomb thrown faster than 0.1 turns no
    // quicker.
    u = std::min(std::max(u, kDroneBombSlowest), kDroneBombFastest);
    // The divisor is the width of the clamped speed range and the last factor turns degrees into
    // radians. A speed of 0.0516667 is halfway, so it gives 0.5 * 7 + 1 = 4.5 degrees.
    const float turn = ((u - kDroneBombSlowest) / 0.09666667f * 7.0f + 1.0f) * 0.017453292f;
    t[row].rotation.y = f(wrap_angle(h(t[row].rotation.y) + turn));
}

}  // namespace

// Puts one burning piece at the given point and throws it outward from the drone. The drone's row
// must still hold its position when this runs. If no slot is free an empty result comes back and
// nothing else has been touched.
SlotSpawn voruziz_drone_spawn_debris(ServicesContext& ctx, float heading, uint64_t drone_row, const Ps2Vec& point) {
    const SlotSpawn s = spawn_moby(ctx, kVoruzizDroneDebrisClass);
    if (!s.taken) return {};
    const uint64_t row = s.slot;
    pvar_ensure_len(ctx, row, kDroneDebrisBlockBytes);
    MobyArray& t = ctx.table;
    t[row].position = point;
    t[row].rotation.z = f(heading);
    drone_show(t[row]);
    const float speed = h(ps2_rand_float(ctx.seed, f(0.075f), f(0.2f)));
    float vx = 0.0f, vy = 0.0f;
    // With a row outside the table, or a point straight above or below the drone, there is no
    // outward direction, so the piece only goes up and comes down.
    if (drone_row < t.size()) {
        const float dx = h(point.x) - h(t[drone_row].position.x), dy = h(point.y) - h(t[drone_row].position.y);
        const float l = host::sqrt_f32(dx * dx + dy * dy);
        if (l != 0.0f) {
            vx = dx * speed / l;
            vy = dy * speed / l;
        }
    }
    // The outward direction is swung by up to 0.7853982 radians, 45 degrees, either way. The draw
    // is made even when the flat velocity is zero.
    const float turn = h(ps2_rand_signed(ctx.seed, f(0.0f), f(0.7853982f)));
    if (std::abs(turn) >= 0.00001f) {
        const float c = host::cos_f32(turn), sn = host::sin_f32(turn);
        // For a positive angle this turns clockwise seen from above: (1, 0) turned by 45 degrees
        // becomes (0.707, -0.707). Both results are computed before either velocity is
        // overwritten, because each needs both old values.
        const float x = vx * c + vy * sn, y = vy * c - vx * sn;
        vx = x;
        vy = y;
    }
    const float vz = h(ps2_rand_float(ctx.seed, f(0.05f), f(0.32f)));
    put_f32(t, row, dd_pv::kVelocity, vx);
    put_f32(t, row, dd_pv::kVelocity + 4, vy);
    put_f32(t, row, dd_pv::kVelocity + 8, vz);
    put_f32(t, row, dd_pv::kVelocity + 12, 0.0f);
    // Each axis gets its own spin of up to 0.034906585 radians, 2 degrees.
    for (uint64_t k = 0; k < 3; ++k)
        pvar_write_f32(t, row, dd_pv::kSpin + 4 * k, ps2_rand_signed(ctx.seed, f(0.0f), f(0.034906585f)));
    pvar_write_u32(t, row, dd_pv::kDrone, wrapping_cast<uint32_t>(drone_row + 1));
    // The marker must be in place before the first update, otherwise whatever number stood here
    // would be refreshed, and later freed, as if this piece had taken that slot.
    pvar_write_u16(t, row, dd_pv::kLight, kDroneDebrisNoLight);
    pvar_write_u16(t, row, dd_pv::kLife, wrapping_cast<uint16_t>(drone_frames(ctx, 200)));
    // The grid entry depends on the position, so it is refreshed after the position has been set.
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, row);
    return {true, row};
}

// The one way out for a piece, whether it burns out, leaves the box or bursts. Calling
// despawn_moby directly instead would leave its light slot marked as in use with nothing left to
// free it.
void voruziz_debris_remove(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint16_t held = pvar_read_u16(t, row, dd_pv::kLight);
    if (held != kDroneDebrisNoLight) {
        if (held < 8) at(ctx.game.light_slots.slots, uint64_t{held}).state = 0;
        // Resetting the marker means a second call on the same row cannot switch off a slot that
        // has since gone to another owner.
        pvar_write_u16(t, row, dd_pv::kLight, kDroneDebrisNoLight);
    }
    despawn_moby(ctx, row);
}

void voruziz_drone_debris_update(ServicesContext& ctx, uint64_t row) {
    pvar_ensure_len(ctx, row, kDroneDebrisBlockBytes);
    MobyArray& t = ctx.table;
    const uint16_t life = pvar_read_u16(t, row, dd_pv::kLife);
    // The last tick only removes the piece, without a burst. A life of 200 gives 199 ticks of
    // flight and removal on the next.
    if (life <= 1) {
        pvar_write_u16(t, row, dd_pv::kLife, 0);
        voruziz_debris_remove(ctx, row);
        return;
    }
    pvar_write_u16(t, row, dd_pv::kLife, static_cast<uint16_t>(life - 1));
    voruziz_debris_fly(ctx, row, dd_pv::kVelocity);
    // Checked right after the move, before the position is used for the collision probe or for
    // effects.
    if (drone_outside_box(t[row])) {
        voruziz_debris_remove(ctx, row);
        return;
    }
    const DroneXyz p = drone_position(t[row]);
    // Nearness is a flat square of 10 units to each side of the hero; height plays no part, so a
    // piece passing high overhead bursts as well.
    const bool near = std::abs(p[0] - h(ctx.hero.position.x)) < 10.0f && std::abs(p[1] - h(ctx.hero.position.y)) < 10.0f;
    const bool contact = collision_probe_ctx(ctx, t[row].position, f(0.75f), 0, 0, 0).kind != kHitNone;
    if (contact || near) {
        dd_explode(ctx, row);
        return;
    }
    // Flame, smoke and light are made only for a piece that survived the checks above, so a
    // removed row is never touched and no new light is taken for it.
    dd_burn(ctx, row);
}

// One tick of the bomb. A contact or a finished fuse only sets the state to exploding, and the
// switch below then carries out that state within the same tick.
void voruziz_bomb_update(ServicesContext& ctx, uint64_t row) {
    pvar_ensure_len(ctx, row, kBombBlockBytes);
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> owner = drone_owner(t, pvar_read_u32(t, row, bm_pv::kDrone));
    // This probe is wider than the 0.208 radius used for bouncing, and only a hit on a moby other
    // than the owner matters. Level geometry never sets the bomb off; bm_fly deals with it as a
    // bounce.
    const CollisionResult touch = collision_probe_ctx(ctx, t[row].position, f(0.65f), 0, 1, row);
    if (touch.kind == kHitMoby && !bm_owner_hit(touch, owner)) t[row].state = bomb_state::kExploding;
    const uint32_t fuse = pvar_read_u32(t, row, bm_pv::kFuse);
    // A fuse of 120 gives 119 ticks of movement and the blast on the 120th.
    if (fuse >= 2) {
        pvar_write_u32(t, row, bm_pv::kFuse, fuse - 1);
    } else {
        pvar_write_u32(t, row, bm_pv::kFuse, 0);
        t[row].state = bomb_state::kExploding;
    }
    switch (t[row].state) {
        case bomb_state::kExploding:
            explode_at(ctx, kDroneBombBlast, row, t[row].position, 0);
            despawn_moby(ctx, row);
            return;
        case bomb_state::kFalling:
        case bomb_state::kRising:
            bm_fly(ctx, row, owner);
            break;
        case bomb_state::kRolling:
            bm_roll(ctx, row);
            break;
        // In any other state the bomb does not move or tumble, though its fuse above still runs.
        default:
            return;
    }
    bm_tumble(ctx, row);
}

// ---- the drone -------------------------------------------------------------

namespace {

namespace vd_pv = voruziz_drone_pvar;
namespace vd_st = voruziz_drone_state;
using voruziz_words::i16_at;
using voruziz_words::i32_at;
using voruziz_words::put_i16;
using voruziz_words::put_i32;

// Position gain, damping and limit, then the heading's (a limit of 0: none).
struct BomberMotion {
    float move_gain, move_damping, move_limit, turn_gain, turn_damping, turn_limit;
};
constexpr BomberMotion kBomberArrive{0.005f, 0.2f, 0.0f, 0.004f, 0.2f, 0.0f};
constexpr BomberMotion kBomberBrisk{0.0075f, 0.2f, 0.0f, 0.006f, 0.2f, 0.0f};

// The drone's own blast hits nothing (radius 0): a shell, a flash, a glow,
// sparks, fire, embers, one chunk, its sound 1, a shake.
constexpr ExplosionRecord kBomberBlast{0.0f, 0.0f, 4.0f, 1.0f, 9.0f, 1.0f, 15.0f, 5, 2, 6, 1, 1, 1};
// Hits from this class are ignored in the same way as hits from another drone; see
// bomber_take_hits.
constexpr uint16_t kBomberFriendClass = 880;
// Despite the name, these flag bits are set while the drone is hidden: bomber_hide sets them and
// bomber_show clears them.
constexpr uint16_t kBomberShown = 0x0041;
constexpr uint16_t kBomberCollected = 0x1000;
constexpr float kBomberPi = std::bit_cast<float>(0x40490FDBu);
// The smallest normal float, 2 to the power -126. bomber_pvar_approach takes any gain below it as
// zero.
constexpr float kBomberSmallestNormal = 1.17549435e-38f;
constexpr float kBomberPathSpeed = 0.15f;
constexpr float kBomberRunReach = 10.0f;
constexpr uint32_t kBomberRedExhaust = 0x7F3030FFu;  // R 255, G 48, B 48, A 127
constexpr uint32_t kBomberWhiteExhaust = 0x7FFFFFFFu;
constexpr uint32_t kBomberBombGravity = 0x3BE38E3Bu;  // 1/144

// The muzzle flash: a creature-effect moby of class 639.
const CreatureFxTemplate kBomberFlash{
    {0, 0, 0, 0},
    {0x00, 0x00, 0xFF, 0x00, 0x19, 0x19, 0x00, 0xFF, 0x00, 0x19, 0x19, 0x00, 0x64, 0x00, 0x19, 0x19},
    {std::bit_cast<uint32_t>(2.0f), std::bit_cast<uint32_t>(2.0f), std::bit_cast<uint32_t>(2.0f),
     std::bit_cast<uint32_t>(0.01f), std::bit_cast<uint32_t>(0.01f), 20u, 0x00080000u},
    {0, 0, 0, 0},
    0xFF,
    {0, 0, 0, 0},
    0};

// A word with a zero exponent reads as zero of its sign.
Ps2Float bomber_flush(Ps2Float v) {
    // Console floats have no denormals, so such a word must not enter the console arithmetic with
    // its host value. For example 0x80000001 becomes 0x80000000, negative zero.
    return ((v.bits >> 23) & 0xFFu) == 0 ? Ps2Float::from_bits(v.bits & 0x80000000u) : v;
}

// The one gate to the path table. A negative number, one past the end and an empty path all give
// null, so a caller with a non-null path may use front() and back() without checking again.
const PathPoints* bomber_path(const GameState& g, int32_t n) {
    if (n < 0 || static_cast<uint64_t>(n) >= g.path_table.size()) return nullptr;
    const PathPoints& p = at(g.path_table, static_cast<uint64_t>(n));
    return p.empty() ? nullptr : &p;
}

// The drone flies in on one path and out on the other once a run has taken it to the far side;
// bomber_run flips kReversed each time a run ends.
int32_t bomber_flight_path(const MobyArray& t, uint64_t row) {
    return i32_at(t, row, pvar_read_u32(t, row, vd_pv::kReversed) != 0 ? vd_pv::kPathB : vd_pv::kPathA);
}

float bomber_heading_to(const Ps2Vec& from, const Ps2Vec& to) {
    return creature_angle_of(h(to.x) - h(from.x), h(to.y) - h(from.y));
}

// Each point's w becomes its distance to the next one; the last is kept.
void bomber_segment_lengths(GameState& g, int32_t n) {
    if (bomber_path(g, n) == nullptr) return;
    PathPoints& p = at(g.path_table, static_cast<uint64_t>(n));
    // The lengths come from x, y and z alone, so running this twice on the same path gives the
    // same result. The bound is written as i + 1 so that it cannot wrap.
    for (uint64_t i = 0; i + 1 < p.size(); ++i) {
        const DroneXyz d{h(p[i + 1].x) - h(p[i].x), h(p[i + 1].y) - h(p[i].y), h(p[i + 1].z) - h(p[i].z)};
        p[i].w = f(drone_length(d));
    }
}

// The drone at the start of a path, facing its second point.
void bomber_place_at_start(MobyRecord& m, const PathPoints& p) {
    m.position = p.front();
    // A path of one point has no direction, so the heading is then the angle of a zero vector.
    m.rotation.z = f(bomber_heading_to(p.front(), p.size() > 1 ? p[1] : p.front()));
}

// The cursor on the path's last segment, for a walk back from its end.
void bomber_cursor_at_end(MobyArray& t, uint64_t row, const PathPoints& p) {
    const int32_t count = static_cast<int32_t>(std::min<uint64_t>(p.size(), INT32_MAX));
    const uint64_t point = static_cast<uint64_t>(std::max(count - 2, 0));
    // With 5 points the cursor goes to segment 3, the one from point 3 to point 4, with the whole
    // of its length as the distance. That length is the w written by bomber_segment_lengths, which
    // must have run before.
    put_i32(t, row, vd_pv::kSegment, count - 2);
    put_f32(t, row, vd_pv::kDistance, point < p.size() ? h(p[point].w) : 0.0f);
}

void bomber_clear_velocity(MobyArray& t, uint64_t row) {
    for (uint64_t k = 0; k < 4; ++k) put_f32(t, row, vd_pv::kVelocity + 4 * k, 0.0f);
}

// One damped console step of a position lane toward the target.
void bomber_axis_approach(MobyArray& t, uint64_t row, uint64_t axis, float target, float gain, float damping,
                          float limit, uint64_t velocity_at) {
    Ps2Vec& p = t[row].position;
    Ps2Float* lane = nullptr;
    switch (axis) {
        case 0: lane = &p.x; break;
        case 1: lane = &p.y; break;
        case 2: lane = &p.z; break;
        case 3: lane = &p.w; break;
        default: return;
    }
    // The lane's speed is kept in the drone's private data between ticks, which is what makes the
    // motion smooth. Whoever sends the drone off on a new course clears it, or the old speed would
    // carry over.
    Ps2Float value = bomber_flush(*lane);
    Ps2Float speed = bomber_flush(pvar_read_word(t, row, velocity_at));
    smooth_approach_ps2(f(target), f(gain), f(damping), f(limit), value, speed);
    *lane = fx_finite_word(value);
    pvar_write_f32(t, row, velocity_at, fx_finite_word(speed));
}

// One damped console step of a private float toward the target.
void bomber_pvar_approach(MobyArray& t, uint64_t row, float target, float gain, uint64_t value_at,
                          uint64_t speed_at) {
    Ps2Float value = bomber_flush(pvar_read_word(t, row, value_at));
    Ps2Float speed = bomber_flush(pvar_read_word(t, row, speed_at));
    // Unlike bomber_axis_approach, damping is fixed at 0.2 and there is no limit. The step changes
    // the speed first and the new speed is then added to the value.
    const Ps2Float g = gain < kBomberSmallestNormal ? Ps2Float{} : f(gain);
    formats::ps2_damped_step(formats::ps2_sub(f(target), value), g, f(0.2f), Ps2Float{}, speed);
    value = formats::ps2_add(value, speed);
    pvar_write_f32(t, row, value_at, fx_finite_word(value));
    pvar_write_f32(t, row, speed_at, fx_finite_word(speed));
}

// These stored copies serve the hovering states in bomber_flight. Path flight gets its constants
// as an argument to bomber_follow_path and does not read them.
void bomber_load_motion(MobyArray& t, uint64_t row, const BomberMotion& s) {
    put_f32(t, row, vd_pv::kMoveGain, s.move_gain);
    put_f32(t, row, vd_pv::kMoveDamping, s.move_damping);
    put_f32(t, row, vd_pv::kMoveLimit, s.move_limit);
    put_f32(t, row, vd_pv::kTurnGain, s.turn_gain);
    put_f32(t, row, vd_pv::kTurnDamping, s.turn_damping);
    put_f32(t, row, vd_pv::kTurnLimit, s.turn_limit);
}

// One step along path n; true when its end was reached.
bool bomber_follow_path(ServicesContext& ctx, uint64_t row, float speed, const BomberMotion& s, int32_t n) {
    const PathPoints* p = bomber_path(ctx.game, n);
    // Without a usable path the drone does not move and the end is never reported, so the caller's
    // state does not advance from here.
    if (p == nullptr) return false;
    std::vector<SplinePoint> points;
    points.reserve(p->size());
    for (const Ps2Vec& q : *p) points.push_back({h(q.x), h(q.y), h(q.z), h(q.w)});
    MobyArray& t = ctx.table;
    // The cursor lives in the drone's private data, so each call carries on where the last one
    // stopped. A negative speed walks it back toward the start, which is how flying out and the
    // reversed run work.
    SplineCursor c{i32_at(t, row, vd_pv::kSegment), f32_at(t, row, vd_pv::kDistance)};
    const SplineSample at_ = spline_point_at(points, points.size(), false, speed, c);
    put_i32(t, row, vd_pv::kSegment, c.index);
    put_f32(t, row, vd_pv::kDistance, c.distance);
    const std::array<float, 3> goal{at_.point.x, at_.point.y, at_.point.z};
    // The drone does not sit on the path; it chases the sampled point with a damped step on each
    // axis, and so trails behind it and rounds the corners.
    for (uint64_t k = 0; k < 3; ++k)
        bomber_axis_approach(t, row, k, at(goal, k), s.move_gain, s.move_damping, s.move_limit,
                             vd_pv::kVelocity + 4 * k);
    const float vx = f32_at(t, row, vd_pv::kVelocity), vy = f32_at(t, row, vd_pv::kVelocity + 4);
    // The nose follows the actual velocity rather than the path's direction. At a complete
    // standstill the heading aimed for is 0.
    const float heading = vx == 0.0f && vy == 0.0f ? 0.0f : host::atan2_f32(vy, vx);
    moby_turn_damped(ctx, row, heading, s.turn_gain, s.turn_damping, s.turn_limit, vd_pv::kTurnSpeed);
    // This is the cursor reaching the end, not the drone, which may still be a little way off.
    return at_.end != 0;
}

void bomber_stop_voice(ServicesContext& ctx, uint64_t row) {
    const int32_t voice = i32_at(ctx.table, row, vd_pv::kVoice);
    if (voice >= 0 && ctx.sound != nullptr) {
        // The voice number may have passed to another moby since it was stored, so it is released
        // only while it is still active and owned by this row. The stored number is dropped in
        // every case.
        const VoiceQuery q = ctx.sound->query_voice(wrapping_cast<uint32_t>(voice));
        if (q.active && q.owner == row)
            ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(row));
    }
    pvar_write_u32(ctx.table, row, vd_pv::kVoice, kVoruzizDroneNoVoice);
}

void bomber_hide(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    m.kept_in_grid = 0;
    m.flags = static_cast<uint16_t>(m.flags | kBomberShown);
    bomber_stop_voice(ctx, row);
}

// A type-19 spark; without a particle system its one draw is still made.
bool bomber_spark(ServicesContext& ctx, const DroneXyz& p, const DroneXyz& v) {
    particle_type_count(ctx.game, 19);
    if (ctx.particles == nullptr) {
        // The draw keeps the seed in step, so the game runs the same way with or without
        // particles.
        rand_next(ctx.seed);
        return true;
    }
    const bool spawned =
        particle_type19_spawn(*ctx.particles, ctx.seed, {f(p[0]), f(p[1]), f(p[2])}, drone_point(v, f(0.0f)));
    if (!spawned) particle_spawn_failed(ctx.game);
    return spawned;
}

// The yaw is relative to the body, so callers subtract the drone's heading first. The joint record
// it writes to has to be installed already, which bomber_start does.
void bomber_turret(ServicesContext& ctx, uint64_t row, float yaw) {
    moby_set_joint_axis_rotation(ctx, row, row, vd_pv::kTurretJoint, yaw, 2);
}

// The eased turn: `from` at t = 0, `to` at t = 1.
float bomber_ease(float from, float to, float t) {
    // The two ends are returned as given, free of cosine rounding. In between, the curve starts
    // and stops gently: from 0 to 1 it gives 0.146 at t = 0.25 and 0.5 at t = 0.5.
    if (t == 0.0f) return from;
    if (t == 1.0f) return to;
    return from + (1.0f - host::cos_f32(kBomberPi * t)) / 2.0f * (to - from);
}

// Runs from 1 when the countdown has just been set down to 0 at its end, so bomber_ease is in
// effect played from its `to` toward its `from`. The frame count must be the one the countdown was
// started with, or the turret would jump.
float bomber_countdown_fraction(const ServicesContext& ctx, const MobyArray& t, uint64_t row, int32_t frames) {
    return static_cast<float>(i16_at(t, row, vd_pv::kCountdown)) / static_cast<float>(drone_frames(ctx, frames));
}

// Two red puffs behind the drone, three white ones a little nearer.
void bomber_exhaust(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const DroneXyz p = drone_position(t[row]), x = drone_matrix_row(t[row], 0);
    const Ps2Float w = t[row].position.w;
    const Ps2Vec red = drone_point({p[0] - 1.25f * x[0], p[1] - 1.25f * x[1], p[2] - 1.25f * x[2]}, w);
    for (int puff = 0; puff < 2; ++puff) {
        const int32_t turn = creature_spread_draw(ctx.seed);
        const Type23Words shape{f(0.2f), f(1.0f), f(0.75f), f(160000.0f)};
        const auto [spawned, index] = spawn_particle_type23(ctx, shape, red, turn, Ps2Vec{}, kBomberRedExhaust);
        if (spawned) drone_puff_fade(ctx, index, std::nullopt, drone_frames(ctx, 6), 127);
    }
    const Ps2Vec white = drone_point({p[0] - x[0], p[1] - x[1], p[2] - x[2]}, w);
    const int32_t life = drone_frames(ctx, 2);
    constexpr std::array<int32_t, 3> kBomberWhiteTurns{16, -16, 16};
    constexpr std::array<float, 3> kBomberWhiteSizes{100000.0f, 80000.0f, 60000.0f};
    for (uint64_t k = 0; k < 3; ++k) {
        const Type23Words shape{f(0.05f), f(1.0f), f(1.0f), f(at(kBomberWhiteSizes, k))};
        const auto [spawned, index] =
            spawn_particle_type23(ctx, shape, white, at(kBomberWhiteTurns, k), Ps2Vec{}, kBomberWhiteExhaust);
        if (!spawned) continue;
        // This angle is drawn only for a puff that did spawn, so the number of draws varies with
        // the room left for particles.
        const uint8_t angle = static_cast<uint8_t>(rand_field15(rand_next(ctx.seed)) % 255);
        // Each following white puff lasts twice as long as the one before: 2, 4 and 8 frames when
        // unscaled.
        const int32_t frames = life << k;
        drone_puff_fade(ctx, index, std::nullopt, frames, 127);
        if (ctx.particles != nullptr && index < ctx.particles->particles.size())
            at(ctx.particles->particles, index).set_angle(angle);
    }
}

// The bomb, let go at the muzzle toward the target point: across in g ticks,
// no vertical speed.
void bomber_release_bomb(ServicesContext& ctx, uint64_t row, const Ps2Vec& muzzle, const Ps2Vec& target, float g) {
    const SlotSpawn s = spawn_moby(ctx, kVoruzizBombClass);
    // With no free slot there is no bomb, but bomber_fire still plays the effects and counts the
    // shot.
    if (!s.taken) return;
    const uint64_t b = s.slot;
    pvar_ensure_len(ctx, b, kBombBlockBytes);
    MobyArray& t = ctx.table;
    MobyRecord& m = t[b];
    drone_show(m);
    m.position = muzzle;
    // The flat distance is spread evenly over g ticks, so the bomb is above the target point after
    // g ticks unless it hits something sooner. In 45 ticks gravity pulls it down by 990 / 144 =
    // 6.875 units.
    const float vx = (h(target.x) - h(muzzle.x)) / g, vy = (h(target.y) - h(muzzle.y)) / g;
    m.rotation.x = f(0.0f);
    m.rotation.y = f(0.0f);
    m.rotation.z = f(creature_angle_of(vx, vy));
    m.scale = f(h(m.scale) * 1.3f);
    put_f32(t, b, bomb_pvar::kVelocity, vx);
    put_f32(t, b, bomb_pvar::kVelocity + 4, vy);
    put_f32(t, b, bomb_pvar::kVelocity + 8, 0.0f);
    pvar_write_u32(t, b, bomb_pvar::kGravity, kBomberBombGravity);
    pvar_write_u32(t, b, bomb_pvar::kFuse, wrapping_cast<uint32_t>(drone_frames(ctx, 120)));
    // Stored plus one, as drone_owner expects, so that the bomb can tell its own drone from other
    // mobies.
    pvar_write_u32(t, b, bomb_pvar::kDrone, wrapping_cast<uint32_t>(row + 1));
    // bm_trail divides by the same scaled 12 to size its puffs, so the two numbers must change
    // together.
    pvar_write_u16(t, b, bomb_pvar::kTrail, wrapping_cast<uint16_t>(drone_frames(ctx, 12)));
    pvar_write_u16(t, b, bomb_pvar::kBounces, 0);
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, b);
}

// The muzzle's smoke, sparks and flash at F, turned by a.
void bomber_muzzle_fx(ServicesContext& ctx, const DroneXyz& fp, Ps2Float w, float a) {
    const Ps2Vec flash = drone_point(fp, w);
    for (int puff = 0; puff < 6; ++puff) {
        const uint32_t first = rand_next(ctx.seed), second = rand_next(ctx.seed);
        // The turn is -1, 0 or 1. Half the puffs get 0, since the sign draw has no effect on them,
        // but that draw is still made.
        int32_t turn = rand_bit16(first) ? 1 : 0;
        if (rand_bit16(second)) turn = -turn;
        const Ps2Float size = ps2_rand_float(ctx.seed, f(40000.0f), f(150000.0f));
        // A dark grey from 10 to 127, the same in all three colour bytes.
        const uint32_t grey = rand_field15(rand_next(ctx.seed)) % 118 + 10;
        const Type23Words shape{f(0.2f), f(1.0f), f(1.01f), size};
        const uint32_t colour = grey | grey << 8 | grey << 16 | 127u << 24;
        const auto [spawned, index] = spawn_particle_type23(ctx, shape, flash, turn, Ps2Vec{}, colour);
        if (spawned) drone_puff_fade(ctx, index, std::nullopt, drone_frames(ctx, 120), 127);
    }
    const float r = h(ps2_rand_float(ctx.seed, f(0.025f), f(0.06f)));
    for (int i = 0; i < 16; ++i) {
        // A step of 0.6283 is about a tenth of a full turn, so 16 sparks go round the barrel a
        // little over one and a half times, each shifted by a random amount to hide the pattern.
        const float theta = static_cast<float>(i) * 0.6283f + h(ps2_rand_signed(ctx.seed, f(0.0f), f(0.5f)));
        const DroneXyz turned = voruziz_drone_spark_velocity(a, r, theta);
        DroneXyz q = fp;
        for (float& lane : q) lane += h(ps2_rand_signed(ctx.seed, f(0.0f), f(0.2f)));
        bomber_spark(ctx, q, turned);
    }
    spawn_creature_fx_moby(ctx, kBomberFlash, flash);
}

void bomber_fire(ServicesContext& ctx, uint64_t row) {
    // The firing animation was started by bomber_aim. Nothing happens until it reaches frame 3,
    // and then the whole shot is done in one tick and the state moves on.
    if (!anim_frame_reached(ctx, row, 3.0f)) return;
    MobyArray& t = ctx.table;
    const float g = static_cast<float>(drone_frames(ctx, 45));
    const float turret = f32_at(t, row, vd_pv::kTurret);
    // The turret is set to the stored aim before joint 1 is read as the muzzle, so the bomb leaves
    // from where the barrel now points.
    bomber_turret(ctx, row, turret);
    const HostVec4 mj = moby_joint_world(ctx, row, 1);
    const Ps2Vec muzzle{f(mj[0]), f(mj[1]), f(mj[2]), f(mj[3])};
    // The target is picked by the current shot number, so this must come before that number is
    // raised below.
    const Ps2Vec target = voruziz_drone_shot_target(t, ctx.game, row);
    // The vertical speed that would carry a bomb to the target's height in g
    // ticks; kept, though the bomb leaves level and nothing reads it.
    put_f32(t, row, vd_pv::kAimSpeed, -(g * g * (-1.0f / 144.0f) * 0.5f + (mj[2] - h(target.z))) / g);
    bomber_release_bomb(ctx, row, muzzle, target, g);
    // The turret's yaw is relative to the body, so the drone's heading is added to get the
    // direction in the world. The flash sits 0.8 units ahead of the muzzle along it, at the same
    // height.
    const float a = wrap_angle(turret + h(ctx.table[row].rotation.z));
    const DroneXyz fp{mj[0] + 0.8f * host::cos_f32(a), mj[1] + 0.8f * host::sin_f32(a), mj[2]};
    bomber_muzzle_fx(ctx, fp, muzzle.w, a);
    const uint16_t shot = static_cast<uint16_t>(pvar_read_u16(t, row, vd_pv::kShot) + 1);
    pvar_write_u16(t, row, vd_pv::kShot, shot);
    const PathPoints* targets = bomber_path(ctx.game, i32_at(t, row, vd_pv::kTargets));
    const uint64_t count = targets == nullptr ? 0 : targets->size();
    // One shot is fired at each target point. With three points the shot number becomes 1 and 2
    // and the drone aims again; at 3 the round is over and it rests in the hover for 180 frames. A
    // missing path counts as no points and ends the round at once.
    if (shot >= count) {
        t[row].state = vd_st::kHover;
        put_i16(t, row, vd_pv::kCountdown, drone_frames(ctx, 180));
    } else {
        put_i16(t, row, vd_pv::kCountdown, drone_frames(ctx, 30));
        t[row].state = vd_st::kAim;
    }
}

void bomber_take_hits(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(kVoruzizDroneClass);
    t[row].scale = fx_finite_word(tpl ? tpl->scale : Ps2Float{});
    DamageRecord hit = creature_hit_record(ctx, row);
    // Only a hit whose source is a moby inside the table can be traced to a class. One from
    // another drone or from the friendly class is swapped for an empty record, so the reaction
    // code below still runs but sees no hit.
    if ((hit.source_kind & 1u) != 0 && hit.source < t.size()) {
        const uint16_t by = t[hit.source].class_id;
        if (by == kVoruzizDroneClass || by == kBomberFriendClass) {
            hit = DamageRecord{};
            hit.source_kind = kNoHitKind;
        }
    }
    HitReaction r;
    creature_hit_react(r, ctx, row, hit, vd_pv::kHealth, 0, 4);
    if (r.response != 1 && t[row].state != vd_st::kDestroyed) {
        const float health = f32_at(t, row, vd_pv::kHealth) - h(r.damage);
        put_f32(t, row, vd_pv::kHealth, health);
        // Running out of health overrides the reported reaction. A drone with 5 health taking 5
        // damage ends at exactly 0, which already counts as destroyed.
        const uint32_t kind = health <= 0.0f ? 1u : r.reaction_code;
        if (kind == 1 || kind == 2) {
            MobyRecord& m = t[row];
            m.state = vd_st::kDestroyed;
            // The flag is cleared and the state set before moby_on_destroyed is told, so that call
            // sees the drone as destroyed.
            m.flags = static_cast<uint16_t>(m.flags & ~kBomberCollected);
            at(m.pvars, vd_pv::kHitMark) = 250;
            moby_on_destroyed(ctx, row, 0, -1);
        } else if (kind == 9 || kind == 10) {
            at(t[row].pvars, vd_pv::kHitMark) = 250;
        } else if (kind >= 3 && kind <= 8) {
            // While sequence 2 plays, bomber_hover will not begin aiming and bomber_aim gives up
            // its aim, so a hit of this kind also delays the next bomb.
            moby_play_anim(ctx, row, 2, 0, 5);
            t[row].anim.speed = f(1.75f);
            at(t[row].pvars, vd_pv::kHitMark) = 250;
        }
        creature_flash_start(ctx, row, vd_pv::kTimers);
    }
    // Clearing the slot every tick keeps one hit from being counted again on the next. The flash
    // tick below likewise runs every tick, hit or not.
    t[row].damage_slot = 255;
    creature_flash_tick(ctx, row, vd_pv::kTimers);
}

void bomber_find_target(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // A region number of 0 or more limits the search to that region; a negative one searches
    // without it.
    const int32_t region = i32_at(t, row, vd_pv::kRegion);
    TargetPick pick;
    creature_find_target(pick, ctx, row, 255.0f, {}, region >= 0 ? 1u : 0u, region);
    pvar_write_vec4(t, row, vd_pv::kTarget, pick.position);
    pvar_write_vec4(t, row, vd_pv::kTarget + 16, pick.rotation);
    pvar_write_vec4(t, row, vd_pv::kTarget + 32, pick.aim_point);
    pvar_write_vec4(t, row, vd_pv::kTarget + 48, pick.aim_point_alt);
    pvar_write_u32(t, row, vd_pv::kTargetMode, pick.mode);
    // Stored as row plus one, with 0 for nobody. When the search finds no target the hero's row is
    // used, so bomber_hover can still measure a distance although the target mode says there is
    // none.
    uint64_t named = 0;
    if (pick.found != 0) {
        named = pick.index + 1;
    } else if (ctx.hero_found) {
        named = ctx.hero_slot + 1;
    }
    pvar_write_u32(t, row, vd_pv::kTargetRow, wrapping_cast<uint32_t>(named));
}

void bomber_flight(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint8_t state = t[row].state;
    float wobble = 0.15f;
    // In these three states the drone is held at its hover point and heading, with a slow bob on
    // top. In the others its position comes from bomber_follow_path, called later in the same tick
    // by the state's own step.
    if (state == vd_st::kHover || state == vd_st::kAim || state == vd_st::kFire) {
        for (uint64_t k = 0; k < 3; ++k)
            bomber_axis_approach(t, row, k, f32_at(t, row, vd_pv::kHoverPoint + 4 * k),
                                 f32_at(t, row, vd_pv::kMoveGain), f32_at(t, row, vd_pv::kMoveDamping),
                                 f32_at(t, row, vd_pv::kMoveLimit), vd_pv::kVelocity + 4 * k);
        moby_turn_damped(ctx, row, f32_at(t, row, vd_pv::kHoverHeading), f32_at(t, row, vd_pv::kTurnGain),
                         f32_at(t, row, vd_pv::kTurnDamping), f32_at(t, row, vd_pv::kTurnLimit), vd_pv::kTurnSpeed);
        bomber_pvar_approach(t, row, 0.035f, 0.002f, vd_pv::kBobStep, vd_pv::kBobStepSpeed);
        moby_bob_z(ctx, row, 0.25f, f32_at(t, row, vd_pv::kBobStep), vd_pv::kBobPhase, vd_pv::kBobHeight);
        wobble = 0.1f;
    }
    // The wobble eases between 0.15 in flight and 0.1 in the hover, so a change of state does not
    // make the drone jerk.
    bomber_pvar_approach(t, row, wobble, 0.003f, vd_pv::kWobble, vd_pv::kWobbleSpeed);
    moby_wobble_tilt(ctx, row, f32_at(t, row, vd_pv::kWobble), 0.05f, 0.025f, vd_pv::kWobblePhase,
                     vd_pv::kWobbleDirection);
    bomber_exhaust(ctx, row);
}

// False when the drone was removed.
bool bomber_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The drone is removed unless all four numbers name a path with points. kRun is not among
    // them, which is why later code checks the run path for null.
    for (const uint64_t k : {vd_pv::kPathA, vd_pv::kRegion, vd_pv::kTargets, vd_pv::kPathB}) {
        if (bomber_path(ctx.game, i32_at(t, row, k)) == nullptr) {
            despawn_moby(ctx, row);
            return false;
        }
    }
    bomber_place_at_start(t[row], *bomber_path(ctx.game, i32_at(t, row, vd_pv::kPathA)));
    put_f32(t, row, vd_pv::kWobble, 0.1f);
    for (const uint64_t k : {vd_pv::kWobbleSpeed, vd_pv::kBobStep, vd_pv::kBobStepSpeed}) put_f32(t, row, k, 0.0f);
    // The lengths have to be in place before the drone ever flies, because bomber_cursor_at_end
    // reads them from the points' w.
    for (const uint64_t k : {vd_pv::kPathA, vd_pv::kPathB, vd_pv::kRun})
        bomber_segment_lengths(ctx.game, i32_at(t, row, k));
    pvar_write_u32(t, row, vd_pv::kReversed, 0);
    // Written before bomber_hide runs, since that looks at the stored voice and would otherwise
    // act on whatever value was there.
    pvar_write_u32(t, row, vd_pv::kVoice, kVoruzizDroneNoVoice);
    t[row].activation_distance = 128;
    t[row].state = vd_st::kHidden;
    bomber_hide(ctx, row);
    // The turret's joint record is blanked byte by byte before it is installed. The loop takes
    // kPathB as the end of that record, so a field placed between the two would be wiped too.
    for (uint64_t k = vd_pv::kTurretJoint; k < vd_pv::kPathB; ++k) at(t[row].pvars, k) = 0;
    joint_manip_install(ctx, row, 0, row, vd_pv::kTurretJoint);
    t[row].shadow_size = f(32.0f);
    return true;
}

void bomber_show(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[row];
    m.state = vd_st::kFlyIn;
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(kVoruzizDroneClass);
    // Hiding took the drone out of the grid; the class template says whether it belongs there.
    m.kept_in_grid = tpl ? tpl->kept_in_grid : 0;
    m.flags = static_cast<uint16_t>(m.flags & ~kBomberShown);
    // Everything left from an earlier visit is reset: path cursor, wobble, bob and turning speed.
    // The drone then starts from the beginning of the path for its current direction with no
    // velocity.
    for (const uint64_t k : {vd_pv::kSegment, vd_pv::kDistance, vd_pv::kWobbleSpeed, vd_pv::kBobStep,
                             vd_pv::kBobStepSpeed, vd_pv::kBobPhase, vd_pv::kBobHeight, vd_pv::kTurnSpeed})
        pvar_write_u32(t, row, k, 0);
    put_f32(t, row, vd_pv::kWobble, 0.15f);
    if (const PathPoints* p = bomber_path(ctx.game, bomber_flight_path(t, row))) bomber_place_at_start(t[row], *p);
    bomber_clear_velocity(t, row);
}

// Facing from the run path's start toward its end, in the current direction.
void bomber_face_run(ServicesContext& ctx, uint64_t row, bool place) {
    MobyArray& t = ctx.table;
    const std::optional<std::pair<Ps2Vec, Ps2Vec>> ends = voruziz_drone_run_ends(t, ctx.game, row);
    if (!ends) return;
    put_f32(t, row, vd_pv::kHoverHeading, bomber_heading_to(ends->first, ends->second));
    // After a run the drone has to hover at the end it has just reached, so the caller flips the
    // direction first and that end becomes the start of the next run. After flying in, the hover
    // point is the flight path's end instead and only the heading is set here.
    if (place) pvar_write_vec4(t, row, vd_pv::kHoverPoint, ends->first);
}

void bomber_fly_in(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // When the target is lost on the way in, the path cursor is left alone, so the drone turns
    // back from where it is rather than from the path's end.
    if (pvar_read_u32(t, row, vd_pv::kTargetMode) == target_mode::kNone) {
        t[row].state = vd_st::kFlyOut;
        return;
    }
    const int32_t n = bomber_flight_path(t, row);
    if (!bomber_follow_path(ctx, row, kBomberPathSpeed, kBomberArrive, n)) return;
    pvar_write_vec4(t, row, vd_pv::kHoverPoint, bomber_path(ctx.game, n)->back());
    bomber_face_run(ctx, row, false);
    bomber_load_motion(t, row, kBomberArrive);
    t[row].state = vd_st::kHover;
    put_f32(t, row, vd_pv::kTurret, 0.0f);
    // With no countdown the first hover tick can start aiming at once; the long pause comes only
    // after a round of bombs.
    put_i16(t, row, vd_pv::kCountdown, 0);
}

void bomber_fly_out(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (pvar_read_u32(t, row, vd_pv::kTargetMode) != target_mode::kNone) {
        t[row].state = vd_st::kFlyIn;
        return;
    }
    // The way out is the same path walked backward. If a target turns up again, the check above
    // sends the drone in from the point it has reached.
    if (!bomber_follow_path(ctx, row, -kBomberPathSpeed, kBomberBrisk, bomber_flight_path(t, row))) return;
    t[row].state = vd_st::kHidden;
    bomber_hide(ctx, row);
}

void bomber_hover(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float eased = bomber_countdown_fraction(ctx, t, row, 180);
    // The countdown runs down through the hover, so the turret swings from its last aim back to
    // straight ahead and stays there.
    bomber_turret(ctx, row, bomber_ease(0.0f, f32_at(t, row, vd_pv::kTurret), eased));
    DroneXyz target{};
    const uint32_t named = pvar_read_u32(t, row, vd_pv::kTargetRow);
    if (named > 0 && uint64_t{named} - 1 < t.size()) target = drone_position(t[uint64_t{named} - 1]);
    const DroneXyz p = drone_position(t[row]);
    // A target within 10 units takes priority over losing the target and over the countdown: the
    // drone leaves its place and makes a run to the other side.
    if (drone_length({target[0] - p[0], target[1] - p[1], target[2] - p[2]}) < kBomberRunReach) {
        const PathPoints* run = bomber_path(ctx.game, i32_at(t, row, vd_pv::kRun));
        // A reversed run goes along the same path from its far end, so the cursor starts on the
        // last segment.
        if (pvar_read_u32(t, row, vd_pv::kReversed) != 0) {
            if (run != nullptr) bomber_cursor_at_end(t, row, *run);
        } else {
            put_i32(t, row, vd_pv::kSegment, 0);
            put_f32(t, row, vd_pv::kDistance, 0.0f);
        }
        t[row].state = vd_st::kRun;
        bomber_clear_velocity(t, row);
        put_f32(t, row, vd_pv::kTurnSpeed, 0.0f);
        return;
    }
    if (pvar_read_u32(t, row, vd_pv::kTargetMode) == target_mode::kNone) {
        t[row].state = vd_st::kFlyOut;
        if (const PathPoints* p2 = bomber_path(ctx.game, bomber_flight_path(t, row))) {
            // Flying out walks the path from its end, where the drone is hovering, so the cursor
            // is put there before the state begins its walk.
            bomber_cursor_at_end(t, row, *p2);
            put_f32(t, row, vd_pv::kTurnSpeed, 0.0f);
        }
        bomber_clear_velocity(t, row);
        return;
    }
    const int16_t left = i16_at(t, row, vd_pv::kCountdown);
    if (left >= 2) {
        put_i16(t, row, vd_pv::kCountdown, left - 1);
        return;
    }
    put_i16(t, row, vd_pv::kCountdown, 0);
    // The countdown has ended, but the drone waits for the hit animation to finish before it takes
    // aim.
    if (t[row].anim.target_sequence == 2) return;
    t[row].state = vd_st::kAim;
    put_i16(t, row, vd_pv::kCountdown, drone_frames(ctx, 30));
    put_f32(t, row, vd_pv::kTurret, 0.0f);
    pvar_write_u16(t, row, vd_pv::kShot, 0);
}

void bomber_aim(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const Ps2Vec target = voruziz_drone_shot_target(t, ctx.game, row);
    const float rel = wrap_angle(bomber_heading_to(t[row].position, target) - h(t[row].rotation.z));
    // The countdown's fraction falls from 1 to 0, so the turret swings from its previous yaw to
    // the bearing of the target, which is worked out again each tick. On the last tick, 1 / 30,
    // less than 0.3 percent of the swing is left.
    const float yaw = bomber_ease(rel, f32_at(t, row, vd_pv::kTurret), bomber_countdown_fraction(ctx, t, row, 30));
    bomber_turret(ctx, row, yaw);
    // A hit during aiming breaks off the round; the drone hovers for the full pause and then
    // starts again from the first target point.
    if (t[row].anim.target_sequence == 2) {
        t[row].state = vd_st::kHover;
        put_i16(t, row, vd_pv::kCountdown, drone_frames(ctx, 180));
        return;
    }
    const int16_t left = i16_at(t, row, vd_pv::kCountdown);
    if (left >= 2) {
        put_i16(t, row, vd_pv::kCountdown, left - 1);
        return;
    }
    put_i16(t, row, vd_pv::kCountdown, 0);
    // This yaw is kept for bomber_fire, and as the starting point for the next aim or for the
    // return to rest.
    put_f32(t, row, vd_pv::kTurret, yaw);
    t[row].state = vd_st::kFire;
    moby_set_anim_frame(ctx, row, 1, 0);
}

void bomber_run(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const bool back = pvar_read_u32(t, row, vd_pv::kReversed) == 1;
    if (!bomber_follow_path(ctx, row, back ? -kBomberPathSpeed : kBomberPathSpeed, kBomberBrisk,
                            i32_at(t, row, vd_pv::kRun)))
        return;
    t[row].state = vd_st::kHover;
    // The flip comes before bomber_face_run, which then sees the finished run's end as the next
    // start. It also switches the flight path the drone will leave by.
    pvar_write_u32(t, row, vd_pv::kReversed, pvar_read_u32(t, row, vd_pv::kReversed) == 0 ? 1u : 0u);
    bomber_load_motion(t, row, kBomberBrisk);
    bomber_face_run(ctx, row, true);
}

// The joints and the heading are read while the drone still exists, and its row must stay until
// both pieces are out, because each takes its outward direction from the drone's position. The
// voice is stopped before the row is given up, since its number is stored there.
void bomber_destroyed(ServicesContext& ctx, uint64_t row) {
    const HostVec4 j2 = moby_joint_world(ctx, row, 2), j3 = moby_joint_world(ctx, row, 3);
    const float heading = h(ctx.table[row].rotation.z);
    voruziz_drone_spawn_debris(ctx, heading, row, {f(j2[0]), f(j2[1]), f(j2[2]), f(j2[3])});
    voruziz_drone_spawn_debris(ctx, wrap_angle(heading + kBomberPi), row, {f(j3[0]), f(j3[1]), f(j3[2]), f(j3[3])});
    explode_at(ctx, kBomberBlast, row, ctx.table[row].position, 0);
    bomber_stop_voice(ctx, row);
    despawn_moby(ctx, row);
}

// A range test, so it depends on the flying states being numbered without gaps from flying in up
// to 8. Hidden, starting and destroyed drones must stay outside it.
bool bomber_flying(uint8_t state) { return state >= vd_st::kFlyIn && state <= 8; }

void bomber_engine_sound(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint32_t voice = pvar_read_u32(t, row, vd_pv::kVoice);
    const bool alive = ctx.sound != nullptr ? ctx.sound->voice_owned(voice, wrapping_cast<uint32_t>(row))
                                            : voice != kVoruzizDroneNoVoice;
    // The loop is started only when this drone no longer owns a playing voice, so it comes back if
    // it was cut off and never doubles. With no sound system the stored number alone decides.
    if (alive) return;
    put_i32(t, row, vd_pv::kVoice, push_moby_event(ctx, voruziz_words::kEngineSound, voruziz_words::kEngineLoop, row));
}

}  // namespace

// Starts with 0.05 along heading a and r straight up, and turns that by theta about the heading.
// The forward part stays the same while the r part goes round it, so sparks with different theta
// form a cone.
std::array<float, 3> voruziz_drone_spark_velocity(float a, float r, float theta) {
    const float ca = host::cos_f32(a), sa = host::sin_f32(a);
    const DroneXyz k{ca, sa, 0.0f}, v{0.05f * ca, 0.05f * sa, r};
    if (std::abs(theta) < 0.00001f) return v;
    const DroneXyz kv{k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
    const float kdot = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    const float c = host::cos_f32(theta), sn = host::sin_f32(theta);
    DroneXyz turned{};
    // This is Rodrigues' rotation formula. With a = 0 and theta a quarter turn, v = (0.05, 0, r)
    // has k cross v = (0, -r, 0), and the result is (0.05, -r, 0).
    for (uint64_t j = 0; j < 3; ++j) at(turned, j) = at(v, j) * c + at(kv, j) * sn + at(k, j) * kdot * (1.0f - c);
    return turned;
}

std::optional<std::vector<Ps2Vec>> voruziz_path_points(const GameState& game, int32_t n) {
    const PathPoints* p = bomber_path(game, n);
    if (p == nullptr) return std::nullopt;
    // The caller gets its own copy, so later changes to the path table do not reach it.
    return *p;
}

Ps2Vec voruziz_drone_shot_target(const MobyArray& t, const GameState& game, uint64_t row) {
    // A negative shot number is read as 0. Past the last point, or without a path, the result is a
    // zero vector instead of an index out of range.
    const int32_t n = std::max<int32_t>(i16_at(t, row, vd_pv::kShot), 0);
    const PathPoints* p = bomber_path(game, i32_at(t, row, vd_pv::kTargets));
    if (p == nullptr || static_cast<uint64_t>(n) >= p->size()) return {};
    return (*p)[static_cast<uint64_t>(n)];
}

std::optional<std::pair<Ps2Vec, Ps2Vec>> voruziz_drone_run_ends(const MobyArray& t, const GameState& game,
                                                                 uint64_t row) {
    const PathPoints* p = bomber_path(game, i32_at(t, row, vd_pv::kRun));
    if (p == nullptr) return std::nullopt;
    if (pvar_read_u32(t, row, vd_pv::kReversed) == 0) return std::pair{p->front(), p->back()};
    return std::pair{p->back(), p->front()};
}

void voruziz_drone_update(ServicesContext& ctx, uint64_t row) {
    pvar_ensure_len(ctx, row, kVoruzizDroneBlockBytes);
    MobyArray& t = ctx.table;
    {
        MobyRecord& m = t[row];
        // A sequence other than 0 that has finished goes back to 0, so neither firing nor the hit
        // reaction keeps playing. Sequence 0 itself is left to loop.
        if (m.anim.current_sequence != 0 && m.anim.current_sequence == m.anim.target_sequence &&
            (m.anim.advance_flags & 0x2u) != 0) {
            if (m.anim.current_sequence == 2)
                moby_play_anim(ctx, row, 0, 0, 10);
            else
                moby_set_anim_frame(ctx, row, 0, 0);
        }
    }
    // A drone that is not set up yet has no valid private data to take damage with, and a
    // destroyed one must not be destroyed twice.
    if (t[row].state != vd_st::kStart && t[row].state != vd_st::kDestroyed) {
        bomber_take_hits(ctx, row);
        // Handling a hit can leave the moby in one of the topmost states, and then none of the
        // steps below may run on it.
        if (t[row].state >= 253) return;
    }
    // Read after the hits, so a drone destroyed this tick bursts this tick. The switch uses this
    // copy, so a state set by one step is first run on the next tick.
    const uint8_t state = t[row].state;
    // The search comes before the switch because most of the states decide by the target mode and
    // row it stores.
    if (state >= vd_st::kHidden && state <= 8) bomber_find_target(ctx, row);
    if (bomber_flying(state)) {
        bomber_flight(ctx, row);
        const Ps2Vec cam = to_ieee_lanes(ctx.view_position);
        const DroneXyz p = drone_position(t[row]);
        // The ground band is made only for a drone within 40 units of the camera.
        if (t[row].always_active != 0 && drone_length({h(cam.x) - p[0], h(cam.y) - p[1], h(cam.z) - p[2]}) < 40.0f)
            moby_ground_band(ctx, row);
    }
    switch (state) {
        case vd_st::kStart:
            if (!bomber_start(ctx, row)) return;
            break;
        case vd_st::kHidden:
            if (pvar_read_u32(t, row, vd_pv::kTargetMode) != target_mode::kNone) bomber_show(ctx, row);
            break;
        case vd_st::kFlyIn: bomber_fly_in(ctx, row); break;
        case vd_st::kFlyOut: bomber_fly_out(ctx, row); break;
        case vd_st::kHover: bomber_hover(ctx, row); break;
        case vd_st::kAim: bomber_aim(ctx, row); break;
        case vd_st::kFire: bomber_fire(ctx, row); break;
        case vd_st::kRun: bomber_run(ctx, row); break;
        // Returns at once, because the row has been given up and the engine sound below must not
        // start on it.
        case vd_st::kDestroyed: bomber_destroyed(ctx, row); return;
        default: break;
    }
    // The state is read again here, so a drone that has just appeared gets its engine sound at
    // once and one that has just hidden does not start it again.
    if (bomber_flying(t[row].state)) bomber_engine_sound(ctx, row);
}

}  // namespace qz::game
