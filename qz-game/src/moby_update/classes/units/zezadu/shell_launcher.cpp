// The swamp level's shell launcher and its shells (see shell_launcher.hpp).
#include "qz-game/src/moby_update/classes/units/zezadu/shell_launcher.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace slp = shell_launcher_pvar;
namespace slsp = launcher_shell_pvar;
namespace sls = shell_launcher_state;
using host_words::f;
using host_words::h;

// Drives a launcher that alternates pause and burst, and the shells it throws. Each launcher tick
// settles a pending hit first, then picks a target, runs the state step, which may call
// launcher_shot, and last turns the head. launcher_shot solves a ballistic arc and hands position,
// velocity, launcher index and shot number to spawn_launcher_shell, which stores them in the
// shell's pvars. From then on launcher_shell_update flies the shell on its own until it hits
// something or leaves the world bounds. Random draws come from the shared seed, so their order is
// part of the behaviour.
constexpr float kLauncherShadowReach = 27.0f;
constexpr uint8_t kLauncherShadow = 21;
constexpr uint32_t kLauncherHitBits = 0x230000;
constexpr float kLauncherTargetRange = 20.0f;
// Added to the head's spin once a tick, so a full turn takes a little over 21 ticks. launcher_shot
// also takes it off the aim when it picks a barrel.
constexpr float kLauncherHeadStep = 0.296706f;  // 17 degrees
constexpr float kLauncherShellSpeed = 0.116666675f;  // 7 units a second
// Used both to solve the arc in launcher_shot and to pull the shell down in flight. The two must
// agree or shots miss their landing point.
constexpr float kLauncherShellGravity = 0.0027222226f;  // 9.8 units a second squared
constexpr float kLauncherNearAim = 20.0f;
constexpr float kLauncherAlwaysReach = 40.0f, kLauncherFarReach = 90.0f;
constexpr float kLauncherQuietBurst = 5.0f;
constexpr float kLauncherShellProbe = 0.5f;
constexpr float kLauncherWorldLow = 2.0f, kLauncherWorldHigh = 1021.0f;
constexpr uint16_t kLauncherWreckA = 1569, kLauncherWreckB = 1570;
constexpr uint16_t kLauncherShellTwin = 881;

// The launcher's own blast when it is destroyed.
constexpr ExplosionRecord kLauncherDeathBlast{0.0f, 0.0f, 4.0f, 2.0f, 9.0f, 1.0f, 15.0f, 10, 3, 16, 1, 1, 1};

float launcher_f32(const ServicesContext& ctx, uint64_t slot, uint64_t at) {
    return h(pvar_read_word(ctx.table, slot, at));
}
void launcher_put(ServicesContext& ctx, uint64_t slot, uint64_t at, float v) {
    pvar_write_f32(ctx.table, slot, at, f(v));
}
int32_t launcher_i32(const ServicesContext& ctx, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(ctx.table, slot, at));
}
int32_t launcher_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}
int32_t launcher_clock(const ServicesContext& ctx) { return wrapping_cast<int32_t>(ctx.frame); }

// Into [-pi, pi]: from pi (or NaN) down by pi twice, below -pi up by pi twice.
float launcher_wrap(float a) {
    // Takes off one turn at most, so the input must lie within a turn of the range: 3.0 + 0.2967 =
    // 3.2967 becomes about -2.9865. Exactly pi becomes -pi, and NaN stays NaN.
    if (a >= host::kPi || std::isnan(a)) return a - host::kPi - host::kPi;
    if (a < -host::kPi) return a + host::kPi + host::kPi;
    return a;
}

// Height is ignored, so the ranges compared with it are distances over the ground.
float launcher_flat(float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    return host::sqrt_f32(dx * dx + dy * dy);
}
float launcher_flat(const Ps2Vec& a, const Ps2Vec& b) { return launcher_flat(h(a.x), h(a.y), h(b.x), h(b.y)); }

