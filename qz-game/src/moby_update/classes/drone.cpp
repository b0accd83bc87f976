/*
 * Runs a squad of drones that circle the hero, fly at targets near him, and fade out and despawn
 * when spent or hit. Each drone's update first advances a counter shared by the squad; when it
 * passes the period, a new cycle rebuilds the claims, looks for one target and gives it to a
 * drone. The drone's state then picks circling, attacking, fading or removal. Shared data sits in
 * the game's drone slots, and each drone keeps its target, angles and last displacement in its
 * private block, which must be grown before anything reads it.
 */
#include "qz-game/src/moby_update/classes/drone.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/matrix_columns.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/capture/capture_record.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/particles/type19.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace drone_pv = drone_pvar;
using host_words::f;
using host_words::h;
using DroneVec = std::array<float, 4>;

constexpr uint16_t kDroneHidden = 0x41;
// The order of these values matters: states up to fading take part in the cycle, and states below
// fading count as active.
constexpr uint8_t kDroneCircling = 2, kDroneAttacking = 3, kDroneFading = 4, kDroneRemoval = 5;
constexpr float kDroneRingTurn = 0.05f;
// Longest step of a circling drone in one update; the strike step below is the cap while fading,
// and the approach is the share of the remaining way covered per update.
constexpr float kDroneStepLimit = 0.16666667f;
constexpr float kDroneStrikeStep = 0.9f;
constexpr float kDroneApproach = 0.19999999f;
// The slots array holds the squad's rows first and the claimed target rows after them, so claim i
// is at this base plus i.
constexpr size_t kDroneClaimBase = kDroneSquad;

float drone_f32(const MobyArray& t, uint64_t row, uint64_t offset) { return h(pvar_read_word(t, row, offset)); }
void drone_put(MobyArray& t, uint64_t row, uint64_t offset, float v) { pvar_write_f32(t, row, offset, f(v)); }
DroneVec drone_vec(const Ps2Vec& v) { return {h(v.x), h(v.y), h(v.z), h(v.w)}; }
Ps2Vec drone_words(const DroneVec& v) { return {f(v[0]), f(v[1]), f(v[2]), f(v[3])}; }

// The category byte of a class's template (0 without one).
uint8_t drone_category(const ServicesContext& ctx, uint16_t class_id) {
    const std::optional<MobySpawnTemplate> t = ctx.classes.class_spawn_template(class_id);
    return t ? static_cast<uint8_t>(t->kind_word & 0xFFu) : uint8_t{0};
}

// Narrower than the hit test, which also lets category 6 destroy a drone.
bool drone_target_category(uint8_t c) { return c == 5 || c == 7 || c == 8; }

// The height of a moby's aim point above it: the f32 at byte 16 of its
// target block; none without a block.
std::optional<float> drone_block_height(const MobyRecord& m) {
    const std::optional<uint32_t> offset = moby_target_block_offset(m);
    if (!offset) return std::nullopt;
    uint32_t bits = 0;
    // Joins four bytes with the lowest first: 00 00 80 3F gives 0x3F800000, which is 1.0.
    for (size_t i = 0; i < 4; ++i) bits |= uint32_t{at(m.pvars, size_t{*offset} + 16 + i)} << (8 * i);
    return Ps2Float::from_bits(bits).to_host();
}

// A moby's position with z raised by its aim height, when it has one.
DroneVec drone_aim_point(const MobyRecord& m, float extra) {
    DroneVec p = drone_vec(m.position);
    // The extra height is added only along with an aim height; a moby without a target block gives
    // its bare position.
    if (const std::optional<float> up = drone_block_height(m)) p[2] = p[2] + (*up + extra);
    return p;
}

// Target row + 1 at 48 naming a moby below state 253.
std::optional<uint64_t> drone_live_target(const MobyArray& t, uint64_t row) {
    // The stored word is the row plus 1, so 0 means no target and row 7 is kept as 8. Unlike
    // drone_valid_target, this test does not compare the class.
    const int32_t v = wrapping_cast<int32_t>(pvar_read_u32(t, row, drone_pv::kTarget));
    if (v <= 0) return std::nullopt;
    const uint64_t target = static_cast<uint64_t>(v) - 1;
    if (target >= t.size() || t[target].state >= 253) return std::nullopt;
    return target;
}

