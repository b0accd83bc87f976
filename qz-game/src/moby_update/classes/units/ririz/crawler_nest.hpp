// "U225 1066": the crawler nest. It opens when the hero steps into its level
// cuboid and then throws out the dormant crawlers of its group one at a time,
// each on a short random leap.
#pragma once

#include <cstdint>

#include "qz-formats/src/numerics/ps2_vec.hpp"

namespace qz::game {

struct ServicesContext;

namespace crawler_nest_pvar {
inline constexpr uint64_t kGroup = 0x00;   // i32: the crawlers' group; negative: none
inline constexpr uint64_t kCuboid = 0x04;  // i32: the cuboid that opens the nest; negative: never
inline constexpr uint64_t kTimer = 0x08;   // i32: ticks to the next release
inline constexpr uint64_t kBlock = 12;     // the least block the nest runs with
}  // namespace crawler_nest_pvar

namespace crawler_nest_state {
inline constexpr uint8_t kClosed = 0, kOpening = 1, kReleasing = 2, kDone = 3;
}

inline constexpr uint16_t kCrawlerNestClass = 1066;

// The update entry, once a tick for each nest.
void crawler_nest_update(ServicesContext& ctx, uint64_t row);

// Releases member `member` at `at` when it lies dormant: shown, falling, a
// random heading and, with a block of at least 384 bytes, its leap. False
// (nothing changed) when it is not dormant.
bool crawler_nest_release(ServicesContext& ctx, uint64_t member, const formats::Ps2Vec& at);

}  // namespace qz::game
