// Level 14's ribbon kill zone (see ribbons.hpp).
#include "qz-game/src/moby_update/classes/units/voruziz/ribbons.hpp"

#include <bit>
#include <cmath>

#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/fx.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/words.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace ribz_pv = voruziz_ribbons_pvar;
using host_words::f;
using host_words::h;
using voruziz_words::f32_at;
using voruziz_words::i32_at;
using voruziz_words::put_f32;
using voruziz_words::put_i32;

using RibXyz = std::array<float, 3>;

constexpr float kRibPi = 3.1415927f;
constexpr float kRibTwoPi = 6.2831855f;
// Half the side of an upright square around the moby. x and y are tested separately and height is
// ignored, so a hero 15 away on both axes still counts as near.
constexpr float kRibNear = 16.0f;
constexpr float kRibStartX = 1.6f;
constexpr float kRibWaveHeight = 0.1f;
constexpr float kRibScrollStep = 0.2f;
constexpr float kRibCullReach = 3.125f, kRibCullRadius = 4.5f, kRibCullFar = 64.0f;
constexpr float kRibWhiteHalf = 0.2f, kRibBlueHalf = 0.4f;
constexpr uint32_t kRibGrinding = 15;
constexpr int32_t kRibLoopSound = 6, kRibLoopKind = 4;
constexpr uint16_t kRibSoundClass = 211;
constexpr uint64_t kRibTextureWhite = 45, kRibTextureBlue = 44;
// Doubles as a switch: a strip drawn with this blue alpha gets the fading ends, so it must match
// the alpha the effect hook passes for ribbon B.
constexpr uint8_t kRibFadingBlue = 16;
// Ribbon A's wave offsets (72 degrees apart) and ribbon B's point spacing.
constexpr std::array<float, 4> kRibWaveSteps = {1.2566371f, 2.5132742f, 3.769911f, 5.0265484f};
// Entry i is i * 0.39, so the twentieth point lies at 7.41.
constexpr std::array<float, kVoruzizRibbonBPoints> kRibBSpacing = {
    0.0f,  0.39f, 0.78f, 1.17f, 1.56f, 1.95f, 2.34f, 2.73f, 3.12f, 3.51f,
    3.9f,  4.29f, 4.68f, 5.07f, 5.46f, 5.85f, 6.24f, 6.63f, 7.02f, 7.41f};

float rib_rnd(ServicesContext& ctx) { return h(ps2_rand_signed(ctx.seed, f(0.0f), f(0.2f))); }

// Points are 16 bytes apart with w = 1; rib_world_points relies on the same stride and skips the
// w.
void rib_put_point(MobyArray& t, uint64_t row, uint64_t at, const RibXyz& p) {
    pvar_write_vec4(t, row, at, Ps2Vec{f(p[0]), f(p[1]), f(p[2]), f(1.0f)});
}

// The block's f32 at `at` of a moby record (0 past its end).
float rib_word(const MobyRecord& m, uint64_t offset) {
    if (offset + 4 > m.pvars.size()) return 0.0f;
    uint32_t w = 0;
    // Builds the word from little-endian bytes, whatever the host's order: 00 00 80 3F gives
    // 0x3F800000, which is 1.0.
    for (uint64_t i = 0; i < 4; ++i) w |= uint32_t{at(m.pvars, offset + i)} << (8 * i);
    return std::bit_cast<float>(w);
}

