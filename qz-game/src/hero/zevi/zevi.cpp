/*
 * Runs the launcher as a small state machine on held_item_mode: 0 resets, 1 waits for the
 * animation, 2 is ready, 4 fires the salvo and 5 rests. In mode 2 the upkeep refreshes the lock
 * before the trigger is read, so a salvo starts with that tick's lock. During the salvo each
 * rocket is spawned at the current lock, and the target of the next one is chosen afterwards. Both
 * stages share ZeviState and the same homing search, which differs between them in angle, reach,
 * origin and exclusions.
 */
#include "qz-game/src/hero/zevi/zevi.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/src/hero/items/equipment_slots.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/hero/engine_services.hpp"

namespace qz::game {

namespace {

constexpr float kZvPi = 3.14159265f;
constexpr float kZvTwoPi = 6.28318531f;
constexpr float kZvLockAngle = 1.6981616f;  // about 97.3 degrees
constexpr float kZvLockReach = 80.0f;
constexpr float kZvSalvoReach = 100.0f;
constexpr int32_t kZvLockTicks = 20;
constexpr uint16_t kZvRocketGap = 9;
constexpr uint8_t kZvBarrels = 9;
constexpr uint16_t kZvRest = 60;
constexpr uint64_t kZvReticleSprite = 35;
constexpr uint32_t kZvReticleColour = 0xFF0FFF0Fu;

float zv_load(Ps2Float x) { return camera_load(x).to_host(); }
ZeviPoint zv_point(const Ps2Vec& v) { return {zv_load(v.x), zv_load(v.y), zv_load(v.z)}; }
ZeviPoint zv_point(const std::array<Ps2Float, 3>& v) { return {zv_load(v[0]), zv_load(v[1]), zv_load(v[2])}; }
HeroVec3 zv_store(const ZeviPoint& p) {
    return {Ps2Float::from_host(p[0]), Ps2Float::from_host(p[1]), Ps2Float::from_host(p[2])};
}
float zv_flat(float x, float y) { return host::sqrt_f32(x * x + y * y); }
// The zero vector is given angle 0 explicitly, so a target straight above or a missing aim has a
// defined yaw.
float zv_atan2(float y, float x) { return x == 0.0f && y == 0.0f ? 0.0f : host::atan2_f32(y, x); }
// Folds the difference of two angles into 0..pi, the short way round: yaws 3.0 and -3.0 differ by
// 6.0, which becomes about 0.283. One fold is enough because atan2 results are never more than a
// full turn apart.
float zv_wrap(float d) {
    d = std::fabs(d);
    return d > kZvPi ? kZvTwoPi - d : d;
}

// The block's f32 at byte `at`.
float zv_block_f32(const MobyRecord& m, uint32_t offset, size_t at) {
    // The four bytes are joined lowest first. Callers read the life at byte 0 and the aim height
    // at byte 16.
    uint32_t bits = 0;
    for (size_t i = 0; i < 4; ++i) bits |= uint32_t{qz::at(m.pvars, size_t{offset} + at + i)} << (8 * i);
    return Ps2Float::from_bits(bits).to_host();
}

bool zv_despawned(const MobyRecord& m) {
    return moby_state::is_removed(m.state);
}

// The bounds test comes first, so a stale row number is never used as an index.
bool zv_live(const MobyArray& mobys, uint64_t t) { return t < mobys.size() && !zv_despawned(mobys[t]); }

void zv_drop(ZeviState& z) {
    z.locked = 0;
    z.target_height = 0.0f;
}

// A search result taken as the lock: the aim height and life of the
// target's block, 0.0 and 1.0 without one.
void zv_take(ZeviState& z, const MobyArray& mobys, bool found, uint64_t target) {
    z.locked = found ? 1 : 0;
    z.target = target;
    // The timer restarts even when nothing was found. The defaults below also stand when the
    // target has no block, and a life of 1.0 makes the salvo look for a new target after a single
    // rocket.
    z.lock_timer = kZvLockTicks;
    z.target_height = 0.0f;
    z.target_life = 1.0f;
    if (!found || target >= mobys.size()) return;
    const MobyRecord& m = mobys[target];
    const auto [has_block, offset] = moby_target_block(m);
    if (!has_block) return;
    z.target_height = zv_block_f32(m, offset, 16);
    z.target_life = zv_block_f32(m, offset, 0);
}

// Yaw and elevation of the camera's first row; both 0 when the tick does
// not carry the camera.
std::pair<float, float> zv_camera_angles(const ItemTickInfo& tick) {
    if (!tick.env.camera_present) return {0.0f, 0.0f};
    // Elevation is positive upwards here, the sign homing_target_pick expects; the pitch handed to
    // a rocket has the opposite sign.
    const ZeviPoint r = zv_point(tick.env.camera_rows[0]);
    return {zv_atan2(r[1], r[0]), zv_atan2(r[2], zv_flat(r[0], r[1]))};
}

HomingPick zv_search(const MobyArray& mobys, const ItemTickInfo& tick, GameServices& game,
                     float max_angle, float reach, const ZeviPoint& origin, const ZeviSalvo* exclusions) {
    if (!tick.env.target_rows) return {};
    const std::vector<uint64_t>& targets = *tick.env.target_rows;
    const std::vector<TargetClassEntry> classes = collect_target_classes(targets, mobys, game);
    const auto [yaw, pitch] = zv_camera_angles(tick);
    return homing_target_pick(mobys, targets, max_angle, max_angle, reach, origin, yaw, pitch, exclusions, classes,
                              tick.env.world);
}

bool zv_empty(const HeroRecord& hero) {
    return qz::at(hero.equipment.ammo_limited, kZeviItem) == 1 && qz::at(hero.item_counts, kZeviItem) == 0;
}

// The lock's upkeep, the search and the reticle of a ready tick.
void zv_upkeep(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game) {
    ZeviState& z = hero.equipment.zevi;
    // A lock lasts 20 ready ticks. When the count runs out it is dropped, and the search below may
    // take the same or a better target in the same tick. The timer stands still during a salvo,
    // since this runs only in mode 2.
    if (z.lock_timer != 0) {
        const int32_t was = z.lock_timer;
        --z.lock_timer;
        if (was == 1)
            zv_drop(z);
        else if (z.locked != 0 && !zv_live(mobys, z.target))
            zv_drop(z);
    } else {
        zv_drop(z);
    }
    const ZeviPoint origin = zv_point(gun_muzzle_point(hero, tick, z.barrel));
    const HomingPick pick = zv_search(mobys, tick, game, kZvLockAngle, kZvLockReach, origin, nullptr);
    // The pick is used only when no lock is held, so a better target does not steal a running
    // lock. A target that stops being lock-allowed loses it at once.
    const bool holds = z.locked != 0 && zv_live(mobys, z.target) && mobys[z.target].lock_allowed != 0;
    if (!holds) zv_take(z, mobys, pick.found, pick.moby);
    // The timer counts down in ready ticks only, so the reticle stays hidden for a while after the
    // rest that follows a salvo is over.
    if (z.reticle_timer != 0) --z.reticle_timer;
    if (z.reticle_timer != 0 || zv_empty(hero) || z.locked == 0) return;
    // The search does not test for removed mobys, so even a lock taken this tick is checked before
    // its row is read.
    if (!zv_live(mobys, z.target)) {
        zv_drop(z);
        return;
    }
    ZeviPoint at = zv_point(mobys[z.target].position);
    at[2] += z.target_height + 0.1f;
    const ZeviPoint d{at[0] - origin[0], at[1] - origin[1], at[2] - origin[2]};
    const float dist = host::sqrt_f32(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    hit_list_push(hero, tick.frame,
                  HitListEntry{1, zv_store(at), kZvReticleSprite,
                               Ps2Float::from_host(std::fabs(0.9f - 0.65f * dist / 150.0f)), 0, kZvReticleColour});
}

void zv_fire_check(HeroRecord& hero, const ItemTickInfo& tick) {
    HeroEquipment& e = hero.equipment;
    const PadState* pad = tick.env.pad;
    if (!pad || (pad->pressed & hero.attack_button_mask) == 0 || e.aim.board_lock != 0) return;
    // One unit of ammunition pays for the whole salvo, not for each rocket. Without the limit flag
    // neither the count nor the shot tally changes.
    if (qz::at(e.ammo_limited, kZeviItem) == 1) {
        if (qz::at(hero.item_counts, kZeviItem) < 1) return;
        hero.item_counts[kZeviItem] = strict_sub(hero.item_counts[kZeviItem], 1);
        e.shots[kZeviItem] = strict_add(e.shots[kZeviItem], 1);
    }
    ZeviState& z = e.zevi;
    e.switch_mode = 2;
    hero.held_item->held_item_mode = 4;
    // A zero timer lets the first rocket leave on the next tick, when the handler sees mode 4. The
    // salvo's list of used targets is emptied here, so earlier salvos exclude nothing.
    z.fire_timer = 0;
    z.salvo_targets = {};
    z.salvo_index = 0;
    hero.item_pose_begin_request = 1;
}

// One tick of the salvo: a rocket every 9 ticks, and after each the target
// of the next.
void zv_salvo(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game, uint32_t& seed,
              ZeviRockets& rockets) {
    HeroEquipment& e = hero.equipment;
    ZeviState& z = e.zevi;
    HeldItem& held = *hero.held_item;
    const uint16_t was = z.fire_timer;
    if (z.fire_timer != 0) --z.fire_timer;
    // Both 0 and 1 fire. After a shot the timer holds 9, eight ticks bring it down to 1, and the
    // ninth launches again.
    if (was > 1) return;
    z.fire_timer = kZvRocketGap;
    // The barrel carries on from the last salvo: starting at 0, seven rockets use barrels 1 to 7,
    // and the next salvo begins with 8 and then 0.
    z.barrel = narrow<uint8_t>((z.barrel + 1) % kZvBarrels);
    z.rockets_fired = narrow<uint8_t>(strict_add(int32_t{z.rockets_fired}, 1));
    // In the aim state the rocket follows the camera's first row, when the
    // tick has the camera; otherwise the hero's aim vector.
    const bool camera_aim = hero.state == 30 && tick.env.camera_present;
    ZeviPoint aim = camera_aim ? zv_point(tick.env.camera_rows[0]) : zv_point(e.aim.aim_vector);
    const ZeviPoint v = zv_point(hero.velocity), w = zv_point(hero.frame_displacement);
    // The hero's own motion, three times velocity plus frame displacement, bends the launch
    // direction, so yaw and pitch must be taken after this loop.
    for (size_t k = 0; k < 3; ++k) aim[k] += 3.0f * (v[k] + w[k]);
    const float yaw = zv_atan2(aim[1], aim[0]);
    const float pitch = -zv_atan2(aim[2], zv_flat(aim[0], aim[1]));
    const Ps2Vec muzzle = gun_muzzle_point(hero, tick, z.barrel);
    hero.item_pose_begin_request = 1;
    rockets.spawn(hero, mobys, tick, game, seed, z.locked, z.target, z.target_height, muzzle, yaw, pitch);
    // The seventh rocket ends the salvo. The rest value replaces the gap of 9 set above, and the
    // pose request made for this rocket is withdrawn.
    if (z.rockets_fired > 6) {
        e.switch_mode = 0;
        hero.item_pose_begin_request = 0;
        item_use_finish(hero);
        held.held_item_mode = 5;
        z.fire_timer = kZvRest;
        z.reticle_timer = kZvRest;
    }
    // Each rocket counts as one point of the target's life. A target taken with life 3 keeps the
    // lock for three rockets, then the count reaches 0 and the salvo moves on.
    z.target_life -= 1.0f;
    if (z.target_life > 0.0f && z.locked != 0 && zv_live(mobys, z.target)) return;
    const int16_t slot = std::min<int16_t>(std::max<int16_t>(z.salvo_index, 0), 6);
    // The finished target is recorded before the search so that it is excluded. An unlocked shot
    // is recorded too, with flag 0, which excludes nothing.
    qz::at(z.salvo_targets, narrow<size_t>(slot)) = {z.locked, z.target};
    z.salvo_index = narrow<int16_t>((z.salvo_index + 1) % 7);
    const ZeviPoint from = zv_point(held.held_item_position);
    // With pi as the limit nearly every direction passes, so targets behind the hero qualify as
    // well. The origin is the held item's position, not the muzzle.
    const HomingPick pick = zv_search(mobys, tick, game, kZvPi, kZvSalvoReach, from, &z.salvo_targets);
    if (pick.found) {
        zv_take(z, mobys, true, pick.moby);
        return;
    }
    const std::optional<ZeviSalvoEntry> entry = zevi_random_retarget(z.salvo_targets, z.salvo_index, seed);
    if (!entry) {
        // The lock goes off but the target row stays. Life 1.0 makes the next rocket search again.
        zv_take(z, mobys, false, z.target);
        return;
    }
    zv_take(z, mobys, entry->flag != 0, entry->moby);
    z.locked = entry->flag;
}

}  // namespace

HomingPick homing_target_pick(const MobyArray& mobys, std::span<const uint64_t> candidates, float max_yaw,
                              float max_pitch, float max_distance, const ZeviPoint& origin, float yaw, float pitch,
                              const ZeviSalvo* exclusions, std::span<const TargetClassEntry> classes,
                              const CollisionWorld* world) {
    HomingPick best;
    float best_score = 1e9f;
    const ZeviPoint from = zv_point(zv_store(origin));
    for (const uint64_t c : candidates) {
        if (c >= mobys.size()) continue;
        const MobyRecord& m = mobys[c];
        // 1.
        if (m.always_active == 0) continue;
        // The two filters replace each other: with an exclusion list, lock_allowed is not looked
        // at.
        if (exclusions) {
            const bool used = std::any_of(exclusions->begin(), exclusions->end(),
                                          [c](const ZeviSalvoEntry& x) { return x.flag == 1 && x.moby == c; });
            if (used) continue;
        } else if (m.lock_allowed == 0) {
            continue;
        }
        // 2.
        const auto [has_block, offset] = moby_target_block(m);
        // Only a negative life is refused here; a life of exactly 0 still passes.
        if (!has_block || (m.flags & 0x1000) == 0 || zv_block_f32(m, offset, 0) < 0.0f || m.target_active != 1)
            continue;
        const auto cls = std::find_if(classes.begin(), classes.end(),
                                      [&m](const TargetClassEntry& e) { return e.class_id == m.class_id; });
        if (cls == classes.end() || cls->found != 1 || cls->class_byte != 5) continue;
        // 3.
        const ZeviPoint p = zv_point(m.position);
        const float dx = p[0] - origin[0], dy = p[1] - origin[1];
        // Distance is measured on the ground plane. Height counts only through the elevation test.
        const float g = zv_flat(dx, dy);
        if (!(g < max_distance)) continue;
        const float aim_z = p[2] + zv_block_f32(m, offset, 16) + 0.1f;
        // 4.
        const float j = zv_wrap(yaw - zv_atan2(dy, dx));
        const float n = zv_wrap(pitch - zv_atan2(aim_z - origin[2], g));
        if (!(j * j < max_yaw * max_yaw) || !(n * n < max_pitch * max_pitch)) continue;
        // 5.
        const float score = g > 5.0f ? g + j * j * n * n * g : g / 5.0f;
        // 6.
        if (!(score < best_score)) continue;
        // The ray comes last, so it is cast only for a candidate that would take the lead. A
        // blocked one leaves the previous best in place.
        if (world && hero_ray_query(*world, zv_store(from), zv_store({p[0], p[1], aim_z}), 2).kind != kHitNone)
            continue;
        best_score = score;
        best = {true, c};
    }
    return best;
}

std::optional<ZeviSalvoEntry> zevi_random_retarget(const ZeviSalvo& salvo, int16_t z, uint32_t& seed) {
    if (z < 1) return std::nullopt;
    const uint32_t s1 = rand_next(seed);
    // This is a bit test, not a range: with z = 3 the mask is 4, so s1 = 3 passes and s1 = 4 does
    // not; with z = 2 the mask is 3 and both low bits must be clear. A refusal has still advanced
    // the seed once.
    if ((s1 & narrow<uint32_t>(z + 1)) != 0) return std::nullopt;
    const uint32_t s2 = rand_next(seed);
    // Dropping the top bit and taking the remainder gives one of the z recorded entries: z = 3 and
    // s2 = 0x80000005 choose entry 2.
    return qz::at(salvo, (s2 & 0x7fffffffu) % narrow<uint32_t>(z));
}

void zevi_handler(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game, uint32_t& seed,
                  ZeviRockets& rockets) {
    // The fire check and the salvo dereference held_item without testing it and rely on this
    // return.
    if (!hero.held_item) return;
    HeroEquipment& e = hero.equipment;
    ZeviState& z = e.zevi;
    // A reference, so modes written by the called functions persist, but the switch has already
    // branched and they take effect on the next tick.
    uint8_t& mode = hero.held_item->held_item_mode;
    if (mode == 2) zv_upkeep(hero, mobys, tick, game);
    switch (mode) {
        case 0:
            zv_drop(z);
            e.switch_mode = 0;
            z.reticle_timer = 0;
            mode = 1;
            break;
        case 1:
            if ((hero.held_item->layer.anim.advance_flags & 2) != 0) mode = 2;
            break;
        case 2:
            if (hero.state == 1) {
                hero.state_request = 1;
                hero.state_request_state = 30;
            }
            zv_fire_check(hero, tick);
            break;
        case 4: zv_salvo(hero, mobys, tick, game, seed, rockets); break;
        case 5: {
            const uint16_t was = z.fire_timer;
            if (z.fire_timer != 0) --z.fire_timer;
            if (was > 1) break;
            zv_drop(z);
            // The rocket count is cleared here, at the end of the rest, so the next salvo counts
            // from 0 to seven again.
            z.rockets_fired = 0;
            mode = 2;
            break;
        }
        default: break;
    }
}

}  // namespace qz::game
