/*
 * Keeps up to three beams alive in the slots of the game state and turns them into draw batches.
 * An owner moby claims a slot, then hands in a new pose and end point between manager updates.
 * Each update steps the refreshed slots: it bends two point lists along the beam and sets the tip,
 * sparkles and lights. A stepped slot that meets the next update without a refresh is freed, so a
 * silent owner loses its beam. The frame hook later builds squares and ribbons from the stored
 * points. Random draws share the context's seed, so their order matters.
 */
#include "qz-game/src/moby_update/classes/units/vuduza/beams.hpp"

#include <bit>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/unit_fx_quads.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type69.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

constexpr float kBeamPi = 3.1415927f;
constexpr float kBeamTwoPi = 6.2831855f;
constexpr float kSparkleSize = 120000.0f;
constexpr uint32_t kSparkleRgb = 0x7F7F7Fu;
constexpr uint8_t kSparkleType = 69;

float beams_host(Ps2Float v) { return formats::ps2_to_ieee(v).to_host(); }
Ps2Float beams_word(float v) { return Ps2Float::from_host(v); }
Ps2Vec console_vec(const BeamVec& v) { return {beams_word(v[0]), beams_word(v[1]), beams_word(v[2]), beams_word(v[3])}; }
BeamVec host_vec(const Ps2Vec& v) { return {beams_host(v.x), beams_host(v.y), beams_host(v.z), beams_host(v.w)}; }
std::array<float, 3> beam_xyz(const BeamVec& v) { return {v[0], v[1], v[2]}; }

float dot3(const BeamVec& a, const BeamVec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
BeamVec cross3(const BeamVec& a, const BeamVec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 0.0f};
}
BeamVec sub3(const BeamVec& a, const BeamVec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2], 0.0f}; }
// Divided by its length; a vector of squared length 0 is left as it is.
BeamVec normalised(const BeamVec& v) {
    const float sq = dot3(v, v);
    if (sq == 0.0f) return v;
    const float l = host::sqrt_f32(sq);
    return {v[0] / l, v[1] / l, v[2] / l, at(v, 3)};
}

// The fraction of x / 2pi back on the circle: (f - trunc f)·2pi - pi.
float circle_angle(float x) {
    const float f = x / kBeamTwoPi;
    return (f - host::trunc_f32(f)) * kBeamTwoPi - kBeamPi;
}

// Throws one flying sparkle from the start and one from the tip each step, and at each end a still
// one about one time in three. The tip must be set before this runs. The reference is the owner's
// row + 1, so that 0 can mean no owner.
void beam_sparkles(ServicesContext& ctx, const BeamSlot& s) {
    const uint32_t reference = s.in_use != 0 ? wrapping_cast<uint32_t>(strict_add(s.owner, uint64_t{1})) : 0;
    const BeamVec& x_axis = s.pose[0];
    const BeamVec& y_axis = s.pose[1];
    const BeamVec& start = s.pose[3];
    uint32_t& seed = ctx.seed;
    {
        const float m = beams_host(ps2_rand_float(seed, beams_word(0.01f), beams_word(0.05f)));
        const float a = beams_host(ps2_rand_signed(seed, beams_word(0.34906584f), beams_word(0.69813168f)));
        // The velocity lies in the plane of the pose's first two axes, swung off the first one by
        // an angle drawn with the bounds 20 and 40 degrees, at a speed drawn between 0.01 and
        // 0.05.
        const float ca = host::cos_f32(a) * m, sa = host::sin_f32(a) * m;
        const BeamVec v{x_axis[0] * ca + y_axis[0] * sa, x_axis[1] * ca + y_axis[1] * sa,
                        x_axis[2] * ca + y_axis[2] * sa, 1.0f};
        beam_sparkle(ctx, start, v, reference);
    }
    if (rand_field15(rand_next(seed)) % 3 == 0) {
        const BeamVec near_start{start[0] + 0.3f * x_axis[0], start[1] + 0.3f * x_axis[1], start[2] + 0.3f * x_axis[2],
                         x_axis[3]};
        beam_still_sparkle(ctx, near_start, reference, s.style == 1 ? 1 : 0);
    }
    {
        // The result is dropped, but the draw still steps the seed; without it every later random
        // value would change.
        ps2_rand_float(seed, beams_word(0.01f), beams_word(0.05f));
        const float a1 = beams_host(ps2_rand_angle(seed));
        const float a2 = beams_host(ps2_rand_angle(seed));
        const float m = beams_host(ps2_rand_float(seed, beams_word(0.01f), beams_word(0.05f)));
        const float c2 = host::cos_f32(a2);
        // Angle a1 goes round and a2 up or down, so the squares of the three parts sum to m * m
        // and the speed is m in any direction.
        const BeamVec v{host::cos_f32(a1) * m * c2, host::sin_f32(a1) * m * c2, host::sin_f32(a2) * m, 0.0f};
        beam_sparkle(ctx, s.tip, v, reference);
    }
    if (rand_field15(rand_next(seed)) % 3 == 0) beam_still_sparkle(ctx, s.tip, reference, s.style == 1 ? 2 : 0);
}

