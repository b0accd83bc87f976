// The level-16 sky traffic (see traffic.hpp).
#include "qz-game/src/moby_update/classes/units/vazida/traffic.hpp"

#include <algorithm>
#include <bit>
#include <span>
#include <vector>

#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/particle_requests.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/path/path_sample.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace vtp = vazida_traffic_pvar;
using host_words::f;
using host_words::h;

constexpr float kTrafficHeight = 4.25f;
constexpr float kTrafficSlowest = 5.0f, kTrafficFastest = 15.0f;
// Turns the speeds of 5 to 15 into about 0.083 to 0.25 of path position a tick. The exhaust also
// uses it as the length of its random drift.
constexpr float kTrafficPerTick = 0.016666668f;
constexpr float kTrafficEase = 0.002777778f;
// Five times the normal ease, for cars that are too close. From the slowest speed to the fastest
// the normal ease takes 60 ticks, this one 12.
constexpr float kTrafficCatch = 0.013888891f;
// Gaps in path position, the unit of a car's place on its lane, not in world distance.
constexpr float kTrafficSwapGap = 3.0f, kTrafficCloseGap = 1.5f, kTrafficFarGap = 7.0f;
constexpr uint16_t kTrafficBudget = 30;
constexpr float kTrafficHop = 1.6666667f;
constexpr float kTrafficBackMin = 3.0f, kTrafficBackMax = 6.0f;
constexpr float kTrafficViewFar = 250.0f, kTrafficViewRadius = 2.0f;
constexpr uint16_t kTrafficDrawDistance = 250;
constexpr float kTrafficScale = 1.5f;
constexpr float kTrafficExhaustReach = 75.0f;
constexpr float kTrafficExhaustDrag = 0.4f, kTrafficExhaustBehind = -0.5f;
constexpr uint32_t kTrafficPuffSize = 0x4899CF00u;  // 315000.0
constexpr uint32_t kTrafficPuffColour = 0x60D0D080u, kTrafficPuffSecond = 0x00801000u;
constexpr int32_t kTrafficPuffLife = 35;
constexpr int16_t kTrafficNoVoice = -1;

float vt_f32(const MobyArray& t, uint64_t row, uint64_t o) { return h(pvar_read_word(t, row, o)); }
void vt_put_f32(MobyArray& t, uint64_t row, uint64_t o, float v) { pvar_write_f32(t, row, o, f(v)); }
int32_t vt_i32(const MobyArray& t, uint64_t row, uint64_t o) { return std::bit_cast<int32_t>(pvar_read_u32(t, row, o)); }
void vt_put_i32(MobyArray& t, uint64_t row, uint64_t o, int32_t v) {
    pvar_write_u32(t, row, o, std::bit_cast<uint32_t>(v));
}
int16_t vt_i16(const MobyArray& t, uint64_t row, uint64_t o) { return std::bit_cast<int16_t>(pvar_read_u16(t, row, o)); }
// Keeps the low 16 bits, so -1 is stored as 0xFFFF and vt_i16 reads it back as -1.
void vt_put_i16(MobyArray& t, uint64_t row, uint64_t o, int32_t v) {
    pvar_write_u16(t, row, o, static_cast<uint16_t>(wrapping_cast<uint32_t>(v) & 0xFFFFu));
}

// Guards rows reached through a stored leader or a group list, which may be out of the table or
// lack a full traffic block.
bool vt_whole(const MobyArray& t, uint64_t row) { return row < t.size() && t[row].pvars.size() >= vtp::kBlock; }

// The lane named at 0; empty when it names no path.
std::span<const Ps2Vec> vt_lane(const ServicesContext& ctx, uint64_t row) {
    const int32_t index = vt_i32(ctx.table, row, vtp::kLane);
    if (index < 0 || static_cast<uint64_t>(index) >= ctx.game.path_table.size()) return {};
    return at(ctx.game.path_table, static_cast<uint64_t>(index));
}

// v moved toward the target by at most `step`.
float vt_toward(float v, float target, float step) {
    // The min and max stop the step at the target, so a speed doesn't swing about it: 0.1 toward
    // 0.101 by 0.0028 gives 0.101.
    if (v < target) return std::min(v + step, target);
    if (v > target) return std::max(v - step, target);
    return v;
}

