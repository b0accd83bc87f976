// The flame jet two flame-throwing units share: each burning frame a segment
// from the nozzle along the jet, three or four flames sprayed along its free
// part (some of them tracked so they can hit the mobys they touch), and now
// and then a puff of smoke. Host single precision except where the console's
// operations are named.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/game_state/damage.hpp"

namespace qz::game {

struct ServicesContext;

// The jet block inside the unit's private variables.
namespace flame_jet_field {
inline constexpr uint64_t kHandles = 0;  // 7 x i32: pool index + 1, 0 = empty
inline constexpr uint32_t kHandleCount = 7;
inline constexpr uint64_t kSmokeCountdown = 28;  // i16, frames
inline constexpr uint64_t kSize = 30;
}  // namespace flame_jet_field

inline constexpr uint8_t kFlameParticleType = 12;
inline constexpr uint8_t kSmokeParticleType = 25;

// One burning frame of the jet of reach x from the nozzle along the
// direction (its fourth lane a tag the emitter does not use).
void flame_jet_emit(ServicesContext& ctx, uint64_t slot, uint64_t block, formats::Ps2Float reach,
                    const formats::Ps2Vec& nozzle, const formats::Ps2Vec& direction);
// Each tracked flame hits the mobys around it; handles of flames gone, being
// removed or nearly burnt out are dropped.
void flame_jet_track(ServicesContext& ctx, uint64_t slot, uint64_t block, const std::optional<HitTemplate>& hit);
// The seven handles and the smoke countdown become 0.
void flame_jet_reset(ServicesContext& ctx, uint64_t slot, uint64_t block);

}  // namespace qz::game
