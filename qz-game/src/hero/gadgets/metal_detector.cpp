/*
 * Drives the held detector: each tick it looks up the published nearest treasure, turns the beam
 * toward it and publishes the beam's ends for the streak. While circle stays held, the distance
 * sets the beep's pitch and the beam's colour, and a treasure closer than 1.0 is dug up for its
 * bolts. metal_detector_handler runs the steps in order and reaches the game state through
 * run_with_services. Sounds are only queued in the hero's equipment, and the streak is pushed as a
 * deferred call. The use state sits in the held item, the beam's rotation, end and colour in the
 * detector block.
 */
#include "qz-game/src/hero/gadgets/metal_detector.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "qz-formats/src/moby/anim/anim_snapshot.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/hero/engine_services.hpp"

namespace qz::game {

namespace {

using MdVec = std::array<float, 3>;
using MdQuat = std::array<float, 4>;

constexpr float kMdFar = 100000.0f;
constexpr float kMdPi = 3.14159265f;
constexpr float kMdHalfPi = 1.5707963f;
constexpr float kMdYawLimit = 1.2217305f;    // 70 degrees
constexpr float kMdPitchLimit = 1.3962634f;  // 80 degrees
constexpr uint32_t kMdIdleColour = 0x80808080u;
constexpr int32_t kMdBeepRest = 0x7FFF;
// Index into equipment.gadget_loops; the start, pitch and stop commands below must all name the
// same loop.
constexpr uint32_t kMdBeepLoop = 4;
// A byte offset into the treasure's pvars. The four bytes end at 28, which is why the dig loop
// asks for a block of at least that size before it reads.
constexpr uint64_t kMdBoltCount = 24;  // i32: the bolts a treasure still holds
constexpr uint64_t kMdTreasureBlock = 28;
constexpr int32_t kMdBoltsPerThrow = 5;
constexpr uint32_t kMdBoltKind = 19;
constexpr uint32_t kMdLastRecordedLevel = 19;
constexpr uint32_t kMdDugEvent = 11;
constexpr int32_t kMdDigSound = 3;

float md_h(Ps2Float v) { return formats::ps2_to_ieee(v).to_host(); }
MdVec md_point(const Ps2Vec& v) { return {md_h(v.x), md_h(v.y), md_h(v.z)}; }

// Takes off or adds one turn at most, which is enough for inputs within three pi either way. For
// example 4.0 becomes about -2.283.
float md_wrap(float a) {
    if (a > kMdPi) a -= 2.0f * kMdPi;
    if (a < -kMdPi) a += 2.0f * kMdPi;
    return a;
}

MdVec md_sub(const MdVec& a, const MdVec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
MdVec md_cross(const MdVec& a, const MdVec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float md_dot(const MdVec& a, const MdVec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
MdVec md_unit(const MdVec& v) {
    const float l = host::sqrt_f32(md_dot(v, v));
    // A vector without length gives the zero vector instead of a division by zero, and
    // md_beam_step tests for exactly that result.
    if (!(l > 0.0f)) return {};
    return {v[0] / l, v[1] / l, v[2] / l};
}

// Rows of an orthonormal frame from the first two rows of a matrix.
std::array<MdVec, 3> md_frame(const MdVec& x, const MdVec& y) {
    // Only the direction of x is kept; y merely fixes the plane and may be skewed or scaled. From
    // (2, 0, 0) and (1, 1, 0) come the rows (1, 0, 0), (0, 1, 0), (0, 0, 1). Parallel inputs leave
    // the last two rows zero.
    const MdVec a = md_unit(x);
    const MdVec c = md_unit(md_cross(a, y));
    return {a, md_cross(c, a), c};
}

// The unit quaternion (x, y, z, w) of a rotation given by its rows.
MdQuat md_quat(const std::array<MdVec, 3>& m) {
    // Each branch solves first for a component that is large in its case, which keeps the divisor
    // s away from zero. Identity has trace 3, so s is 4 and w is 1. A half turn about x has trace
    // -1 and takes the second branch, where s is 4 and x is 1.
    const float trace = m[0][0] + m[1][1] + m[2][2];
    MdQuat q{};
    if (trace > 0.0f) {
        const float s = 2.0f * host::sqrt_f32(trace + 1.0f);
        q = {(m[1][2] - m[2][1]) / s, (m[2][0] - m[0][2]) / s, (m[0][1] - m[1][0]) / s, 0.25f * s};
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const float s = 2.0f * host::sqrt_f32(1.0f + m[0][0] - m[1][1] - m[2][2]);
        q = {0.25f * s, (m[0][1] + m[1][0]) / s, (m[2][0] + m[0][2]) / s, (m[1][2] - m[2][1]) / s};
    } else if (m[1][1] > m[2][2]) {
        const float s = 2.0f * host::sqrt_f32(1.0f + m[1][1] - m[0][0] - m[2][2]);
        q = {(m[0][1] + m[1][0]) / s, 0.25f * s, (m[1][2] + m[2][1]) / s, (m[2][0] - m[0][2]) / s};
    } else {
        const float s = 2.0f * host::sqrt_f32(1.0f + m[2][2] - m[0][0] - m[1][1]);
        q = {(m[2][0] + m[0][2]) / s, (m[1][2] + m[2][1]) / s, 0.25f * s, (m[0][1] - m[1][0]) / s};
    }
    return q;
}

// The step toward the beam: the rotation from attach point 2's frame to the
// beam's frame (the axis its third row), a tenth of it.
MdQuat md_beam_step(const HeroRecord& hero, const DetectorFind& found, const MdVec& head,
                    const std::optional<DetectorMatrix>& point2) {
    // With no target, or no pose for attach point 2, the step is a tenth of the identity, so the
    // smoothing lets the beam drift back to its unturned position.
    if (!found.found || !point2) return {0.0f, 0.0f, 0.0f, 0.1f};
    const MdVec d = md_sub(found.position, head);
    const float horizontal = host::sqrt_f32(d[0] * d[0] + d[1] * d[1]);
    // Measured up from straight down: 0 is straight below the head, half pi is level and pi is
    // straight above. A target exactly at the head counts as level.
    const float pitch = d[2] == 0.0f && horizontal == 0.0f ? kMdHalfPi
                                                           : md_wrap(host::atan2_f32(d[2], horizontal) + kMdHalfPi);
    const float yaw = d[0] == 0.0f && d[1] == 0.0f ? 0.0f : host::atan2_f32(d[1], d[0]);
    const float hero_yaw = md_h(hero.rotation.z);
    // The difference is wrapped before the clamp, so the turn goes the short way round: a hero at
    // 170 degrees and a target at -170 differ by 20, not -340. Beyond 70 degrees to either side
    // the beam stops following.
    const float turn = std::clamp(md_wrap(yaw - hero_yaw), -kMdYawLimit, kMdYawLimit);
    const float psi = hero_yaw + turn;
    // Back to an angle from level after the limit. A level target, 90 degrees, is cut to 80 and
    // gives phi -10 degrees, so the beam keeps pointing at least that far downward.
    const float phi = md_wrap(std::clamp(pitch, -kMdPitchLimit, kMdPitchLimit) - kMdHalfPi);
    const float cp = host::cos_f32(phi);
    // The signs make the axis point from the target side back toward the head. The factor 3 has no
    // effect on the result, as md_unit removes the length.
    const MdVec axis = md_unit({-3.0f * host::cos_f32(psi) * cp, -3.0f * host::sin_f32(psi) * cp,
                                -3.0f * host::sin_f32(phi)});
    // The beam's frame: the axis with the world's up; straight up or down
    // the world's x axis takes the up axis's place.
    MdVec side = md_unit(md_cross({0.0f, 0.0f, 1.0f}, axis));
    if (side == MdVec{}) side = md_unit(md_cross({1.0f, 0.0f, 0.0f}, axis));
    const std::array<MdVec, 3> beam{side, md_cross(axis, side), axis};
    const std::array<MdVec, 3> model = md_frame((*point2)[0], (*point2)[1]);
    // R = beam × modelᵀ: its rows take the model's axes to the beam's.
    std::array<MdVec, 3> r{};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) r[i][j] = md_dot(beam[i], model[j]);
    const MdQuat q = md_quat(r);
    // The length 0.1 is the blend weight: md_smooth adds this to nine tenths of the old rotation.
    return {0.1f * q[0], 0.1f * q[1], 0.1f * q[2], 0.1f * q[3]};
}

// Blends the step h into the rotation and returns a unit quaternion, so repeated calls close in on
// the target gradually instead of jumping.
MdQuat md_smooth(const MdQuat& rotation, const MdQuat& h) {
    MdQuat q{};
    float dot = 0.0f;
    for (size_t i = 0; i < 4; ++i) {
        q[i] = 0.9f * rotation[i];
        dot += q[i] * h[i];
    }
    // A quaternion and its negative are the same rotation. When the two point apart, subtracting h
    // blends toward the nearer form and avoids the long way round.
    for (size_t i = 0; i < 4; ++i) q[i] = dot < 0.0f ? q[i] - h[i] : q[i] + h[i];
    const float l = host::sqrt_f32(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (!(l > 0.0f)) return {0.0f, 0.0f, 0.0f, 1.0f};
    return {q[0] / l, q[1] / l, q[2] / l, q[3] / l};
}

void md_stop_beep(HeroEquipment& e) {
    // The handler calls this on every idle tick, and the test keeps it from queueing a stop each
    // time. The flag changes only when gadget_sound_step runs the queue, so a start still waiting
    // there is not seen.
    if (qz::at(e.gadget_loops, size_t{kMdBeepLoop}).active != 0)
        e.gadget_sound_queue.push_back({6, 0, 0, kMdBeepLoop, 0, 0, 0});
}

}  // namespace

// The world frame of one attach point of the held item: three rows of axes, then the position. The
// result is empty when nothing is held, or the model, its class record or the point is missing, so
// callers need a fallback.
std::optional<DetectorMatrix> held_attach_matrix(const HeroRecord& hero, const ItemModel* model, size_t index) {
    if (!hero.held_item || model == nullptr) return std::nullopt;
    const HeldItem& held = *hero.held_item;
    const ItemClassRecord* cls = model->class_record(held.held_item_class);
    if (cls == nullptr) return std::nullopt;
    const std::optional<Ps2Vec> at = held_attach_point(held, *cls, index);
    if (!at) return std::nullopt;
    const formats::MobyFrame* snapshot = held.layer.snapshot ? &*held.layer.snapshot : nullptr;
    // Poses just the joint of this attach point through a span of length one, so the matrix wanted
    // is the first. The point lookup above has to succeed before attach_points is indexed here.
    const std::vector<Ps2Mat4> posed =
        formats::pose_matrices(cls->pose, held.layer.anim, snapshot, std::span(&cls->attach_points[index], 1));
    const Ps2Mat4& joint = qz::at(posed, 0);
    DetectorMatrix m{};
    for (size_t k = 0; k < 3; ++k) {
        const MdVec p = md_point(joint[k]);
        // Each joint axis is a row vector in the item's space; weighting the item's rows by its
        // components takes it into the world.
        for (size_t c = 0; c < 3; ++c)
            m[k][c] = p[0] * md_point(held.held_item_rows[0])[c] + p[1] * md_point(held.held_item_rows[1])[c] +
                      p[2] * md_point(held.held_item_rows[2])[c];
    }
    m[3] = md_point(*at);
    return m;
}

void detector_reset(ServicesContext& ctx) {
    GameState& g = ctx.game;
    // The published index and distance keep their old values, but detector_find reads neither
    // until the flag is 1 again.
    g.nearest_published = 0;
    g.nearest_pending = 0;
    g.nearest_distance = host_words::f(kMdFar);
}

DetectorFind detector_find(ServicesContext& ctx) {
    const GameState& g = ctx.game;
    DetectorFind out;
    if (g.nearest_published != 1) return out;
    // Filled in before the row is checked, so a caller can get a distance with found still false.
    // The beep and colour go by the distance alone, while digging also needs found.
    out.distance = g.nearest_published_distance.to_host();
    const uint64_t m = g.nearest_published_value;
    if (m >= ctx.table.size()) return out;
    const MobyRecord& r = ctx.table.records[m];
    if (r.class_id != kTreasureClass || r.state >= 128) return out;
    out.found = true;
    out.moby = m;
    out.position = md_point(r.position);
    return out;
}

void detector_publish(ServicesContext& ctx, const std::array<float, 3>& head, const std::array<float, 3>& end,
                      bool circle_pressed) {
    GameState& g = ctx.game;
    for (size_t i = 0; i < 3; ++i) {
        g.streak_origin[i] = host_words::f(head[i]);
        // streak_direction receives the beam's end as a point, not the difference from the head.
        g.streak_direction[i] = host_words::f(end[i]);
    }
    if (circle_pressed) g.streak_max_phase = ps2::kZero;
}

void detector_light(ServicesContext& ctx, uint32_t colour, uint64_t hero_moby) {
    // The deferred call does not carry the colour, so it is left in the game state before the call
    // is pushed.
    ctx.game.streak_colour = colour;
    deferred_push(ctx.game.deferred, DeferredCall{deferred_kind::kStreak, 0, 0, 0, hero_moby});
}

void detector_dig(ServicesContext& ctx, uint64_t moby, const std::array<float, 3>& head,
                  const std::array<Ps2Vec, 3>& rows, TreasureBolts& bolts) {
    MobyArray& t = ctx.table;
    GameState& g = ctx.game;
    const std::array<MdVec, 3> r{md_point(rows[0]), md_point(rows[1]), md_point(rows[2])};
    // Throws repeat until the count is no longer positive: 12 goes to 7, 2 and -3, which makes
    // three throws. A treasure with a short pvar block or a count of 0 skips the loop and is only
    // removed.
    while (t[moby].pvars.size() >= kMdTreasureBlock &&
           wrapping_cast<int32_t>(pvar_read_u32(t, moby, kMdBoltCount)) >= 1) {
        // All speeds are drawn before the three position offsets. The order is part of the result,
        // as every draw moves the shared seed.
        const float f0 = rand_float_host(ctx.seed, 1.0f, 10.0f);
        const float f1 = rand_float_host(ctx.seed, -10.0f, 10.0f);
        const float f2 = rand_float_host(ctx.seed, 1.0f, 12.0f);
        const Ps2Vec home = t[moby].position;
        Ps2Vec at = home;
        for (size_t i = 0; i < 3; ++i) {
            const float o = rand_float_host(ctx.seed, -0.2f, 0.2f);
            const Ps2Float v = host_words::f(head[i] + o);
            if (i == 0) at.x = v;
            if (i == 1) at.y = v;
            if (i == 2) at.z = v;
        }
        // The treasure stands at the scattered point near the head only while spawn_bolts runs;
        // its own position is put back afterwards, and the next pass reads it again.
        t[moby].position = at;
        MdVec velocity{};
        for (size_t c = 0; c < 3; ++c)
            velocity[c] = f2 / 60.0f * r[2][c] + f1 / 60.0f * r[1][c] + f0 / 60.0f * r[0][c];
        bolts.spawn_bolts(ctx, moby, at, velocity, kMdBoltKind, uint32_t{kMdBoltsPerThrow});
        t[moby].position = home;
        const int32_t left = strict_sub(wrapping_cast<int32_t>(pvar_read_u32(t, moby, kMdBoltCount)), kMdBoltsPerThrow);
        pvar_write_u32(t, moby, kMdBoltCount, wrapping_cast<uint32_t>(left));
        // The treasure's group byte is the serial its arming gave it.
        const uint8_t group = t[moby].scene_state;
        if (g.current_level <= kMdLastRecordedLevel && group != 0) {
            const size_t level = g.current_level;
            if (g.dispenser_takes.size() <= level) g.dispenser_takes.resize(level + 1);
            // Two groups share a byte, the odd one in the high half. Groups 5 and 6 both give byte
            // 2, 5 in its high nibble and 6 in its low one. The mask folds the index into 16
            // bytes, so group 33 lands on byte 0 together with group 1.
            uint8_t& byte = qz::at(qz::at(g.dispenser_takes, level), size_t{((group - 1u) >> 1) & 15u});
            const bool high = (group & 1u) != 0;
            const uint8_t nibble = high ? static_cast<uint8_t>(byte >> 4) : static_cast<uint8_t>(byte & 0x0F);
            // Capping at 14 before adding one makes the nibble stop at 15 instead of spilling into
            // its neighbour.
            const uint8_t raised = static_cast<uint8_t>(std::min<uint8_t>(nibble, 14) + 1);
            byte = high ? static_cast<uint8_t>((byte & 0x0F) | raised << 4) : static_cast<uint8_t>((byte & 0xF0) | raised);
            g.progress_events.push_back({kMdDugEvent, group, level});
        }
    }
    despawn_moby(ctx, moby);
    // Drops the removed treasure as target, so the next detector_find does not hand its index out
    // again.
    g.nearest_published = 0;
    g.nearest_pending = 0;
    g.nearest_distance = host_words::f(kMdFar);
}

void metal_detector_handler(HeroRecord& hero, const ItemTickInfo& tick, GameServices& game, TreasureBolts& bolts) {
    if (!hero.held_item) return;
    HeroEquipment& e = hero.equipment;
    DetectorBlock& d = e.detector;
    // The use state lives in the held model: every draw starts it at 0.
    uint8_t& mode = hero.held_item->held_item_mode;
    // 1. The head.
    const std::optional<DetectorMatrix> point0 = held_attach_matrix(hero, tick.env.model, 0);
    // Must come first: the aim, the published streak and the dig all use this tick's head. Without
    // a posed attach point 0 the muzzle point serves instead.
    d.head = point0 ? (*point0)[3] : md_point(gun_muzzle_point(hero, tick, 0));
    // 2. The first tick in hand.
    if (mode == 0) {
        d.beam_end = {};
        d.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
        d.beam_colour = kMdIdleColour;
        d.beep = kMdBeepRest;
        d.beam_on = 1;
        // Forgets any target from before the item was drawn. This tick ends here, so aiming and
        // lighting begin with the next one.
        game.run_with_services([](ServicesContext& ctx) { detector_reset(ctx); });
        mode = 1;
        return;
    }
    // 3.
    if (mode > 2) return;
    // 4 to 6. The target and the beam's turn toward it.
    DetectorFind found;
    game.run_with_services([&](ServicesContext& ctx) { found = detector_find(ctx); });
    d.rotation = md_smooth(d.rotation, md_beam_step(hero, found, d.head, held_attach_matrix(hero, tick.env.model, 2)));
    // 7.
    if (const std::optional<DetectorMatrix> point3 = held_attach_matrix(hero, tick.env.model, 3))
        d.beam_end = (*point3)[3];
    // 8.
    const PadState* pad = tick.env.pad;
    const bool pressed = pad && (pad->pressed & pad::kCircle) != 0;
    // Done before the button is looked at, so the streak's ends stay current even while the beam
    // is not lit.
    game.run_with_services([&](ServicesContext& ctx) { detector_publish(ctx, d.head, d.beam_end, pressed); });
    const uint64_t hero_moby = tick.env.hero_row;
    // 9, 10.
    const bool held = pad && (pad->buttons & pad::kCircle) != 0;
    // The beam needs circle held with held_frames at 16 or more. Below that the handler leaves
    // without detector_light, so no streak is pushed.
    if (!held || e.held_frames <= 15) {
        d.beam_colour = kMdIdleColour;
        md_stop_beep(e);
        return;
    }
    const float distance = found.distance;
    if (distance < 10.0f) {
        // The pitch falls with distance: about -2730 at 0, exactly -8191 at 5 and near -13652 just
        // under 10.
        const int32_t pitch = strict_sub(saturating_cast<int32_t>((10.0f - 2.0f * distance) * 32767.0f / 60.0f), 8191);
        // The start goes in ahead of the pitch, because the pitch command is ignored for a loop
        // that is not active. Queueing the start every tick is harmless to a loop that still
        // plays.
        e.gadget_sound_queue.push_back({5, 0, 1, 4, kMdBeepLoop, 0, 0});
        e.gadget_sound_queue.push_back({7, 0, wrapping_cast<uint32_t>(pitch), kMdBeepLoop, 0, 0, 0});
        // The two middle bytes grow with distance: at 5 the value is 127 and the colour
        // 0xFF7F7FFF, at 0 it is 0xFF0000FF.
        const uint32_t g = saturating_cast<uint32_t>(255.0f * distance / 10.0f) & 0xFFu;
        d.beam_colour = 0xFF0000FFu | g << 16 | g << 8;
        if (distance < 1.0f && found.found) {
            std::array<Ps2Vec, 3> rows{hero.rotation_matrix[0], hero.rotation_matrix[1], hero.rotation_matrix[2]};
            game.run_with_services([&](ServicesContext& ctx) { detector_dig(ctx, found.moby, d.head, rows, bolts); });
            d.beep = kMdBeepRest;
            e.trigger_sounds.push_back(kMdDigSound);
            // Leaves before detector_light, so the tick of the dig pushes no streak.
            return;
        }
    } else {
        // Out of range the beep stops, but the beam is still lit below in the idle colour as long
        // as circle is held.
        d.beam_colour = kMdIdleColour;
        md_stop_beep(e);
    }
    const uint32_t colour = d.beam_colour;
    game.run_with_services([&](ServicesContext& ctx) { detector_light(ctx, colour, hero_moby); });
}

}  // namespace qz::game
