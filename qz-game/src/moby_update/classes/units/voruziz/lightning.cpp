// Level 14's sky lightning (see lightning.hpp).
#include "qz-game/src/moby_update/classes/units/voruziz/lightning.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/fx.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace lt_st = voruziz_lightning_state;
using host_words::f;
using host_words::h;
using LtVec = std::array<float, 3>;

constexpr float kLightningPi = 3.14159265f;
constexpr float kLightningSkyHeight = 350.0f;
// A tenth of pi in radians, so the flicker's sine runs through one turn in about 20 ticks.
constexpr float kLightningFlickerStep = 0.31415927f;
constexpr float kLightningFlickerTurn = 6.2831855f;
// 80 degrees: below a right angle, so the cosine stays positive and each branch step still leads
// down the bolt.
constexpr float kLightningBranchLimit = 1.3962634f;
constexpr uint32_t kLightningFlowAsk = 0x0104, kLightningFlowGo = 0x0004;
constexpr uint64_t kLightningCandidates = 5;
constexpr uint64_t kLightningCoreTexture = 45, kLightningHaloTexture = 44;

int32_t lt_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

LtVec lt_sub(const LtVec& a, const LtVec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
LtVec lt_add(const LtVec& a, const LtVec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
LtVec lt_scale(const LtVec& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
LtVec lt_cross(const LtVec& a, const LtVec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float lt_length(const LtVec& a) { return host::sqrt_f32(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }
// A zero vector stays zero.
LtVec lt_normalise(const LtVec& a) {
    const float l = lt_length(a);
    return l == 0.0f ? LtVec{} : lt_scale(a, 1.0f / l);
}
LtVec lt_xyz(const std::array<float, 4>& p) { return {p[0], p[1], p[2]}; }

// The bolt's axes: f down the bolt from the sky point E, then h and o.
struct LightningFrame {
    LtVec e, f, o;
    // x is the distance down the bolt and z the sideways offset, so the bolt and its branches lie
    // in one plane through E.
    LtVec at(float x, float z) const { return lt_add(e, lt_add(lt_scale(f, x), lt_scale(o, z))); }
};

// Rebuilt from the two end points at each use, so moving the strike point swings the whole bolt
// about the sky point. For a bolt straight down, f is (0, 0, -1), h is (0, 1, 0) and o is (1, 0,
// 0).
LightningFrame lt_frame(const LightningRecord& l) {
    const LtVec e = lt_xyz(l.sky_point);
    const LtVec down = lt_normalise(lt_sub(lt_xyz(l.strike_point), e));
    const LtVec side = lt_normalise(lt_cross({1.0f, 0.0f, 0.0f}, down));
    return {e, down, lt_cross(down, side)};
}

// The sum is taken in 32 bits and capped at m before narrowing, so an age settles at m and cannot
// overflow.
int16_t lt_grown(int16_t age, int32_t m) { return static_cast<int16_t>(std::min<int32_t>(int32_t{age} + 1, m)); }

// The first five points of the spline in view; the strike and sky points
// move to one of them.
void lt_choose_point(ServicesContext& ctx, uint64_t row, LightningRecord& l) {
    const MobyRecord& m = ctx.table[row];
    if (m.pvars.size() < 4 || ctx.view == nullptr) return;
    const int32_t index = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, row, voruziz_lightning_pvar::kSpline));
    if (index < 0 || static_cast<uint64_t>(index) >= ctx.game.path_table.size()) return;
    std::vector<Ps2Vec> candidates;
    for (const Ps2Vec& p : at(ctx.game.path_table, static_cast<uint64_t>(index))) {
        if (candidates.size() == kLightningCandidates) break;
        // The test sphere has radius 10 and its centre 10 above the point, so it rests on the
        // point.
        const Ps2Vec sphere{p.x, p.y, f(h(p.z) + 10.0f), f(10.0f)};
        if (!sphere_outside_view(*ctx.view, f(255.0f), sphere)) candidates.push_back(p);
    }
    if (candidates.empty()) return;
    const int32_t c = ps2_randi(ctx.seed, static_cast<int32_t>(candidates.size()));
    const Ps2Vec& p = at(candidates, static_cast<uint64_t>(std::max(c, 0)));
    // Separate statements fix the order of the two draws; swapping them would change the result
    // for a given seed.
    const float dx = h(ps2_rand_signed(ctx.seed, f(0.0f), f(20.0f)));
    const float dy = h(ps2_rand_signed(ctx.seed, f(0.0f), f(20.0f)));
    l.strike_point = {h(p.x), h(p.y), h(p.z), 1.0f};
    l.sky_point = {h(p.x) + dx, h(p.y) + dy, kLightningSkyHeight, 1.0f};
    // The row moves to the strike point as well, since the thunder is later played for this row.
    ctx.table[row].position = {p.x, p.y, p.z, f(1.0f)};
}

// Fills the shared record with a new bolt, and needs the sky and strike points already chosen
// because the segment length is a fortieth of their distance. m is the number of ticks a point
// takes to brighten fully.
void lt_generate(ServicesContext& ctx, uint64_t row, LightningRecord& l, int32_t m) {
    const float seg = lt_length(lt_sub(lt_xyz(l.sky_point), lt_xyz(l.strike_point))) / 40.0f;
    std::vector<std::array<float, 4>> points(kVoruzizLightningPoints);
    std::vector<int16_t> ages(kVoruzizLightningPoints);
    float g = -1.0f;
    for (uint64_t i = 0; i < kVoruzizLightningPoints; ++i) {
        float z = 0.0f;
        if (i <= 38) {
            // The sideways offset is a random walk held within 8 either way; points from 39 on
            // stay on the axis so that the bolt ends at the strike point.
            g = std::clamp(g + h(ps2_rand_signed(ctx.seed, f(0.0f), f(3.0f))), -8.0f, 8.0f);
            z = g;
        }
        at(points, i) = {static_cast<float>(i) * seg, 0.0f, z, 1.0f};
        // Ages start at zero or below and fall with the distance from the sky, so the bolt lights
        // up from the top down. With m = 10, point 20 starts at -5 and takes five ticks to reach 0
        // and fifteen to reach full alpha.
        at(ages, i) = saturating_cast<int16_t>(static_cast<float>(i) / -40.0f * static_cast<float>(m) + 0.0f);
    }
    // Point 38 becomes the midpoint of its neighbours, which softens the jump from the wandering
    // offset of point 37 to the axis at point 39.
    for (uint64_t k = 0; k < 4; ++k) points[38][k] = points[37][k] + (points[39][k] - points[37][k]) * 0.5f;
    const int32_t life = lt_frames(ctx, static_cast<int32_t>(rand_field15(rand_next(ctx.seed)) % 35 + 56));
    float side = rand_bit16(rand_next(ctx.seed)) ? 1.0f : -1.0f;
    for (uint64_t k = 0; k < 3; ++k) {
        // Starts run from 5 to 22, so the last step of a branch reads age 22 + 15 = 37, still
        // inside the list.
        const int32_t start = static_cast<int32_t>(rand_field15(rand_next(ctx.seed)) % 18 + 5);
        const uint64_t s = static_cast<uint64_t>(start);
        l.branch_starts[k] = start;
        // A branch takes the ages of the bolt points level with it, so it lights up in step with
        // the bolt.
        l.branch_ages[k][0] = at(ages, s);
        float len = h(ps2_rand_float(ctx.seed, f(1.0f), f(10.0f)));
        float a = h(ps2_rand_float(ctx.seed, f(0.52359879f), f(kLightningBranchLimit))) * side;
        l.branch_offsets[k][0] = {host::cos_f32(a) * len, host::sin_f32(a) * len};
        // Successive branches leave on opposite sides of the bolt.
        side = -side;
        for (uint64_t j = 1; j < 16; ++j) {
            len = h(ps2_rand_float(ctx.seed, f(1.0f), f(10.0f)));
            const float d = h(ps2_rand_signed(ctx.seed, f(0.0f), f(40.0f))) * 0.017453292f;
            float b = wrap_angle(a + d);
            // A turn that would pass 80 degrees or cross to the other side of the bolt is made the
            // other way instead. From 60 degrees a turn of +30 would give 90, so the step takes
            // 30.
            if (std::abs(b) > kLightningBranchLimit || (a > 0.0f && b < 0.0f) || (a < 0.0f && b > 0.0f))
                b = wrap_angle(a - d);
            at(l.branch_offsets[k], j) = {host::cos_f32(b) * len, host::sin_f32(b) * len};
            at(l.branch_ages[k], j) = at(ages, s + j);
            a = b;
        }
    }
    l.thunder_pending = 1;
    l.fade = 0;
    l.strike_active = 1;
    l.flicker_sum = 0.0f;
    l.bolt_valid = 1;
    l.bolt_owner = row;
    l.bolt_points = std::move(points);
    l.bolt_ages = std::move(ages);
    l.bolt_countdown = life;
    l.bolt_life = life;
    // The fade is spread over the life left after the first m ticks: with a life of 76 and m = 10,
    // each tick adds 1/66.
    l.fade_step = 1.0f / static_cast<float>(life - m);
}

// Three bursts of glowing particles at the strike point, which wanders.
void lt_sparks(ServicesContext& ctx, LightningRecord& l) {
    const Ps2Float life = formats::ps2_int_to_float(lt_frames(ctx, 60));
    for (int burst = 0; burst < 3; ++burst) {
        const float s = h(ps2_rand_float(ctx.seed, f(5.0f), f(20.0f)));
        const uint32_t first = rand_next(ctx.seed), second = rand_next(ctx.seed);
        // Twelve random bits become a heading from -pi to just under pi.
        const float a = (static_cast<float>((second >> 16) & 0xFFFu) - 2048.0f) * (kLightningPi / 2048.0f);
        const float el = h(ps2_rand_float(ctx.seed, f(0.34906584f), f(1.5358897f)));
        const float sp = h(ps2_rand_float(ctx.seed, f(0.05f), f(0.5f)));
        for (uint64_t k = 0; k < 3; ++k) at(l.strike_point, k) += h(ps2_rand_signed(ctx.seed, f(0.0f), f(0.15f)));
        const std::array<Ps2Float, 3> v{f(host::cos_f32(a) * sp * host::cos_f32(el)),
                                        f(host::sin_f32(a) * sp * host::cos_f32(el)), f(host::sin_f32(el) * sp)};
        const Ps2Vec at_{f(l.strike_point[0]), f(l.strike_point[1]), f(l.strike_point[2]), f(l.strike_point[3])};
        const bool plus = rand_bit16(first);
        // Each burst is a pair with the same place and velocity: a tinted particle and a second
        // one at 0.7 of its size, with the values 1 and 255 swapped between them.
        spawn_particle_type53(ctx, f(0.1f * s), f(s), f(0.009f), at_, life, 0x7F7F2020u, 0, plus ? 1u : 255u, v);
        spawn_particle_type53(ctx, f(0.07f * s), f(0.7f * s), f(0.009f), at_, life, 0x7F7F7F7Fu, 1, plus ? 255u : 1u,
                              v);
    }
}

// One tick of the bolt: ages grow, the lower end straightens, and after the first m ticks the
// fade, thunder and sparks begin.
void lt_step(ServicesContext& ctx, uint64_t row, LightningRecord& l, int32_t m) {
    // Stops at zero; the update reads zero as the end of the strike.
    l.bolt_countdown = std::max(l.bolt_countdown, 1) - 1;
    for (uint64_t i = 0; i < l.bolt_ages.size(); ++i) at(l.bolt_ages, i) = lt_grown(at(l.bolt_ages, i), m);
    for (uint64_t i = 35; i < kVoruzizLightningPoints && i < l.bolt_points.size(); ++i) {
        float& z = at(l.bolt_points, i)[2];
        // Pulls the lower points toward the axis a little more each tick: point 35 is untouched,
        // while point 37 loses 0.4 of its offset every time.
        z = z + static_cast<float>(i - 35) / 5.0f * (0.0f - z);
    }
    for (std::array<int16_t, 16>& branch : l.branch_ages)
        for (int16_t& a : branch) a = lt_grown(a, m);
    // While the bolt is still growing there is no fade, thunder or spark. With a life of 76 and m
    // = 10 this holds for countdowns 75 to 66.
    if (l.bolt_countdown >= l.bolt_life - m) {
        l.fade = 0;
        return;
    }
    int16_t flicker = 0;
    // Only bolts that live longer than 60 scaled frames flicker, and only for one turn of the
    // sine.
    if (lt_frames(ctx, 60) < l.bolt_life && l.flicker_sum < kLightningFlickerTurn) {
        flicker = saturating_cast<int16_t>(host::sin_f32(l.flicker_angle) * 128.0f);
        l.flicker_angle = wrap_angle(l.flicker_angle + kLightningFlickerStep);
        l.flicker_sum += kLightningFlickerStep;
    }
    l.flicker_value = flicker;
    const int32_t v =
        saturating_cast<int32_t>(255.0f - static_cast<float>(l.bolt_countdown) * l.fade_step * 255.0f);
    // The sum wraps to a byte, so a negative flicker larger than v gives a strong fade: 3 - 100
    // becomes 159 and the bolt dims sharply for that tick.
    l.fade = wrapping_cast<uint8_t>(int64_t{v} + int64_t{flicker});
    // The flag is set once per bolt, so the thunder sounds on the first tick after the growth and
    // not again.
    if (l.thunder_pending != 0) {
        l.thunder_pending = 0;
        moby_play_sound(ctx, 0, 0, row);
    }
    if (l.fade < 50) lt_sparks(ctx, l);
}

// The alpha of a point or branch step of age g.
int32_t lt_alpha(int16_t g, int32_t m, uint8_t fade) {
    const int32_t a = saturating_cast<int32_t>(static_cast<float>(g) / static_cast<float>(m) * 255.0f);
    // A negative age gives a negative alpha, which the clamp turns into 0 and so hides points not
    // yet reached. Age 5 of 10 gives 127, and a fade of 50 leaves 77. The subtraction is done in
    // 64 bits because the saturated value may already be the smallest int32.
    return std::clamp(static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} - fade, INT32_MIN, INT32_MAX)), 0, 255);
}