// The pending hit when the slot names a record of the launcher's own with a
// hit bit; a record without one frees the slot. No hit is a record of kind 2.
DamageRecord launcher_hit(ServicesContext& ctx, uint64_t slot) {
    DamageRecord none;
    none.source_kind = kNoHitKind;
    const std::optional<uint8_t> e = damage_current_entry(ctx.table, ctx.game.damage_table, slot);
    if (!e) {
        ctx.table[slot].damage_slot = 255;
        return none;
    }
    const DamageRecord& rec = at(ctx.game.damage_table.records, *e);
    if ((wrapping_cast<uint32_t>(rec.hit_kind) & kLauncherHitBits) == 0) {
        ctx.table[slot].damage_slot = 255;
        return none;
    }
    return rec;
}

// A hit by the launcher's own shells does not count.
bool launcher_hit_counts(const ServicesContext& ctx, const DamageRecord& rec) {
    // Only other source kinds are taken as naming a moby, so the kind is tested before source is
    // used as an index. An index outside the table still counts as a hit.
    if (rec.source_kind == 0 || rec.source_kind == kNoHitKind) return true;
    if (rec.source >= ctx.table.size()) return true;
    return ctx.table[rec.source].class_id != kLauncherShellClass;
}

// True when the launcher was destroyed (the tick ends).
bool launcher_take_hit(ServicesContext& ctx, uint64_t slot) {
    const DamageRecord rec = launcher_hit(ctx, slot);
    HitReaction r;
    creature_hit_react(r, ctx, slot, rec, slp::kHealth, 0, 4);
    // The reaction's step is the code that ends the launcher outright.
    if (r.step == 1 || r.step == 2) launcher_put(ctx, slot, slp::kHealth, 0.0f);
    // When the lines above have zeroed the health, a counting response of 2 or more is fatal even
    // with 0 damage, since the test below is damage >= health.
    if (r.response < 2 || !launcher_hit_counts(ctx, rec)) return false;
    const float damage = h(formats::ps2_to_ieee(r.damage));
    const float health = launcher_f32(ctx, slot, slp::kHealth);
    // Damage equal to the health destroys it: 3 against 3 is enough.
    if (damage >= health) {
        moby_on_destroyed(ctx, slot, 0, -1);
        launcher_put(ctx, slot, slp::kHealth, 0.0f);
        // A copy rather than a reference, so the position and rotation stay fixed while the blast
        // and the wreck spawns work on the table.
        const MobyRecord m = ctx.table[slot];
        explode_at(ctx, kLauncherDeathBlast, slot, m.position, 0);
        for (const uint16_t c : {kLauncherWreckA, kLauncherWreckB}) {
            Ps2Vec velocity{}, spin{};
            spawn_moby_spread(ctx, slot, c, m.position, m.rotation, 0, 0, velocity, spin, Ps2Vec{});
        }
        // The launcher is despawned last because the blast and both wreck pieces are made with its
        // slot as their source. Returning true tells the caller to leave the slot alone.
        despawn_moby(ctx, slot);
        return true;
    }
    launcher_put(ctx, slot, slp::kHealth, health - damage);
    // The flash value and its timer are stored before the flash starts; shell_launcher_update then
    // ticks the flash on this same tick.
    pvar_write_u8(ctx.table, slot, slp::kFlashValue, 250);
    pvar_write_u16(ctx.table, slot, slp::kFlashTimer, wrapping_cast<uint16_t>(launcher_frames(ctx, 60)));
    creature_flash_start(ctx, slot, slp::kFlash);
    return false;
}

struct LauncherMuzzle {
    float x = 0, y = 0, z = 0, w = 0;
};

// The barrel whose direction from the launcher lies nearest to `aim`; the
// first of equals.
LauncherMuzzle launcher_barrel(const ServicesContext& ctx, uint64_t slot, float aim) {
    const MobyRecord& m = ctx.table[slot];
    LauncherMuzzle best;
    float best_diff = 0.0f;
    for (uint32_t joint = 1; joint <= 3; ++joint) {
        const HostVec4 j = moby_joint_world(ctx, slot, joint);
        // Two angles in [-pi, pi] can differ by almost a full turn although they point nearly the
        // same way. For 3.0 and -3.0 the raw difference of 6.0 folds to about 0.283.
        float diff = std::fabs(host::angle_of(j[1] - h(m.position.y), j[0] - h(m.position.x)) - aim);
        if (diff >= host::kPi) diff = host::kTwoPi - diff;
        // Joint 1 is taken without a comparison, which gives best_diff its first real value. The
        // strict test then keeps the earlier joint on a tie.
        if (joint == 1 || diff < best_diff) {
            best_diff = diff;
            best = {j[0], j[1], j[2], j[3]};
        }
    }
    return best;
}

