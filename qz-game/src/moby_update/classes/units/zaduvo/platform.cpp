/*
 * Runs a floating platform built from one hub moby and pieces that ride on it, up to its collapse.
 * The update steps a state per moby: 0 finds or spawns partners, 1 rides and waits for scene state
 * 1, 2 counts down, 3 breaks off, 4 falls and 5 sinks until the moby leaves the world's bounds.
 * Pieces and hub find each other through row numbers plus one in their private blocks, where zero
 * means none. The break works out the velocity, spins and fall rate that the later states only
 * apply. Random draws share one seed, so their order is part of the behaviour.
 */
#include "qz-game/src/moby_update/classes/units/zaduvo/platform.hpp"

#include <bit>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/small_routines.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/racer_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace zpp = zaduvo_platform_pvar;
namespace zph = creature_host;
using ZpVec = std::array<float, 4>;

constexpr float kZpDegree = 0.017453292f;

// pi or more (or not a number) loses 2 pi; below -pi gains 2 pi.
float zaduvo_platform_wrap(float a) {
    if (!(a < host::kPi)) return a - host::kTwoPi;
    if (a < -host::kPi) return a + host::kTwoPi;
    return a;
}

// Used for waiting times and particle lifetimes only. Velocities, spins and fall rates are applied
// once per update without this factor.
int32_t zaduvo_platform_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

float zaduvo_platform_draw(ServicesContext& ctx, float a, float b) {
    return ps2_rand_float(ctx.seed, zph::w(a), zph::w(b)).to_host();
}

// The word is read back as signed, so a stored 0xffff is -1 and counts as run out, and anything
// above 32767 turns negative.
int16_t zaduvo_platform_countdown(const MobyArray& t, uint64_t row) {
    return static_cast<int16_t>(pvar_read_u16(t, row, zpp::kCountdown));
}
void zaduvo_platform_set_countdown(MobyArray& t, uint64_t row, int32_t v) {
    pvar_write_u16(t, row, zpp::kCountdown, wrapping_cast<uint16_t>(v));
}

// The hub's row, when the piece names one inside the table.
bool zaduvo_platform_hub(const MobyArray& t, uint64_t row, uint64_t& hub) {
    // The stored number is the row plus one: 5 means row 4. On failure the output is left as it
    // was, so callers must test the result before using it.
    const uint32_t n = pvar_read_u32(t, row, zpp::kHub);
    if (n == 0 || uint64_t(n) - 1 >= t.size()) return false;
    hub = uint64_t(n) - 1;
    return true;
}

bool zaduvo_platform_byte_set(const GameState& g, int64_t index) {
    // An index outside the level bytes reads as not set, which at start means the moby is kept.
    return index >= 0 && uint64_t(index) < g.level_bytes.size() && g.level_bytes[uint64_t(index)] != 0;
}

// The test is written as a negated "inside", so a coordinate that is not a number also counts as
// outside and gets the moby removed.
bool zaduvo_platform_outside(const Ps2Vec& p) {
    for (const float v : {p.x.to_host(), p.y.to_host(), p.z.to_host()})
        if (!(v >= 12.0f && v <= 1011.0f)) return true;
    return false;
}

// These two classes get a slightly stronger push, a slower fall and a fixed quarter turn when they
// break off.
bool zaduvo_platform_light_piece(uint16_t cls) { return cls == 1185 || cls == 1186; }

// R o with R = Rz(heading) Ry(y) Rx(x).
ZpVec zaduvo_platform_turn(const Ps2Vec& r, const ZpVec& o) {
    const float cx = host::cos_f32(r.x.to_host()), sx = host::sin_f32(r.x.to_host());
    const float cy = host::cos_f32(r.y.to_host()), sy = host::sin_f32(r.y.to_host());
    const float cz = host::cos_f32(r.z.to_host()), sz = host::sin_f32(r.z.to_host());
    const float y1 = o[1] * cx - o[2] * sx, z1 = o[1] * sx + o[2] * cx;
    const float x2 = o[0] * cy + z1 * sy, z2 = z1 * cy - o[0] * sy;
    return {x2 * cz - y1 * sz, x2 * sz + y1 * cz, z2, o[3]};
}

