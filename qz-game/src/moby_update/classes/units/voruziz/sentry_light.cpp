// The light of level 14's sentries (see sentry_light.hpp).
#include "qz-game/src/moby_update/classes/units/voruziz/sentry_light.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <compare>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/fx.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/sentry.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"

namespace qz::game {

// Half of the cone's outline as one triangle strip, in beam coordinates: distance along the beam,
// then two offsets across it. A corner that recurs in the strip is a row of its own, so one place
// can carry several alphas (rows 3, 5, 7 and 9 share a position with 0x10, 0x16, 0x20 and 0x26).
// The order matters twice: sl_cone builds its quads from neighbouring rows, and the phases and
// colours of the cone table are matched to the rows by index.
const std::array<SentryConeVertex, kSentryConeVertices> kSentryConeVertexTable = {{
    {3.71458f, -3.68613f, 0.0f, 0.0f, 0x00, 0},  // 0
    {3.61289f, -1.16475f, 0.0f, 0.0f, 0x00, 0},  // 1
    {0.743221f, -0.617193f, 0.0f, 0.0f, 0x00, 0},  // 2
    {0.838738f, -0.432467f, 0.0f, 0.3f, 0x10, 48},  // 3
    {0.003774f, -0.298786f, 0.0f, 0.0f, 0x00, 0},  // 4
    {0.838738f, -0.432467f, 0.0f, 0.3f, 0x16, 48},  // 5
    {-0.000161f, -0.211026f, 0.0f, 1.0f, 0x7F, 0},  // 6
    {0.838738f, -0.432467f, 0.0f, 0.3f, 0x20, 48},  // 7
    {-0.000161f, -0.200697f, 0.06509f, 1.0f, 0x7F, 0},  // 8
    {0.838738f, -0.432467f, 0.0f, 0.3f, 0x26, 48},  // 9
    {0.967502f, -0.443626f, 0.143877f, 0.2f, 0x30, 32},  // 10
    {3.61289f, -1.16475f, 0.0f, 0.0f, 0x00, 0},  // 11
    {0.967502f, -0.443626f, 0.143877f, 0.2f, 0x36, 32},  // 12
    {3.88764f, -1.17672f, 0.381633f, 0.0f, 0x00, 0},  // 13
    {0.967502f, -0.443626f, 0.143877f, 0.2f, 0x40, 32},  // 14
    {3.91253f, -1.00629f, 0.729763f, 0.0f, 0x00, 0},  // 15
    {0.967502f, -0.443626f, 0.143877f, 0.2f, 0x46, 32},  // 16
    {0.975131f, -0.379f, 0.274851f, 0.1f, 0x50, 16},  // 17
    {-0.000161f, -0.200697f, 0.06509f, 1.0f, 0x7F, 0},  // 18
    {0.975131f, -0.379f, 0.274851f, 0.1f, 0x46, 16},  // 19
    {-0.000161f, -0.170723f, 0.123809f, 1.0f, 0x7F, 0},  // 20
    {0.975131f, -0.379f, 0.274851f, 0.1f, 0x40, 16},  // 21
    {-0.000161f, -0.124038f, 0.170408f, 1.0f, 0x7F, 0},  // 22
    {0.975131f, -0.379f, 0.274851f, 0.1f, 0x36, 16},  // 23
    {0.97663f, -0.275592f, 0.37862f, 0.2f, 0x30, 32},  // 24
    {3.91253f, -1.00629f, 0.729763f, 0.0f, 0x00, 0},  // 25
    {0.97663f, -0.275592f, 0.37862f, 0.2f, 0x26, 32},  // 26
    {3.82783f, -0.71797f, 0.986377f, 0.0f, 0x00, 0},  // 27
    {0.97663f, -0.275592f, 0.37862f, 0.2f, 0x20, 32},  // 28
    {3.58149f, -0.357366f, 1.09783f, 0.0f, 0x00, 0},  // 29
    {0.97663f, -0.275592f, 0.37862f, 0.2f, 0x16, 32},  // 30
    {0.772205f, -0.128213f, 0.393869f, 0.3f, 0x10, 48},  // 31
    {-0.000161f, -0.124038f, 0.170408f, 1.0f, 0x7F, 0},  // 32
    {0.772205f, -0.128213f, 0.393869f, 0.3f, 0x16, 48},  // 33
    {-0.000161f, -0.065211f, 0.200327f, 1.0f, 0x7F, 0},  // 34
    {0.772205f, -0.128213f, 0.393869f, 0.3f, 0x20, 48},  // 35
    {-0.000161f, 0.0f, 0.210636f, 1.0f, 0x7F, 0},  // 36
    {0.772205f, -0.128213f, 0.393869f, 0.3f, 0x26, 48},  // 37
    {0.634602f, 0.0f, 0.377883f, 0.4f, 0x30, 64},  // 38
    {3.58149f, -0.357366f, 1.09783f, 0.0f, 0x00, 0},  // 39
    {0.634602f, 0.0f, 0.377883f, 0.4f, 0x36, 64},  // 40
    {3.28088f, 0.0f, 1.07512f, 0.0f, 0x00, 0},  // 41
    {0.634602f, 0.0f, 0.377883f, 0.4f, 0x40, 64},  // 42
    {3.29512f, 0.334007f, 1.02607f, 0.0f, 0x00, 0},  // 43
    {0.634602f, 0.0f, 0.377883f, 0.4f, 0x46, 64},  // 44
    {0.665676f, 0.119523f, 0.367174f, 0.5f, 0x50, 80},  // 45
    {-0.000161f, 0.0f, 0.210636f, 1.0f, 0x7F, 0},  // 46
    {0.665676f, 0.119523f, 0.367174f, 0.5f, 0x46, 80},  // 47
    {-0.000161f, 0.065211f, 0.200327f, 1.0f, 0x7F, 0},  // 48
    {0.665676f, 0.119523f, 0.367174f, 0.5f, 0x40, 80},  // 49
    {-0.000161f, 0.124038f, 0.170408f, 1.0f, 0x7F, 0},  // 50
    {0.665676f, 0.119523f, 0.367174f, 0.5f, 0x36, 80},  // 51
    {0.811952f, 0.250042f, 0.343517f, 0.6f, 0x30, 64},  // 52
    {3.29512f, 0.334007f, 1.02607f, 0.0f, 0x00, 0},  // 53
    {0.811952f, 0.250042f, 0.343517f, 0.6f, 0x26, 64},  // 54
    {3.48212f, 0.664333f, 0.912688f, 0.0f, 0x00, 0},  // 55
    {0.811952f, 0.250042f, 0.343517f, 0.6f, 0x20, 64},  // 56
    {3.66468f, 0.953361f, 0.691379f, 0.0f, 0x00, 0},  // 57
    {0.811952f, 0.250042f, 0.343517f, 0.6f, 0x16, 64},  // 58
    {0.859364f, 0.354278f, 0.256923f, 0.7f, 0x10, 48},  // 59
    {-0.000161f, 0.124038f, 0.170408f, 1.0f, 0x7F, 0},  // 60
    {0.859364f, 0.354278f, 0.256923f, 0.7f, 0x16, 48},  // 61
    {-0.000161f, 0.170723f, 0.123809f, 1.0f, 0x7F, 0},  // 62
    {0.859364f, 0.354278f, 0.256923f, 0.7f, 0x20, 48},  // 63
    {-0.000161f, 0.200697f, 0.06509f, 1.0f, 0x7F, 0},  // 64
    {0.859364f, 0.354278f, 0.256923f, 0.7f, 0x26, 48},  // 65
    {0.799961f, 0.401565f, 0.130236f, 0.8f, 0x30, 32},  // 66
    {3.66468f, 0.953361f, 0.691379f, 0.0f, 0x00, 0},  // 67
    {0.799961f, 0.401565f, 0.130236f, 0.8f, 0x36, 32},  // 68
    {3.72961f, 1.13704f, 0.368765f, 0.0f, 0x00, 0},  // 69
    {0.727714f, 0.403161f, 0.0f, 0.9f, 0x40, 16},  // 70
    {3.76231f, 1.2042f, 0.0f, 0.0f, 0x00, 0},  // 71
    {0.727714f, 0.403161f, 0.0f, 0.9f, 0x46, 16},  // 72
    {3.76231f, 1.2042f, 0.0f, 0.0f, 0x00, 0},  // 73
    {0.727714f, 0.403161f, 0.0f, 0.9f, 0x50, 16},  // 74
    {0.727714f, 0.403161f, 0.0f, 0.0f, 0x00, 16},  // 75
    {0.727714f, 0.403161f, 0.0f, 0.9f, 0x46, 16},  // 76
    {-0.000161f, 0.211026f, 0.0f, 0.0f, 0x00, 0},  // 77
    {0.727714f, 0.403161f, 0.0f, 0.9f, 0x40, 16},  // 78
    {-0.000161f, 0.211026f, 0.0f, 1.0f, 0x7F, 0},  // 79
    {0.799961f, 0.401565f, 0.130236f, 0.8f, 0x36, 32},  // 80
    {-0.000161f, 0.200697f, 0.06509f, 1.0f, 0x7F, 0},  // 81
}};

namespace {

namespace sl_pv = sentry_pvar;
using host_words::f;
using host_words::h;
using SlVec = std::array<float, 3>;

// Corners run in strip order, not around the edge: corners 0 and 1 are one side, 2 and 3 the
// opposite side. The corner lists given to sl_quad must zigzag the same way or the quad folds over
// itself.
constexpr FxTemplate kSentryLightUvs = {{{1.0f, 1.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}}};
// Colour words hold red in the lowest byte and alpha in the highest, as sl_rgba packs them:
// 0x7F40407F is red 0x7F, green 0x40, blue 0x40, alpha 0x7F.
constexpr uint32_t kSentryLampWhite = 0x7F7F7F7Fu, kSentryAlarmRed = 0x7F40407Fu;
// Red and green 0x7F with blue 0x50, the same tint the cone table starts with, at alpha 0x40.
constexpr uint32_t kSentrySpotCalm = 0x40507F7Fu;

SlVec sl_add(const SlVec& a, const SlVec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
SlVec sl_sub(const SlVec& a, const SlVec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
SlVec sl_scale(const SlVec& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
SlVec sl_cross(const SlVec& a, const SlVec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float sl_length(const SlVec& a) { return host::sqrt_f32(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// Reads three consecutive words without a size check here, so callers must first make sure that
// the row's pvars hold the whole sentry block.
SlVec sl_vec(const MobyArray& t, uint64_t row, uint64_t offset) {
    return {h(pvar_read_word(t, row, offset)), h(pvar_read_word(t, row, offset + 4)), h(pvar_read_word(t, row, offset + 8))};
}
float sl_f32(const MobyArray& t, uint64_t row, uint64_t offset) { return h(pvar_read_word(t, row, offset)); }

// The view position last saved by voruziz_sentry_frame_hook. The drawing functions get no services
// context, so this is their only source for the eye.
SlVec sl_stored(const GameState& g) {
    const auto& s = g.sentry_records.cone_table.stored_point;
    return {h(s[0]), h(s[1]), h(s[2])};
}

// Each argument must fit in a byte; a larger value would spill into the channels above it.
uint32_t sl_rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | (g << 8) | (b << 16) | (a << 24); }

// Replaces an infinity with the largest finite float of the same sign; a NaN passes through
// unchanged.
float sl_finite(float a) {
    if (std::isinf(a)) return a > 0 ? std::bit_cast<float>(0x7F7FFFFFu) : -std::bit_cast<float>(0x7F7FFFFFu);
    return a;
}

// R1 and R2 of the Euler matrix facing from o toward h.
std::pair<SlVec, SlVec> sl_facing(const SlVec& o, const SlVec& hp) {
    // Yaw comes from the horizontal offset, pitch from the height over the horizontal distance.
    // The two rows returned are unit vectors across the line to the eye, so a quad spanned by them
    // faces the viewer. With the eye level and straight along +x both angles are 0, and the rows
    // are the y and z axes.
    const float dx = hp[0] - o[0], dy = hp[1] - o[1], dz = hp[2] - o[2];
    const float yaw = sl_finite(host::angle_of(dy, dx));
    const float pitch = sl_finite(host::angle_of(dz, host::sqrt_f32(dx * dx + dy * dy)));
    const formats::Ps2Mat34 m = formats::euler_to_matrix(f(0.0f), f(-pitch), f(yaw));
    const auto row = [&](uint64_t k) { return SlVec{h(at(m, k).x), h(at(m, k).y), h(at(m, k).z)}; };
    return {row(1), row(2)};
}

FxPrim sl_quad(const std::array<SlVec, 4>& corners, uint32_t colour) {
    FxPrim q;
    q.uv = kSentryLightUvs;
    q.corners = corners;
    q.colours = {colour, colour, colour, colour};
    return q;
}

// The row is range-checked before it is indexed, and the size check covers every block read made
// later, the last being the beacon angle at 544 to 547. Callers pass 252 as the last state, so a
// destroyed or falling sentry still passes and its light bits decide what is drawn.
bool sl_lit_member(const MobyArray& t, uint64_t m, uint8_t last_state) {
    return m < t.size() && t[m].class_id == kVoruzizSentryClass && t[m].pvars.size() >= kSentryBlockBytes &&
           t[m].state <= last_state;
}

uint32_t sl_lights(const MobyArray& t, uint64_t m) { return pvar_read_u32(t, m, sl_pv::kLights); }
bool sl_alarm(const MobyArray& t, uint64_t m) { return pvar_read_u16(t, m, sl_pv::kAlarmColour) != 0; }

// Builds two fans of 16 growing, fading squares that leave the beacon in opposite horizontal
// directions, 32 quads in total. The angle used is the one from before the last turn, which the
// frame hook saves just ahead of advancing the beacon.
void sl_beacon(const MobyArray& t, uint64_t m, const SlVec& eye, std::vector<FxPrim>& out) {
    SlVec o = sl_vec(t, m, sl_pv::kBeacon);
    o[2] += 0.125f;
    const float theta = sl_f32(t, m, sl_pv::kBeaconBefore);
    const auto [r1, r2] = sl_facing(o, eye);
    // Half the square's side and its distance from the centre. Over the 16 steps they grow from
    // 0.1 to 3.1 and from 0.025 to 3.775.
    float len = 0.1f, wid = 0.025f;
    for (int32_t k = 0; k < 16; ++k) {
        const SlVec e{wid * host::cos_f32(theta), wid * host::sin_f32(theta), 0.0f};
        const SlVec a = sl_scale(r2, len), b = sl_scale(r1, len);
        const std::array<SlVec, 4> square{sl_sub(sl_add(o, a), b), sl_sub(sl_sub(o, a), b), sl_add(sl_add(o, a), b),
                                          sl_add(sl_sub(o, a), b)};
        // The clamp comes before the cast because a negative value turned unsigned would flood the
        // other channels. At step 5 green is 20, blue is 0 (70 - 80 clamped) and alpha is 50; from
        // step 12 on alpha is 0, yet the quads are still emitted.
        const uint32_t colour = sl_rgba(0x7F, static_cast<uint32_t>(std::max(100 - 16 * k, 0)),
                                        static_cast<uint32_t>(std::max(70 - 16 * k, 0)),
                                        static_cast<uint32_t>(std::max(90 - 8 * k, 0)));
        for (const float s : {1.0f, -1.0f}) {
            const SlVec shift = sl_scale(e, s);
            out.push_back(sl_quad({sl_add(square[0], shift), sl_add(square[1], shift), sl_add(square[2], shift),
                                   sl_add(square[3], shift)},
                                  colour));
        }
        len += 0.2f;
        wid += 0.25f;
    }
}

void sl_lamp_glow(const MobyArray& t, uint64_t m, const SlVec& eye, std::vector<FxPrim>& out) {
    const SlVec a = sl_vec(t, m, sl_pv::kLampAxes), p = sl_vec(t, m, sl_pv::kLampPosition);
    // The glow sits half a unit ahead of the lamp along the beam and is 1.5 units on a side.
    const SlVec c = sl_add(p, sl_scale(a, 0.5f));
    const auto [r1, r2] = sl_facing(c, eye);
    out.push_back(sl_quad({sl_add(c, sl_scale(sl_sub(r2, r1), 0.75f)), sl_sub(c, sl_scale(sl_add(r1, r2), 0.75f)),
                           sl_add(c, sl_scale(sl_add(r1, r2), 0.75f)), sl_add(c, sl_scale(sl_sub(r1, r2), 0.75f))},
                          sl_alarm(t, m) ? kSentryAlarmRed : kSentryLampWhite));
}

void sl_cone(const MobyArray& t, uint64_t m, const SlVec& eye, const std::vector<std::array<uint8_t, 4>>& colours,
             std::vector<FxPrim>& out) {
    const SlVec a = sl_vec(t, m, sl_pv::kLampAxes), p = sl_vec(t, m, sl_pv::kLampPosition);
    // n is square to both the beam and the line from the eye to the lamp, so the outline's wide
    // side is turned toward the viewer; b completes the frame. With the eye exactly on the beam's
    // axis the cross product is zero: the division is skipped, n and b stay zero and the cone
    // collapses onto its axis.
    SlVec n = sl_cross(sl_sub(p, eye), a);
    const float nl = sl_length(n);
    if (nl != 0.0f) n = sl_scale(n, 1.0f / nl);
    const SlVec b = sl_cross(a, n);
    const bool alarm = sl_alarm(t, m);
    std::array<uint32_t, kSentryConeVertices> tint{};
    for (uint64_t k = 0; k < kSentryConeVertices; ++k) {
        // A vertex without a table colour becomes transparent black. The alarm clears green and
        // blue but keeps red and alpha, so the animated fade carries on in red.
        std::array<uint8_t, 4> c = k < colours.size() ? at(colours, k) : std::array<uint8_t, 4>{};
        if (alarm) c[1] = c[2] = 0;
        at(tint, k) = sl_rgba(c[0], c[1], c[2], c[3]);
    }
    // Negating both cross offsets turns the half outline by half a turn about the beam, which
    // gives the other half.
    for (const float s : {1.0f, -1.0f}) {
        std::array<SlVec, kSentryConeVertices> placed{};
        for (uint64_t k = 0; k < kSentryConeVertices; ++k) {
            const SentryConeVertex& v = at(kSentryConeVertexTable, k);
            at(placed, k) = sl_add(sl_add(sl_add(p, sl_scale(a, v.along)), sl_scale(n, s * v.side)), sl_scale(b, s * v.third));
        }
        // Stepping by two makes neighbouring quads share an edge. The last start is 78, using rows
        // 78 to 81, so a half gives 40 quads and a cone 80.
        for (uint64_t i = 0; i + 3 < kSentryConeVertices; i += 2) {
            FxPrim q;
            for (uint64_t c = 0; c < 4; ++c) {
                at(q.corners, c) = at(placed, i + c);
                // The texture is read along its middle column only; the table's v picks the place.
                at(q.uv, c) = {0.5f, at(kSentryConeVertexTable, i + c).v};
                at(q.colours, c) = at(tint, i + c);
            }
            out.push_back(q);
        }
    }
}

}  // namespace

// Clears both lists before refilling them, so a second call restarts the table instead of doubling
// it. Entry k of each list belongs to vertex k.
void voruziz_sentry_cone_table_make(SentryConeTable& table) {
    table.present = 1;
    table.phases.clear();
    table.colours.clear();
    for (const SentryConeVertex& v : kSentryConeVertexTable) {
        table.phases.push_back(v.phase);
        table.colours.push_back({0x7F, 0x7F, 0x50, v.alpha});
    }
}

void voruziz_sentry_frame_hook(ServicesContext& ctx, uint64_t row) {
    SentryConeTable& table = ctx.game.sentry_records.cone_table;
    // Saved before the controller test, so a call for any sentry refreshes the eye that the spot
    // and cone drawing use.
    table.stored_point = {fx_finite_word(ctx.view_position.x), fx_finite_word(ctx.view_position.y),
                          fx_finite_word(ctx.view_position.z)};
    if (table.present == 0) voruziz_sentry_cone_table_make(table);
    MobyArray& t = ctx.table;
    // Only the controller turns the beacons, for its whole group. If each sentry did so, the
    // beacons would turn several times per tick.
    if (row >= t.size() || t[row].state != sentry_state::kController) return;
    for (const uint64_t m : group_members(ctx, t[row].group)) {
        if (!sl_lit_member(t, m, 252) || (sl_lights(t, m) & sentry_light_flag::kBeacon) == 0) continue;
        const Ps2Float angle = pvar_read_word(t, m, sl_pv::kBeaconAngle);
        pvar_write_f32(t, m, sl_pv::kBeaconBefore, angle);
        // A step of 4 degrees, so a full turn takes 90 calls. The old angle has to be stored
        // first, since that is the one sl_beacon draws with.
        pvar_write_f32(t, m, sl_pv::kBeaconAngle, f(wrap_angle(h(angle) + -0.06981317f)));
    }
}

// Makes one flat, horizontal quad centred on the copied aim point. A missing row or a block that
// is too short gives no batch.
std::optional<FxPrimBatch> voruziz_sentry_spot_fx(const MobyArray& table, const GameState& game, uint64_t row) {
    if (row >= table.size() || table[row].pvars.size() < kSentryBlockBytes) return std::nullopt;
    SlVec c = sl_vec(table, row, sl_pv::kAimCopy);
    c[2] += 0.01f;
    const SlVec d = sl_sub(sl_stored(game), c);
    const float l = sl_length(d);
    if (l > 0.0f) {
        const float limit = sl_f32(table, row, sl_pv::kSpotPull);
        const float hh = l - 2.0f;
        // Slides the spot toward the eye by the level's pull, stopping 2 units short of it. At
        // distance 10 a pull of 3 moves it 3, and a pull of 9 moves it only 8; at distance 1.5 a
        // positive pull moves it 0. The move follows the line of sight, so the centre keeps its
        // place on screen.
        const float pull = limit <= hh ? limit : std::max(hh, 0.0f);
        for (uint64_t k = 0; k < 3; ++k) at(c, k) += pull * at(d, k) / l;
    }
    // Half the side of the quad, not a circle's radius: a value of 3 gives a square 6 units wide.
    const float r = sl_f32(table, row, sl_pv::kSpotRadius);
    const uint32_t colour = sl_alarm(table, row) ? kSentryAlarmRed : kSentrySpotCalm;
    FxPrimBatch out;
    out.texture = kSentrySpotTexture;
    out.flag_a = 1;
    out.flag_b = 0;
    out.prims.push_back(sl_quad({SlVec{c[0] - r, c[1] + r, c[2]}, SlVec{c[0] - r, c[1] - r, c[2]},
                                 SlVec{c[0] + r, c[1] + r, c[2]}, SlVec{c[0] + r, c[1] - r, c[2]}},
                                colour));
    return out;
}

// Draws for the whole group of the given row. A row past the table gives no batches, while a group
// that is out of range or has no member list gives two empty ones.
std::vector<FxPrimBatch> voruziz_sentry_cones_fx(const MobyArray& table, const GameState& game, uint64_t row) {
    if (row >= table.size()) return {};
    const SlVec eye = sl_stored(game);
    std::vector<std::pair<float, uint64_t>> kept;
    const uint8_t group = table[row].group;
    if (group < 128 && group < game.groups.groups.size()) {
        const auto& members = at(game.groups.groups, group);
        for (const uint16_t m : members ? *members : std::vector<uint16_t>{}) {
            if (!sl_lit_member(table, m, 252)) continue;
            const SlVec p{h(table[m].position.x), h(table[m].position.y), h(table[m].position.z)};
            kept.emplace_back(sl_length(sl_sub(p, eye)), m);
        }
    }
    // Farthest first, so nearer sentries are drawn over those behind them. The strong order keeps
    // the comparison consistent even if a distance is NaN, which a plain greater-than would not,
    // and the stable sort leaves ties in group order.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        return std::strong_order(a.first, b.first) == std::strong_ordering::greater;
    });
    const SentryConeTable& cones = game.sentry_records.cone_table;
    std::vector<std::array<uint8_t, 4>> colours = cones.colours;
    // Until the cone table has been made, or if it is too short, the starting colours stand in,
    // equal to those of voruziz_sentry_cone_table_make. They go into a local copy because the game
    // state is read-only here.
    if (cones.present == 0 || colours.size() < kSentryConeVertices) {
        colours.clear();
        for (const SentryConeVertex& v : kSentryConeVertexTable) colours.push_back({0x7F, 0x7F, 0x50, v.alpha});
    }
    // Two batches because the textures differ: the cones use one, the glows and beacons share the
    // other with the ground spot.
    FxPrimBatch cone_list, sprite_list;
    cone_list.texture = kSentryConeTexture;
    sprite_list.texture = kSentrySpotTexture;
    cone_list.flag_a = sprite_list.flag_a = 1;
    for (const auto& [distance, m] : kept) {
        (void)distance;
        // The two bits are independent: 2 draws the glow and the cone, 8 the beacon, 10 all three,
        // and 0 leaves the sentry dark.
        const uint32_t lights = sl_lights(table, m);
        if ((lights & sentry_light_flag::kBeacon) != 0) sl_beacon(table, m, eye, sprite_list.prims);
        if ((lights & sentry_light_flag::kLamp) != 0) {
            sl_lamp_glow(table, m, eye, sprite_list.prims);
            sl_cone(table, m, eye, colours, cone_list.prims);
        }
    }
    // The cones come first and the sprites second, whichever sentry they belong to; the distance
    // order holds only inside each batch.
    return {cone_list, sprite_list};
}

}  // namespace qz::game
