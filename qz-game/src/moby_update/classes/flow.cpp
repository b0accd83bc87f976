/*
 * Carries the hero along the nearest spline of a moby's list. Each tick flow_update finds the
 * nearest point, samples a second point a little further on, and turns the line between them into
 * a velocity, to which a sprung pull toward the spline is added. The results go into the currents
 * of the hero snapshot, whose speed, pull and saved velocity are also the starting values for
 * later steps. The fourth word of the spline points must hold segment lengths before the search
 * runs, so the first tick fills them in.
 */
#include "qz-game/src/moby_update/classes/flow.hpp"

#include <algorithm>
#include <optional>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game {

namespace {

using host_words::h;

// 24 entries of 4 bytes end at byte 96, where the target speed begins; a larger limit would read
// settings as spline indices.
constexpr uint64_t kFlowMaxSplines = 24;
constexpr float kFlowNoneYet = 9999.0f;
constexpr float kFlowLookAhead = 0.3f;
// At this step a speed climbs from 0 to 0.15 in about 90 ticks.
constexpr float kFlowSpeedStep = 0.0016666669f;
constexpr float kFlowPullLimit = 0.083333336f;
constexpr int16_t kFlowHold = 30;

// The nearest spline to the hero: its points, where on it and how far.
struct FlowPick {
    const std::vector<SplinePoint>* points = nullptr;
    SplineNearest near{};
    float distance = kFlowNoneYet;
};

float flow_abs(float x) { return x < 0.0f ? -x : x; }

// Moves `from` toward `to` by at most `step`.
float flow_toward(float from, float to, float step) {
    // The min and max stop the value on the target: 0.149 moving toward 0.15 gives 0.15, not
    // 0.1507. A NaN on either side returns `from` unchanged.
    if (from < to) return std::min(from + step, to);
    if (from > to) return std::max(from - step, to);
    return from;
}

// The target speed on level 1 by the length left along the spline.
float flow_level1_speed(float left) {
    if (left < 8.0f) return 0.05f;
    if (left < 15.0f) return 0.06666667f;
    if (left < 30.0f) return 0.083333336f;
    return 0.15f;
}

}  // namespace

std::vector<int32_t> pvar_word_list(const MobyArray& table, uint64_t slot, uint64_t count) {
    const uint64_t size = table[slot].pvars.size();
    std::vector<int32_t> out;
    // Stops at the first word that does not fit whole, so the list can be shorter than `count`: a
    // block of 10 bytes yields at most 2 words.
    for (uint64_t i = 0; i < count && strict_add(strict_mul(i, uint64_t{4}), uint64_t{4}) <= size; ++i)
        out.push_back(wrapping_cast<int32_t>(pvar_read_u32(table, slot, 4 * i)));
    return out;
}

void spline_with_lengths(std::span<SplinePoint> points) {
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        const SplinePoint& a = points[i];
        // The index wraps, so the last point measures the closing gap and a lone point gets length
        // 0.
        const SplinePoint& b = points[(i + 1) % n];
        const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        points[i].length = host::sqrt_f32(dz * dz + (dy * dy + dx * dx));
    }
}

float spline_path_length(int64_t first, int64_t last, std::span<const SplinePoint> points) {
    // Adding to -0.0 returns the other operand exactly, signed zero included, which a start of 0.0
    // would not do for -0.0.
    float sum = -0.0f;
    for (int64_t i = first; i < last; ++i) sum = sum + at(points, static_cast<size_t>(i)).length;
    return sum;
}

FlowSpring flow_spring_step(float a, float b, float c, FlowSpring s) {
    // The velocity keeps 1 - b of itself and gains a times the distance. With a 0.008, b 0.3 and a
    // position of -2, the first step from rest is 0.016 and a second at the same distance would be
    // 0.0272.
    float f = (-s.position) * a - b * s.velocity + s.velocity;
    if (c > 0.0f) f = std::clamp(f, -c, c);
    const float limit = flow_abs(s.position);
    // A step never exceeds the distance left, so the spring cannot swing past zero.
    f = std::clamp(f, -limit, limit);
    s.velocity = f;
    s.position = s.position + f;
    if (flow_abs(s.position) < c * 0.01f) s = {};
    return s;
}