void zaduvo_platform_find_hub(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const ZpVec me = zph::vec(t[row].position);
    float best = 100000.0f;
    bool found = false;
    uint64_t hub = 0;
    for (uint64_t s = 0; s < t.size(); ++s) {
        const MobyRecord& m = t[s];
        // Mobys in state 128 or above are passed over, so a piece cannot attach to one.
        if (m.class_id != kZaduvoPlatformHubClass || m.state >= 128) continue;
        const float d = zph::gap3(me, zph::vec(m.position));
        // The strict comparison keeps the lower row when two hubs are equally near.
        if (d < best) {
            best = d;
            hub = s;
            found = true;
        }
    }
    // The nearest hub still has to be closer than 20 units. Otherwise the miss is counted and the
    // hub word is not written; the piece goes on to state 1 all the same.
    if (!found || !(best < 20.0f)) {
        bump_named_counter(ctx.game, kZaduvoPlatformNoHub);
        return;
    }
    pvar_write_u32(t, row, zpp::kHub, wrapping_cast<uint32_t>(hub + 1));
    // The hub's list has one slot per class, indexed by distance from the first class, so a second
    // piece of the same class replaces the first. The size test keeps the write inside a hub block
    // too short for that slot.
    const uint64_t k = uint64_t(t[row].class_id - kZaduvoPlatformFirstClass);
    if (t[hub].pvars.size() >= zpp::kPieces + 4 + 4 * k)
        pvar_write_u32(t, hub, zpp::kPieces + 4 * k, wrapping_cast<uint32_t>(row + 1));
}

void zaduvo_platform_spawn_pieces(ServicesContext& ctx, uint64_t row, const ZpVec& j) {
    for (uint16_t c = kZaduvoPlatformFirstClass; c <= kZaduvoPlatformLastClass; ++c) {
        if (c == kZaduvoPlatformHubClass) continue;
        const SlotSpawn made = spawn_moby(ctx, c);
        // A failed spawn skips just this class, and the platform goes on without that piece.
        if (!made.taken || made.slot >= ctx.table.size()) continue;
        const uint64_t s = made.slot;
        MobyArray& t = ctx.table;
        pvar_extend(t, s, zpp::kSpawnedBlock);
        t[s].activation_distance = 255;
        t[s].always_active = 1;
        t[s].spawn_mark = 255;
        // Starting in state 1 bypasses the start routine, so a spawned piece keeps the hub word
        // written below and does not search for the nearest hub.
        t[s].state = 1;
        t[s].position = zph::words(j);
        zph::set_pvar_vec(t, s, zpp::kSpawnJoint, j);
        pvar_write_u32(t, s, zpp::kHub, wrapping_cast<uint32_t>(row + 1));
        moby_refresh_grid(ctx.game, t, ctx.classes, s);
        // The piece was first put with its origin on the hub's joint, and its own joint 0 is
        // measured from there. The difference d is the shift that brings that joint back onto j.
        // If the joint lies 2 above the origin, d is (0, 0, -2), and under an unturned hub the
        // piece ends 2 below j.
        const ZpVec k = moby_joint_world(ctx, s, 0);
        const float d[3] = {j[0] - k[0], j[1] - k[1], j[2] - k[2]};
        const auto& mx = t[row].matrix;
        ZpVec p = j;
        // The shift is turned by the hub's matrix, whose axes start at elements 0, 4 and 8, so
        // that it fits the hub's orientation, which the piece takes over next.
        for (int a = 0; a < 3; ++a)
            p[size_t(a)] = ((j[size_t(a)] + d[0] * mx[size_t(a)].to_host()) + d[1] * mx[size_t(4 + a)].to_host()) +
                           d[2] * mx[size_t(8 + a)].to_host();
        t[s].position = zph::words(p);
        t[s].rotation = t[row].rotation;
        for (size_t i = 0; i < 12; ++i) t[s].matrix[i] = t[row].matrix[i];
        // The position changed after the first refresh, so the grid has to be refreshed again.
        moby_refresh_grid(ctx.game, t, ctx.classes, s);
    }
}

