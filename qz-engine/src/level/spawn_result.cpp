/*
 * Defines the process-wide marks that travel leaves for the loader thread.
 */
#include "qz-engine/src/level/spawn_result.hpp"

namespace qz::engine {

std::atomic<int32_t> travel_ship_number{-1};
std::atomic<uint8_t> travel_load_started{0};

}  // namespace qz::engine
