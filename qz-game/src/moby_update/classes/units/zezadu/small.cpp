// Small swamp-level props (see small.hpp).
#include "qz-game/src/moby_update/classes/units/zezadu/small.hpp"

#include <algorithm>
#include <vector>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/path_platform.hpp"
#include "qz-game/src/moby_update/creature/debris.hpp"
#include "qz-game/src/moby_update/creature/fx/creature_fx.hpp"
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/particles/type23.hpp"
#include "qz-game/src/moby_update/creature/ammo_pickups.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;
namespace sw1133p = swing_1133_pvar;
namespace asp = ammo_supply_pvar;

constexpr float kSmallPropsPi = 3.14159265f;
constexpr float kSmallPropsTwoPi = 6.28318531f;

// Reads the word as signed, so a stored 0xffffffff comes back as -1, the value the callers below
// treat as no link, cuboid or path.
int32_t small_props_i32(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, at));
}
float small_props_f(const MobyArray& t, uint64_t slot, uint64_t at) { return h(pvar_read_word(t, slot, at)); }

// The linked moby's state, or none when the index is out of range or the
// moby is despawned (253, 254).
bool small_props_link_state(const MobyArray& t, int32_t link, uint8_t& state) {
    // On this early exit state is left as the caller set it, so the result has to be tested before
    // state is used. A removed moby fails too, but its state has by then been written.
    if (link < 0 || static_cast<uint64_t>(link) >= t.size()) return false;
    state = t[static_cast<uint64_t>(link)].state;
    return !moby_state::is_removed(state);
}

// At or above pi (or not a number): minus 2 pi; below -pi: plus 2 pi.
float swing_1133_wrap(float a) {
    // One turn at most is taken off or added, so the result lies within a half turn of zero only
    // if the input was less than a turn outside it. 3.5 becomes about -2.783, while 10 becomes
    // 3.717 and is still above pi.
    if (!(a < kSmallPropsPi)) return a - kSmallPropsTwoPi;
    if (a < -kSmallPropsPi) return a + kSmallPropsTwoPi;
    return a;
}

}  // namespace

// The angle is driven as a pendulum: the pull is the strength times the cosine of the angle, so
// for a positive strength the swing centres on pi / 2, where the cosine is zero. States run 0, 1,
// 3, 4 and from there back to 1 or on to 2. The link's state is sampled once at the top, so the
// whole tick acts on one value.
void swing_1133_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < sw1133p::kBlock) return;
    uint8_t s = 0;
    const bool linked = small_props_link_state(t, small_props_i32(t, slot, sw1133p::kLink), s);
    const int32_t release = small_props_i32(t, slot, sw1133p::kRelease);
    switch (t[slot].state) {
    case 0:
        t[slot].rotation.y = f(0.0f);
        pvar_write_f32(t, slot, sw1133p::kSpeed, f(0.0f));
        t[slot].state = 1;
        break;
    case 1: {
        // The wait applies just while a live link is in some other state. With no link, or a
        // removed one, the swing starts on the first tick in state 1.
        if (linked && s != release) break;
        // Strength is per second and the speed per tick, hence the division by 60: a strength of 6
        // starts the swing at 0.1, which is also the first angle.
        const float speed = small_props_f(t, slot, sw1133p::kStrength) / 60.0f;
        pvar_write_f32(t, slot, sw1133p::kSpeed, f(speed));
        t[slot].rotation.y = f(speed);
        push_moby_event(ctx, 0, 0, slot);
        t[slot].state = 3;
        break;
    }
    case 3: {
        const float angle0 = h(t[slot].rotation.y);
        // At angle 0 a strength of 6 adds 6 * 1 / 60 = 0.1 to the speed, at pi / 2 it adds
        // nothing, and beyond that the cosine is negative and pulls back.
        float speed = small_props_f(t, slot, sw1133p::kStrength) * host::cos_f32(angle0) / 60.0f +
                      small_props_f(t, slot, sw1133p::kSpeed);
        const float angle = swing_1133_wrap(angle0 + speed);
        // The angle above has already moved by the undamped speed. Damping reduces what is stored
        // for the next tick: 0.1 with a factor of 0.98 is kept as 0.098.
        speed = swing_1133_wrap(speed) * small_props_f(t, slot, sw1133p::kDamping);
        t[slot].rotation.y = f(angle);
        pvar_write_f32(t, slot, sw1133p::kSpeed, f(speed));
        // Tested after the move, so the tick that sees the end state still swings once more.
        if (linked && s == small_props_i32(t, slot, sw1133p::kEnd)) t[slot].state = 4;
        break;
    }
    case 4:
        if (linked && s != release) {
            const float angle = swing_1133_wrap(h(t[slot].rotation.y) - small_props_f(t, slot, sw1133p::kReturn));
            t[slot].rotation.y = f(angle);
            // A new angle above zero snaps to rest and returns to state 1, ready for another
            // release. At zero or below the moby stays in state 4 and subtracts again on the next
            // tick.
            if (angle > 0.0f) {
                t[slot].rotation.y = f(0.0f);
                pvar_write_f32(t, slot, sw1133p::kSpeed, f(0.0f));
                t[slot].state = 1;
            }
        } else {
            // Reached when the link is gone or is back in the release state. State 2 has no case
            // in the switch, so the angle stays as it is from here on.
            push_moby_event(ctx, 0, 0, slot);
            t[slot].state = 2;
        }
        break;
    default: break;
    }
}