void zaduvo_platform_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const ZpVec j = moby_joint_world(ctx, row, 0);
    const int32_t removal = zph::pvar_i32(t, row, zpp::kRemoval);
    // The byte is the one the break sets, so a platform part that has already fallen is removed
    // here instead of being set up again.
    if (removal != -1 && zaduvo_platform_byte_set(ctx.game, int64_t(removal) + int64_t(kZaduvoPlatformRemovalBase))) {
        despawn_moby(ctx, row);
        return;
    }
    t[row].spawn_mark = 1023;
    if (t[row].class_id != kZaduvoPlatformHubClass) {
        zaduvo_platform_find_hub(ctx, row);
    } else if (t[row].pvars[zpp::kSpawnsPieces] != 0) {
        t[row].spawn_mark = 255;
        pvar_write_u32(t, row, zpp::kHub, 0);
        zaduvo_platform_spawn_pieces(ctx, row, j);
    }
    zph::set_pvar_vec(ctx.table, row, zpp::kJointOffset, class_joint_offset(ctx, row, 0));
    ctx.table[row].state = 1;
}

// States 1 and 2: riding the hub, then the wait for the break.
void zaduvo_platform_attached(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    uint64_t hub = 0;
    const bool has_hub = zaduvo_platform_hub(t, row, hub);
    // The hub's rotation must be copied before the offset is turned, since the turn reads the
    // piece's own rotation. Subtracting the turned offset from the hub's joint makes the two
    // joints meet. While the hub is in state 3 the piece keeps its last place.
    if (t[row].class_id != kZaduvoPlatformHubClass && has_hub && t[hub].state != 3) {
        const ZpVec hj = moby_joint_world(ctx, hub, 0);
        t[row].rotation = t[hub].rotation;
        const ZpVec o = zph::pvar_vec(t, row, zpp::kJointOffset);
        const ZpVec ro = zaduvo_platform_turn(t[row].rotation, o);
        t[row].position = zph::words({hj[0] - ro[0], hj[1] - ro[1], hj[2] - ro[2], hj[3] - o[3]});
    }
    if (t[row].class_id == kZaduvoPlatformHubClass) {
        // Speeds and angles are stored in degrees, and dividing a speed by 60 gives the step per
        // update: 60 becomes one degree, about 0.01745 radians.
        moby_bob_z(ctx, row, zph::pvar_f32(t, row, zpp::kBobAmplitude),
                   zph::pvar_f32(t, row, zpp::kBobSpeed) * kZpDegree / 60.0f, zpp::kBobPhase, zpp::kBobHeight);
        moby_wobble_tilt(ctx, row, zph::pvar_f32(t, row, zpp::kWobbleAmplitude) * kZpDegree,
                         zph::pvar_f32(t, row, zpp::kWobbleSpeed) * kZpDegree / 60.0f,
                         zph::pvar_f32(t, row, zpp::kWobbleTurn) * kZpDegree / 60.0f, zpp::kWobblePhase,
                         zpp::kWobbleHeading);
    }
    if (has_hub) {
        t[row].flags = uint16_t((t[row].flags & ~moby_flag::kSimple) | (t[hub].flags & moby_flag::kSimple));
        // Copying the hub's scene state is how one trigger on the hub reaches the pieces that ride
        // on it.
        t[row].scene_state = t[hub].scene_state;
    }
    if (t[row].state == 2) {
        // A sixtieth of a degree per tick. A piece following its hub had its rotation overwritten
        // above, so for it this is one step on top of the hub's tilt and does not add up.
        t[row].rotation.x = zph::w(zaduvo_platform_wrap(t[row].rotation.x.to_host() + 0.00029088822f));
        const int16_t n = zaduvo_platform_countdown(t, row);
        // A countdown of 3 goes to 2, then 1, and on the third tick the state becomes 3; zero or a
        // negative value ends at once. The break itself runs on the next update.
        if (n >= 2) {
            zaduvo_platform_set_countdown(t, row, n - 1);
            return;
        }
        zaduvo_platform_set_countdown(t, row, 0);
        t[row].state = 3;
        return;
    }
    if (t[row].scene_state != 1) return;
    t[row].activation_distance = 255;
    // Each moby draws its own wait, between 10 and 50 scaled ticks, so the parts come loose at
    // different times.
    zaduvo_platform_set_countdown(
        t, row, ps2_rand_range(ctx.seed, zaduvo_platform_frames(ctx, 10), zaduvo_platform_frames(ctx, 50)));
    const uint64_t size = t[row].pvars.size();
    if (size > 111) {
        // Reads at most nine entries and no more than fit in the block. Empty entries and rows
        // outside the table are skipped.
        const uint64_t n = std::min<uint64_t>(9, (size - zpp::kPieces) / 4);
        for (uint64_t k = 0; k < n; ++k) {
            const uint32_t v = pvar_read_u32(t, row, zpp::kPieces + 4 * k);
            if (v != 0 && uint64_t(v) - 1 < t.size()) t[uint64_t(v) - 1].activation_distance = 255;
        }
    }
    t[row].state = 2;
}