RibXyz rib_sub(const RibXyz& a, const RibXyz& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

RibXyz rib_cross(const RibXyz& a, const RibXyz& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The vector made a unit; zero when it has no length.
RibXyz rib_unit(const RibXyz& v) {
    const float l = host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Two coinciding points, or a viewpoint in line with a segment, give a zero vector. Returning
    // zero instead of dividing keeps NaNs out of the corners; the quad just loses its width there.
    if (l == 0.0f) return {};
    return {v[0] / l, v[1] / l, v[2] / l};
}

RibXyz rib_offset(const RibXyz& p, const RibXyz& side, float k) {
    return {p[0] + k * side[0], p[1] + k * side[1], p[2] + k * side[2]};
}

// Red is the lowest byte and alpha the highest: (64, 64, 127, 16) gives 0x107F4040. Nothing is
// masked, so a component above 255 would spill into the next one.
constexpr uint32_t rib_colour(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | (g << 8) | (b << 16) | (a << 24);
}

// A hero grinding one of the three linked rails counts as near at any distance, so the ribbons run
// before he reaches them; otherwise the square around the moby decides.
bool rib_hero_near(const ServicesContext& ctx, uint64_t row) {
    const MobyArray& t = ctx.table;
    if (ctx.hero.state_kind == kRibGrinding && ctx.hero.grind_target_flag == 1) {
        const uint64_t target = ctx.hero.grind_target_row;
        for (uint64_t k = 0; k < 3; ++k) {
            const int32_t rail = i32_at(t, row, ribz_pv::kRails + 4 * k);
            // The sign test must come before the cast, since a negative rail would turn into a
            // huge unsigned row.
            if (rail >= 0 && target == static_cast<uint64_t>(rail)) return true;
        }
    }
    const MobyRecord& m = t[row];
    return std::fabs(h(ctx.hero.position.x) - h(m.position.x)) <= kRibNear &&
           std::fabs(h(ctx.hero.position.y) - h(m.position.y)) <= kRibNear;
}

// Restarts the loop when its voice is gone. With a sound service, ownership of the voice decides,
// so a stored number that now belongs to another row counts as stopped; without one, any value but
// -1 counts as playing.
void rib_loop_sound(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t voice = i32_at(t, row, ribz_pv::kVoice);
    const bool playing = ctx.sound != nullptr
                             ? ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(row))
                             : voice != -1;
    if (!playing) put_i32(t, row, ribz_pv::kVoice, push_moby_event_ex(ctx, kRibLoopSound, kRibLoopKind, row, kRibSoundClass));
}

// The lethal hit on the hero inside the kill zone.
void rib_kill_zone(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t zone = i32_at(t, row, ribz_pv::kKillZone);
    if (zone == -1) return;
    const Ps2Vec& p = ctx.hero.position;
    if (!point_in_level_cuboid(ctx, zone, {h(p.x), h(p.y), h(p.z)})) return;
    // Health is cleared before the hero_found test, so it happens even when there is no hero slot
    // to send the hit to.
    hero_snapshot_refresh(ctx).health = 0;
    if (!ctx.hero_found) return;
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = row;
    hit.direction = {f(0.0f), f(0.0f), f(1.0f), Ps2Float::from_bits(0x45AFDF66u)};
    hit.hit_kind = 0x00200001;
    hit.strength = f(100.0f);
    hit.direction_present = 1;
    // Keeps the 16 bits of the class and only changes their type to signed.
    hit.hit_value = std::bit_cast<int16_t>(t[row].class_id);
    hit.byte_a = 0x05;
    hit.byte_b = 0x04;
    damage_submit(t, ctx.game.damage_table, ctx.hero_slot, hit);
}

// Whether the ribbons' sphere is in view.
bool rib_in_view(const ServicesContext& ctx, uint64_t row) {
    // Without a view the ribbons count as unseen: the update then neither animates them nor queues
    // their hooks.
    if (ctx.view == nullptr) return false;
    const MobyRecord& m = ctx.table[row];
    const float heading = h(m.rotation.z);
    // Only the rotation about z moves the sphere's centre; a tilt of the moby is not followed.
    const Ps2Vec sphere{f(h(m.position.x) + kRibCullReach * host::cos_f32(heading)),
                        f(h(m.position.y) + kRibCullReach * host::sin_f32(heading)), m.position.z, f(kRibCullRadius)};
    return !sphere_outside_view(*ctx.view, f(kRibCullFar), sphere);
}

void rib_queue_hooks(ServicesContext& ctx, uint64_t row) {
    const std::optional<uint16_t> record = unit_record_at(14, kVoruzizRibbonsHookAddress);
    // With no record for the hook's address nothing is queued, so the ribbons are not drawn,
    // though sound and kill zone still work.
    if (!record) return;
    // The record number fills the upper 16 bits and the hook kind is joined in below: record 3
    // gives 0x00030000 before the kind.
    const uint32_t code = uint32_t{*record} << 16;
    // The frame hook goes first because it stores the scroll and viewpoint from which the batch
    // hook builds its quads.
    deferred_push(ctx.game.deferred, deferred_call_of(code | deferred_kind::kFrameHook, row));
    deferred_push(ctx.game.deferred, deferred_call_of(code | deferred_kind::kBatches, row));
}

// Gives the loop's voice back. Storing -1 afterwards makes repeated calls harmless, which matters
// because the update comes here on every tick the hero is away.
void rib_tail(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t voice = i32_at(t, row, ribz_pv::kVoice);
    if (voice < 0) return;
    if (ctx.sound != nullptr) ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(row));
    put_i32(t, row, ribz_pv::kVoice, -1);
}

