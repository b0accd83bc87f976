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
    if (beam_points_build(bolt.beam, start, end) == 1) bolt.scroll = 0.0f;
}

void bolt_record_sparks(ServicesContext& ctx, BoltRecord& bolt, BeamSparks& sparks, const V3f& start,
                        const V3f& aim, const V3f& end) {
    lightning_beam_update(ctx, bolt.beam, sparks, start, aim, end);
}

void bolt_record_refresh(BoltRecord& bolt, const V3f& point, const V3f& down) {
    const float scroll = bolt.scroll + -0.3f;
    bolt.scroll = scroll <= -8.0f ? scroll + 8.0f : scroll;
    bolt.life = 20;
    bolt.reference_point = bolt_record_finite(point);
    bolt.reference_vector = bolt_record_finite(down);
}

}  // namespace qz::game