// Keeps the slot's light at `at`: an entry taken while none is held, then
// rewritten (its colour kept when its first byte says so).
void beam_light(ServicesContext& ctx, uint32_t& index, const std::array<float, 3>& where) {
    constexpr std::array<float, 4> kColour{1.0f, 1.0f, 2.0f, 0.0f};
    // The insert can fail when no entry is to be had; the index then stays at kNoBeamLight,
    // nothing is written, and the next step tries again.
    if (index == kNoBeamLight) {
        const std::array<uint32_t, 8> payload{beams_word(kColour[0]).bits, beams_word(kColour[1]).bits, beams_word(kColour[2]).bits,
                                              beams_word(kColour[3]).bits, beams_word(where[0]).bits,   beams_word(where[1]).bits,
                                              beams_word(where[2]).bits,      beams_word(5.0f).bits};
        const std::optional<uint32_t> taken = slot8_insert(ctx.game.light_slots, payload, ctx.game.load_factor);
        index = taken ? *taken : kNoBeamLight;
    }
    if (index == kNoBeamLight) return;
    LightSlot& entry = at(ctx.game.light_slots.slots, index);
    const bool keep_colour = (static_cast<uint32_t>(entry.state) & 1u) != 0;
    entry.state = 1;
    if (!keep_colour)
        for (size_t k = 0; k < 4; ++k) at(entry.colour, k) = beams_word(at(kColour, k)).bits;
    // The sphere is rewritten on every call, so the light follows the beam even when its colour is
    // kept.
    entry.sphere = {beams_word(where[0]), beams_word(where[1]), beams_word(where[2]), beams_word(5.0f)};
}

// The index is cleared before the entry is touched, so a second call does not free an entry that
// may have a new holder by then. An index of 8 or more frees nothing.
void give_back_light(GameState& game, uint32_t& index) {
    const uint32_t taken = index;
    index = kNoBeamLight;
    if (taken < 8) at(game.light_slots.slots, taken).state = 0;
}

// The owner field keeps its old row, which is why every lookup has to test in_use as well.
void free_slot(GameState& game, BeamSlot& s) {
    s.state = beam_state::kFree;
    s.in_use = 0;
    give_back_light(game, s.light_start);
    give_back_light(game, s.light_tip);
}

