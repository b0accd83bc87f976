// The class updates that replace the console routines, one per update kind
// (the level units are in units/unit_routines.hpp). Each takes the services
// context of the moby run and the moby's slot; the table-driven managers and
// the path platform take a byte as well (the entry index, the variant).
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

// Common classes: pickups, props and hazards.
void bolt_update(ServicesContext& ctx, uint64_t slot);  // kind 0
void crate_update(ServicesContext& ctx, uint64_t slot);  // kind 1
void foliage_update(ServicesContext& ctx, uint64_t slot);  // kind 2 (small_props.hpp)
void debris_chunk_update(ServicesContext& ctx, uint64_t slot);  // kind 6 (debris.hpp)
void flash_update(ServicesContext& ctx, uint64_t slot);  // kind 7 (effect_mobys.hpp)
void checkpoint_volume_update(ServicesContext& ctx, uint64_t slot);  // kind 9 (checkpoint.hpp)
void flow_update(ServicesContext& ctx, uint64_t slot);  // kind 10 (flow.hpp)
void tumbling_debris_update(ServicesContext& ctx, uint64_t slot);  // kind 13 (debris.hpp)
void point_light_update(ServicesContext& ctx, uint64_t slot);  // kind 14 (point_light.hpp)
void blast_debris_update(ServicesContext& ctx, uint64_t slot);  // kind 17 (debris.hpp)
void bolt_crank_update(ServicesContext& ctx, uint64_t slot);  // kind 18 (bolt_crank.hpp)
void crank_rotor_update(ServicesContext& ctx, uint64_t slot);  // kind 19 (bolt_crank.hpp)
void crank_slider_update(ServicesContext& ctx, uint64_t slot);  // kind 20 (bolt_crank.hpp)
void group_releaser_update(ServicesContext& ctx, uint64_t slot);  // kind 28 (group_releaser.hpp)
void terminal_update(ServicesContext& ctx, uint64_t slot);  // kind 29 (props.hpp)
void fire_field_update(ServicesContext& ctx, uint64_t slot);  // kind 31 (fire_field.hpp)
void fire_field_manager_update(ServicesContext& ctx, uint64_t slot);  // kind 32 (fire_field.hpp)
void spinner_update(ServicesContext& ctx, uint64_t slot);  // kind 33 (props.hpp)
void lift_update(ServicesContext& ctx, uint64_t slot);  // kind 34 (props.hpp)
void sliding_door_update(ServicesContext& ctx, uint64_t slot);  // kind 35 (props.hpp)
void shootable_update(ServicesContext& ctx, uint64_t slot);  // kind 36 (props.hpp)
void collapse_update(ServicesContext& ctx, uint64_t slot);  // kind 37 (props.hpp)
void ground_marker_update(ServicesContext& ctx, uint64_t slot);  // kind 38 (small_props.hpp)
void pile_update(ServicesContext& ctx, uint64_t slot);  // kind 42 (pile.hpp)
void remains_update(ServicesContext& ctx, uint64_t slot);  // kind 43 (pile.hpp)
void swing_arm_update(ServicesContext& ctx, uint64_t slot);  // kind 47 (small_props.hpp)
void cutscene_fx_update(ServicesContext& ctx, uint64_t slot);  // kind 48 (cutscene_fx.hpp)
void ammo_pickups_update(ServicesContext& ctx, uint64_t slot);  // kind 49 (pickup.hpp)
void pickup_update(ServicesContext& ctx, uint64_t slot);  // kind 50 (pickup.hpp)
void puff_update(ServicesContext& ctx, uint64_t slot);  // kind 51 (effect_mobys.hpp)
void gold_bolt_pickup_update(ServicesContext& ctx, uint64_t slot);  // kind 52 (gold_bolt.hpp)
void pyro_glow_update(ServicesContext& ctx, uint64_t slot);  // kind 54 (pyro_glow.hpp)
void dispenser_update(ServicesContext& ctx, uint64_t slot);  // kind 55 (small_props.hpp)
void flight_zone_update(ServicesContext& ctx, uint64_t slot);  // kind 56 (zadazeru.hpp)
void zadazeru_update(ServicesContext& ctx, uint64_t slot);  // kind 57 (zadazeru.hpp)
void activation_zone_update(ServicesContext& ctx, uint64_t slot);  // kind 61 (activation_zone.hpp)
void burning_wreck_update(ServicesContext& ctx, uint64_t slot);  // kind 64
void rovudedevu_missile_update(ServicesContext& ctx, uint64_t slot);  // kind 65 (props_missile.hpp)
void infobot_update(ServicesContext& ctx, uint64_t slot);  // kind 66 (infobot.hpp)
void chicken_update(ServicesContext& ctx, uint64_t slot);  // kind 67 (chicken.hpp)
void falling_flake_update(ServicesContext& ctx, uint64_t slot);  // kind 68 (debris.hpp)
void bot_dispenser_update(ServicesContext& ctx, uint64_t slot);  // kind 72 (bot_dispenser.hpp)
void breakables_update(ServicesContext& ctx, uint64_t slot, uint8_t entry);  // kind 75 (breakables.hpp)

