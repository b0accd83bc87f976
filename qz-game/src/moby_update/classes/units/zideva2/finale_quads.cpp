// The level-18 finale's quads: the target's glow and beam, the flash in
// front of the camera and the morph beam (see finale_fx.hpp).
#include <algorithm>

#include "qz-game/src/cameras/camera_host_vec.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/fx/hero_fx_drain.hpp"
#include "qz-game/src/hero/morph_ray/ring_mesh.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/finale_fx.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/particles/fx_requests.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;
using FinaleQuadV3 = camhv::V3;

// These two convert between the camera maths vector and the plain arrays in which a basis, a
// quad's corners and the beam steps hold their points.
std::array<float, 3> finale_quad_arr(const FinaleQuadV3& v) { return {v.x, v.y, v.z}; }
FinaleQuadV3 finale_quad_v3(const std::array<float, 3>& a) { return {a[0], a[1], a[2]}; }

FinaleQuadV3 finale_quad_camera(const ServicesContext& ctx) { return camhv::in(to_ieee_lanes(ctx.view_position)); }

FinaleQuadV3 finale_quad_camera_row(const ServicesContext& ctx, size_t r) {
    return {h(ctx.camera_rotation[3 * r]), h(ctx.camera_rotation[3 * r + 1]), h(ctx.camera_rotation[3 * r + 2])};
}

// A moby's matrix is stored four words to a row, so the stride is 4 where the camera rotation
// above uses 3; the fourth word of the row is left out.
FinaleQuadV3 finale_quad_matrix_row(const MobyRecord& m, size_t r) {
    return {h(m.matrix[4 * r]), h(m.matrix[4 * r + 1]), h(m.matrix[4 * r + 2])};
}

// The billboard basis of a point seen from the camera: the view direction D,
// the side S (up x D, flat) and the up U = D x S; S and U are zero when D is
// vertical or zero.
FinaleBasis finale_quad_billboard(const FinaleQuadV3& q, const FinaleQuadV3& camera) {
    const FinaleQuadV3 d = camhv::unit(camhv::sub(q, camera));
    FinaleQuadV3 side{};
    const float flat = host::sqrt_f32(d.x * d.x + d.y * d.y);
    // A vertical view has no flat part to divide by, so the side stays zero and the cross product
    // makes the up vector zero too. A square on that basis collapses onto its centre. Looking
    // along (1, 0, 0) gives the side (0, 1, 0) and the up (0, 0, 1).
    if (flat != 0.0f) side = {-d.y / flat, d.x / flat, 0.0f};
    const FinaleQuadV3 up = camhv::cross(d, side);
    return {finale_quad_arr(d), finale_quad_arr(side), finale_quad_arr(up)};
}

// The square lies in the plane of basis rows 1 and 2, so the view direction in row 0 never moves a
// corner. The corner order is tied to the fixed uvs of vuduza_finale_quad: u is 1 where the third
// factor is 1, and v is 1 where the second is -1.
constexpr FinaleCorners kFinaleSquareCorners{{{0, -1, 1}, {0, -1, -1}, {0, 1, 1}, {0, 1, -1}}};
// The strip lies in the plane of basis rows 0 and 2, so row 1 and its scale have no effect. It
// reaches equally far to both sides of the origin along row 0.
constexpr FinaleCorners kFinaleStripCorners{{{-1, 0, 1}, {-1, 0, -1}, {1, 0, 1}, {1, 0, -1}}};

// The size is a half extent: 4 gives a square 8 across on unit axes.
FxPrim finale_quad_square(const FinaleBasis& basis, const FinaleQuadV3& q, float half, uint32_t colour) {
    return vuduza_finale_quad(kFinaleSquareCorners, {half, half, half}, basis, finale_quad_arr(q), colour);
}

FxPrimBatch finale_quad_batch(std::vector<FxPrim> prims) {
    return FxPrimBatch{std::move(prims), kVuduzaFinaleQuadTexture, 1, 0};
}

// The ramp of a window: where it starts and how long it is, on scaled frames
// only when the ramps are scaled.
struct FinaleRamp {
    int64_t start = 0;
    int64_t length = 0;
};