struct LightningEdge {
    LtVec core_plus, core_minus, halo_plus, halo_minus;
    int32_t alpha = 0;
};

// One cross-section of the ribbon; the halo is four times as wide as the core.
LightningEdge lt_edge(const LtVec& p, const LtVec& across, float w, int32_t alpha) {
    return {lt_add(p, lt_scale(across, w)), lt_sub(p, lt_scale(across, w)), lt_add(p, lt_scale(across, 4.0f * w)),
            lt_sub(p, lt_scale(across, 4.0f * w)), alpha};
}

uint32_t lt_core_colour(int32_t alpha) { return static_cast<uint32_t>(alpha) << 24 | 0x7F7F7Fu; }
// The halo has half the core's alpha. The mask drops the odd bit of alpha, which would otherwise
// spill into the top of the blue byte.
uint32_t lt_halo_colour(int32_t alpha) { return ((static_cast<uint32_t>(alpha) << 23) & 0x7F000000u) | 0x7F4040u; }

// Joins two cross-sections with one core quad and one halo quad. Corners, uvs and colours share
// one order, both edges of a and then both of b, so each end keeps its own alpha.
void lt_join(FxPrimBatch& core, FxPrimBatch& halo, const LightningEdge& a, const LightningEdge& b) {
    constexpr std::array<std::array<float, 2>, 4> kUv{{{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}}};
    FxPrim c;
    c.uv = kUv;
    c.corners = {a.core_plus, a.core_minus, b.core_plus, b.core_minus};
    c.colours = {lt_core_colour(a.alpha), lt_core_colour(a.alpha), lt_core_colour(b.alpha), lt_core_colour(b.alpha)};
    core.prims.push_back(c);
    FxPrim o;
    o.uv = kUv;
    o.corners = {a.halo_plus, a.halo_minus, b.halo_plus, b.halo_minus};
    o.colours = {lt_halo_colour(a.alpha), lt_halo_colour(a.alpha), lt_halo_colour(b.alpha), lt_halo_colour(b.alpha)};
    halo.prims.push_back(o);
}