void launcher_shot(ServicesContext& ctx, uint64_t slot, const Ps2Vec& aim_point) {
    const MobyRecord& m = ctx.table[slot];
    const float lx = h(m.position.x), ly = h(m.position.y), lz = h(m.position.z);
    const float d = launcher_flat(m.position, ctx.view_position);
    const uint32_t alternate = pvar_read_u32(ctx.table, slot, slp::kAlternate);
    const bool fire = m.always_active != 0 ||
                      (d < kLauncherFarReach && (d < kLauncherAlwaysReach || (alternate & 1u) == 1u));
    // A refused attempt ends before any random draw and leaves the heading and the shot counter as
    // they were.
    if (!fire) return;
    pvar_write_u32(ctx.table, slot, slp::kAlternate, alternate ^ 1u);
    // The new heading is stored, so it also serves later shots of the burst once the aim point is
    // 20 or more away.
    if (launcher_flat(m.position, aim_point) < kLauncherNearAim)
        launcher_put(ctx, slot, slp::kAimHeading, host::angle_of(h(aim_point.y) - ly, h(aim_point.x) - lx));
    const float heading = launcher_f32(ctx, slot, slp::kAimHeading);
    const float ahead = h(ps2_rand_float(ctx.seed, f(3.0f), f(11.0f)));
    const float side = h(ps2_rand_float(ctx.seed, f(-2.0f), f(2.0f)));
    const float c = host::cos_f32(heading), s = host::sin_f32(heading);
    // Turns the (ahead, side) offset by the heading. With 5 ahead and 1 to the side, heading 0
    // gives (5, 1) and a quarter turn gives (-1, 5).
    const float ox = ahead * c - side * s, oy = ahead * s + side * c;
    const float length = host::sqrt_f32(ox * ox + oy * oy);
    // Scales the offset to a fixed ground speed, so a farther landing point means a longer flight,
    // not a faster shell. An offset of (7, 0) gives k = 1/60 and vx = 0.1167.
    const float k = length == 0.0f ? 0.0f : kLauncherShellSpeed / length;
    const float vx = ox * k, vy = oy * k;

    // The head still turns one more step this tick, after the state code has run, so the heading
    // is set back by one step before it is matched with the joints as they stand now.
    const LauncherMuzzle muzzle = launcher_barrel(ctx, slot, launcher_wrap(heading - kLauncherHeadStep));
    // Flight time in ticks over the ground from the muzzle to the landing point.
    const float t = launcher_flat(muzzle.x, muzzle.y, lx + ox, ly + oy) / kLauncherShellSpeed;
    // Solves vz * t - gravity * t * t / 2 = launcher height - muzzle height. For 7 units of ground
    // t is 60 and the fall 4.9; with the muzzle 2 above the launcher, vz is (4.9 - 2) / 60, about
    // 0.048.
    const float vz = t == 0.0f ? 0.0f : (kLauncherShellGravity * t * t / 2.0f - (muzzle.z - lz)) / t;
    const int16_t shot = wrapping_cast<int16_t>(pvar_read_u16(ctx.table, slot, slp::kShotCounter));
    // The shell starts one tick of ground travel beyond the muzzle, at the muzzle's height. The
    // result is not looked at, so the shot counter goes up even when no slot was free.
    spawn_launcher_shell(ctx, {f(muzzle.x + vx), f(muzzle.y + vy), f(muzzle.z), f(muzzle.w)},
                         {f(vx), f(vy), f(vz), f(0.0f)}, wrapping_cast<int32_t>(slot), shot);
    pvar_write_u16(ctx.table, slot, slp::kShotCounter, wrapping_cast<uint16_t>(wrapping_add(shot, int16_t{1})));
}