// The scaled ramp scales the start and the length, not the end. The difference is taken in 64 bits
// so that it cannot overflow, and wrapped back to 32 only for the scaling. The callers test their
// windows on scaled frames in both cases; the flag changes the ramp alone.
FinaleRamp finale_quad_ramp(const GameState& game, int32_t s, int32_t e, bool scaled) {
    if (!scaled) return {s, int64_t{e} - s};
    return {formats::ps2_scale_frames(game.frame_time_factor, s),
            formats::ps2_scale_frames(game.frame_time_factor, wrapping_cast<int32_t>(int64_t{e} - s))};
}

// Not clamped, so the caller's window decides the range. With start 100 and length 50, frame 125
// gives 0.5.
float finale_quad_progress(int32_t frame, const FinaleRamp& r) {
    return static_cast<float>(frame - r.start) / static_cast<float>(r.length);
}

// The target's glow point: its position plus the glow offsets along its axes.
std::optional<FinaleQuadV3> finale_quad_target_point(const ServicesContext& ctx, const MobyRecord*& target) {
    const FinaleEffects& fx = ctx.game.finale_effects;
    // The stored row is checked against the table before it is used as an index. On failure the
    // caller's target pointer stays as it was, so callers must test the result before they read
    // through it.
    if (fx.target_present == 0 || fx.target_row >= ctx.table.size()) return std::nullopt;
    target = &ctx.table[fx.target_row];
    const FinaleQuadV3 tp = camhv::in(target->position);
    const FinaleQuadV3 t0 = finale_quad_matrix_row(*target, 0), t1 = finale_quad_matrix_row(*target, 1),
                       t2 = finale_quad_matrix_row(*target, 2);
    const std::array<float, 3>& o = fx.glow_offsets;
    // With offsets (0, 0, -45) the point is the target's position minus 45 times its third matrix
    // row, so it turns with the target.
    return camhv::add(camhv::add(camhv::add(tp, camhv::scale(t0, o[0])), camhv::scale(t1, o[1])),
                      camhv::scale(t2, o[2]));
}

void finale_quad_glow(ServicesContext& ctx, uint64_t row, int32_t frame, bool scaled) {
    FinaleEffects& fx = ctx.game.finale_effects;
    const int32_t gs = fx.timing[2], ge = fx.timing[3];
    const auto s = [&](int32_t n) { return formats::ps2_scale_frames(ctx.game.frame_time_factor, n); };
    // The start frame is inside the window and the end frame is not, as in the beam below.
    if (frame < s(gs) || frame >= s(ge)) return;
    // The alpha is stored before the target is looked up, so the record advances even on a tick
    // that draws nothing. Half-way through the ramp the product is 127.5.
    fx.glow_alpha = saturating_cast<int32_t>(finale_quad_progress(frame, finale_quad_ramp(ctx.game, gs, ge, scaled)) *
                                             255.0f);
    // The offsets are written on one frame only, the one after the start, and stay in the record
    // from then on. The first frame of the window still uses what the record held before. The beam
    // takes its point from the same offsets, so changing them moves both.
    if (frame == s(wrapping_cast<int32_t>(int64_t{gs} + 1))) fx.glow_offsets = {0.0f, 0.0f, -45.0f};
    const MobyRecord* target = nullptr;
    const std::optional<FinaleQuadV3> q = finale_quad_target_point(ctx, target);
    if (!q) return;
    const FinaleBasis basis = finale_quad_billboard(*q, finale_quad_camera(ctx));
    // The alpha goes into the top byte of the colour word, and both squares share it, so they
    // brighten together while the lower 24 bits keep their colours.
    const uint32_t alpha = static_cast<uint32_t>(fx.glow_alpha) << 24;
    std::vector<FxPrim> prims{finale_quad_square(basis, *q, 4.0f, alpha | 0xffffffu),
                              finale_quad_square(basis, *q, 7.0f, alpha | 0x1050ffu)};
    std::vector<FxPrimBatch> batches{finale_quad_batch(std::move(prims))};
    vuduza_finale_queue_batches(ctx.game, row, fx.target_present != 0, fx.target_row, kVuduzaFinaleGlowAddress,
                                std::move(batches));
}