// The chain's local points moved into the world through the console Euler
// matrix of the rotation: x and y lanes in the written order, z as
// z R2.z + (y R1.z + x R0.z) + position z.
std::vector<RibXyz> rib_world_points(const MobyRecord& m, uint64_t offset, uint64_t count) {
    const Ps2Mat4 r = matrix_from_euler_ps2({m.rotation.x, m.rotation.y, m.rotation.z});
    const auto row_of = [&](uint64_t i) -> RibXyz { return {h(at(r, i).x), h(at(r, i).y), h(at(r, i).z)}; };
    const RibXyz r0 = row_of(0), r1 = row_of(1), r2 = row_of(2);
    const RibXyz pos{h(m.position.x), h(m.position.y), h(m.position.z)};
    std::vector<RibXyz> out;
    out.reserve(count);
    for (uint64_t k = 0; k < count; ++k) {
        const uint64_t o = offset + 16 * k;
        const float x = rib_word(m, o), y = rib_word(m, o + 4), z = rib_word(m, o + 8);
        // The sums are grouped differently for z than for x and y. Float addition rounds at each
        // step, so regrouping them can change the last bits of a point.
        out.push_back({pos[0] + x * r0[0] + y * r1[0] + z * r2[0], pos[1] + x * r0[1] + y * r1[1] + z * r2[1],
                       z * r2[2] + (y * r1[2] + x * r0[2]) + pos[2]});
    }
    return out;
}

FxPrim rib_quad(const RibXyz& a, const RibXyz& b, const RibXyz& side_a, const RibXyz& side_b, float half,
                const std::array<std::array<float, 2>, 4>& uv, uint32_t start_colour, uint32_t end_colour) {
    FxPrim q;
    // Corners run start plus, start minus, end plus, end minus; uv and colours follow the same
    // order. The quad is twice `half` wide: 0.4 for white and 0.8 for blue.
    q.corners = {rib_offset(a, side_a, half), rib_offset(a, side_a, -half), rib_offset(b, side_b, half),
                 rib_offset(b, side_b, -half)};
    q.uv = uv;
    q.colours = {start_colour, start_colour, end_colour, end_colour};
    return q;
}

}  // namespace

// Brings an angle into -pi to pi by dropping whole turns: 4.0 becomes about -2.283. Truncation
// goes toward zero, so this holds only for inputs from -pi upward; the callers add offsets of zero
// or more to a wrapped phase.
float voruziz_ribbons_turn(float a) {
    const float t = (a + kRibPi) / kRibTwoPi;
    return (t - host::trunc_f32(t)) * kRibTwoPi - kRibPi;
}

void voruziz_ribbons_update(ServicesContext& ctx, uint64_t row) {
    // Grows the block before anything reads it, as every later access assumes its full length.
    pvar_ensure_len(ctx, row, kVoruzizRibbonsBlockBytes);
    MobyArray& t = ctx.table;
    if (t[row].state == 0) {
        for (uint64_t k = 0; k < 3; ++k)
            if (i32_at(t, row, ribz_pv::kRails + 4 * k) == -1) {
                // Returns at once after the despawn, so the row is not touched again.
                despawn_moby(ctx, row);
                return;
            }
        if (i32_at(t, row, ribz_pv::kKillZone) < 0) {
            despawn_moby(ctx, row);
            return;
        }
        voruziz_ribbons_init_points(ctx, row);
        t[row].state = 1;
        // Must be stored before the tail call: a leftover 0 would pass for a held voice 0 and be
        // released.
        put_i32(t, row, ribz_pv::kVoice, -1);
        rib_tail(ctx, row);
        return;
    }
    if (t[row].state != 1 || !rib_hero_near(ctx, row)) {
        rib_tail(ctx, row);
        return;
    }
    rib_loop_sound(ctx, row);
    rib_kill_zone(ctx, row);
    // Sound and kill zone come before this test, so the ribbons can still kill off screen. Unseen,
    // their phases and points stand still and no hooks are queued.
    if (!rib_in_view(ctx, row)) return;
    voruziz_ribbons_animate(ctx, row);
    rib_queue_hooks(ctx, row);
}