void launcher_states(ServicesContext& ctx, uint64_t slot, const Ps2Vec& aim_point) {
    MobyArray& t = ctx.table;
    switch (t[slot].state) {
        case sls::kStart: {
            const int32_t r = static_cast<int32_t>(rand_field15(rand_next(ctx.seed)));
            const int32_t delay = wrapping_cast<int32_t>(pvar_read_u32(t, slot, slp::kStartDelay));
            // The remainder adds 0 to 10 frames, scaled like the delay, so launchers with the same
            // start delay need not begin together.
            const int32_t deadline = wrapping_add(wrapping_add(launcher_frames(ctx, delay), launcher_frames(ctx, r % 11)),
                                                  launcher_clock(ctx));
            pvar_write_u32(t, slot, slp::kDeadline, wrapping_cast<uint32_t>(deadline));
            // The head's record must be in place before shell_launcher_update writes a rotation
            // into it, which happens later on this same tick.
            joint_manip_install(ctx, slot, 0, slot, slp::kHead);
            launcher_put(ctx, slot, slp::kSpin, 0.0f);
            push_moby_event(ctx, 0, 4, slot);
            t[slot].state = sls::kPause;
            pvar_write_u32(t, slot, slp::kAlternate, 0);
            break;
        }
        case sls::kPause:
            if (launcher_clock(ctx) >= launcher_i32(ctx, slot, slp::kDeadline)) {
                pvar_write_u32(t, slot, slp::kDeadline,
                               wrapping_cast<uint32_t>(wrapping_add(launcher_frames(ctx, 180), launcher_clock(ctx))));
                // A countdown of 0 makes the first burst tick try a shot at once. Resetting the
                // shot counter makes each burst begin with shot 0, which decides how its shells
                // explode.
                pvar_write_u16(t, slot, slp::kShotCountdown, 0);
                pvar_write_f32(t, slot, slp::kAimHeading, ps2_rand_angle(ctx.seed));
                pvar_write_u16(t, slot, slp::kShotCounter, 0);
                t[slot].state = sls::kBurst;
            }
            break;
        case sls::kBurst: {
            const uint16_t before = pvar_read_u16(t, slot, slp::kShotCountdown);
            // Held at 0 so that the unsigned count cannot wrap round to 65535.
            const uint16_t after = before == 0 ? uint16_t{0} : static_cast<uint16_t>(before - 1u);
            pvar_write_u16(t, slot, slp::kShotCountdown, after);
            if (after == 0) {
                // With an unscaled count of 7 the next attempt comes 7 ticks later. At one tick a
                // frame, the 180 frames of a burst hold 26 attempts.
                pvar_write_u16(t, slot, slp::kShotCountdown, wrapping_cast<uint16_t>(launcher_frames(ctx, 7)));
                launcher_shot(ctx, slot, aim_point);
            }
            // Tested after the shot, so an attempt due on the burst's last tick is still made.
            if (launcher_clock(ctx) >= launcher_i32(ctx, slot, slp::kDeadline)) {
                pvar_write_u32(t, slot, slp::kDeadline,
                               wrapping_cast<uint32_t>(wrapping_add(launcher_frames(ctx, 120), launcher_clock(ctx))));
                t[slot].state = sls::kPause;
            }
            break;
        }
        default: break;
    }
}