float vt_random(ServicesContext& ctx, float a, float b) { return h(ps2_rand_float(ctx.seed, f(a), f(b))); }

bool vt_in_view(const MobyRecord& m) { return m.always_active != 0; }

// The engine loop of the even classes; whether the car is heard this tick.
bool vt_engine(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if ((t[row].class_id & 1u) != 0) return false;
    const int16_t voice = vt_i16(t, row, vtp::kVoice);
    // With sound, a stored voice number is not enough: this row must still own the voice, or the
    // loop is started again. Without sound, any number but -1 counts as active.
    const bool active = ctx.sound != nullptr
                            ? voice >= 0 && ctx.sound->voice_owned(wrapping_cast<uint32_t>(int32_t{voice}),
                                                                   wrapping_cast<uint32_t>(row))
                            : voice != kTrafficNoVoice;
    if (active) return true;
    // The loop starts here but is reported as unheard; a later tick's check has to find its voice
    // first.
    const int32_t played = push_moby_event(ctx, 0, 4, row);
    vt_put_i16(t, row, vtp::kVoice, ctx.sound != nullptr ? played : kTrafficNoVoice);
    return false;
}

void vt_drive(ServicesContext& ctx, uint64_t row, bool heard) {
    MobyArray& t = ctx.table;
    const int32_t leader_index = vt_i32(t, row, vtp::kLeader);
    // Without a usable leader the car stays where it is, since the spacing below reads and writes
    // the leader's block.
    if (leader_index < 0 || !vt_whole(t, static_cast<uint64_t>(leader_index))) return;
    const uint64_t leader = static_cast<uint64_t>(leader_index);
    const float end = vt_f32(t, row, vtp::kEnd);
    float u = vt_f32(t, row, vtp::kPosition);
    const float w = vt_f32(t, row, vtp::kHeight);
    const std::span<const Ps2Vec> lane = vt_lane(ctx, row);
    // The car is placed at the position stored last tick; the advance worked out below shows on
    // the next one. Its height is added to a fresh sample each time, so it doesn't build up.
    const PathSample here = path_sample(lane, lane.size(), false, u, true);
    MobyRecord& m = t[row];
    m.position = {f(here.position[0]), f(here.position[1]), f(here.position[2]), f(here.position[3])};
    m.rotation = {f(here.orientation[0]), f(here.orientation[1]), f(here.orientation[2]), f(here.orientation[3])};
    m.position.z = f(h(m.position.z) + w);

    const float e = vt_f32(t, row, vtp::kSpeed);
    float target = vt_f32(t, row, vtp::kTarget);
    float g = vt_toward(e, target, kTrafficEase);
    // The gap to the leader after this tick's step, taken round the end of the lane. With end 100,
    // a car at 99.5 moving 0.2 and a leader at 1.0, it is 1.0 - 99.7 = -98.7, so 1.3.
    float d = vt_f32(t, leader, vtp::kPosition) - (u + e);
    if (d < 0.0f) d += end;
    u += e;
    const float leader_target = vt_f32(t, leader, vtp::kTarget);
    // A faster car close behind a slower one trades targets with it instead of passing: 0.20
    // behind 0.10 becomes 0.10 behind 0.20 and the gap can open. The order of the cars, and so the
    // leader links, holds.
    if (d < kTrafficSwapGap && target > leader_target) {
        vt_put_f32(t, leader, vtp::kTarget, target);
        target = leader_target;
    }
    // This comes on top of the normal ease already in g, and uses the target as it stands after a
    // trade. The leader is pushed toward its own target too, so both cars work on the gap.
    if (d < kTrafficCloseGap) {
        g = vt_toward(g, target, kTrafficCatch);
        vt_put_f32(t, leader, vtp::kSpeed,
                   vt_toward(vt_f32(t, leader, vtp::kSpeed), vt_f32(t, leader, vtp::kTarget), kTrafficCatch));
    }

    // The full budget is the default, so a car in view or heard gets its 30 back at the store
    // below; another car goes on with its stored count.
    uint16_t budget = kTrafficBudget;
    float spot = u, height = w;
    if (!vt_in_view(t[row]) && !heard) {
        budget = pvar_read_u16(t, row, vtp::kBudget);
        if (d > kTrafficFarGap) {
            height = vt_random(ctx, kTrafficHeight, -kTrafficHeight);
            // The plain choice is a hop forward from here. With the leader in view and budget
            // left, the car goes 3 to 6 behind the leader instead, which costs one from the budget
            // even if the spot is refused below.
            float n = u + kTrafficHop;
            if (vt_in_view(t[leader]) && budget != 0) {
                n = vt_f32(t, leader, vtp::kPosition) - vt_random(ctx, kTrafficBackMin, kTrafficBackMax);
                --budget;
            }
            // Behind a leader near the start the spot falls below 0: a leader at 2.0 less a draw
            // of 5.0 gives -3.0, which becomes 97.0 when end is 100.
            spot = n < 0.0f ? n + end : n;
            const PathSample c = path_sample(lane, lane.size(), false, spot, false);
            bool taken = true;
            if (ctx.view != nullptr) {
                const Ps2Vec candidate{f(c.position[0]), f(c.position[1]), f(c.position[2] + height),
                                       f(kTrafficViewRadius)};
                // The spot is taken only if a sphere of radius 2 around it is outside the view, so
                // the car doesn't appear in front of the viewer. With no view to ask, it is taken.
                taken = sphere_outside_view(*ctx.view, f(kTrafficViewFar), candidate);
            }
            if (taken) {
                // Just the target is drawn anew; the speed eases to it from its present value over
                // the next ticks.
                target = vt_random(ctx, kTrafficSlowest, kTrafficFastest) * kTrafficPerTick;
            } else {
                // A refused spot falls back to the ordinary advance and the old height, so the car
                // simply drives on.
                spot = u;
                height = w;
            }
        }
    }
    vt_put_f32(t, row, vtp::kPosition, spot > end ? spot - end : spot);
    vt_put_f32(t, row, vtp::kSpeed, g);
    vt_put_f32(t, row, vtp::kTarget, target);
    vt_put_f32(t, row, vtp::kHeight, height);
    pvar_write_u16(t, row, vtp::kBudget, budget);
}