// The target is still the one chosen: a row whose class is the stored class
// and whose state is at most 252.
std::optional<uint64_t> drone_valid_target(const MobyArray& t, uint64_t row) {
    const int32_t v = wrapping_cast<int32_t>(pvar_read_u32(t, row, drone_pv::kTarget));
    if (v <= 0) return std::nullopt;
    const uint64_t target = static_cast<uint64_t>(v) - 1;
    if (target >= t.size()) return std::nullopt;
    const MobyRecord& m = t[target];
    // The class is compared because the row may by now hold a moby of another class, which the
    // stored number alone would not show.
    if (wrapping_cast<int32_t>(pvar_read_u32(t, row, drone_pv::kTargetClass)) != int32_t{m.class_id} || m.state > 252)
        return std::nullopt;
    return target;
}

float drone_length3(const DroneVec& v) { return host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

bool drone_in_claims(const DroneSlots& s, uint64_t row) {
    for (size_t i = 0; i < kDroneClaims; ++i)
        if (const std::optional<uint64_t>& c = at(s.rows, kDroneClaimBase + i); c && *c == row) return true;
    return false;
}

// The nearest moby of the target categories near the hero that nobody has
// claimed and that the hero can see; none when there is none. Of equal
// distances the first in the table wins. The candidates in reach are sorted
// by distance first, so the sight lines are drawn only until one is clear
// (the rig and sight tests only read the level).
std::optional<uint64_t> drone_search(ServicesContext& ctx, DroneNeighbours& neighbours) {
    const MobyArray& t = ctx.table;
    const DroneSlots& squad = ctx.game.drone_slots;
    const DroneVec hero = drone_vec(ctx.hero.position);
    struct Candidate {
        float distance;
        uint64_t row;
    };
    std::vector<Candidate> in_reach;
    for (uint64_t row = 0; row < t.size(); ++row) {
        const MobyRecord& m = t[row];
        // The first free row ends the scan, so rows after it are not considered.
        if (m.state == moby_state::kFree) break;
        if (m.state > 252) continue;
        const uint8_t c = drone_category(ctx, m.class_id);
        if (!drone_target_category(c) || drone_in_claims(squad, row)) continue;
        // Category 5 needs flag 0x1000 as well; the other two categories do not.
        if (c == 5 && (m.flags & 0x1000) == 0) continue;
        // A moby that is not always active is passed over, except for these two classes.
        if (m.always_active == 0 && m.class_id != 848 && m.class_id != 49) continue;
        const DroneVec p = drone_vec(m.position);
        const DroneVec d{p[0] - hero[0], p[1] - hero[1], p[2] - hero[2], 0.0f};
        const float distance = drone_length3(d);
        // The reach depends on the category: 4 for 5, 5.3 for 7 and 6 for 8. At distance 5 a moby
        // of category 7 is kept and one of category 5 is not.
        const float reach = c == 5 ? 4.0f : c == 7 ? 5.3f : 6.0f;
        if (distance <= reach) in_reach.push_back({distance, row});
    }
    // The sort has to be stable, since table order decides between equal distances.
    std::stable_sort(in_reach.begin(), in_reach.end(),
                     [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    for (const Candidate& c : in_reach) {
        // Only a known value above zero rules the candidate out; no value, zero or a negative one
        // lets it through.
        if (const std::optional<int16_t> rig = neighbours.creature_rig_target(ctx, c.row); rig && *rig > 0) continue;
        const Ps2Vec to = drone_words(drone_aim_point(t[c.row], 0.05f));
        // The line runs from the hero, not from a drone, to just above the candidate's aim point,
        // and any hit on it discards the candidate.
        if (collision_segment_query(ctx, ctx.hero.position, to, 6, 1, c.row).kind != kHitNone) continue;
        return c.row;
    }
    return std::nullopt;
}

// The squad drone without a live target nearest to T in x and y takes it.
void drone_assign(ServicesContext& ctx, uint64_t target, uint64_t updating) {
    MobyArray& t = ctx.table;
    DroneSlots& squad = ctx.game.drone_slots;
    const DroneVec aim = drone_aim_point(t[target], 0.0f);
    std::optional<uint64_t> chosen;
    float nearest = 0.0f;
    for (size_t i = 0; i < kDroneSquad; ++i) {
        const std::optional<uint64_t>& entry = at(squad.rows, i);
        if (!entry || *entry >= t.size()) continue;
        const uint64_t drone = *entry;
        // A drone whose block has not been grown yet is skipped, because its target word could not
        // be read.
        if (t[drone].pvars.size() < drone_pv::kBlock || drone_live_target(t, drone)) continue;
        const DroneVec p = drone_vec(t[drone].position);
        const float dx = p[0] - aim[0], dy = p[1] - aim[1];
        const float d = host::sqrt_f32(dx * dx + dy * dy);
        // Only a strictly smaller distance replaces the choice, so the earlier squad slot wins a
        // tie.
        if (chosen && !(d < nearest)) continue;
        chosen = drone;
        nearest = d;
    }
    if (chosen) {
        pvar_write_u32(t, *chosen, drone_pv::kTarget, narrow<uint32_t>(strict_add(target, uint64_t{1})));
        pvar_write_u32(t, *chosen, drone_pv::kTargetClass, t[target].class_id);
        // Starts the remembered aim point at the current one, so the lead in drone_attack covers
        // only movement made after this moment.
        pvar_write_vec4(t, *chosen, drone_pv::kTargetPoint, drone_words(aim));
        t[*chosen].state = kDroneAttacking;
    }
    static constexpr std::array<int32_t, 3> kSounds = {0, 2, 3};
    // One random number is drawn here whether or not a drone was chosen. Masking the top bit keeps
    // the value within 31 bits before the remainder picks one of three sounds.
    const uint32_t r = rand_next(ctx.seed);
    push_moby_event(ctx, at(kSounds, (r & 0x7FFFFFFFu) % 3u), 0, updating);
    size_t claims = 0;
    while (claims < kDroneClaims && at(squad.rows, kDroneClaimBase + claims)) ++claims;
    // The claim is added even when no drone took the target, but the next cycle rebuilds the
    // claims from the drones' own targets and drops it. With no empty claim slot the target goes
    // unrecorded.
    if (claims < kDroneClaims) at(squad.rows, kDroneClaimBase + claims) = target;
}

// The squad's cycle: a new one (the ring turned, the claims and the active
// count rebuilt, the search and the assignment) once every drone slot has
// been updated.
void drone_cycle(ServicesContext& ctx, uint64_t row, DroneNeighbours& neighbours) {
    MobyArray& t = ctx.table;
    DroneSlots& squad = ctx.game.drone_slots;
    squad.frame_counter = wrapping_cast<uint8_t>(squad.frame_counter + 1u);
    // Counts updates, not frames. With period 3 the counter goes 1, 2, 3, and the fourth update
    // finds 4, sets it back to 1 and opens a new cycle; the other updates leave here.
    if (squad.frame_counter <= squad.period) return;
    squad.frame_counter = 1;
    squad.count = 0;
    squad.phase = f(drone_wrap(h(squad.phase) + kDroneRingTurn));
    // Rebuilt from nothing, so a target is released as soon as no drone in the squad names it.
    std::array<std::optional<uint64_t>, kDroneClaims> claims{};
    size_t held = 0;
    for (size_t i = 0; i < kDroneSquad; ++i) {
        std::optional<uint64_t>& entry = at(squad.rows, i);
        if (!entry) continue;
        const uint64_t drone = *entry;
        // The slot is emptied when its row is outside the table, holds another class or has a
        // state above 252.
        if (drone >= t.size() || t[drone].class_id != kDroneClass || t[drone].state > 252) {
            entry.reset();
            continue;
        }
        if (t[drone].pvars.size() >= drone_pv::kBlock) {
            const int32_t v = wrapping_cast<int32_t>(pvar_read_u32(t, drone, drone_pv::kTarget));
            if (v > 0 && held < kDroneClaims) at(claims, held++) = static_cast<uint64_t>(v) - 1;
        }
        // Fading drones keep their slot and their claim but no longer count as active.
        if (t[drone].state < kDroneFading) squad.count = wrapping_cast<uint8_t>(squad.count + 1u);
    }
    // Must come before the search, which reads the claims from the shared slots.
    for (size_t i = 0; i < kDroneClaims; ++i) at(squad.rows, kDroneClaimBase + i) = at(claims, i);
    if (const std::optional<uint64_t> target = drone_search(ctx, neighbours)) drone_assign(ctx, *target, row);
}

// The hit test: a drone hit by a moby of the target categories starts to
// fade.
void drone_hit_test(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::optional<uint8_t> entry = damage_current_entry(t, ctx.game.damage_table, row);
    if (!entry) return;
    const DamageRecord& r = at(ctx.game.damage_table.records, *entry);
    // A hit without this bit is dismissed by resetting the drone's damage slot, and the state
    // stays as it is.
    if ((wrapping_cast<uint32_t>(r.hit_kind) & 0x10000u) == 0) {
        t[row].damage_slot = 255;
        return;
    }
    uint8_t c = 0;
    if (r.source_kind == 2) return;
    // For source kind 1 the source is a table row, the same form drone_hit fills in. A row outside
    // the table leaves category 0, which does no harm.
    if (r.source_kind == 1) {
        if (r.source < t.size()) c = drone_category(ctx, t[r.source].class_id);
    } else if ((r.marker & 1u) != 0) {
        // For the remaining source kinds, a set low marker bit makes the hit count as coming from
        // class 71.
        c = drone_category(ctx, 71);
    }
    if (c >= 5 && c <= 8) t[row].state = kDroneFading;
}

void drone_scale_toward_template(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    const float goal = ctx.classes.template_scale(m.class_id);
    // Closes 5% of the gap per update: from 0 toward 1 the scale goes 0.05, then 0.0975.
    m.scale = f(h(m.scale) + (goal - h(m.scale)) * 0.05f);
}

// A moby met by the probe that a drone strikes: alive, of a class, of a
// target category.
void drone_probe_strike(ServicesContext& ctx, uint64_t row, float radius) {
    const CollisionResult hit = collision_probe_ctx(ctx, ctx.table[row].position, f(radius), 0, 1, row);
    // The moby met here need not be the drone's chosen target, so a circling drone can strike
    // whatever it touches.
    if (hit.kind != kHitMoby || hit.moby_index >= ctx.table.size()) return;
    const MobyRecord& m = ctx.table[hit.moby_index];
    if (m.state >= 253 || m.class_id == 0) return;
    const uint8_t c = drone_category(ctx, m.class_id);
    if (drone_target_category(c)) drone_strike(ctx, row, hit.moby_index, c);
}

// Eases the ring's radius, angle, tilt and height toward their goals, then moves toward the
// resulting point with collision. The position before the move is kept in p, because the step, the
// displacement and the facing are all measured from it.
void drone_circle(ServicesContext& ctx, uint64_t row, DroneNeighbours& neighbours) {
    MobyArray& t = ctx.table;
    t[row].kept_in_grid = 0;
    const DroneVec p = drone_vec(t[row].position);
    spawn_particle_type19(ctx, row);
    drone_scale_toward_template(ctx, row);
    const float factor = drone_f32(t, row, drone_pv::kRadiusFactor);
    // The radius itself grows toward 1, so a drone that starts at 0 spirals outward instead of
    // jumping onto the ring.
    const float r = factor + (1.0f - factor) * 0.05f;
    drone_put(t, row, drone_pv::kRadiusFactor, r);
    const float ring = drone_f32(t, row, drone_pv::kRingAngle);
    const float goal = drone_wrap(drone_f32(t, row, drone_pv::kSlotAngle) + h(ctx.game.drone_slots.phase));
    // Wrapping the difference takes the short way round. From 3.0 to -3.0 the difference of -6
    // becomes 0.283, so the angle moves on to 3.014 rather than back through zero.
    const float angle = drone_wrap(ring + drone_wrap(goal - ring) * 0.05f);
    drone_put(t, row, drone_pv::kRingAngle, angle);
    const float tilt0 = drone_f32(t, row, drone_pv::kTilt);
    const float tilt = drone_wrap(tilt0 + drone_wrap(drone_f32(t, row, drone_pv::kTiltGoal) - tilt0) * 0.01f);
    drone_put(t, row, drone_pv::kTilt, tilt);
    // The only rotation is the tilt about y; the first two rows then span the plane in which the
    // ring is drawn.
    const formats::Ps2Mat34 rows = formats::euler_to_matrix(ps2::kZero, f(tilt), ps2::kZero);
    DroneVec up{0.0f, 0.0f, 1.0f, 0.0f};
    if (ctx.hero_found) {
        const MobyRecord& body = t[ctx.hero_slot];
        // With a hero moby found, this vector from its matrix replaces the world's up, so the
        // centre of the ring leans with the body.
        up = {h(body.matrix[8]), h(body.matrix[9]), h(body.matrix[10]), 0.0f};
    }
    const DroneVec hero = drone_vec(ctx.hero.position);
    const float height0 = drone_f32(t, row, drone_pv::kHeight);
    // Only the height lags behind the hero; x and y of the centre follow him at once.
    const float height = height0 + ((hero[2] + up[2]) - height0) * 0.05f;
    drone_put(t, row, drone_pv::kHeight, height);
    const float c = host::cos_f32(angle) * r, s = host::sin_f32(angle) * r;
    const DroneVec a = drone_vec(rows[0]), b = drone_vec(rows[1]);
    const DroneVec g{hero[0] + up[0] + c * a[0] + s * b[0], hero[1] + up[1] + c * a[1] + s * b[1],
                     height + c * a[2] + s * b[2], 0.0f};
    HostPoint4 step{g[0] - p[0], g[1] - p[1], g[2] - p[2], 0.0f};
    const float length = drone_length3(step);
    if (length > kDroneStepLimit) {
        // Shortens the step without turning it: a length of 0.5 is multiplied by a third.
        const float k = kDroneStepLimit / length;
        for (size_t i = 0; i < 3; ++i) at(step, i) = at(step, i) * k;
    }
    const uint32_t moved = moby_move_collide(ctx, row, 0.0f, 0.18f, 0.0f, step, 0);
    // A drone whose move was corrected, which is not always active and has a view to work with, is
    // put at a point relative to the hero instead of staying where the collision left it.
    if ((moved & move_bits::kCorrected) != 0 && t[row].always_active == 0 && ctx.view != nullptr) {
        const std::array<float, 3> o1 = neighbours.drone_view_offset(ctx, 1);
        const std::array<float, 3> o2 = neighbours.drone_view_offset(ctx, 2);
        t[row].position = drone_words({hero[0] - o1[0] - o2[0], hero[1] - o1[1] - o2[1], hero[2] - o1[2] - o2[2], 0.0f});
    }
    drone_probe_strike(ctx, row, 0.2f);
    const DroneVec now = drone_vec(t[row].position);
    // Measured from the real positions, so it includes collision and the placement above. It is
    // written after the probe, so a strike made there takes its direction from the previous
    // update's displacement.
    pvar_write_vec4(t, row, drone_pv::kDisplacement, drone_words({now[0] - p[0], now[1] - p[1], now[2] - p[2], now[3] - p[3]}));
    drone_face(t, row, {p[0], p[1], p[2]}, true);
}

void drone_attack(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(t[row].class_id);
    // Undoes the zero set while circling by taking the template's value again.
    t[row].kept_in_grid = tpl ? tpl->kept_in_grid : uint8_t{0};
    const DroneVec p = drone_vec(t[row].position);
    drone_scale_toward_template(ctx, row);
    spawn_particle_type19(ctx, row);
    const std::optional<uint64_t> target = drone_valid_target(t, row);
    // The target is gone or replaced: the drone returns to the ring and both target words are
    // reset, which lets a later cycle choose it again.
    if (!target) {
        t[row].state = kDroneCircling;
        pvar_write_u32(t, row, drone_pv::kTargetClass, 0xFFFFFFFFu);
        pvar_write_u32(t, row, drone_pv::kTarget, 0);
        drone_face(t, row, {p[0], p[1], p[2]}, false);
        return;
    }
    const DroneVec aim = drone_aim_point(t[*target], 0.0f);
    const DroneVec q = drone_vec(pvar_read_vec4(t, row, drone_pv::kTargetPoint));
    DroneVec step{};
    // Covers a fifth of the way to a point led by 3.1 times the target's last movement. On one
    // axis, with the aim at 10, the former aim at 9.9 and the drone at 5, the step is (0.31 + 5) *
    // 0.2 = 1.062.
    for (size_t i = 0; i < 4; ++i) at(step, i) = ((at(aim, i) - at(q, i)) * 3.1f + at(aim, i) - at(p, i)) * kDroneApproach;
    pvar_write_vec4(t, row, drone_pv::kDisplacement, drone_words(step));
    t[row].position = drone_words({p[0] + step[0], p[1] + step[1], p[2] + step[2], p[3] + step[3]});
    // Updated only after the step has used the former point; done earlier, the lead would be zero.
    pvar_write_vec4(t, row, drone_pv::kTargetPoint, drone_words(aim));
    const CollisionResult hit = collision_probe_ctx(ctx, t[row].position, f(0.25f), 0, 1, row);
    // Only the chosen target is struck here. Meeting anything else can at most push the drone out.
    if (hit.kind == kHitMoby && hit.moby_index == *target && t[*target].state < 253 && t[*target].class_id != 0) {
        drone_strike(ctx, row, *target, drone_category(ctx, t[*target].class_id));
    } else if (hit.has_push_out != 0) {
        t[row].position = hit.push_out;
    }
    drone_face(t, row, {p[0], p[1], p[2]}, false);
}

// The drone keeps gliding toward a valid target while it grows transparent, without collision,
// probe or strike.
void drone_fade(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (const std::optional<uint64_t> target = drone_valid_target(t, row)) {
        const DroneVec aim = drone_aim_point(t[*target], 0.0f);
        const DroneVec p = drone_vec(t[row].position);
        DroneVec step{(aim[0] - p[0]) * kDroneApproach, (aim[1] - p[1]) * kDroneApproach,
                      (aim[2] - p[2]) * kDroneApproach, (aim[3] - p[3]) * kDroneApproach};
        const float length = drone_length3(step);
        if (length > kDroneStrikeStep) {
            const float k = kDroneStrikeStep / length;
            for (size_t i = 0; i < 3; ++i) at(step, i) = at(step, i) * k;
        }
        pvar_write_vec4(t, row, drone_pv::kDisplacement, drone_words(step));
        t[row].position = drone_words({p[0] + step[0], p[1] + step[1], p[2] + step[2], p[3] + step[3]});
    } else {
        pvar_write_u32(t, row, drone_pv::kTarget, 0);
    }
    // The byte is stored as the console stores it: the low eight bits.
    const int32_t alpha = int32_t{t[row].alpha} - 4;
    t[row].alpha = wrapping_cast<uint8_t>(alpha);
    // Tests the signed value, not the stored byte: alpha 3 gives -1, which ends the fade although
    // the byte holds 255. From 128 the fade takes 31 updates, the last one reaching 4. The removal
    // itself runs in the next update.
    if (alpha < 6) t[row].state = kDroneRemoval;
}

void drone_remove(ServicesContext& ctx, uint64_t row) {
    DroneSlots& squad = ctx.game.drone_slots;
    // One drone fewer means one update fewer per cycle; the test keeps the byte from wrapping from
    // 0 to 255.
    if (squad.period > 0) squad.period = wrapping_cast<uint8_t>(squad.period - 1u);
    // Read before the moby is despawned, because the index is in its private block.
    const uint16_t index = pvar_read_u16(ctx.table, row, drone_pv::kSquadIndex);
    if (index <= 5) at(squad.rows, index).reset();
    despawn_moby(ctx, row);
}

// One turn step toward `target` from `angle`, the step before at `offset`.
float drone_turn(MobyArray& t, uint64_t row, uint64_t offset, float angle, float target) {
    const float e = drone_wrap(target - angle);
    // The pull toward the target is full from an error of 0.157 upward and shrinks in proportion
    // below that.
    const float c = std::clamp(e / 0.15707964f, -1.0f, 1.0f);
    const float before = drone_f32(t, row, offset);
    // The former step loses a little and gains up to 0.001745, so the turn builds up gradually:
    // from rest with an error of 0.5 the first step is 0.001745. The limit is 0.1047 either way.
    const float v = std::clamp((before * -0.00087266474f + c * 0.0017453295f) + before, -0.104719765f, 0.104719765f);
    const float reach = std::fabs(e);
    // Never steps past the target: with 0.001 left and a step of 0.05 only 0.001 is taken, and
    // that smaller step is what is remembered.
    const float taken = std::clamp(v, -reach, reach);
    drone_put(t, row, offset, taken);
    return drone_wrap(angle + taken);
}

}  // namespace

float drone_wrap(float a) {
    // Corrects by one full turn at most, so the input must be within a turn of the range. The
    // result lies from -pi up to but not including pi: 3.5 becomes about -2.783, and pi becomes
    // -pi.
    if (!(a < host::kPi)) return (a - host::kPi) - host::kPi;
    if (a < -host::kPi) return (a + host::kPi) + host::kPi;
    return a;
}

std::array<float, 2> drone_ring_slot(uint8_t k, uint8_t slots) {
    // At least 1, so a period of 0 cannot divide by zero.
    const float n = static_cast<float>(std::max<uint8_t>(slots, 1));
    const float slot = static_cast<float>(k) / n * host::kTwoPi - host::kPi;
    const uint32_t l = uint32_t{slots} + 1u;
    // Spreads the tilts in a different order from the angles once l / 5 exceeds 1: with 12 slots l
    // is 13, and k 3 gives 6. With fewer than 4 slots l / 5 is 0, so every drone gets the lowest
    // tilt, -pi/4.
    const int16_t turn = wrapping_cast<int16_t>((l / 5u) * k % l);
    const float tilt = (static_cast<float>(turn) / n * host::kTwoPi - host::kPi) * 0.25f;
    return {slot, tilt};
}

HitTemplate drone_hit(const MobyArray& table, uint64_t drone) {
    const DroneVec d = drone_vec(pvar_read_vec4(table, drone, drone_pv::kDisplacement));
    const float length = drone_length3(d);
    float x = 0.0f, y = 0.0f;
    // A drone that has not moved gives x and y of 0 instead of a division by zero.
    if (length != 0.0f) {
        x = d[0] / length;
        y = d[1] / length;
    }
    // Subnormal values become zero with their sign kept.
    const auto flushed = [](float v) { return std::fpclassify(v) == FP_SUBNORMAL ? std::copysign(0.0f, v) : v; };
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = drone;
    // Only x and y come from the movement; z is fixed at 1 whatever the drone's climb.
    hit.direction = {f(flushed(x)), f(flushed(y)), f(1.0f), f(5627.9248f)};
    // This is bit 0x10000, the one drone_hit_test requires before it accepts a hit.
    hit.hit_kind = 65536;
    hit.strength = f(1.0f);
    hit.direction_present = 1;
    hit.hit_value = static_cast<int16_t>(kDroneClass);
    hit.byte_a = 1;
    hit.byte_b = 2;
    return hit;
}

void drone_strike(ServicesContext& ctx, uint64_t drone, uint64_t target, uint8_t category) {
    damage_submit(ctx.table, ctx.game.damage_table, target, drone_hit(ctx.table, drone));
    // Only a target of category 5 costs the drone its life. For the others the state is left
    // alone, so an attacking drone goes on attacking.
    if (category != 5) return;
    explode_at(ctx, kDroneBlast, drone, ctx.table[drone].position, 0);
    ctx.table[drone].state = kDroneFading;
}

void drone_face(MobyArray& table, uint64_t row, const std::array<float, 3>& previous, bool smooth) {
    MobyRecord& m = table[row];
    const float dx = h(m.position.x) - previous[0], dy = h(m.position.y) - previous[1];
    const float dz = h(m.position.z) - previous[2];
    const float yaw = host::angle_of(dy, dx);
    const float flat = host::sqrt_f32(dx * dx + dy * dy);
    // Negated, so climbing gives a negative pitch; without any movement the pitch is 0.
    const float pitch = dz == 0.0f && flat == 0.0f ? 0.0f : -host::atan2_f32(dz, flat);
    if (!smooth) {
        m.rotation.z = f(yaw);
        m.rotation.y = f(pitch);
        return;
    }
    // The smooth turn keeps its last yaw and pitch steps in the private block, so each axis builds
    // up speed on its own.
    const float z = drone_turn(table, row, drone_pv::kYawStep, h(table[row].rotation.z), yaw);
    table[row].rotation.z = f(z);
    const float y = drone_turn(table, row, drone_pv::kPitchStep, h(table[row].rotation.y), pitch);
    table[row].rotation.y = f(y);
}

bool spawn_particle_type19(ServicesContext& ctx, uint64_t row) {
    particle_type_count(ctx.game, 19);
    if (ctx.particles == nullptr) {
        // Without a particle system one random number is still drawn, so the seed moves on, and
        // the call reports success.
        rand_next(ctx.seed);
        return true;
    }
    const Ps2Vec& p = ctx.table[row].position;
    const bool spawned = particle_type19_spawn(*ctx.particles, ctx.seed, {p.x, p.y, p.z}, Ps2Vec{});
    if (!spawned) particle_spawn_failed(ctx.game);
    return spawned;
}

void drone_update_with(ServicesContext& ctx, uint64_t row, DroneNeighbours& neighbours) {
    MobyArray& t = ctx.table;
    // Comes first because the steps below read and write the private block.
    pvar_extend(t, row, drone_pv::kBlock);
    const uint32_t mode = ctx.game.flow_mode;
    if (mode == 2 || mode == 5 || mode == 6 || ctx.hero.state == 50) {
        t[row].flags |= kDroneHidden;
        // Leaves before the cycle, so a hidden drone neither advances the shared counter nor
        // moves, fades or takes hits.
        return;
    }
    t[row].flags = static_cast<uint16_t>(t[row].flags & ~kDroneHidden);
    if (t[row].state <= kDroneFading) {
        drone_cycle(ctx, row, neighbours);
        // The counter just advanced by this drone's own update serves as its place on the ring, so
        // successive drones get successive slots. These are goals only; drone_circle eases toward
        // them.
        const std::array<float, 2> slot = drone_ring_slot(ctx.game.drone_slots.frame_counter, ctx.game.drone_slots.period);
        drone_put(t, row, drone_pv::kSlotAngle, slot[0]);
        drone_put(t, row, drone_pv::kTiltGoal, slot[1]);
    }
    drone_hit_test(ctx, row);
    // The state is read again here, since the cycle may have just sent this drone to attack and
    // the hit test may have set it fading.
    switch (t[row].state) {
        case kDroneCircling: drone_circle(ctx, row, neighbours); break;
        case kDroneAttacking: drone_attack(ctx, row); break;
        case kDroneFading: drone_fade(ctx, row); break;
        case kDroneRemoval: drone_remove(ctx, row); break;
        default: break;
    }
    if ((t[row].state & 0x80u) == 0) moby_blob_shadow(ctx, 0.17f, row);
}

std::optional<int16_t> DroneProgramNeighbours::creature_rig_target(const ServicesContext& ctx, uint64_t row) {
    const std::optional<uint16_t> state = capture_state(ctx, row);
    if (!state) return std::nullopt;
    // The same 16 bits read as signed, so 0xFFFF counts as -1 and passes the search's test for
    // values above zero.
    return std::bit_cast<int16_t>(*state);
}

std::array<float, 3> DroneProgramNeighbours::drone_view_offset(const ServicesContext& ctx, int32_t mode) {
    // No view gives a zero offset.
    if (ctx.view == nullptr) return {};
    return permuted_column(kPlainAxes, *ctx.view, wrapping_cast<uint64_t>(int64_t{mode}));
}

void drone_update(ServicesContext& ctx, uint64_t slot) {
    DroneProgramNeighbours neighbours;
    drone_update_with(ctx, slot, neighbours);
}

}  // namespace qz::game
