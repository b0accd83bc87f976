/*
 * Writes a one-level folder, loads it back and fills a play state from the level's own moby table,
 * so templates, instance map and hero row agree.
 */
#include "qz-engine/tests/support/reload_level.hpp"

#include "core/src/fatal.hpp"
#include "qz-engine/src/gameplay/level_start.hpp"

namespace qz::engine::test_support {

ReloadLevel reload_level(const std::filesystem::path& root, const SyntheticLevelSpec& spec) {
    write_first_game_folder(root, {{1, spec}});
    auto loaded = load_level_now(root, 1);
    if (!loaded.ok()) fatal("the synthetic level does not load: {}", loaded.error().alternate());
    ReloadLevel out{std::move(loaded).value(), gameplay::Play{}};
    auto table = gameplay::moby_table_from_level(out.level, nullptr, nullptr, 1);
    if (!table.ok()) fatal("the synthetic level's moby table: {}", table.error().alternate());
    gameplay::Play& play = out.play;
    play.level = 1;
    play.collision = std::make_shared<const game::CollisionWorld>();
    play.class_templates = table->templates;
    play.instance_map = table->instance_map;
    play.hero_moby = table->instance_map.at(0).value();
    // The table is moved out after the templates and the instance map have been read from it. The
    // hero's saved record is then copied from its new home, so it has to follow this line.
    play.game.tick.mobys = std::move(table->table);
    play.game.tick.hero_row = play.hero_moby;
    play.saved_hero_moby = play.game.tick.mobys[play.hero_moby];
    play.game.tick.frame = 57;
    return out;
}

}  // namespace qz::engine::test_support