// Lays both ribbons flat along local x. Ribbon B's last point gets its position only here, because
// the animation never writes it.
void voruziz_ribbons_init_points(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float s = f32_at(t, row, ribz_pv::kSpacing);
    for (uint64_t k = 0; k < kVoruzizRibbonAPoints; ++k)
        rib_put_point(t, row, ribz_pv::kRibbonA + 16 * k, {static_cast<float>(k) * s, 0.0f, 0.0f});
    for (uint64_t i = 0; i < kVoruzizRibbonBPoints; ++i)
        rib_put_point(t, row, ribz_pv::kRibbonB + 16 * i, {at(kRibBSpacing, i), 0.0f, 0.0f});
    put_f32(t, row, ribz_pv::kScroll, 0.0f);
}

void voruziz_ribbons_animate(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The phases step by 10, -46 and 3 degrees a tick and are stored back wrapped, so they don't
    // grow and lose precision.
    const float c = wrap_angle(f32_at(t, row, ribz_pv::kPhaseA) + 0.17453292f);
    const float e = wrap_angle(f32_at(t, row, ribz_pv::kPhaseB1) - 0.80285144f);
    const float g = wrap_angle(f32_at(t, row, ribz_pv::kPhaseB2) + 0.05236f);
    put_f32(t, row, ribz_pv::kPhaseA, c);
    put_f32(t, row, ribz_pv::kPhaseB1, e);
    put_f32(t, row, ribz_pv::kPhaseB2, g);

    const float s = f32_at(t, row, ribz_pv::kSpacing);
    std::array<float, kVoruzizRibbonAPoints> z{};
    for (uint64_t k = 1; k <= 4; ++k) {
        const float r = rib_rnd(ctx);
        // With phase 0, point 1 uses sin(72 degrees) * 0.1, about 0.095, plus its random shift.
        at(z, k) = host::sin_f32(voruziz_ribbons_turn(c + at(kRibWaveSteps, k - 1))) * kRibWaveHeight + r;
    }
    // Mirrors the heights from the other end, random shifts included. The last point copies point
    // 0, whose height stays zero.
    for (uint64_t k = 5; k < kVoruzizRibbonAPoints; ++k) at(z, k) = at(z, kVoruzizRibbonAPoints - 1 - k);
    for (uint64_t k = 0; k < kVoruzizRibbonAPoints; ++k) {
        // The animated ribbon starts 1.6 along x, unlike the set-up layout from 0: with a spacing
        // of 0.5, point 2 moves from 1.0 to 2.6.
        const float x = k == 0 ? kRibStartX : kRibStartX + static_cast<float>(k) * s;
        rib_put_point(t, row, ribz_pv::kRibbonA + 16 * k, {x, 0.0f, at(z, k)});
    }

    // Stops one short of the end, so the last point stays anchored on the axis while the others
    // coil around it.
    for (uint64_t i = 0; i + 1 < kVoruzizRibbonBPoints; ++i) {
        const float fi = static_cast<float>(i);
        // Each point turns 57 degrees further round the coil, while the second angle, 12 degrees a
        // point, slowly swells and flattens its height. At a = b = 90 degrees, y is 0 and z is
        // 0.75 plus the random shift.
        const float a = voruziz_ribbons_turn(fi * 0.9948376f + e);
        const float b = voruziz_ribbons_turn(fi * 0.20944f + g);
        const float r = rib_rnd(ctx);
        rib_put_point(t, row, ribz_pv::kRibbonB + 16 * i,
                      {at(kRibBSpacing, i), 0.5f * host::cos_f32(a), r + host::sin_f32(a) * (0.75f * host::sin_f32(b))});
    }
}

void voruziz_ribbons_frame_hook(ServicesContext& ctx, uint64_t row) {
    // The call is deferred, so row and block length are checked again here.
    if (row >= ctx.table.size() || ctx.table[row].pvars.size() < kVoruzizRibbonsBlockBytes) return;
    MobyArray& t = ctx.table;
    float scroll = f32_at(t, row, ribz_pv::kScroll) - kRibScrollStep;
    // Keeps the scroll above -8 and at most 0: -7.9 steps to -8.1 and becomes -0.1. The jump is a
    // whole number of texture widths.
    if (scroll <= -8.0f) scroll += 8.0f;
    put_f32(t, row, ribz_pv::kScroll, scroll);
    const Ps2Vec& v = ctx.view_position;
    // The strip builder gets only the moby record and no context, so the viewpoint has to travel
    // through the block.
    pvar_write_vec4(t, row, ribz_pv::kViewPoint, Ps2Vec{fx_finite_word(v.x), fx_finite_word(v.y), fx_finite_word(v.z), f(1.0f)});
}

