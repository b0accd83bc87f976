/*
 * Keeps one bolt record up to date and turns it into quads. Laying stores the end points and
 * builds the line, the spark step moves it on, and the refresh sets the scroll, the life and the
 * view. The mesh only reads the record, and it needs the reference point and vector that the
 * refresh writes.
 */
#include "qz-game/src/moby_update/creature/fx/bolt_record.hpp"

#include "qz-game/src/moby_update/creature/fx/effect_geometry.hpp"
#include "qz-game/src/moby_update/creature/fx/lightning_beam.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"

namespace qz::game {

namespace {

V3f bolt_record_finite(const V3f& v) {
    return {creature_host::finite_or_limit(v[0]), creature_host::finite_or_limit(v[1]),
            creature_host::finite_or_limit(v[2])};
}

}  // namespace

void bolt_record_lay(BoltRecord& bolt, const V3f& start, const V3f& end) {
    bolt.start_copy = start;
    bolt.end_copy = end;
    // Only a rebuilt line starts its scroll again; otherwise the scroll runs on without a jump.
    if (beam_points_build(bolt.beam, start, end) == 1) bolt.scroll = 0.0f;
}

void bolt_record_sparks(ServicesContext& ctx, BoltRecord& bolt, BeamSparks& sparks, const V3f& start,
                        const V3f& aim, const V3f& end) {
    lightning_beam_update(ctx, bolt.beam, sparks, start, aim, end);
}

void bolt_record_refresh(BoltRecord& bolt, const V3f& point, const V3f& down) {
    const float scroll = bolt.scroll + -0.3f;
    // From -7.9 the step gives -8.2, which wraps to -0.2.
    bolt.scroll = scroll <= -8.0f ? scroll + 8.0f : scroll;
    bolt.life = 20;
    bolt.reference_point = bolt_record_finite(point);
    bolt.reference_vector = bolt_record_finite(down);
}

// The copy below fills the view's arrays completely only while these sizes agree.
static_assert(kBeamPoints + 1 == kTeslaPoints && kBeamBranches == kTeslaArcs);

TeslaBeam bolt_record_beam_view(const BoltRecord& bolt) {
    TeslaBeam view;
    // The start takes slot 0, so path point p goes to slot p + 1.
    view.points[0] = bolt.beam.start;
    view.draw_points[0] = bolt.beam.glow_start;
    for (size_t p = 0; p < kBeamPoints; ++p) {
        view.points[p + 1] = bolt.beam.main_path[p];
        view.draw_points[p + 1] = bolt.beam.glow_path[p];
    }
    view.arcs = bolt.beam.branches;
    view.arc_glow = bolt.beam.branch_alpha;
    view.colour = bolt.beam.colour;
    view.scroll = bolt.scroll;
    view.start = bolt.beam.start;
    view.point_count = static_cast<uint16_t>(kTeslaPoints);
    return view;
}

std::vector<FxKeyedQuad> bolt_record_mesh(const BoltRecord& bolt) {
    return build_tesla_beam_mesh(bolt_record_beam_view(bolt), bolt.reference_point, bolt.reference_vector);
}

}  // namespace qz::game
