/*
 * Turns the world's camera, item tables and chosen pad into the input of one tick, and moves the
 * hero in free-fly mode once that tick has run. The two halves meet in `play.input.free_fly`:
 * build_tick_input fills or clears it before the game logic, and free_fly_after_tick acts only
 * when it is filled. The view record and the inventory snapshot are rebuilt on each call, so
 * neither is left over from the tick before.
 */
#include "qz-engine/src/gameplay/tick_input.hpp"

#include <algorithm>
#include <vector>

#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/placement.hpp"

namespace qz::engine::gameplay {

using namespace qz::platform;

namespace {

// A quarter turn about x, from y up to z up: (1, 2, 3) becomes (1, -3, 2).
std::array<float, 3> game_axes(Vec3 v) { return {v.x, -v.z, v.y}; }

}  // namespace

game::ViewRecord camera_view_record(const Transform& camera, float tan_x, float tan_y) {
    const Quat& q = camera.rotation;
    // With the identity rotation, forward (0, 0, -1) comes out as game (0, 1, 0) and up (0, 1, 0)
    // as (0, 0, 1).
    return game::view_frustum_record(game_axes(camera.translation), game_axes(-q.rotate(Vec3{0, 0, 1})),
                                     game_axes(-q.rotate(Vec3{1, 0, 0})), game_axes(q.rotate(Vec3{0, 1, 0})), tan_x,
                                     tan_y);
}

std::optional<game::ViewRecord> world_camera_view_record(World& w) {
    const std::vector<Entity> cameras = w.entities_with<WorldCamera, Transform>();
    if (cameras.empty()) return std::nullopt;
    // Needs no null check: the entity was picked for having a Transform.
    const Transform* t = w.get<Transform>(cameras.front());
    const ParticleSim* particles = w.resource<ParticleSim>();
    return camera_view_record(*t, particles ? particles->tan_x : 0.63f, particles ? particles->tan_y : 0.48825f);
}

game::InventoryCopy tick_inventory_view(const World& w, const Play& play) {
    std::span<const game::ItemListEntry> list;
    if (play.item_classes) list = play.item_classes->second_list;
    const StartState* start = w.resource<StartState>();
    const game::InventoryCopy view =
        game::inventory_view_new(list, start ? std::optional<game::ItemPair>(start->selection) : std::nullopt);
    std::vector<uint32_t> values;
    values.reserve(play.item_records.size());
    for (const ItemValueRecord& r : play.item_records) values.push_back(r[0]);
    return game::inventory_view_copy(view, values);
}

game::PadFrame build_tick_input(World& w, Play& play, const game::PadFrame& chosen) {
    const bool flying = (play.free_fly.tag & 1) != 0;
    play.input.free_fly = flying ? std::optional<FreeFlyInput>(free_fly_input(chosen)) : std::nullopt;
    const std::optional<game::ViewRecord> view = world_camera_view_record(w);
    play.view_record = view ? std::optional<std::array<uint8_t, 64>>(view->bytes()) : std::nullopt;
    play.inventory_snapshot = tick_inventory_view(w, play);
    return flying ? game::PadFrame{} : chosen;
}

void free_fly_after_tick(Play& play) {
    // Bit 0 alone decides who gets the pad, but here the whole tag must be 1: with tag 3 the game
    // logic gets the neutral pad and yet the point does not move.
    if (!play.input.free_fly || play.free_fly.tag != 1) return;
    game::TickState& tick = play.game.tick;
    const game::Ps2Vec& camera = tick.camera.position;
    play.free_fly.point = free_fly_step(play.free_fly.point, {camera.x.to_host(), camera.y.to_host(), camera.z.to_host()},
                                        *play.input.free_fly);
    play.free_fly.tag = 1;
    game::HeroRecord& hero = tick.hero;
    hero.position = free_fly_hero_position(play.free_fly.point);
    hero.velocity = game::Ps2Vec{};
    const uint64_t slot = hero.active_body != 0 && hero.body_moby ? *hero.body_moby : tick.hero_row;
    // Comes last, as the moby is written from the position and velocity just set in the record.
    game::hero_sync_moby(hero, tick.mobys[slot]);
}

}  // namespace qz::engine::gameplay
