/*
 * Pairs the rows of the unit registry with the functions that run them, as one table of function
 * pointers indexed by row number. A constant list ties unit names to update routines. On the first
 * request, a builder walks the registry rows, gives each slot a do-nothing fallback chosen by the
 * row's body kind, then overwrites it when the list holds the row's exact name. The finished table
 * sits in a function-local static, and callers get a read-only view of it. To hook up a new unit,
 * include its header and add an entry to the list under the same name its registry row carries.
 */
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"

#include <array>
#include <string_view>

#include "qz-game/src/moby_update/classes/units/fleet/map_pickup.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/door.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/lift.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/shuttle.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/rotor.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/mine.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/exhaust.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/beast.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/hero_ship.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/sky.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/arc.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/help_fleet.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/turret.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/turret_shot.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/flame_tank.hpp"
#include "qz-game/src/moby_update/classes/burning_wreck.hpp"
#include "qz-game/src/moby_update/classes/flyer.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/drop_trooper.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/horny_toad.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/path_glider.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/carrier.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/turret.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/turret_shell.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/platform.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/arc.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/hatchery.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/raft.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/floats.hpp"
#include "qz-game/src/moby_update/classes/units/rozozuz/float.hpp"
#include "qz-game/src/moby_update/classes/units/rozozuz/hints.hpp"
#include "qz-game/src/moby_update/classes/units/rozozuz/units.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/sand_nest.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/trespasser_lock.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/lift_713.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/cannon.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/conveyor.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/fire_guard.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/gunner.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/drifter.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/phase_follower.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/ledge_block.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/terminal.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/hound.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/train.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/hover_ship.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/layer.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/trooper.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/mover.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/path_spawner.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/regrowth.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/air_traffic.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/chipper.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/help.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/path_flyer.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/sandshark.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/turntable.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/prize.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/talker.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/units.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/beamer.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/beams.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/help.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/pose_prop.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/pulse_light.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/talker.hpp"
#include "qz-game/src/moby_update/classes/units/rozozuz/wandering_light.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/scene_fx.hpp"
#include "qz-game/src/moby_update/classes/units/rozozuz/water_current.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_companions.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/escape.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/shuttle.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/crawler.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/arena_boss.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/pack_hunter.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/glass_units.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/opening_pair.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/trail_rider.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/hoverboard.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/board_sparkle.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/escape_pool.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/arcs.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/bolt.hpp"
#include "qz-game/src/moby_update/classes/units/shared/car.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/carrier.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/cart.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/debris.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/drone.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/ferry.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/lightning.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/rail_bot.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/ribbons.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/sentry.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/swing_flyer.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/talkers.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/wind.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/small.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/machinery.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/biter_shot.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/platform.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/zapper.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/pack_biter.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/bomb_flyer.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/hazard_beam.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/gun_turret.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/brawler.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/biter.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/beast.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/beast_fx.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/swamp.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/linked_slider.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/linked_mover.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/small.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/lift_467.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/lift.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/riding_floats.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/mines.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/sequence.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/shell_launcher.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/combat_ship.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/convoy.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/ship_fighter.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/combat_ship.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/fighter.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/ship_laser.hpp"
#include "qz-game/src/moby_update/classes/units/shared/ship_missile.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/destructible.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/fire_pod.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/tower.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/arena_director.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/fixture_parts.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/launcher.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/tank.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/tank_shell.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/hop_gunner.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/hop_gunner_shot.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/grenade.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/grenadier.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship_parts.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/light_fixture.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/laser_gate.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/water_spout.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/water_zone.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/scene_npc_u210.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/tiered_breakables.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/small_units.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/flying_biter.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/ring_beast.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/shatter_piece.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/boss.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/shots.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/drones.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/tank.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/patrol_bot.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/dropship.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/finale_fx.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/fan.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/force_field.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/flyby.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/mine.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/orb.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/sink_pads.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/flip_props.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/scene_sparks.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/platform.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/hidden_prop.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/flow_request.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/pylon.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/countdown_pad.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/grind_rail.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/rails.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/help.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/help.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/carriers.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/ferry_keeper.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/talking_figure.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/transport.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/hover_zapper.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/spline_flyer.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/gunship.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/bomber.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/manned_turret.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/flock.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/dock_flyer.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/crank.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/path_slider.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/riser.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/runner.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/grind_mine.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/emitter.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/debris_pieces.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/bolt_thrower.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/brawler.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/ferry.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/flame.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/racer.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/breather.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/talkers.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/trader.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/sea_beast.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/moby_update/classes/units/shared/weather.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/swing_arm.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/control_lift.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/crawler_nest.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/lift_pad.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/jet_platform.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/turning_switch.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/bot_pad.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/hydro_pad.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/slide_door.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/swing_door.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/hinged_gate.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/risers.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/searchlight.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/ring_door.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/folding_structure.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/scene_npc.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/plume_jet.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/orb_pedestal.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/spark_jet.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/talkers.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/board_boost.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/rocking_platform.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/carried_prop.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/burst_cover.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/barrier.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/scene_prop.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/bobbing_prop.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/scene_fx.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/swing_gate.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/scene_fx.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/help.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/help.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/hazard_zones.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/drone.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/drone_shot.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/creature.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/thrower.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/guard.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/alarm_spawner.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/meteors.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/timed_switch.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/escort.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/curtain.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/vent.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/bomb_mortar.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/spark_trail.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/vendor.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/collectible.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/gate.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/small.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/shimmer.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/warp_trigger.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/transporter.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/giant_missile.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/shock_pool.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/doors.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/platform.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/chain_link.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/small.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/pads.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/spark_emitter.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/jet.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/zuvovuzaz_host.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/giant_shockwave.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/giant_beam.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/building.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/boat.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/gunner.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/drone.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/burrower.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/small.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/beam_mover.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/hover.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/jet_bot.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/small.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/spark_arm.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/wave_mesh.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/arena.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/board_missile.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/chaser.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/conveyor.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/force_field.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/lift.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/mine.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/mine_drone.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/gift_npc.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/hover_car.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/movers.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/nest.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/racer.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/small_units.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/trooper.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/trooper_grenade.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/traffic.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/barrier_field.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/scene_npc.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/story.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/seeker.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/swing_door.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/gear.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/sparks.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/wind_vent.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/sliding_door.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/giant_pad.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/logger.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/small.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/trigger_box.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/lift.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/rocks.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/hazard_panel.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/timed_targets.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/help.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/trigger.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/group_trigger.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/hinge.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/wave_beast.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/panel_door.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/unfolding_scene.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/flap_gate.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/group_watch.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/parachute.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/item_giver.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/hidden_pickup.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/parachute_pickups.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/ship_pickup.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/valve_wheel.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/shot.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/item_giver.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/scene_glow.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/checkpoint.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/copter.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/curtain.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/strips.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/pose_switcher.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/thruster_help.hpp"