// Level units of levels 0 to 2 (built-in kinds).
void swing_target_update(ServicesContext& ctx, uint64_t row);  // kind 11 (units/shared/swing_target.hpp)
void air_traffic_kind39_update(ServicesContext& ctx, uint64_t slot);  // kind 39 (units/shared/air_traffic.hpp)
void air_traffic_kind40_update(ServicesContext& ctx, uint64_t slot);  // kind 40 (units/shared/air_traffic.hpp)
void air_traffic_kind41_update(ServicesContext& ctx, uint64_t slot);  // kind 41 (units/shared/air_traffic.hpp)

// Common classes: enemies, vehicles and missiles.
void destructible_flyer_update(ServicesContext& ctx, uint64_t slot);  // kind 3 (flyer.hpp)
void teleporter_update(ServicesContext& ctx, uint64_t slot);  // kind 4 (teleport_booth.hpp)
void item_seller_update(ServicesContext& ctx, uint64_t slot);  // kind 5 (item_seller.hpp)
void path_platform_update(ServicesContext& ctx, uint64_t slot, uint8_t variant);  // kind 8 (path_platform.hpp)
void critter_update(ServicesContext& ctx, uint64_t slot);  // kind 12
void amoeboid_update(ServicesContext& ctx, uint64_t slot);  // kind 15
void bomb_update(ServicesContext& ctx, uint64_t slot);  // kind 16
void path_enemy_update(ServicesContext& ctx, uint64_t slot);  // kind 21 (path_enemy.hpp)
void path_enemy_shot_update(ServicesContext& ctx, uint64_t slot);  // kind 22 (path_enemy.hpp)
void dropship_update(ServicesContext& ctx, uint64_t slot);  // kind 23 (dropship.hpp)
void path_gunship_update(ServicesContext& ctx, uint64_t slot);  // kind 24 (gunship.hpp)
void path_enemy_missile_update(ServicesContext& ctx, uint64_t slot);  // kind 25 (path_enemy.hpp)
namespace gunship {
void wreck_smoke_update(ServicesContext& ctx, uint64_t slot);  // kind 26 (gunship.hpp)
void debris_chunk_update(ServicesContext& ctx, uint64_t slot);  // kind 27 (gunship.hpp)
}  // namespace gunship
void talking_npc_update(ServicesContext& ctx, uint64_t slot);  // kind 30
void flyer_scene_trigger_update(ServicesContext& ctx, uint64_t slot);  // kind 45 (flyer.hpp)
void mission_npc_update(ServicesContext& ctx, uint64_t slot);  // kind 46 (mission_npc.hpp)
void gunship_dock_update(ServicesContext& ctx, uint64_t slot);  // kind 58 (gunship.hpp)
void gunship_update(ServicesContext& ctx, uint64_t slot);  // kind 59 (gunship.hpp)
void gunship_shot_update(ServicesContext& ctx, uint64_t slot);  // kind 60 (gunship.hpp)
void blaster_shot_update(ServicesContext& ctx, uint64_t slot);  // kind 63
void decoy_update(ServicesContext& ctx, uint64_t slot);  // kind 69
void mine_update(ServicesContext& ctx, uint64_t slot);  // kind 70
void drone_update(ServicesContext& ctx, uint64_t slot);  // kind 71
void doom_bot_update(ServicesContext& ctx, uint64_t slot);  // kind 73

// Level units of levels 3 and 4 (built-in kinds).
void floor_switch_update(ServicesContext& ctx, uint64_t slot);  // kind 62 (floor_switch.hpp)

// Travel and scenes.
void infobot_flyer_update(ServicesContext& ctx, uint64_t slot);  // kind 53
void ship_update(ServicesContext& ctx, uint64_t slot);  // kind 74

// Water managers and the sea.
void water_manager_update(ServicesContext& ctx, uint64_t slot, uint8_t entry);  // kind 76
void sea_update(ServicesContext& ctx, uint64_t slot, uint8_t entry);  // kind 77

}  // namespace qz::game
