// The hero items' handlers whose bodies are class routines: the treasure's
// bolt throws (the crate's bolt spawn) and the drone launch (the drones'
// chained spawn). They are defined here, above the hero's folder, so that the
// hero reaches the classes only through the handler objects it is handed.
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/engine_services.hpp"
#include "qz-game/src/hero/gadgets/metal_detector.hpp"
#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/src/moby_update/classes/crate_.hpp"
#include "qz-game/src/moby_update/classes/drone.hpp"

namespace qz::game {

void TreasureBoltThrows::spawn_bolts(ServicesContext& ctx, uint64_t moby, const Ps2Vec& position,
                                     const std::array<float, 3>& velocity, uint32_t kind, uint32_t amount) {
    const Ps2Vec v{host_words::f(velocity[0]), host_words::f(velocity[1]), host_words::f(velocity[2]), ps2::kZero};
    spawn_bolt(ctx, moby, position, v, wrapping_cast<int32_t>(kind), wrapping_cast<int32_t>(amount), false);
}

bool GunItemHandlers::drone_launch(HeroRecord&, Ps2Float yaw, GameServices& game) {
    bool launched = false;
    game.run_with_services([&](ServicesContext& ctx) { launched = spawn_chained_projectiles(ctx, yaw.to_host()); });
    return launched;
}

}  // namespace qz::game