// Moves the float by state and then records how far it moved, so that the rider record matches the
// motion of the same tick. Removal is noted in a flag and carried out last, because the record is
// written into the moby's own pvars.
void sinking_float_update(ServicesContext& ctx, uint64_t slot) {
    namespace sfp = sinking_float_pvar;
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < sfp::kBlock) return;
    // A copy, not a reference: the states below change the position in place, and the old value is
    // needed for the difference at the end.
    const Ps2Vec before = t[slot].position;
    bool removed = false;
    switch (t[slot].state) {
    case 0: {
        pvar_write_f32(t, slot, 32, f(0.0f));
        pvar_write_u16(t, slot, 36, 0);
        pvar_write_u8(t, slot, 40, 4);
        pvar_write_u16(t, slot, 62, 13);
        MobyRecord& m = t[slot];
        m.colour = {80, 64, 16, 0};
        // The tilt bound is 2 degrees in radians. The three draws share ctx.seed, so their order
        // decides which number goes to rotation x, rotation y and height.
        const Ps2Float tilt = f(0.034906585f), lift = f(0.02f);
        m.rotation.x = f(h(m.rotation.x) + h(ps2_rand_float(ctx.seed, ps2_neg(tilt), tilt)));
        m.rotation.y = f(h(m.rotation.y) + h(ps2_rand_float(ctx.seed, ps2_neg(tilt), tilt)));
        m.position.z = f(h(m.position.z) + h(ps2_rand_float(ctx.seed, ps2_neg(lift), lift)));
        m.state = 1;
        break;
    }
    case 1: {
        if (!path_platform_ridden(ctx.hero, slot)) break;
        MobyRecord& m = t[slot];
        // Keeps the tilt at the moment of stepping on, since state 2 overwrites both rotations
        // outright from its first tick.
        pvar_write_f32(t, slot, sfp::kTiltX, m.rotation.x);
        pvar_write_f32(t, slot, sfp::kTiltY, m.rotation.y);
        const int32_t timer = formats::ps2_scale_frames(ctx.game.frame_time_factor, 30);
        // The clamp comes before the 16-bit cast because a negative count would wrap to a very
        // long timer.
        pvar_write_u16(t, slot, sfp::kTimer, wrapping_cast<uint16_t>(std::max(timer, 0)));
        // The signed cast turns a stored 0xffff into -1, which sends no event.
        const int16_t kind = wrapping_cast<int16_t>(pvar_read_u16(t, slot, sfp::kEvent));
        if (kind != -1) push_moby_event(ctx, kind, 0, slot);
        m.state = 2;
        break;
    }
    case 2: {
        const uint16_t timer = pvar_read_u16(t, slot, sfp::kTimer);
        const float tf = static_cast<float>(timer);
        // The phase is turned into a fraction of a turn and back, which keeps the sine's argument
        // within a half turn of zero. Timer 30 gives 22.5 radians, a fraction of about 0.081 and
        // so an angle of -2.633, whose sine tilts x by about -0.49 degrees. The two axes use
        // different rates and so drift out of step.
        float hx = (tf * 0.75f + kSmallPropsPi) / kSmallPropsTwoPi;
        float ky = (tf * 0.89f + kSmallPropsPi) / kSmallPropsTwoPi;
        hx -= host::floor_f32(hx);
        ky -= host::floor_f32(ky);
        constexpr float kDegree = kSmallPropsPi / 180.0f;
        MobyRecord& m = t[slot];
        m.rotation.x = f(host::sin_f32(hx * kSmallPropsTwoPi - kSmallPropsPi) * kDegree);
        m.rotation.y = f(host::cos_f32(ky * kSmallPropsTwoPi - kSmallPropsPi) * kDegree);
        // The float already sinks slowly while it wobbles. A timer that starts at 30 gives 31
        // ticks, the one at zero included, so about 0.062 in height.
        m.position.z = f(h(m.position.z) - 0.002f);
        if (timer == 0) {
            // The sinking speed starts at the same 0.002 per tick used during the wobble, so the
            // height has no jump in speed between the states.
            pvar_write_f32(t, slot, sfp::kSink, f(0.002f));
            m.state = 3;
        } else {
            pvar_write_u16(t, slot, sfp::kTimer, static_cast<uint16_t>(timer - 1));
        }
        break;
    }
    case 3: {
        // The speed grows by a fixed amount per tick, so the first sinking tick uses about 0.00472
        // and the drop gets steadily faster.
        const float speed = h(pvar_read_word(t, slot, sfp::kSink)) + 0.0027222226f;
        pvar_write_f32(t, slot, sfp::kSink, f(speed));
        MobyRecord& m = t[slot];
        // Rotation x closes 5 percent of the remaining way to 80 degrees (1.3962634) each tick, so
        // the turning slows as it nears that angle.
        const float a = (1.3962634f - h(m.rotation.x)) * 0.05f;
        m.rotation.x = f(h(m.rotation.x) + a);
        // The turn adds to the drop. From rotation 0 the first step is 0.0698 radians, so the
        // height falls by 2 * 0.0698 + 0.0047, about 0.144.
        const float z = h(m.position.z) - (2.0f * host::sin_f32(a) + speed);
        m.position.z = f(z);
        if (z < 2.0f) removed = true;
        break;
    }
    default: break;
    }
    const MobyRecord& m = t[slot];
    const std::array<formats::Ps2Float, 3> no_turn{f(0.0f), f(0.0f), f(0.0f)};
    // Runs in each state, so a float that stood still writes zeros over the previous tick's move.
    // The tilting is not passed on: both turn arguments are zero. It has to come before the
    // despawn below.
    trigger_record_store(t[slot].pvars, sfp::kRide,
                         {f(h(m.position.x) - h(before.x)), f(h(m.position.y) - h(before.y)),
                          f(h(m.position.z) - h(before.z)), f(h(m.position.w) - h(before.w))},
                         no_turn, no_turn);
    if (removed) despawn_moby(ctx, slot);
}

