// "U229": the spark jet of level 6, a particle source fixed in the level. By
// its mode word it either throws occasional hot sparks along its facing (now
// and then a burst of five to nine), or blows a steady cool jet with a burst
// of five every one to two seconds; its off word holds it switched off. Other
// code may put it into the explode state, which blasts once after a delay
// and resumes. Nothing is emitted, and nothing drawn, while it is outside the
// camera's view or more than 64 units deep in it.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kSparkJetClass = 1512;

namespace spark_jet_pvar {
inline constexpr uint64_t kMode = 0x00;        // u32: 0 sparks, nonzero jet
inline constexpr uint64_t kOff = 0x04;         // u32: nonzero holds the emitter switched off
inline constexpr uint64_t kSparkDelay = 0x20;  // u32: frames to the next spark
inline constexpr uint64_t kJetDelay = 0x24;    // u32: frames to the next burst of the jet
inline constexpr uint64_t kBlastDelay = 0x28;  // u32: frames before the explode state blasts
inline constexpr uint64_t kBlock = 44;         // the least block the emitter runs with
}  // namespace spark_jet_pvar

namespace spark_jet_state {
inline constexpr uint8_t kSetUp = 0, kOff = 1, kExplode = 2, kSparks = 3, kJet = 4;
}

// The update entry, once a tick for each spark jet.
void spark_jet_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