RibbonStrip voruziz_ribbons_strip(const MobyRecord& moby, uint64_t offset, uint8_t alpha_white, uint8_t alpha_blue,
                                  uint64_t count) {
    RibbonStrip out;
    // One point makes no segment, and the `count - 2` below would wrap around.
    if (count < 2) return out;
    const std::vector<RibXyz> p = rib_world_points(moby, offset, count);
    const RibXyz eye{rib_word(moby, ribz_pv::kViewPoint), rib_word(moby, ribz_pv::kViewPoint + 4),
                     rib_word(moby, ribz_pv::kViewPoint + 8)};
    std::vector<RibXyz> side(count);
    for (uint64_t k = 0; k + 1 < count; ++k) {
        const RibXyz u = rib_unit(rib_sub(at(p, k + 1), at(p, k)));
        // The side is square to both the segment and the line of sight, which turns the flat quads
        // toward the viewer.
        at(side, k) = rib_unit(rib_cross(u, rib_sub(eye, at(p, k))));
    }
    // The last point has no following segment and borrows its neighbour's side. Adjoining quads
    // share the side at their common point, so their edges meet.
    at(side, count - 1) = at(side, count - 2);

    const uint32_t white = rib_colour(127, 127, 127, alpha_white), blue = rib_colour(64, 64, 127, alpha_blue);
    const uint32_t white_clear = rib_colour(255, 255, 255, 0), blue_clear = rib_colour(64, 64, 127, 0);
    const bool fades = alpha_blue == kRibFadingBlue;
    const float scroll = rib_word(moby, ribz_pv::kScroll);
    // Each segment spans one texture width. The white layer slides by the scroll, while the blue
    // layer's coordinates stay fixed.
    const std::array<std::array<float, 2>, 4> white_uv = {{{scroll, 0.0f}, {scroll, 1.0f}, {scroll + 1.0f, 0.0f},
                                                           {scroll + 1.0f, 1.0f}}};
    const std::array<std::array<float, 2>, 4> blue_uv = {{{1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {0.0f, 1.0f}}};
    out.white.reserve(count - 1);
    out.blue.reserve(count - 1);
    for (uint64_t j = 1; j < count; ++j) {
        const bool fade_in = fades && j == 1, fade_out = fades && j == count - 2;
        const RibXyz& a = at(p, j - 1);
        const RibXyz& b = at(p, j);
        out.white.push_back(rib_quad(a, b, at(side, j - 1), at(side, j), kRibWhiteHalf, white_uv,
                                     fade_in ? white_clear : white, fade_out ? white_clear : white));
        out.blue.push_back(rib_quad(a, b, at(side, j - 1), at(side, j), kRibBlueHalf, blue_uv,
                                    fade_in ? blue_clear : blue, fade_out ? blue_clear : blue));
    }
    return out;
}

std::vector<FxPrimBatch> voruziz_ribbons_fx_hook(const MobyArray& table, uint64_t row) {
    if (row >= table.size() || table[row].pvars.size() < kVoruzizRibbonsBlockBytes) return {};
    const MobyRecord& m = table[row];
    // Blue alpha 64 leaves ribbon A without fades; the 16 passed for ribbon B turns them on.
    RibbonStrip a = voruziz_ribbons_strip(m, ribz_pv::kRibbonA, 128, 64, kVoruzizRibbonAPoints);
    RibbonStrip b = voruziz_ribbons_strip(m, ribz_pv::kRibbonB, 48, 16, kVoruzizRibbonBPoints);
    const auto list = [](std::vector<FxPrim>&& prims, uint64_t texture) {
        FxPrimBatch batch;
        batch.prims = std::move(prims);
        batch.texture = texture;
        batch.flag_a = 1;
        batch.flag_b = 0;
        return batch;
    };
    std::vector<FxPrimBatch> out;
    out.reserve(4);
    out.push_back(list(std::move(a.white), kRibTextureWhite));
    out.push_back(list(std::move(a.blue), kRibTextureBlue));
    out.push_back(list(std::move(b.white), kRibTextureWhite));
    out.push_back(list(std::move(b.blue), kRibTextureBlue));
    return out;
}

}  // namespace qz::game
