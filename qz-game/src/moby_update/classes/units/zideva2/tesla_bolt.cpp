// The level-18 beam's bolt strands (see tesla_bolt.hpp).
#include "qz-game/src/moby_update/classes/units/zideva2/tesla_bolt.hpp"

#include <array>
#include <utility>

#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/fx/bolt_record.hpp"
#include "qz-game/src/moby_update/creature/fx/effect_geometry.hpp"
#include "qz-game/src/moby_update/creature/fx/lightning_beam.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

constexpr uint32_t kTeslaBoltFreshColour = 0x007f2020u;
constexpr uint32_t kTeslaBoltRibbonColour = 0x7f7f7fu;
constexpr uint32_t kTeslaBoltInnerGlowColour = 0x307f7f7fu;

V3f tesla_bolt_finite(float x, float y, float z) {
    return {creature_host::finite_or_limit(x), creature_host::finite_or_limit(y), creature_host::finite_or_limit(z)};
}

}  // namespace

// Stands in for the game's record while the real one is being worked on. The branch timers start
// at -1, not at the 0 that plain initialisation would give them.
BoltRecord tesla_bolt_fresh() {
    BoltRecord fresh{};
    fresh.beam.branch_timer.fill(-1);
    fresh.beam.colour = kTeslaBoltFreshColour;
    fresh.beam.dirty = 1;
    return fresh;
}

// Takes the record out of the game state, rebuilds the beam's points between the two ends, runs
// the lightning on them and puts the record back. Meanwhile the game holds a fresh record, so code
// called from here must not expect the real one there, and leaving early would lose it.
void tesla_bolt_step(ServicesContext& ctx, BeamSparks& sparks, const V3f& start, const V3f& end) {
    BoltRecord bolt = std::exchange(ctx.game.bolt_record, tesla_bolt_fresh());
    beam_points_build(bolt.beam, start, end);
    lightning_beam_update(ctx, bolt.beam, sparks, start, end, end);
    ctx.game.bolt_record = std::move(bolt);
}

// Refreshes what the drawing reads from the record: the eye, the view axis, the texture scroll and
// the glow jitter. The drawing only reads, so without this tick it would show old values. The
// record is taken out and put back as in tesla_bolt_step.
void vuduza_shots_bolt_tick(ServicesContext& ctx) {
    BoltRecord bolt = std::exchange(ctx.game.bolt_record, tesla_bolt_fresh());
    const Ps2Vec& eye = ctx.view_position;
    bolt.reference_point = tesla_bolt_finite(eye.x.to_host(), eye.y.to_host(), eye.z.to_host());
    const std::array<Ps2Float, 3>& axis = ctx.hero.view_axis;
    bolt.reference_vector = tesla_bolt_finite(axis[0].to_host(), axis[1].to_host(), axis[2].to_host());
    bolt.life = 20;
    const float scroll = bolt.scroll - 0.3f;
    // Keeps the scroll above -8 and at most 0 once it is in that range: -7.8 goes to -8.1 and
    // comes back as -0.1.
    bolt.scroll = scroll <= -8.0f ? scroll + 8.0f : scroll;
    // Two draws from the shared generator on each tick; adding, dropping or swapping one changes
    // the numbers that later code gets.
    bolt.end_jitter[0] = ps2_rand_signed(ctx.seed, Ps2Float::from_host(0.0f), Ps2Float::from_host(0.025f)).to_host();
    bolt.end_jitter[1] = ps2_rand_signed(ctx.seed, Ps2Float::from_host(0.0f), Ps2Float::from_host(0.05f)).to_host();
    ctx.game.bolt_record = std::move(bolt);
}

// The row is ignored, because the tick works on the one record held by the game state.
void vuduza_shots_beam_frame_hook(ServicesContext& ctx, uint64_t) { vuduza_shots_bolt_tick(ctx); }

