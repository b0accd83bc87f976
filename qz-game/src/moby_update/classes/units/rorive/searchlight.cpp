// The level-5 searchlight and the light fixture's glow (see searchlight.hpp).
#include "qz-game/src/moby_update/classes/units/rorive/searchlight.hpp"

#include <array>
#include <optional>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"

namespace qz::game {

namespace {

namespace slp = searchlight_pvar;
namespace slgp = light_fixture_glow_pvar;
using host_words::f;
using host_words::h;

// Steps are radians a tick: the tilt moves 0.45 to 0.5 degrees of phase a tick, so a full wave
// takes 720 to 800 ticks. The pan moves 0.2 to 0.25 degrees and needs 1440 to 1800.
constexpr float kSearchlightTiltStepLow = 0.007853982f, kSearchlightTiltStepHigh = 0.008726647f;
constexpr float kSearchlightPanStepLow = 0.0034906587f, kSearchlightPanStepHigh = 0.0043633236f;

float searchlight_f32(const MobyArray& t, uint64_t slot, uint64_t at) { return h(pvar_read_word(t, slot, at)); }
void searchlight_set_f32(MobyArray& t, uint64_t slot, uint64_t at, float v) { pvar_write_f32(t, slot, at, f(v)); }

// The four draws share ctx.seed, so their order is part of the result: swapping two of them gives
// the lamp other phases and steps. Nothing is published on this tick; the first sweep comes with
// state 1.
void searchlight_start(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // Kept before the first sweep, because the sweep overwrites rotation.z with a heading swung
    // about this one.
    pvar_write_f32(t, slot, slp::kHeading, t[slot].rotation.z);
    pvar_write_f32(t, slot, slp::kTiltPhase, ps2_rand_angle(ctx.seed));
    pvar_write_f32(t, slot, slp::kPanPhase, ps2_rand_angle(ctx.seed));
    pvar_write_f32(t, slot, slp::kTiltStep,
                   ps2_rand_signed(ctx.seed, f(kSearchlightTiltStepLow), f(kSearchlightTiltStepHigh)));
    pvar_write_f32(t, slot, slp::kPanStep,
                   ps2_rand_signed(ctx.seed, f(kSearchlightPanStepLow), f(kSearchlightPanStepHigh)));
    for (size_t i = 0; i < 3; ++i) at(t[slot].colour, i) = 0x80;
    joint_manip_install(ctx, slot, 0, slot, slp::kHead);
    t[slot].state = 1;
}

// The beam's rows b, f, a and the joint's position with a fourth lane of 1.
MobyTransform searchlight_transform(const hv::Vec3& a, const hv::Vec3& joint, const hv::Vec3& camera) {
    // With the beam a along x and the camera straight above the joint, e is (0, 0, 1), b is (0,
    // -1, 0) and the second row is (0, 0, 1), so that row turns towards the camera. Neither row is
    // made unit again: both shrink with the sine of the angle between beam and view.
    const hv::Vec3 e = hv::unit_divided(hv::sub(camera, joint));
    const hv::Vec3 b = hv::cross(a, e);
    const hv::Vec3 fw = hv::cross(b, a);
    MobyTransform m{};
    const hv::Vec3* rows[] = {&b, &fw, &a, &joint};
    // Four lanes to a row; the fourth lanes of the first three rows stay zero from the
    // initialiser.
    for (size_t r = 0; r < 4; ++r)
        for (size_t c = 0; c < 3; ++c) at(m, 4 * r + c) = f(at(*rows[r], c));
    m[15] = f(1.0f);
    return m;
}

void searchlight_sweep(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // The phase is stored wrapped, so it stays small however long the lamp runs, and the sine is
    // the same a whole turn on.
    const float pan = wrap_angle(searchlight_f32(t, slot, slp::kPanPhase) + searchlight_f32(t, slot, slp::kPanStep));
    searchlight_set_f32(t, slot, slp::kPanPhase, pan);
    // The swing is added to the kept level heading, not to the last one, so no drift builds up. At
    // a pan phase of a quarter turn the sine is 1 and the head stands 30 degrees past level.
    const float heading =
        wrap_angle(host::sin_f32(pan) * kSearchlightSwing + searchlight_f32(t, slot, slp::kHeading));
    t[slot].rotation.z = f(heading);
    const float phase =
        wrap_angle(searchlight_f32(t, slot, slp::kTiltPhase) + searchlight_f32(t, slot, slp::kTiltStep));
    searchlight_set_f32(t, slot, slp::kTiltPhase, phase);
    // Adding the swing once more lifts the wave above zero: phase 0 gives 30 degrees, a quarter
    // turn 60 and minus a quarter turn 0.
    const float tilt = host::sin_f32(phase) * kSearchlightSwing + kSearchlightSwing;
    moby_set_joint_axis_rotation(ctx, slot, slot, slp::kHead, tilt, 1);
    const HostVec4 j = moby_joint_world(ctx, slot, 0);
    // The beam's direction is rebuilt from the same tilt and heading the head was just given, not
    // read from the joint. A change to either angle must reach both uses or the beam leaves the
    // lamp.
    const formats::Ps2Mat34 rows = formats::euler_to_matrix(f(0.0f), f(tilt), f(heading));
    const hv::Vec3 a = {hv::load(rows[2].x), hv::load(rows[2].y), hv::load(rows[2].z)};
    const std::array<float, 4> q = vec4_sanitize_ps2(ctx.view_position);
    const MobyTransform m = searchlight_transform(a, {j[0], j[1], j[2]}, {q[0], q[1], q[2]});
    const uint16_t record = unit_record_at(kSearchlightBeamLevel, kSearchlightBeamAddress).value_or(0);
    // The record sits in the upper half of the word and the kind in the lower, so record 3 with
    // kind 9 is 0x00030009. An address that finds no record uses record 0.
    push_deferred_raw(ctx.game.deferred, uint32_t{record} << 16 | deferred_kind::kBatches, slot, m);
}

hv::Vec3 searchlight_row(const MobyTransform& m, size_t r) {
    return {h(at(m, 4 * r)), h(at(m, 4 * r + 1)), h(at(m, 4 * r + 2))};
}

}  // namespace

void rorive_searchlight_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // Only a short block is resized, so phases and steps already stored survive.
    if (t[slot].pvars.size() < slp::kBlock) t[slot].pvars.resize(slp::kBlock, 0);
    switch (t[slot].state) {
        case 0: searchlight_start(ctx, slot); break;
        case 1: searchlight_sweep(ctx, slot); break;
        default: break;
    }
}