// The shell's burst, by its distance to the camera and its shot number.
ExplosionRecord launcher_shell_burst(float camera_distance, int16_t shot) {
    // A distance of exactly 50 counts as near. As an example, shot 3 at 60 units gets 3 embers,
    // scale 1.3, one spark, sound -1 and a glow of 10.
    const bool far = camera_distance > 50.0f;
    const bool odd = shot % 2 != 0;
    ExplosionRecord r{2.0f, 1.0f, 0.0f, 0.0f, 1000.0f, 1.0f, 0.0f, 0, 2, 3, 1, 0, 0};
    r.ember_count = far ? 3 : 4;
    if (far) {
        r.effect_scale = odd ? 1.3f : 1.2f;
        r.spark_count = odd ? 1 : 0;
        r.blast_sound = odd ? -1 : 0;
    } else {
        r.flash_size = odd ? 1.0f : 0.0f;
        r.spark_count = odd ? 0 : 1;
    }
    // Shots 0, 3, 6 and so on glow, independent of distance and of the odd and even choice above.
    r.glow_size = shot % 3 == 0 ? 10.0f : 0.0f;
    return r;
}

// Bit 0 of the kind must be set before moby_index is used, and the index must lie in the table.
// Hits on anything but the two shell classes stop the shell.
bool launcher_shell_passes(const ServicesContext& ctx, const CollisionResult& hit) {
    if ((hit.kind & 1u) == 0 || hit.moby_index >= ctx.table.size()) return false;
    const uint16_t c = ctx.table[hit.moby_index].class_id;
    return c == kLauncherShellTwin || c == kLauncherShellClass;
}

// Both bounds are inclusive. A NaN coordinate fails the test, so such a shell is removed.
bool launcher_shell_inside(float v) { return v >= kLauncherWorldLow && v <= kLauncherWorldHigh; }

}  // namespace

void shell_launcher_update(ServicesContext& ctx, uint64_t slot) {
    // Shadow work is done only for an always active launcher near the camera, and comes before the
    // block size test, so it does not depend on the pvars.
    if (ctx.table[slot].always_active != 0 && creature_distance_to_view(ctx, slot) < kLauncherShadowReach) {
        moby_ground_band(ctx, slot);
        ctx.table[slot].shadow_byte = kLauncherShadow;
    }
    if (ctx.table[slot].pvars.size() < slp::kBlock) return;
    // A destroyed launcher has lost its slot to despawn_moby, so nothing below may touch it.
    if (launcher_take_hit(ctx, slot)) return;
    // Frees the damage slot every tick, hit or not, so that one hit is not taken again on the next
    // tick.
    ctx.table[slot].damage_slot = 255;
    creature_flash_tick(ctx, slot, slp::kFlash);
    TargetPick pick;
    creature_find_target(pick, ctx, slot, kLauncherTargetRange, {}, 0, 0);
    // Runs before the head turns, so a shot sees the barrels where the previous tick left them.
    launcher_states(ctx, slot, pick.position);
    // The state is read afresh: the start case has already moved on to kPause, so the head begins
    // to turn on the launcher's first tick.
    if (ctx.table[slot].state == sls::kStart) return;
    const float spin = launcher_wrap(launcher_f32(ctx, slot, slp::kSpin) + kLauncherHeadStep);
    launcher_put(ctx, slot, slp::kSpin, spin);
    moby_set_joint_axis_rotation(ctx, slot, slot, slp::kHead, spin, 2);
}

bool spawn_launcher_shell(ServicesContext& ctx, const Ps2Vec& position, const Ps2Vec& velocity, int32_t launcher,
                          int16_t shot_number) {
    const SlotSpawn s = spawn_moby(ctx, kLauncherShellClass);
    if (!s.taken) return false;
    MobyArray& t = ctx.table;
    t[s.slot].spawn_mark = 255;
    t[s.slot].activation_distance = 255;
    t[s.slot].always_active = 1;
    // Three angles and then two spin rates are drawn, in this order. All five are drawn even when
    // the block is too short to hold the spins, so the seed moves on by the same amount.
    t[s.slot].rotation.x = ps2_rand_angle(ctx.seed);
    t[s.slot].rotation.y = ps2_rand_angle(ctx.seed);
    t[s.slot].rotation.z = ps2_rand_angle(ctx.seed);
    const float s1 = h(ps2_rand_signed(ctx.seed, f(100.0f), f(300.0f)));
    const float s2 = h(ps2_rand_signed(ctx.seed, f(100.0f), f(300.0f)));
    t[s.slot].position = position;
    // A shell with a shorter block keeps its position but gets no velocity, and
    // launcher_shell_update leaves it where it is.
    if (t[s.slot].pvars.size() >= slsp::kBlock) {
        pvar_write_vec4(t, s.slot, slsp::kVelocity, velocity);
        pvar_write_u32(t, s.slot, slsp::kLauncher, wrapping_cast<uint32_t>(launcher));
        pvar_write_u16(t, s.slot, slsp::kShot, wrapping_cast<uint16_t>(shot_number));
        // Turns degrees a second into radians a tick: 180 becomes pi / 60, about 0.052.
        pvar_write_f32(t, s.slot, slsp::kSpinY, f(s1 * host::kPi180 / 60.0f));
        pvar_write_f32(t, s.slot, slsp::kSpinZ, f(s2 * host::kPi180 / 60.0f));
    }
    // Comes after the position is written, since the grid entry has to match the place where the
    // shell now stands.
    moby_refresh_grid(ctx.game, t, ctx.classes, s.slot);
    return true;
}

