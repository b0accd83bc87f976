#include "qz-engine/src/gameplay/respawn.hpp"

#include <utility>

#include <fmt/format.h>

#include "core/src/fatal.hpp"
#include "qz-game/src/tick/tick.hpp"

namespace qz::engine::gameplay {

namespace {

// The hero seed level start gives the hero's initialisation.
constexpr uint32_t kHeroSeed = 1234;
constexpr int32_t kFirstWeapon = 10;

}  // namespace

void rebuild_after_death_reload(Play& play, StartState* start, HeroStatus* status) {
    game::TickState& old = play.game.tick;
    game::MobyArray table = std::exchange(old.mobys, game::MobyArray{});
    if (play.hero_moby >= table.records.size())
        fatal_line(fmt::format("{}:{}: the hero's moby {} is past the moby table's {} rows", __FILE__, __LINE__,
                               play.hero_moby, table.records.size()));
    table.records[play.hero_moby] = play.saved_hero_moby;

    game::TickState fresh = game::tick_state_new(game::HeroSource{{}, play.collision.get()}, std::move(table),
                                                 play.hero_moby, old.options, old.level_value, kHeroSeed);
    if (start && status) {
        game::StartState& s = start->progress;
        status->hit_points = progress_field::max_hit_points(s);
        fresh.hero.health = status->hit_points;
        status->hand_item = 0;
        status->words = {};
        status->half = 0;
        status->flag = 0;
        fresh.hero.owned_items = s.owned_items;
        fresh.hero.item_counts = s.ammo;
        if (s.weapon_words[0] == 0) s.weapon_words[0] = kFirstWeapon;
        s.weapon_words[2] = 0;
    }
    old = std::move(fresh);
    play.game.game.hero_snapshot_cache.reset();
    play.anim_override.reset();
    play.frozen_latch = 0;
}

}  // namespace qz::engine::gameplay
