/*
 * Stores each beam request by value, stamped with the context's frame, and starts no beam, so
 * tests can check order and timing.
 */
#include "qz-game/tests/support/recording_beam_bursts.hpp"

#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game::test {

void RecordingBeamBursts::beam_burst(ServicesContext& ctx, uint64_t sweep, uint64_t owner, float heading,
                                     const HitTemplate& message) {
    bursts.push_back({sweep, owner, heading, message, ctx.frame});
}

}  // namespace qz::game::test