namespace {

bool breakable_1113_breaks(const MobyArray& t, const DamageRecord& r) {
    if (r.source_kind != 1) return false;
    // The bit patterns are compared, so a strength that differs in its last bit does not count.
    if (r.strength.bits != f(kBreakableBeamStrength).bits) return false;
    // The range test has to precede the lookup of the source, whose class and state decide the
    // result.
    if (r.source >= t.size()) return false;
    const MobyRecord& s = t[r.source];
    return (s.class_id == 1045 && s.state == 8) || (s.class_id == 1106 && s.state == 9);
}

void breakable_1113_shards(ServicesContext& ctx, uint64_t slot) {
    namespace bkp = breakable_1113_pvar;
    const MobyArray& t = ctx.table;
    const MobyRecord& m = t[slot];
    // The half extents are along the moby's own axes. The sum below weighs the three matrix rows
    // by them and gives one corner of the box in world directions, whose components may be
    // negative.
    const float half[3] = {h(pvar_read_word(t, slot, bkp::kHalf)), h(pvar_read_word(t, slot, bkp::kHalf + 4)),
                           h(pvar_read_word(t, slot, bkp::kHalf + 8))};
    float e[3];
    for (uint64_t c = 0; c < 3; ++c)
        e[c] = h(m.matrix[c]) * half[0] + h(m.matrix[4 + c]) * half[1] + h(m.matrix[8 + c]) * half[2];
    const uint32_t shards = pvar_read_u32(t, slot, bkp::kShards);
    for (uint32_t i = 0; i < shards; ++i) {
        const Ps2Vec base = ctx.table[slot].position;
        // The corner is used with both signs as bounds and the result halved, so shards start in
        // the inner half of that span. The height is drawn from 1.5 up to the corner's height and
        // is not halved.
        const float ox = h(ps2_rand_float(ctx.seed, f(-e[0]), f(e[0]))) * 0.5f;
        const float oy = h(ps2_rand_float(ctx.seed, f(-e[1]), f(e[1]))) * 0.5f;
        const float oz = h(ps2_rand_float(ctx.seed, f(1.5f), f(e[2])));
        Ps2Vec v{};
        ps2_rand_direction(ctx.seed, f(0.083333336f), f(0.16666667f), v);
        float vz = h(v.z);
        // A downward draw is mirrored upward and a weak one lifted, so the vertical speed is at
        // least 0.0333: -0.02 becomes 0.02 and then about 0.0533.
        if (vz < 0.0f) vz = -vz;
        if (vz < 0.033333335f) vz += 0.033333335f;
        DebrisSpin piece;
        piece.scale = h(ps2_rand_float(ctx.seed, f(0.41f), f(0.5f)));
        // The remainder by 31 gives 0 to 30, so the value lies between 50 and 80.
        piece.value = static_cast<int32_t>(rand_field15(rand_next(ctx.seed)) % 31 + 50);
        piece.gravity = 1.0f;
        piece.spin = 1.0f;
        piece.life_seconds = 0.75f;
        piece.position = {h(base.x) + ox, h(base.y) + oy, h(base.z) + oz, h(base.w)};
        piece.velocity = {h(v.x), h(v.y), vz, h(v.w)};
        // The shards take classes 696, 697 and 698 in turn, so seven shards are three of the first
        // and two of each other.
        piece.class_id = static_cast<uint16_t>(696 + i % 3);
        spawn_debris_spin(ctx, piece);
    }
}

}  // namespace