void finale_quad_beam(ServicesContext& ctx, uint64_t row, int32_t frame, bool scaled) {
    FinaleEffects& fx = ctx.game.finale_effects;
    const int32_t bs = fx.timing[4], be = fx.timing[5];
    const auto s = [&](int32_t n) { return formats::ps2_scale_frames(ctx.game.frame_time_factor, n); };
    if (frame < s(bs) || frame >= s(be)) return;
    // The added 0.25 keeps the strip from having no extent at progress 0; at progress 0.5 the
    // value is 100.25. It scales row 0 of the basis, so despite its name it sets how far the strip
    // reaches along the target's third axis, to both sides of the point.
    fx.beam_width = finale_quad_progress(frame, finale_quad_ramp(ctx.game, bs, be, scaled)) * 200.0f + 0.25f;
    const MobyRecord* target = nullptr;
    const std::optional<FinaleQuadV3> q = finale_quad_target_point(ctx, target);
    if (!q) return;
    const FinaleQuadV3 t2 = finale_quad_matrix_row(*target, 2);
    // This normal is perpendicular to both the line from the camera and the target's third axis.
    // Used as the strip's cross direction, it turns the strip about that axis to show its broad
    // side to the camera.
    const FinaleQuadV3 n = camhv::unit(camhv::cross(camhv::sub(*q, finale_quad_camera(ctx)), t2));
    const FinaleBasis basis{finale_quad_arr(camhv::scale(t2, -1.0f)), finale_quad_arr(camhv::cross(t2, n)),
                            finale_quad_arr(n)};
    const float w = fx.beam_width;
    const std::array<float, 3> origin = finale_quad_arr(*q);
    // Three strips share one centre line and differ in half width, 2, 2.5 and 3. The narrowest has
    // the full top byte and the two wider ones about half of it, so the edges are fainter than the
    // core.
    std::vector<FxPrim> prims{vuduza_finale_quad(kFinaleStripCorners, {w, 1.0f, 2.0f}, basis, origin, 0xffffffffu),
                              vuduza_finale_quad(kFinaleStripCorners, {w, 1.0f, 2.5f}, basis, origin, 0x7f1050ffu),
                              vuduza_finale_quad(kFinaleStripCorners, {w, 1.0f, 3.0f}, basis, origin, 0x7f1050ffu)};
    std::vector<FxPrimBatch> batches{finale_quad_batch(std::move(prims))};
    vuduza_finale_queue_batches(ctx.game, row, fx.target_present != 0, fx.target_row, kVuduzaFinaleBeamAddress,
                                std::move(batches));
}

void finale_quad_flash(ServicesContext& ctx, uint64_t row, const PendingScene& scene, bool scaled) {
    FinaleEffects& fx = ctx.game.finale_effects;
    const int32_t fs = fx.timing[0], fe = fx.timing[1], frame = scene.frame;
    const auto s = [&](int32_t n) { return formats::ps2_scale_frames(ctx.game.frame_time_factor, n); };
    // The flash does not end at its second timing value: that one only ends the growth, and the
    // quads go on until scaled frame 380.
    if (frame < s(fs) || frame >= s(380)) return;
    // The size grows from 0.1 towards 2.0 over the ramp (1.05 half-way), then jumps to 10 and
    // holds there.
    fx.flash_size = frame < s(fe)
                        ? finale_quad_progress(frame, finale_quad_ramp(ctx.game, fs, fe, scaled)) * 1.9f + 0.1f
                        : 10.0f;
    // Set once, one frame after the start, and kept in the record for the rest of the window.
    // Scene 7 puts the flash on the opposite side along the camera's third row.
    if (frame == s(wrapping_cast<int32_t>(int64_t{fs} + 1)))
        fx.flash_weights = {1.0f, 0.0f, scene.scene == 7 ? -0.15f : 0.15f};
    const FinaleQuadV3 c = finale_quad_camera(ctx);
    const std::array<float, 3>& w = fx.flash_weights;
    // The point is rebuilt from the camera each tick, so the flash keeps its place in the view
    // while the camera moves: one unit along the first row and 0.15 along the third, either way.
    const FinaleQuadV3 q = camhv::add(camhv::add(camhv::add(c, camhv::scale(finale_quad_camera_row(ctx, 0), w[0])),
                                                 camhv::scale(finale_quad_camera_row(ctx, 1), w[1])),
                                      camhv::scale(finale_quad_camera_row(ctx, 2), w[2]));
    const FinaleBasis basis = finale_quad_billboard(q, c);
    const float size = fx.flash_size;
    std::vector<FxPrim> prims{finale_quad_square(basis, q, size, 0x7f7f7f7fu),
                              finale_quad_square(basis, q, 0.75f * size, 0xffffffffu),
                              finale_quad_square(basis, q, 0.5f * size, 0xffffffffu)};
    std::vector<FxPrimBatch> batches{finale_quad_batch(std::move(prims))};
    // The request goes to the scene's first actor when that actor has a moby, else to the unit's
    // own row; the 0 passed in that case is not read.
    const bool first_moby = !scene.actors.empty() && scene.actors[0].moby.has_value();
    vuduza_finale_queue_batches(ctx.game, row, first_moby, first_moby ? *scene.actors[0].moby : 0,
                                kVuduzaFinaleFlashAddress, std::move(batches));
}

}  // namespace