void flow_update(ServicesContext& ctx, uint64_t slot) {
    namespace fp = flow_pvar;
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < fp::kBlock) return;
    if (wrapping_cast<int32_t>(pvar_read_u32(t, slot, fp::kList)) == -1) return;
    const int32_t listed = wrapping_cast<int32_t>(pvar_read_u32(t, slot, fp::kCount));
    const uint64_t count = static_cast<uint64_t>(std::clamp<int32_t>(listed, 0, static_cast<int32_t>(kFlowMaxSplines)));
    if (count == 0) return;
    const std::vector<int32_t> list = pvar_word_list(t, slot, count);
    std::vector<std::vector<SplinePoint>>& splines = ctx.game.splines;
    const auto named = [&](int32_t index) {
        return index >= 0 && static_cast<uint64_t>(index) < splines.size();
    };

    // Preparation comes before the test of the hero's state, so the lengths are ready by the time
    // he enters the current. The flag in the block limits it to one run per moby; another moby
    // naming the same spline only writes the same lengths again.
    if (pvar_read_u32(t, slot, fp::kPrepared) == 0) {
        pvar_write_u32(t, slot, fp::kPrepared, 1);
        for (int32_t index : list)
            if (named(index)) flow_prepare_spline(splines[static_cast<size_t>(index)]);
        t[slot].activation_distance = 255;
    }
    if (ctx.hero.state_kind != kFlowHeroKind) return;

    const Ps2Vec hv = to_ieee_lanes(ctx.hero.position);
    const SplineVec hero{h(hv.x), h(hv.y), h(hv.z)};
    FlowPick best;
    for (int32_t index : list) {
        if (!named(index)) continue;
        const std::vector<SplinePoint>& points = splines[static_cast<size_t>(index)];
        const std::optional<SplineNearest> near = spline_nearest(points, points.size(), false, 999.0f, 5.0f, 0.0f, hero);
        if (!near) continue;
        // Splines are compared by horizontal distance alone, without height. On a tie the earlier
        // list entry stays chosen, since the test below is strict.
        const float dx = hero.x - near->point.x, dy = hero.y - near->point.y;
        const float d = host::sqrt_f32(dx * dx + dy * dy);
        if (d < best.distance) best = {&points, *near, d};
    }
    if (best.points == nullptr) return;
    const std::vector<SplinePoint>& points = *best.points;
    const SplineVec n = best.near.point;
    SplineCursor cursor{best.near.index, best.near.distance};
    const SplineSample target = spline_point_at(points, points.size(), false, kFlowLookAhead, cursor);
    // Outside the capture distance the function ends before the snapshot is touched.
    if (best.distance > h(pvar_read_word(t, slot, fp::kCapture))) return;

    if (ctx.game.current_level == 1) {
        // The sum stops before the last point, whose length is the closing gap and no part of the
        // way to the end. With 4 points and nearest index 1 it adds lengths 1 and 2.
        const float left = spline_path_length(std::max<int64_t>(best.near.index, 0),
                                              static_cast<int64_t>(points.size()) - 1, points);
        pvar_write_f32(t, slot, fp::kTargetSpeed, Ps2Float::from_host(flow_level1_speed(left)));
    }
    const float target_speed = h(pvar_read_word(t, slot, fp::kTargetSpeed));

    HeroSnapshot& snap = hero_snapshot_refresh(ctx);
    HeroCurrents& c = snap.currents;
    // Past the spline's end the hero coasts on the last saved velocity, which loses 1 percent a
    // tick: about 55 percent is left after 60 ticks.
    if (target.end != 0) {
        for (size_t i = 0; i < 3; ++i) at(c.flow_velocity_saved, i) = at(c.flow_velocity_saved, i) * 0.99f;
        c.flow_velocity = {c.flow_velocity_saved[0], c.flow_velocity_saved[1], c.flow_velocity_saved[2], 0.0f};
        return;
    }
    const SplineVec tp = target.point;
    const float mx = tp.x - n.x, my = tp.y - n.y;
    const float x = host::sqrt_f32(mx * mx + my * my);
    c.flow_pitch = host::atan2_f32(tp.z - n.z, x);
    c.flow_heading = host::atan2_f32(my, mx);
    c.flow_speed = flow_toward(c.flow_speed, target_speed, kFlowSpeedStep);
    // A horizontal step this short gives no usable direction and would make the division blow up,
    // so the velocity already in the snapshot stays.
    if (x > 0.001f) {
        const float k = c.flow_speed / x;
        c.flow_velocity[0] = mx * k;
        c.flow_velocity[1] = my * k;
        c.flow_velocity[2] = 0.0f;
    }
    const float ox = n.x - hero.x, oy = n.y - hero.y;
    const float o = host::sqrt_f32(ox * ox + oy * oy);
    // The offset goes in as a negative position, so the spring's velocity toward zero comes out as
    // a positive pull. Last tick's pull is the velocity it starts from.
    c.flow_pull = flow_spring_step(0.008f, 0.3f, kFlowPullLimit, {-o, c.flow_pull}).velocity;
    if (o < c.flow_pull) c.flow_pull = o;
    float cx = ox, cy = oy;
    // The offset is shortened to the length of the pull; when the pull already covers the
    // distance, the whole offset is added and the hero lands on the spline's line.
    if (o > c.flow_pull) {
        const float k = c.flow_pull / o;
        cx = cx * k;
        cy = cy * k;
    }
    c.flow_velocity = {c.flow_velocity[0] + cx, c.flow_velocity[1] + cy, c.flow_velocity[2] + 0.0f, 0.0f};
    c.flow_velocity_saved = c.flow_velocity;
    // The hold is raised to 30 but a longer one is left alone.
    if (c.flow_hold < kFlowHold) c.flow_hold = kFlowHold;
}

}  // namespace qz::game