// Works in beam space, where x runs along the beam and y and z across it. The length is cut into
// 20 parts: a beam of length 10 has points 0.5 apart.
void step_slot(ServicesContext& ctx, BeamSlot& s) {
    const BeamVec& start = s.pose[3];
    const BeamVec d = sub3(s.end, start);
    const float len = host::sqrt_f32(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const float step = len / 20.0f;
    if (s.state == beam_state::kFirstFrame) {
        s.state = beam_state::kRefreshed;
        // Point 19 is written here only, as the loops below end at 18; the strip reads it for the
        // direction at point 18.
        for (uint64_t k = 0; k < 20; ++k) {
            const BeamVec p{step * static_cast<float>(k), 0.0f, 0.0f, 1.0f};
            at(s.wave_a, k) = p;
            at(s.wave_b, k) = p;
        }
    }
    // The three phases move by 10, -46 and 3 degrees a step, which makes the waves travel along
    // the beam at different rates.
    s.phase_a = host::one_turn_wrap(s.phase_a + 0.17453292f);
    s.phase_b = host::one_turn_wrap(s.phase_b + -0.80285144f);
    s.phase_c = host::one_turn_wrap(s.phase_c + 0.052359998f);
    for (uint64_t k = 0; k < 19; ++k) {
        const float kf = static_cast<float>(k);
        const float t = kf / 20.0f;
        // A point lies 36 degrees on from the one before, so a full wave spans ten points. The
        // swing grows with distance, from 0.1 at point 0 to 0.9 * 0.3 + 0.1 = 0.37 at point 18.
        const float angle = circle_angle(kf * 0.62831855f + s.phase_a + kBeamPi);
        at(s.wave_a, k) = {step * kf, 0.0f, host::sin_f32(angle) * (t * 0.3f + 0.1f), 1.0f};
    }
    const BeamVec down = host_vec(ctx.hero.gravity_direction);
    // The tip rides on the last point of the first wave, 18/20 of the way to the end point, not on
    // the end point itself. Sparkles, tip light and tip glow all use it.
    s.tip = beam_space_point(start, s.end, down, at(s.wave_a, 18));
    s.tip[3] = 1.0f;
    for (uint64_t k = 0; k < 19; ++k) {
        const float kf = static_cast<float>(k);
        // One draw for each of the 19 points shakes the second wave; the number of draws is part
        // of the seed's sequence.
        const float j = beams_host(ps2_rand_signed(ctx.seed, ps2::kZero, beams_word(0.2f)));
        const float s1 = circle_angle(s.phase_b + kf * 0.99483764f + kBeamPi);
        const float s2 = circle_angle(s.phase_c + kf * 0.20943999f + kBeamPi);
        // The second wave winds round the axis: 0.3 wide sideways, while its height of up to 0.5
        // swells and shrinks with the slower phase_c.
        at(s.wave_b, k) = {step * kf, host::cos_f32(s1) * 0.3f, host::sin_f32(s1) * (host::sin_f32(s2) * 0.5f) + j,
                           1.0f};
    }
    beam_sparkles(ctx, s);
    // Bit 0 asks for a light at the start and bit 1 for one at the tip. A claim clears both, so an
    // owner that wants lights must set them after claiming.
    if ((s.light_flags & 1u) != 0) beam_light(ctx, s.light_start, {start[0], start[1], start[2] - 0.25f});
    if ((s.light_flags & 2u) != 0) beam_light(ctx, s.light_tip, {s.tip[0], s.tip[1], s.tip[2] + 0.5f});
    // Marks the pose as used up. Only a refresh before the next manager update lifts this mark and
    // saves the slot.
    s.state = beam_state::kStepped;
}

void queue_beam_hooks(ServicesContext& ctx, uint64_t row) {
    const std::optional<uint16_t> record = unit_record_at(0, kBeamsHookAddress);
    if (!record) return;
    // The record goes in the upper 16 bits and the kind of call in the lower ones, so both calls
    // name the same record.
    const uint32_t code = uint32_t{*record} << 16;
    deferred_push(ctx.game.deferred, deferred_call_of(code + deferred_kind::kFrameHook, row));
    deferred_push(ctx.game.deferred, deferred_call_of(code | deferred_kind::kBatches, row));
}

}  // namespace