// The half-width falls from 5 at the sky (t = 0) through 1.625 halfway to 0.5 at t = 1, fastest
// near the top.
float lt_taper(float t) { return 5.0f - 4.5f * (2.0f * t - t * t); }

}  // namespace

void voruziz_lightning_strike(ServicesContext& ctx, uint64_t row) {
    LightningRecord& l = ctx.game.lightning_records.record;
    const int32_t m = lt_frames(ctx, 10);
    // Generated once per strike; later ticks find strike_active set and only step the bolt.
    if (l.strike_active == 0) lt_generate(ctx, row, l, m);
    // The record holds a single bolt, so only the row that made it may step and queue it.
    if (l.bolt_valid == 0 || l.bolt_owner != row) return;
    lt_step(ctx, row, l, m);
    const std::optional<uint16_t> record = unit_record_at(14, kVoruzizLightningHookAddress);
    if (!record) return;
    const uint32_t code = uint32_t{*record} << 16;
    // The frame hook builds the batches in the record, so its call is pushed ahead of the one for
    // the batches.
    deferred_push(ctx.game.deferred, deferred_call_of(code | deferred_kind::kFrameHook, row));
    deferred_push(ctx.game.deferred, deferred_call_of(code | deferred_kind::kBatches, row));
}

void voruziz_lightning_update(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    GameState& g = ctx.game;
    LightningRecord& l = g.lightning_records.record;
    switch (m.state) {
        case lt_st::kStart:
            if (g.current_level == 14) hero_snapshot_refresh(ctx).two_words = {1, 1};
            m.state = lt_st::kWaitFlow;
            m.activation_distance = 255;
            l.strike_active = 0;
            l.strike_timer = 0;
            return;
        case lt_st::kWaitFlow: {
            const bool flagged =
                g.level_bytes.size() > kVoruzizLightningFlag && g.level_bytes[kVoruzizLightningFlag] != 0;
            // The row stays in this state while the flow is busy or the level byte is set; setting
            // the byte below keeps the requests from being sent again.
            if (g.flow_mode != 0 || flagged) return;
            level_request_0(ctx, 0, 0);
            if (g.level_bytes.size() < 128) g.level_bytes.resize(128, 0);
            set_level_byte(g, kVoruzizLightningFlag, 1);
            ctx.table[row].state = lt_st::kWaitPending;
            g.flow_requests.push_back({kLightningFlowAsk, 0, 0});
            return;
        }
        case lt_st::kWaitPending:
            if (g.flow_mode == 2) return;
            m.state = lt_st::kStriking;
            g.flow_requests.push_back({kLightningFlowGo, 0, 0});
            return;
        default: break;
    }
    if (l.strike_timer != 0) {
        l.strike_timer = std::max(l.strike_timer, 1) - 1;
        // The tick that brings the timer to zero falls through and strikes at once.
        if (l.strike_timer != 0) return;
    }
    // Must come before the strike, which measures the new bolt between these points.
    if (l.strike_active == 0) lt_choose_point(ctx, row, l);
    voruziz_lightning_strike(ctx, row);
    // Once the bolt has run out, 180 scaled frames pass before the next strike, and clearing
    // strike_active makes that one choose a new point.
    if (l.bolt_countdown == 0) {
        l.strike_timer = lt_frames(ctx, 180);
        l.strike_active = 0;
    }
}