// Adds the main strand, then the second set of points, then the arcs, all with the same colours
// and scroll and with the stored eye point.
void vuduza_shots_bolt_ribbons(std::vector<FxKeyedQuad>& out, const BoltRecord& bolt) {
    const TeslaBeam view = bolt_record_beam_view(bolt);
    const std::array<uint32_t, 2> colours{kTeslaBoltRibbonColour, bolt.beam.colour};
    const TeslaVec& eye = bolt.reference_point;
    fx_strip_prims(out, view.points, kTeslaPoints, {0.05f, 0.4f, 0.9f}, {0x80, 0x40}, colours, bolt.scroll, eye);
    fx_strip_prims(out, view.draw_points, kTeslaPoints, {0.05f, 0.3f, 0.1f}, {0x10, 0x20}, colours, bolt.scroll, eye);
    for (size_t i = 0; i < kTeslaArcs; ++i) {
        // Read as a signed 16-bit value: 0 or less gives an alpha of 0, where a plain unsigned
        // conversion would turn a negative glow into a huge one.
        const int16_t alpha = static_cast<int16_t>(view.arc_glow[i]);
        const uint32_t a = alpha > 0 ? static_cast<uint32_t>(alpha) : 0u;
        fx_strip_prims(out, view.arcs[i], kTeslaArcPoints, {0.05f, 0.3f, 0.2f}, {a, a}, colours, bolt.scroll, eye);
    }
}

// The quad is twice the half size along each axis, provided side and up have unit length.
FxKeyedQuad tesla_bolt_glow_quad(const TeslaVec& centre, const TeslaVec& side, const TeslaVec& up, float half,
                                 uint32_t colour) {
    const TeslaVec s = hv::scale(side, half);
    const TeslaVec u = hv::scale(up, half);
    FxKeyedQuad q;
    q.texture = kTeslaBoltGlowTexture;
    // Corners run down the left side, then down the right, in the same order as the texture
    // coordinates below; change both together.
    q.prim.corners = {hv::add(hv::sub(centre, s), u), hv::sub(hv::sub(centre, s), u), hv::add(hv::add(centre, s), u),
                      hv::sub(hv::add(centre, s), u)};
    q.prim.uv = {{{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}}};
    q.prim.colours = {colour, colour, colour, colour};
    return q;
}

// Two glows, a small one and a larger one, share a centre and face the eye.
void tesla_bolt_end_glows(std::vector<FxKeyedQuad>& out, const BoltRecord& bolt, const TeslaVec& beam) {
    const TeslaVec& eye = bolt.reference_point;
    // Pulled 0.3 towards the eye, so the glow sits in front of the beam's own point.
    const TeslaVec start = hv::add(beam, hv::scale(hv::unit(hv::sub(eye, beam)), 0.3f));
    const TeslaVec towards = hv::unit(hv::sub(eye, start));
    const TeslaVec side = hv::unit(hv::cross(bolt.reference_vector, towards));
    // Needs no scaling, as the two vectors are unit length and at right angles.
    const TeslaVec up = hv::cross(towards, side);
    // The jitter is added to the half size, so the glow flickers in size and stays in place.
    out.push_back(tesla_bolt_glow_quad(start, side, up, 0.1f + bolt.end_jitter[0], kTeslaBoltInnerGlowColour));
    out.push_back(tesla_bolt_glow_quad(start, side, up, 0.35f + bolt.end_jitter[1], bolt.beam.colour));
}

// Gathers ribbons and glows as single quads, then groups them so that each batch has one texture.
// The strands come from the shared record; the row gives only the place of the glows.
std::vector<FxPrimBatch> vuduza_shots_beam_strands_hook(const MobyArray& table, const GameState& game,
                                                        uint64_t row) {
    if (row >= table.size()) return {};
    const BoltRecord& bolt = game.bolt_record;
    std::vector<FxKeyedQuad> quads;
    vuduza_shots_bolt_ribbons(quads, bolt);
    const Ps2Vec& p = table[row].position;
    tesla_bolt_end_glows(quads, bolt, {p.x.to_host(), p.y.to_host(), p.z.to_host()});
    std::vector<std::pair<FxQuad, uint64_t>> items;
    items.reserve(quads.size());
    // The quads are moved out, so the list must not be used after this loop.
    for (FxKeyedQuad& q : quads) items.emplace_back(std::move(q.prim), q.texture);
    std::vector<FxPrimBatch> out;
    for (FxQuadBatch& b : group_items_by_texture(std::move(items)))
        out.push_back(FxPrimBatch{std::move(b.quads), b.texture, 1, 0});
    return out;
}

}  // namespace qz::game
