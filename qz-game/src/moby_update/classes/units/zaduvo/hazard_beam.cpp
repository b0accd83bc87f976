// The level-9 hazard beam (see hazard_beam.hpp).
#include "qz-game/src/moby_update/classes/units/zaduvo/hazard_beam.hpp"

#include <algorithm>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/racer_helpers.hpp"

namespace qz::game {

namespace {

namespace hbh = creature_host;
namespace hbp = zaduvo_hazard_beam_pvar;

// On one tick in eight (staggered by the row), a hum when none plays.
void hazard_beam_hum(ServicesContext& ctx, uint64_t row) {
    // Row 1 passes on frames 0, 8, 16 and row 2 on frames 1, 9, 17, so neighbouring beams do not
    // ask for their sound on the same tick.
    if (((ctx.frame ^ (row - 1)) & 7u) != 0) return;
    if (hbh::pvar_i32(ctx.table, row, hbp::kHum) != -1) return;
    pvar_write_u32(ctx.table, row, hbp::kHum, wrapping_cast<uint32_t>(push_moby_event(ctx, 0, 4, row)));
}

}  // namespace

void zaduvo_hazard_beam_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < hbp::kBlock) return;
    // This has to run before the hum check: a zero left in the level's block would read as a voice
    // already playing, and the beam would stay silent.
    if (t[row].state == 0) {
        t[row].state = 1;
        pvar_write_u32(t, row, hbp::kHum, 0xffffffffu);
    }
    hazard_beam_hum(ctx, row);
    const float r = hbh::pvar_f32(t, row, hbp::kRadius);
    const float length = hbh::pvar_f32(t, row, hbp::kLength);
    int32_t n = hbh::pvar_i32(t, row, hbp::kCount);
    if (n > kZaduvoHazardBeamMaxSpheres) {
        bump_named_counter(ctx.game, kZaduvoHazardBeamCountCut);
        n = kZaduvoHazardBeamMaxSpheres;
    }
    // With length 12, radius 1 and 5 spheres the step is 2, and the centres lie 1, 3, 5, 7 and 9
    // along a unit axis. A count of zero or less makes this value meaningless, but the loop below
    // then runs no pass.
    const float g = (length - 2.0f * r) / static_cast<float>(n);
    const MobyRecord& m = t[row];
    const hbh::Vec4 l{g * m.matrix[8].to_host(), g * m.matrix[9].to_host(), g * m.matrix[10].to_host(),
                      g * m.matrix[11].to_host()};
    const float span = host::sqrt_f32((l[0] * l[0] + l[1] * l[1]) + l[2] * l[2]);
    // Dividing by the step's own length makes the first offset exactly one radius, whatever the
    // step is; a zero step leaves the centre on the moby.
    const float o = span == 0.0f ? 0.0f : r / span;
    const hbh::Vec4 p = hbh::vec(m.position);
    hbh::Vec4 c{p[0] + o * l[0], p[1] + o * l[1], p[2] + o * l[2], p[3]};
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = row;
    hit.hit_kind = wrapping_cast<int32_t>(pvar_read_u32(t, row, hbp::kHitFlags));
    hit.strength = pvar_read_word(t, row, hbp::kHitValue);
    for (int32_t k = 0; k < n; ++k) {
        // w moves on before the query, while x, y and z move after it, so the first sphere still
        // sits at the near end.
        c[3] += l[3];
        hbh::objects_near(ctx, hbh::w(r), hbh::words(c), 1, 1, row, hit);
        for (size_t i = 0; i < 3; ++i) c[i] += l[i];
    }
}

}  // namespace qz::game
