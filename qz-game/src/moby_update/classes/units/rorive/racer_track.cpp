// The racers' track routines (see racer.hpp): path following with branches
// and the rejoin, the boost pads, the jump arc. Plain single precision in the
// order written; the branch draw is the generator's.
#include <algorithm>
#include <limits>
#include <optional>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/racer.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;

// Ends the loop of racer_follow_path when every point of a looping path lies within reach: without
// it the index would go round forever. At the bound the last index written stays in the block.
constexpr int kRacerTrackMostPasses = 1024;
// Speed lost per tick. A flight of T ticks that lands at its starting height needs a take-off
// speed of T times half of this, for example 0.175 for 60 ticks.
constexpr float kRacerTrackGravity = 0.0058333334f;
constexpr float kRacerTrackArcStep = 0.030555556f;

int32_t racer_track_i32(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, at));
}

int32_t racer_track_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

// A point index as the path reads take it (an index past them reads zeros).
int32_t racer_track_index(uint64_t k) {
    // A landing word of 0xffffffff would turn negative in a plain cast; clamped, it becomes
    // 2147483647.
    return static_cast<int32_t>(std::min<uint64_t>(k, uint64_t{std::numeric_limits<int32_t>::max()}));
}

float racer_track_flat(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = h(a.x) - h(b.x), dy = h(a.y) - h(b.y);
    return host::sqrt_f32(dx * dx + dy * dy);
}

// The main-path point nearest (3-D) to p, the first of equally near ones.
size_t racer_track_nearest(std::span<const Ps2Vec> path, const Ps2Vec& p) {
    // An empty path also gives 0, so the caller has to test for one before it uses the result.
    size_t best = 0;
    float best_d = std::numeric_limits<float>::infinity();
    for (size_t k = 0; k < path.size(); ++k) {
        const float dx = h(path[k].x) - h(p.x), dy = h(path[k].y) - h(p.y), dz = h(path[k].z) - h(p.z);
        const float d = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
        if (d < best_d) {
            best_d = d;
            best = k;
        }
    }
    return best;
}

// The branch a main-path point marked w leads to: entry max(trunc(w - base),
// 0) of the branch table. A mark whose entry lies past the block (a mark the
// level data got wrong) leads nowhere: the racer stays on the main path.
std::optional<int32_t> racer_track_branch(const ServicesContext& ctx, uint64_t slot, const RacerPathLayout& L,
                                          float w) {
    // With a base of 1, a mark of 1.0 gives entry 0 and 2.0 gives entry 1; 0.5 gives -0.5, which
    // truncates to 0.
    const int32_t k = std::max(saturating_cast<int32_t>(w - static_cast<float>(L.branch_base)), int32_t{0});
    const uint64_t at = L.branches + 4u * static_cast<uint64_t>(k);
    if (at + 4 > ctx.table[slot].pvars.size()) return std::nullopt;
    return racer_track_i32(ctx.table, slot, at);
}

// Whether a pad of this class lies under the racer: the offset from the
// pad, taken along the pad's matrix rows, within the pad's box.
bool racer_track_on_pad(const MobyRecord& pad, const Ps2Vec& t, bool front) {
    // The offset runs from the racer to the pad; its sign does not matter, as the box tests take
    // absolute values.
    const float dx = h(pad.position.x) - h(t.x), dy = h(pad.position.y) - h(t.y);
    const float dz = h(pad.position.z) - (front ? h(t.z) + 0.8f : h(t.z));
    const auto row = [&](size_t k) {
        return h(pad.matrix[4 * k]) * dx + h(pad.matrix[4 * k + 1]) * dy + h(pad.matrix[4 * k + 2]) * dz;
    };
    const float r0 = creature_host::abs_f(row(0)), r1 = creature_host::abs_f(row(1)), r2 = creature_host::abs_f(row(2));
    // The front box is thin along row 0 (0.5) and wide along the other two (2.5), while the side
    // box below is flat along row 2 (0.5). A value that is no number fails every comparison, so it
    // counts as off the pad.
    if (front) return host::sqrt_f32(dx * dx + dy * dy + dz * dz) <= 8.0f && r0 < 0.5f && r1 < 2.5f && r2 < 2.5f;
    return r1 < 1.4f && r0 < 2.8f && r2 < 0.5f;
}

}  // namespace

