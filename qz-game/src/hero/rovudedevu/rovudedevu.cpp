/*
 * Runs the held launcher for one tick: smoke, timers, first-person sight and lock, the shot with
 * its target search, and the muzzle light. What must last between ticks sits in the
 * RovudedevuState of the hero's equipment, and the sections run in a fixed order because later
 * ones read what earlier ones counted down or locked. A shot resolves a launch point, a flight
 * direction and a separate body direction, then hands them to rovudedevu_missile_launch. Smoke,
 * sparks, sounds and the recoil are queued as requests on the hero, while the light is held in an
 * effect slot that the handler or rovudedevu_stop must release. The random draws advance one seed
 * passed by reference, so their order affects later results.
 */
#include "qz-game/src/hero/rovudedevu/rovudedevu.hpp"

#include <algorithm>
#include <cmath>

#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/hero/rovudedevu/rovudedevu_missile.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/hero/engine_services.hpp"

namespace qz::game {

namespace {

constexpr float kRvPi = 3.14159265f;
constexpr float kRvTwoPi = 6.28318531f;
constexpr float kRvDegree = 0.017453292f;
// Marks that no effect slot is held. Zero cannot serve for this, because it is a valid slot.
constexpr uint32_t kRvNoLight = 0xffffffffu;

HeroVec3 rv3_store(const RvVec& v) { return {hv::word(v[0]), hv::word(v[1]), hv::word(v[2])}; }
float rv3_rand(uint32_t& seed, float a, float b) { return ps2_rand_float(seed, hv::word(a), hv::word(b)).to_host(); }
float rv3_signed(uint32_t& seed, float a, float b) { return ps2_rand_signed(seed, hv::word(a), hv::word(b)).to_host(); }

// The sight's angle brought below pi in console arithmetic.
Ps2Float rv3_sight_wrap(Ps2Float a) {
    while (a.to_host() > kRvPi) a = formats::ps2_add(formats::ps2_add(a, hv::word(-kRvPi)), hv::word(-kRvPi));
    // Pi is taken off twice per round instead of two pi once. Only the upper side is wrapped: 270
    // degrees becomes -90, while -270 comes back unchanged.
    return a;
}

// The target header: its aim height (0.5 without one) and its radius.
struct RvHeader {
    // Tells a header that was read from the defaults; callers that override an aim height check it
    // first.
    bool present = false;
    float height = 0.5f;
    float radius = 0.0f;
};
RvHeader rv3_header(const MobyRecord& m) {
    // The first four pvar bytes hold the header's offset, low byte first, and are read only when
    // flag 0x20 is set.
    if ((m.flags & 0x20) == 0 || m.pvars.size() < 4) return {};
    const uint32_t h = uint32_t{m.pvars[0]} | uint32_t{m.pvars[1]} << 8 | uint32_t{m.pvars[2]} << 16 |
                       uint32_t{m.pvars[3]} << 24;
    // Offset 0 means no header. The sum is made in 64 bits so that a huge offset cannot wrap round
    // and pass the size test.
    if (h == 0 || m.pvars.size() < uint64_t{h} + 20) return {};
    uint32_t bits = 0;
    for (uint32_t i = 0; i < 4; ++i) bits |= uint32_t{m.pvars[h + 16 + i]} << (8 * i);
    // The height is a float at header offset 16 and the radius a byte at offset 10 in eighths, so
    // a byte of 12 means 1.5.
    return {true, Ps2Float::from_bits(bits).to_host(), static_cast<float>(m.pvars[h + 10]) / 8.0f};
}

// Whether a missile already homes on moby `t`.
bool rv3_in_flight(const MobyArray& mobys, uint64_t t) {
    for (const MobyRecord& m : mobys.records) {
        if ((m.class_id != 153 && m.class_id != 256) || m.state >= 253 || m.pvars.size() <= 31) continue;
        // The missile stores its target's row plus 1, low byte first: 13 stands for row 12. A
        // stored 0 therefore matches no moby.
        const int64_t v = static_cast<int32_t>(uint32_t{m.pvars[24]} | uint32_t{m.pvars[25]} << 8 |
                                               uint32_t{m.pvars[26]} << 16 | uint32_t{m.pvars[27]} << 24);
        if (v == static_cast<int64_t>(t) + 1) return true;
    }
    return false;
}

// The 0.23 / 0.18 point of the held model's first two rows.
RvVec rv3_model_point(const HeldItem& held, float a, float b) {
    // The weight a runs along row 0 and b along row 1. The trailing smoke passes 0.23 and 0.18,
    // the burst of a shot 0.3 and -1.2.
    const RvVec p = hv::point(held.held_item_position);
    return hv::add(hv::add(p, hv::scale(hv::point(held.held_item_rows[0]), a)),
                   hv::scale(hv::point(held.held_item_rows[1]), b));
}

// The last flag chooses how spin and lifetime are drawn. The two ways consume the seed
// differently, so switching one caller changes the random values that follow. lifetime_span counts
// only when the flag is set.
MissileSmokeRequest rv3_puff(uint32_t& seed, const RvVec& at, const RvVec& velocity, float size, float growth,
                             float damping, float rise, float fade, uint32_t lifetime_base, uint32_t lifetime_span,
                             uint8_t alpha, bool spin_by_bits) {
    MissileSmokeRequest p;
    if (spin_by_bits) {
        // Four separate draws in a fixed order. Two bits give a spin of 0 to 3 and one bit its
        // sign; a base of 30 with a span of 61 gives lifetimes of 30 to 90.
        const uint32_t r1 = rand_next(seed), r2 = rand_next(seed), r3 = rand_next(seed), r4 = rand_next(seed);
        const int32_t spin = static_cast<int32_t>((r1 >> 16) & 3u);
        p.spin = (r2 & 0x10000u) != 0 ? -spin : spin;
        p.lifetime = lifetime_base + rand_field15(r3) % lifetime_span;
        p.spin_seed = static_cast<uint8_t>(rand_field15(r4) % 255);
    } else {
        p.spin = saturating_cast<int32_t>(rv3_signed(seed, 0.0f, 6.0f));
        p.spin_seed = static_cast<uint8_t>(rand_field15(rand_next(seed)) % 255);
        p.lifetime = lifetime_base;
    }
    p.size = hv::word(size);
    p.growth = hv::word(growth);
    p.damping = hv::word(damping);
    p.rise = hv::word(rise);
    p.fade = hv::word(fade);
    p.position = rv3_store(at);
    p.velocity = rv3_store(velocity);
    p.colour = 0xffffff;
    p.alpha = alpha;
    return p;
}

ImpactSparkRequest rv3_spark(uint32_t& seed, const RvVec& at, const RvVec& velocity, uint32_t span) {
    // The first draw sets the lifetime, the second the seed byte. A span of 21 gives 20 to 40
    // ticks, a span of 41 gives 20 to 60.
    const uint32_t r1 = rand_next(seed), r2 = rand_next(seed);
    ImpactSparkRequest s;
    s.seed_byte = static_cast<uint8_t>(r2 & 0xffu);
    s.param = 1;
    s.size = hv::word(10000.0f);
    s.colour = 0x4f007fffu;
    s.colour_mask = 0x1fffffffu;
    s.lifetime = 20 + rand_field15(r1) % span;
    s.point = rv3_store(at);
    s.velocity = rv3_store(velocity);
    return s;
}

// U turned about the unit axis a by the angle.
RvVec rv3_turn(const RvVec& u, const RvVec& a, const RvVec& axu, float adu, float angle) {
    // Rodrigues' rotation formula: axu must be the cross product of a and u, and adu their dot
    // product. The caller passes them in because they stay the same for a whole ring of
    // directions. Tiny angles return u untouched.
    if (std::fabs(angle) < 0.00001f) return u;
    const float c = host::cos_f32(angle), s = host::sin_f32(angle);
    return hv::add(hv::add(hv::scale(u, c), hv::scale(axu, s)), hv::scale(a, adu * (1.0f - c)));
}

EffectPayload rv3_light(float f, const RvVec& at) {
    const auto w = [](float v) { return Ps2Float::from_host(v).bits; };
    // The first three words share the factor f, so their ratio stays 1 to 0.8 to 0.5 while the
    // light brightens and fades.
    return {w(f), w(0.8f * f), w(0.5f * f), w(0.0f), w(at[0]), w(at[1]), w(at[2]), w(7.0f)};
}

}  // namespace

float rovudedevu_light_level(int32_t countdown) {
    // Counting down from 15, the level climbs from 0 by 0.2 a tick to 1.0 at 10, then falls by 0.1
    // a tick. Both formulas give 1.0 at 10, so there is no jump.
    return countdown <= 10 ? static_cast<float>(countdown) / 10.0f : static_cast<float>(15 - countdown) / 5.0f;
}

RovudedevuAim rovudedevu_target_search(const MobyArray& mobys, std::span<const uint64_t> targets,
                                       std::span<const TargetClassEntry> classes, const RvVec& launch, float yaw,
                                       float pitch, float facing, const RvVec& facing_point, float cone,
                                       float ground_pitch, const std::function<bool(const RvVec&)>& clear) {
    // With no acceptable target the caller gets its own yaw and pitch back, no target, no lock and
    // a best distance of 10000.
    RovudedevuAim out{yaw, pitch, std::nullopt, std::nullopt, 0.0f, 10000.0f};
    if (targets.empty()) return out;
    for (size_t i = 0; i < targets.size(); ++i) {
        const uint64_t t = targets[i];
        if (t >= mobys.size()) continue;
        const MobyRecord& m = mobys[t];
        if (m.state >= 128 || (m.flags & 0x1000) == 0 || m.always_active != 1 || classes.empty()) continue;
        const RvHeader header = rv3_header(m);
        const auto cls = std::find_if(classes.begin(), classes.end(),
                                      [&](const TargetClassEntry& c) { return c.class_id == m.class_id; });
        // Only the first entry for the moby's class is looked at, and it must be marked found with
        // class byte 5.
        if (cls == classes.end() || cls->found != 1 || cls->class_byte != 5) continue;
        const RvVec p = hv::point(m.position);
        const RvVec target{p[0], p[1], p[2] + header.height};
        const RvVec d = hv::sub(target, launch);
        const float yaw_t = hv::heading(d[1], d[0]);
        const float pitch_t = hv::heading(d[2], hv::flat(d));
        const float g = hv::length(d);
        // Closer than 2.5 units the cone and the sight test are skipped. The target must lie
        // within 45 degrees of level from the launch point and within 60 degrees of the hero's
        // facing; it is then taken at once and ends the search.
        if (g < 2.5f) {
            const RvVec f = hv::sub(p, facing_point);
            const float k = hv::heading(f[1], f[0]);
            float off = std::fabs(facing - k);
            // Folds the difference across the half turn: facing 170 degrees with a target at -170
            // gives 340, which becomes 20.
            if (off >= kRvPi) off = kRvTwoPi - off;
            if (std::fabs(pitch_t) < 0.7853982f && off < 1.0471976f) {
                out.yaw = yaw_t;
                out.pitch = -pitch_t;
                out.target = t;
                break;
            }
        }
        // Later candidates must be at least as near as the last accepted one.
        if (g > out.best) continue;
        // out.yaw and out.pitch move to each accepted target, so the next candidate's cone is
        // measured from there and not from the original aim. The order of the target rows can
        // therefore change the result.
        const float e = 0.5f * ground_pitch + out.pitch;
        const RvVec probe = hv::add(launch, hv::scale({host::cos_f32(out.yaw) * host::cos_f32(e),
                                                       host::sin_f32(out.yaw) * host::cos_f32(e), host::sin_f32(e)},
                                                      g));
        const float c = hv::length(hv::sub(probe, target));
        // Probe and target are both g away from the launch point, so the distance c between them
        // is a chord and the angle is 2 asin(c / 2g). With g 10 and c 5.18 that is about 30
        // degrees. The min keeps rounding from pushing asin out of its range.
        float theta = 2.0f * host::asin_f32(std::min(1.0f, c / (2.0f * g)));
        // A wide target is judged by its edge: its angular radius is taken off when the centre
        // misses the cone. At distance 10 a radius of 1.5 takes off 0.15, so an angle of 0.30
        // becomes 0.15 and fits a cone of 0.17.
        if (header.present && theta > cone && g > header.radius)
            theta = std::max(0.0f, theta - host::asin_f32(std::min(1.0f, header.radius / g)));
        if (!(theta < cone)) continue;
        // The sight test comes last, so its query runs only for candidates that passed the
        // distance and angle tests.
        if (!clear(target)) continue;
        out.yaw = yaw_t;
        out.pitch = -pitch_t;
        out.best = g;
        out.target = t;
        // A target that already has a missile coming still steers the aim but gets no lock. The
        // lock can therefore name another moby than the target, or stay empty.
        if (rv3_in_flight(mobys, t)) continue;
        out.lock = t;
        out.lock_height = header.height;
        if (i + 1 == targets.size()) break;
    }
    return out;
}

void rovudedevu_handler(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game,
                        uint32_t& seed) {
    // 1.
    if (!hero.held_item || !tick.env.model) return;
    // Without a class record nothing below runs, so the timers stand still and a burning light
    // keeps its slot.
    const ItemClassRecord* found = tick.env.model->class_record(hero.held_item->held_item_class);
    if (!found) return;
    const ItemClassRecord cls = item_class_clone(*found);
    HeldItem& held = *hero.held_item;
    HeroEquipment& e = hero.equipment;
    RovudedevuState& s = e.rovudedevu;
    formats::MobyAnimState& player = held.layer.anim;
    const RvVec motion = hv::point(hero.velocity);
    const RvVec displacement = hv::point(hero.frame_displacement);
    // 2. The trailing smoke.
    if (s.smoke_ticks != 0) {
        // A shot sets five ticks of smoke after this section has run, so the trail starts on the
        // following tick.
        --s.smoke_ticks;
        const RvVec at = rv3_model_point(held, 0.23f, 0.18f);
        // Only the horizontal part of the hero's motion is carried over; the first puff gets its
        // rise from the model's second row instead.
        const RvVec m{motion[0], motion[1], 0.0f}, d{displacement[0], displacement[1], 0.0f};
        const RvVec carried = hv::add(hv::scale(m, 0.7f), hv::scale(d, 0.7f));
        const RvVec up = hv::scale(hv::unit(hv::point(held.held_item_rows[1])), rv3_rand(seed, 0.01f, 0.06f));
        hero.effect_requests.push_back(EffectRequest{rv3_puff(seed, at, {up[0] + carried[0], up[1] + carried[1], up[2]}, 25000.0f,
                                                      300.0f, 0.98f, 0.0f, 0.85f, 30, 1, 127, false)});
        const RvVec along = hv::unit(hv::scale(d, 0.7f));
        const RvVec a2 = hv::scale(along, rv3_rand(seed, 0.01f, 0.06f));
        hero.effect_requests.push_back(EffectRequest{rv3_puff(seed, at, {a2[0] + carried[0], a2[1] + carried[1], 0.0f}, 25000.0f,
                                                      300.0f, 0.98f, 0.0f, 0.85f, 30, 1, 127, false)});
        const RvVec a3 = hv::scale(along, rv3_rand(seed, 0.01f, 0.06f));
        const RvVec spark_carried = hv::add(hv::scale(m, 0.55f), hv::scale(d, 0.55f));
        hero.effect_requests.push_back(EffectRequest{
            rv3_spark(seed, at, {a3[0] + spark_carried[0], a3[1] + spark_carried[1], 0.0f}, 21)});
    }
    // 3. The first tick.
    if (held.held_item_mode == 0) {
        // Marks the slot as unheld before the light section sees it; otherwise a zero left in the
        // state would pass for a held slot.
        held.held_item_mode = 1;
        s.light_slot = kRvNoLight;
        s.light_countdown = 0;
    }
    // 4. Timers.
    if (s.fire_delay > 0) --s.fire_delay;
    // With the timer at 0 the lock is dropped every tick. A lock found by the target search sets
    // no timer, so it normally serves only the shot of its own tick.
    if (s.lock_timer == 0) {
        s.lock_kind = 0;
    } else {
        // A sight lock outlives the last hit by 19 ticks. Kind 1 is also dropped early when its
        // moby is gone or has reached state 128.
        --s.lock_timer;
        if (s.lock_timer == 0)
            s.lock_kind = 0;
        else if (s.lock_kind == 1 && (s.lock_moby >= mobys.size() || mobys[s.lock_moby].state >= 128))
            s.lock_kind = 0;
    }
    // 5.
    if (hero.state == 1) {
        // State 30 is the one first-person aiming below requires. It is requested here, not
        // entered directly.
        hero.state_request = 1;
        hero.state_request_state = 30;
    }
    // 6. First-person aiming.
    const bool aim_mode = hero.state == 30 && e.aim.cinematic_aim != 0;
    const uint8_t board_lock = e.aim.board_lock;
    const RvVec eye = hv::point(tick.env.camera_eye);
    const RvVec row_a = hv::point(tick.env.camera_rows[0]);
    const RvVec row_c = hv::point(tick.env.camera_rows[2]);
    const uint32_t item = hero.held_item_id;
    // Only an item with limited ammunition can show as empty; the index test guards both tables.
    const bool shown_empty = item <= 36 && qz::at(e.ammo_limited, item) == 1 && qz::at(hero.item_counts, item) == 0;
    const bool camera = tick.env.camera_present;
    if (board_lock == 0 && aim_mode && camera) {
        const SegmentQueryHit hit =
            game.query_segment_full(mobys, hv::flushed(eye), hv::flushed(hv::add(eye, hv::scale(row_a, 70.0f))), 0, 0, 0);
        // The hit must be a moby with flag 0x1000, the same flag the target search asks for.
        if (hit.kind != kHitNone && hit.kind != 0 && hit.kind != ~uint64_t{0} && hit.moby < mobys.size() &&
            (mobys[hit.moby].flags & 0x1000) != 0) {
            s.lock_kind = hit.kind;
            s.lock_moby = hit.moby;
            s.lock_timer = 20;
            // Kept relative to the moby's own height, so the marker follows it as it moves: a hit
            // at 12.5 on a moby at 11 stores 1.5.
            s.lock_height = hv::load(hit.point.z) - hv::load(mobys[hit.moby].position.z);
        }
        // One turn in 240 ticks, 1.5 degrees a tick. The lock marker below uses the negative angle
        // and turns the other way.
        const float turn = static_cast<float>(tick.frame % 240) * 360.0f / 240.0f;
        const Ps2Float angle = rv3_sight_wrap(hv::word(turn * kRvDegree));
        hit_list_push(hero, tick.frame, HitListEntry{0, {}, 39, ps2::kOne, angle.bits, 0xff180a65u});
        if (s.fire_delay == 0 && s.lock_kind != 0 && !shown_empty) {
            const RvVec p = hv::point(mobys[s.lock_moby].position);
            // The marker shrinks with distance: 0.9 at the eye, 0.615 at 50 units, 0.33 at 100.
            const float dist = hv::length(hv::sub(p, eye));
            const float back = static_cast<float>(tick.frame % 240) * -360.0f / 240.0f;
            const Ps2Float angle2 = rv3_sight_wrap(hv::word(back * kRvDegree));
            hit_list_push(hero, tick.frame,
                          HitListEntry{1, rv3_store({p[0], p[1], p[2] + s.lock_height}), 39,
                                       hv::word(std::fabs(dist / 100.0f * -0.57f + 0.9f)), angle2.bits,
                                       0xff0fff0fu});
        }
    }
    // 7. The fire test.
    const PadState* pad = tick.env.pad;
    // The item must have been held for more than 22 frames, and its animation must not be heading
    // for sequence 2 or above. Without a pad nothing fires.
    const bool fires = s.fire_delay == 0 && board_lock == 0 && player.target_sequence < 2 && pad &&
                       (pad->buttons & hero.attack_button_mask) != 0 && e.held_frames > 22;
    if (fires) {
        // 8. The shot.
        if (player.target_sequence == 0)
            formats::anim_play(player, cls.pose, 1, 0, 4, &held.layer.snapshot);
        const RvVec aim = aim_mode && camera ? row_a : hv::point(e.aim.aim_rows[0]);
        bool dry = false;
        if (item <= 36 && qz::at(e.ammo_limited, item) == 1) {
            // A dry trigger queues sound 1 and still costs the full delay, but launches nothing
            // and leaves the count alone.
            if (qz::at(hero.item_counts, item) <= 0) {
                e.trigger_sounds.push_back(1);
                s.fire_delay = 35;
                dry = true;
            } else {
                // Unlimited items skip this branch, so their shots are not counted either.
                hero.item_counts[item] = strict_sub(hero.item_counts[item], 1);
                e.shots[item] = strict_add(e.shots[item], 1);
            }
        }
        if (!dry) {
            // y and q keep the plain aim throughout, while ya and qa start equal to it and may be
            // turned by the target search. Pitch is the negated elevation.
            const float y = hv::heading(aim[1], aim[0]);
            const float q = -hv::heading(aim[2], hv::flat(aim));
            // 9. Launch point, aim height and target.
            float ya = y, qa = q, h = 0.75f;
            bool very_close = false;
            std::optional<uint64_t> chosen;
            // The hero's position serves only when he aims in first person without a camera or its
            // third row; the other paths replace it.
            RvVec launch = hv::point(hero.position);
            const float ground = hv::load(hero.ground_pitch);
            if (aim_mode) {
                if (camera && tick.env.camera_row_c_present)
                    launch = hv::add(hv::add(hv::add(eye, hv::scale(row_a, 0.75f)), hv::scale(row_c, -0.3f)),
                                     hv::scale(hv::cross(row_c, row_a), -0.15f));
                h = s.lock_kind != 0 ? s.lock_height : 0.75f;
            } else {
                launch = hv::point(gun_muzzle_point(hero, tick, 0));
                const uint64_t me = tick.env.hero_row;
                // Facing and position come from the hero's moby when its row is valid, otherwise
                // from the record.
                const float facing = me < mobys.size() ? hv::load(mobys[me].rotation.z) : hv::load(hero.rotation.z);
                const RvVec facing_point = me < mobys.size() ? hv::point(mobys[me].position) : hv::point(hero.position);
                if (tick.env.target_rows && !tick.env.target_rows->empty()) {
                    const std::vector<TargetClassEntry> classes =
                        collect_target_classes(*tick.env.target_rows, mobys, game);
                    // The half angle is 10 degrees plus 40 per upgrade level, so 50 degrees at
                    // level 1.
                    const float cone = 0.17453292f + 0.6981317f * static_cast<float>(qz::at(e.aim.item_upgrade, kRovudedevuItem));
                    const auto clear = [&](const RvVec& target) {
                        // Sight is tested from the camera eye, not from the muzzle. Without a
                        // world or a camera each target counts as visible.
                        if (!tick.env.world || !camera) return true;
                        return collision_query_segment(tick.env.world->level, nullptr, hv::flushed(eye), hv::flushed(target), 6,
                                                       0, 0)
                                   .kind == kHitNone;
                    };
                    const RovudedevuAim a = rovudedevu_target_search(mobys, *tick.env.target_rows, classes, launch, ya,
                                                                     qa, facing, facing_point, cone, ground, clear);
                    ya = a.yaw;
                    qa = a.pitch;
                    chosen = a.target;
                    // When the search gives no lock, one left from first-person aiming stays in
                    // force while its timer runs.
                    if (a.lock) {
                        s.lock_kind = 1;
                        s.lock_moby = *a.lock;
                        h = a.lock_height;
                    }
                    very_close = a.best < 2.0f;
                }
            }
            // 10. The shot's effects.
            e.trigger_sounds.push_back(0);
            // The light section below runs in this same tick and starts at level 0.
            s.light_countdown = 15;
            if (!aim_mode) {
                const RvVec k = rv3_model_point(held, 0.3f, -1.2f);
                const RvVec a = hv::unit(hv::point(e.aim.aim_rows[0]));
                const RvVec u = hv::point(e.aim.aim_rows[2]);
                const RvVec axu = hv::cross(a, u);
                const float adu = hv::dot(a, u);
                // The burst takes on the hero's motion only while he is airborne.
                const RvVec carried = hero.airborne_frames != 0 ? hv::scale(motion, 1.7f) : RvVec{};
                // 24 directions at 15 degree steps close the circle, each shifted by up to 7.5
                // degrees so that the ring looks uneven without large gaps.
                for (int i = 0; i < 24; ++i) {
                    const float angle = rv3_signed(seed, 0.0f, 0.1308997f) + static_cast<float>(i) * 0.2617994f;
                    const RvVec dir = hv::scale(hv::unit(rv3_turn(u, a, axu, adu, angle)), rv3_rand(seed, 0.05f, 0.1f));
                    hero.effect_requests.push_back(EffectRequest{rv3_puff(seed, k, hv::add(dir, carried), 60000.0f,
                                                                          3000.0f, 0.85f, -0.001f, 0.0f, 30, 61, 30,
                                                                          true)});
                }
                for (int j = 0; j < 6; ++j) {
                    const float angle = static_cast<float>(j) * 1.0471976f + rv3_rand(seed, 0.0f, 0.7853982f);
                    const RvVec dir = hv::scale(hv::unit(rv3_turn(u, a, axu, adu, angle)), rv3_rand(seed, 0.05f, 0.1f));
                    hero.effect_requests.push_back(EffectRequest{rv3_spark(seed, k, hv::add(dir, carried), 41)});
                }
                s.smoke_ticks = 5;
            }
            // 11. The missile's angles.
            float fy = ya, fp = qa, by = y, bp = q;
            const bool locked = s.lock_kind != 0;
            const auto lock_header = [&]() {
                return locked && s.lock_moby < mobys.size() ? rv3_header(mobys[s.lock_moby]) : RvHeader{};
            };
            if (e.aim.torso_aim_active != 0 && hero.state != 30) {
                // The upper body aims: along the held model's yaw at the torso's pitch.
                const HeroVec3& hp = held.held_item_position;
                const Ps2Mat4 rows{held.held_item_rows[0], held.held_item_rows[1], held.held_item_rows[2],
                                   Ps2Vec{hp[0], hp[1], hp[2], ps2::kOne}};
                fy = by = hv::load(matrix_to_euler(rows).z);
                fp = bp = hv::load(e.aim.torso_aim_pitch);
                if (const RvHeader hd = lock_header(); hd.present) h = hd.height;
            } else if (very_close) {
                by = ya;
                bp = qa;
                if (const RvHeader hd = lock_header(); hd.present) h = hd.height;
            } else if (locked) {
                // flight (Ya, Qa), body (Y, Q)
            } else if (chosen && !aim_mode) {
                // Reached when a target was chosen without a lock, for instance because a missile
                // is already on its way to it. The flight angles are worked out again from a point
                // 0.594 units from the launch point, and the target's header gives the height
                // aimed at.
                const float m = q - 0.5f * ground;
                const RvVec start = hv::add(launch, hv::scale({host::cos_f32(m) * host::cos_f32(y),
                                                               host::cos_f32(m) * host::sin_f32(y), host::sin_f32(m)},
                                                              0.5943230f));
                const MobyRecord& c = mobys[*chosen];
                const RvVec p = hv::point(c.position);
                const RvVec t{p[0], p[1], p[2] + rv3_header(c).height};
                const RvVec d = hv::sub(t, start);
                fy = hv::heading(d[1], d[0]);
                fp = -hv::heading(d[2], hv::flat(d));
                bp = m;
            } else if (!aim_mode) {
                // With nothing chosen, half the ground pitch is taken off both, so flight and body
                // tilt with the slope.
                fp = qa - 0.5f * ground;
                bp = q - 0.5f * ground;
            }
            // 12. The spawn and the recoil.
            rovudedevu_missile_launch(mobys, tick, game, fy, fp, h, by, bp, launch, s.lock_kind, s.lock_moby, hero);
            const float stick = hv::load(hero.stick_magnitude);
            // The full recoil animation plays in phase 0, or in state 2 with the stick below 0.7.
            // Otherwise only the hold pose is requested.
            if (hero.state_phase == 0 || (hero.state == 2 && stick < 0.7f)) {
                hero.anim_request = 1;
                hero.anim_request_blend = 10;
                hero.anim_request_seq = 54;
                hero.anim_request_start = 1;
            } else {
                // The hold pose, begun by the hero core's item step.
                hero.item_pose_begin_request = 1;
            }
            s.fire_delay = 35;
        }
    }
    // 13. The muzzle light.
    const bool lit = s.light_countdown > 0 && player.target_sequence != 2;
    // The tick after the countdown reaches 0, or as soon as the animation heads for sequence 2,
    // the light is put out.
    bool put_out = !lit;
    if (lit) {
        const float f = rovudedevu_light_level(s.light_countdown);
        const RvVec a0 = hv::point(e.aim.aim_rows[0]);
        const float yaw = hv::heading(a0[1], a0[0]);
        const RvVec m = hv::point(gun_muzzle_point(hero, tick, 0));
        const EffectPayload payload = rv3_light(f, {m[0] + host::cos_f32(yaw), m[1] + host::sin_f32(yaw), m[2] + 0.3f});
        if (s.light_slot == kRvNoLight) {
            // A negative answer means no slot was given; the marker stays unset and the next lit
            // tick asks again.
            const int32_t slot = game.add_effect_request(payload);
            s.light_slot = slot < 0 ? kRvNoLight : static_cast<uint32_t>(slot);
        } else {
            game.set_effect_request(s.light_slot, payload);
        }
        --s.light_countdown;
        put_out = player.target_sequence == 2;
    }
    if (put_out) {
        // Also runs on each unlit tick; the marker makes sure a slot is cleared once and not again
        // after it was given up.
        if (s.light_slot != kRvNoLight) game.clear_effect_request(s.light_slot);
        s.light_slot = kRvNoLight;
        s.light_countdown = 0;
    }
}

void rovudedevu_stop(HeroRecord& hero, GameServices& game) {
    RovudedevuState& s = hero.equipment.rovudedevu;
    // Gives the slot back and ends the smoke, but leaves the lock and the fire delay as they are.
    // A second call finds no slot to clear.
    if (s.light_slot != kRvNoLight) game.clear_effect_request(s.light_slot);
    s.light_slot = kRvNoLight;
    s.light_countdown = 0;
    s.smoke_ticks = 0;
}

}  // namespace qz::game