// Looks up the moby's current damage entry and acts on it in the order shards, blast, despawn. The
// shards read the moby's pvars, matrix and position, so the despawn has to be last.
void breakable_1113_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < breakable_1113_pvar::kBlock) return;
    const std::optional<uint8_t> e = damage_current_entry(t, ctx.game.damage_table, slot);
    if (!e) return;
    // The record is copied, so the hit point used for the blast does not depend on the table
    // staying unchanged through the spawning.
    const DamageRecord r = at(ctx.game.damage_table.records, *e);
    // Either of the two flag bits is enough to pass. A hit with neither is dropped by setting the
    // damage slot to 255.
    if ((wrapping_cast<uint32_t>(r.hit_kind) & 0x30000u) == 0) {
        t[slot].damage_slot = 255;
        return;
    }
    if (!breakable_1113_breaks(t, r)) return;
    breakable_1113_shards(ctx, slot);
    const ExplosionRecord blast{3.0f, 1.0f, 4.0f, 2.0f, 9.0f, 1.0f, 15.0f, 10, 3, 16, 1, 0, 0};
    // The blast is centred on the point that was hit, not on the moby's position.
    explode_at(ctx, blast, slot, r.hit_point, 0);
    despawn_moby(ctx, slot);
}

namespace {

// State 0 makes the moby always updated; true once in state 1 with a scene playing.
bool scene_sparks_playing(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    if (m.state == 0) {
        m.activation_distance = 255;
        m.state = 1;
        return false;
    }
    // Both callers dereference pending_scene without a test of their own, so a true result has to
    // go on implying that it has a value.
    return m.state == 1 && ctx.game.flow_mode == 2 && ctx.game.pending_scene.has_value();
}

Ps2Vec scene_sparks_joint(const SceneActor& actor, uint32_t n) {
    const std::array<float, 4> p = scene_joint_position(actor, n);
    return {f(p[0]), f(p[1]), f(p[2]), f(p[3])};
}

// Ten puffs at a joint of the actor.
void scene_sparks_puffs(ServicesContext& ctx, const Ps2Vec& at) {
    for (int i = 0; i < 10; ++i) {
        const Ps2Float size = ps2_rand_float(ctx.seed, f(20000.0f), f(200000.0f));
        // The alpha is 32 plus 0 to 96, so 32 to 128. It goes into the top byte of the colour: 128
        // gives 0x807f7f7f.
        const uint32_t alpha = 32 + rand_field15(rand_next(ctx.seed)) % 97;
        int32_t spin = static_cast<int32_t>(rand_field15(rand_next(ctx.seed)) % 5);
        // The sign comes from a draw of its own, taken even for a spin of 0, so the range is -4 to
        // 4 and the number of draws does not depend on the value.
        if (rand_bit16(rand_next(ctx.seed))) spin = -spin;
        // Counted before the test for a particle system, so the count rises by ten per call even
        // when nothing can be spawned. The loop goes on in that case and keeps drawing sizes,
        // alphas and spins.
        ctx.game.particle_types.counts[23] += 1;
        if (ctx.particles == nullptr) continue;
        const auto [ok, row] = particle_type23_spawn(*ctx.particles, ctx.seed, f(0.6f), f(1.0f), f(1.01f), size, at,
                                                     spin, Ps2Vec{}, (alpha << 24) | 0x7f7f7fu);
        if (!ok) {
            ctx.game.particle_types.failed += 1;
            continue;
        }
        // The life is 60 to 90 frames before scaling. It is drawn after a successful spawn, so a
        // failed one uses fewer random numbers.
        const int32_t life = formats::ps2_scale_frames(
            ctx.game.frame_time_factor, 60 + static_cast<int32_t>(rand_field15(rand_next(ctx.seed)) % 31));
        Particle& q = qz::at(ctx.particles->particles, row);
        q.set_frames(wrapping_cast<int16_t>(life));
        q.set_puff_fade_frames(wrapping_cast<uint8_t>(life));
        q.set_puff_phase(2);
        q.set_puff_peak_alpha(static_cast<uint8_t>(alpha));
    }
}

}  // namespace

