// The fleet's sky (see sky.hpp).
#include "qz-game/src/moby_update/classes/units/fleet/sky.hpp"

#include <array>
#include <cmath>
#include <optional>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"

namespace qz::game {

namespace {

namespace fsk = fleet_sky_pvar;
using host_words::f;
using host_words::h;

constexpr uint32_t kFskLevel = 17;
constexpr uint32_t kFskHookAddress = 0x2f32f0;
constexpr uint32_t kFskMountedState = 50;
constexpr uint16_t kFskShipClass = 1379;
constexpr float kFskPi = 3.1415927f;

struct FskSquare {
    float side;
    uint32_t colour_a, colour_b;  // red in the low byte
    float phase_rate;             // per tick
    float pulse_rate;             // per second
};
// A negative phase rate turns the texture the other way. A pulse rate of 0.1 needs ten seconds, or
// 600 ticks, for one pass from 0 to 1.
constexpr std::array<FskSquare, 5> kFskSquares{{
    {3500.0f, 0x80252525u, 0x80101030u, 0.0008333334f, 0.1f},
    {4000.0f, 0x80202020u, 0x80301010u, -0.0004f, 0.15f},
    {2000.0f, 0x80252525u, 0x80101015u, 0.0005f, 0.26f},
    {3000.0f, 0x80101010u, 0x80151010u, 0.0016666668f, 0.17f},
    {3300.0f, 0x80151515u, 0x80151015u, -0.001f, 0.05f},
}};
// In radians, beyond the wrapped range. fsk_animate takes off one turn per tick, so 100 needs 16
// ticks to come into range; whole turns do not alter the sine and cosine drawn from it.
constexpr std::array<float, 5> kFskStartPhases{0.0f, 25.0f, 50.0f, 75.0f, 100.0f};
// Offsets to either side at the moby's end, so the beams are 40 and 20 wide there. At the far end
// both use the block's kWidthB.
constexpr std::array<float, 2> kFskBeamHalfWidths{20.0f, 10.0f};
constexpr uint32_t kFskBeamColour = 0x807e4931u;
// Corner angles of a square's texture before its phase: 3pi/2, pi, 0, pi/2.
constexpr std::array<float, 4> kFskCornerAngles{4.712389f, kFskPi, 0.0f, 1.5707964f};

// One wrap step: two steps of pi down from pi on (NaN too), two up below -pi.
float fsk_wrap(float a) {
    if (a >= kFskPi || std::isnan(a)) return a - kFskPi - kFskPi;
    if (a < -kFskPi) return a + kFskPi + kFskPi;
    return a;
}

// One step only, enough for the small scroll steps: -0.008 becomes 0.992.
float fsk_unit_wrap(float s) {
    if (s >= 1.0f) return s - 1.0f;
    if (s < 0.0f) return s + 1.0f;
    return s;
}

using FskV3 = std::array<float, 3>;
FskV3 fsk_sub(const FskV3& a, const FskV3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
FskV3 fsk_cross(const FskV3& a, const FskV3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// unit(v) * s, zero for a zero vector.
FskV3 fsk_scaled_unit(const FskV3& v, float s) {
    const float len = host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Avoids dividing by zero; the beam then has no width at that end.
    if (len == 0.0f) return {0.0f, 0.0f, 0.0f};
    return {v[0] / len * s, v[1] / len * s, v[2] / len * s};
}
FskV3 fsk_point(const MobyArray& t, uint64_t row, uint64_t at) {
    const Ps2Vec v = pvar_read_vec4(t, row, at);
    return {h(v.x), h(v.y), h(v.z)};
}

// The hero mounted on the fleet's ship: the ship's status block names it.
bool fsk_flies_ship(const ServicesContext& ctx) {
    if (ctx.hero.state != kFskMountedState) return false;
    const ShipStatus& s = ctx.game.ship_status;
    // The row is checked against the table before its class is read, so a stale row number cannot
    // index past the end.
    return s.active != 0 && s.ship_row < ctx.table.size() && ctx.table[s.ship_row].class_id == kFskShipClass;
}

void fsk_snapshot_value(ServicesContext& ctx, uint64_t row) {
    const int32_t n = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, row, fsk::kMatrix));
    // Only -1 leaves the snapshot alone. Other negative numbers name no matrix and give the
    // default of 10.
    if (n == -1) return;
    float g = 10.0f;
    if (!fsk_flies_ship(ctx) && n >= 0 &&
        point_in_level_cuboid(ctx, n, {h(ctx.hero.position.x), h(ctx.hero.position.y), h(ctx.hero.position.z)}))
        g = 150.0f;
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    s.level_value_flag = 1;
    s.level_value = f(g);
}

// Runs once, in state 0. B lies 230 units from A along the side angle and 730 along the moby's
// heading, with 300 taken off x. With both angles 0 that is x + 660 and the same y.
void fsk_start(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    m.state = 1;
    ctx.game.sky_effects.phases = kFskStartPhases;
    pvar_write_vec4(ctx.table, row, fsk::kPointA, m.position);
    m.activation_distance = 255;
    const float beta = h(pvar_read_word(ctx.table, row, fsk::kSideAngle));
    const float alpha = h(m.rotation.z);
    const Ps2Vec a = m.position;
    const float bx = h(a.x) + (230.0f * host::cos_f32(beta) + 730.0f * host::cos_f32(alpha)) - 300.0f;
    const float by = h(a.y) + 230.0f * host::sin_f32(beta) + 730.0f * host::sin_f32(alpha);
    pvar_write_vec4(ctx.table, row, fsk::kPointB, {f(bx), f(by), a.z, a.w});
}

void fsk_animate(SkyEffects& sky) {
    for (size_t i = 0; i < kFskSquares.size(); ++i) {
        float& q = at(sky.pulses, i);
        float& d = at(sky.directions, i);
        // The pulse runs back and forth between 0 and 1. An overshoot is cut off at the limit and
        // the direction turned, so the colour blend never gets a value outside the range.
        q += d * at(kFskSquares, i).pulse_rate / 60.0f;
        if (q > 1.0f) {
            q = 1.0f;
            d = -1.0f;
        }
        if (q < 0.0f) {
            q = 0.0f;
            d = 1.0f;
        }
        float& t = at(sky.phases, i);
        t = fsk_wrap(t + at(kFskSquares, i).phase_rate);
    }
    // The frame hook takes the same steps off again without wrapping. A value it leaves just below
    // 0 is brought back here on the next tick.
    sky.scroll[0] = fsk_unit_wrap(sky.scroll[0] - 1.0f / 120.0f);
    sky.scroll[1] = fsk_unit_wrap(sky.scroll[1] - 1.0f / 60.0f);
}

// Each beam is a flat strip turned towards the viewer. Both share one axis and differ in their
// width at A and in their scroll.
FxPrimBatch fsk_beams(const MobyArray& t, const GameState& game, uint64_t row) {
    const SkyEffects& sky = game.sky_effects;
    const FskV3 a = fsk_point(t, row, fsk::kPointA), b = fsk_point(t, row, fsk::kPointB);
    const FskV3 eye = sky.viewer;
    const float width_b = h(pvar_read_word(t, row, fsk::kWidthB));
    const FskV3 ab = fsk_sub(a, b);
    FxPrimBatch batch;
    batch.texture = 14;
    batch.flag_a = 1;
    batch.flag_b = 0;
    for (size_t k = 0; k < kFskBeamHalfWidths.size(); ++k) {
        // The cross product of the axis and the line of sight points sideways as the viewer sees
        // it. It is taken at each end separately, because the line of sight differs there.
        const FskV3 wa = fsk_scaled_unit(fsk_cross(ab, fsk_sub(a, eye)), at(kFskBeamHalfWidths, k));
        const FskV3 wb = fsk_scaled_unit(fsk_cross(ab, fsk_sub(b, eye)), width_b);
        FxPrim q;
        for (size_t c = 0; c < 3; ++c) {
            q.corners[0][c] = a[c] - wa[c];
            q.corners[1][c] = a[c] + wa[c];
            q.corners[2][c] = b[c] - wb[c];
            q.corners[3][c] = b[c] + wb[c];
        }
        // Uses the scroll saved by the frame hook before its own step. The texture coordinate
        // spans 16 units from A to B, and the scroll slides it along the beam.
        const float p = at(sky.previous_scroll, k);
        q.uv = {{{p - 8.0f, 0.0f}, {p - 8.0f, 1.0f}, {p + 8.0f, 0.0f}, {p + 8.0f, 1.0f}}};
        q.colours = {kFskBeamColour, kFskBeamColour, kFskBeamColour, kFskBeamColour};
        batch.prims.push_back(q);
    }
    return batch;
}

FxPrimBatch fsk_squares(const MobyArray& t, const GameState& game, uint64_t row) {
    const SkyEffects& sky = game.sky_effects;
    const FskV3 b = fsk_point(t, row, fsk::kPointB);
    // All five squares share this centre, 1000 units further along y than B, and lie flat in the
    // x-z plane.
    const FskV3 c{b[0], b[1] + 1000.0f, b[2]};
    FxPrimBatch batch;
    batch.texture = 47;
    batch.flag_a = 1;
    batch.flag_b = 0;
    for (size_t i = 0; i < kFskSquares.size(); ++i) {
        const FskSquare& sq = at(kFskSquares, i);
        const float hs = sq.side / 2.0f;
        FxPrim q;
        q.corners = {{{c[0] - hs, c[1], c[2] + hs},
                      {c[0] - hs, c[1], c[2] - hs},
                      {c[0] + hs, c[1], c[2] + hs},
                      {c[0] + hs, c[1], c[2] - hs}}};
        for (size_t k = 0; k < 4; ++k) {
            // The corners stay put and only the texture turns about its middle. At phase 0 the
            // first corner has angle 3pi/2, which gives (0, 0.5).
            const float phi = fsk_wrap(at(kFskCornerAngles, k) + at(sky.phases, i));
            at(q.uv, k) = {0.5f * host::sin_f32(phi) + 0.5f, 0.5f * host::cos_f32(phi) + 0.5f};
        }
        // One colour for the whole square: the pulse sets the blend between its two colours.
        const uint32_t colour = rgba_lerp_ps2(f(at(sky.pulses, i)), sq.colour_a, sq.colour_b);
        q.colours = {colour, colour, colour, colour};
        batch.prims.push_back(q);
    }
    return batch;
}

}  // namespace

void fleet_sky_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    (void)t[row];
    pvar_extend(t, row, fsk::kBlock);
    // Comes before the state test, so the level value is already set on the first tick.
    fsk_snapshot_value(ctx, row);
    // The first tick only sets up the points and phases; the hooks are queued from the second tick
    // on.
    if (t[row].state == 0) {
        fsk_start(ctx, row);
        return;
    }
    fsk_animate(ctx.game.sky_effects);
    const std::optional<uint16_t> record = unit_record_at(kFskLevel, kFskHookAddress);
    if (!record) return;
    // The record number fills the upper 16 bits and the kind of hook the lower ones: record 5
    // gives 0x00050000 before the kind is added.
    const uint32_t code = uint32_t{*record} << 16;
    // The frame hook is queued first, and without it the batches are not queued: the beams read
    // the viewer and scroll that it stores.
    if (!deferred_push(ctx.game.deferred, deferred_call_of(code | deferred_kind::kFrameHook, row))) return;
    (void)deferred_push(ctx.game.deferred, deferred_call_of(code | deferred_kind::kBatches, row));
}

void fleet_sky_frame_hook(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < fsk::kBlock) return;
    GameState& g = ctx.game;
    g.unit_range_value = f(kFleetSkyRange);
    // Four bytes into the vector is y, so the far point's y is -8000 whatever fsk_start worked
    // out, and the squares end up at y = -7000.
    pvar_write_f32(t, row, fsk::kPointB + 4, f(-8000.0f));
    const std::array<float, 4> v = vec4_sanitize_ps2(ctx.view_position);
    g.sky_effects.viewer = {v[0], v[1], v[2]};
    SkyEffects& sky = g.sky_effects;
    // Saved before the steps below, as fsk_beams draws from this copy.
    sky.previous_scroll = sky.scroll;
    sky.scroll[0] -= 1.0f / 120.0f;
    sky.scroll[1] -= 1.0f / 60.0f;
}

FxBatches fleet_sky_hook(const MobyArray& table, const GameState& game, uint64_t row) {
    // Checks the row before the block, since reading the block of a missing row would go past the
    // table.
    if (row >= table.size() || table[row].pvars.size() < fsk::kBlock) return {};
    FxBatches out;
    out.push_back(fsk_beams(table, game, row));
    out.push_back(fsk_squares(table, game, row));
    return out;
}

}  // namespace qz::game
