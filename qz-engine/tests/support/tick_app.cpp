/*
 * Sets up an app for tick tests and wraps a test's fakes as tick services. build_tick_app builds
 * the plug-in first, then puts the menu hooks, a level and a play state into the same world.
 */
#include "qz-engine/tests/support/tick_app.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <utility>

#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/tests/support/menu_hooks.hpp"

namespace qz::engine::test_support {

void build_tick_app(platform::App& app, gameplay::GameplayPlugin plugin, size_t moby_rows, bool with_collision) {
    {
        // The play controls help is not what these runs look at.
        std::fflush(stdout);
        // Descriptor 1 is swapped beneath stdio's buffer, hence a flush on both sides: the one
        // before sends earlier output to the real stdout, the one after the build sends the
        // plug-in's text to /dev/null before stdout comes back.
        const int saved = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::close(null);
        plugin.build(app);
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(saved);
    }
    platform::World& w = app.world();
    install_menu_hooks(w);
    LevelData level;
    if (with_collision) level.collision.emplace();
    level.mobys.class_count = 1;
    w.insert_resource(std::move(level));
    gameplay::Play play;
    play.game.tick.mobys.records.resize(moby_rows);
    play.collision = std::make_shared<const game::CollisionWorld>();
    w.insert_resource(std::move(play));
}

gameplay::TickServicesSlot tick_services_over(game::HeroAnimServices& anim, game::TickHooks& hooks,
                                              game::GameServices& services, game::TickSoundServices& sound) {
    // The slot holds references only, so the four fakes must outlive it. The services object is
    // made anew for each call and is gone when the call returns.
    return gameplay::TickServicesSlot{
        [&anim, &hooks, &services, &sound](platform::World&, gameplay::Play&,
                                           const std::function<game::TickOutcome(gameplay::TickServices&)>& call) {
            gameplay::TickServices s{anim, hooks, services, nullptr, sound};
            return call(s);
        }};
}

}  // namespace qz::engine::test_support