void zaduvo_platform_break(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int16_t n = zaduvo_platform_countdown(t, row);
    zaduvo_platform_set_countdown(t, row, n < 2 ? 0 : n - 1);
    set_level_byte(ctx.game, kZaduvoPlatformBrokenByte, 1);
    const int32_t removal = zph::pvar_i32(t, row, zpp::kRemoval);
    // The value -1 means no removal byte. Otherwise the byte is recorded now, for the start
    // routine to find later.
    if (removal != -1)
        set_level_byte(ctx.game, wrapping_cast<uint64_t>(int64_t(removal) + int64_t(kZaduvoPlatformRemovalBase)), 1);
    moby_on_destroyed(ctx, row, 512, -1);
    spawn_explosion_fx(ctx, explosion_records::kFxStandard, 4.0f, 13.0f, row, ctx.table[row].position, -1);
    if (t[row].class_id == kZaduvoPlatformHubClass) push_moby_event(ctx, 2, 0, row);

    const ZpVec j = moby_joint_world(ctx, row, 0);
    const ZpVec hero = zph::vec(ctx.hero.position);
    const ZpVec p = zph::vec(t[row].position);
    // The push points from the hero to the joint. The length includes height but only x and y are
    // pushed, so a height difference weakens it: with the hero 3 away in x and 4 in z, the length
    // is 5 and an ordinary piece gets 0.03 in x. A zero length gives no push instead of a division
    // by zero.
    const float d[3] = {j[0] - hero[0], j[1] - hero[1], j[2] - hero[2]};
    const float len = host::sqrt_f32((d[0] * d[0] + d[1] * d[1]) + d[2] * d[2]);
    const bool light = zaduvo_platform_light_piece(t[row].class_id);
    const float k = len == 0.0f ? 0.0f : (light ? 0.055000003f : 0.050000004f) / len;
    const float drift = 0.0025000002f;
    // A small drift from the joint toward the moby's position is added to the push. The z speed
    // starts at zero and comes from the fall rate alone.
    zph::set_pvar_vec(t, row, zpp::kVelocity,
                      {(p[0] - j[0]) * drift + d[0] * k, (p[1] - j[1]) * drift + d[1] * k, 0.0f,
                       (j[3] - hero[3]) + (p[3] - j[3]) * drift});

    // Up to 0.3 degrees per tick either way. Light pieces replace the x spin and the fall rate
    // below, yet these draws must stay, because leaving them out would shift the random numbers
    // that follow.
    zph::set_pvar_f32(t, row, zpp::kSpinX, zaduvo_platform_draw(ctx, -0.0052359882f, 0.0052359882f));
    zph::set_pvar_f32(t, row, zpp::kSpinY, zaduvo_platform_draw(ctx, -0.0052359882f, 0.0052359882f));
    const float flight = zaduvo_platform_draw(ctx, float(zaduvo_platform_frames(ctx, 90)),
                                              float(zaduvo_platform_frames(ctx, 150)));
    zaduvo_platform_set_countdown(t, row, saturating_cast<int32_t>(flight));
    zph::set_pvar_f32(t, row, zpp::kFall, zaduvo_platform_draw(ctx, 0.0011666667f, 0.0017222224f));
    if (light) {
        // A quarter turn over the flight: the countdown is at least 90
        // scaled ticks, so the rate is finite whatever spin was drawn.
        const float ticks = float(zaduvo_platform_countdown(t, row));
        // With a countdown of 90 this is one degree per tick. Falling does not count the countdown
        // down; here it serves only as the divisor.
        zph::set_pvar_f32(t, row, zpp::kSpinX, (host::kPi / 2.0f) / ticks);
        zph::set_pvar_f32(t, row, zpp::kFall, zaduvo_platform_draw(ctx, 0.00027777781f, 0.00069444452f));
    }
    t[row].kept_in_grid = 0;
    t[row].state = 4;
}

