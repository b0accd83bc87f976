/*
 * Runs the held Roridev from button to shot and routes the other held items to their own handlers.
 * blaster_input starts the item pose, and blaster_handler then works through one tick: timers,
 * aim, lock-on, reticles, firing, release and hum, in that order because each step uses what the
 * earlier ones left. Its lasting state is the equipment's blaster block and the held item's
 * animation, while the random seed is passed by reference and advanced by the sparks.
 * GunItemHandlers picks the handler by item number and hands whatever it does not know to its
 * fallback. It also stops the sounds and effects of items no longer in hand.
 */
#include "qz-game/src/hero/guns/roridev.hpp"

#include <algorithm>
#include <cmath>

#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/comet/comet_strike.hpp"
#include "qz-game/src/hero/dadudedurerevu/dadudedurerevu.hpp"
#include "qz-game/src/hero/dodirudid/dodirudid.hpp"
#include "qz-game/src/hero/dodovovi/dodovovi.hpp"
#include "qz-game/src/hero/hoverboard/board_weapon.hpp"
#include "qz-game/src/hero/gadgets/gadget_sound.hpp"
#include "qz-game/src/hero/gadgets/vivavezev_item.hpp"
#include "qz-game/src/hero/gadgets/zazaroz.hpp"
#include "qz-game/src/hero/gloves/glove_cycle.hpp"
#include "qz-game/src/hero/item_step.hpp"
#include "qz-game/src/hero/items/equipment_slots.hpp"
#include "qz-game/src/hero/items/item_layers.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game/src/hero/rovudedevu/rovudedevu.hpp"
#include "qz-game/src/hero/suck_vortex/dora_dezeri.hpp"
#include "qz-game/src/hero/tesla/rodoz_aved.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/hero/engine_services.hpp"