void scene_sparks_1789_update(ServicesContext& ctx, uint64_t slot) {
    if (!scene_sparks_playing(ctx, slot)) return;
    const PendingScene& scene = *ctx.game.pending_scene;
    // Other scenes get the largest index, which the size test below rejects along with a scene
    // that has too few actors.
    const uint64_t pick = scene.scene == 1 ? 3 : scene.scene == 2 ? 4 : ~uint64_t{0};
    if (pick >= scene.actors.size()) return;
    const SceneActor actor = scene.actors[pick];
    for (uint32_t j = 0; j < 3; ++j) {
        // The pairs are joints 0 and 3, 1 and 4, 2 and 5. The splash starts at the first and is
        // aimed at the second.
        const Ps2Vec a = scene_sparks_joint(actor, j);
        const Ps2Vec b = scene_sparks_joint(actor, j + 3);
        const float dx = h(b.x) - h(a.x), dy = h(b.y) - h(a.y), dz = h(b.z) - h(a.z);
        const float len = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
        // Scales the direction to a length of 0.1: joints 2 apart give a factor of 0.05. Joints at
        // the same point get a zero vector instead of a division by zero.
        const float k = len == 0.0f ? 0.0f : 0.1f / len;
        creature_splash_fx(ctx, f(150000.0f), f(150000.0f), a, a, Ps2Vec{f(dx * k), f(dy * k), f(dz * k), f(0.0f)});
    }
}