void racer_follow_path(ServicesContext& ctx, uint64_t slot, const RacerPathLayout& L) {
    MobyArray& t = ctx.table;
    const int32_t main = racer_track_i32(t, slot, L.compare);
    uint32_t i = pvar_read_u16(t, slot, L.waypoint);
    for (int pass = 0; pass < kRacerTrackMostPasses; ++pass) {
        const Ps2Vec p = pvar_path_point(ctx, slot, L, static_cast<int32_t>(i));
        const Ps2Vec& at = t[slot].position;
        // The bearing is taken from the moby's position, but the distance below from the track
        // position in the block; the two are separate values.
        const float bearing = host::angle_of(h(p.y) - h(at.y), h(p.x) - h(at.x));
        const Ps2Vec track = pvar_read_vec4(t, slot, L.track);
        const float d = racer_track_flat(p, track);
        float off = creature_host::abs_f(bearing - h(t[slot].rotation.z));
        // Folds the difference across the turn of the circle: a bearing of 3.0 against a heading
        // of -3.0 differs by 6.0, which becomes about 0.28.
        if (off >= host::kPi) off = host::kTwoPi - off;
        // At distance 3 a point 100 degrees off the heading is passed and one 80 degrees off is
        // still ahead; at 5 the angle no longer matters, and at 2 the point is passed whatever the
        // angle.
        if (d > 2.0f && (off < host::kPi * 0.5f || d > 4.0f)) return;
        const int32_t c = racer_track_i32(t, slot, L.path_index);
        if (c < 0 || static_cast<uint64_t>(c) >= ctx.game.path_table.size()) return;
        const std::span<const Ps2Vec> path = ctx.game.path_table[static_cast<size_t>(c)];
        const uint64_t n = path.size();
        if (n == 0) return;
        // The last point leads to point 0, and an index beyond the path comes back into range.
        i = static_cast<uint32_t>((uint64_t{i} + 1) % n);
        // Stored before the branch tests, so each continue below leaves the block in step with i.
        pvar_write_u16(t, slot, L.waypoint, wrapping_cast<uint16_t>(i));
        if (c == main) {
            const float w = h(path[i].w);
            // The mark tested is that of the point now headed for, not of the one just passed.
            if (!(w > h(L.branch_threshold))) continue;
            // Drawn for marked points alone and before the table lookup, so a mark that leads
            // nowhere still uses a draw. Moving it would shift the later results of the shared
            // seed.
            const uint32_t r = rand_field15(rand_next(ctx.seed));
            // With a percentage of 0, the racer stays on the main path just when the draw is a
            // multiple of 100.
            if (!(r % 100u > L.branch_percent)) continue;
            const std::optional<int32_t> branch = racer_track_branch(ctx, slot, L, w);
            if (!branch) continue;
            pvar_write_u32(t, slot, L.path_index, wrapping_cast<uint32_t>(*branch));
            i = 0;
            pvar_write_u16(t, slot, L.waypoint, 0);
        } else if (i == n - 1) {
            // Must come before racer_current_path, which then returns the main path instead of the
            // branch.
            pvar_write_u32(t, slot, L.path_index, wrapping_cast<uint32_t>(main));
            const std::span<const Ps2Vec> trunk = racer_current_path(ctx, slot, L);
            // On a main path of 20 points with point 17 nearest, the racer rejoins at (17 + 5) %
            // 20 = 2.
            i = trunk.empty() ? 0u : static_cast<uint32_t>((racer_track_nearest(trunk, track) + 5) % trunk.size());
            pvar_write_u16(t, slot, L.waypoint, wrapping_cast<uint16_t>(i));
        }
    }
}

void racer_boost(uint64_t slot, uint64_t countdown, uint64_t cooldown, MobyArray& mobys, const GameState& game) {
    const int32_t more = formats::ps2_scale_frames(game.frame_time_factor, 120);
    // Summed in 64 bits so that the clamp sees the true value: 65500 + 120 gives 65535 instead of
    // wrapping to 84.
    const int64_t sum = int64_t{pvar_read_u16(mobys, slot, countdown)} + int64_t{more};
    pvar_write_u16(mobys, slot, countdown, static_cast<uint16_t>(std::clamp<int64_t>(sum, 0, 0xffff)));
    pvar_write_u32(mobys, slot, cooldown,
                   wrapping_cast<uint32_t>(formats::ps2_scale_frames(game.frame_time_factor, 60)));
}

void racer_boost_pads(ServicesContext& ctx, uint64_t slot, const RacerPathLayout& L) {
    MobyArray& t = ctx.table;
    // This return also freezes the cooldown until the timer gets there.
    if (wrapping_cast<int32_t>(ctx.hero.board_race_timer.values[0]) < racer_track_frames(ctx, 180)) return;
    const uint32_t cooldown = pvar_read_u32(t, slot, L.pad_cooldown);
    // A cooldown of 1 falls through and tests the pads in the same tick, so a value of 60 blocks
    // 59 ticks.
    if (cooldown > 1) {
        pvar_write_u32(t, slot, L.pad_cooldown, cooldown - 1);
        return;
    }
    pvar_write_u32(t, slot, L.pad_cooldown, 0);
    if (ctx.hero.reference.tag != 1) return;
    const uint64_t ref = ctx.hero.reference.row;
    // A reference outside the table, or a moby whose block does not hold
    // the two group words, names no pads.
    if (ref >= t.size() || t[ref].pvars.size() < 0x4c) return;
    const int32_t groups[2] = {racer_track_i32(t, ref, 0x44), racer_track_i32(t, ref, 0x48)};
    const Ps2Vec track = pvar_read_vec4(t, slot, L.track);
    for (int g = 0; g < 2; ++g) {
        if (groups[g] == -1) continue;
        const uint16_t pad_class = g == 0 ? kRoriveRacerFrontPad : kRoriveRacerSidePad;
        for (const uint64_t m : group_members(ctx, groups[g])) {
            if (m >= t.size() || t[m].class_id != pad_class) continue;
            // The loop goes on after a hit: two pads under the racer in one tick both add to the
            // countdown, while the cooldown is simply set again.
            if (racer_track_on_pad(t[m], track, g == 0)) racer_boost(slot, L.boost_countdown, L.pad_cooldown, t, ctx.game);
        }
    }
}