FxPrim vuduza_finale_quad(const FinaleCorners& corners, const std::array<float, 3>& scale, const FinaleBasis& basis,
                          const std::array<float, 3>& origin, uint32_t colour) {
    FxPrim p;
    const FinaleQuadV3 b0 = finale_quad_v3(basis[0]), b1 = finale_quad_v3(basis[1]), b2 = finale_quad_v3(basis[2]);
    for (size_t i = 0; i < 4; ++i) {
        const std::array<float, 3>& k = corners[i];
        // The corner (0, -1, 1) with scale 4 lands at origin - 4 B1 + 4 B2.
        const FinaleQuadV3 v = camhv::add(camhv::add(camhv::add(finale_quad_v3(origin), camhv::scale(b0, k[0] * scale[0])),
                                                     camhv::scale(b1, k[1] * scale[1])),
                                          camhv::scale(b2, k[2] * scale[2]));
        p.corners[i] = finale_quad_arr(v);
        p.colours[i] = colour;
    }
    p.uv = {{{1.0f, 1.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}}};
    return p;
}

void vuduza_finale_stages(ServicesContext& ctx, uint64_t row, const PendingScene& scene, bool ramp_scaled) {
    // The glow must come before the beam: on the frame that sets the glow offsets, the beam then
    // reads the new ones in the same tick.
    finale_quad_glow(ctx, row, scene.frame, ramp_scaled);
    finale_quad_beam(ctx, row, scene.frame, ramp_scaled);
    finale_quad_flash(ctx, row, scene, ramp_scaled);
}

