/*
 * Gathers the hero's layer sources into one table of pointers into play and the caller's holding
 * array, so both must outlive it; an absent holding class gets no pointer.
 */
#include "qz-engine/src/gameplay/hero_layers.hpp"

namespace qz::engine::gameplay {

game::HeroLayerTables hero_layer_tables(const Play& play, std::array<game::HeroLayerOverride, 2>& holding) {
    game::HeroLayerTables t;
    if (play.item_classes)
        for (size_t k = 0; k < 3; ++k) t.models[k] = &play.hero_anim.kept_sequences[k];
    for (size_t k = 0; k < 2; ++k) {
        holding[k] = {};
        if (!play.hero_anim.holding[k]) continue;
        holding[k].pose = &play.hero_anim.holding[k]->pose;
        t.overrides[k] = &holding[k];
    }
    return t;
}

}  // namespace qz::engine::gameplay
