/*
 * Requests a planet's cinematic the first time it is revealed and maps planets to cinematic codes.
 * The seen flag gates everything: once it is set, later calls change nothing. A first call sets
 * the flag, logs the unlock and then fills in the request.
 */
#include "qz-game/src/cinematic/cinematic.hpp"

#include <algorithm>
#include <array>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {
namespace {

constexpr int32_t kCinematicPlanets = 20;
constexpr int32_t kCinematicFrames = 1180;
// By planet; planets 18 and 19 share the last code.
constexpr std::array<int32_t, 19> kCinematicCodes = {0,    6,    1009,  1010,  3014,  6011,  4006,  5012,  7000, 8007,
                                                     8008, 10009, 10010, 12005, 13001, 14001, 15009, 15010, 17001};

}  // namespace

void play_cinematic(ServicesContext& ctx, int32_t planet) {
    if (planet < 0 || planet >= kCinematicPlanets) return;
    GameState& g = ctx.game;
    // Must come before the flag is looked up, since the list may hold fewer than 20 entries.
    if (g.cinematic_seen.size() < kCinematicPlanets) g.cinematic_seen.resize(kCinematicPlanets, 0);
    const auto index = narrow<size_t>(planet);
    uint8_t& seen = qz::at(g.cinematic_seen, index);
    if (seen != 0) return;
    seen = 1;
    g.change_log.push_back({ProgressKind::UnlockPlanet, 0, 0, narrow<uint64_t>(planet), 0});
    // The flag and log entry are already written, so a planet revealed while standing on it will
    // not get its cinematic later.
    if (narrow<uint32_t>(planet) == g.current_level) return;
    CinematicRequest& r = g.cinematic_request;
    r.counter = strict_add(r.counter, uint32_t{1});
    r.code = cinematic_code(planet);
    r.duration = formats::ps2_scale_frames(g.frame_time_factor, kCinematicFrames);
}

int32_t cinematic_code(int32_t planet) {
    const auto index = narrow<size_t>(std::max(planet, 0));
    // Planet 19 is clamped to index 18 and gives 17001.
    return qz::at(kCinematicCodes, std::min<size_t>(index, kCinematicCodes.size() - 1));
}

}  // namespace qz::game