namespace qz::game {

namespace {

// Serves twice: as the strict limit for accepting a target and as the angle above which
// aim_cone_angle takes the target's radius into account.
constexpr float kRoridevCone = 0.15707964f;  // 9 degrees
// Bounds both the yaw snap in the lock-on and how far the pitch may leave the aim in
// blaster_shot_angles.
constexpr float kRoridevSnap = 0.17453292f;  // 10 degrees
constexpr float kRoridevPi = 3.14159265f;
constexpr uint16_t kRoridevClass = 168;
constexpr uint64_t kRoridevSprite = 38;

// The vector at the given length; zero when it has none.
GunPoint rv_with_length(const GunPoint& a, float length) {
    const float l = hv::length(a);
    // The zero test guards the division; callers get a zero vector back instead of infinities.
    return l == 0.0f ? GunPoint{} : hv::scale(a, length / l);
}
// Corrects by one turn at most, so the input must lie within three pi of zero. Sums and
// differences of two wrapped angles do: 3.5 becomes 3.5 - 6.283 = -2.783.
float rv_wrap(float a) {
    if (a > kRoridevPi) a -= 2.0f * kRoridevPi;
    if (a < -kRoridevPi) a += 2.0f * kRoridevPi;
    return a;
}

// Every stored component goes through camera_load before it becomes a host float, so the points
// built below all follow the same load rule.
float rv_load(Ps2Float x) { return camera_load(x).to_host(); }
GunPoint rv_point(const Ps2Vec& v) { return {rv_load(v.x), rv_load(v.y), rv_load(v.z)}; }
GunPoint rv_point(const std::array<Ps2Float, 3>& v) { return {rv_load(v[0]), rv_load(v[1]), rv_load(v[2])}; }
HeroVec3 rv_store(const GunPoint& p) {
    return {Ps2Float::from_host(p[0]), Ps2Float::from_host(p[1]), Ps2Float::from_host(p[2])};
}
Ps2Vec rv_vec(const GunPoint& p) {
    return {Ps2Float::from_host(p[0]), Ps2Float::from_host(p[1]), Ps2Float::from_host(p[2]), ps2::kZero};
}

// (yaw, pitch) of a direction: pitch is the negated elevation.
std::pair<float, float> rv_angles(const GunPoint& d) {
    // A direction straight up or down has no heading, so its yaw is set to 0.
    const float yaw = d[0] == 0.0f && d[1] == 0.0f ? 0.0f : host::atan2_f32(d[1], d[0]);
    const float pitch = -host::atan2_f32(d[2], host::sqrt_f32(d[0] * d[0] + d[1] * d[1]));
    return {yaw, pitch};
}

// The inverse of rv_angles, so the sine is negated here as well: yaw 0, pitch -pi/2 and length 1
// give (0, 0, 1). Both must keep the same sign for pitch, or aim and shots would mirror
// vertically.
GunPoint rv_along(float yaw, float pitch, float length) {
    const float c = host::cos_f32(pitch);
    return {host::cos_f32(yaw) * c * length, host::sin_f32(yaw) * c * length, -host::sin_f32(pitch) * length};
}

// An item whose ammo_limited entry is not 1 is never empty, whatever its count says.
bool roridev_empty(const HeroRecord& hero) {
    return hero.equipment.ammo_limited[kRoridevItem] == 1 && hero.item_counts[kRoridevItem] == 0;
}

// Without a pad no button counts as down, which the handler then treats as a release.
uint32_t roridev_buttons(const PadState* pad) { return pad ? pad->buttons : 0; }

// The height of a target's aim point above its position: the f32 at byte 16
// of its target block, else 0.5.
float roridev_target_height(const MobyRecord& m) {
    const auto [found, offset] = moby_target_block(m);
    if (!found) return 0.5f;
    uint32_t bits = 0;
    // Builds the float's bits from single bytes, lowest first, so the result depends neither on
    // the host's byte order nor on the block's alignment.
    for (size_t i = 0; i < 4; ++i) bits |= uint32_t{qz::at(m.pvars, size_t{offset} + 16 + i)} << (8 * i);
    return Ps2Float::from_bits(bits).to_host();
}

GunPoint roridev_aim_point(const MobyRecord& m) {
    GunPoint p = rv_point(m.position);
    p[2] += roridev_target_height(m);
    return p;
}

// Target and point mean something only while locked is true. Row 0 is a valid row, so a target of
// 0 does not by itself say that there is none.
struct RoridevLock {
    bool locked = false;
    uint64_t target = 0;
    GunPoint point{};
};

// Walks the target rows and keeps the nearest that passes, by shrinking the search distance to
// each one accepted. aim_yaw is changed in place: a snap affects the cone test of the rows that
// follow, and afterwards the caller's shot, blast and hum.
RoridevLock roridev_lock_on(const MobyArray& mobys, const ItemTickInfo& tick, const GunPoint& origin,
                            const GunPoint& muzzle, float& aim_yaw, float aim_pitch) {
    RoridevLock lock;
    float search = 20.0f;
    for (const uint64_t row : *tick.env.target_rows) {
        // Row numbers are checked against the array before use, as the list may name a row beyond
        // its end.
        if (row >= mobys.size()) continue;
        const MobyRecord& m = mobys.records[row];
        if (m.state >= 128 || (m.flags & 0x1000) == 0) continue;
        const GunPoint point = roridev_aim_point(m);
        const float distance = hv::length(hv::sub(point, origin));
        // Only a greater distance is refused, so of two targets equally far away the later row
        // wins.
        if (distance > search) continue;
        const auto [has_radius, radius] = moby_target_radius(m);
        const float cone =
            aim_cone_angle(distance, aim_yaw, aim_pitch, origin, point, has_radius, radius, kRoridevCone);
        // Written as a negated comparison so that an angle that is not a number is refused too.
        if (!(cone < kRoridevCone)) continue;
        // Without a world no line of sight is tested and the cone alone decides. A ray that hits
        // something ends the whole walk, and the lock found up to then stands.
        if (tick.env.world) {
            const CollisionResult a = hero_ray_query(*tick.env.world, rv_store(origin), rv_store(point), 6);
            if (a.kind != kHitNone) break;
            const CollisionResult b = hero_ray_query(*tick.env.world, rv_store(muzzle), rv_store(point), 6);
            if (b.kind != kHitNone) break;
        }
        lock = {true, row, point};
        const float yaw = rv_angles(hv::sub(point, origin)).first;
        // A wide target can pass the cone while its centre is well off the aim. At distance 10
        // with radius byte 16 (2 units), a centre 15 degrees aside counts as about 3.5 degrees and
        // is locked, but the yaw stays because 15 exceeds the snap limit.
        if (std::fabs(rv_wrap(yaw - aim_yaw)) < kRoridevSnap) aim_yaw = yaw;
        // Later rows must now be at least this near to replace the lock.
        search = distance;
    }
    return lock;
}

// Only the yaw shapes the direction: x and y are its cosine and sine and z is fixed at one, so
// aiming up or down does not change the record.
HitParameters roridev_blast_record(uint64_t hero_row, float aim_yaw) {
    HitParameters p;
    p.hit.source_kind = 1;
    p.hit.source = hero_row;
    p.hit.direction = {Ps2Float::from_host(host::cos_f32(aim_yaw)), Ps2Float::from_host(host::sin_f32(aim_yaw)),
                       ps2::kOne, Ps2Float::from_host(5627.925f)};
    p.hit.hit_kind = 0x10000;
    p.hit.strength = Ps2Float::from_host(0.25f);
    p.hit.direction_present = 1;
    p.hit.hit_value = kRoridevClass;
    p.hit.byte_a = 1;
    p.hit.byte_b = 1;
    return p;
}

// Five sparks about the aim and one along it, each from the seed's draws.
void roridev_muzzle_sparks(HeroRecord& hero, const GunPoint& origin, const GunPoint& aim, uint32_t& seed) {
    const float aim_length = hv::length(aim);
    const HeroVec3 at = rv_store(origin);
    for (int k = 0; k < 5; ++k) {
        GunPoint v{};
        // The order of the draws is part of the result: three components, the length, the count
        // and one extra step for each spark. Adding or moving a draw changes the sparks that
        // follow and the seed handed back to the caller.
        for (float& c : v) c = ps2_rand_float(seed, Ps2Float::from_host(-1.0f), ps2::kOne).to_host();
        // The random part has 0.65 of the aim's length, so a spark leaves the aim by at most about
        // 40 degrees and the sum cannot cancel to zero unless the aim itself is zero.
        v = hv::add(rv_with_length(v, 0.65f * aim_length), aim);
        const float length = ps2_rand_float(seed, Ps2Float::from_host(0.05f), Ps2Float::from_host(0.1f)).to_host();
        v = rv_with_length(v, length);
        // The remainder is 0 to 5, so the count runs from 5 to 10.
        const uint32_t count = 5 + rand_field15(rand_next(seed)) % 6;
        // Steps the seed once more, so the request carries a different seed from the one its count
        // was drawn from.
        rand_next(seed);
        hero.effect_requests.emplace_back(
            MuzzleSparkRequest{at, rv_store(v), count, Ps2Float::from_host(10000.0f), 0x5F2F4F6Fu, seed});
    }
    const GunPoint v = aim_length == 0.0f ? GunPoint{} : hv::scale(aim, (1.0f / 120.0f) / aim_length);
    // The mask leaves 0 to 3, giving a count of 4 to 7.
    const uint32_t count = 4 + (rand_field15(rand_next(seed)) & 3);
    hero.effect_requests.emplace_back(
        MuzzleSparkRequest{at, rv_store(v), count, Ps2Float::from_host(200000.0f), 0x2F4F7F7Fu, seed});
}

}  // namespace

// ---- Shared routines ---------------------------------------------------------------

std::pair<bool, uint8_t> moby_target_radius(const MobyRecord& moby) {
    // The byte is returned raw, in eighths of a unit; aim_cone_angle does the scaling. The flag
    // keeps a missing block apart from a radius of 0.
    const auto [found, offset] = moby_target_block(moby);
    if (!found) return {false, 0};
    return {true, qz::at(moby.pvars, size_t{offset} + 10)};
}

Ps2Vec gun_muzzle_point(const HeroRecord& hero, const ItemTickInfo& tick, size_t index) {
    // The fallbacks run from exact to rough: attach point, held model's position, hero's position.
    // A caller therefore always gets a point, even when the class record cannot be found.
    if (!hero.held_item) return camera_load(hero.position);
    const HeldItem& held = *hero.held_item;
    const ItemClassRecord* cls = tick.env.model ? tick.env.model->class_record(held.held_item_class) : nullptr;
    if (cls)
        if (const std::optional<Ps2Vec> p = held_attach_point(held, *cls, index)) return camera_load(*p);
    const HeroVec3& p = held.held_item_position;
    return camera_load(Ps2Vec{p[0], p[1], p[2], ps2::kZero});
}

// Copies field by field, so a field added to ItemClassRecord keeps its default in the copy until
// it is listed here.
ItemClassRecord item_class_clone(const ItemClassRecord& cls) {
    ItemClassRecord copy;
    copy.class_id = cls.class_id;
    copy.pose = cls.pose;
    copy.attach_points = cls.attach_points;
    copy.scale = cls.scale;
    return copy;
}

// The distance must be the real one from origin to target and not zero, since both the chord and
// the radius are divided by it.
float aim_cone_angle(float distance, float yaw, float pitch, const GunPoint& origin, const GunPoint& target,
                     bool has_radius, uint8_t radius_byte, float threshold) {
    const GunPoint ahead = hv::add(origin, rv_along(yaw, pitch, distance));
    const float gap = hv::length(hv::sub(ahead, target));
    // The point ahead and the target are equally far from the origin, so the gap is the chord of
    // the angle: 2 * asin(gap / (2 * distance)). A gap of 1 at distance 10 gives about 0.1
    // radians. The clamp keeps rounding from pushing asin out of its domain.
    float angle = 2.0f * host::asin_f32(std::clamp(gap / (2.0f * distance), -1.0f, 1.0f));
    if (has_radius && angle > threshold) {
        const float r = static_cast<float>(radius_byte) * 0.125f;
        // Takes off the half angle the target's radius covers, never going below 0. With byte 8 (1
        // unit) at distance 10, an angle of 0.2 shrinks to about 0.1. At or inside the radius
        // nothing is taken off.
        if (distance > r) angle = std::max(angle - host::asin_f32(std::clamp(r / distance, -1.0f, 1.0f)), 0.0f);
    }
    return angle;
}

// Returns two pairs of yaw and pitch: first the shot's own, then those of the barrel. Without a
// target they are equal; with one, the barrel keeps the aim's yaw and the shot turns to the
// target.
BlasterShotAngles blaster_shot_angles(const GunPoint& muzzle, const std::optional<GunPoint>& target,
                                      bool first_person, float aim_yaw, float aim_pitch, float pitch_offset) {
    if (!target) {
        // Pitch is negated elevation, so subtracting a positive offset turns the shot upwards.
        const float lower = first_person ? 0.0f : pitch_offset / 2.0f;
        return {aim_yaw, aim_pitch - lower, aim_yaw, aim_pitch - lower};
    }
    const GunPoint& t = *target;
    const float dx = t[0] - muzzle[0];
    const float dy = t[1] - muzzle[1];
    const float alpha = host::atan2_f32(t[2] - muzzle[2], host::sqrt_f32(dx * dx + dy * dy));
    const float r = aim_pitch - pitch_offset / 2.0f;
    float p = -alpha;
    // alpha is an elevation and r a pitch, so their sum is the difference between the pitch to the
    // target and the aim's. From 10 degrees on the barrel is held at that limit: with r = 0 and a
    // target 30 degrees up, p goes from -0.524 to -0.175.
    if (std::fabs(rv_wrap(alpha + r)) >= kRoridevSnap) {
        const float low = rv_wrap(r - kRoridevSnap);
        const float high = rv_wrap(r + kRoridevSnap);
        p = std::min(std::max(p, low), high);
    }
    // The shot's angles are measured from a point two thirds of a unit along the barrel, not from
    // the muzzle, so they lead to the target even when the barrel's pitch was limited.
    const GunPoint start = hv::add(muzzle, rv_along(aim_yaw, p, 2.0f / 3.0f));
    const auto [shot_yaw, shot_pitch] = rv_angles(hv::sub(t, start));
    return {shot_yaw, shot_pitch, aim_yaw, p};
}

// ---- The input -----------------------------------------------------------------------

void blaster_input(HeroRecord& hero, const HeroFrameArgs& args) {
    const uint32_t k = hero.state_kind;
    // Any other kind is refused unless the hero is in state 30, which passes whatever its kind.
    const bool kind_ok = k == 0 || k == 1 || k == 2 || k == 4 || k == 5 || k == 12 || k == 15;
    if ((!kind_ok && hero.state != 30) || !hero.held_item) return;
    const PadState* pad = args.ctx().pad;
    const bool held = pad && (pad->buttons & hero.attack_button_mask) != 0;
    const bool fresh = pad && (pad->pressed & hero.attack_button_mask) != 0;
    const bool empty = roridev_empty(hero);
    // A button that was already down must wait until held_frames passes 5; a fresh press goes
    // through at once.
    const bool drawing = held && !fresh && hero.equipment.held_frames <= 5;
    if (!drawing && (held || fresh) && !empty) {
        if (hero.item_pose_active == 0) hero_item_pose_begin(hero, args);
        return;
    }
    // An empty gun never takes the branch above, so this is queued on each call for as long as the
    // button stays down.
    if (empty && held) hero.equipment.gadget_sound_queue.push_back(GadgetSoundCommand{5, 0, 0, 0, 1, 0, 0});
}

// ---- The handler ---------------------------------------------------------------------

void blaster_handler(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game,
                     uint32_t& seed, ShotSpawns& shots, GunSounds& sounds) {
    // 1.
    if (!hero.held_item || !tick.env.model) return;
    const ItemClassRecord* found = tick.env.model->class_record(hero.held_item->held_item_class);
    if (!found) return;
    // The handler works on its own copy of the class record for the rest of the tick.
    const ItemClassRecord cls = item_class_clone(*found);
    HeroEquipment& e = hero.equipment;
    BlasterBlock& b = e.blaster;
    const HeroAimInputs& aim = e.aim;
    HeldItem& held = *hero.held_item;
    // This is the held item's animation, not the hero's.
    formats::MobyAnimState& player = held.layer.anim;
    // 2.
    if (held.held_item_mode == 0) {
        held.held_item_mode = 1;
        // -1 marks that no voice is running. It must be set before the hum step, which would
        // otherwise take the old value for a live voice.
        b.hum_voice = -1;
        b.hum_ticks = 0;
    }
    // 3.
    if (b.lock_timer > 0) --b.lock_timer;
    if (b.cooldown > 0) --b.cooldown;
    if (hero.state == 1) {
        hero.state_request = 1;
        hero.state_request_state = 30;
    }
    // While sequence 0 is in its first frames the cooldown is put back to 7 each tick, after the
    // countdown, so a shot can come no sooner than the seventh tick after that.
    if (player.target_sequence == 0 && player.current_frame <= 2) b.cooldown = 7;
    // 4. The aim origin and direction.
    const int64_t key = tick.frame;
    // All three conditions are needed, since the branch reads the camera rows and eye.
    const bool first_person = aim.cinematic_aim != 0 && hero.state == 30 && tick.env.camera_present;
    GunPoint origin{};
    GunPoint direction{};
    std::optional<uint64_t> fp_target;
    const GunPoint muzzle = rv_point(gun_muzzle_point(hero, tick, 0));
    if (first_person) {
        const GunPoint a = rv_point(tick.env.camera_rows[0]);
        const GunPoint c = rv_point(tick.env.camera_rows[2]);
        const GunPoint eye = rv_point(tick.env.camera_eye);
        origin = tick.env.camera_row_c_present
                     ? hv::add(hv::add(hv::add(eye, hv::scale(a, 0.75f)), hv::scale(hv::cross(a, c), 0.15f)), hv::scale(c, -0.15f))
                     : eye;
        direction = hv::scale(a, 2.0f / 3.0f);
        if (aim.board_lock == 0)
            hit_list_push(hero, key, HitListEntry{0, {}, kRoridevSprite, ps2::kOne, 0, 0xFF0F0FFFu});
        const GunPoint end = hv::add(origin, rv_with_length(direction, 20.0f));
        const SegmentQueryHit hit =
            game.query_segment_full(mobys, rv_vec(origin), rv_vec(end), 0, 1, tick.env.hero_row);
        // Only a moby with flag 0x1000 becomes a target, the same flag the lock-on asks for. The
        // row is checked before the array is read.
        if (hit.kind == 1 && hit.moby < mobys.size() && (mobys.records[hit.moby].flags & 0x1000) != 0)
            fp_target = hit.moby;
    } else {
        origin = muzzle;
        direction = hv::scale(rv_point(aim.aim_vector), 2.0f / 3.0f);
    }
    // 5.
    auto [aim_yaw, aim_pitch] = rv_angles(direction);
    // Replaces the angles but not the direction vector, so the shot follows the held model's yaw
    // while the sparks still follow the aim vector.
    if (hero.state != 30 && aim.aim_assist != 0) {
        const HeroVec3& hp = held.held_item_position;
        const Ps2Mat4 m{held.held_item_rows[0], held.held_item_rows[1], held.held_item_rows[2],
                        Ps2Vec{hp[0], hp[1], hp[2], ps2::kOne}};
        aim_yaw = rv_load(matrix_to_euler(m).z);
        aim_pitch = rv_load(aim.aim_pitch);
    }
    // 6, 7. The lock-on.
    RoridevLock lock;
    if (hero.state != 30 && tick.env.target_rows)
        lock = roridev_lock_on(mobys, tick, origin, muzzle, aim_yaw, aim_pitch);
    // The lock-on runs only outside state 30 and the first-person ray only inside it, so at most
    // one of them supplies the target.
    if (fp_target && !lock.locked) lock = {true, *fp_target, roridev_aim_point(mobys.records[*fp_target])};
    b.locked = lock.locked ? 1 : 0;
    b.target = lock.target;
    // Taken before firing, so the reticle still shows on the tick that spends the last round.
    const bool empty = roridev_empty(hero);
    // 8. The lock reticle.
    if (lock.locked && lock.target < mobys.size() && b.lock_timer == 0 && !empty) {
        // The reticle shrinks with distance: 0.9 at 0 and 0.64 at 20.
        const float d = hv::length(hv::sub(lock.point, origin));
        hit_list_push(hero, key,
                      HitListEntry{1, rv_store(lock.point), kRoridevSprite,
                                   Ps2Float::from_host(std::fabs(0.9f - 0.65f * d / 50.0f)), 0, 0xFF0FFF0Fu});
    }
    // 9. Firing.
    const uint8_t upgrade = aim.item_upgrade[kRoridevItem];
    // Each upgrade step lets the first shot come one tick earlier: stance tick 6 at upgrade 0,
    // tick 4 at upgrade 2.
    if (hero.item_pose_active != 0 && hero.state != 114 && aim.stance_ticks > 5 - int32_t{upgrade} &&
        b.cooldown == 0) {
        bool fired = true;
        if (e.ammo_limited[kRoridevItem] == 1) {
            if (hero.item_counts[kRoridevItem] < 1) {
                fired = false;
            } else {
                // The count was just found to be at least 1, so the subtraction cannot go below
                // zero. Unlimited ammunition skips both counters.
                hero.item_counts[kRoridevItem] = strict_sub(hero.item_counts[kRoridevItem], 1);
                e.shots[kRoridevItem] = strict_add(e.shots[kRoridevItem], 1);
            }
        }
        if (fired) {
            if (aim.board_lock == 0) {
                // The countdown runs before the firing test, so a value of 6 allows the next shot
                // exactly six ticks later.
                b.cooldown = 6;
                const std::optional<GunPoint> target =
                    lock.locked ? std::optional<GunPoint>(lock.point) : std::nullopt;
                const BlasterShotAngles angles =
                    blaster_shot_angles(muzzle, target, first_person, aim_yaw, aim_pitch, rv_load(aim.pitch_offset));
                const Ps2Mat4& r = hero.rotation_matrix;
                const GunPoint at = hv::add(hv::add(hv::add(rv_point(hero.position), hv::scale(rv_point(r[0]), 0.7f)),
                                                  hv::scale(rv_point(r[1]), -0.15f)),
                                           hv::scale(rv_point(r[2]), 0.5f));
                const HitParameters blast = roridev_blast_record(tick.env.hero_row, aim_yaw);
                // Queried around a point near the hero, set off along the rows of his rotation,
                // before the shot itself is spawned from the muzzle.
                game.query_objects(mobys, Ps2Float::from_host(0.42f), rv_vec(at), 0, 1, tick.env.hero_row, &blast);
                shots.blaster_shot_spawn(hero, mobys, tick, game, seed,
                                         BlasterShot{angles, rv_store(muzzle), rv_store(origin), b.locked, b.target,
                                                     upgrade});
                // Longer than the six ticks between shots, so steady fire keeps the hum going
                // without a gap.
                b.hum_ticks = 15;
            }
            roridev_muzzle_sparks(hero, origin, direction, seed);
            // 10. The fire sequence.
            if (player.target_sequence != 4) formats::anim_play(player, cls.pose, 4, 0, 7, &held.layer.snapshot);
        }
    }
    // 11. The release.
    const bool button = (roridev_buttons(tick.env.pad) & hero.attack_button_mask) != 0;
    // Asks about ammunition again because the shot above may have used the last round.
    const bool stop = !button || roridev_empty(hero);
    // A short tap is held until stance tick 10, which leaves time for a shot after the button is
    // up. State 114 ends the use at once, even with the button down.
    if ((stop && (aim.stance_ticks > 9 || hero.item_pose_active == 0)) || hero.state == 114) {
        if (hero.state == 114) {
            const formats::MobySequence* seq = cls.pose.sequence(1);
            // State 114 goes straight to the last frame of sequence 1; a missing or empty sequence
            // falls back to frame 0.
            const int32_t last = seq && seq->frame_count() > 0 ? int32_t{seq->frame_count()} - 1 : 0;
            formats::anim_play(player, cls.pose, 1, last, 1, &held.layer.snapshot);
        } else {
            const uint8_t s = player.target_sequence;
            const bool finished = (player.advance_flags & 0x2) != 0;
            // This block runs on every idle tick, so sequence 1 is left alone once chosen, and
            // sequence 0 is allowed to finish first.
            if ((s != 0 && s != 1) || (s == 0 && finished))
                formats::anim_play(player, cls.pose, 1, 0, 7, &held.layer.snapshot);
        }
        hero.item_pose_begin_request = 0;
        item_use_finish(hero);
        b.cooldown = 0;
    }
    // 12. The hum.
    if (player.target_sequence == 2 || b.hum_ticks < 1) {
        if (b.hum_voice != -1) {
            sounds.hum_stop(b.hum_voice);
            b.hum_voice = -1;
        }
        return;
    }
    const GunPoint ahead{2.0f * host::cos_f32(aim_yaw), 2.0f * host::sin_f32(aim_yaw), 1.0f};
    const GunPoint at = hv::add(rv_point(hero.position), ahead);
    // Full volume is 0.7 while 9 or more ticks remain, then it fades in even steps: 3 ticks left
    // give about 0.23.
    const float volume = static_cast<float>(std::min(b.hum_ticks, 9u)) * 0.7f / 9.0f;
    // When no voice could be started the value stays -1, so the start is tried again on the next
    // tick.
    if (b.hum_voice == -1)
        b.hum_voice = sounds.hum_start(at, volume);
    else
        sounds.hum_update(b.hum_voice, at, volume);
    --b.hum_ticks;
}

// The first matching item returns, so exactly one handler runs per call, and an item without a
// branch goes to the fallback.
void GunItemHandlers::run_handler(uint32_t item, HeroRecord& hero, MobyArray& mobys, HeroAnimServices& anim,
                                  const ItemTickInfo& tick, GameServices& game, uint32_t& seed) {
    if (item == kRoridevItem) {
        blaster_handler(hero, mobys, tick, game, seed, shots_, sounds_);
        return;
    }
    if (item == kReruzuraveItem) {
        trespasser_handler(hero, tick.env.pad);
        return;
    }
    if (item == kDezuzUraradorItem) {
        metal_detector_handler(hero, tick, game, bolts_);
        return;
    }
    if (item_is_glove_id(item)) {
        glove_handler(hero, mobys, tick, game, seed, gloves_);
        return;
    }
    if (item == kRodozAvedItem) {
        tesla_claw_update(hero, mobys, tick, game, seed);
        return;
    }
    if (item == kRovudedevuItem) {
        rovudedevu_handler(hero, mobys, tick, game, seed);
        return;
    }
    if (item == kDoraDezeriItem) {
        suck_cannon_update(hero, mobys, tick, game, seed);
        return;
    }
    if (item == kDodirudidItem) {
        // Cleared before each run so that effects do not pile up. When another item runs they are
        // not touched, and dodirudid_effects() goes on returning those of the last run.
        dodirudid_effects_ = {};
        dodirudid_handler(hero, mobys, tick, game, seed, dodirudid_effects_);
        return;
    }
    if (item == kZeviItem) {
        zevi_handler(hero, mobys, tick, game, seed, rockets_);
        return;
    }
    if (item == kZazarozItem) {
        zazaroz_handler(hero, mobys, tick, game, seed);
        return;
    }
    if (item == kMorphRayItem) {
        morph_ray_handler(hero, mobys, tick, game, seed, morph_);
        return;
    }
    if (item == kDodovoviItem) {
        dodovovi_handler(hero, tick, game, seed);
        return;
    }
    if (item == kBoardWeaponItem) {
        board_weapon_fire(hero, mobys, tick, game);
        return;
    }
    if (item == kDadudedurerevuItem) {
        dadudedurerevu_handler(hero, mobys, anim, tick, game, seed);
        return;
    }
    if (item == kZadazeruItem) {
        zadazeru_handler(hero, mobys, tick, game, zadazeru_);
        return;
    }
    rest_.run_handler(item, hero, mobys, anim, tick, game, seed);
}

void GunItemHandlers::run_deferred(uint32_t item, HeroRecord& hero, const HeroFrameArgs& args,
                                   const ItemModel* model) {
    if (item == kVivavezevItem) {
        vivavezev_handler(hero, args, model);
        return;
    }
    rest_.run_deferred(item, hero, args, model);
}

void GunItemHandlers::steps_before_draw(HeroRecord& hero, MobyArray& mobys, HeroAnimServices& anim,
                                        const ItemTickInfo& tick, GameServices& game, uint32_t& seed) {
    rest_.steps_before_draw(hero, mobys, anim, tick, game, seed);
    // Runs whichever item is in hand, as nothing here checks the held item. The three layer steps
    // follow it.
    dodovovi_strikes(hero, mobys, tick, game, seed);
    hold_layers_step(hero, anim);
    item_use_layers_step(hero, anim);
    hand_pose_step(hero, anim, mobys);
}

void GunItemHandlers::stop_items_not_held(HeroRecord& hero, GameServices& game) {
    // Another item drawn: the Roridev's hum stops and its counter clears.
    if (hero.held_item_id != kRoridevItem) {
        BlasterBlock& b = hero.equipment.blaster;
        // run_handler reaches blaster_handler for this item alone, so its own hum step cannot end
        // the voice once another item is in hand.
        if (b.hum_voice != -1) {
            sounds_.hum_stop(b.hum_voice);
            b.hum_voice = -1;
        }
        b.hum_ticks = 0;
    }
    // This stop and the next are called on every pass while their item is not held; the morph
    // ray's is called only while its beam is active or its light slot is set.
    if (hero.held_item_id != kRovudedevuItem) rovudedevu_stop(hero, game);
    if (hero.held_item_id != kRodozAvedItem) tesla_claw_stop(hero, game);
    if (hero.held_item_id != kMorphRayItem && (hero.equipment.morph.morph_beam.active != 0 || hero.equipment.morph.morph_light_slot != 0xffffffffu))
        morph_ray_stop(hero, game);
    rest_.stop_items_not_held(hero, game);
}

void GunItemHandlers::hit_spark_burst(HeroRecord& hero, const Ps2Vec& point, const Ps2Vec& facing, uint32_t& seed) {
    // The full qualification is needed: inside the class the plain name would find this member,
    // not the free function.
    qz::game::hit_spark_burst(hero, seed, {point.x, point.y, point.z}, {facing.x, facing.y, facing.z});
}

void GunItemHandlers::comet_strike(HeroRecord& hero, MobyArray& mobys, HeroAnimServices& anim, const ItemTickInfo& tick,
                                   GameServices& game, uint32_t& seed) {
    comet_flight_step(hero, mobys, anim, tick, game, seed);
}

}  // namespace qz::game