std::optional<uint32_t> beam_sparkle(ServicesContext& ctx, const BeamVec& where, const BeamVec& velocity,
                                     uint32_t reference) {
    // The count goes up before the checks, so a sparkle is counted even when there is no particle
    // system or the spawn fails.
    particle_type_count(ctx.game, kSparkleType);
    if (ctx.particles == nullptr) return std::nullopt;
    const auto [ok, slot] =
        particle_type69_spawn(*ctx.particles, ctx.seed, console_vec(where), console_vec(velocity), 127, reference);
    if (!ok) {
        particle_spawn_failed(ctx.game);
        return std::nullopt;
    }
    return slot;
}

// Spawns with zero velocity, then overwrites size, life and colour of the new particle. A failed
// spawn leaves nothing to change.
void beam_still_sparkle(ServicesContext& ctx, const BeamVec& where, uint32_t reference, uint16_t mode) {
    const std::optional<uint32_t> slot = beam_sparkle(ctx, where, {}, reference);
    if (!slot) return;
    ParticleSystem& ps = *ctx.particles;
    Particle& p = at(ps.particles, *slot);
    const int32_t life = scaled_frame_count(ps, 4);
    p.set_u32(12, std::bit_cast<uint32_t>(kSparkleSize));
    p.set_frames(wrapping_cast<int16_t>(life));
    p.set_u32(spark69::kRgb, kSparkleRgb);
    // Must match the frame count set above: a life of 4 frames stores 0.25. A mode of 0 leaves
    // what the spawn wrote.
    p.set_u32(spark69::kInverseLife, std::bit_cast<uint32_t>(1.0f / static_cast<float>(life)));
    if (mode != 0) p.set_u16(spark69::kMode, mode);
}

std::optional<uint64_t> beam_slot_owned(const GameState& game, uint64_t row) {
    for (uint64_t i = 0; i < 3; ++i) {
        const BeamSlot& s = at(game.beam_records.slots, i);
        if (static_cast<uint32_t>(s.in_use) == 1 && s.owner == row) return i;
    }
    return std::nullopt;
}

// A second claim by the same row returns true and resets nothing, so a running beam keeps its
// phases. False means that all three slots are taken. Pose, end and tip still hold old values
// after a claim, and the manager does not step the slot until a refresh fills in the first two.
bool beam_slot_claim(ServicesContext& ctx, uint64_t row) {
    if (beam_slot_owned(ctx.game, row)) return true;
    for (BeamSlot& s : ctx.game.beam_records.slots) {
        if (s.in_use != 0) continue;
        s.in_use = 1;
        s.owner = row;
        s.light_start = kNoBeamLight;
        s.light_tip = kNoBeamLight;
        s.state = beam_state::kClaimed;
        s.phase_a = s.phase_b = s.phase_c = 0.0f;
        s.light_flags = 0;
        s.style = 0;
        s.scroll = 0.0f;
        return true;
    }
    return false;
}

// Also gives back the slot's lights; a row that owns no slot changes nothing.
void beam_slot_release(ServicesContext& ctx, uint64_t row) {
    const std::optional<uint64_t> owned = beam_slot_owned(ctx.game, row);
    if (owned) free_slot(ctx.game, at(ctx.game.beam_records.slots, *owned));
}

void beam_slot_refresh(ServicesContext& ctx, uint64_t row, const std::array<BeamVec, 4>& pose, const BeamVec& end) {
    const std::optional<uint64_t> owned = beam_slot_owned(ctx.game, row);
    if (!owned) return;
    BeamSlot& s = at(ctx.game.beam_records.slots, *owned);
    // A first refresh after a claim leads to kFirstFrame, which makes the step lay out the point
    // lists. A slot already waiting for its step keeps its state, so a second refresh merely
    // replaces pose and end.
    if (s.state == beam_state::kStepped) s.state = beam_state::kRefreshed;
    else if (s.state == beam_state::kClaimed) s.state = beam_state::kFirstFrame;
    s.pose = pose;
    s.end = end;
}

