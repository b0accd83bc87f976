#include "qz-game/src/hero/hero_core.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/tick/play.hpp"

namespace qz::game {

HeroRecord HeroCoreRoutinesStandIn::hero_init_from_moby(const MobyRecord& hero_moby, const HeroSource&, uint32_t) {
    HeroRecord hero;
    hero.position = hero_moby.position;
    hero.rotation = hero_moby.rotation;
    return hero;
}

HeroFrameResult HeroCoreRoutinesStandIn::hero_frame_update(Play& play, MobyRecord&, const HeroTickEnv&,
                                                           HeroAnimServices&, uint32_t&, TickSoundServices&) {
    // Every state is unported until the hero core is built: the hero stands.
    return {2, play.tick.hero.current_state};
}

}  // namespace qz::game