float racer_jump_length(const ServicesContext& ctx, uint64_t slot, const RacerPathLayout& L) {
    const MobyArray& t = ctx.table;
    const uint64_t a = pvar_read_u16(t, slot, L.waypoint);
    // The layout chooses the width of the landing index; racer_jump_arc has to read it the same
    // way.
    const uint64_t b = L.marker_i16 == 1 ? pvar_read_u16(t, slot, L.marker) : pvar_read_u32(t, slot, L.marker);
    const uint64_t n = racer_current_path(ctx, slot, L).size();
    float length = 0.0f;
    if (a >= b || n == 0) return length;
    // At most one round: an index outside the path need not come back to
    // where it started.
    uint64_t c = a;
    for (uint64_t step = 0; step < n; ++step) {
        const uint64_t next = (c + n + 1) % n;
        length += racer_track_flat(pvar_path_point(ctx, slot, L, racer_track_index(c)),
                                   pvar_path_point(ctx, slot, L, racer_track_index(next)));
        c = next;
        // From point 7 to landing 9 on a path of 10, this adds the steps 7-8 and 8-9. A landing of
        // 12 is never reached, so the sum stops after one full round, back at 7.
        if (c == a || c >= b) break;
    }
    return length;
}

void racer_jump_arc(ServicesContext& ctx, uint64_t slot, const RacerPathLayout& L) {
    MobyArray& t = ctx.table;
    const uint32_t timer = pvar_read_u32(t, slot, L.done);
    if (timer == 0) return;
    // Held at the top value, since wrapping to 0 would read as being on the ground.
    const uint32_t j = timer == 0xffffffffu ? timer : timer + 1;
    pvar_write_u32(t, slot, L.done, j);
    // The timer was stored first, so it keeps counting after the steering has ended.
    if (static_cast<int64_t>(j) >= racer_track_frames(ctx, 17)) return;
    const float length = racer_jump_length(ctx, slot, L);
    const float ticks = length / h(pvar_read_word(t, slot, L.speed));
    float v = h(pvar_read_word(t, slot, L.hold));
    // A racer already falling is steered from 0, not from its downward speed.
    if (v < 0.0f) v = 0.0f;
    const uint32_t a = pvar_read_u16(t, slot, L.waypoint);
    const uint32_t b = L.marker_i16 == 1 ? pvar_read_u16(t, slot, L.marker) : pvar_read_u32(t, slot, L.marker);
    const float za = h(pvar_path_point(ctx, slot, L, racer_track_index(a)).z);
    const float zb = h(pvar_path_point(ctx, slot, L, racer_track_index(b)).z);
    // Solves v * T - g * T * T / 2 = zb - za for v. With length 30 and speed 0.5, T is 60; a
    // landing 6 higher needs 0.175 + 0.1 = 0.275. The heights are those of the two path points,
    // not the racer's own.
    const float goal = ticks * kRacerTrackGravity * 0.5f + (zb - za) / ticks;
    // From v = 0.2 toward 0.275 the gap of 0.075 exceeds the step, so v becomes about 0.2306 this
    // tick; a gap within the step lands exactly on the goal.
    const float gap = goal - v;
    if (gap > kRacerTrackArcStep) v += kRacerTrackArcStep;
    else if (gap < -kRacerTrackArcStep) v -= kRacerTrackArcStep;
    else if (gap == gap) v = goal;  // a goal that is no number leaves the speed
    pvar_write_f32(t, slot, L.hold, f(v));
}

std::vector<Ps2Vec> racer_path_copy(const ServicesContext& ctx, uint64_t slot, const RacerPathLayout& L) {
    // The span is just a view; the returned vector owns its points and can be changed without
    // touching the path.
    const std::span<const Ps2Vec> path = racer_current_path(ctx, slot, L);
    return {path.begin(), path.end()};
}

// Sets the position that path following and the pad tests measure from; the moby's own position is
// left alone.
void racer_set_track_position(ServicesContext& ctx, uint64_t slot, const RacerPathLayout& L, const Ps2Vec& p) {
    pvar_write_vec4(ctx.table, slot, L.track, p);
}

}  // namespace qz::game