BeamVec beam_space_point(const BeamVec& start, const BeamVec& end, const BeamVec& down, const BeamVec& point) {
    const BeamVec d = sub3(end, start);
    const BeamVec u = normalised(d);
    // Side axis s is square to beam and gravity, and w = u x s points against gravity. With start
    // at 0, end (10, 0, 0) and down (0, 0, -1), s is (0, 1, 0) and w is (0, 0, 1), so point (9, 0,
    // 0.37) stays (9, 0, 0.37). For a beam parallel to down, s and w are zero and the points fall
    // on the line.
    const BeamVec s = normalised(cross3(u, down));
    const BeamVec w = cross3(u, s);
    BeamVec out{};
    for (uint64_t k = 0; k < 3; ++k)
        at(out, k) = at(start, k) + point[0] * at(u, k) + point[1] * at(s, k) + point[2] * at(w, k);
    out[3] = start[3];
    return out;
}

void vuduza_beams_update(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    auto& slots = ctx.game.beam_records.slots;
    // The first update only empties the slots and sets up the manager; stepping starts with the
    // next one.
    if (m.state == 0) {
        for (BeamSlot& s : slots) {
            s.state = beam_state::kFree;
            s.in_use = 0;
        }
        m.activation_distance = 255;
        m.state = 1;
        return;
    }
    if (m.state != 1) return;
    uint32_t stepped = 0;
    for (BeamSlot& s : slots) {
        switch (s.state) {
            // Still stepped means no refresh came since the last update, so the beam ends here.
            // Claimed slots fall to the default case and wait for a refresh or a release.
            case beam_state::kStepped: free_slot(ctx.game, s); break;
            case beam_state::kFirstFrame:
            case beam_state::kRefreshed:
                step_slot(ctx, s);
                ++stepped;
                break;
            default: break;
        }
    }
    if (stepped != 0) queue_beam_hooks(ctx, row);
}

// Builds the same axes as beam_space_point when given the same third vector. Both callers pass the
// gravity direction, also where it is named up, so the ribbon meets the tip.
BeamFrame beam_frame(const BeamVec& start, const BeamVec& end, const BeamVec& up) {
    const BeamVec u = normalised(sub3(end, start));
    const BeamVec s = normalised(cross3(u, up));
    const BeamVec w = cross3(u, s);
    BeamFrame f;
    f.rows[0] = {u[0], u[1], u[2], 0.0f};
    f.rows[1] = {s[0], s[1], s[2], 0.0f};
    f.rows[2] = {w[0], w[1], w[2], 0.0f};
    f.rows[3] = {start[0], start[1], start[2], 1.0f};
    return f;
}

namespace {

BeamVec frame_point(const BeamFrame& f, const BeamVec& p) {
    BeamVec out{};
    for (uint64_t k = 0; k < 3; ++k)
        at(out, k) = p[0] * at(f.rows[0], k) + p[1] * at(f.rows[1], k) + p[2] * at(f.rows[2], k) + at(f.rows[3], k);
    return out;
}

std::array<float, 3> corner(const std::array<float, 12>& c, uint64_t which) {
    return {at(c, 3 * which), at(c, 3 * which + 1), at(c, 3 * which + 2)};
}

}  // namespace