// The fire trail: true when a particle was asked for on this tick.
bool zaduvo_platform_trail(ServicesContext& ctx, uint64_t row) {
    // Passes on about one tick in three. A refused tick takes one generator step, an accepted one
    // takes further draws.
    if (rand_field15(rand_next(ctx.seed)) % 3u != 0) return false;
    const uint32_t c = rand_next(ctx.seed);
    const int32_t life1 = ps2_rand_range(ctx.seed, zaduvo_platform_frames(ctx, 15), zaduvo_platform_frames(ctx, 20));
    const int32_t life2 = ps2_rand_range(ctx.seed, zaduvo_platform_frames(ctx, 25), zaduvo_platform_frames(ctx, 30));
    const float value = zaduvo_platform_draw(ctx, 8.0f, 16.0f) / 60.0f;
    const int32_t second = (c & 0x10000u) == 0 ? 0x2f000000 : 0x3f000000;
    spawn_particle_type11(ctx, zph::w(400000.0f), zph::w(value), ctx.table[row].position, Ps2Vec{},
                          {0x2f3f3f7f, second, life1, life2, 0, 0});
    return true;
}

void zaduvo_platform_splash(ServicesContext& ctx, uint64_t row, bool fired) {
    MobyArray& t = ctx.table;
    // These sums live outside the loop, so each particle's velocity includes the directions drawn
    // for those before it. The start speed can reach at most 50 times 0.016, or 0.8, on an axis. A
    // trail particle on the same tick gives the end velocity a head start of 0.5 in y.
    float sx = 0.0f, sy = 0.0f;
    float ax = fired ? 1.1641532e-10f : 0.0f, ay = fired ? 0.5f : 0.0f;
    const float factor = ctx.game.frame_time_factor.to_host();
    const ZpVec p = zph::vec(t[row].position);
    for (int n = 0; n < 50; ++n) {
        const float a = ps2_rand_angle(ctx.seed).to_host();
        const float dx = zaduvo_platform_draw(ctx, -3.0f, 3.0f);
        const float dy = zaduvo_platform_draw(ctx, -3.0f, 3.0f);
        const float ca = host::cos_f32(a), sa = host::sin_f32(a);
        sx += ca * 0.016f;
        sy += sa * 0.016f;
        ax += ca * 0.001f;
        ay += sa * 0.001f;
        const int32_t t1 = saturating_cast<int32_t>(zaduvo_platform_draw(ctx, 30.0f, 60.0f) * factor);
        const int32_t t2 = saturating_cast<int32_t>(zaduvo_platform_draw(ctx, 30.0f, 60.0f) * factor);
        const int32_t t3 = saturating_cast<int32_t>(zaduvo_platform_draw(ctx, 16.0f, 32.0f) * factor);
        Type02Params r;
        r.position = zph::words({p[0] + dx, p[1] + dy, p[2], p[3]});
        r.velocity = {zph::w(sx), zph::w(sy), zph::w(0.016666668f)};
        r.start_size = zph::w(2.0f);
        r.end_velocity = {zph::w(ax), zph::w(ay), zph::w(-0.016666668f)};
        r.end_size = zph::w(6.0f);
        r.start_colour = 0x600080e9u;
        r.end_colour = 0x400040e9u;
        r.time_a = t1;
        r.time_b = t2;
        r.time_c = t3;
        r.options = -1;
        spawn_particle_type02(ctx, r);
    }
    // Entering the splash cuts the speed to 45 percent and both spins to 90 percent. Moving to
    // state 5 makes this happen once per moby.
    ZpVec v = zph::pvar_vec(t, row, zpp::kVelocity);
    for (float& x : v) x *= 0.45f;
    zph::set_pvar_vec(t, row, zpp::kVelocity, v);
    zph::set_pvar_f32(t, row, zpp::kSpinY, zph::pvar_f32(t, row, zpp::kSpinY) * 0.9f);
    zph::set_pvar_f32(t, row, zpp::kSpinX, zph::pvar_f32(t, row, zpp::kSpinX) * 0.9f);
    push_moby_event(ctx, 0, 0, row);
    t[row].state = 5;
}