FxBatch light_fixture_beam(const MobyArray& table, const GameState& game, uint64_t row) {
    // The size test must come before the word reads below, which reach up to the end of the
    // fixture's block.
    if (row >= table.size() || table[row].pvars.size() < slgp::kBlock) return std::nullopt;
    const auto entry = game.deferred.transforms.find(row);
    if (entry == game.deferred.transforms.end()) return std::nullopt;
    const hv::Vec3 c = searchlight_row(entry->second, 3);
    const hv::Vec3 u = searchlight_row(entry->second, 1);
    const hv::Vec3 v = searchlight_row(entry->second, 2);
    const float s = h(pvar_read_word(table, row, slgp::kHalfSize));
    // With the centre at the origin, u along x, v along z and s = 2, the corners are (-2, 0, 2),
    // (-2, 0, -2), (2, 0, 2) and (2, 0, -2). They zigzag instead of going round the edge, and the
    // uv list follows the same order: its first coordinate grows along u, its second against v.
    const std::array<hv::Vec3, 4> corners = {
        hv::add(c, hv::scale(hv::sub(v, u), s)),
        hv::sub(c, hv::scale(hv::add(u, v), s)),
        hv::add(c, hv::scale(hv::add(u, v), s)),
        hv::add(c, hv::scale(hv::sub(u, v), s)),
    };
    // The shift drops all but the low byte of the strength: strength 0x80 with colour 0xff gives
    // 0x800000ff, red at alpha 0x80.
    const uint32_t colour = pvar_read_u32(table, row, slgp::kAlpha) << 24 | pvar_read_u32(table, row, slgp::kColour);
    FxPrim square;
    square.uv = {{{0, 0}, {0, 1}, {1, 0}, {1, 1}}};
    for (size_t i = 0; i < 4; ++i) {
        at(square.corners, i) = at(corners, i);
        at(square.colours, i) = colour;
    }
    FxPrimBatch batch;
    batch.prims.push_back(square);
    batch.texture = kLightFixtureGlowTexture;
    batch.flag_a = 1;
    batch.flag_b = 0;
    return batch;
}

}  // namespace qz::game