// Corners 0 and 1 lie w to either side of point i and serve the core; 2 and 3 lie twice as far out
// and serve the glow. The direction comes from point i + 1, so i may be at most the last index
// less one.
std::array<float, 12> beam_segment_corners(const BeamFrame& frame, const BeamPoints& points, uint64_t i, float w,
                                           const BeamVec& facing) {
    const BeamVec p = frame_point(frame, at(points, i));
    const BeamVec q = frame_point(frame, at(points, strict_add(i, uint64_t{1})));
    const BeamVec t = normalised(sub3(q, p));
    const BeamVec a = sub3(facing, p);
    // Square to both the segment and the line to the facing point, so the ribbon turns its flat
    // side there. If that point lies on the segment's line, b is zero and the width vanishes.
    const BeamVec b = normalised(cross3(t, a));
    const float w2 = 2.0f * w;
    std::array<float, 12> c{};
    for (uint64_t k = 0; k < 3; ++k) {
        at(c, k) = at(p, k) + w * at(b, k);
        at(c, 3 + k) = at(p, k) - w * at(b, k);
        at(c, 6 + k) = at(p, k) + w2 * at(b, k);
        at(c, 9 + k) = at(p, k) - w2 * at(b, k);
    }
    return c;
}

std::array<FxPrimBatch, 2> beam_strip(float scroll, const BeamFrame& frame, const BeamPoints& points,
                                      const BeamVec& facing, uint64_t core_texture, uint64_t glow_texture,
                                      uint32_t core_alpha, uint32_t glow_alpha, bool narrow) {
    const float e = narrow ? 0.3f : 0.6f;
    const uint32_t core_colour = (core_alpha << 24) | 0x7F7F7Fu;
    const uint32_t glow_colour = (glow_alpha << 24) | 0x7F4040u;
    std::array<FxPrimBatch, 2> out;
    out[0].texture = core_texture;
    out[1].texture = glow_texture;
    for (FxPrimBatch& b : out) {
        b.flag_a = 1;
        b.flag_b = 0;
        b.prims.reserve(18);
    }
    std::array<float, 12> near = beam_segment_corners(frame, points, 0, e, facing);
    for (uint64_t i = 1; i <= 18; ++i) {
        float w = e;
        if (i >= 2) {
            const float t = static_cast<float>(i - 1) / 20.0f;
            // Narrows quickly at first, then slowly, toward 0.05. With e = 0.6, i = 2 gives t =
            // 0.05 and a width of about 0.546, and i = 18 gives t = 0.85 and about 0.062.
            w = (2.0f * t - t * t) * (0.05f - e) + e;
        }
        const std::array<float, 12> far = beam_segment_corners(frame, points, i, w, facing);
        FxPrim core;
        core.corners = {corner(near, 0), corner(near, 1), corner(far, 0), corner(far, 1)};
        core.uv = {{{scroll, 0.0f}, {scroll, 1.0f}, {1.0f + scroll, 0.0f}, {1.0f + scroll, 1.0f}}};
        // Alpha 0 on the near edge of the first quad fades the beam in at its start; the glow does
        // the same below.
        const uint32_t core_near = i == 1 ? 0x00FFFFFFu : core_colour;
        core.colours = {core_near, core_near, core_colour, core_colour};
        FxPrim glow;
        glow.corners = {corner(near, 2), corner(near, 3), corner(far, 2), corner(far, 3)};
        glow.uv = {{{1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {0.0f, 1.0f}}};
        const uint32_t glow_near = i == 1 ? 0x007F4040u : glow_colour;
        glow.colours = {glow_near, glow_near, glow_colour, glow_colour};
        out[0].prims.push_back(core);
        out[1].prims.push_back(glow);
        // The far edge becomes the next near edge, so neighbouring quads share corners and leave
        // no gap.
        near = far;
    }
    return out;
}

namespace {

FxPrimBatch one_quad(const FxPrim& q, uint8_t mode) {
    FxPrimBatch b;
    b.prims.push_back(q);
    b.texture = 11;
    b.flag_a = mode;
    b.flag_b = 0;
    return b;
}

// A texture of the manager's block: the word + 40, 0 below 1.
uint64_t beam_texture(const MobyArray& table, uint64_t row, uint64_t offset) {
    // The word is signed and widened before the addition, so it cannot overflow: 2 gives 42, and
    // -40 gives 0.
    const int64_t v = int64_t{wrapping_cast<int32_t>(pvar_read_u32(table, row, offset))} + 40;
    return v < 1 ? 0 : static_cast<uint64_t>(v);
}

}  // namespace

void vuduza_beams_frame_hook(ServicesContext& ctx, uint64_t row) {
    // Two texture words are read at 0 and 4, so the block needs 8 bytes. On this return the
    // earlier batches stay as they are.
    if (row >= ctx.table.size() || ctx.table[row].pvars.size() < 8) return;
    const uint64_t glow_texture = beam_texture(ctx.table, row, 0);
    const uint64_t core_texture = beam_texture(ctx.table, row, 4);
    const float scroll_step = ctx.particles != nullptr ? 0.2f * beams_host(ctx.particles->time_scale) : 0.2f;
    const BeamVec facing = host_vec(ctx.view_position);  // the context's hero point
    const BeamVec up = host_vec(ctx.hero.gravity_direction);
    // A square of half size `size` about `centre` + `offset`, facing the hero point.
    const auto glow_quad = [&](const BeamVec& centre, float size, const BeamVec& offset, uint32_t colour) {
        FxPrim q;
        billboard_quad(q, beam_xyz(centre), beam_xyz(facing), beam_xyz(up), size, beam_xyz(offset), colour);
        return q;
    };
    std::vector<FxPrimBatch> list;
    for (BeamSlot& s : ctx.game.beam_records.slots) {
        if (static_cast<uint32_t>(s.in_use) != 1 || s.state < beam_state::kFirstFrame) continue;
        s.scroll = s.scroll - scroll_step;
        // Eight is a whole number of texture repeats, so the wrap does not show: -8.1 becomes
        // -0.1.
        if (s.scroll <= -8.0f) s.scroll = s.scroll + 8.0f;
        const BeamVec& start = s.pose[3];
        uint32_t& seed = ctx.seed;
        const float o = beams_host(ps2_rand_float(seed, beams_word(0.3f), beams_word(0.325f)));
        BeamVec jitter{};
        // One offset is drawn for both ends, so the two bright inner squares shake together while
        // the squares three times their size stay centred.
        for (uint64_t k = 0; k < 3; ++k) at(jitter, k) = beams_host(ps2_rand_signed(seed, ps2::kZero, beams_word(0.05f)));
        const float e = beams_host(ps2_rand_float(seed, beams_word(0.2f), beams_word(0.225f)));
        const BeamVec none{};
        list.push_back(one_quad(glow_quad(start, o, jitter, 0xFFFFFFFFu), 0));
        list.push_back(one_quad(glow_quad(start, 3.0f * o, none, 0x607F4040u), 1));
        list.push_back(one_quad(glow_quad(s.tip, e, jitter, 0xFFFFFFFFu), 0));
        list.push_back(one_quad(glow_quad(s.tip, 3.0f * e, none, 0x607F4040u), 1));
        const BeamFrame frame = beam_frame(start, s.end, up);
        // The owner's row is checked against the table before its class is read; a row outside it
        // gives the wide beam.
        const bool narrow = s.owner < ctx.table.size() && ctx.table[s.owner].class_id == kNarrowBeamClass;
        const auto ribbon = [&](const BeamPoints& points, uint32_t core_alpha, uint32_t glow_alpha) {
            auto strips = beam_strip(s.scroll, frame, points, facing, core_texture, glow_texture, core_alpha,
                                     glow_alpha, narrow);
            list.push_back(std::move(strips[0]));
            list.push_back(std::move(strips[1]));
        };
        // The smooth first wave is drawn strongly and the shaken second one faintly. With the four
        // squares this makes eight batches for a slot.
        ribbon(s.wave_a, 128, 64);
        ribbon(s.wave_b, 48, 16);
    }
    // Replaces the whole list, so with no slot to draw the old beams disappear.
    ctx.game.beam_records.batches = std::move(list);
}

}  // namespace qz::game