float vt_length(float x, float y, float z) { return host::sqrt_f32(x * x + y * y + z * z); }

void vt_exhaust(ServicesContext& ctx, uint64_t row, const Ps2Vec& before) {
    const MobyRecord& m = ctx.table[row];
    // Even rows puff on odd frames and odd rows on even ones, which spreads the particle requests
    // over the frames.
    if ((m.class_id & 1u) == 0 || !vt_in_view(m) || ((row ^ ctx.frame) & 1u) == 0) return;
    const float vx = h(m.position.x) - h(ctx.view_position.x), vy = h(m.position.y) - h(ctx.view_position.y),
                vz = h(m.position.z) - h(ctx.view_position.z);
    if (!(vt_length(vx, vy, vz) < kTrafficExhaustReach)) return;
    const Ps2Mat4 r = matrix_from_euler_ps2(xyz(m.rotation));
    const std::array<float, 4> a = {h(r[0].x), h(r[0].y), h(r[0].z), h(r[0].w)};
    // The puff drifts along the car's row 0 by 0.4 of the distance just moved, so a car that stood
    // still adds nothing here.
    const float s = kTrafficExhaustDrag * vt_length(h(m.position.x) - h(before.x), h(m.position.y) - h(before.y),
                                                    h(m.position.z) - h(before.z));
    const float len2 = a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
    // Dividing by the row's length puts the puff 0.5 behind the car whatever that length is. A
    // zero row would divide by zero, so the puff then starts at the car itself.
    const float q = len2 != 0.0f ? kTrafficExhaustBehind / host::sqrt_f32(len2) : 0.0f;
    const float alpha = h(ps2_rand_angle(ctx.seed));
    const float beta = h(ps2_rand_angle(ctx.seed));
    Type22Request p;
    p.words[0] = f(h(m.position.x) + a[0] * q).bits;
    p.words[1] = f(h(m.position.y) + a[1] * q).bits;
    p.words[2] = f(h(m.position.z) + a[2] * q).bits;
    p.words[3] = m.position.w.bits;
    // The two angles make a unit vector (cos alpha cos beta, sin alpha cos beta, sin beta), so the
    // random part has the same length in every direction.
    p.words[4] = f(a[0] * s + host::cos_f32(alpha) * kTrafficPerTick * host::cos_f32(beta)).bits;
    p.words[5] = f(a[1] * s + host::sin_f32(alpha) * kTrafficPerTick * host::cos_f32(beta)).bits;
    p.words[6] = f(a[2] * s + host::sin_f32(beta) * kTrafficPerTick).bits;
    p.words[7] = f(a[3] * s).bits;
    p.words[8] = kTrafficPuffSize;
    p.words[9] = kTrafficPuffColour;
    p.words[10] = kTrafficPuffSecond;
    p.words[11] = wrapping_cast<uint32_t>(formats::ps2_scale_frames(ctx.game.frame_time_factor, kTrafficPuffLife));
    spawn_particle_type22(ctx, p);
}

}  // namespace