void vuduza_finale_morph_beam(ServicesContext& ctx, uint64_t row, const SceneActor& actor,
                              MorphRayNeighbours& neighbours) {
    const std::array<float, 4> j0 = vuduza_finale_joint(actor, 3), j1 = vuduza_finale_joint(actor, 10);
    const FinaleQuadV3 p0{j0[0], j0[1], j0[2]}, p1{j1[0], j1[1], j1[2]};
    const FinaleQuadV3 d = camhv::unit(camhv::sub(p1, p0));
    MobyRecord& me = ctx.table[row];
    // The second row of the unit's own matrix takes the beam direction, the same vector that the
    // chain steps get as their row.
    me.matrix[4] = f(d.x);
    me.matrix[5] = f(d.y);
    me.matrix[6] = f(d.z);
    const float yaw = host::angle_of(d.y, d.x);
    const float pitch = host::angle_of(d.z, host::sqrt_f32(d.x * d.x + d.y * d.y));
    MorphBeam& beam = ctx.game.finale_effects.beam;
    const MorphVec origin = finale_quad_arr(p0), row1 = finale_quad_arr(d);
    // The chain is restarted only after it was marked ended. Clearing the mark lets later ticks
    // continue the same chain instead of starting over.
    if (beam.ended == 1) {
        neighbours.chain_restart(beam, origin, row1);
        beam.ended = 0;
    }
    const float cp = host::cos_f32(pitch);
    const FinaleQuadV3 ray{cp * host::cos_f32(yaw), cp * host::sin_f32(yaw), host::sin_f32(pitch)};
    // Joint 10 gives only the direction. The ray always reaches 24 units from joint 3, whether the
    // second joint is nearer or farther.
    const FinaleQuadV3 end = camhv::add(p0, camhv::scale(ray, 24.0f));
    const CollisionResult hit =
        collision_segment_query(ctx, camhv::out(p0, j0[3]), camhv::out(end, j0[3]), 20, 1, ctx.hero_slot);
    float length = 24.0f;
    BeamTarget target;
    // On a hit the length is the flat distance, height left out: a hit 3 and 4 units away in x and
    // y gives 5. A miss keeps the full 24. Only a hit of kind 1 fills in the target, with its moby
    // and point.
    if (hit.kind != kHitNone) {
        const float dx = h(hit.point.x) - p0.x, dy = h(hit.point.y) - p0.y;
        length = host::sqrt_f32(dx * dx + dy * dy);
        if (hit.kind == 1) target = {1, hit.moby_index, {h(hit.point.x), h(hit.point.y), h(hit.point.z)}, 0.0f};
    }
    const FinaleQuadV3 gravity = camhv::in(to_ieee_lanes(ctx.hero.gravity_direction));
    std::vector<EffectRequest> requests;
    neighbours.beam_step(beam, origin, row1, yaw, pitch, target, length, finale_quad_arr(gravity), ctx.seed, requests);
    beam.active = 1;
    beam.frame = ctx.frame;
    // Without a particle store the requests are dropped, but the beam has still stepped and is
    // drawn.
    if (ctx.particles != nullptr)
        for (const EffectRequest& r : requests) apply_fx_request(*ctx.particles, effect_request_image(r), 0);
    // The mesh is built after the step, so it shows this tick's chain.
    vuduza_finale_queue_batches(
        ctx.game, row, false, 0, kVuduzaFinaleMorphBeamAddress,
        vuduza_finale_ring_batches(build_reactive_ring_mesh(beam, finale_quad_arr(finale_quad_camera(ctx)))));
}

std::vector<FxPrimBatch> vuduza_finale_ring_batches(const std::vector<FxKeyedQuad>& quads) {
    std::vector<FxPrimBatch> batches;
    for (const FxKeyedQuad& q : quads) {
        // Only the last batch is compared, which keeps the drawing order: textures 5, 5, 9, 5 give
        // three batches, not two.
        if (!batches.empty() && batches.back().texture == q.texture) {
            batches.back().prims.push_back(q.prim);
            continue;
        }
        batches.push_back(FxPrimBatch{{q.prim}, q.texture, 1, 0});
    }
    return batches;
}

void vuduza_finale_queue_batches(GameState& game, uint64_t own_row, bool use_other, uint64_t other_row,
                                 uint32_t address, std::vector<FxPrimBatch> batches) {
    const std::optional<uint16_t> record = unit_record_at(kVuduzaFinaleLevel, address);
    if (!record) return;
    // The record index fills the upper half of the call word and the kind the lower half: index 3
    // gives 0x30000 with the kind in the low bits.
    deferred_push(game.deferred, deferred_call_of(uint32_t{*record} << 16 | deferred_kind::kBatches,
                                                  use_other ? other_row : own_row));
    game.finale_effects.batch_lists.push_back(FinaleBatchEntry{address, std::move(batches)});
}

std::vector<FxPrimBatch> vuduza_finale_batches_hook(const GameState& game, uint32_t address) {
    std::vector<FxPrimBatch> out;
    // The entries are copied, not taken out, so reading leaves the stored lists unchanged.
    for (const FinaleBatchEntry& e : game.finale_effects.batch_lists)
        if (e.address == address) out.insert(out.end(), e.batches.begin(), e.batches.end());
    return out;
}

}  // namespace qz::game