// Falling (state 4) or sinking (5): true while the moby stays.
bool zaduvo_platform_fall(ServicesContext& ctx, uint64_t row, float fall) {
    MobyArray& t = ctx.table;
    ZpVec v = zph::pvar_vec(t, row, zpp::kVelocity);
    // The speed is changed before the move, so the first tick already drops. At a rate of 0.0015
    // from rest, two ticks drop 0.0015 and 0.003, together 0.0045.
    v[2] -= fall;
    zph::set_pvar_vec(t, row, zpp::kVelocity, v);
    zaduvo_platform_step(t, row, v);
    if (zaduvo_platform_outside(t[row].position)) {
        despawn_moby(ctx, row);
        return false;
    }
    return true;
}

}  // namespace

// Moves by one tick's velocity and turns x and y by the stored spins, wrapping both. The
// position's fourth component is kept, whatever the velocity's fourth holds.
void zaduvo_platform_step(MobyArray& table, uint64_t row, const std::array<float, 4>& velocity) {
    MobyRecord& m = table[row];
    const ZpVec p = zph::vec(m.position);
    m.position = zph::words({p[0] + velocity[0], p[1] + velocity[1], p[2] + velocity[2], p[3]});
    m.rotation.x = zph::w(zaduvo_platform_wrap(m.rotation.x.to_host() + zph::pvar_f32(table, row, zpp::kSpinX)));
    m.rotation.y = zph::w(zaduvo_platform_wrap(m.rotation.y.to_host() + zph::pvar_f32(table, row, zpp::kSpinY)));
}

void zaduvo_platform_update(ServicesContext& ctx, uint64_t row) {
    uint32_t& ticks = ctx.game.console_globals[kZaduvoPlatformTickWord];
    // Counts before the checks below, so it rises once per call even for a moby that then does
    // nothing.
    ticks = ticks + 1;
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < zpp::kMinBlock || t[row].state > 5) return;
    switch (t[row].state) {
    case 0: zaduvo_platform_start(ctx, row); return;
    case 1:
    case 2: zaduvo_platform_attached(ctx, row); return;
    case 3: zaduvo_platform_break(ctx, row); return;
    case 4: {
        // On false the moby has been despawned, so the row must not be used for the trail or
        // splash.
        if (!zaduvo_platform_fall(ctx, row, zph::pvar_f32(t, row, zpp::kFall))) return;
        const bool fired = zaduvo_platform_trail(ctx, row);
        // The splash comes below height 25, while removal waits until a coordinate leaves 12 to
        // 1011, which leaves room to sink in between.
        if (t[row].position.z.to_host() < 25.0f) zaduvo_platform_splash(ctx, row, fired);
        return;
    }
    // State 5 ignores the drawn fall rate and sinks at a fixed one. The result is not needed, as
    // nothing touches the row afterwards.
    default: (void)zaduvo_platform_fall(ctx, row, 0.0010000002f); return;
    }
}

}  // namespace qz::game