// One car's first update sets up each group member that has a full block and moves it to state 1,
// so those cars skip this on their own updates. The caller's lane gives the end for all of them.
void vazida_traffic_setup(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::vector<uint64_t> members = group_members(ctx, t[row].group);
    const uint64_t c = members.size();
    if (c == 0) return;
    const std::span<const Ps2Vec> lane = vt_lane(ctx, row);
    const float end = static_cast<float>(lane.size()) - 1.0f;  // -1 with no path
    // The order: a random permutation of all members but the last, which
    // comes last.
    const uint64_t first = c - 1;
    std::vector<bool> taken(first, false);
    uint64_t left = c;
    // Starting from the last member closes the ring: the first car placed follows the last one
    // placed, and each later car follows the one before it. A group of one follows itself.
    uint64_t before = members.back();
    for (uint64_t turn = 0; turn < c; ++turn) {
        uint64_t pick = first;
        if (turn < first) {
            // A taken pick moves on to the next free place, wrapping round. Fewer than `first`
            // places are taken on these turns, so the search ends.
            pick = rand_field15(rand_next(ctx.seed)) % first;
            while (taken[pick]) pick = (pick + 1) % first;
            taken[pick] = true;
        }
        const float height = vt_random(ctx, kTrafficHeight, -kTrafficHeight);
        const float speed = vt_random(ctx, kTrafficSlowest, kTrafficFastest);
        const uint64_t car = at(members, pick);
        // A member without a full block is passed over before the link and the count change, so
        // the next car follows the last one really placed.
        if (!vt_whole(t, car)) continue;
        MobyRecord& m = t[car];
        m.activation_distance = 255;
        m.kept_in_grid = 0;
        m.spawn_mark = kTrafficDrawDistance;
        m.scale = f(h(m.scale) * kTrafficScale);
        vt_put_i32(t, car, vtp::kLeader, wrapping_cast<int32_t>(before));
        vt_put_f32(t, car, vtp::kEnd, end);
        // Spaces the cars evenly, from the end backwards. Four cars with end 80 get 80, 60, 40 and
        // 20, and the first, following the last, has a wrapped gap of 20 as well.
        vt_put_f32(t, car, vtp::kPosition, end / static_cast<float>(c) * static_cast<float>(left));
        vt_put_f32(t, car, vtp::kHeight, height);
        vt_put_f32(t, car, vtp::kTarget, speed * kTrafficPerTick);
        vt_put_f32(t, car, vtp::kSpeed, speed * kTrafficPerTick);
        t[car].state = 1;
        before = car;
        --left;
    }
}

void vazida_traffic_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < vtp::kBlock) return;
    // Kept before the drive moves the car, because the exhaust needs the distance covered on this
    // tick.
    const Ps2Vec before = t[row].position;
    const bool heard = vt_engine(ctx, row);
    switch (t[row].state) {
        case 0:
            // A car in group 255 is removed, and the return keeps the exhaust from using its row
            // afterwards.
            if (t[row].group == 255) {
                despawn_moby(ctx, row);
                return;
            }
            vazida_traffic_setup(ctx, row);
            break;
        case 1: vt_drive(ctx, row, heard); break;
        default: break;
    }
    vt_exhaust(ctx, row, before);
}

}  // namespace qz::game