namespace qz::game {

// Fills the slot of a row whose body kind is Empty and whose name is not in kBuiltUnits. Its body
// matches that of unit_routine_stand_in, but the two stay separate functions so that a slot tells
// a unit with nothing to do apart from one that still waits for its routine. Both parameters are
// unnamed because neither is read; they are there so the function fits the same pointer type as
// the real update routines. A caller can therefore invoke a slot without testing first whether the
// unit has any behaviour.
void unit_empty_routine(ServicesContext&, uint64_t) {}

// StandIn: does nothing until the unit is built.
void unit_routine_stand_in(ServicesContext&, uint64_t) {}

namespace {

// One entry of the name-to-routine list. It is a plain aggregate, and the entries are written as
// BuiltUnit{name, routine}, so the order of the two fields must stay as it is. Both members have
// to remain usable in constant expressions, since kBuiltUnits is constexpr; swapping the view for
// std::string or the pointer for std::function would stop that array from compiling. An entry
// carries no row number: the place of a unit in the final table comes from where its name stands
// in kUnitRows.
struct BuiltUnit {
    // Lookup key, compared whole with the registry row's name. There is no prefix or number
    // matching: "U96 612" and "U96" are two separate keys with two different routines, and a
    // suffix such as " help", " shot" or " (10)" is part of the key. Case, spaces and punctuation
    // all count, and a key that begins with a long dash, like "— 1632", must be encoded with the
    // same bytes on both sides. A key that equals no row name has no effect and raises no error,
    // so that row simply keeps its fallback. The view points at a string literal, which lives as
    // long as the program.
    std::string_view name;
    // Function stored in the slot of any row whose name matches. Names must be looked up one by
    // one, but routines may be shared: "U276 444", "U278 462" and "U279 463" all use
    // zurorad_gunship_update, and three names use unit_remove_at_once. A shared routine is the
    // same function with no hint from this table about which name led to it. Where that difference
    // matters, the list uses separate functions instead, as with wave_mesh_update_of<0> to
    // wave_mesh_update_of<7>, where the template argument fixes the variant at compile time.
    UnitRoutine routine;
};

// The units that are built, by registry name.
constexpr BuiltUnit kBuiltUnits[] = {
    BuiltUnit{"U25", &horny_toad_update},
    BuiltUnit{"U95 580", &sandshark_update},
    BuiltUnit{"U101 668", &sand_nest_update},
    BuiltUnit{"U96 612", &fire_guard_update},
    BuiltUnit{"U96", &trespasser_lock_update},
    BuiltUnit{"1510", &burning_fragment_update},
    BuiltUnit{"U38 1545", &vuduza_scene_fx_update},
    BuiltUnit{"U50 613", &water_current_update},
    BuiltUnit{"U36", &path_glider_update},
    BuiltUnit{"U32 help", &vuduza_help_update},
    BuiltUnit{"U88 1504", &wandering_light_update},
    BuiltUnit{"787 drip", &drip_update},
    BuiltUnit{"U321 1290", &helmet_update},
    BuiltUnit{"U107", &vazera_slider_forward_update},
    BuiltUnit{"U108", &vazera_slider_back_update},
    BuiltUnit{"U99 656", &pose_cycler_656_update},
    BuiltUnit{"U101 675", &pose_cycler_675_update},
    BuiltUnit{"U104 732", &pose_cycler_732_update},
    BuiltUnit{"U97 651", &vazera_lift_update},
    BuiltUnit{"U103 713", &vazera_lift_713_update},
    BuiltUnit{"U106 735", &vazera_turner_update},
    BuiltUnit{"U113 792", &vazera_arm_platform_update},
    BuiltUnit{"U110 762", &vazera_collectible_update},
    BuiltUnit{"U120 1479", &vazera_vent_update},
    BuiltUnit{"U124 845", &flyer_group_update},
    BuiltUnit{"U504 49", &trooper_shot_update},
    BuiltUnit{"U105 733", &vazera_cannon_update},
    BuiltUnit{"U105 1208", &vazera_cannon_shell_update},
    BuiltUnit{"U118 1212", &vazera_path_flyer_update},
    BuiltUnit{"U118 1213", &vazera_path_flyer_update},
    BuiltUnit{"U27", &vuduza_pulse_light_update},
    BuiltUnit{"U95", &vazera_conveyor_update},
    BuiltUnit{"U60 695", &rozozuz_float_update},
    BuiltUnit{"U102 707", &vazera_turntable_update},
    BuiltUnit{"U102 734", &vazera_turntable_update},
    BuiltUnit{"U24 530", &vuduza_pose_prop_update},
    BuiltUnit{"U31 834", &vuduza_talker_update},
    BuiltUnit{"U115 788", &vazera_talker_update},
    BuiltUnit{"U118 1005", &vazera_prize_update},
    BuiltUnit{"U37 1471", &vuduza_beams_update},
    BuiltUnit{"U36 1440", &vuduza_beamer_update},
    BuiltUnit{"U407 1274", &rerer_carrier_update},
    BuiltUnit{"U82", &rozozuz_hints_update},
    BuiltUnit{"U119 help", &vazera_help_update},
    BuiltUnit{"U561 1428", &map_pickup_update},
    BuiltUnit{"U614 1448", &fleet_shuttle_update},
    BuiltUnit{"U611 1380", &fleet_lift_update},
    BuiltUnit{"U533", &fleet_door_update},
    BuiltUnit{"U542 669", &fleet_turret_rotor_update},
    BuiltUnit{"U606 835", &fleet_mine_update},
    BuiltUnit{"U616 1562", &fleet_exhaust_update},
    BuiltUnit{"U612 1382", &fleet_beast_update},
    BuiltUnit{"U568 1379", &fleet_hero_ship_update},
    BuiltUnit{"U617 1772", &fleet_sky_update},
    BuiltUnit{"U541 99", &fleet_arc_update},
    BuiltUnit{"U615 1470", &help_fleet_update},
    BuiltUnit{"U563 1368", &fleet_turret_shot_update},
    BuiltUnit{"U563 347", &fleet_turret_update},
    BuiltUnit{"U130 833", &ravazi_trooper_shot_update},
    BuiltUnit{"U130 574", &ravazi_trooper_update},
    BuiltUnit{"U129 573", &ravazi_hound_update},
    BuiltUnit{"U123 822", &ravazi_train_update},
    BuiltUnit{"U139 631", &hover_ship_update},
    BuiltUnit{"U139 848", &hover_ship_sweep_update},
    BuiltUnit{"L03 578", &ravazi_layer_update},
    BuiltUnit{"L03 627", &layer_mine_update},
    BuiltUnit{"L03 914", &carriers_update},
    BuiltUnit{"U126 1210", &carriers_car_update},
    BuiltUnit{"L03 816", &ravazi_transport_update},
    BuiltUnit{"L03 1012", &ravazi_transport_ferry_update},
    BuiltUnit{"U142 890", &ravazi_ferry_keeper_update},
    BuiltUnit{"U145 909", &voruziz_bolt_update},
    BuiltUnit{"U164 427", &dedaza_gunner_update},
    BuiltUnit{"U224 302", &gadgetbot_bubble_update},
    BuiltUnit{"U224 303", &gadgetbot_marker_update},
    BuiltUnit{"U224 857", &ririz_gadgetbot_update},
    BuiltUnit{"U351 857", &ririz_gadgetbot_update},
    BuiltUnit{"U237 1109", &ririz_shuttle_update},
    BuiltUnit{"U242 1108", &ririz_escape_update},
    BuiltUnit{"U223 827", &ririz_crawler_update},
    BuiltUnit{"U233 1051", &arena_boss_update},
    BuiltUnit{"U594 1402", &pool_level_update},
    BuiltUnit{"U502 685", &voruziz_cart_update},
    BuiltUnit{"U504 712", &voruziz_ferry_update},
    BuiltUnit{"U464 851", &voruziz_pda_giver_update},
    BuiltUnit{"U469 924", &voruziz_cinema_talker_update},
    BuiltUnit{"U474 1354", &voruziz_item_pickup_update},
    BuiltUnit{"U497 557", &voruziz_swing_flyer_update},
    BuiltUnit{"U520 1417", &voruziz_car_update},
    BuiltUnit{"U394 282", &voruziz_car_talker_update},
    BuiltUnit{"U514 1331", &voruziz_arcs_update},
    BuiltUnit{"U493 211", &voruziz_rail_bot_update},
    BuiltUnit{"U488 8", &voruziz_sentry_update},
    BuiltUnit{"U641 325", &voruziz_debris_update},
    BuiltUnit{"U642 403", &voruziz_spark_update},
    BuiltUnit{"U490 28", &voruziz_zapper_update},
    BuiltUnit{"U643 81", &voruziz_drone_debris_update},
    BuiltUnit{"U644 1193", &voruziz_bomb_update},
    BuiltUnit{"U492 31", &voruziz_drone_update},
    BuiltUnit{"U501 684", &voruziz_lightning_update},
    BuiltUnit{"U512 1224", &voruziz_bolt_hazard_update},
    BuiltUnit{"U301", &pack_biter_update},
    BuiltUnit{"U300 52", &zaduvo_bomb_flyer_update},
    BuiltUnit{"U241", &timed_switch_update},
    BuiltUnit{"U319 1885", &timed_switch_launcher_update},
    BuiltUnit{"U319 1886", &timed_switch_pod_update},
    BuiltUnit{"U353 114", &dadurude_escort_update},
    BuiltUnit{"U350 65", &dadurude_escort_gate_update},
    BuiltUnit{"U313 1206", &zaduvo_hazard_beam_update},
    BuiltUnit{"U308 1201", &zaduvo_gun_turret_update},
    BuiltUnit{"U254 1106", &zezadu_beast_update},
    BuiltUnit{"U254 1049", &zezadu_beast_fx_update},
    BuiltUnit{"U254 1046", &zezadu_beast_fx_ring_update},
    BuiltUnit{"U292 253", &zurorad_tank_update},
    BuiltUnit{"U292 425", &zurorad_tank_shell_update},
    BuiltUnit{"U287", &hop_gunner_update},
    BuiltUnit{"U287 shot", &hop_gunner_shot_update},
    BuiltUnit{"U267 1059", &zezadu_swamp_update},
    BuiltUnit{"U248 1013", &linked_slider_update},
    BuiltUnit{"U255 1474", &zezadu_lift_update},
    BuiltUnit{"U255 1069", &riding_floats_update},
    BuiltUnit{"U254 38", &zezadu_lift_mode0_update},
    BuiltUnit{"U248 436", &zezadu_sequence_update},
    BuiltUnit{"U252 1041", &shell_launcher_update},
    BuiltUnit{"U252 882", &launcher_shell_update},
    BuiltUnit{"1009 laser", &ship_laser_update},
    BuiltUnit{"U424 69", &zidedi_combat_ship_update},
    BuiltUnit{"U434 388", &vizod_ship_update},
    BuiltUnit{"U457 111", &zidedi_fighter_update},
    BuiltUnit{"388 shield 352", &vizod_ship_shield_update},
    BuiltUnit{"388 parts", &vizod_ship_pieces_update},
    BuiltUnit{"388 mine 83", &vizod_ship_mine_update},
    BuiltUnit{"388 missile 82", &vizod_ship_parts_update},
    BuiltUnit{"295 missile", &ship_missile_update},
    BuiltUnit{"1034 missile", &ship_missile_update},
    BuiltUnit{"U140 899", &path_spawner_update},
    BuiltUnit{"U140 898", &path_rider_update},
    BuiltUnit{"U126", &ravazi_mover_update},
    BuiltUnit{"U134 455", &regrowth_launcher_update},
    BuiltUnit{"U134 545", &regrowth_shot_update},
    BuiltUnit{"U160 86", &dedaza_flock_update},
    BuiltUnit{"U167 466", &dedaza_dock_flyer_update},
    BuiltUnit{"U384 1242", &dadurude_combat_ship_update},
    BuiltUnit{"U174 642", &dedaza_drifter_update},
    BuiltUnit{"U154 432", &dedaza_phase_follower_update},
    BuiltUnit{"U179 1549", &dedaza_departure_fx_update},
    BuiltUnit{"U207 1511", &light_fixture_update},
    BuiltUnit{"U472 1511", &light_fixture_update},
    BuiltUnit{"U183", &laser_gate_update},
    BuiltUnit{"U407 29", &gun_emplacement_update},
    BuiltUnit{"U170 1190", &dedaza_checkpoint_terminal_update},
    BuiltUnit{"U169 1120", &dedaza_item_pickup_update},
    BuiltUnit{"U162 1101", &dedaza_moving_piece_update},
    BuiltUnit{"U172 584", &dedaza_ledge_block_update},
    BuiltUnit{"U128", &ravazi_air_traffic_update},
    BuiltUnit{"U128 235", &ravazi_air_puff_update},
    BuiltUnit{"U170 563", &dedaza_chipper_update},
    BuiltUnit{"U170 1516 chip", &dedaza_chip_update},
    BuiltUnit{"U310 1285", &tiered_breakable_update},
    BuiltUnit{"U302 276", &tiered_breakable_b_update},
    BuiltUnit{"L03 1548", &ravazi_departure_fx_update},
    BuiltUnit{"L03 825", &ravazi_turntable_update},
    BuiltUnit{"U553", &shatter_piece_update},
    BuiltUnit{"U145 help", &ravazi_help_update},
    BuiltUnit{"U165 help", &dedaza_help_update},
    BuiltUnit{"U294 333", &zurorad_grenadier_update},
    BuiltUnit{"U294 248", &zurorad_grenade_update},
    BuiltUnit{"U268 252", &zurorad_hover_zapper_update},
    BuiltUnit{"U274 438", &zurorad_flyer_update},
    BuiltUnit{"U155 434", &dedaza_crank_update},
    BuiltUnit{"U155 481", &dedaza_float_update},
    BuiltUnit{"L03 997", &riser_update},
    BuiltUnit{"U162 617", &path_slider_update},
    BuiltUnit{"U280 452", &zurorad_runner_update},
    BuiltUnit{"U258 1126", &bolt_thrower_update},
    BuiltUnit{"U258 880", &thrower_bolt_update},
    BuiltUnit{"U260 871", &zezadu_mines_update},
    BuiltUnit{"U273 1112", &conveyor_mine_update},
    BuiltUnit{"U272 1110", &hunter_mine_update},
    BuiltUnit{"U276 444", &zurorad_gunship_update},
    BuiltUnit{"U278 462", &zurorad_gunship_update},
    BuiltUnit{"U279 463", &zurorad_gunship_update},
    BuiltUnit{"U276 parts", &gunship_part_update},
    BuiltUnit{"U163 340", &dedaza_brawler_update},
    BuiltUnit{"U273 435", &zurorad_bomber_update},
    BuiltUnit{"U295 424", &zurorad_ferry_update},
    BuiltUnit{"U276 1128", &mover_1128_update},
    BuiltUnit{"U263 104", &mover_104_update},
    BuiltUnit{"U247", &mover_1063_update},
    BuiltUnit{"U278 1133", &swing_1133_update},
    BuiltUnit{"U258 529", &class_switch_529_update},
    BuiltUnit{"U279 1142", &ammo_supply_update},
    BuiltUnit{"U283 467", &lift_467_update},
    BuiltUnit{"U256 1080", &sinking_float_update},
    BuiltUnit{"U274 1113", &breakable_1113_update},
    BuiltUnit{"U284 1789", &scene_sparks_1789_update},
    BuiltUnit{"U280 1552", &scene_sparks_1552_update},
    BuiltUnit{"U280", &grind_mine_update},
    BuiltUnit{"U292 help", &zurorad_help_update},
    BuiltUnit{"U281", &zurorad_emitter_update},
    BuiltUnit{"U210 920", &scene_npc_u210_update},
    BuiltUnit{"U275 440", &zurorad_turret_update},
    BuiltUnit{"U268", &zurorad_debris_piece_update},
    BuiltUnit{"U286 671", &zurorad_flame_update},
    BuiltUnit{"U317 1400", &weather_fall_update},
    BuiltUnit{"U433 1400", &weather_fall_update},
    BuiltUnit{"U305 468", &zurorad_swing_arm_update},
    BuiltUnit{"U318 1553", &zurorad_scene_motion_fx_update},
    BuiltUnit{"U319 1629", &falling_particle_ring_update},
    BuiltUnit{"U320 1641", &zurorad_particle_row_update},
    BuiltUnit{"U232 1048", &pack_hunter_update},
    BuiltUnit{"U184 79", &rorive_trail_rider_update},
    BuiltUnit{"U177 717", &rorive_racer_update},
    BuiltUnit{"U189 623", &rorive_breather_update},
    BuiltUnit{"U297 1130", &talker_1130_update},
    BuiltUnit{"U298 1144", &talker_1144_update},
    BuiltUnit{"U299 1283", &talker_1283_update},
    BuiltUnit{"U114 786", &zezadu_small_update},
    BuiltUnit{"U190 625", &rorive_flame_tank_update},
    BuiltUnit{"U236 1062", &ririz_glass_effects_update},
    BuiltUnit{"U239 1085", &ririz_glass_shard_update},
    BuiltUnit{"U183 35", &rorive_sea_beast_update},
    BuiltUnit{"U220 1061", &control_lift_update},
    BuiltUnit{"U225 1066", &crawler_nest_update},
    BuiltUnit{"U244 1118", &ririz_turning_switch_update},
    BuiltUnit{"U185 843", &rorive_slide_door_update},
    BuiltUnit{"U195 895", &rorive_swing_door_update},
    BuiltUnit{"U194 893", &rorive_hinged_gate_update},
    BuiltUnit{"U185", &rorive_riser_update},
    BuiltUnit{"U180 823", &rorive_searchlight_update},
    BuiltUnit{"U170", &rorive_hydro_pad_update},
    BuiltUnit{"U212 1021", &ring_door_update},
    BuiltUnit{"U174 439", &rorive_hoverboard_update},
    BuiltUnit{"U203 1139", &rorive_board_sparkle_update},
    BuiltUnit{"U227 1028", &folding_structure_update},
    BuiltUnit{"U233 1105", &scene_npc_update},
    BuiltUnit{"U211 911", &plume_jet_update},
    BuiltUnit{"U200 918", &warp_talker_update},
    BuiltUnit{"U201 919", &cinematic_talker_update},
    BuiltUnit{"U203 925", &gift_talker_update},
    BuiltUnit{"U171 133", &board_boost_update},
    BuiltUnit{"U228 1035", &ririz_barrier_update},
    BuiltUnit{"U245 1123", &beam_curtain_update},
    BuiltUnit{"U239 1083", &ririz_glass_pane_update},
    BuiltUnit{"U204 877", &rorive_lift_pad_update},
    BuiltUnit{"U200 844", &jet_platform_update},
    BuiltUnit{"U215 1038", &orb_pedestal_update},
    BuiltUnit{"U215 orb", &orb_update},
    BuiltUnit{"U229", &spark_jet_update},
    BuiltUnit{"U438 1805", &zidedi_destructible_update},
    BuiltUnit{"U417", &zidedi_fire_pod_update},
    BuiltUnit{"U417 fireball", &zidedi_fire_pod_fireball_update},
    BuiltUnit{"U459 170", &zidedi_tower_update},
    BuiltUnit{"— 1632", &tower_hit_box_update},
    BuiltUnit{"U440 1353", &arena_director_update},
    BuiltUnit{"— 1233", &zidedi_launcher_update},
    BuiltUnit{"U407 1238", &zidedi_fixture_bolt_update},
    BuiltUnit{"U407 36", &zidedi_fixture_guard_update},
    BuiltUnit{"U222 1054", &opening_pair_update},
    BuiltUnit{"U180 810", &rorive_rocking_platform_update},
    BuiltUnit{"U179 812", &rorive_carried_prop_update},
    BuiltUnit{"U201 846", &rorive_burst_cover_update},
    BuiltUnit{"U191 855", &water_spout_update},
    BuiltUnit{"U198 841", &rorive_water_zone_update},
    BuiltUnit{"U216 1099", &rorive_scene_prop_update},
    BuiltUnit{"U214 984", &bobbing_prop_update},
    BuiltUnit{"U220 1550", &rorive_scene_fx_update},
    BuiltUnit{"U221 55", &swing_gate_update},
    BuiltUnit{"U249 1551", &ririz_scene_fx_update},
    BuiltUnit{"U204 help", &rorive_help_update},
    BuiltUnit{"U232 help", &ririz_help_update},
    BuiltUnit{"U216 1039", &ririz_hazard_zone_update},
    BuiltUnit{"U221", &ririz_floater_update},
    BuiltUnit{"U204", &ririz_slider_update},
    BuiltUnit{"U389 1319", &ship_fighter_update},
    BuiltUnit{"U576 1843", &ship_fighter_update},
    BuiltUnit{"U387 1264", &dadurude_convoy_update},
    BuiltUnit{"U387 1265 car", &convoy_car_update},
    BuiltUnit{"U387 1524 sludge", &convoy_sludge_update},
    BuiltUnit{"U337 1202", &dodiv_brawler_update},
    BuiltUnit{"U375 1246", &dadurude_biter_update},
    BuiltUnit{"U363 1229", &dodiv_drone_update},
    BuiltUnit{"U363 819", &dodiv_drone_shot_update},
    BuiltUnit{"U335 1196", &dodiv_creature_hover_update},
    BuiltUnit{"U336 1199", &dodiv_creature_swoop_update},
    BuiltUnit{"U373 1231", &dadurude_thrower_creature_update},
    BuiltUnit{"U456 101", &dadurude_thrower_carrier_update},
    BuiltUnit{"U373 1297", &dadurude_thrower_orb_update},
    BuiltUnit{"U405 1267", &rerer_turret_update},
    BuiltUnit{"458 shell", &turret_shell_update},
    BuiltUnit{"U528 44", &rarovi_guard_update},
    BuiltUnit{"U528 934", &rarovi_guard_shot_update},
    BuiltUnit{"U480 408", &rarovi_alarm_spawner_update},
    BuiltUnit{"U546 655", &rarovi_shock_pool_update},
    BuiltUnit{"U564 1422", &vuduza_boss_update},
    BuiltUnit{"564 lob", &vuduza_shots_lob_update},
    BuiltUnit{"624 ring", &vuduza_shots_ring_update},
    BuiltUnit{"628 aura", &vuduza_shots_aura_update},
    BuiltUnit{"1898 flash", &vuduza_shots_flash_update},
    BuiltUnit{"U301 263", &zaduvo_meteors_update},
    BuiltUnit{"U301 417", &zaduvo_meteors_debris_update},
    BuiltUnit{"U424 240", &rerer_platform_update},
    BuiltUnit{"U313 1766", &zaduvo_raft_update},
    BuiltUnit{"U307 664", &zaduvo_floats_update},
    BuiltUnit{"U316 1293", &zaduvo_floats_sunken_update},
    BuiltUnit{"U350 794", &dodiv_curtain_update},
    BuiltUnit{"U357 1067", &dodiv_curtain_sheet_update},
    BuiltUnit{"U358 1073", &dodiv_curtain_strands_update},
    BuiltUnit{"U349 1544", &dodiv_vent_emitter_update},
    BuiltUnit{"U359 318", &dadurude_transporter_update},
    BuiltUnit{"983 beam", &vuduza_shots_beam_update},
    BuiltUnit{"U572 1906", &vuduza_orb_update},
    BuiltUnit{"U553 mine", &vuduza_mine_update},
    BuiltUnit{"U567 1355", &vuduza_drones_update},
    BuiltUnit{"Giant Zinko 0x100", &giant_missile_update},
    BuiltUnit{"Giant Zinko 0x593", &giant_shockwave_update},
    BuiltUnit{"Giant Zinko 0x5f3", &giant_beam_update},
    BuiltUnit{"U539 148 255", &rarovi_building_update},
    BuiltUnit{"U540 154", &rarovi_building_154_update},
    BuiltUnit{"U246 1302", &ririz_bot_pad_update},
    BuiltUnit{"U371 1424", &dodiv_slide_door_update},
    BuiltUnit{"U370 1421", &dodiv_hatch_update},
    BuiltUnit{"U355 1031", &dodiv_plate_update},
    BuiltUnit{"U368 1346", &dodiv_gun_update},
    BuiltUnit{"U294", &zaduvo_platform_update},
    BuiltUnit{"U303", &zaduvo_chain_link_update},
    BuiltUnit{"U307 1172", &zaduvo_chain_anchor_update},
    BuiltUnit{"U365", &dadurude_split_gate_update},
    BuiltUnit{"U388 1178", &dadurude_tilt_platform_update},
    BuiltUnit{"1017 shot", &dadurude_shot_update},
    BuiltUnit{"U389 1179", &dadurude_stomp_plate_update},
    BuiltUnit{"U375 361", &dadurude_height_checkpoint_update},
    BuiltUnit{"U347 351", &dodiv_pads_update},
    BuiltUnit{"U341 1240", &dodiv_sparks_update},
    BuiltUnit{"U341 help", &dodiv_help_update},
    BuiltUnit{"U349 702", &dodiv_jet_update},
    BuiltUnit{"U538 1455", &vazida_zuvovuzaz_host_update},
    BuiltUnit{"U350 1326", &dodiv_vendor_update},
    BuiltUnit{"U329 18", &dodiv_collectible_update},
    BuiltUnit{"U329 1015", &dodiv_gate_update},
    BuiltUnit{"U369 1378", &dodiv_shimmer_update},
    BuiltUnit{"U323 22", &dodiv_warp_trigger_update},
    BuiltUnit{"U436 1259", &rerer_arc_update},
    BuiltUnit{"U440 1281", &rerer_hatchery_update},
    BuiltUnit{"U363 1075", &dadurude_boat_update},
    BuiltUnit{"U308 1258", &straight_shot_update},
    BuiltUnit{"U308 1258 (10)", &straight_shot_update},
    BuiltUnit{"U427 294", &rerer_gunner_update},
    BuiltUnit{"U397 326", &rerer_drone_update},
    BuiltUnit{"U397 409", &rerer_drone_shot_update},
    BuiltUnit{"U423 238", &rerer_burrower_update},
    BuiltUnit{"U305 help", &zaduvo_help_update},
    BuiltUnit{"U305 1150", &zaduvo_path_platform_update},
    BuiltUnit{"U302 320", &zaduvo_chunk_update},
    BuiltUnit{"U359 1100", &dodiv_small_barrier_update},
    BuiltUnit{"U348 353", &dodiv_slider_update},
    BuiltUnit{"U343 1033", &dodiv_piston_update},
    BuiltUnit{"U356 1047", &dodiv_small_update},
    BuiltUnit{"U344 1117", &dodiv_float_update},
    BuiltUnit{"U373 1555", &dodiv_scene_fx_update},
    BuiltUnit{"U598 41", &vuduza_tank_shell_update},
    BuiltUnit{"U598 331", &vuduza_tank_track_update},
    BuiltUnit{"U598 1454", &vuduza_tank_update},
    BuiltUnit{"U504 638", &vuduza_patrol_bot_update},
    BuiltUnit{"U511 1356", &vuduza_dropship_update},
    BuiltUnit{"U511 50", &vuduza_dropship_shot_update},
    BuiltUnit{"U292 331", &vuduza_tank_track_update},
    BuiltUnit{"U474 123", &rarovi_beam_mover_update},
    BuiltUnit{"U352 939", &dodiv_mortar_update},
    BuiltUnit{"U352 938", &dodiv_bomb_update},
    BuiltUnit{"U353 947", &dodiv_spark_update},
    BuiltUnit{"U353 1090", &dodiv_ember_update},
    BuiltUnit{"U438 1269", &dodiv_vent_mine_update},
    BuiltUnit{"U543 233", &rarovi_hover_update},
    BuiltUnit{"U545 491", &rarovi_jet_bot_update},
    BuiltUnit{"U407 63", &flying_biter_update},
    BuiltUnit{"U440 30", &flying_biter_spitter_update},
    BuiltUnit{"1371 rider", &flying_biter_rider_update},
    BuiltUnit{"U475 1262", &zidedi_ring_beast_update},
    BuiltUnit{"U519 1416", &voruziz_small_pad_update},
    BuiltUnit{"U499 643", &voruziz_small_update},
    BuiltUnit{"U495 309", &voruziz_small_tilt_update},
    BuiltUnit{"U494 250", &voruziz_cued_prop_update},
    BuiltUnit{"U515 1352", &voruziz_group_lift_update},
    BuiltUnit{"U523 1559", &voruziz_group_watch_update},
    BuiltUnit{"U517 1395", &voruziz_tower_update},
    BuiltUnit{"U487 903", &voruziz_platform_update},
    BuiltUnit{"U456", &voruziz_tower_segment_update},
    BuiltUnit{"U440 681", &voruziz_biter_shot_update},
    BuiltUnit{"U507 921", &voruziz_carrier_update},
    BuiltUnit{"U506 908", &voruziz_carrier_patrol_update},
    BuiltUnit{"U508 922", &voruziz_carrier_payload_update},
    BuiltUnit{"U496 386", &voruziz_ribbons_update},
    BuiltUnit{"U498 610", &voruziz_wind_update},
    BuiltUnit{"U551 1394", &rarovi_bomb_dropper_update},
    BuiltUnit{"U551 1257", &rarovi_bomb_update},
    BuiltUnit{"U560 1560", &rarovi_scene_fx_update},
    BuiltUnit{"U487 1209", &rarovi_timed_panel_update},
    BuiltUnit{"U485 221", &rarovi_spark_arm_update},
    BuiltUnit{"U552 1408", &wave_mesh_update_of<0>},
    BuiltUnit{"U552 1409", &wave_mesh_update_of<1>},
    BuiltUnit{"U552 1565", &wave_mesh_update_of<2>},
    BuiltUnit{"U552 1567", &wave_mesh_update_of<3>},
    BuiltUnit{"U552 1405", &wave_mesh_update_of<4>},
    BuiltUnit{"U552 1406", &wave_mesh_update_of<5>},
    BuiltUnit{"U552 1407", &wave_mesh_update_of<6>},
    BuiltUnit{"U607 1426", &wave_mesh_update_of<7>},
    BuiltUnit{"U521 1445", &vazida_chaser_update},
    BuiltUnit{"U552 654", &vazida_arena_update},
    BuiltUnit{"U556 1430", &rarovi_item_socket_update},
    BuiltUnit{"U556 1428", &rarovi_socket_item_update},
    BuiltUnit{"U530 67", &rarovi_linked_door_update},
    BuiltUnit{"U536 92", &rarovi_lift_gate_update},
    BuiltUnit{"U499", &vazida_slide_block_update},
    BuiltUnit{"U506 471", &vazida_conveyor_update},
    BuiltUnit{"U503 552", &vazida_field_emitter_update},
    BuiltUnit{"U502 546", &vazida_field_switch_update},
    BuiltUnit{"U514 1387", &vazida_field_beam_update},
    BuiltUnit{"U568 1826", &vazida_lift_update},
    BuiltUnit{"U529 1377", &vazida_gift_npc_update},
    BuiltUnit{"U495", &vazida_path_runner_update},
    BuiltUnit{"U500", &vazida_bounce_pad_update},
    BuiltUnit{"U560 1441", &vazida_trigger_box_1441_update},
    BuiltUnit{"U559 1439", &vazida_trigger_box_1439_update},
    BuiltUnit{"U570 1923", &vazida_nest_update},
    BuiltUnit{"1475 board missile", &board_missile_update},
    BuiltUnit{"U567 1812", &vazida_scene_splash_update},
    BuiltUnit{"U565 1561", &vazida_grind_goal},
    BuiltUnit{"U505 470", &vazida_glow_marker},
    BuiltUnit{"U569 1891", &vazida_sky_spinner},
    BuiltUnit{"U514 1143", &vazida_spinner_update},
    BuiltUnit{"U561 1442", &vazida_rail_switch_update},
    BuiltUnit{"U493", &unit_remove_at_once},
    BuiltUnit{"U139", &unit_remove_at_once},
    BuiltUnit{"U158 484", &unit_remove_at_once},
    BuiltUnit{"U545 541", &vazida_trooper_update},
    BuiltUnit{"U545 281 grenade", &vazida_grenade_update},
    BuiltUnit{"U509 933", &vazida_mine_update},
    BuiltUnit{"U521 1401", &vazida_mine_drone_update_1401},
    BuiltUnit{"U509 923", &vazida_mine_drone_update_923},
    BuiltUnit{"U503 556", &vazida_racer_update},
    BuiltUnit{"U558 1410", &vazida_hover_car_update},
    BuiltUnit{"U215 998", &rorive_hover_car_update},
    BuiltUnit{"U523", &vazida_traffic_update},
    BuiltUnit{"U535 78", &rarovi_barrier_field_update},
    BuiltUnit{"U499 1446", &rarovi_scene_npc_update},
    BuiltUnit{"U506 1419", &rarovi_story_trigger_update},
    BuiltUnit{"U503 1388", &rarovi_story_item_update},
    BuiltUnit{"U511 1469", &rarovi_story_hints_update},
    BuiltUnit{"U470 77", &rarovi_seeker_update},
    BuiltUnit{"U473 93", &rarovi_swing_door_update},
    BuiltUnit{"U477", &rarovi_gear_update},
    BuiltUnit{"U484", &rarovi_sparks_update},
    BuiltUnit{"U479", &rarovi_wind_vent_update},
    BuiltUnit{"U477 196", &rarovi_sliding_door_update},
    BuiltUnit{"U500 1451", &rarovi_giant_pad_update},
    BuiltUnit{"U162 217", &dedaza_logger_update},
    BuiltUnit{"U599 1563", &vuduza_finale_fx_update},
    BuiltUnit{"U593 1392", &vuduza_force_field_update},
    BuiltUnit{"U519 1890", &vuduza_fan_update},
    BuiltUnit{"U565 1381", &vuduza_grind_rail_update},
    BuiltUnit{"U581 582", &vuduza_rails_update},
    BuiltUnit{"U557 644", &vuduza_flyby_update},
    BuiltUnit{"U556 587", &vuduza_sink_pads_update},
    BuiltUnit{"U597 1434", &vuduza_flip_props_update},
    BuiltUnit{"U602 1799", &vuduza_scene_sparks_update},
    BuiltUnit{"U563", &vuduza_platform_update},
    BuiltUnit{"U559", &vuduza_hidden_prop_update},
    BuiltUnit{"U570 1750", &vuduza_flow_request_update},
    BuiltUnit{"U554 583", &vuduza_pylon_update},
    BuiltUnit{"U555 586", &vuduza_countdown_pad_update},
    BuiltUnit{"U480 1403", &zidedi_small_update},
    BuiltUnit{"U448 6", &zidedi_trigger_box_update},
    BuiltUnit{"U477 1270", &zidedi_tilt_lift_update},
    BuiltUnit{"U449 21", &zidedi_lift_update},
    BuiltUnit{"U408", &zidedi_rocks_update},
    BuiltUnit{"U467 404", &zidedi_hazard_panel_update},
    BuiltUnit{"U462 231", &zidedi_timed_targets_update},
    BuiltUnit{"U419 help", &zidedi_help_update},
    BuiltUnit{"U471 674", &zidedi_fade_panel_update},
    BuiltUnit{"U470 667", &zidedi_relay_update},
    BuiltUnit{"U436 1577", &zidedi_watch_update},
    BuiltUnit{"U426 1271", &zidedi_group_trigger_update},
    BuiltUnit{"U411 127", &zidedi_hinge_update},
    BuiltUnit{"U238 1068", &ririz_wave_beast_update},
    BuiltUnit{"U363 1157", &panel_door_update},
    BuiltUnit{"U384 1156", &dadurude_unfolding_scene_update},
    BuiltUnit{"U376 1248", &flap_gate_update},
    BuiltUnit{"U401 1350", &group_watch_update},
    BuiltUnit{"1219 parachute", &parachute_update},
    BuiltUnit{"U363 90", &dadurude_item_giver_update},
    BuiltUnit{"U365 298", &dadurude_guide_update},
    BuiltUnit{"U360 23", &dadurude_hidden_pickup_update},
    BuiltUnit{"U433 224 228", &ship_pickup_update},
    BuiltUnit{"1218 pickups", &vuduza_shots_pickups_update},
    BuiltUnit{"184 shot", &rerer_shot_update},
    BuiltUnit{"U398 328", &rerer_item_giver_update},
    BuiltUnit{"U445 1557", &rerer_scene_glow_update},
    BuiltUnit{"U481 1558", &zidedi_scene_glow_update},
    BuiltUnit{"U411 1404", &rerer_checkpoint_update},
    BuiltUnit{"U390 339", &rerer_pose_switcher_update},
    BuiltUnit{"U391 help", &rerer_thruster_help_update},
    BuiltUnit{"U390 1180", &dadurude_valve_wheel_update},
    BuiltUnit{"U430 336", &rerer_copter_update},
    BuiltUnit{"U432 384", &rerer_strips_update},
    BuiltUnit{"U441 1345", &rerer_curtain_update},
};

// Each row's routine: the built unit of its name, else the empty routine of
// an empty body or the stand-in.
std::array<UnitRoutine, kUnitCount> unit_routine_table() {
    // The empty braces set all the pointers to null at the start. None of those nulls survives,
    // because the loop below assigns a fallback to slot 0 up to slot kUnitCount - 1 before it
    // looks for a name. Keep that assignment unconditional if the loop changes, since a skipped
    // row would leave a null pointer in a table whose users may call through it.
    std::array<UnitRoutine, kUnitCount> routines{};
    // The same index i reads the registry row and writes the routine slot, so slot i belongs to
    // kUnitRows[i] and the two must be indexed alike by whoever uses the table. Reordering the
    // registry rows is harmless here, as the routines move along with their names. The order of
    // kBuiltUnits does not affect the slots either, as long as its names stay distinct. The work
    // is one pass over the whole list for each row, which is acceptable because the table is built
    // a single time and not on each lookup.
    for (size_t i = 0; i < kUnitCount; ++i) {
        routines[i] = kUnitRows[i].body == UnitBody::Empty ? &unit_empty_routine : &unit_routine_stand_in;
        // The search has no early exit, so it runs through the whole list even after a hit. If a
        // name were entered twice, the later entry would decide the slot; adding a break would
        // turn that round and let the first one decide. Take a row named "U96 612": the entry with
        // that key stores fire_guard_update, the next entry, "U96", differs in length and leaves
        // the slot alone, and so do the rest. The search starts afresh for each row, so two rows
        // that carry the same name both receive the routine.
        for (const BuiltUnit& b : kBuiltUnits)
            if (kUnitRows[i].name == b.name) routines[i] = b.routine;
    }
    // The array is handed back by value, so the result does not refer to this function's local
    // storage. unit_routines places it in a static object, which is what gives the table a lasting
    // address.
    return routines;
}

}  // namespace

// Access point to the finished table, with the fixed size kUnitCount as part of the return type.
// The first call pays for building the table; later calls hand out a view of the same storage. The
// language makes the initialization of a local static run once even when several threads arrive
// together, with the others waiting for it to finish. Building on demand also means that a caller
// does not rely on the order in which source files set up their globals to have this array filled.
// The elements are const, so a routine cannot be swapped at run time through the view.
std::span<const UnitRoutine, kUnitCount> unit_routines() {
    // Made once, on first use: with every unit the table grows past what a
    // compiler works out while compiling.
    static const std::array<UnitRoutine, kUnitCount> routines = unit_routine_table();
    // The array converts to a span that holds no copy, just a reference to the static storage. The
    // view therefore stays valid after the return and may be kept by the caller; with a non-static
    // local it would dangle at once. The array length and the span's extent are both kUnitCount
    // and are checked against each other at compile time. Indexing the span is not required to
    // check bounds, so the caller has to keep its row index below kUnitCount.
    return routines;
}

}  // namespace qz::game