void scene_sparks_1552_update(ServicesContext& ctx, uint64_t slot) {
    if (!scene_sparks_playing(ctx, slot)) return;
    const PendingScene scene = *ctx.game.pending_scene;
    if (scene.scene == 3 || scene.scene == 4) {
        if (scene.actors.size() >= 3) creature_motion_fx(ctx, scene.actors[2]);
        return;
    }
    if (scene.scene != 2) return;
    uint64_t pick = ~uint64_t{0};
    // Equality with the scaled frame limits the puffs to the ticks on which the scene stands at
    // exactly that frame. Four joints with ten puffs give up to 40 puffs on such a tick.
    if (scene.frame == formats::ps2_scale_frames(ctx.game.frame_time_factor, 2766)) pick = 6;
    else if (scene.frame == formats::ps2_scale_frames(ctx.game.frame_time_factor, 2698)) pick = 7;
    if (pick >= scene.actors.size()) return;
    for (uint32_t j = 0; j < 4; ++j) scene_sparks_puffs(ctx, scene_sparks_joint(scene.actors[pick], j));
}

void class_switch_529_update(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    m.activation_distance = 8;
    m.class_id = kClassSwitchShownClass;
    // A full queue (64 calls) drops the call.
    deferred_push(ctx.game.deferred, DeferredCall{2, 0, 0, 0, slot});
}

AmmoPercent4 pvar_percent4(const ServicesContext& ctx, const uint64_t (&offsets)[4], uint64_t slot) {
    AmmoPercent4 out{};
    for (int i = 0; i < 4; ++i)
        out.p[i] = static_cast<float>(small_props_i32(ctx.table, slot, offsets[i])) / 100.0f;
    return out;
}

namespace {

constexpr uint32_t kAmmoSupplyWeapons[3] = {10, 15, 20};

// Whether the avoided moby exists and lies within 12 (across the ground) of p.
bool ammo_supply_too_near(const MobyArray& t, int32_t avoid, const SplineVec& p) {
    // A negative index, such as -1, means there is nothing to avoid, so no point is too near.
    if (avoid < 0 || static_cast<uint64_t>(avoid) >= t.size()) return false;
    const MobyRecord& a = t[static_cast<uint64_t>(avoid)];
    if (moby_state::is_removed(a.state)) return false;
    const float dx = h(a.position.x) - p.x;
    const float dy = h(a.position.y) - p.y;
    // Squared distances are compared, so no root is needed. A point exactly 12 away is accepted.
    return dx * dx + dy * dy < 144.0f;
}

void ammo_supply_measure(ServicesContext& ctx, uint64_t slot, uint64_t path) {
    PathPoints& points = ctx.game.path_table[path];
    float sum = 0.0f;
    // Writes into the w of each point the distance to the next one, the last point leading back to
    // the first. A square of side 10 gets four lengths of 10 and a sum of 40. An empty path skips
    // the loop, and with it the remainder by its size, and stores 0.
    for (uint64_t i = 0; i < points.size(); ++i) {
        const Ps2Vec& a = points[i];
        const Ps2Vec& b = points[(i + 1) % points.size()];
        const float dx = h(b.x) - h(a.x), dy = h(b.y) - h(a.y), dz = h(b.z) - h(a.z);
        const float d = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
        points[i].w = f(d);
        sum += d;
    }
    pvar_write_f32(ctx.table, slot, asp::kLength, f(sum));
}

// The pickups of one weapon along the path.
void ammo_supply_weapon(ServicesContext& ctx, uint64_t slot, const std::vector<SplinePoint>& points, uint32_t weapon,
                        const AmmoPercent4& pc) {
    MobyArray& t = ctx.table;
    const InventoryView& inv = ctx.inventory != nullptr ? *ctx.inventory : neutral_inventory_view();
    const int32_t count = inv.item_value(weapon);
    const int32_t maximum = inv.item_first_word(weapon);
    const float length = small_props_f(t, slot, asp::kLength);
    // Drawn before the tests that may end the call, so each weapon uses up this random number even
    // when it gets no pickups.
    float distance = h(ps2_rand_float(ctx.seed, f(0.0f), f(length)));
    const float fraction = static_cast<float>(count) / static_cast<float>(maximum);
    const int32_t n = small_props_i32(t, slot, asp::kCount);
    // With a maximum of 0 the fraction is infinite or not a number, which fails the range test. A
    // count of 0 has to stop here because the total is divided by it below.
    if (!(pc.p[0] <= fraction && fraction < pc.p[1]) || n == 0) return;
    // With 10 of 50 held, a want of 80 percent and a cap of 40, the two amounts are 40 - 10 = 30
    // and 20. The smaller, 20, is used unless the larger flag is set.
    const float want = pc.p[2] * static_cast<float>(maximum) - static_cast<float>(count);
    const float cap = pc.p[3] * static_cast<float>(maximum);
    const float chosen = small_props_i32(t, slot, asp::kLarger) != 0 ? std::max(want, cap) : std::min(want, cap);
    int32_t total = saturating_cast<int32_t>(chosen + 0.5f);
    if (total < 1 || points.empty()) return;
    // The division rounds down and the loop hands out the rest, so there can be more pickups than
    // the count: 20 over 6 gives six of 3 and one of 2. A total below the count becomes a single
    // pickup holding it all.
    int32_t share = total / n;
    if (share == 0) share = total;
    total -= share;
    const int32_t avoid = small_props_i32(t, slot, asp::kAvoid);
    // A path lying wholly near the avoided moby (or of no length) has no free
    // point: after one lap of searching the weapon's remaining pickups are
    // skipped.
    const int32_t lap = saturating_cast<int32_t>(host::ceil_f32(length / 10.0f)) + 1;
    int32_t searched = 0;
    for (;;) {
        SplineCursor cursor{};
        const SplineSample at = spline_point_at(points, points.size(), true, distance, cursor);
        if (ammo_supply_too_near(t, avoid, at.point)) {
            if (++searched >= lap) return;
            distance += 10.0f;
            continue;
        }
        // A free point resets the search, so the lap limit applies to each pickup separately.
        searched = 0;
        spawn_ammo_pickup(ctx, Ps2Vec{f(at.point.x), f(at.point.y), f(at.point.z), f(0.0f)},
                          static_cast<int32_t>(weapon), share, 0);
        const float gap = h(ps2_rand_float(ctx.seed, f(length / 10.0f), f(2.0f)));
        // The share just spawned was already taken off the total, so 0 here means nothing is left.
        // The gap is drawn before this test, so the last pickup uses a random number for it too.
        if (total < 1) return;
        share = std::min(total, share);
        total -= share;
        distance += gap;
    }
}

}  // namespace