void launcher_shell_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < slsp::kBlock) return;
    const Ps2Vec old = t[slot].position;
    Ps2Vec v = pvar_read_vec4(t, slot, slsp::kVelocity);
    // The move uses the velocity from before this tick's gravity. After 60 ticks the shell has
    // therefore fallen about 4.82 units, slightly less than the 4.9 the arc was solved for.
    t[slot].position = {f(h(old.x) + h(v.x)), f(h(old.y) + h(v.y)), f(h(old.z) + h(v.z)), f(h(old.w) + h(v.w))};
    v.z = f(h(v.z) - kLauncherShellGravity);
    pvar_write_vec4(t, slot, slsp::kVelocity, v);
    t[slot].rotation.y = f(launcher_wrap(h(t[slot].rotation.y) + launcher_f32(ctx, slot, slsp::kSpinY)));
    t[slot].rotation.z = f(launcher_wrap(h(t[slot].rotation.z) + launcher_f32(ctx, slot, slsp::kSpinZ)));

    const int32_t launcher = launcher_i32(ctx, slot, slsp::kLauncher);
    // The launcher is left out of both collision tests so that a shell does not burst on it when
    // leaving the barrel. An index outside the table turns this off.
    const bool ignore = launcher >= 0 && static_cast<uint64_t>(launcher) < t.size();
    const uint64_t ignore_index = ignore ? static_cast<uint64_t>(launcher) : 0;
    const Ps2Vec now = t[slot].position;
    // The whole path of the tick is tested first, so nothing thin is jumped over. The probe of 0.5
    // around the new position runs only when that path is clear.
    CollisionResult hit = collision_segment_query(ctx, old, now, 0, ignore ? 1 : 0, ignore_index);
    if (hit.kind == kHitNone) hit = collision_probe_ctx(ctx, now, f(kLauncherShellProbe), 0, ignore ? 1 : 0, ignore_index);
    const bool struck = hit.kind != kHitNone && !launcher_shell_passes(ctx, hit);
    if (struck) {
        // The distance here is to the hero, while the burst's look below depends on the distance
        // to the camera. A shell with always_active set, as spawn_launcher_shell leaves it, bursts
        // at any distance.
        if (t[slot].always_active == 0 && launcher_flat(now, ctx.hero.position) >= kLauncherQuietBurst) {
            push_moby_event(ctx, 0, 0, slot);
        } else {
            const int16_t shot = wrapping_cast<int16_t>(pvar_read_u16(t, slot, slsp::kShot));
            explode_at(ctx, launcher_shell_burst(launcher_flat(now, ctx.view_position), shot), slot, now, 0);
        }
        despawn_moby(ctx, slot);
        // Leaves before the bounds test, so a shell that has burst is not despawned a second time.
        return;
    }
    // One axis outside 2 to 1021 is enough, height included, so a shell that falls without hitting
    // anything is removed as well.
    if (!launcher_shell_inside(h(now.x)) || !launcher_shell_inside(h(now.y)) || !launcher_shell_inside(h(now.z)))
        despawn_moby(ctx, slot);
}

}  // namespace qz::game