// Turns the record's bolt into core and halo quads for the current view; it changes only the
// batches, never the bolt.
void voruziz_lightning_frame_hook(ServicesContext& ctx, uint64_t) {
    LightningRecords& records = ctx.game.lightning_records;
    const LightningRecord& l = records.record;
    const Ps2Vec cam = ctx.view_position;
    const LtVec eye{h(fx_finite_word(cam.x)), h(fx_finite_word(cam.y)), h(fx_finite_word(cam.z))};
    const int32_t m = lt_frames(ctx, 10);
    // Without a full bolt the indexing below would run past the lists; the batches are then left
    // as they are.
    if (l.bolt_points.size() < kVoruzizLightningPoints || l.bolt_ages.size() < kVoruzizLightningPoints) return;
    const LightningFrame fr = lt_frame(l);
    FxPrimBatch core{{}, kLightningCoreTexture, 1, 0};
    FxPrimBatch halo{{}, kLightningHaloTexture, 1, 0};
    core.prims.reserve(kVoruzizLightningPrims);
    halo.prims.reserve(kVoruzizLightningPrims);
    const auto main_point = [&](uint64_t j) { return fr.at(at(l.bolt_points, j)[0], at(l.bolt_points, j)[2]); };
    const auto main_edge = [&](const LtVec& p, float w, int32_t alpha) {
        // The ribbon turns about the bolt's axis to face the eye. The cross product is not
        // normalised, so the ribbon narrows as the eye comes into line with the bolt.
        return lt_edge(p, lt_cross(fr.f, lt_normalise(lt_sub(eye, p))), w, alpha);
    };
    LtVec p = main_point(1);
    LightningEdge previous = main_edge(p, 5.0f, lt_alpha(l.bolt_ages[0], m, l.fade));
    for (uint64_t j = 1; j < kVoruzizLightningPoints; ++j) {
        // Past point 38 the position stays put and the alpha is 0, so the bolt ends transparent.
        if (j <= 38) p = main_point(j);
        const int32_t alpha = j <= 38 ? lt_alpha(at(l.bolt_ages, j), m, l.fade) : 0;
        const float w = j == 1 ? 5.0f : lt_taper(static_cast<float>(j - 1) / 40.0f);
        const LightningEdge next = main_edge(p, w, alpha);
        lt_join(core, halo, previous, next);
        previous = next;
    }
    for (uint64_t k = 0; k < 3; ++k) {
        // The clamp keeps the start within the first 40 points, whatever the record holds.
        const uint64_t start = static_cast<uint64_t>(std::clamp(l.branch_starts[k], 0, 39));
        float x = at(l.bolt_points, start)[0], z = at(l.bolt_points, start)[2];
        float half = lt_taper(static_cast<float>(start) / 40.0f) * 0.75f;
        LtVec q = main_point(start);
        // Branches spread along the fixed axis o in the bolt's own plane, so unlike the main
        // ribbon they do not turn to the eye.
        LightningEdge last = lt_edge(q, fr.o, half, lt_alpha(l.branch_ages[k][0], m, l.fade));
        for (uint64_t j = 1; j < 16; ++j) {
            // Offset j - 1 leads from branch point j - 1 to point j, so the positions are running
            // sums from the start point.
            x += at(l.branch_offsets[k], j - 1)[0];
            z += at(l.branch_offsets[k], j - 1)[1];
            // The first segment keeps its width; after that each point narrows by 5 percent, down
            // to about 0.49 of the starting width at point 15.
            if (j >= 2) half *= 0.95f;
            q = fr.at(x, z);
            const LightningEdge next = lt_edge(q, fr.o, half, lt_alpha(at(l.branch_ages[k], j), m, l.fade));
            lt_join(core, halo, last, next);
            last = next;
        }
    }
    // Replaces the batches of the previous frame, so quads do not pile up.
    records.batches = {std::move(core), std::move(halo)};
}

}  // namespace qz::game