void ammo_supply_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < asp::kBlock) return;
    const int32_t cuboid = small_props_i32(t, slot, asp::kCuboid);
    const int32_t path = small_props_i32(t, slot, asp::kPath);
    switch (t[slot].state) {
    case 0:
        // A missing cuboid or path removes the moby for good, whereas a path number outside the
        // table leaves it in state 0 to try again on the next tick.
        if (cuboid == -1 || path == -1) {
            despawn_moby(ctx, slot);
            return;
        }
        if (path < 0 || static_cast<uint64_t>(path) >= ctx.game.path_table.size()) return;
        // Has to run before state 1, which copies the segment lengths in w into its spline points
        // and relies on the stored total length.
        ammo_supply_measure(ctx, slot, static_cast<uint64_t>(path));
        t[slot].state = 1;
        break;
    case 1: {
        if (!hero_in_cuboid(ctx, cuboid)) return;
        if (path < 0 || static_cast<uint64_t>(path) >= ctx.game.path_table.size()) return;
        const PathPoints& source = ctx.game.path_table[static_cast<uint64_t>(path)];
        std::vector<SplinePoint> points;
        points.reserve(source.size());
        for (const Ps2Vec& p : source) points.push_back({h(p.x), h(p.y), h(p.z), h(p.w)});
        const uint64_t offsets[4] = {asp::kLow, asp::kHigh, asp::kWant, asp::kCap};
        const AmmoPercent4 pc = pvar_percent4(ctx, offsets, slot);
        // The weapons share the random seed, so their order affects where the pickups land.
        for (uint32_t weapon : kAmmoSupplyWeapons) ammo_supply_weapon(ctx, slot, points, weapon, pc);
        t[slot].state = 2;
        break;
    }
    default: break;
    }
}

}  // namespace qz::game
