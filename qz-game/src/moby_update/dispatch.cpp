/*
 * Picks the class routine for an update code and calls it for one moby. The kind taken from the
 * code selects a route in kRoutes, and the route decides which member of the dispatch table is
 * called and with what extra byte. Kinds with a plain routine are indexed directly, while the
 * managers and the units use a further number from the code. The table is a parameter, so another
 * set of routines can run through the same routing.
 */
#include "qz-game/src/moby_update/dispatch.hpp"

#include "core/src/checked.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"

namespace qz::game {

const DispatchTable& default_dispatch_table() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. A routine's position in the list is its kind number: air_traffic_kind39_update
    // stands at index 39. The null entries at 8 and 44 hold their places; removing one would shift
    // each later kind to the wrong routine.
    static const DispatchTable table{
        .kinds = {{
        &bolt_update,
        &crate_update,
        &foliage_update,
        &destructible_flyer_update,
        &teleporter_update,
        &item_seller_update,
        &debris_chunk_update,
        &flash_update,
        nullptr,  // 8: the path platform, below
        &checkpoint_volume_update,
        &flow_update,
        &swing_target_update,
        &critter_update,
        &tumbling_debris_update,
        &point_light_update,
        &amoeboid_update,
        &bomb_update,
        &blast_debris_update,
        &bolt_crank_update,
        &crank_rotor_update,
        &crank_slider_update,
        &path_enemy_update,
        &path_enemy_shot_update,
        &dropship_update,
        &path_gunship_update,
        &path_enemy_missile_update,
        &gunship::wreck_smoke_update,
        &gunship::debris_chunk_update,
        &group_releaser_update,
        &terminal_update,
        &talking_npc_update,
        &fire_field_update,
        &fire_field_manager_update,
        &spinner_update,
        &lift_update,
        &sliding_door_update,
        &shootable_update,
        &collapse_update,
        &ground_marker_update,
        &air_traffic_kind39_update,
        &air_traffic_kind40_update,
        &air_traffic_kind41_update,
        &pile_update,
        &remains_update,
        nullptr,  // 44: no routine
        &flyer_scene_trigger_update,
        &mission_npc_update,
        &swing_arm_update,
        &cutscene_fx_update,
        &ammo_pickups_update,
        &pickup_update,
        &puff_update,
        &gold_bolt_pickup_update,
        &infobot_flyer_update,
        &pyro_glow_update,
        &dispenser_update,
        &flight_zone_update,
        &zadazeru_update,
        &gunship_dock_update,
        &gunship_update,
        &gunship_shot_update,
        &activation_zone_update,
        &floor_switch_update,
        &blaster_shot_update,
        &burning_wreck_update,
        &rovudedevu_missile_update,
        &infobot_update,
        &chicken_update,
        &falling_flake_update,
        &decoy_update,
        &mine_update,
        &drone_update,
        &bot_dispenser_update,
        &doom_bot_update,
        &ship_update,
        }},
        .path_platform = &path_platform_update,
        .breakables = &breakables_update,
        .water_managers = &water_manager_update,
        .seas = &sea_update,
        .units = unit_routines(),
    };
    return table;
}

void moby_update_dispatch(UpdateCode code, ServicesContext& ctx, uint64_t slot) {
    moby_update_dispatch_with(default_dispatch_table(), code, ctx, slot);
}

namespace {

enum class Route : uint8_t { Kind, PathPlatform, None, Entry, Unit };

// What each of the 79 kinds runs; a kind past the table stops the program.
constexpr std::array<Route, 79> kRoutes = [] {
    std::array<Route, 79> routes{};
    // Kind is the default, and the lines below replace it for the kinds that have no usable
    // pointer in `kinds`. A kind whose entry there is null needs another route, or the dispatcher
    // would call through null.
    routes.fill(Route::Kind);
    routes[8] = Route::PathPlatform;
    routes[44] = Route::None;
    routes[kBreakablesKind] = routes[kWaterManagerKind] = routes[kSeaKind] = Route::Entry;
    routes[kUnitKind] = Route::Unit;
    return routes;
}();

}  // namespace

void moby_update_dispatch_with(const DispatchTable& table, UpdateCode code, ServicesContext& ctx, uint64_t slot) {
    const uint32_t kind = update_code_kind(code);
    switch (at(kRoutes, kind)) {
        case Route::Kind:
            // Plain indexing is enough: the kinds past the end of `kinds` have the Entry or Unit
            // route, and at() has already stopped anything beyond kRoutes.
            table.kinds[kind](ctx, slot);
            return;
        case Route::PathPlatform:
            table.path_platform(ctx, slot, 0);
            return;
        case Route::None:
            return;
        case Route::Entry: {
            const EntryUpdate update = kind == kBreakablesKind    ? table.breakables
                                       : kind == kWaterManagerKind ? table.water_managers
                                                                   : table.seas;
            // The manager gets its entry number as a byte, so only the low eight bits of the
            // code's entry reach it.
            update(ctx, slot, static_cast<uint8_t>(update_code_entry(code)));
            return;
        }
        case Route::Unit:
            at(table.units, update_code_unit(code))(ctx, slot);
            return;
    }
}

}  // namespace qz::game
