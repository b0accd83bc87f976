#include "qz-game/tests/support/class_pvars_run.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <map>
#include <memory>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/amoeboid.hpp"
#include "qz-game/src/moby_update/classes/blaster_shot.hpp"
#include "qz-game/src/moby_update/classes/breakables.hpp"
#include "qz-game/src/moby_update/classes/critter.hpp"
#include "qz-game/src/moby_update/classes/drone.hpp"
#include "qz-game/src/moby_update/classes/burning_wreck.hpp"
#include "qz-game/src/moby_update/classes/props_missile.hpp"
#include "qz-game/src/moby_update/classes/debris.hpp"
#include "qz-game/src/moby_update/classes/effect_mobys.hpp"
#include "qz-game/src/moby_update/classes/fire_field.hpp"
#include "qz-game/src/moby_update/classes/group_releaser.hpp"
#include "qz-game/src/moby_update/classes/pile.hpp"
#include "qz-game/src/moby_update/classes/point_light.hpp"
#include "qz-game/src/moby_update/classes/pyro_glow.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_update/classes/pickup.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/horny_toad.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/trespasser_lock.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/sand_nest.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/sandshark.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/meteors.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/pack_biter.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/flying_biter.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/ring_beast.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/small.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/trigger_box.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/lift.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/rocks.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/hazard_panel.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/help.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/trigger.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/group_trigger.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/hinge.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/fire_pod.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/tower.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/arena_director.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/fixture_parts.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/launcher.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/timed_targets.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/fighter_wave.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/wave_beast.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/flap_gate.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/group_watch.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/panel_door.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/unfolding_scene.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/parachute.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/valve_wheel.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/copter.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/item_giver.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/scene_glow.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/checkpoint.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/item_giver.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/hidden_pickup.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/parachute_pickups.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/ship_pickup.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/pose_switcher.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/thruster_help.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/shot.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/brawler.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/biter.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/beast.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/beast_fx.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/mines.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/swamp.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/sequence.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/shell_launcher.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/tank.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/tank_shell.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/hop_gunner.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/hop_gunner_shot.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/grenade.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/grenadier.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/hover_zapper.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/runner.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/bolt_thrower.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/gunship.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/bomber.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/turret_hud.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/fighter.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship_parts.hpp"
#include "qz-game/src/moby_update/classes/units/shared/ship_missile.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/combat_ship.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/bolt_crank.hpp"
#include "qz-game/src/moby_update/classes/chicken.hpp"
#include "qz-game/src/moby_update/classes/cutscene_fx.hpp"
#include "qz-game/src/moby_update/classes/props.hpp"
#include "qz-game/src/moby_update/classes/flow.hpp"
#include "qz-game/src/moby_update/classes/infobot.hpp"
#include "qz-game/src/moby_update/classes/small_props.hpp"
#include "qz-game/src/moby_update/classes/talking_npc.hpp"
#include "qz-game/src/moby_update/classes/zadazeru.hpp"
#include "qz-game/src/moby_update/classes/dropship.hpp"
#include "qz-game/src/moby_update/classes/path_platform.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/path_glider.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/path_flyer.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/help.hpp"
#include "qz-game/src/moby_update/classes/units/rozozuz/float.hpp"
#include "qz-game/src/moby_update/classes/units/shared/swing_target.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/conveyor.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/turntable.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/carrier.hpp"
#include "qz-game/src/moby_update/classes/units/rozozuz/hints.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/cannon.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/help.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/prize.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/arena_boss.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/control_lift.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/crawler_nest.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/ring_door.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/hydro_pad.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/slide_door.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/swing_door.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/hinged_gate.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/risers.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/searchlight.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/thrower.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/transporter.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/turret.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/turret_shell.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/bomb_flyer.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/hazard_beam.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/gun_turret.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/timed_switch.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/escort.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/small.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/jet.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/small.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/pads.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/spark_emitter.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/zuvovuzaz_host.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/boat.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/shock_pool.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/board_sparkle.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/hoverboard.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/folding_structure.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/scene_npc.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/plume_jet.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/barrier.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/bot_pad.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/glass_units.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/orb_pedestal.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/spark_jet.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/scene_prop.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/bobbing_prop.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/scene_fx.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/swing_gate.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/scene_fx.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/hazard_zones.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/help.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/help.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/arena_boss_moves.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/crawler.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/pack_hunter.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/trail_rider.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/breather.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/escape_pool.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_companions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_pvars.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_targets.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/escape.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/shuttle.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/shuttle.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/lift.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/door.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/arcs.hpp"
#include "qz-game/src/moby_update/classes/units/shared/car.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/carrier.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/ribbons.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/biter_shot.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/wind.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/cart.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/debris.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/ferry.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/rail_bot.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/sentry.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/sentry_light.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/swing_flyer.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/talkers.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/drone.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/lightning.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/bolt.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/zapper.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/small.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/machinery.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/platform.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/talker.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/trader.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/talkers.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/talkers.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/board_boost.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/destructible.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/opening_pair.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/burst_cover.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/carried_prop.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/rocking_platform.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/water_spout.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/water_zone.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/beamer.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/beams.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/pose_prop.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/pulse_light.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/talker.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/scene_fx.hpp"
#include "qz-game/src/moby_update/classes/units/rozozuz/water_current.hpp"
#include "qz-game/src/moby_update/classes/units/rozozuz/units.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/units.hpp"
#include "qz-game/src/moby_update/classes/units/rozozuz/wandering_light.hpp"
#include "qz-game/src/moby_update/classes/flyer.hpp"
#include "qz-game/src/moby_update/classes/bomb.hpp"
#include "qz-game/src/moby_update/classes/bot_dispenser.hpp"
#include "qz-game/src/moby_update/classes/item_seller.hpp"
#include "qz-game/src/moby_update/classes/mine.hpp"
#include "qz-game/src/moby_update/classes/mission_npc.hpp"
#include "qz-game/src/moby_update/classes/decoy.hpp"
#include "qz-game/src/moby_update/classes/doom_bot_jump.hpp"
#include "qz-game/src/moby_update/classes/gunship.hpp"
#include "qz-game/src/moby_update/classes/path_enemy.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/creature.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/platform.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/arc.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/hatchery.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/floats.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/raft.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/gunner.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/drifter.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/phase_follower.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/carriers.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/ferry_keeper.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/talking_figure.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/other_level_fx.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/hound.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/transport.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/train.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/hover_ship.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/layer.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/trooper.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/mover.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/dock_flyer.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/flock.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/riding_floats.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/linked_mover.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/small.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/lift_467.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/spline_flyer.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/grind_mine.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/emitter.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/swing_arm.hpp"
#include "qz-game/src/moby_update/classes/units/shared/weather.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/tank.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/crank.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/path_slider.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/ferry.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/flame.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/riser.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/brawler.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/path_spawner.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/regrowth.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/light_fixture.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/racer.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/ledge_block.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/flame_tank.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/jet_platform.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/lift_pad.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/logger.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/terminal.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/air_traffic.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/chipper.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/help.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/small_units.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/help.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/tiered_breakables.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/drone.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/drone_shot.hpp"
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
#include "qz-game/src/moby_update/classes/units/zideva2/shatter_piece.hpp"
#include "qz-game/src/moby_update/classes/floor_switch.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/boss.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/shots.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/drones.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/tank.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/patrol_bot.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/dropship.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/fan.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/pylon.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/countdown_pad.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/force_field.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/flyby.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/mine.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/exhaust.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/mine.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/hero_ship.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/orb.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/sink_pads.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/flip_props.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/scene_sparks.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/platform.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/hidden_prop.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/flow_request.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/grind_rail.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/rails.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude_rerer_shared.hpp"
#include "qz-game/src/moby_update/classes/teleport_booth.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/convoy.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/ship_fighter.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/guard.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/alarm_spawner.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/giant_missile.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/doors.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/platform.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/chain_link.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/giant_shockwave.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/giant_beam.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/beam_mover.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/rotor.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/beast.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/sky.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/arc.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/help_fleet.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/turret.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/turret_shot.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/hero_ship_hud.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/hover.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/jet_bot.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/barrier_field.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/scene_npc.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/seeker.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/swing_door.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/gear.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/sparks.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/wind_vent.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/sliding_door.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/giant_pad.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/story.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/building.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/small.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/spark_arm.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/arena.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/chaser.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/conveyor.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/force_field.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/lift.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/wave_mesh.hpp"
#include "qz-game/src/particles/level_fx_meshes.hpp"
#include "qz-game/src/particles/wave_mesh_params.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/gift_npc.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/movers.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/nest.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/small_units.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/trooper.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/mine.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/mine_drone.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/racer.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/trooper_grenade.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/hover_car.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/traffic.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/board_missile.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/gunner.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/drone.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/burrower.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/strips.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/curtain.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/tests/support/bolt_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game::test {

namespace {

// The input's bytes (0 once they are spent). A run reads far more than an
// input holds, so the rows placed late would only ever see zero blocks:
// tail_u8 goes on past the end with bytes drawn from a generator seeded by
// the whole input, for the rows that take their blocks through it.
class PvarsStream {
public:
    PvarsStream(const uint8_t* data, size_t size) : data_(data), size_(size) {
        for (size_t i = 0; i < size; ++i) tail_ = (tail_ ^ data[i]) * 16777619u;
    }
    uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    uint8_t tail_u8() {
        if (at_ < size_) return data_[at_++];
        tail_ ^= tail_ << 13;
        tail_ ^= tail_ >> 17;
        tail_ ^= tail_ << 5;
        return static_cast<uint8_t>(tail_ >> 24);
    }
    uint32_t tail_u32() {
        uint32_t w = 0;
        for (int k = 0; k < 4; ++k) w |= uint32_t{tail_u8()} << (8 * k);
        return w;
    }
    uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) | static_cast<uint32_t>(u16()) << 16; }
    float any_float() { return std::bit_cast<float>(u32()); }
    // A coordinate on the test floor (0 .. 48) in steps of 1/4.
    float on_floor() { return static_cast<float>(u8() % 192) / 4.0f; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    uint32_t tail_ = 2166136261u;
};

enum class PvarsKind : uint16_t {
    Bolt, Crate, Checkpoint, Spinner, Lift, Door, Shootable, Collapse, Ammo, Health, GoldBolt, Zone, Breakable,
    Toad, Shark, Nest,
    PointLight, Flash, Puff, BlastChunk, Flake, DebrisChunk, Tumbler, Pile, Remains, PyroGlow, Releaser,
    FireField, FireManager, Lock, Wreck, Fragment, CutsceneFx, SceneFx, Flow, WaterCurrent, Glider, Help,
    WanderingLight, Drip, Slider, Pose656, Pose675, Pose732, Infobot, Foliage, SwingArm, Marker, Dispenser,
    Helmet, VazeraLift, VazeraTurner, VazeraArm, Collectible, Vent, GuidedBomb, FlightZone, Crank, CrankRotor,
    CrankSlider, Terminal, Chicken,
    Traffic39, Traffic40, Traffic41, Missile, BlasterShot, Drone,
    DestructibleFlyer, FlyerTrigger, PathPlatform, Dropship,
    FlyerGroup, Booth, Seller, MissionNpc, Mine, Bomb, BotDispenser, PathFlyer,
    PulseLight, Conveyor, Float, Turntable, PoseProp, Talker, SwingTarget, Carrier,
    PathPlatformCalled, PathPlatformDamped,
    Beamer, BeamManager, Cannon, CannonShell, VazeraTalker, Prize, Hints, VazeraHelp,
    PathEnemy, PathEnemyShot, RavaziTrooperShot, GunshipShot,
    Gadgetbot, GadgetBubble, GadgetMarker,
    VoruzizCart, VoruzizFerry, VoruzizPdaGiver, VoruzizCinemaTalker, VoruzizPickup, VoruzizSwingFlyer, VoruzizCar,
    VoruzizCarTalker, PackBiter,
    SwampBeast, SwampGlob, SwampRing,
    VoruzizArcs, VoruzizRailBotGlows,
    VoruzizSentry,
    VoruzizDebris, VoruzizSpark,
    VoruzizZapper,
    VoruzizDroneDebris, VoruzizBomb,
    VoruzizDrone,
    VoruzizLightning,
    VoruzizBolt,
    RavaziTrooper, DedazaGunner,
    VizodShip,
    ZidediFighter,
    PathGunship, PathGunshipMissile,
    SupportGunship, GunshipDock,
    RirizShuttle, RirizEscape,
    Decoy,
    ZuroradTank,
    DoomBot,
    VizodShipShield,
    RirizCrawler, ArenaBoss,
    EscapePool,
    SwampCreature, TankShell,
    HopGunner, HopShot,
    Grenadier, Grenade,
    HoverZapper,
    ZuroradGunship, ZuroradGunshipPart,
    ZuroradBomber, TurretHud,
    VizodShipPieces,
    VizodShipMine,
    VizodShipMissile,
    ShipMissile,
    Amoeboid,
    GunshipWreck, GunshipChunk,
    Critter,
    TalkingNpc,
    RavaziHound, RavaziTrain,
    HoverShip, HoverShipSweep,
    RavaziLayer, RavaziLayerMine,
    PathSpawner, PathRider, FloorSwitch,
    RavaziMover, RegrowthLauncher, RegrowthShot,
    DedazaDrifter, PhaseHolder, PhaseFollower, DepartureFx,
    LightFixture, GunEmplacement,
    DedazaTerminal, DedazaPickup, DedazaMovingPiece, DedazaLedgeBlock, DedazaLogger,
    AirTraffic, AirPuff, Chipper, Chip,
    TieredBreakable, TieredBreakableB, RavaziDepartureFx, RavaziTurntable, ShatterPiece, RavaziHelp, DedazaHelp,
    RavaziCarrier, RavaziCar, StationTransport, RavaziFerry, FerryKeeper,
    DedazaFlock, DedazaDockFlyer,
    RidingFloat, SplineFlyer,
    CrankHolder, DedazaCrank, DedazaFloat, Riser, PathSlider,
    ZuroradRunner, BoltThrower, ThrowerBolt,
    SwampMineConveyor, SwampConveyorMine, SwampHunterMine,
    ZezaduSequence, ShellLauncher, LauncherShell,
    DedazaBrawler,
    ZuroradFerry,
    SwampMover1128, SwampMover104, SwampMover1063, Lift467, SwampSwing, ClassSwitch529, SinkingFloat,
    BeamBreakable, SceneSparks1789, SceneSparks1552, AmmoSupply,
    GrindMine, ZuroradEmitter, ZuroradHelp,
    ZuroradFlame,
    WeatherFall, ZuroradSwingArm, ZuroradSceneMotion, ZuroradParticleRing, ZuroradParticleRow,
    PackHunter, TrailRider,
    RoriveRacer,
    Breather,
    ZuroradTalker1130, ZuroradTalker1144, ZuroradTalker1283, VazeraTrader,
    RoriveFlameTank,
    RirizControlLift,
    RirizCrawlerNest,
    RoriveSlideDoor, RoriveSwingDoor, RoriveHydroPad,
    RirizRingDoor,
    RoriveHoverboard, RoriveBoardSparkle,
    RirizFoldingStructure,
    RirizSceneNpc,
    RirizPlumeJet,
    RoriveTalker919, RoriveTalker925, RoriveTalker918, RoriveBoardBoost,
    RirizBarrier, RirizCurtain, RirizGlassPane,
    RoriveLiftPad,
    RoriveJetPlatform,
    RirizOrbPedestal, RirizOrb, RirizSparkJet,
    ZidediDestructible, RirizOpeningPair,
    RoriveRockingPlatform, RoriveCarriedProp, RoriveBurstCover,
    RoriveWaterSpout, RoriveWaterZone,
    RoriveSceneProp, RoriveBobbingProp, RoriveSceneFx, RirizSwingGate, RirizSceneFx,
    RoriveHelp, RirizHelp, RirizHazardZone, RirizFloater, RirizSlider,
    RoriveHingedGate, RoriveRiser, RoriveSearchlight,
    ShipFighter, ConvoyHead, ConvoyCar, ConvoySludge,
    DodivBrawler,
    DadurudeBiter,
    DodivDrone, DodivDroneShot,
    DodivNestCreature, DodivSwooper,
    DadurudeThrower, DadurudeThrowerOrb,
    RererTurret, RererTurretShell,
    RaroviGuard, RaroviGuardShot,
    RaroviAlarm,
    VuduzaBoss, VuduzaAura, VuduzaFlash, VuduzaLob, VuduzaRing,
    VuduzaBossEnding, VuduzaBossAttacks, VuduzaBossIntro,
    ZaduvoMeteors, ZaduvoMeteorDebris,
    RererPlatform, ZaduvoRaft, ZaduvoFloat, ZaduvoSunkenFloat,
    DodivCurtain, DodivCurtainSheet, DodivCurtainStrands,
    DodivVent,
    DadurudeCarrier,
    ZaduvoBombFlyer,
    ZaduvoHazardBeam,
    DadurudeTransporter,
    VuduzaBeam,
    VuduzaOrb, VuduzaMine,
    VuduzaDrones,
    FleetMine, FleetExhaust,
    FleetHeroShip,
    GiantMissile,
    GiantShockwave,
    GiantBeam,
    RaroviBeamMover,
    RaroviHover,
    RaroviJetBot,
    RaroviBuilding, RaroviBuildingLong,
    RaroviShipHud,
    ZaduvoGunTurret,
    TimedSwitch, TimedSwitchLauncher, TimedSwitchPod,
    DadurudeEscort, DadurudeEscortGate,
    DodivSlideDoor,
    DodivHatch,
    DodivPlate,
    DodivGun,
    ZaduvoPlatform,
    ZaduvoChainLink,
    ZaduvoChainAnchor,
    DadurudeSplitGate, DadurudeTiltPlatform, DadurudeShot, DadurudeStompPlate, DadurudeHeightCheckpoint,
    DodivPads, DodivSparks, DodivHelp, DodivJet,
    VazidaZuvovuzazHost,
    DodivVendor, DodivCollectible, DodivGate, DodivShimmer, DodivWarpTrigger,
    RererArc,
    RererHatchery,
    DadurudeBoat,
    StraightShot,
    RererGunner,
    ZaduvoHelp, ZaduvoPathPlatform, ZaduvoChunk,
    DodivBarrier, DodivSlider, DodivPiston,
    DodivProp,
    DodivFloat,
    DodivSceneFx,
    VuduzaTankShell, VuduzaTankTrack,
    VuduzaTank,
    VuduzaPatrolBot,
    VuduzaDropship, VuduzaDropshipShot, VuduzaForceField, VuduzaFan,
    VuduzaFlyby,
    VuduzaSinkPad, VuduzaFlipProp, VuduzaSceneSparks, VuduzaPlatform, VuduzaHiddenProp, VuduzaFlowRequest,
    VuduzaPylon, VuduzaCountdownPad,
    VuduzaGrindRail,
    VuduzaRails,
    RaroviShockPool,
    RirizBotPad,
    DodivMortar, DodivBomb, DodivSpark, DodivEmber,
    DodivVentMine,
    FlyingBiter,
    RingBeast,
    VoruzizPad, VoruzizMine, VoruzizTiltPad,
    VoruzizCuedProp, VoruzizLift, VoruzizWatcher, VoruzizTower,
    VoruzizPlatform, VoruzizTowerSegment,
    VoruzizCarrier, VoruzizPatrol, VoruzizPayload,
    VoruzizRibbons, VoruzizWind, VoruzizBiterShot,
    RaroviBombDropper, RaroviBomb, RaroviSceneFx,
    RaroviSparkArm, RaroviTimedPanel,
    VazidaChaser,
    VazidaArena, VazidaSlideBlock, VazidaConveyor,
    VazidaFieldEmitter, VazidaFieldSwitch, VazidaFieldBeam,
    VazidaPathRunner, VazidaBouncePad, VazidaTriggerBox1441, VazidaTriggerBox1439,
    VazidaGift,
    VazidaLift, VazidaNest, VazidaSceneSplash,
    WaveMesh,
    VazidaTrooper, VazidaGrenade, VazidaMine,
    VazidaMineDrone923, VazidaMineDrone1401, VazidaRacer,
    VazidaHoverCar, RoriveHoverCar, VazidaTraffic,
    RaroviBarrierField,
    RaroviItemSocket, RaroviLinkedDoor, RaroviLiftGate,
    DedazaLoggerUnit,
    ZidediFollower, ZidediTriggerBox,
    ZidediHazardPanel, ZidediTimedTargets, ZidediTiltLift, ZidediLift,
    ZidediHelp, ZidediFadePanel, ZidediRelay, ZidediWatch, ZidediGroupTrigger, ZidediHinge,
    WaveBeast,
    DadurudePanelDoor, DadurudeFlapGate, DadurudeGroupWatch, DadurudeParachute, RererShot, RererItemGiver,
    RererSceneGlow, ZidediSceneGlow, RererCheckpoint, DadurudeItemGiver, DadurudeGuide, DadurudeHiddenPickup,
    RererPoseSwitcher, RererThrusterHelp,
    DadurudeValveWheel, RererCopter, DadurudeUnfolding,
    RaroviSceneNpc, RaroviStoryTrigger, RaroviStoryItem, RaroviStoryHints, RaroviSeeker,
    RererDrone, RererDroneShot, RererBurrower,
    RaroviSwingDoor,
    VazidaGrindGoal, VazidaGlowMarker, VazidaSkySpinner, VazidaSpinner, VazidaRailSwitch, RemoveAtOnce,
    RaroviGear, RaroviSparks, RaroviWindVent, RaroviSlidingDoor, RaroviGiantPad,
    RererStrips, RererCurtain,
    RavaziFigure,
    FieldBeamsHook, SearchlightBeamHook, FighterTrailsHook,
    ZidediFirePod, ZidediRocks,
    ZidediTower,
    FlyingBiterSpitter,
    ZidediArenaDirector,
    BoardMissile,
    ZidediLauncher, ZidediFixtureParts,
    FleetShuttle, FleetLift, FleetDoor,
    FleetRotor,
    FleetBeast,
    VuduzaBossHits,
    FleetSky, FleetArc, HelpFleet,
    ZidediShipPickup, DadurudeParachutePickups,
    FleetTurret, FleetTurretShot,
    FleetShipHud,
};

struct PvarsSlot {
    PvarsKind kind;
    std::array<uint16_t, 4> classes;  // the class ids the input picks from
};

// One moby of each kind, in slots 1.. in this order.
constexpr auto kPvarsSlots = std::to_array<PvarsSlot>({
    {PvarsKind::Bolt, {13, 14, 15, 16}},
    {PvarsKind::Crate, {500, 501, 505, 511}},
    {PvarsKind::Checkpoint, {805, 805, 805, 805}},
    {PvarsKind::Spinner, {705, 705, 705, 705}},
    {PvarsKind::Lift, {703, 715, 703, 715}},
    {PvarsKind::Door, {768, 769, 768, 769}},
    {PvarsKind::Shootable, {1042, 1042, 1042, 1042}},
    {PvarsKind::Collapse, {701, 701, 701, 701}},
    {PvarsKind::Ammo, {204, 204, 204, 204}},
    {PvarsKind::Health, {806, 806, 806, 806}},
    {PvarsKind::GoldBolt, {1134, 1134, 1134, 1134}},
    {PvarsKind::Zone, {258, 258, 258, 258}},
    {PvarsKind::Breakable, {0, 0, 0, 0}},
    {PvarsKind::Toad, {749, 749, 749, 749}},
    {PvarsKind::Shark, {580, 580, 580, 580}},
    {PvarsKind::Nest, {668, 668, 668, 668}},
    {PvarsKind::PointLight, {639, 639, 639, 639}},
    {PvarsKind::Flash, {112, 1192, 112, 1192}},
    {PvarsKind::Puff, {775, 775, 775, 775}},
    {PvarsKind::BlastChunk, {122, 122, 122, 122}},
    {PvarsKind::Flake, {428, 428, 428, 428}},
    {PvarsKind::DebrisChunk, {149, 348, 359, 364}},
    {PvarsKind::Tumbler, {1736, 1747, 1770, 1817}},
    {PvarsKind::Pile, {778, 778, 778, 778}},
    {PvarsKind::Remains, {779, 779, 779, 779}},
    {PvarsKind::PyroGlow, {179, 179, 179, 179}},
    {PvarsKind::Releaser, {815, 815, 815, 815}},
    {PvarsKind::FireField, {760, 760, 760, 760}},
    {PvarsKind::FireManager, {809, 809, 809, 809}},
    {PvarsKind::Lock, {615, 615, 615, 615}},
    {PvarsKind::Wreck, {457, 457, 457, 457}},
    {PvarsKind::Fragment, {1510, 1510, 1510, 1510}},
    {PvarsKind::CutsceneFx, {kCutsceneFxClass, kCutsceneFxClass, kCutsceneFxClass, kCutsceneFxClass}},
    {PvarsKind::SceneFx, {kVuduzaSceneFxClass, kVuduzaSceneFxClass, kVuduzaSceneFxClass, kVuduzaSceneFxClass}},
    {PvarsKind::Flow, {kFlowClass, kFlowClass, kFlowClass, kFlowClass}},
    {PvarsKind::WaterCurrent, {kWaterCurrentClass, kWaterCurrentClass, kWaterCurrentClass, kWaterCurrentClass}},
    {PvarsKind::Glider, {kPathGliderClass, kPathGliderClass, kPathGliderClass, kPathGliderClass}},
    {PvarsKind::Help, {kVuduzaHelpClass, kVuduzaHelpClass, kVuduzaHelpClass, kVuduzaHelpClass}},
    {PvarsKind::WanderingLight, {kWanderingLightClass, kWanderingLightClass, kWanderingLightClass, kWanderingLightClass}},
    {PvarsKind::Drip, {kDripClass, kDripClass, kDripClass, kDripClass}},
    {PvarsKind::Slider, {kSliderForwardClass, kSliderBackClass, kSliderForwardClass, kSliderBackClass}},
    {PvarsKind::Pose656, {kPoseCycler656Class, kPoseCycler656Class, kPoseCycler656Class, kPoseCycler656Class}},
    {PvarsKind::Pose675, {kPoseCycler675Class, kPoseCycler675Class, kPoseCycler675Class, kPoseCycler675Class}},
    {PvarsKind::Pose732, {kPoseCycler732Class, kPoseCycler732Class, kPoseCycler732Class, kPoseCycler732Class}},
    {PvarsKind::Infobot, {kInfobotClass, kInfobotClass, kInfobotClass, kInfobotClass}},
    {PvarsKind::Foliage, {724, 725, 724, 725}},
    {PvarsKind::SwingArm, {kSwingArmClass, kSwingArmClass, kSwingArmClass, kSwingArmClass}},
    {PvarsKind::Marker, {kGroundMarkerClass, kGroundMarkerClass, kGroundMarkerClass, kGroundMarkerClass}},
    {PvarsKind::Dispenser, {kDispenserClass, kDispenserClass, kDispenserClass, kDispenserClass}},
    {PvarsKind::Helmet, {kHelmetClass, kHelmetClass, kHelmetClass, kHelmetClass}},
    {PvarsKind::VazeraLift, {kVazeraLiftClass, kVazeraLiftClass, kVazeraLiftClass, kVazeraLiftClass}},
    {PvarsKind::VazeraTurner,
     {kVazeraTurnerClass, kVazeraTurnerSecondClass, kVazeraTurnerClass, kVazeraTurnerSecondClass}},
    {PvarsKind::VazeraArm,
     {kVazeraArmPlatformClass, kVazeraArmPlatformClass, kVazeraArmPlatformClass, kVazeraArmPlatformClass}},
    {PvarsKind::Collectible,
     {kVazeraCollectibleClass, kVazeraCollectibleClass, kVazeraCollectibleClass, kVazeraCollectibleClass}},
    {PvarsKind::Vent, {kVazeraVentClass, kVazeraVentClass, kVazeraVentClass, kVazeraVentClass}},
    {PvarsKind::GuidedBomb, {172, 172, 172, 172}},
    {PvarsKind::FlightZone, {832, 832, 832, 832}},
    {PvarsKind::Crank, {kBoltCrankClass, kBoltCrankClass, kBoltCrankClass, kBoltCrankClass}},
    {PvarsKind::CrankRotor, {kCrankRotorClass, kCrankRotorClass, kCrankRotorClass, kCrankRotorClass}},
    {PvarsKind::CrankSlider, {kCrankSliderClass, kCrankSliderClass, kCrankSliderClass, kCrankSliderClass}},
    {PvarsKind::Terminal, {kTerminalClass, kTerminalClass, kTerminalClass, kTerminalClass}},
    {PvarsKind::PathPlatform, {kPathPlatformClass, kPathPlatformClass, kPathPlatformClass, kPathPlatformClass}},
    {PvarsKind::Dropship, {kDropshipClass, kDropshipClass, kDropshipClass, kDropshipClass}},
    {PvarsKind::Chicken, {kChickenClass, kChickenClass, kChickenClass, kChickenClass}},
    {PvarsKind::Traffic39, {704, 704, 704, 704}},
    {PvarsKind::Traffic40, {709, 710, 711, 686}},
    {PvarsKind::Traffic41, {729, 729, 729, 686}},
    {PvarsKind::Missile, {153, 153, 153, 153}},
    {PvarsKind::BlasterShot, {kBlasterShotClass, kBlasterShotClass, kBlasterShotClass, kBlasterShotClass}},
    {PvarsKind::Drone, {kDroneClass, kDroneClass, kDroneClass, kDroneClass}},
    {PvarsKind::DestructibleFlyer, {660, 660, 660, 660}},
    {PvarsKind::FlyerTrigger, {737, 737, 737, 737}},
    {PvarsKind::FlyerGroup, {845, 845, kFlyerAlwaysSeenClass, 845}},
    {PvarsKind::Booth, {1135, 1135, 1135, 1135}},
    {PvarsKind::Seller, {kSellerClass, kSellerClass, kSellerClass, kSellerClass}},
    {PvarsKind::MissionNpc, {kNpcSkipsWaitClass, kNpcBigHeadClass, 700, kNpcSkipsWaitClass}},
    {PvarsKind::Mine, {kMineClassId, kMineClassId, kMineClassId, kMineClassId}},
    {PvarsKind::Bomb, {kBombMobyClass, kBombMobyClass, kBombMobyClass, kBombMobyClass}},
    {PvarsKind::BotDispenser, {kBotDispenserClass, kBotDispenserClass, kBotDispenserHeldClass, kBotDispenserClass}},
    {PvarsKind::PathFlyer, {kPathFlyerClassA, kPathFlyerClassB, kPathFlyerClassB2, kPathFlyerClassA}},
    {PvarsKind::PulseLight, {1060, 1060, 1060, 1060}},
    {PvarsKind::Conveyor, {652, 653, 652, 653}},
    {PvarsKind::Float, {695, 695, 695, 695}},
    {PvarsKind::Turntable, {707, 734, 707, 734}},
    {PvarsKind::PoseProp, {530, 530, 530, 530}},
    {PvarsKind::Talker, {834, 834, 834, 834}},
    {PvarsKind::SwingTarget, {803, 758, 803, 758}},
    {PvarsKind::Carrier, {kRererCarrierClass, kRererCarrierClass, kRererCarrierClass, kRererCarrierClass}},
    // The path platform's other two modes, as the level units that run them
    // (classes 1150 and 903) call them.
    {PvarsKind::PathPlatformCalled, {1150, 1150, kPathPlatformClass, 1150}},
    {PvarsKind::PathPlatformDamped, {903, 903, kPathPlatformClass, 903}},
    {PvarsKind::Beamer, {kBeamerClass, kBeamerClass, kBeamerClass, kBeamerClass}},
    {PvarsKind::BeamManager, {kBeamManagerClass, kBeamManagerClass, kBeamManagerClass, kBeamManagerClass}},
    {PvarsKind::Cannon, {kVazeraCannonClass, kVazeraCannonClass, kVazeraCannonClass, kVazeraCannonClass}},
    {PvarsKind::CannonShell,
     {kVazeraCannonShellClass, kVazeraCannonShellClass, kVazeraCannonShellClass, kVazeraCannonShellClass}},
    {PvarsKind::VazeraTalker, {kVazeraTalkerClass, kVazeraTalkerClass, kVazeraTalkerClass, kVazeraTalkerClass}},
    {PvarsKind::Prize, {kVazeraPrizeClass, kVazeraPrizeSmallClass, kVazeraPrizeClass, kVazeraPrizeSmallClass}},
    {PvarsKind::Hints, {kRozozuzHintsClass, kRozozuzHintsClass, kRozozuzHintsClass, kRozozuzHintsClass}},
    {PvarsKind::VazeraHelp, {kVazeraHelpClass, kVazeraHelpClass, kVazeraHelpClass, kVazeraHelpClass}},
    {PvarsKind::PathEnemy, {600, 601, 600, 601}},
    {PvarsKind::PathEnemyShot, {kPathEnemyShotClass, kPathEnemyShotClass, kPathEnemyShotClass, kPathEnemyShotClass}},
    {PvarsKind::RavaziTrooperShot,
     {kRavaziTrooperShotClass, kRavaziTrooperShotClass, kRavaziTrooperShotClass, kRavaziTrooperShotClass}},
    {PvarsKind::GunshipShot, {kGunshipShotClass, kGunshipShotClass, kGunshipShotClass, kGunshipShotClass}},
    {PvarsKind::Gadgetbot, {kGadgetbotClass, kGadgetbotClass, kGadgetbotClass, kGadgetbotClass}},
    {PvarsKind::GadgetBubble,
     {kGadgetbotBubbleClass, kGadgetbotBubbleClass, kGadgetbotBubbleClass, kGadgetbotBubbleClass}},
    {PvarsKind::GadgetMarker,
     {kGadgetbotMarkerClass, kGadgetbotMarkerClass, kGadgetbotMarkerClass, kGadgetbotMarkerClass}},
    {PvarsKind::VoruzizCart, {kVoruzizCartClass, kVoruzizCartClass, kVoruzizCartClass, kVoruzizCartClass}},
    {PvarsKind::VoruzizFerry, {kVoruzizFerryClass, kVoruzizFerryClass, kVoruzizFerryClass, kVoruzizFerryClass}},
    {PvarsKind::VoruzizPdaGiver, {kVoruzizPdaGiverClass, kVoruzizPdaGiverClass, kVoruzizPdaGiverClass, kVoruzizPdaGiverClass}},
    {PvarsKind::VoruzizCinemaTalker,
     {kVoruzizCinemaTalkerClass, kVoruzizCinemaTalkerClass, kVoruzizCinemaTalkerClass, kVoruzizCinemaTalkerClass}},
    {PvarsKind::VoruzizPickup, {kVoruzizPickupClass, kVoruzizPickupClass, kVoruzizPickupClass, kVoruzizPickupClass}},
    {PvarsKind::VoruzizSwingFlyer,
     {kVoruzizSwingFlyerClass, kVoruzizSwingFlyerClass, kVoruzizSwingFlyerClass, kVoruzizSwingFlyerClass}},
    {PvarsKind::VoruzizCar, {kVoruzizCarClass, kVoruzizCarClass, kVoruzizCarClass, kVoruzizCarClass}},
    {PvarsKind::VoruzizCarTalker,
     {kVoruzizCarTalkerClass, kVoruzizCarTalkerClass, kVoruzizCarTalkerClass, kVoruzizCarTalkerClass}},
    {PvarsKind::PackBiter, {kPackBiterClass, kPackBiterClass, kPackBiterClass, kPackBiterClass}},
    {PvarsKind::SwampBeast, {kSwampBeastClass, kSwampBeastClass, kSwampBeastClass, kSwampBeastClass}},
    {PvarsKind::SwampGlob, {1049, 1049, 1049, 1049}},
    {PvarsKind::SwampRing, {1046, 1046, 1046, 1046}},
    {PvarsKind::VoruzizArcs, {kArcManagerClass, kArcManagerClass, kArcManagerClass, kArcManagerClass}},
    {PvarsKind::VoruzizRailBotGlows, {kRailBotClass, kRailBotClass, kRailBotClass, kRailBotClass}},
    {PvarsKind::VoruzizSentry,
     {kVoruzizSentryClass, kVoruzizSentryClass, kVoruzizSentryClass, kVoruzizSentryClass}},
    {PvarsKind::VoruzizDebris,
     {kVoruzizDebrisClass, kVoruzizDebrisClass, kVoruzizDebrisClass, kVoruzizDebrisClass}},
    {PvarsKind::VoruzizSpark, {kVoruzizSparkClass, kVoruzizSparkClass, kVoruzizSparkClass, kVoruzizSparkClass}},
    {PvarsKind::VoruzizZapper,
     {kVoruzizZapperClass, kVoruzizZapperClass, kVoruzizZapperClass, kVoruzizZapperClass}},
    {PvarsKind::VoruzizDroneDebris,
     {kVoruzizDroneDebrisClass, kVoruzizDroneDebrisClass, kVoruzizDroneDebrisClass, kVoruzizDroneDebrisClass}},
    {PvarsKind::VoruzizBomb, {kVoruzizBombClass, kVoruzizBombClass, kVoruzizBombClass, kVoruzizBombClass}},
    {PvarsKind::VoruzizDrone, {kVoruzizDroneClass, kVoruzizDroneClass, kVoruzizDroneClass, kVoruzizDroneClass}},
    {PvarsKind::VoruzizLightning,
     {kVoruzizLightningClass, kVoruzizLightningClass, kVoruzizLightningClass, kVoruzizLightningClass}},
    {PvarsKind::VoruzizBolt, {kVoruzizBoltClass, kVoruzizBoltClass, kVoruzizBoltClass, kVoruzizBoltClass}},
    {PvarsKind::RavaziTrooper, {kRavaziTrooperClass, kRavaziTrooperClass, kRavaziTrooperClass, kRavaziTrooperClass}},
    {PvarsKind::DedazaGunner, {kDedazaGunnerClass, kDedazaGunnerClass, kDedazaGunnerClass, kDedazaGunnerClass}},
    {PvarsKind::VizodShip, {kVizodShipClass, kVizodShipClass, kVizodShipClass, kVizodShipClass}},
    {PvarsKind::ZidediFighter, {kZidediFighterClass, kZidediFighterClass, kZidediFighterClass, kZidediFighterClass}},
    {PvarsKind::VizodShipShield,
     {kVizodShipShieldClass, kVizodShipShieldClass, kVizodShipShieldClass, kVizodShipShieldClass}},
    {PvarsKind::VizodShipPieces, {389, 395, 399, kVizodShipWeakPointClass}},
    {PvarsKind::VizodShipMine, {kVizodShipMineClass, kVizodShipMineClass, kVizodShipMineClass, kVizodShipMineClass}},
    {PvarsKind::VizodShipMissile,
     {kVizodShipMissileClass, kVizodShipMissileClass, kVizodShipMissileClass, kVizodShipMissileClass}},
    {PvarsKind::ShipMissile,
     {kCombatShipMissileClass, kDadurudeShipMissileClass, kCombatShipMissileClass, kDadurudeShipMissileClass}},
    {PvarsKind::Amoeboid, {kAmoeboidLargeClass, kAmoeboidMiddleClass, kAmoeboidSmallClass, kAmoeboidLargeClass}},
    {PvarsKind::GunshipWreck, {700, 700, 700, 700}},
    {PvarsKind::GunshipChunk, {696, 697, 698, 696}},
    {PvarsKind::Critter, {kCritterClass, kCritterClass, kCritterClass, kCritterClass}},
    {PvarsKind::TalkingNpc, {kTalkingNpcClass, kTalkingNpcClass, kTalkingNpcClass, kTalkingNpcClass}},
    {PvarsKind::RavaziHound, {kRavaziHoundClass, kRavaziHoundClass, kRavaziHoundClass, kRavaziHoundClass}},
    {PvarsKind::RavaziTrain, {kRavaziTrainClass, kRavaziTrainClass, kRavaziTrainCarClass, kRavaziTrainClass}},
    {PvarsKind::HoverShip, {kHoverShipClass, kHoverShipClass, kHoverShipClass, kHoverShipClass}},
    {PvarsKind::HoverShipSweep, {kHoverShipSweepClass, kHoverShipSweepClass, kHoverShipSweepClass, kHoverShipSweepClass}},
    {PvarsKind::RavaziLayer, {kRavaziLayerClass, kRavaziLayerClass, kRavaziLayerClass, kRavaziLayerClass}},
    {PvarsKind::RavaziLayerMine,
     {kRavaziLayerMineClass, kRavaziLayerMineClass, kRavaziLayerMineClass, kRavaziLayerMineClass}},
    {PvarsKind::PathSpawner, {kPathSpawnerClass, kPathSpawnerClass, kPathSpawnerClass, kPathSpawnerClass}},
    {PvarsKind::PathRider, {kPathRiderClass, kPathRiderClass, kPathRiderClass, kPathRiderClass}},
    {PvarsKind::FloorSwitch, {830, 830, 830, 830}},
    {PvarsKind::RavaziMover, {868, 905, 928, 868}},
    {PvarsKind::RegrowthLauncher, {kRegrowthLauncherClass, kRegrowthLauncherClass, kRegrowthLauncherClass, kRegrowthLauncherClass}},
    {PvarsKind::RegrowthShot, {kRegrowthShotClass, kRegrowthShotClass, kRegrowthShotClass, kRegrowthShotClass}},
    {PvarsKind::LightFixture, {kLightFixtureClass, kLightFixtureClass, kLightFixtureClass, kLightFixtureClass}},
    {PvarsKind::GunEmplacement, {kGunEmplacementClass, kGunEmplacementClass, kGunEmplacementClass, kGunEmplacementClass}},
    {PvarsKind::DedazaTerminal, {1190, 1190, 1190, 1190}},
    {PvarsKind::DedazaPickup, {1120, 1120, 1120, 1120}},
    {PvarsKind::DedazaMovingPiece, {1101, 1102, 1531, 1532}},
    {PvarsKind::DedazaLedgeBlock, {584, 584, 584, 584}},
    {PvarsKind::DedazaLogger, {217, 217, 217, 217}},
    {PvarsKind::AirTraffic, {75, 115, 119, 795}},
    {PvarsKind::AirPuff, {kRavaziAirPuffClass, kRavaziAirPuffClass, kRavaziAirPuffClass, kRavaziAirPuffClass}},
    {PvarsKind::Chipper, {kDedazaChipperClass, kDedazaChipperClass, kDedazaChipperClass, kDedazaChipperClass}},
    {PvarsKind::Chip, {kDedazaChipClass, kDedazaChipClass, kDedazaChipClass, kDedazaChipClass}},
    {PvarsKind::RavaziCarrier, {kCarrierClass, kCarrierClass, kCarrierClass, kCarrierClass}},
    {PvarsKind::RavaziCar, {kRavaziTrainCarClass, kRavaziTrainCarClass, kRavaziTrainCarClass, kRavaziTrainCarClass}},
    {PvarsKind::StationTransport,
     {kStationTransportClass, kStationTransportClass, kStationTransportClass, kStationTransportClass}},
    {PvarsKind::RavaziFerry, {kFerryClass, kFerryClass, kFerryClass, kFerryClass}},
    {PvarsKind::FerryKeeper, {kFerryKeeperClass, kFerryKeeperClass, kFerryKeeperClass, kFerryKeeperClass}},
    {PvarsKind::DedazaFlock, {kDedazaFlockLeaderClass, kDedazaFlockLeaderClass, kDedazaFlockLeaderClass, kDedazaFlockLeaderClass}},
    {PvarsKind::DedazaDockFlyer, {466, 480, 493, 490}},
    {PvarsKind::RidingFloat, {kRidingFloatClass, kRidingFloatClass, kRidingFloatClass, kRidingFloatClass}},
    {PvarsKind::SplineFlyer, {kZuroradFlyerClass, kZuroradFlyerClass, kZuroradFlyerClass, kZuroradFlyerClass}},
    {PvarsKind::ZezaduSequence, {436, 436, 436, 436}},
    {PvarsKind::ShellLauncher, {kShellLauncherClass, kShellLauncherClass, kShellLauncherClass, kShellLauncherClass}},
    {PvarsKind::LauncherShell, {kLauncherShellClass, kLauncherShellClass, kLauncherShellClass, kLauncherShellClass}},
    {PvarsKind::DedazaBrawler, {kDedazaBrawlerClass, kDedazaBrawlerClass, kDedazaBrawlerClass, kDedazaBrawlerClass}},
    {PvarsKind::PathGunship, {kPathGunshipClass, kPathGunshipClass, kPathGunshipClass, kPathGunshipClass}},
    {PvarsKind::PathGunshipMissile,
     {kPathGunshipMissileClass, kPathGunshipMissileClass, kPathGunshipMissileClass, kPathGunshipMissileClass}},
    {PvarsKind::SupportGunship, {611, 611, 611, 611}},
    {PvarsKind::GunshipDock, {604, 604, 604, 604}},
    {PvarsKind::RirizShuttle, {kRirizShuttleClass, kRirizShuttleClass, kRirizShuttleClass, kRirizShuttleClass}},
    {PvarsKind::RirizEscape, {kRirizEscapeClass, kRirizEscapeClass, kRirizEscapeClass, kRirizEscapeClass}},
    {PvarsKind::Decoy, {kDecoyPlainClass, kDecoyUpgradedClass, kDecoyPlainClass, kDecoyUpgradedClass}},
    {PvarsKind::ZuroradTank, {kTankClass, kTankClass, kTankClass, kTankClass}},
    {PvarsKind::RirizCrawler, {kCrawlerClass, kCrawlerClass, kCrawlerClass, kCrawlerClass}},
    {PvarsKind::ArenaBoss, {kArenaBossClass, kArenaBossClass, kArenaBossClass, kArenaBossClass}},
    {PvarsKind::EscapePool, {kEscapePoolClass, kEscapePoolClass, kEscapePoolClass, kEscapePoolClass}},
    {PvarsKind::SwampCreature, {kSwampCreatureClass, kSwampCreatureClass, kSwampCreatureClass, kSwampCreatureClass}},
    {PvarsKind::TankShell, {kTankShellClass, kTankShellClass, kTankShellClass, kTankShellClass}},
    {PvarsKind::HopGunner, {kHopGunnerClass, kHopGunnerClass, kHopGunnerClass, kHopGunnerClass}},
    {PvarsKind::HopShot, {kHopShotClass, kHopShotClass, kHopShotClass, kHopShotClass}},
    {PvarsKind::Grenadier, {kGrenadierClass, kGrenadierClass, kGrenadierClass, kGrenadierClass}},
    {PvarsKind::Grenade, {kGrenadeClass, kGrenadeClass, kGrenadeClass, kGrenadeClass}},
    {PvarsKind::HoverZapper, {kHoverZapperClass, kHoverZapperClass, kHoverZapperClass, kHoverZapperClass}},
    {PvarsKind::ZuroradGunship, {kGunshipLargeClass, kGunshipMidClass, kGunshipSmallClass, kGunshipSmallClass}},
    {PvarsKind::ZuroradGunshipPart, {441, 443, 448, 465}},
    {PvarsKind::DoomBot, {kDoomBotClass, kDoomBotClass, kDoomBotClass, kDoomBotClass}},
    {PvarsKind::DedazaDrifter, {kDedazaDrifterClass, kDedazaDrifterClass, kDedazaDrifterClass, kDedazaDrifterClass}},
    {PvarsKind::PhaseHolder, {kPhaseHolderClass, kPhaseHolderClass, kPhaseHolderClass, kPhaseHolderClass}},
    {PvarsKind::PhaseFollower,
     {kPhaseFollowerIdleClass, kPhaseFollowerMovingClass, kPhaseFollowerIdleClass, kPhaseFollowerMovingClass}},
    {PvarsKind::DepartureFx, {kDedazaDepartureClass, kDedazaDepartureClass, kDedazaDepartureClass, kDedazaDepartureClass}},
    {PvarsKind::TieredBreakable, {1285, 1286, 1287, 1288}},
    {PvarsKind::TieredBreakableB, {276, 1298, 1299, 276}},
    {PvarsKind::RavaziDepartureFx, {1548, 1548, 1548, 1548}},
    {PvarsKind::RavaziTurntable, {825, 825, 825, 825}},
    {PvarsKind::ShatterPiece, {885, kShatterBurstClass, 900, 936}},
    {PvarsKind::RavaziHelp, {kRavaziHelpClass, kRavaziHelpClass, kRavaziHelpClass, kRavaziHelpClass}},
    {PvarsKind::DedazaHelp, {kDedazaHelpClass, kDedazaHelpClass, kDedazaHelpClass, kDedazaHelpClass}},
    {PvarsKind::CrankHolder, {kDedazaValueHolderClass, kDedazaValueHolderClass, kDedazaValueHolderClass, 281}},
    {PvarsKind::DedazaCrank, {kDedazaCrankClass, kDedazaCrankClass, kDedazaCrankClass, kDedazaCrankClass}},
    {PvarsKind::DedazaFloat, {kDedazaFloatClass, kDedazaFloatClass, kDedazaFloatClass, kDedazaFloatClass}},
    {PvarsKind::Riser, {997, 997, 997, 997}},
    {PvarsKind::PathSlider, {617, 617, 617, 617}},
    {PvarsKind::ZuroradRunner, {kRunnerClass, kRunnerClass, kRunnerClass, kRunnerClass}},
    {PvarsKind::BoltThrower, {kBoltThrowerClass, kBoltThrowerClass, kBoltThrowerClass, kBoltThrowerClass}},
    {PvarsKind::ThrowerBolt, {kThrowerBoltClass, kThrowerBoltClass, kThrowerBoltClass, kThrowerBoltClass}},
    {PvarsKind::SwampMineConveyor, {kMineConveyorClass, kMineConveyorClass, kMineConveyorClass, kMineConveyorClass}},
    {PvarsKind::SwampConveyorMine, {kConveyorMineClass, kConveyorMineClass, kConveyorMineClass, kConveyorMineClass}},
    {PvarsKind::SwampHunterMine, {kHunterMineClass, kHunterMineClass, kHunterMineClass, kHunterMineClass}},
    {PvarsKind::ZuroradBomber, {435, 435, 435, 435}},
    {PvarsKind::TurretHud, {440, 440, 440, 440}},
    {PvarsKind::ZuroradFerry, {424, 424, 424, 424}},
    {PvarsKind::SwampMover1128, {1128, 1128, 1128, 1128}},
    {PvarsKind::SwampMover104, {104, 106, 1129, 104}},
    {PvarsKind::SwampMover1063, {1063, 1078, 1079, 1131}},
    {PvarsKind::Lift467, {467, 472, 467, 472}},
    {PvarsKind::SwampSwing, {1133, 1133, 1133, 1133}},
    {PvarsKind::ClassSwitch529, {529, 529, 529, 529}},
    {PvarsKind::SinkingFloat, {1080, 1080, 1080, 1080}},
    {PvarsKind::BeamBreakable, {1113, 1114, 1115, 1116}},
    {PvarsKind::SceneSparks1789, {1789, 1789, 1789, 1789}},
    {PvarsKind::SceneSparks1552, {1552, 1552, 1552, 1552}},
    {PvarsKind::AmmoSupply, {1142, 1142, 1142, 1142}},
    {PvarsKind::GrindMine, {kGrindMineClass, kGrindMineClass, kGrindMineClass, kGrindMineClass}},
    {PvarsKind::ZuroradEmitter,
     {kZuroradEmitterClass, kZuroradEmitterClass, kZuroradEmitterClass, kZuroradEmitterClass}},
    {PvarsKind::ZuroradHelp, {kZuroradHelpClass, kZuroradHelpClass, kZuroradHelpClass, kZuroradHelpClass}},
    {PvarsKind::ZuroradFlame, {kZuroradFlameClass, kZuroradFlameClass, kZuroradFlameClass, kZuroradFlameClass}},
    {PvarsKind::WeatherFall, {kWeatherFallClass, kWeatherFallClass, kWeatherFallClass, kWeatherFallClass}},
    {PvarsKind::ZuroradSwingArm,
     {kZuroradSwingArmClass, kZuroradSilentArmClass, kZuroradSwingArmClass, kZuroradSilentArmClass}},
    {PvarsKind::ZuroradSceneMotion,
     {kZuroradSceneMotionClass, kZuroradSceneMotionClass, kZuroradSceneMotionClass, kZuroradSceneMotionClass}},
    {PvarsKind::ZuroradParticleRing,
     {kZuroradParticleRingClass, kZuroradParticleRingClass, kZuroradParticleRingClass, kZuroradParticleRingClass}},
    {PvarsKind::ZuroradParticleRow,
     {kZuroradParticleRowClass, kZuroradParticleRowClass, kZuroradParticleRowClass, kZuroradParticleRowClass}},
    {PvarsKind::PackHunter, {kPackHunterClass, kPackHunterClass, kPackHunterClass, kPackHunterClass}},
    {PvarsKind::TrailRider, {kTrailRiderClass, kTrailRiderClass, kTrailRiderClass, kTrailRiderClass}},
    {PvarsKind::RoriveRacer, {kRoriveRacerClass, kRoriveRacerClass, kRoriveRacerClass, kRoriveRacerClass}},
    {PvarsKind::Breather, {kBreatherClass, kBreatherClass, kBreatherClass, kBreatherClass}},
    {PvarsKind::ZuroradTalker1130, {1130, 1130, 1130, 1130}},
    {PvarsKind::ZuroradTalker1144, {1144, 1144, 1144, 1144}},
    {PvarsKind::ZuroradTalker1283, {1283, 1283, 1283, 1283}},
    {PvarsKind::VazeraTrader, {kVazeraTraderClass, kVazeraTraderClass, kVazeraTraderClass, kVazeraTraderClass}},
    {PvarsKind::RoriveFlameTank, {kFlameTankClass, kFlameTankClass, kFlameTankClass, kFlameTankClass}},
    {PvarsKind::RirizControlLift, {1061, 1061, 1061, 1061}},
    {PvarsKind::RirizCrawlerNest, {kCrawlerNestClass, kCrawlerNestClass, kCrawlerNestClass, kCrawlerNestClass}},
    {PvarsKind::RoriveSlideDoor, {kSlideDoorClass, kSlideDoorClass, kSlideDoorClass, kSlideDoorClass}},
    {PvarsKind::RoriveSwingDoor, {kSwingDoorClass, kSwingDoorClass, kSwingDoorClass, kSwingDoorClass}},
    {PvarsKind::RoriveHydroPad, {kHydroPadClass, kHydroPadClass, kHydroPadClass, kHydroPadClass}},
    {PvarsKind::RirizRingDoor, {kRingDoorClass, kRingDoorClass, kRingDoorClass, kRingDoorClass}},
    {PvarsKind::RoriveHoverboard, {439, 439, 439, 439}},
    {PvarsKind::RoriveBoardSparkle, {1139, 1139, 1139, 1139}},
    {PvarsKind::RirizFoldingStructure, {1028, 1028, 1028, 1028}},
    {PvarsKind::RirizSceneNpc, {kSceneNpcClass, kSceneNpcClass, kSceneNpcClass, kSceneNpcClass}},
    {PvarsKind::RirizPlumeJet, {kPlumeJetClass, kPlumeJetClass, kPlumeJetClass, kPlumeJetClass}},
    {PvarsKind::RoriveTalker919, {919, 919, 919, 919}},
    {PvarsKind::RoriveTalker925, {925, 925, 925, 925}},
    {PvarsKind::RoriveTalker918, {918, 918, 918, 918}},
    {PvarsKind::RoriveBoardBoost, {kBoardBoostClass, kBoardBoostClass, kBoardBoostClass, kBoardBoostClass}},
    {PvarsKind::RirizBarrier, {1035, 1035, 1302, 1035}},
    {PvarsKind::RirizCurtain, {1123, 1123, 1123, 1123}},
    {PvarsKind::RirizGlassPane, {1083, 1083, 1083, 1083}},
    {PvarsKind::RoriveLiftPad, {877, 877, 877, 877}},
    {PvarsKind::RoriveJetPlatform, {844, 844, 844, 844}},
    {PvarsKind::RirizOrbPedestal, {kOrbPedestalClass, kOrbPedestalClass, kOrbPedestalClass, kOrbPedestalClass}},
    {PvarsKind::RirizOrb, {kOrbClass, kOrbClass, kOrbClass, kOrbClass}},
    {PvarsKind::RirizSparkJet, {kSparkJetClass, kSparkJetClass, kSparkJetClass, kSparkJetClass}},
    {PvarsKind::ZidediDestructible,
     {kZidediDestructibleClass, kZidediDestructibleClass, kZidediDestructibleClass, kZidediDestructibleClass}},
    {PvarsKind::RirizOpeningPair, {kOpeningPairClass, kOpeningPairClass, kOpeningPairClass, kOpeningPairClass}},
    {PvarsKind::RoriveRockingPlatform, {kRockingPlatformClass, kRockingPlatformClass, kRockingPlatformClass,
                                        kRockingPlatformClass}},
    {PvarsKind::RoriveCarriedProp, {kCarriedPropClass, kCarriedPropClass, kCarriedPropClass, kCarriedPropClass}},
    {PvarsKind::RoriveBurstCover, {kBurstCoverClass, kBurstCoverClass, kBurstCoverClass, kBurstCoverClass}},
    {PvarsKind::RoriveWaterSpout, {kWaterSpoutClass, kWaterSpoutClass, kWaterSpoutClass, kWaterSpoutClass}},
    {PvarsKind::RoriveWaterZone, {kWaterZoneClass, kWaterZoneClass, kWaterZoneClass, kWaterZoneClass}},
    {PvarsKind::RoriveSceneProp, {kRoriveSceneHiddenPropClass, kRoriveSceneHiddenPropClass, kRoriveSceneHiddenPropClass,
                                  kRoriveSceneHiddenPropClass}},
    {PvarsKind::RoriveBobbingProp, {kRoriveBobbingPropClass, kRoriveBobbingPropClass, kRoriveBobbingPropClass, 985}},
    {PvarsKind::RoriveSceneFx, {kRoriveSceneFxClass, kRoriveSceneFxClass, kRoriveSceneFxClass, kRoriveSceneFxClass}},
    {PvarsKind::RirizSwingGate, {kRirizSwingGateClass, kRirizSwingGateClass, kRirizSwingGateClass, kRirizSwingGateClass}},
    {PvarsKind::RirizSceneFx, {kRirizSceneFxClass, kRirizSceneFxClass, kRirizSceneFxClass, kRirizSceneFxClass}},
    {PvarsKind::RoriveHelp, {kRoriveHelpClass, kRoriveHelpClass, kRoriveHelpClass, kRoriveHelpClass}},
    {PvarsKind::RirizHelp, {kRirizHelpClass, kRirizHelpClass, kRirizHelpClass, kRirizHelpClass}},
    {PvarsKind::RirizHazardZone,
     {kRirizHazardZoneClass, kRirizHazardZoneClass, kRirizHazardZoneClass, kRirizHazardZoneClass}},
    {PvarsKind::RirizFloater, {1091, 1095, 1098, 1103}},
    {PvarsKind::RirizSlider, {kRirizSliderClass, kRirizSliderClass, kRirizSliderClass, kRirizSliderClass}},
    {PvarsKind::RoriveHingedGate, {kHingedGateClass, kHingedGateClass, kHingedGateClass, kHingedGateClass}},
    {PvarsKind::RoriveRiser, {kRiserLevellingClass, kRiserRushingClass, kRiserLevellingClass, kRiserRushingClass}},
    {PvarsKind::RoriveSearchlight, {kSearchlightClass, kSearchlightClass, kSearchlightClass, kSearchlightClass}},
    {PvarsKind::ShipFighter, {kShipFighterClass, kShipFighterFleetClass, kShipFighterClass, kShipFighterFleetClass}},
    {PvarsKind::ConvoyHead, {kConvoyHeadClass, kConvoyHeadClass, kConvoyHeadClass, kConvoyHeadClass}},
    {PvarsKind::ConvoyCar, {kConvoyCarClass, kConvoyCarClass, kConvoyCarClass, kConvoyCarClass}},
    {PvarsKind::ConvoySludge, {kConvoySludgeClass, kConvoySludgeClass, kConvoySludgeClass, kConvoySludgeClass}},
    {PvarsKind::DodivBrawler, {kDodivBrawlerClass, kDodivBrawlerClass, kDodivBrawlerClass, kDodivBrawlerClass}},
    {PvarsKind::DadurudeBiter, {kDadurudeBiterClass, kDadurudeBiterClass, kDadurudeBiterClass, kDadurudeBiterClass}},
    {PvarsKind::DodivDrone, {kDodivDroneClass, kDodivDroneClass, kDodivDroneClass, kDodivDroneClass}},
    {PvarsKind::DodivDroneShot,
     {kDodivDroneShotClass, kDodivDroneShotClass, kDodivDroneShotClass, kDodivDroneShotClass}},
    {PvarsKind::DodivNestCreature, {kDodivNestCreatureClass, kDodivNestCreatureClass, kDodivNestCreatureClass,
                                    kDodivNestCreatureClass}},
    {PvarsKind::DodivSwooper, {kDodivSwooperClass, kDodivSwooperClass, kDodivSwooperClass, kDodivSwooperClass}},
    {PvarsKind::DadurudeThrower,
     {kDadurudeThrowerClass, kDadurudeThrowerClass, kDadurudeThrowerClass, kDadurudeThrowerClass}},
    {PvarsKind::DadurudeThrowerOrb,
     {kDadurudeThrowerOrbClass, kDadurudeThrowerOrbClass, kDadurudeThrowerOrbClass, kDadurudeThrowerOrbClass}},
    {PvarsKind::RererTurret, {kRererTurretClass, kRererTurretClass, kRererTurretClass, kRererTurretClass}},
    {PvarsKind::RererTurretShell, {kTurretShellClass, kTurretShellClass, kTurretShellClass, kTurretShellClass}},
    {PvarsKind::RaroviGuard, {kRaroviGuardClass, kRaroviGuardClass, kRaroviGuardClass, kRaroviGuardClass}},
    {PvarsKind::RaroviGuardShot,
     {kRaroviGuardShotClass, kRaroviGuardShotClass, kRaroviGuardShotClass, kRaroviGuardShotClass}},
    {PvarsKind::RaroviAlarm, {kRaroviAlarmClass, kRaroviAlarmClass, kRaroviAlarmClass, kRaroviAlarmClass}},
    {PvarsKind::VuduzaBoss, {1422, 1422, 1422, 1422}},
    {PvarsKind::VuduzaBossEnding, {1422, 1422, 1422, 1422}},
    {PvarsKind::VuduzaBossAttacks, {1422, 1422, 1422, 1422}},
    {PvarsKind::VuduzaBossIntro, {1422, 1422, 1422, 1422}},
    {PvarsKind::VuduzaAura, {628, 628, 628, 628}},
    {PvarsKind::VuduzaFlash, {1898, 1898, 1898, 1898}},
    {PvarsKind::VuduzaLob, {564, 564, 564, 564}},
    {PvarsKind::VuduzaRing, {624, 624, 624, 624}},
    {PvarsKind::ZaduvoMeteors, {263, 264, 265, 267}},
    {PvarsKind::ZaduvoMeteorDebris, {417, 417, 417, 417}},
    {PvarsKind::RererPlatform, {kRererPlatformClass, kRererPlatformClass, kRererPlatformClass, kRererPlatformClass}},
    {PvarsKind::ZaduvoRaft, {kZaduvoRaftClass, kZaduvoRaftClass, kZaduvoRaftClass, kZaduvoRaftClass}},
    {PvarsKind::ZaduvoFloat, {664, 664, 664, 664}},
    {PvarsKind::ZaduvoSunkenFloat, {1293, 1320, 1293, 1320}},
    {PvarsKind::DodivCurtain, {kDodivCurtainClass, kDodivCurtainClass, kDodivCurtainClass, kDodivCurtainClass}},
    {PvarsKind::DodivCurtainSheet, {kDodivCurtainSheetClass, kDodivCurtainSheetClass, kDodivCurtainSheetClass,
                                    kDodivCurtainSheetClass}},
    {PvarsKind::DodivCurtainStrands, {kDodivCurtainStrandsClass, kDodivCurtainStrandsClass,
                                      kDodivCurtainStrandsClass, kDodivCurtainStrandsClass}},
    {PvarsKind::DodivVent, {kDodivVentClass, kDodivVentClass, kDodivVentClass, kDodivVentClass}},
    {PvarsKind::DadurudeCarrier,
     {kDadurudeCarrierClass, kDadurudeCarrierClass, kDadurudeCarrierClass, kDadurudeCarrierMissileClass}},
    {PvarsKind::ZaduvoBombFlyer,
     {kZaduvoBombFlyerClass, kZaduvoBombFlyerClass, kZaduvoBombFlyerClass, kZaduvoBombFlyerClass}},
    {PvarsKind::ZaduvoHazardBeam,
     {kZaduvoHazardBeamClass, kZaduvoHazardBeamClass, kZaduvoHazardBeamClass, kZaduvoHazardBeamClass}},
    {PvarsKind::DadurudeTransporter, {kDadurudeTransporterClass, kDadurudeTransporterClass, kDadurudeTransporterClass,
                                      kDadurudeTransporterClass}},
    {PvarsKind::VuduzaBeam, {983, 983, 983, 983}},
    {PvarsKind::VuduzaOrb, {1906, 1906, 1906, 1906}},
    {PvarsKind::VuduzaMine, {568, 568, 568, 568}},
    {PvarsKind::VuduzaDrones, {kVuduzaDroneClass, kVuduzaDroneClass, kVuduzaDroneClass, 99}},
    {PvarsKind::FleetMine, {kFleetMineClass, kFleetMineClass, kFleetMineClass, kFleetMineClass}},
    {PvarsKind::FleetExhaust, {kFleetExhaustClass, kFleetExhaustClass, kFleetExhaustClass, kFleetExhaustClass}},
    {PvarsKind::FleetHeroShip, {kFleetHeroShipClass, kFleetHeroShipClass, kFleetHeroShipClass, kFleetHeroShipClass}},
    {PvarsKind::GiantMissile, {kGiantMissileClass, kGiantMissileClass, kGiantMissileClass, kGiantMissileClass}},
    {PvarsKind::GiantShockwave,
     {kGiantShockwaveClass, kGiantShockwaveClass, kGiantShockwaveClass, kGiantShockwaveClass}},
    {PvarsKind::GiantBeam, {kGiantBeamClass, kGiantBeamClass, kGiantBeamClass, kGiantBeamClass}},
    {PvarsKind::RaroviBeamMover, {kBeamMoverClass, kBeamMoverClass, kBeamMoverClass, kBeamMoverClass}},
    {PvarsKind::RaroviHover, {kRaroviHoverClass, kRaroviHoverClass, kRaroviHoverClass, kRaroviHoverClass}},
    {PvarsKind::RaroviJetBot, {kRaroviJetBotClass, kRaroviJetBotClass, kRaroviJetBotClass, kRaroviJetBotClass}},
    {PvarsKind::RaroviBuilding,
     {kRaroviBuildingWide, kRaroviBuildingPlain, kRaroviBuildingWide, kRaroviBuildingPlain}},
    {PvarsKind::RaroviBuildingLong,
     {kRaroviBuildingLong, kRaroviBuildingLong, kRaroviBuildingLong, kRaroviBuildingLong}},
    {PvarsKind::RaroviShipHud, {kCombatShipClass, kCombatShipClass, kCombatShipClass, kCombatShipClass}},
    {PvarsKind::ZaduvoGunTurret,
     {kZaduvoGunTurretClass, kZaduvoGunTurretClass, kZaduvoGunTurretClass, kZaduvoGunTurretClass}},
    {PvarsKind::TimedSwitch, {kTimedSwitchClass, kTimedSwitchClass, kTimedSwitchClass, kTimedSwitchClass}},
    {PvarsKind::TimedSwitchLauncher, {kTimedSwitchLauncherClass, kTimedSwitchLauncherClass,
                                      kTimedSwitchLauncherClass, kTimedSwitchPodClass}},
    {PvarsKind::TimedSwitchPod, {kTimedSwitchPodClass, kTimedSwitchPodClass, kTimedSwitchLauncherClass,
                                 kTimedSwitchPodClass}},
    {PvarsKind::DadurudeEscort, {kDadurudeEscortClass, kDadurudeEscortGateClass, 1246, kDadurudeEscortClass}},
    {PvarsKind::DadurudeEscortGate, {kDadurudeEscortGateClass, kDadurudeEscortGateClass, kDadurudeEscortGateClass,
                                     kDadurudeEscortGateClass}},
    {PvarsKind::DodivSlideDoor, {kDodivSlideDoorClass, kDodivSlideDoorClass, kDodivSlideDoorClass, kDodivSlideDoorClass}},
    {PvarsKind::DodivHatch, {kDodivHatchClass, kDodivHatchClass, kDodivHatchClass, kDodivHatchClass}},
    {PvarsKind::DodivPlate, {kDodivPlateClass, kDodivPlateClass, kDodivPlateClass, kDodivPlateClass}},
    {PvarsKind::DodivGun, {kDodivGunClass, kDodivGunClass, kDodivGunClass, kDodivGunClass}},
    {PvarsKind::ZaduvoPlatform, {kZaduvoPlatformHubClass, 1182, 1185, 1189}},
    {PvarsKind::ZaduvoChainLink, {kZaduvoChainLinkClass, kZaduvoChainLinkClass, kZaduvoChainLinkClass, kZaduvoChainLinkClass}},
    {PvarsKind::ZaduvoChainAnchor,
     {kZaduvoChainAnchorClass, kZaduvoChainAnchorClass, kZaduvoChainAnchorClass, kZaduvoChainAnchorClass}},
    {PvarsKind::DadurudeSplitGate, {kDadurudeSplitGateClass, 830, 615, kDadurudeSplitGateClass}},
    {PvarsKind::DadurudeTiltPlatform, {1178, 1178, 1178, 1178}},
    {PvarsKind::DadurudeShot, {1017, 1017, 1017, 1017}},
    {PvarsKind::DadurudeStompPlate, {1179, 1179, 1179, 1179}},
    {PvarsKind::DadurudeHeightCheckpoint, {361, 361, 361, 361}},
    {PvarsKind::DodivPads, {351, 1301, 351, 1301}},
    {PvarsKind::DodivSparks, {1240, 1240, 1240, 1240}},
    {PvarsKind::DodivHelp, {1344, 857, 1015, 1344}},
    {PvarsKind::DodivJet, {702, 702, 702, 702}},
    {PvarsKind::VazidaZuvovuzazHost,
     {kZuvovuzazHostClass, kZuvovuzazHostClass, kZuvovuzazHostClass, kZuvovuzazHostClass}},
    {PvarsKind::DodivVendor, {1326, 1326, 1326, 1326}},
    {PvarsKind::DodivCollectible, {18, 18, 18, 18}},
    {PvarsKind::DodivGate, {1015, 1282, 1015, 1282}},
    {PvarsKind::DodivShimmer, {1378, 1378, 1378, 1378}},
    {PvarsKind::DodivWarpTrigger, {22, 22, 22, 22}},
    {PvarsKind::RererArc, {kRererArcClass, kRererArcClass, kRererArcClass, kRererArcClass}},
    {PvarsKind::RererHatchery, {kRererHatcheryClass, kRererHatcheryClass, kRererHatcheryClass, kRererHatcheryClass}},
    {PvarsKind::DadurudeBoat, {1075, 1246, 1075, 1246}},
    {PvarsKind::StraightShot, {kStraightShotClass, kStraightShotClass, kStraightShotClass, kStraightShotClass}},
    {PvarsKind::RererGunner, {kRererGunnerClass, kRererGunnerClass, kRererGunnerClass, kRererGunnerClass}},
    {PvarsKind::ZaduvoHelp, {1000, 1000, 1000, 1000}},
    {PvarsKind::ZaduvoPathPlatform, {1151, 1150, 1151, 1150}},
    {PvarsKind::ZaduvoChunk, {320, 321, 320, 321}},
    {PvarsKind::DodivBarrier, {1100, 1100, 1100, 1100}},
    {PvarsKind::DodivSlider, {353, 353, 353, 353}},
    {PvarsKind::DodivPiston, {1033, 1033, 1033, 1033}},
    {PvarsKind::DodivProp, {1047, 1047, 1047, 1047}},
    {PvarsKind::DodivFloat, {1117, 1117, 1117, 1117}},
    {PvarsKind::DodivSceneFx, {1555, 1555, 1555, 1555}},
    {PvarsKind::VuduzaTankShell,
     {kVuduzaTankShellClass, kVuduzaTankShellClass, kVuduzaTankShellClass, kVuduzaTankShellClass}},
    {PvarsKind::VuduzaTankTrack, {kVuduzaTankTrackClass, kVuduzaTankTrackClass, kVuduzaTankTrackClass,
                                  kVuduzaTankTrackClass}},
    {PvarsKind::VuduzaTank, {kVuduzaTankClass, kVuduzaTankClass, kVuduzaTankClass, kVuduzaTankClass}},
    {PvarsKind::VuduzaPatrolBot,
     {kVuduzaPatrolBotClass, kVuduzaPatrolBotClass, kVuduzaPatrolBotClass, kVuduzaPatrolBotClass}},
    {PvarsKind::VuduzaDropship,
     {kVuduzaDropshipClass, kVuduzaPatrolBotClass, kVuduzaDropshipClass, kVuduzaPatrolBotClass}},
    {PvarsKind::VuduzaDropshipShot,
     {kVuduzaDropshipShotClass, kVuduzaDropshipShotClass, kVuduzaDropshipShotClass, kVuduzaDropshipShotClass}},
    {PvarsKind::VuduzaForceField,
     {kVuduzaForceFieldClass, kVuduzaForceFieldClass, kVuduzaForceFieldLinkClass, kVuduzaForceFieldClass}},
    {PvarsKind::VuduzaFan, {kVuduzaFanClass, kVuduzaFanClass, kVuduzaFanQuietClass, kVuduzaFanClass}},
    {PvarsKind::VuduzaFlyby, {kVuduzaFlybyClass, kVuduzaFlybyClass, kVuduzaFlybyClass, kVuduzaFlybyClass}},
    {PvarsKind::VuduzaSinkPad, {kVuduzaSinkPadClass, kVuduzaSinkPadClass, kVuduzaSinkPadClass, kVuduzaSinkPadClass}},
    {PvarsKind::VuduzaFlipProp, {1434, 1435, 1434, 1435}},
    {PvarsKind::VuduzaSceneSparks, {1799, 1799, 1799, 1799}},
    {PvarsKind::VuduzaPlatform,
     {kVuduzaPlatformClass, kVuduzaPlatformChildClass, kVuduzaPlatformClass, kVuduzaPlatformClass}},
    {PvarsKind::VuduzaHiddenProp, {1432, 1432, 1432, 1432}},
    {PvarsKind::VuduzaFlowRequest, {1750, 1750, 1750, 1750}},
    {PvarsKind::VuduzaPylon, {kVuduzaPylonClass, kVuduzaPylonClass, kVuduzaPylonHalfClass, kVuduzaPylonClass}},
    {PvarsKind::VuduzaCountdownPad,
     {kVuduzaCountdownPadClass, kVuduzaCountdownPadClass, kVuduzaCountdownPadClass, kVuduzaCountdownPadClass}},
    {PvarsKind::VuduzaRails,
     {kVuduzaRailsClass, kVuduzaRailsMarkerClass, kVuduzaRailsClass, kVuduzaRailsClass}},
    {PvarsKind::VuduzaGrindRail,
     {kGrindPathClass, kVuduzaRailPieceClass, kVuduzaRailChildClass, kVuduzaRailPieceClass}},
    {PvarsKind::RaroviShockPool, {kShockPoolClass, kShockPoolPadClass, kShockPoolClass, kShockPoolButtonClass}},
    {PvarsKind::RirizBotPad, {1302, 1302, 1302, 1302}},
    {PvarsKind::DodivMortar, {kDodivMortarClass, kDodivMortarClass, kDodivMortarClass, kDodivMortarClass}},
    {PvarsKind::DodivBomb, {kDodivBombClass, kDodivBombClass, kDodivBombClass, kDodivBombClass}},
    {PvarsKind::DodivSpark, {kDodivSparkClass, kDodivSparkClass, kDodivSparkClass, kDodivSparkClass}},
    {PvarsKind::DodivEmber, {kDodivEmberClass, kDodivEmberClass, kDodivEmberClass, kDodivEmberClass}},
    {PvarsKind::DodivVentMine, {kDodivVentMineClass, kDodivVentMineClass, kDodivVentMineClass, kDodivVentMineClass}},
    {PvarsKind::FlyingBiter, {kFlyingBiterClass, kFlyingBiterClass, kFlyingBiterClass, kFlyingBiterClass}},
    {PvarsKind::RingBeast, {kRingBeastClass, kRingBeastClass, kRingBeastClass, kRingBeastClass}},
    {PvarsKind::VoruzizPad, {kVoruzizPadClass, kVoruzizPadClass, kVoruzizPadClass, kVoruzizPadClass}},
    {PvarsKind::VoruzizMine, {kVoruzizMineClass, kVoruzizMineClass, kVoruzizMineClass, kVoruzizMineClass}},
    {PvarsKind::VoruzizTiltPad, {kVoruzizTiltPadClass, kVoruzizTiltPadClass, kVoruzizTiltPadClass, kVoruzizTiltPadClass}},
    {PvarsKind::VoruzizCuedProp, {kVoruzizCuedPropClass, kVoruzizCuedPropClass, kVoruzizCuedPropClass, kVoruzizCuedPropClass}},
    {PvarsKind::VoruzizLift, {kVoruzizLiftClass, kVoruzizLiftClass, kVoruzizLiftClass, kVoruzizLiftClass}},
    {PvarsKind::VoruzizWatcher, {kVoruzizWatcherClass, kVoruzizWatcherClass, kVoruzizWatcherClass, kVoruzizWatcherClass}},
    {PvarsKind::VoruzizTower, {kVoruzizTowerClass, kVoruzizTowerClass, kVoruzizTowerClass, kVoruzizTowerClass}},
    {PvarsKind::VoruzizPlatform, {kVoruzizPlatformClass, kVoruzizPlatformClass, kVoruzizPlatformClass, kVoruzizPlatformClass}},
    {PvarsKind::VoruzizTowerSegment,
     {kVoruzizTowerSegmentClass, kVoruzizTowerSegmentClass, kVoruzizTowerSegmentClass, kVoruzizTowerSegmentClass}},
    {PvarsKind::VoruzizCarrier, {kVoruzizCarrierClass, kVoruzizCarrierClass, kVoruzizCarrierClass, kVoruzizCarrierClass}},
    {PvarsKind::VoruzizPatrol, {kVoruzizPatrolClass, kVoruzizPatrolClass, kVoruzizPatrolClass, kVoruzizPatrolClass}},
    {PvarsKind::VoruzizPayload, {kVoruzizPayloadClass, kVoruzizPayloadClass, kVoruzizPayloadClass, kVoruzizPayloadClass}},
    {PvarsKind::VoruzizRibbons, {kVoruzizRibbonsClass, kVoruzizRibbonsClass, kVoruzizRibbonsClass, kVoruzizRibbonsClass}},
    {PvarsKind::VoruzizWind, {kVoruzizWindClass, kVoruzizWindClass, kVoruzizWindClass, kVoruzizWindClass}},
    {PvarsKind::VoruzizBiterShot,
     {kVoruzizBiterShotClass, kVoruzizBiterShotClass, kVoruzizBiterShotClass, kVoruzizBiterShotClass}},
    {PvarsKind::RaroviBombDropper,
     {kRaroviBombDropperClass, kRaroviBombDropperClass, kRaroviBombDropperClass, kRaroviBombDropperClass}},
    {PvarsKind::RaroviBomb, {kRaroviBombClass, kRaroviBombClass, kRaroviBombClass, kRaroviBombClass}},
    {PvarsKind::RaroviSceneFx, {kRaroviSceneFxClass, kRaroviSceneFxClass, kRaroviSceneFxClass, kRaroviSceneFxClass}},
    {PvarsKind::RaroviSparkArm,
     {kRaroviSparkArmClass, kRaroviSparkArmClass, kRaroviSparkArmClass, kRaroviSparkArmClass}},
    {PvarsKind::RaroviTimedPanel,
     {kRaroviTimedPanelClass, kRaroviTimedPanelClass, kRaroviTimedPanelClass, kRaroviTimedPanelClass}},
    {PvarsKind::VazidaChaser, {kVazidaChaserClass, kVazidaChaserClass, kVazidaChaserClass, kVazidaChaserClass}},
    {PvarsKind::VazidaArena, {kVazidaArenaClass, kVazidaSlideBlockClass, kVazidaArenaGuardClass, kVazidaArenaClass}},
    {PvarsKind::VazidaSlideBlock,
     {kVazidaSlideBlockClass, kVazidaSlideBlockClass, kVazidaSlideBlockClass, kVazidaSlideBlockClass}},
    {PvarsKind::VazidaConveyor,
     {kVazidaConveyorClass, kVazidaConveyorClass, kVazidaConveyorClass, kVazidaConveyorClass}},
    {PvarsKind::VazidaFieldEmitter,
     {kVazidaFieldEmitterClass, kVazidaFieldEmitterClass, kVazidaFieldSwitchClass, kVazidaFieldEmitterClass}},
    {PvarsKind::VazidaFieldSwitch,
     {kVazidaFieldSwitchClass, kVazidaFieldSwitchClass, kVazidaFieldSwitchClass, kVazidaFieldBeamClass}},
    {PvarsKind::VazidaFieldBeam,
     {kVazidaFieldBeamClass, kVazidaFieldBeamClass, kVazidaFieldBeamClass, kVazidaFieldBeamClass}},
    {PvarsKind::VazidaLift, {kVazidaLiftClass, kVazidaLiftClass, kVazidaLiftClass, kVazidaLiftClass}},
    {PvarsKind::WaveMesh, {1408, 1565, 1405, 1426}},
    {PvarsKind::VazidaGift, {kVazidaGiftClass, kVazidaGiftClass, kVazidaGiftClass, kVazidaGiftClass}},
    {PvarsKind::VazidaPathRunner,
     {kVazidaPathRunnerClass, kVazidaPathRunnerClass, kVazidaPathRunnerClass, kVazidaPathRunnerClass}},
    {PvarsKind::VazidaBouncePad,
     {kVazidaTrooperPadClass, kVazidaTrooperPadClass, kVazidaTrooperClass, kVazidaTrooperPadClass}},
    {PvarsKind::VazidaTriggerBox1441,
     {kVazidaTriggerBox1441Class, kVazidaTriggerBox1441Class, kVazidaTriggerBox1441Class, kVazidaTriggerBox1439Class}},
    {PvarsKind::VazidaTriggerBox1439,
     {kVazidaTriggerBox1439Class, kVazidaTriggerBox1439Class, kVazidaTriggerBox1439Class, kVazidaTriggerBox1441Class}},
    {PvarsKind::VazidaNest, {kVazidaNestClass, kVazidaNestClass, kVazidaNestClass, kVazidaNestClass}},
    {PvarsKind::VazidaSceneSplash,
     {kVazidaSceneSplashClass, kVazidaSceneSplashClass, kVazidaSceneSplashClass, kVazidaSceneSplashClass}},
    {PvarsKind::VazidaTrooper,
     {kVazidaTrooperClass, kVazidaTrooperPadClass, kVazidaTrooperClass, kVazidaTrooperClass}},
    {PvarsKind::VazidaGrenade, {kVazidaGrenadeClass, kVazidaGrenadeClass, kVazidaGrenadeClass, kVazidaGrenadeClass}},
    {PvarsKind::VazidaMine, {kVazidaMineClass, kVazidaMineClass, kVazidaMineClass, kVazidaMineClass}},
    {PvarsKind::VazidaMineDrone923,
     {kVazidaMineDrone923Class, kVazidaMineDrone923Class, kVazidaMineClass, kVazidaMineDrone923Class}},
    {PvarsKind::VazidaMineDrone1401,
     {kVazidaMineDrone1401Class, kVazidaMineDrone1401Class, kVazidaMineClass, kVazidaMineDrone1401Class}},
    {PvarsKind::VazidaRacer, {kVazidaRacerClass, kVazidaRacerClass, kVazidaRacerClass, kVazidaRacerClass}},
    {PvarsKind::VazidaHoverCar, {kVazidaHoverCarClass, kVazidaHoverCarClass, kVazidaHoverCarClass, kVazidaHoverCarClass}},
    {PvarsKind::RoriveHoverCar, {kRoriveHoverCarClass, kRoriveHoverCarClass, kRoriveHoverCarClass, kRoriveHoverCarClass}},
    {PvarsKind::VazidaTraffic, {1667, 1668, 1669, 1671}},
    {PvarsKind::RaroviBarrierField, {kBarrierFieldClass, kBarrierFieldClass, kBarrierFieldClass, kBarrierFieldClass}},
    {PvarsKind::RaroviItemSocket,
     {kRaroviSocketClass, kRaroviSocketItemClass, kRaroviSocketClass, kRaroviSocketClass}},
    {PvarsKind::RaroviLinkedDoor, {kRaroviDoorClass, kRaroviDoorClass, kRaroviDoorClass, kRaroviDoorClass}},
    {PvarsKind::RaroviLiftGate, {kRaroviLiftGateClass, kRaroviLiftGateClass, kRaroviLiftGateClass, kRaroviLiftGateClass}},
    {PvarsKind::DedazaLoggerUnit, {kDedazaLoggerUnitClass, kDedazaLoggerPartnerClass, kDedazaLoggerUnitClass, kDedazaLoggerUnitClass}},
    {PvarsKind::ZidediFollower, {kZidediSmallClass, kZidediSmallClass, kZidediSmallClass, kZidediSmallClass}},
    {PvarsKind::ZidediTriggerBox,
     {kZidediTriggerBoxClass, kZidediTriggerBoxClass, kZidediTriggerBoxClass, kZidediTriggerBoxClass}},
    {PvarsKind::ZidediHazardPanel, {404, 405, 404, 405}},
    {PvarsKind::ZidediHelp, {kZidediHelpClass, kZidediHelpClass, kZidediHelpClass, kZidediHelpClass}},
    {PvarsKind::ZidediFadePanel, {674, 677, 680, 674}},
    {PvarsKind::ZidediRelay, {kZidediRelayClass, kZidediRelayClass, kZidediRelayClass, kZidediRelayClass}},
    {PvarsKind::ZidediWatch, {kZidediWatchClass, kZidediWatchClass, kZidediWatchClass, kZidediWatchClass}},
    {PvarsKind::ZidediGroupTrigger,
     {kZidediGroupTriggerClass, kZidediGroupTriggerClass, kZidediGroupTriggerClass, kZidediGroupTriggerClass}},
    {PvarsKind::ZidediHinge, {127, 128, 159, 169}},
    {PvarsKind::ZidediTimedTargets,
     {kZidediTimedTargetClass, kZidediTimedTargetClass, kZidediTimedTargetClass, kZidediTimedTargetClass}},
    {PvarsKind::ZidediTiltLift,
     {kZidediTiltLiftClass, kZidediTiltLiftClass, kZidediTiltLiftClass, kZidediTiltLiftClass}},
    {PvarsKind::ZidediLift, {kZidediLiftClass, kZidediLargeLiftClass, kZidediLiftClass, kZidediLargeLiftClass}},
    {PvarsKind::WaveBeast, {kWaveBeastClass, kWaveBeastClass, kWaveBeastClass, kWaveBeastClass}},
    {PvarsKind::DadurudePanelDoor,
     {kDadurudePanelDoorClass, kDadurudePanelDoorClass, kDadurudePanelDoorClass, kDadurudePanelDoorClass}},
    {PvarsKind::DadurudeFlapGate,
     {kDadurudeFlapGateClass, kDadurudeFlapGateClass, kDadurudeFlapGateClass, kDadurudeFlapGateClass}},
    {PvarsKind::DadurudeGroupWatch,
     {kDadurudeGroupWatchClass, kDadurudeGroupWatchClass, kDadurudeGroupWatchClass, kDadurudeGroupWatchClass}},
    {PvarsKind::DadurudeParachute,
     {kDadurudeParachuteClass, kDadurudeParachuteClass, kDadurudeParachuteClass, kDadurudeParachuteClass}},
    {PvarsKind::RererShot, {kRererShotClass, kRererShotClass, kRererShotClass, kRererShotClass}},
    {PvarsKind::RererItemGiver,
     {kRererItemGiverClass, kRererItemGiverClass, kRererItemGiverClass, kRererItemGiverClass}},
    {PvarsKind::RererSceneGlow, {kRererSceneGlowClass, kRererSceneGlowClass, kRererSceneGlowClass, kRererSceneGlowClass}},
    {PvarsKind::ZidediSceneGlow,
     {kZidediSceneGlowClass, kZidediSceneGlowClass, kZidediSceneGlowClass, kZidediSceneGlowClass}},
    {PvarsKind::RererCheckpoint,
     {kRererCheckpointClass, kRererCheckpointClass, kRererCheckpointClass, kRererCheckpointClass}},
    {PvarsKind::DadurudeItemGiver,
     {kDadurudeItemGiverClass, kDadurudeItemGiverClass, kDadurudeItemGiverClass, kDadurudeItemGiverClass}},
    {PvarsKind::DadurudeGuide, {kDadurudeGuideClass, kDadurudeGuideClass, kDadurudeGuideClass, kDadurudeGuideClass}},
    {PvarsKind::DadurudeHiddenPickup,
     {kDadurudeHiddenPickupClass, kDadurudeHiddenPickupClass, kDadurudeHiddenPickupClass, kDadurudeHiddenPickupClass}},
    {PvarsKind::RererPoseSwitcher,
     {kRererPoseSwitcherClass, kRererPoseSwitcherClass, kRererPoseSwitcherClass, kRererPoseSwitcherClass}},
    {PvarsKind::RererThrusterHelp,
     {kRererThrusterHelpClass, kRererThrusterHelpClass, kRererThrusterHelpClass, kRererThrusterHelpClass}},
    {PvarsKind::DadurudeValveWheel,
     {kDadurudeValveWheelClass, kDadurudeValveWheelClass, kDadurudeValveWheelClass, kDadurudeValveWheelClass}},
    {PvarsKind::RererCopter, {kRererCopterClass, kRererCopterClass, kRererCopterClass, kRererCopterClass}},
    {PvarsKind::DadurudeUnfolding,
     {kDadurudeUnfoldingClass, kDadurudeUnfoldingClass, kDadurudeUnfoldingClass, kDadurudeUnfoldingClass}},
    {PvarsKind::RaroviSceneNpc, {kRaroviSceneNpcClass, kRaroviSceneNpcClass, kRaroviSceneNpcClass, kRaroviSceneNpcClass}},
    {PvarsKind::RaroviStoryTrigger,
     {kRaroviStoryTriggerClass, kRaroviStoryTriggerClass, kRaroviStoryTriggerClass, kRaroviStoryTriggerClass}},
    {PvarsKind::RaroviStoryItem,
     {kRaroviStoryItemClass, kRaroviStoryItemClass, kRaroviStoryItemClass, kRaroviStoryItemClass}},
    {PvarsKind::RaroviStoryHints,
     {kRaroviStoryHintsClass, kRaroviStoryHintsClass, kRaroviStoryHintsClass, kRaroviStoryHintsClass}},
    {PvarsKind::RaroviSeeker, {kRaroviSeekerClass, kRaroviSeekerClass, kRaroviSeekerClass, kRaroviSeekerClass}},
    {PvarsKind::RererDrone, {kRererDroneClass, kRererDroneClass, kRererDroneClass, kRererDroneClass}},
    {PvarsKind::RererDroneShot,
     {kRererDroneShotClass, kRererDroneShotClass, kRererDroneShotClass, kRererDroneShotClass}},
    {PvarsKind::RererBurrower, {kRererBurrowerClass, kRererBurrowerClass, kRererBurrowerClass, kRererBurrowerClass}},
    {PvarsKind::RaroviSwingDoor,
     {kRaroviSwingDoorClass, kRaroviSwingDoorClass, kRaroviSwingDoorClass, kRaroviSwingDoorClass}},
    {PvarsKind::VazidaGrindGoal, {kVazidaGrindGoalClass, kVazidaGrindGoalClass, kVazidaGrindGoalClass, 1442}},
    {PvarsKind::VazidaGlowMarker, {kVazidaGlowMarkerClass, kVazidaGlowMarkerClass, kVazidaGlowMarkerClass, 470}},
    {PvarsKind::VazidaSkySpinner, {kVazidaSkySpinnerClass, kVazidaSkySpinnerClass, kVazidaSkySpinnerClass, 1891}},
    {PvarsKind::VazidaSpinner, {kVazidaSpinnerClass, kVazidaSpinnerClass, kVazidaSpinnerClass, kVazidaSpinnerClass}},
    {PvarsKind::VazidaRailSwitch,
     {kVazidaRailSwitchClass, kVazidaRailSwitchClass, kVazidaRailSwitchClass, kVazidaRailSwitchClass}},
    {PvarsKind::RemoveAtOnce, {482, 915, 916, 484}},
    {PvarsKind::RaroviGear, {kRaroviGearClass, kRaroviGearClass, kRaroviGearClass, kRaroviGearClass}},
    {PvarsKind::RaroviSparks, {kRaroviSparksClass, kRaroviSparksClass, kRaroviSparksClass, kRaroviSparksClass}},
    {PvarsKind::RaroviWindVent,
     {kRaroviWindVentClass, kRaroviWindVentClass, kRaroviWindVentClass, kRaroviWindVentClass}},
    {PvarsKind::RaroviSlidingDoor,
     {kRaroviSlidingDoorClass, kRaroviSlidingDoorForwardClass, kRaroviSlidingDoorWideClass, kRaroviSlidingDoorClass}},
    {PvarsKind::RaroviGiantPad,
     {kRaroviGiantPadClass, kRaroviGiantPadSecondClass, kRaroviGiantPadClass, kRaroviGiantPadSecondClass}},
    {PvarsKind::RererStrips, {kRererStripsClass, kRererStripsClass, kRererStripsClass, kRererStripsClass}},
    {PvarsKind::RererCurtain, {kRererCurtainClass, kRererCurtainClass, kRererCurtainClass, kRererCurtainClass}},
    {PvarsKind::RavaziFigure, {kRavaziFigureClass, kRavaziFigureClass, kRavaziFigureClass, kRavaziFigureClass}},
    {PvarsKind::FieldBeamsHook,
     {kVazidaFieldEmitterClass, kVazidaFieldEmitterClass, kVazidaFieldEmitterClass, kVazidaFieldEmitterClass}},
    {PvarsKind::SearchlightBeamHook, {kSearchlightClass, kSearchlightClass, kSearchlightClass, kSearchlightClass}},
    {PvarsKind::FighterTrailsHook, {kShipFighterClass, kShipFighterFleetClass, kShipFighterClass, 1320}},
    {PvarsKind::ZidediFirePod, {kZidediFirePodClass, kZidediFireballClass, kZidediFirePodClass, kZidediFireballClass}},
    {PvarsKind::ZidediTower,
     {kZidediTowerClass, kZidediTowerHitBoxClass, kZidediTowerClass, kZidediTowerHitBoxClass}},
    {PvarsKind::FlyingBiterSpitter,
     {kFlyingBiterSpitterClass, kFlyingBiterRiderClass, kFlyingBiterSpitterClass, kFlyingBiterRiderClass}},
    {PvarsKind::ZidediArenaDirector,
     {kZidediArenaDirectorClass, kZidediArenaDirectorClass, kZidediArenaDirectorClass, kZidediArenaDirectorClass}},
    {PvarsKind::ZidediRocks,
     {kZidediRockClass, kZidediRockFragmentClass, kZidediRockClass, kZidediRockFragmentClass}},
    {PvarsKind::BoardMissile, {kBoardMissileClass, kBoardMissileClass, kBoardMissileClass, kBoardMissileClass}},
    {PvarsKind::ZidediLauncher,
     {kZidediLauncherClass, kZidediLauncherClass, kZidediLauncherClass, kZidediLauncherClass}},
    {PvarsKind::ZidediFixtureParts, {kZidediBoltClass, kZidediGuardClass, kZidediBoltClass, kZidediGuardClass}},
    {PvarsKind::FleetShuttle, {kFleetShuttleClass, kFleetShuttleClass, kFleetShuttleClass, kFleetShuttleClass}},
    {PvarsKind::FleetLift, {kFleetLiftClass, kFleetLiftClass, kFleetLiftClass, kFleetLiftClass}},
    {PvarsKind::FleetDoor, {1360, 1362, 1369, 1373}},
    {PvarsKind::FleetRotor, {kFleetRotorClass, kFleetRotorClass, kFleetRotorClass, kFleetRotorClass}},
    {PvarsKind::FleetBeast, {kFleetBeastClass, kFleetBeastClass, kFleetBeastClass, kFleetBeastClass}},
    {PvarsKind::VuduzaBossHits, {1422, 1422, 1422, 1422}},
    {PvarsKind::FleetSky, {kFleetSkyClass, kFleetSkyClass, kFleetSkyClass, kFleetSkyClass}},
    {PvarsKind::FleetArc, {kFleetArcClass, kFleetArcClass, kFleetArcClass, kFleetArcClass}},
    {PvarsKind::HelpFleet, {kHelpFleetClass, kHelpFleetClass, kHelpFleetClass, kHelpFleetClass}},
    {PvarsKind::ZidediShipPickup,
     {kShipPickupMissileClass, kShipPickupRepairClass, kShipPickupMissileClass, kShipPickupRepairClass}},
    {PvarsKind::DadurudeParachutePickups,
     {kParachuteMissilePickupClass, kParachuteHealthPickupClass, kParachuteMissilePickupClass,
      kParachuteHealthPickupClass}},
    {PvarsKind::FleetTurret, {kFleetTurretClass, kFleetTurretClass, kFleetTurretClass, kFleetTurretClass}},
    {PvarsKind::FleetTurretShot,
     {kFleetTurretShotClass, kFleetTurretShotClass, kFleetTurretShotClass, kFleetTurretShotClass}},
    {PvarsKind::FleetShipHud, {1379, 1379, 1379, 1379}},
});

// The moby slot (1-based) of a kind's row.
constexpr uint64_t pvars_slot_of(PvarsKind kind) {
    for (size_t i = 0; i < kPvarsSlots.size(); ++i)
        if (kPvarsSlots[i].kind == kind) return i + 1;
    return 0;
}
static_assert(pvars_slot_of(PvarsKind::Traffic41) == pvars_slot_of(PvarsKind::Traffic39) + 2);

// The level units' blocks lie around their minimum sizes (640, 672, 228,
// the lock's 288), as do the light's, the flake's, the remains', the glow's,
// the releaser's, the fire field's, the wreck's, the fragment's and the
// missile's and the shot's (128, 48, 4, 16, 12, 96, 128, 88, 128, 128): from 32
// bytes short of it (none below 0) to 31 past it. The tumbling piece and the
// pile read their words wherever they lie, so their blocks hold them all
// (60 and 8 bytes and up to 63 more); so do the flyer's, the seller's, the
// mine's, the bomb's and the bot dispenser's, whose short blocks stop the
// program by design.
size_t pvars_block_length(PvarsKind kind, uint8_t byte) {
    const auto around = [byte](size_t least) { return least + byte % 64 > 32 ? least + byte % 64 - 32 : 0; };
    switch (kind) {
        case PvarsKind::PointLight: return around(kPointLightBlock);
        case PvarsKind::Flake: return around(flake_pvar::kSize);
        case PvarsKind::Remains: return around(4);
        case PvarsKind::PyroGlow: return around(pyro_glow_pvar::kBlock);
        case PvarsKind::Releaser: return around(group_releaser_pvar::kBlock);
        case PvarsKind::FireField: return around(fire_field_pvar::kBlock);
        case PvarsKind::Tumbler: return tumble_pvar::kBlock + byte % 64;
        case PvarsKind::Pile: return 8 + byte % 64;
        case PvarsKind::Toad: return around(kHornyToadBlock);
        case PvarsKind::Shark: return around(kSandSharkBlock);
        case PvarsKind::Nest: return around(kSandNestBlock);
        case PvarsKind::Lock: return around(kTrespasserLockBlock);
        case PvarsKind::Wreck: return around(kBurningWreckBlock);
        case PvarsKind::Missile: return around(missile_field::kSize);
        case PvarsKind::BlasterShot: return around(shot_field::kSize);
        case PvarsKind::DestructibleFlyer: return around(destructible_flyer_pvar::kBlock);
        case PvarsKind::FlyerTrigger: return around(scene_trigger_pvar::kBlock);
        case PvarsKind::Fragment: return around(kBurningFragmentBlock);
        case PvarsKind::Flow: return around(flow_pvar::kBlock);
        case PvarsKind::WaterCurrent: return around(water_current_pvar::kBlock);
        case PvarsKind::Glider: return around(path_glider_pvar::kBlock);
        case PvarsKind::Help: return around(36);
        case PvarsKind::WanderingLight: return around(wandering_light_pvar::kBlock);
        case PvarsKind::Drip: return around(drip_pvar::kBlock);
        case PvarsKind::Slider: return around(vazera_slider_pvar::kBlock);
        case PvarsKind::Crank: return around(crank_pvar::kSize);
        case PvarsKind::Chicken: return around(chicken_pvar::kSize);
        case PvarsKind::CrankRotor: return around(rotor_pvar::kSize);
        case PvarsKind::CrankSlider: return around(slider_pvar::kSize);
        case PvarsKind::Terminal: return around(terminal_pvar::kLength);
        case PvarsKind::PathPlatform:
        case PvarsKind::PathPlatformCalled:
        case PvarsKind::PathPlatformDamped: return around(path_platform_pvar::kSize);
        case PvarsKind::Dropship: return around(dropship_pvar::kSize);
        case PvarsKind::PulseLight: return around(vuduza_pulse_light_pvar::kBlock);
        case PvarsKind::Conveyor: return around(vazera_conveyor_pvar::kBlock);
        case PvarsKind::Float: return around(rozozuz_float_pvar::kBlock);
        case PvarsKind::Turntable: return around(vazera_turntable_pvar::kBlock);
        case PvarsKind::PoseProp: return around(vuduza_pose_prop_pvar::kBlock);
        case PvarsKind::Talker: return around(vuduza_talker_pvar::kBlock);
        case PvarsKind::SwingTarget: return around(swing_target_pvar::kBlock);
        case PvarsKind::Carrier: return around(kRererCarrierBlock);
        case PvarsKind::Beamer: return around(beamer_pvar::kBlock);
        case PvarsKind::Cannon:
        case PvarsKind::CannonShell: return around(kVazeraCannonBlock);
        case PvarsKind::VazeraTalker: return around(vazera_talker_pvar::kBlock);
        case PvarsKind::Prize: return around(vazera_prize_pvar::kBlock);
        // The help units read their boxes and counters up to 64 and 96 bytes.
        case PvarsKind::Hints: return around(64);
        case PvarsKind::VazeraHelp: return around(96);
        case PvarsKind::PathEnemy: return around(kPathEnemyBlock);
        case PvarsKind::PathEnemyShot: return around(path_enemy_shot_field::kMinimum);
        case PvarsKind::RavaziTrooperShot: return around(ravazi_trooper_shot_field::kSize);
        case PvarsKind::GunshipShot: return around(gunship_shot_field::kSize);
        case PvarsKind::Gadgetbot: return around(gadgetbot_pvar::kBlock);
        case PvarsKind::GadgetBubble: return around(kGadgetbotBubbleBlock);
        case PvarsKind::VoruzizCart: return around(voruziz_cart_pvar::kBlock);
        case PvarsKind::VoruzizFerry: return around(voruziz_ferry_pvar::kBlock);
        case PvarsKind::VoruzizPdaGiver: return around(voruziz_pda_giver_pvar::kBlock);
        case PvarsKind::VoruzizCinemaTalker: return around(voruziz_cinema_talker_pvar::kBlock);
        case PvarsKind::VoruzizPickup: return around(voruziz_pickup_pvar::kBlock);
        case PvarsKind::VoruzizSwingFlyer: return around(voruziz_swing_flyer_pvar::kBlock);
        case PvarsKind::VoruzizCar: return around(voruziz_car_pvar::kBlock);
        case PvarsKind::VoruzizCarTalker: return around(voruziz_car_talker_pvar::kBlock);
        case PvarsKind::PackBiter: return around(kPackBiterBlock);
        case PvarsKind::DodivBrawler: return around(kDodivBrawlerBlock);
        case PvarsKind::DadurudeBiter: return around(kDadurudeBiterBlock);
        case PvarsKind::SwampBeast: return around(kSwampBeastBlock);
        case PvarsKind::SwampGlob: return around(20);
        case PvarsKind::SwampRing: return around(32);
        case PvarsKind::VoruzizArcs: return around(8);
        case PvarsKind::VoruzizRailBotGlows: return around(kRailBotBlockBytes);
        case PvarsKind::VoruzizSentry: return around(kSentryBlockBytes);
        case PvarsKind::VoruzizDebris: return around(kDebrisGlowBlockBytes);
        case PvarsKind::VoruzizSpark: return around(kSparkBlockBytes);
        case PvarsKind::VoruzizZapper: return around(kZapperBlockBytes);
        case PvarsKind::VoruzizDroneDebris: return around(kDroneDebrisBlockBytes);
        case PvarsKind::VoruzizBomb: return around(kBombBlockBytes);
        case PvarsKind::VoruzizDrone: return around(kVoruzizDroneBlockBytes);
        case PvarsKind::VoruzizLightning: return around(4);
        case PvarsKind::VoruzizBolt: return around(kVoruzizBoltBlockBytes);
        case PvarsKind::RavaziTrooper: return around(ravazi_trooper_field::kSize);
        case PvarsKind::DedazaGunner: return around(dedaza_gunner_field::kSize);
        case PvarsKind::VizodShip: return around(vizod_ship_pvar::kBlock);
        case PvarsKind::ZidediFighter: return around(zidedi_fighter_pvar::kBlock);
        case PvarsKind::VizodShipShield: return around(vizod_shield_pvar::kBlock);
        case PvarsKind::VizodShipPieces: return around(vizod_piece_pvar::kBlock);
        case PvarsKind::VizodShipMine: return around(vizod_mine_pvar::kBlock);
        case PvarsKind::VizodShipMissile: return around(vizod_missile_pvar::kBlock);
        case PvarsKind::ShipMissile: return around(ship_missile_pvar::kBlock);
        case PvarsKind::Amoeboid: return around(kAmoeboidBlock);
        case PvarsKind::GunshipWreck: return around(gunship::wreck_field::kBlock);
        case PvarsKind::GunshipChunk: return around(gunship::chunk_field::kBlock);
        case PvarsKind::Critter: return around(kCritterBlock);
        case PvarsKind::TalkingNpc: return around(kTalkingNpcBlock);
        case PvarsKind::RavaziHound: return around(ravazi_hound_field::kSize);
        case PvarsKind::RavaziTrain: return around(ravazi_train_field::kEngineBlock);
        case PvarsKind::HoverShip: return around(hover_ship_field::kSize);
        case PvarsKind::HoverShipSweep: return around(hover_sweep_field::kSize);
        case PvarsKind::RavaziLayer: return around(ravazi_layer_field::kSize);
        case PvarsKind::RavaziLayerMine: return around(ravazi_layer_mine_field::kSize);
        case PvarsKind::PathSpawner: return around(path_spawner_pvar::kBlock);
        case PvarsKind::PathRider: return around(path_rider_pvar::kBlock);
        case PvarsKind::FloorSwitch: return around(floor_switch_pvar::kBlock);
        case PvarsKind::RavaziMover: return around(ravazi_mover_pvar::kBlock);
        case PvarsKind::RegrowthLauncher: return around(regrowth_pvar::kBlock);
        case PvarsKind::RegrowthShot: return around(regrowth_shot_pvar::kBlock);
        // The follower's blocks from empty through 1 to 7 bytes to its 8 and past.
        case PvarsKind::DedazaDrifter: return around(dedaza_drifter_pvar::kBlock);
        case PvarsKind::PhaseHolder: return around(4);
        case PvarsKind::PhaseFollower: return around(dedaza_phase_follower_pvar::kBlock);
        case PvarsKind::DepartureFx: return around(0);
        // The light fixture's and the swivel gun's blocks run from empty to
        // 1,088 bytes.
        case PvarsKind::LightFixture:
        case PvarsKind::GunEmplacement: return size_t{byte} * 1088 / 255;
        case PvarsKind::DedazaTerminal: return around(dedaza_terminal_pvar::kBlock);
        case PvarsKind::DedazaPickup: return around(dedaza_pickup_pvar::kBlock);
        case PvarsKind::DedazaMovingPiece: return around(dedaza_moving_piece_pvar::kMinimum);
        case PvarsKind::DedazaLedgeBlock: return around(dedaza_ledge_block_pvar::kBlock);
        case PvarsKind::DedazaLogger: return around(dedaza_logger_pvar::kBlock);
        case PvarsKind::AirTraffic: return around(ravazi_air_traffic_pvar::kBlock);
        case PvarsKind::AirPuff: return around(ravazi_air_puff_pvar::kBlock);
        case PvarsKind::Chipper: return around(dedaza_chipper_pvar::kBlock);
        case PvarsKind::Chip: return around(dedaza_chip_pvar::kBlock);
        case PvarsKind::RavaziCarrier: return around(carriers_field::kCarrierBlock);
        case PvarsKind::RavaziCar: return around(ravazi_train_field::kCarBlock);
        case PvarsKind::StationTransport: return around(transport_field::kStationBlock);
        case PvarsKind::RavaziFerry: return around(transport_field::kFerryBlock);
        case PvarsKind::FerryKeeper: return around(ferry_keeper_field::kBlock);
        case PvarsKind::DedazaFlock: return around(dedaza_flock_pvar::kBlock);
        case PvarsKind::RidingFloat: return around(riding_float_pvar::kBlock);
        case PvarsKind::SplineFlyer: return around(zurorad_flyer_pvar::kBlock);
        case PvarsKind::DedazaDockFlyer: return around(dedaza_dock_flyer_pvar::kBlock);
        case PvarsKind::CrankHolder: return around(dedaza_holder_pvar::kCrankMinimum);
        case PvarsKind::DedazaCrank: return around(dedaza_crank_pvar::kBlock);
        case PvarsKind::DedazaFloat: return around(dedaza_float_pvar::kBlock);
        case PvarsKind::Riser: return around(ravazi_riser_pvar::kBlock);
        case PvarsKind::PathSlider: return around(dedaza_path_slider_pvar::kBlock);
        case PvarsKind::ZuroradRunner: return around(kRunnerBlock);
        case PvarsKind::BoltThrower: return around(kBoltThrowerBlock);
        case PvarsKind::ThrowerBolt: return around(kThrowerBoltBlock);
        case PvarsKind::SwampMineConveyor: return around(mine_conveyor_pv::kBlock);
        case PvarsKind::SwampConveyorMine: return around(conveyor_mine_pv::kBlock);
        case PvarsKind::SwampHunterMine: return around(hunter_mine_pv::kBlock);
        case PvarsKind::ZezaduSequence: return around(zezadu_sequence_pvar::kBlock);
        case PvarsKind::ShellLauncher: return around(shell_launcher_pvar::kBlock);
        case PvarsKind::LauncherShell: return around(launcher_shell_pvar::kBlock);
        case PvarsKind::DedazaBrawler: return around(brawler_pvar::kSize);
        case PvarsKind::ZuroradFerry: return around(zurorad_ferry_pvar::kBlock);
        case PvarsKind::SwampMover1128: return around(linked_mover_pvar::kBlock1128);
        case PvarsKind::SwampMover104: return around(linked_mover_pvar::kBlock104);
        case PvarsKind::SwampMover1063: return around(linked_mover_pvar::kBlock1063);
        case PvarsKind::Lift467: return around(lift_467_pvar::kBlock);
        case PvarsKind::SwampSwing: return around(swing_1133_pvar::kBlock);
        case PvarsKind::ClassSwitch529: return around(0);
        case PvarsKind::SinkingFloat: return around(sinking_float_pvar::kBlock);
        case PvarsKind::BeamBreakable: return around(breakable_1113_pvar::kBlock);
        case PvarsKind::SceneSparks1789: return around(0);
        case PvarsKind::SceneSparks1552: return around(0);
        case PvarsKind::AmmoSupply: return around(ammo_supply_pvar::kBlock);
        case PvarsKind::GrindMine: return around(grind_mine_pvar::kBlock);
        case PvarsKind::ZuroradEmitter: return around(zurorad_emitter_pvar::kBlock);
        case PvarsKind::ZuroradHelp: return around(zurorad_help_pvar::kBlock);
        case PvarsKind::ZuroradFlame: return around(zurorad_flame_pvar::kBlock);
        case PvarsKind::WeatherFall: return around(weather_fall_pvar::kBlock);
        case PvarsKind::ZuroradSwingArm: return around(zurorad_swing_arm_pvar::kBlock);
        case PvarsKind::ZuroradSceneMotion: return around(0);
        case PvarsKind::ZuroradParticleRing: return around(zurorad_particle_ring_pvar::kBlock);
        case PvarsKind::ZuroradParticleRow: return around(zurorad_particle_row_pvar::kBlock);
        case PvarsKind::PackHunter: return around(pack_hunter_pvar::kBlock);
        case PvarsKind::TrailRider: return around(trail_rider_pvar::kBlock);
        case PvarsKind::RoriveRacer: return around(rorive_racer_pvar::kBlock);
        case PvarsKind::Breather: return around(kBreatherBlock);
        case PvarsKind::ZuroradTalker1130: return around(zurorad_talker_pvar::kSize1130);
        case PvarsKind::ZuroradTalker1144: return around(zurorad_talker_pvar::kSize1144);
        case PvarsKind::ZuroradTalker1283: return around(zurorad_talker_pvar::kSize1283);
        case PvarsKind::VazeraTrader: return around(vazera_trader_pvar::kBlock);
        case PvarsKind::RoriveFlameTank: return around(kFlameTankBlock);
        case PvarsKind::RirizControlLift: return around(control_lift_pvar::kBlock);
        case PvarsKind::RirizCrawlerNest: return around(crawler_nest_pvar::kBlock);
        case PvarsKind::RoriveSlideDoor: return around(slide_door_pvar::kBlock);
        case PvarsKind::RoriveSwingDoor: return around(swing_door_pvar::kBlock);
        case PvarsKind::RoriveHydroPad: return around(hydro_pad_pvar::kBlock);
        case PvarsKind::RirizRingDoor: return around(ring_door_pvar::kBlock);
        // Around its 84 bytes, and now and then under the exhaust's 16.
        case PvarsKind::RoriveHoverboard:
            return byte % 4 == 0 ? byte / 4 % 20 : around(rorive_hoverboard_pvar::kBlock);
        case PvarsKind::RoriveBoardSparkle: return byte % 16;
        case PvarsKind::RirizFoldingStructure: return around(folding_structure_pvar::kBlock);
        case PvarsKind::RirizSceneNpc: return around(scene_npc_pvar::kBlock);
        case PvarsKind::RirizPlumeJet: return around(plume_jet_pvar::kBlock);
        case PvarsKind::RoriveTalker919: return around(rorive_talker_pvar::kSize919);
        case PvarsKind::RoriveTalker925: return around(rorive_talker_pvar::kSize925);
        case PvarsKind::RoriveTalker918: return around(rorive_talker_pvar::kSize918);
        case PvarsKind::RoriveBoardBoost: return around(board_boost_pvar::kBlock);
        case PvarsKind::RirizBarrier: return around(barrier_pvar::kBlock);
        case PvarsKind::RirizCurtain: return around(curtain_pvar::kBlock);
        case PvarsKind::RirizGlassPane: return around(glass_pane_pvar::kSize);
        case PvarsKind::RoriveLiftPad: return around(lift_pad_pvar::kBlock);
        case PvarsKind::RoriveJetPlatform: return around(jet_platform_pvar::kBlock);
        case PvarsKind::RirizOrbPedestal: return around(orb_pedestal_pvar::kBlock);
        case PvarsKind::RirizOrb: return around(orb_pvar::kBlock);
        case PvarsKind::RirizSparkJet: return around(spark_jet_pvar::kBlock);
        case PvarsKind::ZidediDestructible: return around(zidedi_destructible_pvar::kBlock);
        case PvarsKind::RirizOpeningPair: return around(opening_pair_pvar::kBlock);
        case PvarsKind::RoriveRockingPlatform: return around(rocking_platform_pvar::kBlock);
        case PvarsKind::RoriveCarriedProp: return around(carried_prop_pvar::kBlock);
        case PvarsKind::RoriveBurstCover: return byte % 16;
        case PvarsKind::RoriveWaterSpout: return around(water_spout_pvar::kBlock);
        case PvarsKind::RoriveWaterZone: return around(water_zone_pvar::kBlock);
        case PvarsKind::RoriveSceneProp:
        case PvarsKind::RoriveSceneFx:
        case PvarsKind::RirizSceneFx: return around(0);
        case PvarsKind::RoriveBobbingProp: return around(bobbing_prop_pvar::kBlock);
        case PvarsKind::RirizSwingGate: return around(swing_gate_pvar::kBlock);
        // The help units read words up to 108 and 48 bytes.
        case PvarsKind::RoriveHelp: return around(100);
        case PvarsKind::RirizHelp: return around(44);
        case PvarsKind::RirizHazardZone: return around(ririz_hazard_zone_pvar::kMinBlock);
        case PvarsKind::RirizFloater: return around(ririz_floater_pvar::kMinBlock);
        case PvarsKind::RirizSlider: return around(ririz_slider_pvar::kMinBlock);
        case PvarsKind::DodivNestCreature:
        case PvarsKind::DodivSwooper: return around(dodiv_creature_pvar::kBlock);
        case PvarsKind::ZaduvoMeteors: return around(zaduvo_meteors_pvar::kBlock);
        case PvarsKind::ZaduvoMeteorDebris: return byte % 32;
        case PvarsKind::RererPlatform: return around(rerer_platform_pvar::kBlock);
        case PvarsKind::ZaduvoRaft: return around(zaduvo_raft_pvar::kBlock);
        case PvarsKind::ZaduvoFloat:
        case PvarsKind::ZaduvoSunkenFloat: return around(zaduvo_floats_pvar::kBlock);
        // The curtain's three units grow their blocks themselves.
        case PvarsKind::DodivCurtain: return around(dodiv_curtain_pvar::kBlock);
        case PvarsKind::DodivCurtainSheet: return around(dodiv_curtain_sheet_pvar::kBlock);
        case PvarsKind::DodivCurtainStrands: return around(dodiv_curtain_strands_pvar::kBlock);
        case PvarsKind::DodivVent: return around(dodiv_vent_pvar::kBlock);
        case PvarsKind::RoriveHingedGate: return around(hinged_gate_pvar::kBlock);
        case PvarsKind::RoriveRiser: return around(riser_pvar::kBlock);
        case PvarsKind::RoriveSearchlight: return around(searchlight_pvar::kBlock);
        case PvarsKind::ShipFighter: return around(ship_fighter_pvar::kBlock);
        case PvarsKind::ConvoyHead: return around(convoy_pvar::kBlock);
        case PvarsKind::ConvoyCar: return around(convoy_car_pvar::kBlock);
        case PvarsKind::ConvoySludge: return around(convoy_sludge_pvar::kBlock);
        case PvarsKind::DodivDrone: return around(dodiv_drone_pvar::kBlock);
        case PvarsKind::DodivDroneShot: return around(dodiv_drone_shot_pvar::kBlock);
        case PvarsKind::DadurudeThrower: return around(dadurude_thrower_pvar::kBlock);
        case PvarsKind::DadurudeThrowerOrb: return around(dadurude_thrower_orb_pvar::kMinimum);
        case PvarsKind::RererTurret: return around(rerer_turret_pvar::kBlock);
        case PvarsKind::RererTurretShell: return around(turret_shell_pvar::kBlock);
        case PvarsKind::RaroviGuard: return around(rarovi_guard_pvar::kBlock);
        case PvarsKind::RaroviGuardShot: return around(rarovi_guard_shot_pvar::kBlock);
        case PvarsKind::RaroviAlarm: return around(rarovi_alarm_pvar::kBlock);
        case PvarsKind::VuduzaBoss: return around(vuduza_boss_pvar::kMinBlock);
        case PvarsKind::VuduzaBossEnding: return around(vuduza_boss_pvar::kBlock);
        case PvarsKind::VuduzaBossAttacks: return around(vuduza_boss_pvar::kBlock);
        case PvarsKind::VuduzaBossIntro: return around(vuduza_boss_pvar::kBlock);
        case PvarsKind::VuduzaAura: return around(vuduza_aura_pvar::kBlock);
        case PvarsKind::VuduzaFlash: return around(vuduza_flash_pvar::kBlock);
        case PvarsKind::VuduzaLob: return around(vuduza_lob_pvar::kBlock);
        case PvarsKind::VuduzaRing: return around(vuduza_ring_pvar::kBlock);
        case PvarsKind::DadurudeCarrier: return around(dadurude_carrier_pvar::kBlock);
        case PvarsKind::ZaduvoBombFlyer: return around(zaduvo_bomb_flyer_pvar::kBlock);
        case PvarsKind::ZaduvoHazardBeam: return around(zaduvo_hazard_beam_pvar::kBlock);
        case PvarsKind::DadurudeTransporter: return around(kDadurudeTransporterBlock);
        case PvarsKind::VuduzaBeam: return around(vuduza_beam_pvar::kBlock);
        case PvarsKind::VuduzaOrb: return around(vuduza_orb_pvar::kMinBlock);
        case PvarsKind::VuduzaMine: return around(vuduza_mine_pvar::kBlock);
        case PvarsKind::VuduzaDrones: return around(vuduza_drone_pvar::kBlock);
        case PvarsKind::FleetMine: return around(fleet_mine_pvar::kBlock);
        case PvarsKind::FleetExhaust: return around(0);
        case PvarsKind::FleetHeroShip: return around(fleet_ship_pvar::kBlock);
        case PvarsKind::GiantMissile: return around(giant_missile_pvar::kBlock);
        case PvarsKind::GiantShockwave: return around(giant_shockwave_pvar::kBlock);
        case PvarsKind::GiantBeam: return around(giant_beam_pvar::kBlock);
        case PvarsKind::RaroviBeamMover: return around(beam_mover_pvar::kBlock);
        case PvarsKind::RaroviHover: return around(rarovi_hover_pvar::kBlock);
        case PvarsKind::RaroviJetBot: return around(rarovi_jet_bot_pvar::kBlock);
        case PvarsKind::RaroviBuilding:
        case PvarsKind::RaroviBuildingLong: return around(16);
        case PvarsKind::RaroviShipHud: return around(ship_hud_pvar::kBlock);
        case PvarsKind::ZaduvoGunTurret: return around(zaduvo_gun_turret_pvar::kBlock);
        case PvarsKind::TimedSwitch: return around(timed_switch_pvar::kBlock);
        case PvarsKind::TimedSwitchLauncher: return around(timed_switch_launcher_pvar::kBlock);
        case PvarsKind::TimedSwitchPod: return around(timed_switch_pod_pvar::kBlock);
        case PvarsKind::DadurudeEscort: return around(dadurude_escort_pvar::kBlock);
        case PvarsKind::DadurudeEscortGate: return around(dadurude_escort_gate_pvar::kBlock);
        case PvarsKind::DodivSlideDoor: return around(dodiv_slide_door_pvar::kBlock);
        case PvarsKind::DodivHatch: return around(dodiv_hatch_pvar::kBlock);
        case PvarsKind::DodivPlate: return around(dodiv_plate_pvar::kBlock);
        case PvarsKind::DodivGun: return around(dodiv_gun_pvar::kBlock);
        case PvarsKind::ZaduvoPlatform: return around(zaduvo_platform_pvar::kMinBlock + 16);
        case PvarsKind::ZaduvoChainLink: return around(zaduvo_chain_link_pvar::kBlock);
        case PvarsKind::ZaduvoChainAnchor: return around(zaduvo_chain_anchor_pvar::kBlock);
        case PvarsKind::DadurudeSplitGate: return around(dadurude_split_gate_pvar::kBlock);
        case PvarsKind::DadurudeTiltPlatform: return around(dadurude_tilt_platform_pvar::kGrowBelow);
        case PvarsKind::DadurudeShot: return around(dadurude_shot_pvar::kBlock);
        case PvarsKind::DadurudeStompPlate: return around(dadurude_stomp_plate_pvar::kBlock);
        case PvarsKind::DadurudeHeightCheckpoint: return around(dadurude_height_checkpoint_pvar::kBlock);
        case PvarsKind::DodivPads: return around(dodiv_pads_pvar::kBlock);
        case PvarsKind::DodivSparks: return around(dodiv_sparks_pvar::kBlock);
        case PvarsKind::DodivHelp: return around(36);
        case PvarsKind::DodivJet: return around(dodiv_jet_pvar::kBlock);
        case PvarsKind::VazidaZuvovuzazHost: return around(zuvovuzaz_host_pvar::kBlock);
        case PvarsKind::DodivVendor: return around(dodiv_vendor_pvar::kBlock);
        case PvarsKind::DodivCollectible: return around(dodiv_collectible_pvar::kBlock);
        case PvarsKind::DodivGate: return around(dodiv_gate_pvar::kBlock);
        case PvarsKind::DodivShimmer: return around(dodiv_shimmer_pvar::kBlock);
        case PvarsKind::DodivWarpTrigger: return around(dodiv_warp_pvar::kBlock);
        case PvarsKind::RererArc: return around(rerer_arc_pvar::kBlock);
        case PvarsKind::RererHatchery: return around(rerer_hatchery_pvar::kBlock);
        case PvarsKind::DadurudeBoat: return around(dadurude_boat_pvar::kBlockSize);
        case PvarsKind::StraightShot: return around(straight_shot_pvar::kBlock);
        case PvarsKind::RererGunner: return around(rerer_gunner_pvar::kSize);
        case PvarsKind::ZaduvoHelp: return around(4);
        case PvarsKind::ZaduvoPathPlatform: return around(path_platform_pvar::kSize);
        case PvarsKind::ZaduvoChunk: return around(zaduvo_chunk_pvar::kBlock);
        case PvarsKind::DodivBarrier: return around(20);
        case PvarsKind::DodivSlider: return around(dodiv_slider_pvar::kBlock);
        case PvarsKind::DodivPiston: return around(dodiv_piston_pvar::kBlock);
        case PvarsKind::DodivProp: return around(20);
        case PvarsKind::DodivFloat: return around(dodiv_float_pvar::kBlock);
        case PvarsKind::DodivSceneFx: return around(20);
        case PvarsKind::VuduzaTankShell: return around(vuduza_tank_shell_pvar::kBlock);
        case PvarsKind::VuduzaTankTrack: return around(0);
        case PvarsKind::VuduzaTank: return around(vuduza_tank_pvar::kBlock);
        case PvarsKind::VuduzaPatrolBot: return around(vuduza_patrol_bot_pvar::kBlock);
        case PvarsKind::VuduzaDropship: return around(vuduza_dropship_pvar::kBlock);
        case PvarsKind::VuduzaDropshipShot: return around(vuduza_dropship_shot_pvar::kBlock);
        case PvarsKind::VuduzaForceField: return around(vuduza_force_field_pvar::kBlock);
        case PvarsKind::VuduzaFan: return around(vuduza_fan_pvar::kBlock);
        case PvarsKind::VuduzaFlyby: return around(vuduza_flyby_pvar::kBlock);
        case PvarsKind::VuduzaSinkPad: return around(vuduza_sink_pads_pvar::kBlock);
        case PvarsKind::VuduzaPlatform: return around(vuduza_platform_pvar::kBlock);
        case PvarsKind::VuduzaPylon: return around(vuduza_pylon_pvar::kBlock);
        case PvarsKind::VuduzaCountdownPad: return around(vuduza_countdown_pad_pvar::kBlock);
        case PvarsKind::VuduzaGrindRail: return around(vuduza_grind_rail_pvar::kBlock);
        case PvarsKind::VuduzaRails: return around(vuduza_rails_pvar::kBlock);
        case PvarsKind::RaroviShockPool: return around(shock_pool_pvar::kBlock);
        case PvarsKind::RirizBotPad: return around(bot_pad_pvar::kBlock);
        // The mortar's, the bomb's, the spark trail's and the ember's units
        // grow their blocks themselves.
        case PvarsKind::DodivMortar: return around(dodiv_mortar_pvar::kBlock);
        case PvarsKind::DodivBomb: return around(dodiv_bomb_pvar::kBlock);
        case PvarsKind::DodivSpark: return around(dodiv_spark_pvar::kBlock);
        case PvarsKind::DodivEmber: return around(dodiv_ember_pvar::kBlock);
        case PvarsKind::DodivVentMine: return around(dodiv_vent_mine_pvar::kBlock);
        case PvarsKind::FlyingBiter: return around(flying_biter_pvar::kBlock);
        case PvarsKind::RingBeast: return around(ring_beast_pvar::kBlock);
        case PvarsKind::VoruzizPad: return around(voruziz_pad_pvar::kBlock);
        case PvarsKind::VoruzizMine: return around(voruziz_mine_pvar::kBlock);
        case PvarsKind::VoruzizTiltPad: return around(voruziz_tilt_pvar::kBlock);
        case PvarsKind::VoruzizCuedProp: return around(voruziz_cued_prop_pvar::kBlock);
        case PvarsKind::VoruzizLift: return around(voruziz_lift_pvar::kBlock);
        case PvarsKind::VoruzizWatcher: return around(voruziz_watcher_pvar::kBlock);
        case PvarsKind::VoruzizTower: return around(voruziz_tower_pvar::kBlock);
        // The platform's level block is often short of the 208 bytes the
        // built-in platform needs: around that minimum.
        case PvarsKind::VoruzizPlatform: return around(208);
        case PvarsKind::VoruzizTowerSegment: return around(voruziz_segment_pvar::kLeast);
        case PvarsKind::VoruzizCarrier:
        case PvarsKind::VoruzizPatrol: return around(voruziz_ship_pvar::kBlock);
        case PvarsKind::VoruzizPayload: return around(voruziz_payload_pvar::kBlock);
        case PvarsKind::VoruzizRibbons: return around(kVoruzizRibbonsBlockBytes);
        case PvarsKind::VoruzizWind: return around(kVoruzizWindBlockBytes);
        case PvarsKind::VoruzizBiterShot: return around(voruziz_biter_shot_pvar::kLeast);
        case PvarsKind::RaroviBombDropper: return around(rarovi_bomb_dropper_pvar::kBlock);
        case PvarsKind::RaroviBomb: return around(rarovi_bomb_pvar::kBlock);
        case PvarsKind::RaroviSceneFx: return around(4);
        case PvarsKind::RaroviSparkArm: return around(rarovi_spark_arm_pvar::kBlock);
        case PvarsKind::RaroviTimedPanel: return around(rarovi_timed_panel_pvar::kBlock);
        case PvarsKind::VazidaChaser: return around(vazida_chaser_pvar::kBlock);
        case PvarsKind::VazidaArena: return around(vazida_arena_pvar::kBlock);
        case PvarsKind::VazidaSlideBlock: return around(vazida_slide_block_pvar::kBlock);
        case PvarsKind::VazidaConveyor: return around(vazida_conveyor_pvar::kBlock);
        case PvarsKind::VazidaFieldEmitter: return around(vazida_field_emitter_pvar::kBlock);
        case PvarsKind::VazidaFieldSwitch: return around(vazida_field_switch_pvar::kBlock);
        case PvarsKind::VazidaFieldBeam: return around(vazida_field_beam_pvar::kBlock);
        case PvarsKind::VazidaLift: return around(vazida_lift_pvar::kBlock);
        case PvarsKind::WaveMesh: return around(wave_mesh_pvar::kBlock);
        case PvarsKind::VazidaGift: return around(vazida_gift_pvar::kBlock);
        case PvarsKind::VazidaPathRunner: return around(vazida_path_runner_pvar::kBlock);
        case PvarsKind::VazidaBouncePad: return around(vazida_bounce_pad_pvar::kBlock);
        case PvarsKind::VazidaTriggerBox1441:
        case PvarsKind::VazidaTriggerBox1439: return around(vazida_trigger_box_pvar::kBlock);
        case PvarsKind::VazidaNest: return around(vazida_nest_pvar::kBlock);
        case PvarsKind::VazidaSceneSplash: return around(0);
        case PvarsKind::VazidaTrooper: return around(vazida_trooper_pvar::kBlock);
        case PvarsKind::VazidaGrenade: return around(vazida_grenade_pvar::kBlock);
        case PvarsKind::VazidaMine: return around(vazida_mine_pvar::kBlock);
        case PvarsKind::VazidaMineDrone923:
        case PvarsKind::VazidaMineDrone1401: return around(vazida_mine_drone_pvar::kBlock);
        case PvarsKind::VazidaRacer: return around(vazida_racer_pvar::kBlock);
        case PvarsKind::VazidaHoverCar: return around(kVazidaHoverCarConfig.acceleration + 4);
        case PvarsKind::RoriveHoverCar: return around(kRoriveHoverCarConfig.follow_path + 4);
        case PvarsKind::VazidaTraffic: return around(vazida_traffic_pvar::kBlock);
        case PvarsKind::RaroviBarrierField: return around(barrier_field_pvar::kBlock);
        case PvarsKind::RaroviItemSocket: return around(rarovi_socket_pvar::kBlock);
        case PvarsKind::RaroviLinkedDoor: return around(rarovi_door_pvar::kBlock);
        case PvarsKind::RaroviLiftGate: return around(rarovi_gate_pvar::kBlock);
        case PvarsKind::DedazaLoggerUnit: return around(dedaza_logger_pvar::kUnitBlock);
        case PvarsKind::ZidediFollower: return around(zidedi_small_pvar::kBlock);
        case PvarsKind::ZidediTriggerBox: return around(zidedi_trigger_box_pvar::kBlock);
        case PvarsKind::ZidediHazardPanel: return around(zidedi_hazard_panel_pvar::kBlock);
        // The help's 12 bytes, the panel's and the relay's 32 and the
        // watcher's 64: any length from 0 to 200 bytes.
        case PvarsKind::ZidediHelp:
        case PvarsKind::ZidediFadePanel:
        case PvarsKind::ZidediRelay:
        case PvarsKind::ZidediWatch: return byte % 201u;
        // The group trigger's 44 bytes and the hinge's 64: any length from
        // 0 to 200 bytes.
        case PvarsKind::ZidediGroupTrigger:
        case PvarsKind::ZidediHinge: return byte % 201u;
        case PvarsKind::ZidediTimedTargets: return around(zidedi_timed_targets_pvar::kBlock);
        case PvarsKind::ZidediTiltLift:
        case PvarsKind::ZidediLift: return around(zidedi_lift_pvar::kBlock + 8);
        case PvarsKind::WaveBeast: return around(wave_beast_pvar::kBlock);
        case PvarsKind::DadurudePanelDoor: return around(dadurude_panel_door_pvar::kBlock);
        case PvarsKind::DadurudeFlapGate: return around(dadurude_flap_gate_pvar::kBlock);
        case PvarsKind::DadurudeGroupWatch: return around(dadurude_group_watch_pvar::kBlock);
        case PvarsKind::DadurudeParachute: return around(dadurude_parachute_pvar::kBlock);
        case PvarsKind::RererShot: return around(rerer_shot_pvar::kBlock);
        case PvarsKind::RererItemGiver: return around(rerer_item_giver_pvar::kBlock);
        case PvarsKind::RererSceneGlow:
        case PvarsKind::ZidediSceneGlow: return around(4);
        case PvarsKind::RererCheckpoint: return around(rerer_checkpoint_pvar::kBlock);
        case PvarsKind::DadurudeItemGiver: return around(dadurude_item_giver_pvar::kBlock);
        case PvarsKind::DadurudeGuide: return around(dadurude_guide_pvar::kBlock);
        case PvarsKind::DadurudeHiddenPickup: return around(4);
        case PvarsKind::RererPoseSwitcher: return around(0);
        case PvarsKind::RererThrusterHelp: return around(16);
        case PvarsKind::DadurudeValveWheel: return around(dadurude_valve_wheel_pvar::kBlock);
        case PvarsKind::RererCopter: return around(rerer_copter_pvar::kBlock);
        case PvarsKind::DadurudeUnfolding: return around(dadurude_unfolding_pvar::kBlock);
        case PvarsKind::RaroviSceneNpc: return around(rarovi_scene_npc_pvar::kBlock);
        case PvarsKind::RaroviStoryTrigger: return around(rarovi_story_trigger_pvar::kBlock);
        case PvarsKind::RaroviStoryItem: return around(rarovi_story_item_pvar::kBlock);
        case PvarsKind::RaroviStoryHints: return around(rarovi_story_hints_pvar::kBlock);
        case PvarsKind::RaroviSeeker: return around(rarovi_seeker_pvar::kBlock);
        case PvarsKind::RererDrone: return around(rerer_drone_pvar::kSize);
        case PvarsKind::RererDroneShot: return around(rerer_drone_shot_pvar::kSize);
        case PvarsKind::RererBurrower: return around(rerer_burrower_pvar::kSize);
        case PvarsKind::RaroviSwingDoor: return around(rarovi_swing_door_pvar::kBlock);
        case PvarsKind::VazidaGrindGoal: return around(vazida_grind_goal_pvar::kBlock);
        case PvarsKind::VazidaGlowMarker: return around(vazida_glow_marker_pvar::kBlock);
        case PvarsKind::VazidaSkySpinner: return around(0);
        case PvarsKind::VazidaSpinner: return around(vazida_spinner_pvar::kBlock);
        case PvarsKind::VazidaRailSwitch: return around(vazida_rail_switch_pvar::kBlock);
        case PvarsKind::RemoveAtOnce: return around(0);
        case PvarsKind::RaroviGear: return around(rarovi_gear_pvar::kBlock);
        case PvarsKind::RaroviSparks: return around(rarovi_sparks_pvar::kBlock);
        case PvarsKind::RaroviWindVent: return around(rarovi_wind_vent_pvar::kBlock);
        case PvarsKind::RaroviSlidingDoor: return around(rarovi_sliding_door_pvar::kBlock);
        case PvarsKind::RaroviGiantPad: return around(rarovi_giant_pad_pvar::kBlock);
        case PvarsKind::RererStrips: return around(rerer_strips_pvar::kBlock);
        case PvarsKind::RererCurtain: return around(rerer_curtain_pvar::kBlock);
        case PvarsKind::RavaziFigure: return around(ravazi_figure_field::kBlock);
        case PvarsKind::FieldBeamsHook: return around(vazida_field_emitter_pvar::kBlock);
        case PvarsKind::SearchlightBeamHook: return around(64);
        case PvarsKind::FighterTrailsHook: return around(ship_fighter_pvar::kBlock);
        case PvarsKind::ZidediFirePod:
        case PvarsKind::ZidediRocks: return byte % 201;
        case PvarsKind::ZidediTower: return byte % 201;
        case PvarsKind::FlyingBiterSpitter: return byte % 201;
        case PvarsKind::ZidediArenaDirector: return byte % 201;
        case PvarsKind::ZidediLauncher:
        case PvarsKind::ZidediFixtureParts: return byte % 201;
        case PvarsKind::FleetShuttle:
        case PvarsKind::FleetLift:
        case PvarsKind::FleetDoor: return byte % 201;
        case PvarsKind::FleetRotor: return around(fleet_rotor_pvar::kBlock);
        case PvarsKind::FleetBeast: return around(fleet_beast_pvar::kBlock);
        case PvarsKind::VuduzaBossHits: return around(vuduza_boss_pvar::kBlock);
        case PvarsKind::FleetSky: return byte % 201;
        case PvarsKind::FleetArc: return around(fleet_arc_pvar::kBlock);
        case PvarsKind::HelpFleet: return byte % 201;
        case PvarsKind::ZidediShipPickup: return around(ship_pickup_pvar::kBlock);
        case PvarsKind::DadurudeParachutePickups: return around(parachute_pickups_pvar::kBlock);
        case PvarsKind::FleetTurret: return around(fleet_turret_pvar::kBlock);
        case PvarsKind::FleetTurretShot: return around(fleet_turret_shot_pvar::kBlock);
        case PvarsKind::FleetShipHud: return around(fleet_ship_pvar::kBlock);
        case PvarsKind::BoardMissile: return around(board_missile_field::kSize);
        case PvarsKind::PathGunship: return around(path_gunship_field::kBlock);
        case PvarsKind::PathGunshipMissile: return around(path_enemy_missile_field::kMinimum);
        case PvarsKind::SupportGunship: return around(gunship_field::kMinBlock);
        case PvarsKind::GunshipDock: return around(gunship_dock_field::kTurnBlock);
        case PvarsKind::RirizShuttle: return around(shuttle_pvar::kBlock);
        case PvarsKind::RirizEscape: return around(escape_pvar::kBlock);
        case PvarsKind::Decoy: return around(decoy_field::kBlock);
        case PvarsKind::ZuroradTank: return around(kTankBlock);
        case PvarsKind::RirizCrawler: return around(kCrawlerBlock);
        case PvarsKind::ArenaBoss: return around(kArenaBossBlock);
        case PvarsKind::EscapePool: return around(escape_pool_pvar::kBlock);
        case PvarsKind::SwampCreature: return around(kSwampCreatureBlock);
        case PvarsKind::TankShell: return around(kTankShellBlock);
        case PvarsKind::HopGunner: return around(kHopGunnerBlock);
        case PvarsKind::HopShot: return around(kHopShotBlock);
        case PvarsKind::Grenadier: return around(kGrenadierBlock);
        case PvarsKind::Grenade: return around(kGrenadeBlock);
        case PvarsKind::HoverZapper: return around(kHoverZapperBlock);
        // Any block up to the large gunship's, part records and all.
        case PvarsKind::ZuroradGunship: return (size_t{byte} * 657) / 256;
        case PvarsKind::ZuroradGunshipPart: return around(gunship_part_pvar::kBlock);
        case PvarsKind::ZuroradBomber: return around(bomber_pvar::kBlock);
        case PvarsKind::TurretHud: return around(turret_hud_pvar::kBlock);
        case PvarsKind::DoomBot: return around(doom_bot_field::kBlock);
        case PvarsKind::TieredBreakable:
        case PvarsKind::TieredBreakableB: return around(tiered_breakable_pvar::kBlock);
        case PvarsKind::RavaziDepartureFx: return byte % 64;
        case PvarsKind::RavaziTurntable: return around(ravazi_turntable_pvar::kBlock);
        case PvarsKind::ShatterPiece: return around(shatter_piece_pvar::kBlock);
        case PvarsKind::RavaziHelp: return around(128);
        case PvarsKind::DedazaHelp: return around(84);
        case PvarsKind::Infobot: return around(infobot_pvar::kBlock);
        case PvarsKind::SwingArm: return around(swing_arm_pvar::kBlock);
        case PvarsKind::Dispenser: return around(dispenser_pvar::kBlock);
        case PvarsKind::Helmet: return around(helmet_pvar::kBlock);
        case PvarsKind::VazeraLift: return around(vazera_lift_pvar::kBlock);
        case PvarsKind::VazeraTurner: return around(vazera_turner_pvar::kBlock);
        case PvarsKind::VazeraArm: return around(vazera_arm_pvar::kBlock);
        case PvarsKind::Vent: return around(vazera_vent_pvar::kBlock);
        case PvarsKind::GuidedBomb: return around(zadazeru_pvar::kBlock);
        case PvarsKind::FlightZone: return around(flight_zone_pvar::kMinBlock);
        case PvarsKind::FlyerGroup: return flyer_pvar::kBlock + byte % 64;
        case PvarsKind::Booth: return around(booth_pvar::kSize);
        case PvarsKind::Seller: return seller_pvar::kSize + byte % 64;
        case PvarsKind::MissionNpc: return around(npc_pvar::kSize);
        case PvarsKind::Mine: return mine_field::kSize + byte % 64;
        case PvarsKind::Bomb: return bomb_field::kSize + byte % 64;
        case PvarsKind::BotDispenser: return bot_dispenser_pvar::kBlockSize + byte % 64;
        // Around variant A's least length, or B's.
        case PvarsKind::PathFlyer: return around(byte < 128 ? path_flyer_pvar::kBlockA : path_flyer_pvar::kBlockB);
        default: return byte;
    }
}

// The rows whose placing and blocks go on past the input's end (tail_u8):
// the level units of the vuduza, rozozuz, vazera and zaduvo levels (the
// lift, the path flyers, the small units, the carrier, the beamer and its
// manager, the cannon, the talkers, the prize, the help managers and the
// pack biter; the ravazi trooper and the dedaza gunner; the path gunship
// and its missile; the support gunship and its dock; the decoy; the swamp
// creature and the tank's shell; the doom bot; the hover ship, its sweep
// point, the mine layer and its mine; the path runner, the bolt thrower and
// its bolt), placed last.
// point, the mine layer and its mine; the swamp mines and their conveyor),
// placed last.
bool pvars_tail_fed(PvarsKind kind) {
    switch (kind) {
        case PvarsKind::VazeraLift:
        case PvarsKind::PathFlyer:
        case PvarsKind::PulseLight:
        case PvarsKind::Conveyor:
        case PvarsKind::Float:
        case PvarsKind::Turntable:
        case PvarsKind::PoseProp:
        case PvarsKind::Talker:
        case PvarsKind::SwingTarget:
        case PvarsKind::Carrier:
        case PvarsKind::Beamer:
        case PvarsKind::BeamManager:
        case PvarsKind::Cannon:
        case PvarsKind::CannonShell:
        case PvarsKind::VazeraTalker:
        case PvarsKind::Prize:
        case PvarsKind::Hints:
        case PvarsKind::VazeraHelp:
        case PvarsKind::Gadgetbot:
        case PvarsKind::GadgetBubble:
        case PvarsKind::GadgetMarker: return true;
        case PvarsKind::VoruzizCart:
        case PvarsKind::VoruzizFerry:
        case PvarsKind::VoruzizPdaGiver:
        case PvarsKind::VoruzizCinemaTalker:
        case PvarsKind::VoruzizPickup:
        case PvarsKind::VoruzizSwingFlyer:
        case PvarsKind::VoruzizCar:
        case PvarsKind::VoruzizCarTalker: return true;
        case PvarsKind::PackBiter: return true;
        case PvarsKind::DodivBrawler: return true;
        case PvarsKind::DadurudeBiter: return true;
        case PvarsKind::SwampBeast:
        case PvarsKind::SwampGlob:
        case PvarsKind::SwampRing: return true;
        case PvarsKind::VoruzizArcs:
        case PvarsKind::VoruzizRailBotGlows: return true;
        case PvarsKind::VoruzizSentry: return true;
        case PvarsKind::VoruzizDebris:
        case PvarsKind::VoruzizSpark: return true;
        case PvarsKind::VoruzizZapper: return true;
        case PvarsKind::VoruzizDroneDebris:
        case PvarsKind::VoruzizBomb: return true;
        case PvarsKind::VoruzizDrone: return true;
        case PvarsKind::VoruzizLightning: return true;
        case PvarsKind::VoruzizBolt: return true;
        case PvarsKind::RavaziTrooper:
        case PvarsKind::DedazaGunner:
        case PvarsKind::VizodShip:
        case PvarsKind::ZidediFighter:
        case PvarsKind::PathGunship:
        case PvarsKind::PathGunshipMissile:
        case PvarsKind::SupportGunship:
        case PvarsKind::GunshipDock: return true;
        case PvarsKind::RirizShuttle:
        case PvarsKind::RirizEscape: return true;
        case PvarsKind::Decoy: return true;
        case PvarsKind::ZuroradTank: return true;
        case PvarsKind::RirizCrawler:
        case PvarsKind::ArenaBoss:
        case PvarsKind::EscapePool: return true;
        case PvarsKind::SwampCreature:
        case PvarsKind::TankShell: return true;
        case PvarsKind::HopGunner:
        case PvarsKind::HopShot:
        case PvarsKind::Grenadier:
        case PvarsKind::Grenade: return true;
        case PvarsKind::HoverZapper: return true;
        case PvarsKind::ZuroradRunner:
        case PvarsKind::BoltThrower:
        case PvarsKind::ThrowerBolt: return true;
        case PvarsKind::SwampMineConveyor:
        case PvarsKind::SwampConveyorMine:
        case PvarsKind::SwampHunterMine: return true;
        case PvarsKind::ZuroradGunship:
        case PvarsKind::ZuroradGunshipPart: return true;
        case PvarsKind::ZuroradBomber:
        case PvarsKind::TurretHud: return true;
        case PvarsKind::GrindMine:
        case PvarsKind::ZuroradEmitter:
        case PvarsKind::ZuroradHelp: return true;
        case PvarsKind::ZuroradFlame: return true;
        case PvarsKind::WeatherFall:
        case PvarsKind::ZuroradSwingArm:
        case PvarsKind::ZuroradSceneMotion:
        case PvarsKind::ZuroradParticleRing:
        case PvarsKind::ZuroradParticleRow: return true;
        case PvarsKind::PackHunter:
        case PvarsKind::TrailRider: return true;
        case PvarsKind::RoriveRacer: return true;
        case PvarsKind::ZuroradTalker1130:
        case PvarsKind::ZuroradTalker1144:
        case PvarsKind::ZuroradTalker1283:
        case PvarsKind::VazeraTrader: return true;
        case PvarsKind::RoriveFlameTank: return true;
        case PvarsKind::RirizControlLift: return true;
        case PvarsKind::RirizCrawlerNest: return true;
        case PvarsKind::RoriveSlideDoor:
        case PvarsKind::RoriveSwingDoor:
        case PvarsKind::RoriveHydroPad: return true;
        case PvarsKind::RirizRingDoor: return true;
        case PvarsKind::RoriveHoverboard:
        case PvarsKind::RoriveBoardSparkle: return true;
        case PvarsKind::RirizFoldingStructure:
        case PvarsKind::RirizSceneNpc: return true;
        case PvarsKind::RirizPlumeJet: return true;
        case PvarsKind::RoriveTalker919:
        case PvarsKind::RoriveTalker925:
        case PvarsKind::RoriveTalker918:
        case PvarsKind::RoriveBoardBoost: return true;
        case PvarsKind::RirizBarrier:
        case PvarsKind::RirizCurtain:
        case PvarsKind::RirizGlassPane: return true;
        case PvarsKind::RoriveLiftPad:
        case PvarsKind::RoriveJetPlatform: return true;
        case PvarsKind::RirizOrbPedestal:
        case PvarsKind::RirizOrb:
        case PvarsKind::RirizSparkJet: return true;
        case PvarsKind::ZidediDestructible:
        case PvarsKind::RirizOpeningPair: return true;
        case PvarsKind::RoriveRockingPlatform:
        case PvarsKind::RoriveCarriedProp:
        case PvarsKind::RoriveBurstCover: return true;
        case PvarsKind::RoriveWaterSpout:
        case PvarsKind::RoriveWaterZone: return true;
        case PvarsKind::RoriveSceneProp:
        case PvarsKind::RoriveBobbingProp:
        case PvarsKind::RoriveSceneFx:
        case PvarsKind::RirizSwingGate:
        case PvarsKind::RirizSceneFx: return true;
        case PvarsKind::RoriveHelp:
        case PvarsKind::RirizHelp:
        case PvarsKind::RirizHazardZone:
        case PvarsKind::RirizFloater:
        case PvarsKind::RirizSlider: return true;
        case PvarsKind::RoriveHingedGate:
        case PvarsKind::RoriveRiser:
        case PvarsKind::RoriveSearchlight: return true;
        case PvarsKind::ShipFighter:
        case PvarsKind::ConvoyHead:
        case PvarsKind::ConvoyCar:
        case PvarsKind::ConvoySludge: return true;
        case PvarsKind::DodivDrone:
        case PvarsKind::DodivDroneShot: return true;
        case PvarsKind::DodivNestCreature:
        case PvarsKind::DodivSwooper: return true;
        case PvarsKind::DadurudeThrower:
        case PvarsKind::DadurudeThrowerOrb: return true;
        case PvarsKind::RererTurret:
        case PvarsKind::RererTurretShell: return true;
        case PvarsKind::RaroviGuard:
        case PvarsKind::RaroviGuardShot:
        case PvarsKind::RaroviAlarm: return true;
        case PvarsKind::RaroviHover: return true;
        case PvarsKind::RaroviJetBot: return true;
        case PvarsKind::VuduzaBoss:
        case PvarsKind::VuduzaBossEnding:
        case PvarsKind::VuduzaBossAttacks:
        case PvarsKind::VuduzaBossIntro:
        case PvarsKind::VuduzaAura:
        case PvarsKind::VuduzaFlash:
        case PvarsKind::VuduzaLob:
        case PvarsKind::VuduzaRing:
        case PvarsKind::VuduzaBeam:
        case PvarsKind::VuduzaOrb:
        case PvarsKind::VuduzaMine:
        case PvarsKind::VuduzaDrones: return true;
        case PvarsKind::FleetMine:
        case PvarsKind::FleetExhaust:
        case PvarsKind::FleetHeroShip: return true;
        case PvarsKind::ZaduvoMeteors:
        case PvarsKind::ZaduvoMeteorDebris: return true;
        case PvarsKind::RererPlatform:
        case PvarsKind::ZaduvoRaft:
        case PvarsKind::ZaduvoFloat:
        case PvarsKind::ZaduvoSunkenFloat: return true;
        case PvarsKind::DodivCurtain:
        case PvarsKind::DodivCurtainSheet:
        case PvarsKind::DodivCurtainStrands: return true;
        case PvarsKind::DodivVent: return true;
        case PvarsKind::DadurudeCarrier: return true;
        case PvarsKind::ZaduvoBombFlyer: return true;
        case PvarsKind::ZaduvoHazardBeam: return true;
        case PvarsKind::DadurudeTransporter: return true;
        case PvarsKind::GiantMissile: return true;
        case PvarsKind::GiantShockwave: return true;
        case PvarsKind::GiantBeam: return true;
        case PvarsKind::RaroviBuilding:
        case PvarsKind::RaroviBuildingLong:
        case PvarsKind::RaroviShipHud: return true;
        case PvarsKind::ZaduvoGunTurret: return true;
        case PvarsKind::TimedSwitch:
        case PvarsKind::TimedSwitchLauncher:
        case PvarsKind::TimedSwitchPod: return true;
        case PvarsKind::DadurudeEscort:
        case PvarsKind::DadurudeEscortGate: return true;
        case PvarsKind::DodivSlideDoor:
        case PvarsKind::DodivHatch:
        case PvarsKind::DodivPlate:
        case PvarsKind::DodivGun:
        case PvarsKind::ZaduvoPlatform:
        case PvarsKind::ZaduvoChainLink:
        case PvarsKind::ZaduvoChainAnchor: return true;
        case PvarsKind::DadurudeSplitGate:
        case PvarsKind::DadurudeTiltPlatform:
        case PvarsKind::DadurudeShot:
        case PvarsKind::DadurudeStompPlate:
        case PvarsKind::DadurudeHeightCheckpoint: return true;
        case PvarsKind::DodivPads:
        case PvarsKind::DodivSparks:
        case PvarsKind::DodivHelp:
        case PvarsKind::DodivJet: return true;
        case PvarsKind::VazidaZuvovuzazHost: return true;
        case PvarsKind::DodivVendor:
        case PvarsKind::DodivCollectible:
        case PvarsKind::DodivGate:
        case PvarsKind::DodivShimmer:
        case PvarsKind::DodivWarpTrigger: return true;
        case PvarsKind::RererArc: return true;
        case PvarsKind::RererHatchery: return true;
        case PvarsKind::DadurudeBoat: return true;
        case PvarsKind::StraightShot: return true;
        case PvarsKind::RererGunner: return true;
        case PvarsKind::ZaduvoHelp:
        case PvarsKind::ZaduvoPathPlatform:
        case PvarsKind::ZaduvoChunk: return true;
        case PvarsKind::DodivBarrier:
        case PvarsKind::DodivSlider:
        case PvarsKind::DodivPiston: return true;
        case PvarsKind::DodivProp: return true;
        case PvarsKind::DodivFloat: return true;
        case PvarsKind::DodivSceneFx: return true;
        case PvarsKind::VuduzaTankShell:
        case PvarsKind::VuduzaTankTrack: return true;
        case PvarsKind::VuduzaTank: return true;
        case PvarsKind::VuduzaPatrolBot: return true;
        case PvarsKind::VuduzaDropship:
        case PvarsKind::VuduzaDropshipShot: return true;
        case PvarsKind::VuduzaForceField: return true;
        case PvarsKind::VuduzaFan: return true;
        case PvarsKind::VuduzaFlyby: return true;
        case PvarsKind::VuduzaSinkPad:
        case PvarsKind::VuduzaFlipProp:
        case PvarsKind::VuduzaSceneSparks:
        case PvarsKind::VuduzaPlatform:
        case PvarsKind::VuduzaHiddenProp:
        case PvarsKind::VuduzaFlowRequest: return true;
        case PvarsKind::VuduzaPylon:
        case PvarsKind::VuduzaCountdownPad: return true;
        case PvarsKind::VuduzaGrindRail: return true;
        case PvarsKind::VuduzaRails: return true;
        case PvarsKind::RaroviShockPool: return true;
        case PvarsKind::RirizBotPad: return true;
        case PvarsKind::DodivMortar:
        case PvarsKind::DodivBomb:
        case PvarsKind::DodivSpark:
        case PvarsKind::DodivEmber: return true;
        case PvarsKind::DodivVentMine: return true;
        case PvarsKind::FlyingBiter: return true;
        case PvarsKind::RingBeast: return true;
        case PvarsKind::VoruzizPad:
        case PvarsKind::VoruzizMine:
        case PvarsKind::VoruzizTiltPad: return true;
        case PvarsKind::VoruzizCuedProp:
        case PvarsKind::VoruzizLift:
        case PvarsKind::VoruzizWatcher:
        case PvarsKind::VoruzizTower: return true;
        case PvarsKind::VoruzizPlatform:
        case PvarsKind::VoruzizTowerSegment: return true;
        case PvarsKind::VoruzizCarrier:
        case PvarsKind::VoruzizPatrol:
        case PvarsKind::VoruzizPayload: return true;
        case PvarsKind::VoruzizRibbons:
        case PvarsKind::VoruzizWind:
        case PvarsKind::VoruzizBiterShot: return true;
        case PvarsKind::ZidediFollower:
        case PvarsKind::ZidediTriggerBox:
        case PvarsKind::ZidediHazardPanel:
        case PvarsKind::ZidediTimedTargets:
        case PvarsKind::ZidediTiltLift:
        case PvarsKind::ZidediLift: return true;
        case PvarsKind::ZidediHelp:
        case PvarsKind::ZidediFadePanel:
        case PvarsKind::ZidediRelay:
        case PvarsKind::ZidediWatch: return true;
        case PvarsKind::ZidediGroupTrigger:
        case PvarsKind::ZidediHinge: return true;
        case PvarsKind::WaveBeast: return true;
        case PvarsKind::DadurudePanelDoor:
        case PvarsKind::DadurudeFlapGate:
        case PvarsKind::DadurudeGroupWatch:
        case PvarsKind::DadurudeParachute:
        case PvarsKind::RererShot:
        case PvarsKind::RererItemGiver:
        case PvarsKind::RererSceneGlow:
        case PvarsKind::ZidediSceneGlow:
        case PvarsKind::RererCheckpoint:
        case PvarsKind::DadurudeItemGiver:
        case PvarsKind::DadurudeGuide:
        case PvarsKind::DadurudeHiddenPickup: return true;
        case PvarsKind::RererPoseSwitcher:
        case PvarsKind::RererThrusterHelp:
        case PvarsKind::DadurudeValveWheel:
        case PvarsKind::RererCopter:
        case PvarsKind::DadurudeUnfolding: return true;
        case PvarsKind::RaroviSceneNpc:
        case PvarsKind::RaroviStoryTrigger:
        case PvarsKind::RaroviStoryItem:
        case PvarsKind::RaroviStoryHints:
        case PvarsKind::RaroviSeeker:
        case PvarsKind::RaroviSwingDoor:
        case PvarsKind::RaroviGear:
        case PvarsKind::RaroviSparks:
        case PvarsKind::RaroviWindVent:
        case PvarsKind::RaroviSlidingDoor:
        case PvarsKind::RaroviGiantPad: return true;
        case PvarsKind::RererDrone:
        case PvarsKind::RererDroneShot:
        case PvarsKind::RererBurrower: return true;
        case PvarsKind::RererStrips:
        case PvarsKind::RererCurtain: return true;
        case PvarsKind::RavaziFigure: return true;
        case PvarsKind::FieldBeamsHook:
        case PvarsKind::SearchlightBeamHook:
        case PvarsKind::FighterTrailsHook: return true;
        case PvarsKind::ZidediFirePod:
        case PvarsKind::ZidediRocks: return true;
        case PvarsKind::ZidediTower: return true;
        case PvarsKind::FlyingBiterSpitter: return true;
        case PvarsKind::ZidediArenaDirector: return true;
        case PvarsKind::ZidediLauncher:
        case PvarsKind::ZidediFixtureParts: return true;
        case PvarsKind::FleetShuttle:
        case PvarsKind::FleetLift:
        case PvarsKind::FleetDoor: return true;
        case PvarsKind::FleetRotor:
        case PvarsKind::FleetBeast:
        case PvarsKind::FleetShipHud: return true;
        case PvarsKind::VuduzaBossHits: return true;
        case PvarsKind::FleetSky:
        case PvarsKind::FleetArc:
        case PvarsKind::HelpFleet: return true;
        case PvarsKind::ZidediShipPickup:
        case PvarsKind::DadurudeParachutePickups: return true;
        case PvarsKind::FleetTurret:
        case PvarsKind::FleetTurretShot: return true;
        case PvarsKind::DoomBot: return true;
        case PvarsKind::HoverShip:
        case PvarsKind::HoverShipSweep:
        case PvarsKind::RavaziLayer:
        case PvarsKind::RavaziLayerMine: return true;
        default: return false;
    }
}

// Three pool meshes of a few quads from the entry byte: each corner's
// indexes stepped from the byte, some past the lists.
std::shared_ptr<const std::vector<OverlayMesh>> pvars_pool_meshes(uint8_t entry) {
    auto set = std::make_shared<std::vector<OverlayMesh>>(3);
    for (size_t k = 0; k < set->size(); ++k) {
        OverlayMesh& m = (*set)[k];
        const size_t points = 1 + (entry + k) % 6;
        for (size_t p = 0; p < points; ++p) {
            m.positions.push_back({float(p), float(k), 0.25f * float(p)});
            m.uvs.push_back({0.5f * float(p), float(k)});
        }
        for (size_t q = 0; q < 1u + (entry >> 4) % 4u; ++q) {
            BubbleQuad quad;
            for (size_t c = 0; c < 4; ++c)
                quad[c] = {uint16_t((q * 3 + c + entry) % (points + 1)), uint16_t((q + c * 2 + k) % (points + 1))};
            m.quads.push_back(quad);
        }
    }
    return set;
}

// A bubble mesh of a few faces from the entry byte: points, normals, texture
// pairs (fewer than the faces name) and face vectors stepped by a small
// generator, every vertex index inside the point table as the loader keeps
// them.
BubbleMesh pvars_bubble_mesh(uint8_t entry) {
    BubbleMesh m;
    uint32_t s = 0x9e3779b9u * (entry + 1u);
    const auto next = [&s] {
        s = s * 1103515245u + 12345u;
        return Ps2Float::from_host(float(int32_t(s >> 16 & 0xff) - 128) / 32.0f);
    };
    const size_t points = 1 + entry % 9;
    for (size_t k = 0; k < points; ++k) {
        m.positions.push_back({next(), next(), next(), next()});
        m.second_positions.push_back({next(), next(), next(), next()});
    }
    for (size_t k = 0; k < entry % 5u; ++k) m.uvs.push_back({next(), next()});
    for (size_t q = 0; q < 1u + entry % 7u; ++q) {
        BubbleQuad quad;
        for (size_t c = 0; c < 4; ++c) quad[c] = {uint16_t((q * 3 + c * 5 + entry) % points), uint16_t(q + c)};
        m.quads.push_back(quad);
        m.quad_vectors_a.push_back({next(), next(), next(), next()});
        m.quad_vectors_b.push_back({next(), next(), next(), next()});
    }
    return m;
}

// Level 11's console words, kept apart from the other levels' as no two
// levels are ever loaded together: the unfolding scene's part rows share
// addresses with the level-12 carrier's wake counter.
std::map<uint32_t, uint32_t>& pvars_level11_words() {
    static std::map<uint32_t, uint32_t> words;
    return words;
}
void pvars_unfolding_update(ServicesContext& ctx, uint64_t slot) {
    ctx.game.console_globals.swap(pvars_level11_words());
    dadurude_unfolding_scene_update(ctx, slot);
    ctx.game.console_globals.swap(pvars_level11_words());
}

void pvars_update(ServicesContext& ctx, PvarsKind kind, uint64_t slot, uint8_t entry) {
    switch (kind) {
        case PvarsKind::Bolt: bolt_update(ctx, slot); return;
        case PvarsKind::Crate: crate_update(ctx, slot); return;
        case PvarsKind::Checkpoint: checkpoint_volume_update(ctx, slot); return;
        case PvarsKind::Spinner: spinner_update(ctx, slot); return;
        case PvarsKind::Lift: lift_update(ctx, slot); return;
        case PvarsKind::Door: sliding_door_update(ctx, slot); return;
        case PvarsKind::Shootable: shootable_update(ctx, slot); return;
        case PvarsKind::Collapse: collapse_update(ctx, slot); return;
        case PvarsKind::Ammo: ammo_pickups_update(ctx, slot); return;
        case PvarsKind::Health: pickup_update(ctx, slot); return;
        case PvarsKind::GoldBolt: gold_bolt_pickup_update(ctx, slot); return;
        case PvarsKind::Zone: activation_zone_update(ctx, slot); return;
        case PvarsKind::Breakable: breakables_update(ctx, slot, entry); return;
        case PvarsKind::Toad: horny_toad_update(ctx, slot); return;
        case PvarsKind::Shark: sandshark_update(ctx, slot); return;
        case PvarsKind::Nest: sand_nest_update(ctx, slot); return;
        case PvarsKind::PointLight: point_light_update(ctx, slot); return;
        case PvarsKind::Flash: flash_update(ctx, slot); return;
        case PvarsKind::Puff: puff_update(ctx, slot); return;
        case PvarsKind::BlastChunk: blast_debris_update(ctx, slot); return;
        case PvarsKind::Flake: falling_flake_update(ctx, slot); return;
        case PvarsKind::DebrisChunk: debris_chunk_update(ctx, slot); return;
        case PvarsKind::Tumbler: tumbling_debris_update(ctx, slot); return;
        case PvarsKind::Pile: pile_update(ctx, slot); return;
        case PvarsKind::Remains: remains_update(ctx, slot); return;
        case PvarsKind::PyroGlow: pyro_glow_update(ctx, slot); return;
        case PvarsKind::Releaser: group_releaser_update(ctx, slot); return;
        case PvarsKind::FireField: fire_field_update(ctx, slot); return;
        case PvarsKind::FireManager: fire_field_manager_update(ctx, slot); return;
        case PvarsKind::Lock:
            // Its drawing, queued by the update, runs here on the same block.
            trespasser_lock_update(ctx, slot);
            if (ctx.table.records[slot].state < moby_state::kDormant) trespasser_lock_draw(ctx, slot);
            return;
        case PvarsKind::Wreck: burning_wreck_update(ctx, slot); return;
        case PvarsKind::Missile: rovudedevu_missile_update(ctx, slot); return;
        case PvarsKind::BlasterShot: blaster_shot_update(ctx, slot); return;
        case PvarsKind::Drone: drone_update(ctx, slot); return;
        case PvarsKind::DestructibleFlyer: destructible_flyer_update(ctx, slot); return;
        case PvarsKind::FlyerTrigger: flyer_scene_trigger_update(ctx, slot); return;
        case PvarsKind::Fragment: burning_fragment_update(ctx, slot); return;
        case PvarsKind::CutsceneFx: cutscene_fx_update(ctx, slot); return;
        case PvarsKind::SceneFx: vuduza_scene_fx_update(ctx, slot); return;
        case PvarsKind::Flow: flow_update(ctx, slot); return;
        case PvarsKind::WaterCurrent: water_current_update(ctx, slot); return;
        case PvarsKind::Glider: path_glider_update(ctx, slot); return;
        case PvarsKind::Help: vuduza_help_update(ctx, slot); return;
        case PvarsKind::WanderingLight: wandering_light_update(ctx, slot); return;
        case PvarsKind::Drip: drip_update(ctx, slot); return;
        case PvarsKind::Slider: vazera_slider_update(ctx, slot, 2.0f, true); return;
        case PvarsKind::Pose656: pose_cycler_656_update(ctx, slot); return;
        case PvarsKind::Pose675: pose_cycler_675_update(ctx, slot); return;
        case PvarsKind::Pose732: pose_cycler_732_update(ctx, slot); return;
        case PvarsKind::Infobot: infobot_update(ctx, slot); return;
        case PvarsKind::Foliage: foliage_update(ctx, slot); return;
        case PvarsKind::SwingArm: swing_arm_update(ctx, slot); return;
        case PvarsKind::Marker: ground_marker_update(ctx, slot); return;
        case PvarsKind::Dispenser: dispenser_update(ctx, slot); return;
        case PvarsKind::Helmet: helmet_update(ctx, slot); return;
        case PvarsKind::VazeraLift:
            // Its glow is drawn on the block it leaves.
            vazera_lift_update(ctx, slot);
            (void)vazera_lift_glow_draw(ctx.table, ctx.game, slot);
            return;
        case PvarsKind::VazeraTurner: vazera_turner_update(ctx, slot); return;
        case PvarsKind::VazeraArm: vazera_arm_platform_update(ctx, slot); return;
        case PvarsKind::Collectible: vazera_collectible_update(ctx, slot); return;
        case PvarsKind::Vent: vazera_vent_update(ctx, slot); return;
        case PvarsKind::Crank: bolt_crank_update(ctx, slot); return;
        case PvarsKind::Chicken: chicken_update(ctx, slot); return;
        case PvarsKind::CrankRotor: crank_rotor_update(ctx, slot); return;
        case PvarsKind::CrankSlider: crank_slider_update(ctx, slot); return;
        case PvarsKind::Terminal: terminal_update(ctx, slot); return;
        case PvarsKind::Traffic39: air_traffic_kind39_update(ctx, slot); return;
        case PvarsKind::Traffic40: air_traffic_kind40_update(ctx, slot); return;
        case PvarsKind::Traffic41: air_traffic_kind41_update(ctx, slot); return;
        case PvarsKind::GuidedBomb: zadazeru_update(ctx, slot); return;
        case PvarsKind::FlightZone: flight_zone_update(ctx, slot); return;
        case PvarsKind::PathPlatform: path_platform_update(ctx, slot, 0); return;
        case PvarsKind::PathPlatformCalled: path_platform_update(ctx, slot, 1); return;
        case PvarsKind::PathPlatformDamped: path_platform_update(ctx, slot, 2); return;
        case PvarsKind::Dropship: dropship_update(ctx, slot); return;
        case PvarsKind::FlyerGroup: flyer_group_update(ctx, slot); return;
        case PvarsKind::Booth: teleporter_update(ctx, slot); return;
        case PvarsKind::Seller: item_seller_update(ctx, slot); return;
        case PvarsKind::MissionNpc: mission_npc_update(ctx, slot); return;
        case PvarsKind::Mine: mine_update(ctx, slot); return;
        case PvarsKind::Bomb: bomb_update(ctx, slot); return;
        case PvarsKind::BotDispenser: bot_dispenser_update(ctx, slot); return;
        case PvarsKind::PathFlyer:
            // Its glows are drawn from the block it leaves.
            vazera_path_flyer_update(ctx, slot);
            (void)vazera_path_flyer_glow_hook(ctx.table, ctx.game, slot);
            return;
        case PvarsKind::PulseLight: vuduza_pulse_light_update(ctx, slot); return;
        case PvarsKind::Conveyor: vazera_conveyor_update(ctx, slot); return;
        case PvarsKind::Float: rozozuz_float_update(ctx, slot); return;
        case PvarsKind::Turntable: vazera_turntable_update(ctx, slot); return;
        case PvarsKind::PoseProp: vuduza_pose_prop_update(ctx, slot); return;
        case PvarsKind::Talker: vuduza_talker_update(ctx, slot); return;
        case PvarsKind::SwingTarget: swing_target_update(ctx, slot); return;
        case PvarsKind::Carrier: rerer_carrier_update(ctx, slot); return;
        case PvarsKind::Beamer:
            // Its eye glow is drawn from the block it leaves.
            vuduza_beamer_update(ctx, slot);
            (void)vuduza_beamer_eye_hook(ctx.table, slot);
            return;
        case PvarsKind::BeamManager:
            // The manager steps the beams its beamer refreshed; its frame
            // hook draws them on the block it leaves.
            vuduza_beams_update(ctx, slot);
            vuduza_beams_frame_hook(ctx, slot);
            return;
        case PvarsKind::Cannon: vazera_cannon_update(ctx, slot); return;
        case PvarsKind::CannonShell: vazera_cannon_shell_update(ctx, slot); return;
        case PvarsKind::VazeraTalker: vazera_talker_update(ctx, slot); return;
        case PvarsKind::Prize: vazera_prize_update(ctx, slot); return;
        case PvarsKind::VoruzizCart: voruziz_cart_update(ctx, slot); return;
        case PvarsKind::VoruzizFerry: voruziz_ferry_update(ctx, slot); return;
        case PvarsKind::VoruzizPdaGiver: voruziz_pda_giver_update(ctx, slot); return;
        case PvarsKind::VoruzizCinemaTalker: voruziz_cinema_talker_update(ctx, slot); return;
        case PvarsKind::VoruzizPickup: voruziz_item_pickup_update(ctx, slot); return;
        case PvarsKind::VoruzizSwingFlyer: voruziz_swing_flyer_update(ctx, slot); return;
        case PvarsKind::VoruzizCar: voruziz_car_update(ctx, slot); return;
        case PvarsKind::VoruzizCarTalker: voruziz_car_talker_update(ctx, slot); return;
        case PvarsKind::VoruzizArcs: {
            // The manager holds an arc for itself, from its place along its
            // first axis; its frame hook draws it on the block it leaves.
            const MobyRecord& m = ctx.table[slot];
            const auto lane = [](Ps2Float v) { return formats::ps2_to_ieee(v).to_host(); };
            const ArcVec from{lane(m.position.x), lane(m.position.y), lane(m.position.z), 1.0f};
            const ArcVec axis{lane(m.matrix[0]), lane(m.matrix[1]), lane(m.matrix[2]), 0.0f};
            voruziz_arcs_claim(ctx.game, slot, entry & 3, (entry >> 2) & 1);
            voruziz_arcs_supply(ctx.game, slot, {axis, ArcVec{0, 1, 0, 0}, ArcVec{0, 0, 1, 0}, from},
                                {from[0] + 4.0f * axis[0], from[1] + 4.0f * axis[1], from[2] + 4.0f * axis[2], 1.0f});
            voruziz_arcs_update(ctx, slot);
            voruziz_arcs_frame_hook(ctx, slot);
            return;
        }
        case PvarsKind::VoruzizRailBotGlows:
            // The bot in the state and attack mode the entry names, now and
            // then the chase start for its group, then the glow hooks.
            ctx.table[slot].state = static_cast<uint8_t>(entry % 8);
            ctx.table[slot].scene_state = static_cast<uint8_t>((entry >> 3) % 6);
            voruziz_rail_bot_update(ctx, slot);
            if ((entry & 0x40) != 0) {
                RailBotRequest request;
                request.kind = (entry >> 7) & 1u;
                request.bot = slot;
                voruziz_rail_bot_chase_start(ctx, request);
            }
            voruziz_rail_bot_glows_hook(ctx, slot);
            (void)voruziz_rail_bot_glows_fx(ctx.table, slot);
            return;
        case PvarsKind::VoruzizSentry:
            // The sentry in the state the entry names (the controller mark
            // now and then), its paths and group taken from the fuzzed
            // block, then the light's hooks.
            if ((entry & 0x10) != 0) ctx.table[slot].state = static_cast<uint8_t>((entry >> 5) % 10);
            voruziz_sentry_update(ctx, slot);
            voruziz_sentry_frame_hook(ctx, slot);
            (void)voruziz_sentry_spot_fx(ctx.table, ctx.game, slot);
            (void)voruziz_sentry_cones_fx(ctx.table, ctx.game, slot);
            return;
        case PvarsKind::VoruzizDebris:
            // The piece, then its glow's hooks on the block it leaves.
            voruziz_debris_update(ctx, slot);
            if (ctx.table[slot].state >= 128) return;
            voruziz_debris_glow_frame_hook(ctx, slot);
            (void)voruziz_debris_glow_fx(ctx.table, slot);
            return;
        case PvarsKind::VoruzizSpark:
            // Flying or on its rail as the entry names, the rail and
            // spawner words taken from the fuzzed block.
            ctx.table[slot].state = static_cast<uint8_t>(entry & 1);
            voruziz_spark_update(ctx, slot);
            return;
        case PvarsKind::VoruzizZapper:
            // The zapper in the state the entry names now and then, its
            // paths, region and link taken from the fuzzed block, then its
            // glow record's hooks.
            if ((entry & 0x10) != 0) ctx.table[slot].state = static_cast<uint8_t>((entry >> 5) % 14);
            voruziz_zapper_update(ctx, slot);
            voruziz_zapper_glows_frame_hook(ctx, slot);
            (void)voruziz_zapper_glows_fx(ctx.table, slot);
            return;
        case PvarsKind::VoruzizDroneDebris: voruziz_drone_debris_update(ctx, slot); return;
        case PvarsKind::VoruzizBomb:
            // Any of the bomb's states now and then, its drone link and
            // speeds taken from the fuzzed block.
            if ((entry & 0x10) != 0) ctx.table[slot].state = static_cast<uint8_t>((entry >> 5) % 5);
            voruziz_bomb_update(ctx, slot);
            return;
        case PvarsKind::VoruzizDrone:
            // The drone in the state the entry names now and then, its
            // paths, region, target and run path taken from the fuzzed block.
            if ((entry & 0x10) != 0) ctx.table[slot].state = static_cast<uint8_t>((entry >> 5) % 11);
            voruziz_drone_update(ctx, slot);
            return;
        case PvarsKind::VoruzizLightning:
            // Striking at once now and then, its spline word taken from the
            // fuzzed block, then its frame hook.
            if ((entry & 0x10) != 0) ctx.table[slot].state = voruziz_lightning_state::kStriking;
            voruziz_lightning_update(ctx, slot);
            voruziz_lightning_frame_hook(ctx, slot);
            return;
        case PvarsKind::VoruzizBolt:
            // In any of its states now and then, its anchor key, timers,
            // roots and flash words taken from the fuzzed block, then its
            // record's hooks.
            if ((entry & 0x10) != 0) ctx.table[slot].state = static_cast<uint8_t>((entry >> 5) % 4);
            voruziz_bolt_hazard_update(ctx, slot);
            voruziz_bolt_hazard_frame_hook(ctx, slot);
            (void)voruziz_bolt_hazard_fx(ctx.table, ctx.game, slot);
            return;
        case PvarsKind::Hints: rozozuz_hints_update(ctx, slot); return;
        case PvarsKind::VazeraHelp: vazera_help_update(ctx, slot); return;
        case PvarsKind::PathEnemy: path_enemy_update(ctx, slot); return;
        case PvarsKind::PathEnemyShot: path_enemy_shot_update(ctx, slot); return;
        case PvarsKind::RavaziTrooperShot: ravazi_trooper_shot_update(ctx, slot); return;
        case PvarsKind::GunshipShot: gunship_shot_update(ctx, slot); return;
        case PvarsKind::Gadgetbot:
            // The bot's routines, on the block its update grows each tick.
            pvar_extend(ctx.table, slot, gadgetbot_pvar::kBlock);
            gadgetbot_track_region(ctx, slot);
            (void)gadgetbot_steer_point(ctx, slot, ctx.hero.position);
            if ((entry & 1) != 0) gadgetbot_assign_targets(ctx);
            if ((entry & 2) != 0) (void)gadgetbot_spark_burst(ctx, ctx.table[slot].position, {});
            gadgetbot_glow_update(ctx, slot);
            (void)gadgetbot_glow_items(ctx.table, ctx.game, slot, (entry & 4) != 0);
            // Then its whole tick in one of its states.
            ctx.table[slot].state = static_cast<uint8_t>(entry % 10);
            ririz_gadgetbot_update(ctx, slot);
            return;
        case PvarsKind::GadgetBubble: {
            gadgetbot_bubble_update(ctx, slot);
            const BubbleMesh mesh = pvars_bubble_mesh(entry);
            (void)gadgetbot_bubble_batch(ctx.table, slot, &mesh);
            return;
        }
        case PvarsKind::GadgetMarker: gadgetbot_marker_update(ctx, slot); return;
        case PvarsKind::PackBiter: pack_biter_update(ctx, slot); return;
        case PvarsKind::DodivBrawler: dodiv_brawler_update(ctx, slot); return;
        case PvarsKind::DadurudeBiter: dadurude_biter_update(ctx, slot); return;
        case PvarsKind::SwampBeast:
            // The beast (now and then put into any of its states), then its
            // effects on the block it leaves: the tongue (out or withdrawn by
            // the entry), the scheduled steps and the draws.
            if ((entry & 12) == 12) ctx.table[slot].state = static_cast<uint8_t>(((entry >> 4) + (entry & 3)) % 17);
            // Now and then the tongue shot out at once, with either blend base.
            if ((entry & 12) == 8 && ctx.table[slot].pvars.size() >= kSwampBeastBlock)
                beast_tongue_start(ctx, slot, (entry & 16) != 0 ? 20 : 15);
            zezadu_beast_update(ctx, slot);
            if (slot >= ctx.table.size() || ctx.table[slot].state >= moby_state::kRemovedStatic) return;
            if ((entry & 1) != 0) (void)zezadu_beast_fx_tongue_step(ctx, slot, ctx.table[slot].position);
            if ((entry & 2) != 0) zezadu_beast_fx_tongue_reset(ctx, slot);
            zezadu_beast_fx_frame_hook(ctx, beast_fx_hook::kFireLine, slot);
            zezadu_beast_fx_frame_hook(ctx, beast_fx_hook::kBeam, slot);
            for (uint16_t index = 519; index <= 523; ++index) (void)unit_fx_hooks_b(ctx.table, ctx.game, index, slot);
            return;
        case PvarsKind::SwampGlob: zezadu_beast_fx_update(ctx, slot); return;
        case PvarsKind::SwampRing: zezadu_beast_fx_ring_update(ctx, slot); return;
        case PvarsKind::RavaziTrooper: ravazi_trooper_update(ctx, slot); return;
        case PvarsKind::DedazaGunner: dedaza_gunner_update(ctx, slot); return;
        case PvarsKind::VizodShip:
            vizod_ship_update(ctx, slot);
            (void)vizod_ship_beam_fx(ctx.table, slot);
            return;
        case PvarsKind::VizodShipShield: vizod_ship_shield_update(ctx, slot); return;
        case PvarsKind::VizodShipPieces: vizod_ship_pieces_update(ctx, slot); return;
        case PvarsKind::VizodShipMine: vizod_ship_mine_update(ctx, slot); return;
        case PvarsKind::VizodShipMissile: vizod_ship_parts_update(ctx, slot); return;
        case PvarsKind::ShipMissile: ship_missile_update(ctx, slot); return;
        case PvarsKind::Amoeboid: amoeboid_update(ctx, slot); return;
        case PvarsKind::GunshipWreck: gunship::wreck_smoke_update(ctx, slot); return;
        case PvarsKind::GunshipChunk: gunship::debris_chunk_update(ctx, slot); return;
        case PvarsKind::Critter: critter_update(ctx, slot); return;
        case PvarsKind::TalkingNpc: talking_npc_update(ctx, slot); return;
        case PvarsKind::RavaziHound: ravazi_hound_update(ctx, slot); return;
        case PvarsKind::RavaziTrain: ravazi_train_update(ctx, slot); return;
        case PvarsKind::HoverShip: hover_ship_update(ctx, slot); return;
        case PvarsKind::HoverShipSweep: hover_ship_sweep_update(ctx, slot); return;
        case PvarsKind::RavaziLayer: ravazi_layer_update(ctx, slot); return;
        case PvarsKind::RavaziLayerMine: layer_mine_update(ctx, slot); return;
        case PvarsKind::PathSpawner: path_spawner_update(ctx, slot); return;
        case PvarsKind::PathRider: path_rider_update(ctx, slot); return;
        case PvarsKind::FloorSwitch: floor_switch_update(ctx, slot); return;
        case PvarsKind::RavaziMover: ravazi_mover_update(ctx, slot); return;
        case PvarsKind::DedazaFlock: dedaza_flock_update(ctx, slot); return;
        case PvarsKind::RidingFloat: riding_floats_update(ctx, slot); return;
        case PvarsKind::SplineFlyer: zurorad_flyer_update(ctx, slot); return;
        case PvarsKind::DedazaDockFlyer: dedaza_dock_flyer_update(ctx, slot); return;
        case PvarsKind::CrankHolder: return;  // its value is the input's and the crank's
        case PvarsKind::DedazaCrank: dedaza_crank_update(ctx, slot); return;
        case PvarsKind::DedazaFloat: dedaza_float_update(ctx, slot); return;
        case PvarsKind::Riser: riser_update(ctx, slot); return;
        case PvarsKind::PathSlider: path_slider_update(ctx, slot); return;
        case PvarsKind::ZuroradRunner:
            // Now and then put into one of its states (or an idle one) first.
            if ((entry & 12) == 12) ctx.table[slot].state = static_cast<uint8_t>((entry >> 4) % 10);
            zurorad_runner_update(ctx, slot);
            return;
        case PvarsKind::BoltThrower:
            if ((entry & 12) == 12) ctx.table[slot].state = static_cast<uint8_t>((entry >> 4) % 6);
            bolt_thrower_update(ctx, slot);
            return;
        case PvarsKind::ThrowerBolt: thrower_bolt_update(ctx, slot); return;
        // Now and then put into one of their states (or a removed one) first.
        case PvarsKind::SwampMineConveyor:
            if ((entry & 12) == 12) ctx.table[slot].state = static_cast<uint8_t>((entry >> 4) % 2);
            zezadu_mines_update(ctx, slot);
            return;
        case PvarsKind::SwampConveyorMine:
            if ((entry & 12) == 12) ctx.table[slot].state = static_cast<uint8_t>((entry >> 4) % 5);
            conveyor_mine_update(ctx, slot);
            return;
        case PvarsKind::SwampHunterMine:
            if ((entry & 12) == 12) ctx.table[slot].state = static_cast<uint8_t>((entry >> 4) % 5);
            hunter_mine_update(ctx, slot);
            return;
        case PvarsKind::ZezaduSequence: zezadu_sequence_update(ctx, slot); return;
        case PvarsKind::ShellLauncher: shell_launcher_update(ctx, slot); return;
        case PvarsKind::LauncherShell: launcher_shell_update(ctx, slot); return;
        case PvarsKind::DedazaBrawler: dedaza_brawler_update(ctx, slot); return;
        case PvarsKind::ZuroradFerry: zurorad_ferry_update(ctx, slot); return;
        case PvarsKind::SwampMover1128:
        case PvarsKind::SwampMover104:
        case PvarsKind::SwampMover1063:
            if ((entry & 12) == 12) ctx.table[slot].state = static_cast<uint8_t>((entry >> 4) % 6);
            if (kind == PvarsKind::SwampMover1128) mover_1128_update(ctx, slot);
            else if (kind == PvarsKind::SwampMover104) mover_104_update(ctx, slot);
            else mover_1063_update(ctx, slot);
            return;
        case PvarsKind::Lift467: lift_467_update(ctx, slot); return;
        case PvarsKind::SwampSwing:
            if ((entry & 12) == 12) ctx.table[slot].state = static_cast<uint8_t>((entry >> 4) % 5);
            swing_1133_update(ctx, slot);
            return;
        case PvarsKind::ClassSwitch529: class_switch_529_update(ctx, slot); return;
        case PvarsKind::SinkingFloat:
            if ((entry & 12) == 12) ctx.table[slot].state = static_cast<uint8_t>((entry >> 4) % 4);
            sinking_float_update(ctx, slot);
            return;
        case PvarsKind::BeamBreakable: breakable_1113_update(ctx, slot); return;
        case PvarsKind::SceneSparks1789: scene_sparks_1789_update(ctx, slot); return;
        case PvarsKind::SceneSparks1552: scene_sparks_1552_update(ctx, slot); return;
        case PvarsKind::AmmoSupply:
            if ((entry & 12) == 12) ctx.table[slot].state = static_cast<uint8_t>((entry >> 4) % 3);
            ammo_supply_update(ctx, slot);
            return;
        // The riding and fading states are set by whoever places the mine.
        case PvarsKind::GrindMine:
            if ((entry & 12) == 12) ctx.table[slot].state = static_cast<uint8_t>((entry >> 4) % 5);
            grind_mine_update(ctx, slot);
            return;
        case PvarsKind::ZuroradEmitter: zurorad_emitter_update(ctx, slot); return;
        case PvarsKind::ZuroradHelp: zurorad_help_update(ctx, slot); return;
        // The flame's frame hook and draw list follow its update, as the next
        // moby run and the effect drawing would run them.
        case PvarsKind::ZuroradFlame:
            zurorad_flame_update(ctx, slot);
            zurorad_flame_frame_hook(ctx, slot);
            (void)zurorad_flame_draw_hook(ctx.table, ctx.game, slot);
            return;
        // The weather's state and its console globals come from the input.
        case PvarsKind::WeatherFall:
            if ((entry & 12) == 12) ctx.table[slot].state = static_cast<uint8_t>((entry >> 4) % 3);
            weather_fall_update(ctx, slot);
            return;
        case PvarsKind::ZuroradSwingArm: zurorad_swing_arm_update(ctx, slot); return;
        case PvarsKind::ZuroradSceneMotion: zurorad_scene_motion_fx_update(ctx, slot); return;
        case PvarsKind::ZuroradParticleRing: falling_particle_ring_update(ctx, slot); return;
        case PvarsKind::ZuroradParticleRow: zurorad_particle_row_update(ctx, slot); return;
        case PvarsKind::PackHunter:
            // Now and then put into one of its states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 20);
            pack_hunter_update(ctx, slot);
            return;
        case PvarsKind::TrailRider:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            ctx.game.trail_length_switch = static_cast<uint8_t>(entry & 4);
            rorive_trail_rider_update(ctx, slot);
            return;
        case PvarsKind::RoriveRacer: {
            // The racer runs only while the hero rides the board: half the
            // ticks ride.
            const uint32_t kind = ctx.hero.state_kind;
            if ((entry & 1u) != 0) ctx.hero.state_kind = kRoriveRacerRideKind;
            rorive_racer_update(ctx, slot);
            ctx.hero.state_kind = kind;
            return;
        }
        case PvarsKind::Breather:
            // Now and then put into one of its states first (12 and 13 come
            // from other code).
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 17);
            rorive_breather_update(ctx, slot);
            return;
        // Their later states are set by the dialog and the scenes.
        case PvarsKind::ZuroradTalker1130:
            if ((entry & 12) == 12) ctx.table[slot].state = static_cast<uint8_t>((entry >> 4) % 4);
            talker_1130_update(ctx, slot);
            return;
        case PvarsKind::ZuroradTalker1144:
            if ((entry & 12) == 12) ctx.table[slot].state = static_cast<uint8_t>((entry >> 4) % 3);
            talker_1144_update(ctx, slot);
            return;
        case PvarsKind::ZuroradTalker1283:
            if ((entry & 12) == 12) ctx.table[slot].state = static_cast<uint8_t>((entry >> 4) % 6);
            talker_1283_update(ctx, slot);
            return;
        case PvarsKind::VazeraTrader:
            if ((entry & 12) == 12) ctx.table[slot].state = static_cast<uint8_t>((entry >> 4) % 6);
            zezadu_small_update(ctx, slot);
            return;
        case PvarsKind::RoriveFlameTank: rorive_flame_tank_update(ctx, slot); return;
        case PvarsKind::RirizControlLift:
            // Now and then put into one of its states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 11);
            control_lift_update(ctx, slot);
            return;
        case PvarsKind::RirizCrawlerNest:
            // Now and then put into one of its states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 5);
            crawler_nest_update(ctx, slot);
            return;
        case PvarsKind::RoriveSlideDoor:
            // Now and then put into one of its states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 6);
            rorive_slide_door_update(ctx, slot);
            return;
        case PvarsKind::RoriveSwingDoor:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            rorive_swing_door_update(ctx, slot);
            return;
        case PvarsKind::RirizRingDoor:
            // Now and then put into one of its states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 11);
            ring_door_update(ctx, slot);
            return;
        case PvarsKind::RoriveHydroPad:
            // Now and then the hero stands on it, in a use pose or not.
            if ((entry & 3) == 3) {
                HeroRecord& hero = ctx.hero;
                const uint64_t kind = hero.ground_hit_kind, on = hero.ground_hit_moby;
                const uint32_t pose = hero.state_kind;
                hero.ground_hit_kind = 1;
                hero.ground_hit_moby = slot;
                hero.state_kind = (entry & 4) != 0 ? kHydroPadUseKind : 1;
                rorive_hydro_pad_update(ctx, slot);
                hero.ground_hit_kind = kind;
                hero.ground_hit_moby = on;
                hero.state_kind = pose;
                return;
            }
            rorive_hydro_pad_update(ctx, slot);
            return;
        case PvarsKind::RoriveHoverboard:
            // Now and then put into a state (or past them), its signal byte
            // set, or the hero in one of the board kinds first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            if ((entry & 12) == 12) ctx.table[slot].scene_state = static_cast<uint8_t>(entry >> 4);
            {
                const uint32_t kind = ctx.hero.state_kind;
                if ((entry & 48) == 48) ctx.hero.state_kind = 21 + (entry >> 6) % 2;
                rorive_hoverboard_update(ctx, slot);
                ctx.hero.state_kind = kind;
            }
            return;
        case PvarsKind::RoriveBoardSparkle:
            // Now and then with the hero riding for its tick.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            {
                const uint32_t kind = ctx.hero.state_kind;
                if ((entry & 12) == 12) ctx.hero.state_kind = 22;
                rorive_board_sparkle_update(ctx, slot);
                ctx.hero.state_kind = kind;
            }
            return;
        case PvarsKind::RirizFoldingStructure:
            // Now and then put into one of its states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 8);
            folding_structure_update(ctx, slot);
            return;
        case PvarsKind::RirizSceneNpc:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 7);
            scene_npc_update(ctx, slot);
            return;
        case PvarsKind::RirizPlumeJet:
            // Now and then put into one of its states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 5);
            plume_jet_update(ctx, slot);
            return;
        // Their later states are set by the dialog; the warp talker's signal
        // by other mobys.
        case PvarsKind::RoriveTalker919:
            if ((entry & 12) == 12) ctx.table[slot].state = static_cast<uint8_t>((entry >> 4) % 3);
            cinematic_talker_update(ctx, slot);
            return;
        case PvarsKind::RoriveTalker925:
            if ((entry & 12) == 12) ctx.table[slot].state = static_cast<uint8_t>((entry >> 4) % 3);
            gift_talker_update(ctx, slot);
            return;
        case PvarsKind::RoriveTalker918:
            if ((entry & 12) == 12) ctx.table[slot].state = static_cast<uint8_t>((entry >> 4) % 5);
            if ((entry & 3) == 3) ctx.table[slot].scene_state = static_cast<uint8_t>((entry >> 2) % 5);
            warp_talker_update(ctx, slot);
            return;
        case PvarsKind::RoriveBoardBoost:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            board_boost_update(ctx, slot);
            return;
        case PvarsKind::RirizBarrier:
            // Now and then put into one of its states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 5);
            ririz_barrier_update(ctx, slot);
            return;
        case PvarsKind::RirizCurtain:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 6);
            beam_curtain_update(ctx, slot);
            return;
        case PvarsKind::RirizGlassPane:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 7);
            ririz_glass_pane_update(ctx, slot);
            return;
        case PvarsKind::RoriveLiftPad:
            // Now and then put into one of its states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 9);
            rorive_lift_pad_update(ctx, slot);
            return;
        case PvarsKind::RoriveJetPlatform:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 6);
            jet_platform_update(ctx, slot);
            return;
        case PvarsKind::RirizOrbPedestal:
            // Now and then put into one of its states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            orb_pedestal_update(ctx, slot);
            return;
        case PvarsKind::RirizOrb:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            orb_update(ctx, slot);
            return;
        case PvarsKind::RirizSparkJet:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 6);
            spark_jet_update(ctx, slot);
            return;
        case PvarsKind::ZidediDestructible:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            zidedi_destructible_update(ctx, slot);
            return;
        case PvarsKind::RirizOpeningPair:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 6);
            if ((entry & 12) == 12) ctx.table[slot].scene_state = static_cast<uint8_t>((entry >> 4) % 3);
            opening_pair_update(ctx, slot);
            return;
        case PvarsKind::RoriveRockingPlatform:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            rorive_rocking_platform_update(ctx, slot);
            return;
        case PvarsKind::RoriveCarriedProp:
            // Now and then a parent row from the input, the table's end or none.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            if ((entry & 12) == 12 && ctx.table[slot].pvars.size() >= carried_prop_pvar::kBlock)
                pvar_write_u32(ctx.table, slot, carried_prop_pvar::kParent,
                               (entry >> 4) == 15 ? static_cast<uint32_t>(ctx.table.size())
                                                  : static_cast<uint32_t>(int32_t(entry >> 4) - 2));
            rorive_carried_prop_update(ctx, slot);
            return;
        case PvarsKind::RoriveBurstCover:
            if ((entry & 7) == 7) ctx.table[slot].scene_state = static_cast<uint8_t>(entry >> 3);
            rorive_burst_cover_update(ctx, slot);
            return;
        case PvarsKind::RoriveWaterSpout:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            water_spout_update(ctx, slot);
            return;
        case PvarsKind::RoriveWaterZone:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            rorive_water_zone_update(ctx, slot);
            return;
        case PvarsKind::RoriveSceneProp: rorive_scene_prop_update(ctx, slot); return;
        case PvarsKind::RoriveBobbingProp:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            bobbing_prop_update(ctx, slot);
            return;
        case PvarsKind::RoriveSceneFx:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            rorive_scene_fx_update(ctx, slot);
            return;
        case PvarsKind::RirizSwingGate:
            // Now and then put into one of its states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 5);
            swing_gate_update(ctx, slot);
            return;
        case PvarsKind::RirizSceneFx:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            ririz_scene_fx_update(ctx, slot);
            return;
        case PvarsKind::RoriveHelp: rorive_help_update(ctx, slot); return;
        case PvarsKind::RirizHelp: ririz_help_update(ctx, slot); return;
        case PvarsKind::RirizHazardZone: ririz_hazard_zone_update(ctx, slot); return;
        case PvarsKind::RirizFloater:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            ririz_floater_update(ctx, slot);
            return;
        case PvarsKind::RirizSlider:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            ririz_slider_update(ctx, slot);
            return;
        case PvarsKind::RoriveHingedGate:
            // Now and then put into one of its states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 9);
            rorive_hinged_gate_update(ctx, slot);
            return;
        case PvarsKind::VuduzaBoss:
            // Now and then in one of its states, or past them.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 32);
            vuduza_boss_update(ctx, slot);
            return;
        case PvarsKind::VuduzaBossAttacks:
            // In the hub or one of its attacks, now and then at a stage past
            // the table or with its timers, groups and references the entry's.
            ctx.table[slot].state = static_cast<uint8_t>(12 + entry % 9);
            if (ctx.table[slot].pvars.size() >= vuduza_boss_pvar::kBlock && (entry & 0x10) != 0) {
                namespace vba = vuduza_boss_attack_pvar;
                pvar_write_u32(ctx.table, slot, vba::kStage, (entry >> 5) % 8);
                for (const uint64_t at : {vba::kTimerA, vba::kTimerB, vba::kTimerC})
                    pvar_write_u32(ctx.table, slot, at, (entry & 0x20) != 0 ? 0xFFFFFFFFu : entry % 40u);
                for (const uint64_t at : {vba::kOrbGroup, vba::kMineGroup, vba::kDroneGroup, vba::kDiveCuboid,
                                          vba::kAuraRef, vba::kBeamRef})
                    pvar_write_u32(ctx.table, slot, at, (entry & 0x40) != 0 ? 0x80u + entry : entry % 4u);
            }
            vuduza_boss_update(ctx, slot);
            return;
        case PvarsKind::VuduzaBossEnding:
            // In the defeat or the ending, at one of its steps or past them,
            // its pylon group, countdown row and finale cuboid the block's.
            ctx.table[slot].state = static_cast<uint8_t>(26 + (entry & 1));
            if (ctx.table[slot].pvars.size() >= vuduza_boss_pvar::kBlock && (entry & 2) != 0)
                pvar_write_u32(ctx.table, slot, vuduza_boss_pvar::kStage, 6 + (entry >> 2) % 7);
            vuduza_boss_update(ctx, slot);
            return;
        case PvarsKind::VuduzaBossIntro:
            // In one of the intro, travel and approach states, its stage
            // (past the five as well) and its timer words the block's.
            ctx.table[slot].state = static_cast<uint8_t>((entry >> 1) % 12);
            if (ctx.table[slot].state == 6) ctx.table[slot].state = 21;
            if (ctx.table[slot].pvars.size() >= vuduza_boss_pvar::kBlock && (entry & 1) != 0)
                pvar_write_u32(ctx.table, slot, vuduza_boss_pvar::kStage, static_cast<uint32_t>((entry >> 5) % 9) - 1u);
            vuduza_boss_update(ctx, slot);
            return;
        case PvarsKind::VuduzaAura: vuduza_shots_aura_update(ctx, slot); return;
        case PvarsKind::VuduzaLob: vuduza_shots_lob_update(ctx, slot); return;
        case PvarsKind::VuduzaRing:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 5);
            vuduza_shots_ring_update(ctx, slot);
            return;
        case PvarsKind::VuduzaFlash:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            vuduza_shots_flash_update(ctx, slot);
            return;
        case PvarsKind::VuduzaBeam:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            vuduza_shots_beam_update(ctx, slot);
            return;
        case PvarsKind::VuduzaOrb:
            // Now and then in one of its states, or past them.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 10);
            vuduza_orb_update(ctx, slot);
            return;
        case PvarsKind::VuduzaMine:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 7);
            vuduza_mine_update(ctx, slot);
            return;
        case PvarsKind::VuduzaDrones:
            // Now and then in one of its states (or past them), its ring
            // index and count from the block, now and then the level flow's
            // scene 3; then the group's glows and trails.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 6);
            if ((entry & 0x30) == 0x30 && ctx.table[slot].pvars.size() >= vuduza_drone_pvar::kBlock)
                pvar_write_u16(ctx.table, slot, vuduza_drone_pvar::kTrailCount,
                               static_cast<uint16_t>(0x8000u | entry));
            {
                const uint32_t mode = ctx.game.flow_mode;
                const std::optional<PendingScene> scene = ctx.game.pending_scene;
                if ((entry & 0xC0) == 0xC0) {
                    ctx.game.flow_mode = 2;
                    ctx.game.pending_scene = PendingScene{{}, 3, 0};
                }
                vuduza_drones_update(ctx, slot);
                ctx.game.flow_mode = mode;
                ctx.game.pending_scene = scene;
            }
            (void)unit_fx_hooks_a(ctx.table, ctx.game, 126, slot);
            (void)unit_fx_hooks_b2(ctx.table, ctx.game, 127, slot);
            return;
        case PvarsKind::FleetMine:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            fleet_mine_update(ctx, slot);
            return;
        case PvarsKind::FleetExhaust:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            fleet_exhaust_update(ctx, slot);
            return;
        case PvarsKind::FleetHeroShip:
            // Now and then in one of its states (or past them) first, the
            // ship status block naming it on half of those ticks.
            if ((entry & 3) == 3) {
                ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 11);
                ctx.game.ship_status.active = (entry >> 6) & 1;
                ctx.game.ship_status.ship_row = slot;
            }
            fleet_hero_ship_update(ctx, slot);
            return;
        case PvarsKind::RoriveRiser:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 5);
            rorive_riser_update(ctx, slot);
            return;
        case PvarsKind::RoriveSearchlight:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            rorive_searchlight_update(ctx, slot);
            return;
        case PvarsKind::ShipFighter:
            // Now and then put into one of its states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 8);
            ship_fighter_update(ctx, slot);
            return;
        case PvarsKind::ConvoyHead:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            dadurude_convoy_update(ctx, slot);
            return;
        case PvarsKind::ConvoyCar:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            convoy_car_update(ctx, slot);
            return;
        case PvarsKind::ConvoySludge:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            convoy_sludge_update(ctx, slot);
            return;
        case PvarsKind::DodivDrone:
            // Now and then put into one of its states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 10);
            dodiv_drone_update(ctx, slot);
            return;
        case PvarsKind::DodivDroneShot:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            dodiv_drone_shot_update(ctx, slot);
            return;
        case PvarsKind::DodivNestCreature:
            // Now and then put into one of its states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 13);
            dodiv_creature_hover_update(ctx, slot);
            return;
        case PvarsKind::DodivSwooper:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 15);
            dodiv_creature_swoop_update(ctx, slot);
            return;
        case PvarsKind::DadurudeThrower:
            // Now and then put into one of its states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 10);
            dadurude_thrower_creature_update(ctx, slot);
            return;
        case PvarsKind::DadurudeThrowerOrb:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            dadurude_thrower_orb_update(ctx, slot);
            return;
        case PvarsKind::RererTurret:
            // Any state of its machine, and its HUD over whatever block it has.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 9);
            rerer_turret_update(ctx, slot);
            if ((entry & 4) != 0) rerer_turret_hud(ctx, slot);
            return;
        case PvarsKind::RererTurretShell: turret_shell_update(ctx, slot); return;
        case PvarsKind::RaroviGuard:
            // Now and then put into one of its states (or past them), the
            // hero in the disguise or walking to a point for its tick.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 25);
            {
                const uint8_t body = ctx.hero.active_body;
                const uint32_t state = ctx.hero.state;
                if ((entry & 12) == 12) ctx.hero.active_body = 3;
                if ((entry & 48) == 48) ctx.hero.state = (entry & 64) != 0 ? 89 : 101;
                rarovi_guard_update(ctx, slot);
                ctx.hero.active_body = body;
                ctx.hero.state = state;
            }
            return;
        case PvarsKind::RaroviGuardShot: rarovi_guard_shot_update(ctx, slot); return;
        case PvarsKind::RaroviAlarm:
            // Now and then put into one of its states (or past them), frozen
            // or with the hero walking to a point for its tick.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 12);
            {
                const uint32_t mode = ctx.game.flow_mode;
                const uint32_t state = ctx.hero.state;
                if ((entry & 12) == 12) ctx.game.flow_mode = 2;
                if ((entry & 48) == 48) ctx.hero.state = 101;
                rarovi_alarm_spawner_update(ctx, slot);
                ctx.game.flow_mode = mode;
                ctx.hero.state = state;
            }
            return;
        case PvarsKind::ZaduvoMeteors:
            // Now and then an impact under way, or a sky meteor.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 13);
            if ((entry & 12) == 12) ctx.table[slot].scene_state = 1;
            zaduvo_meteors_update(ctx, slot);
            return;
        case PvarsKind::ZaduvoMeteorDebris: zaduvo_meteors_debris_update(ctx, slot); return;
        case PvarsKind::RererPlatform:
            // Now and then put into one of its states (or past them) first,
            // the outside ones (pauses, rising, tumbling) among them.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 11);
            rerer_platform_update(ctx, slot);
            return;
        case PvarsKind::ZaduvoRaft:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 5);
            zaduvo_raft_update(ctx, slot);
            return;
        case PvarsKind::ZaduvoFloat: zaduvo_floats_update(ctx, slot); return;
        case PvarsKind::ZaduvoSunkenFloat:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            zaduvo_floats_sunken_update(ctx, slot);
            return;
        case PvarsKind::DodivCurtain:
            // Now and then put into one of its states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 5);
            dodiv_curtain_update(ctx, slot);
            return;
        case PvarsKind::DodivCurtainSheet:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            dodiv_curtain_sheet_update(ctx, slot);
            return;
        case PvarsKind::DodivCurtainStrands:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            dodiv_curtain_strands_update(ctx, slot);
            return;
        case PvarsKind::DodivVent:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 5);
            dodiv_vent_emitter_update(ctx, slot);
            return;
        case PvarsKind::DadurudeCarrier:
            // Now and then put into one of its states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 10);
            dadurude_thrower_carrier_update(ctx, slot);
            return;
        case PvarsKind::ZaduvoBombFlyer:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 10);
            zaduvo_bomb_flyer_update(ctx, slot);
            return;
        case PvarsKind::ZaduvoHazardBeam: zaduvo_hazard_beam_update(ctx, slot); return;
        case PvarsKind::DadurudeTransporter: dadurude_transporter_update(ctx, slot); return;
        case PvarsKind::GiantMissile: giant_missile_update(ctx, slot); return;
        case PvarsKind::GiantShockwave: giant_shockwave_update(ctx, slot); return;
        case PvarsKind::GiantBeam: giant_beam_update(ctx, slot); return;
        case PvarsKind::RaroviBeamMover:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 5);
            rarovi_beam_mover_update(ctx, slot);
            (void)beam_mover_ribbon_fx(ctx.table, ctx.game, slot);
            return;
        case PvarsKind::RaroviHover:
            // Now and then put into one of its states (or past them), the
            // hero in another body than the giant for its tick.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 66);
            {
                const uint8_t body = ctx.hero.active_body;
                ctx.hero.active_body = (entry & 12) == 12 ? 0 : 2;
                rarovi_hover_update(ctx, slot);
                ctx.hero.active_body = body;
            }
            return;
        case PvarsKind::RaroviJetBot:
            // Now and then put into one of its states (or past them), the
            // hero in another body than the giant for its tick.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 66);
            {
                const uint8_t body = ctx.hero.active_body;
                ctx.hero.active_body = (entry & 12) == 12 ? 0 : 2;
                rarovi_jet_bot_update(ctx, slot);
                ctx.hero.active_body = body;
            }
            return;
        case PvarsKind::RaroviBuilding: rarovi_building_update(ctx, slot); return;
        case PvarsKind::RaroviBuildingLong: rarovi_building_154_update(ctx, slot); return;
        case PvarsKind::RaroviShipHud:
            // Its lock names an arbitrary row of any class and state.
            ship_hud_hook(ctx, slot);
            return;
        case PvarsKind::ZaduvoGunTurret:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 7);
            zaduvo_gun_turret_update(ctx, slot);
            return;
        case PvarsKind::TimedSwitch:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 10);
            timed_switch_update(ctx, slot);
            return;
        case PvarsKind::TimedSwitchLauncher:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            timed_switch_launcher_update(ctx, slot);
            return;
        case PvarsKind::TimedSwitchPod:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            timed_switch_pod_update(ctx, slot);
            return;
        case PvarsKind::DadurudeEscort:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 17);
            dadurude_escort_update(ctx, slot);
            return;
        case PvarsKind::DadurudeEscortGate:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            dadurude_escort_gate_update(ctx, slot);
            return;
        case PvarsKind::DodivSlideDoor:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 5);
            dodiv_slide_door_update(ctx, slot);
            return;
        case PvarsKind::DodivHatch:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 5);
            dodiv_hatch_update(ctx, slot);
            return;
        case PvarsKind::DodivPlate: dodiv_plate_update(ctx, slot); return;
        case PvarsKind::ZaduvoPlatform:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 7);
            zaduvo_platform_update(ctx, slot);
            return;
        case PvarsKind::ZaduvoChainLink:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 5);
            zaduvo_chain_link_update(ctx, slot);
            return;
        case PvarsKind::ZaduvoChainAnchor:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 5);
            zaduvo_chain_anchor_update(ctx, slot);
            return;
        case PvarsKind::RererGunner:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 11);
            rerer_gunner_update(ctx, slot);
            return;
        case PvarsKind::DodivGun:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 5);
            dodiv_gun_update(ctx, slot);
            return;
        case PvarsKind::DadurudeSplitGate:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            dadurude_split_gate_update(ctx, slot);
            return;
        case PvarsKind::DadurudeTiltPlatform: dadurude_tilt_platform_update(ctx, slot); return;
        case PvarsKind::DadurudeShot: dadurude_shot_update(ctx, slot); return;
        case PvarsKind::DadurudeStompPlate:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            dadurude_stomp_plate_update(ctx, slot);
            return;
        case PvarsKind::DadurudeHeightCheckpoint: dadurude_height_checkpoint_update(ctx, slot); return;
        case PvarsKind::DodivPads: dodiv_pads_update(ctx, slot); return;
        case PvarsKind::DodivSparks: dodiv_sparks_update(ctx, slot); return;
        case PvarsKind::DodivHelp:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            dodiv_help_update(ctx, slot);
            return;
        case PvarsKind::DodivJet:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            dodiv_jet_update(ctx, slot);
            return;
        case PvarsKind::VazidaZuvovuzazHost:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 6);
            if ((entry & 12) == 12) ctx.table[slot].scene_state = static_cast<uint8_t>((entry >> 4) % 4);
            vazida_zuvovuzaz_host_update(ctx, slot);
            return;
        case PvarsKind::DodivVendor:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            dodiv_vendor_update(ctx, slot);
            return;
        case PvarsKind::DodivCollectible:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 5);
            dodiv_collectible_update(ctx, slot);
            return;
        case PvarsKind::DodivGate:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 6);
            dodiv_gate_update(ctx, slot);
            return;
        case PvarsKind::DodivShimmer:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            dodiv_shimmer_update(ctx, slot);
            return;
        case PvarsKind::DodivWarpTrigger: dodiv_warp_trigger_update(ctx, slot); return;
        case PvarsKind::RererArc:
            // Now and then put into one of its states (or past them) first;
            // its draw hook reads what the tick left.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            rerer_arc_update(ctx, slot);
            if ((entry & 4) != 0) (void)rerer_arc_bolts(ctx.table, ctx.game, slot);
            return;
        case PvarsKind::RererHatchery:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 7);
            rerer_hatchery_update(ctx, slot);
            return;
        case PvarsKind::DadurudeBoat:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 7);
            dadurude_boat_update(ctx, slot);
            return;
        case PvarsKind::StraightShot:
            if ((entry & 3) == 3) ctx.table[slot].scene_state = static_cast<uint8_t>((entry >> 2) % 2);
            straight_shot_update(ctx, slot);
            return;
        case PvarsKind::ZaduvoHelp: zaduvo_help_update(ctx, slot); return;
        case PvarsKind::ZaduvoPathPlatform: zaduvo_path_platform_update(ctx, slot); return;
        case PvarsKind::ZaduvoChunk: zaduvo_chunk_update(ctx, slot); return;
        case PvarsKind::DodivBarrier: dodiv_small_barrier_update(ctx, slot); return;
        case PvarsKind::DodivSlider:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            dodiv_slider_update(ctx, slot);
            return;
        case PvarsKind::DodivPiston:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 6);
            dodiv_piston_update(ctx, slot);
            return;
        case PvarsKind::DodivProp: dodiv_small_update(ctx, slot); return;
        case PvarsKind::DodivFloat:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 5);
            dodiv_float_update(ctx, slot);
            return;
        case PvarsKind::DodivSceneFx: dodiv_scene_fx_update(ctx, slot); return;
        case PvarsKind::VuduzaTankShell: vuduza_tank_shell_update(ctx, slot); return;
        case PvarsKind::VuduzaTankTrack: vuduza_tank_track_update(ctx, slot); return;
        case PvarsKind::VuduzaTank: vuduza_tank_update(ctx, slot); return;
        case PvarsKind::VuduzaPatrolBot: vuduza_patrol_bot_update(ctx, slot); return;
        case PvarsKind::VuduzaDropship: vuduza_dropship_update(ctx, slot); return;
        case PvarsKind::VuduzaDropshipShot: vuduza_dropship_shot_update(ctx, slot); return;
        case PvarsKind::VuduzaForceField:
            // Now and then in one of its states (or past them) first; its
            // bands after the update.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            vuduza_force_field_update(ctx, slot);
            (void)vuduza_force_field_fx_hook(ctx.table, slot);
            return;
        case PvarsKind::VuduzaRails:
            // Now and then set up again (or in a state past its two).
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            vuduza_rails_update(ctx, slot);
            return;
        case PvarsKind::VuduzaGrindRail:
            // Now and then in one of its states (or past them), cut or
            // falling, with the slide's words from the stream.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 6);
            // A rubble counter between -1 and 1 (not 0) from the stream would
            // reach the one-in-trunc(counter) draw with a divisor of 0, which
            // stops the program by design; the section itself starts it at 10.
            if (ctx.table[slot].pvars.size() >= vuduza_grind_rail_pvar::kBlock) {
                const float c = creature_host::pvar_f32(ctx.table, slot, vuduza_grind_rail_pvar::kRubble);
                if (c != 0.0f && !(std::fabs(c) >= 1.0f))
                    creature_host::set_pvar_f32(ctx.table, slot, vuduza_grind_rail_pvar::kRubble, 10.0f);
            }
            vuduza_grind_rail_update(ctx, slot);
            return;
        case PvarsKind::VuduzaFan:
            // Now and then in one of its states (or past them) first; its
            // blades and hub after the update.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            vuduza_fan_update(ctx, slot);
            (void)vuduza_fan_fx_hook(ctx.table, slot);
            return;
        case PvarsKind::VuduzaFlyby:
            // Now and then started, or in one of its states (or past them),
            // with the help block busy or free and the hero held or not.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 7);
            {
                const uint32_t state = ctx.hero.state;
                const uint8_t open = ctx.game.help_state.open;
                if ((entry & 48) == 48) ctx.game.help_state.open = static_cast<uint8_t>(entry >> 6);
                ctx.hero.state = (entry & 64) != 0 ? kVuduzaFlybyHeldHero : 0;
                vuduza_flyby_update(ctx, slot);
                ctx.hero.state = state;
                ctx.game.help_state.open = open;
            }
            return;
        case PvarsKind::VuduzaSinkPad:
            // Now and then in one of its states (or past them), the hero on
            // it (or its neighbour) and the fall count set for its tick.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 7);
            {
                const uint64_t kind = ctx.hero.ground_hit_kind, on = ctx.hero.ground_hit_moby;
                if ((entry & 48) == 48) {
                    ctx.hero.ground_hit_kind = (entry >> 6) & 1;
                    ctx.hero.ground_hit_moby = slot + ((entry >> 7) & 1);
                }
                if ((entry & 12) == 12) ctx.game.console_globals[kVuduzaSinkPadFallsGlobal] = entry;
                vuduza_sink_pads_update(ctx, slot);
                ctx.hero.ground_hit_kind = kind;
                ctx.hero.ground_hit_moby = on;
            }
            return;
        case PvarsKind::VuduzaFlipProp:
            // Now and then in one of its states (or past them), flipped.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            if ((entry & 48) == 48) ctx.game.console_globals[kVuduzaFlippedGlobal] = entry >> 6;
            vuduza_flip_props_update(ctx, slot);
            return;
        case PvarsKind::VuduzaSceneSparks:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            vuduza_scene_sparks_update(ctx, slot);
            return;
        case PvarsKind::VuduzaPlatform:
            // Now and then in one of its states (or past them), its template
            // flag set.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            if ((entry & 48) == 48) ctx.table[slot].template_byte = static_cast<uint8_t>(entry >> 6);
            vuduza_platform_update(ctx, slot);
            return;
        case PvarsKind::VuduzaHiddenProp: vuduza_hidden_prop_update(ctx, slot); return;
        case PvarsKind::VuduzaFlowRequest: vuduza_flow_request_update(ctx, slot); return;
        case PvarsKind::VuduzaPylon:
            // Now and then in one of its states (or past them), and now and
            // then with the stomp landed for its tick; the links and the
            // charge words are the fuzzed block's.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            {
                const uint32_t state = ctx.hero.state;
                if ((entry & 48) == 48) ctx.hero.state = 34;
                vuduza_pylon_update(ctx, slot);
                ctx.hero.state = state;
            }
            return;
        case PvarsKind::VuduzaCountdownPad:
            // Now and then in one of its states (or past them), the hero's
            // stomp landed on it or held for its tick; its timer after.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 8);
            {
                const uint32_t state = ctx.hero.state;
                const uint64_t kind = ctx.hero.ground_hit_kind, on = ctx.hero.ground_hit_moby;
                if ((entry & 48) == 48) {
                    ctx.hero.state = (entry & 64) != 0 ? 114 : 34;
                    ctx.hero.ground_hit_kind = 1;
                    ctx.hero.ground_hit_moby = slot;
                }
                vuduza_countdown_pad_update(ctx, slot);
                ctx.hero.state = state;
                ctx.hero.ground_hit_kind = kind;
                ctx.hero.ground_hit_moby = on;
            }
            vuduza_countdown_pad_timer_hook(ctx, slot);
            return;
        case PvarsKind::RaroviShockPool:
            // Now and then in one of its states (or past them), the hero in
            // the water or hanging from a ledge for its tick.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 5);
            {
                const uint32_t state = ctx.hero.state;
                if ((entry & 48) == 48) ctx.hero.state = (entry & 64) != 0 ? 24 : 117;
                rarovi_shock_pool_update(ctx, slot);
                ctx.hero.state = state;
            }
            (void)shock_pool_bolt_fx(ctx.game);
            return;
        case PvarsKind::RirizBotPad:
            // Now and then in one of its states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            ririz_bot_pad_update(ctx, slot);
            return;
        case PvarsKind::DodivMortar:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            dodiv_mortar_update(ctx, slot);
            return;
        case PvarsKind::DodivBomb:
            // Now and then in one of its states (or past them), or with a
            // pending damage row of the table.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 5);
            if ((entry & 12) == 12) ctx.table[slot].damage_slot = static_cast<uint8_t>(entry >> 2);
            dodiv_bomb_update(ctx, slot);
            return;
        case PvarsKind::DodivSpark:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            dodiv_spark_update(ctx, slot);
            return;
        case PvarsKind::DodivEmber: dodiv_ember_update(ctx, slot); return;
        case PvarsKind::DodivVentMine:
            // Now and then in one of its states (or past them), or with a
            // pending damage row of the table.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            if ((entry & 12) == 12) ctx.table[slot].damage_slot = static_cast<uint8_t>(entry >> 2);
            dodiv_vent_mine_update(ctx, slot);
            return;
        case PvarsKind::FlyingBiter:
            // Now and then in one of its states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 20);
            flying_biter_update(ctx, slot);
            return;
        case PvarsKind::RingBeast:
            // Now and then in one of its states (or past them) first; its
            // ring's two hooks after the update.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 18);
            zidedi_ring_beast_update(ctx, slot);
            if (ctx.table[slot].state < moby_state::kDormant) {
                ring_beast_ring_frame_hook(ctx, slot);
                (void)ring_beast_ring_fx(ctx.table, ctx.game, slot);
            }
            return;
        case PvarsKind::VoruzizPad:
            // Now and then waiting or pressed first; its path and mark words
            // taken from the fuzzed block.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            voruziz_small_pad_update(ctx, slot);
            return;
        case PvarsKind::VoruzizMine:
            // Now and then drifting before its set-up; its path and cursor
            // taken from the fuzzed block.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            voruziz_small_update(ctx, slot);
            return;
        case PvarsKind::VoruzizTiltPad: voruziz_small_tilt_update(ctx, slot); return;
        case PvarsKind::VoruzizCuedProp:
            // Any of its states now and then, on camera class 20 by the entry.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 9);
            {
                const uint32_t camera = ctx.camera_mode;
                ctx.camera_mode = (entry & 4) != 0 ? 20 : 0;
                voruziz_cued_prop_update(ctx, slot);
                ctx.camera_mode = camera;
            }
            return;
        case PvarsKind::VoruzizLift:
            // Now and then waiting or rising first; its group, trigger and
            // countdown taken from the fuzzed block.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            voruziz_group_lift_update(ctx, slot);
            return;
        case PvarsKind::VoruzizWatcher: voruziz_group_watch_update(ctx, slot); return;
        case PvarsKind::VoruzizPlatform: voruziz_platform_update(ctx, slot); return;
        case PvarsKind::VoruzizBiterShot: voruziz_biter_shot_update(ctx, slot); return;
        case PvarsKind::VoruzizTowerSegment:
            // Now and then set to 2 as the folded tower does.
            if ((entry & 3) == 3) ctx.table[slot].state = 2;
            voruziz_tower_segment_update(ctx, slot);
            return;
        case PvarsKind::VoruzizTower:
            // Now and then flipping or swinging first; its links, step and
            // timer taken from the fuzzed block.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 5);
            voruziz_tower_update(ctx, slot);
            return;
        case PvarsKind::VoruzizCarrier:
        case PvarsKind::VoruzizPatrol:
        case PvarsKind::VoruzizPayload:
            // Now and then in one of its states (or past them) first, on
            // camera class 19 by the entry; its path, links, groups and
            // countdowns taken from the fuzzed block.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 5);
            {
                const uint32_t camera = ctx.camera_mode;
                ctx.camera_mode = (entry & 4) != 0 ? 19 : 0;
                if (kind == PvarsKind::VoruzizCarrier) voruziz_carrier_update(ctx, slot);
                else if (kind == PvarsKind::VoruzizPatrol) voruziz_carrier_patrol_update(ctx, slot);
                else voruziz_carrier_payload_update(ctx, slot);
                ctx.camera_mode = camera;
            }
            return;
        case PvarsKind::VoruzizRibbons:
            // Now and then restarted or past its states first; its rails,
            // kill zone, phases and chains taken from the fuzzed block; then
            // its record's hooks.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            voruziz_ribbons_update(ctx, slot);
            voruziz_ribbons_frame_hook(ctx, slot);
            (void)voruziz_ribbons_fx_hook(ctx.table, slot);
            return;
        case PvarsKind::VoruzizWind:
            // Now and then restarted first; its cuboids, ramp, decay and
            // motes taken from the fuzzed block; then its record's hooks.
            if ((entry & 3) == 3) ctx.table[slot].state = 0;
            voruziz_wind_update(ctx, slot);
            voruziz_wind_frame_hook(ctx, slot);
            (void)voruziz_wind_fx_hook(ctx.table, slot);
            return;
        case PvarsKind::RaroviBombDropper:
        case PvarsKind::RaroviBomb:
            // Now and then in one of its states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            if (kind == PvarsKind::RaroviBomb) rarovi_bomb_update(ctx, slot);
            else rarovi_bomb_dropper_update(ctx, slot);
            return;
        case PvarsKind::RaroviSceneFx: rarovi_scene_fx_update(ctx, slot); return;
        case PvarsKind::RaroviSparkArm:
            // Now and then in one of its states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 8);
            rarovi_spark_arm_update(ctx, slot);
            return;
        case PvarsKind::RaroviTimedPanel:
            // Now and then in one of its states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 6);
            rarovi_timed_panel_update(ctx, slot);
            return;
        case PvarsKind::VazidaChaser:
            // Now and then in one of its states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 10);
            vazida_chaser_update(ctx, slot);
            return;
        case PvarsKind::VazidaArena:
            // Now and then in one of its states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 8);
            vazida_arena_update(ctx, slot);
            return;
        case PvarsKind::VazidaSlideBlock:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            vazida_slide_block_update(ctx, slot);
            return;
        case PvarsKind::VazidaConveyor:
            // Now and then in one of its states (or past them) first; both
            // passes of its belt after the update.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            vazida_conveyor_update(ctx, slot);
            (void)vazida_conveyor_draw(ctx.table, ctx.game, slot, false);
            (void)vazida_conveyor_draw(ctx.table, ctx.game, slot, true);
            return;
        case PvarsKind::VazidaFieldEmitter:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            vazida_field_emitter_update(ctx, slot);
            return;
        case PvarsKind::VazidaFieldSwitch:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            vazida_field_switch_update(ctx, slot);
            return;
        case PvarsKind::VazidaFieldBeam:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            vazida_field_beam_update(ctx, slot);
            return;
        case PvarsKind::VazidaLift:
            // Now and then in one of its states (or past them) first, or on
            // one of the level's cylinders; its glow after the update.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 5);
            if ((entry & 0x30) == 0x30 && ctx.table[slot].pvars.size() >= vazida_lift_pvar::kBlock)
                pvar_write_u32(ctx.table, slot, vazida_lift_pvar::kShaft, (entry >> 6) & 3u);
            vazida_lift_update(ctx, slot);
            (void)vazida_lift_glow(ctx.table, ctx.game, slot);
            return;
        case PvarsKind::WaveMesh: {
            // One of the eight pools over a strip of five points in every
            // entry, now and then set up again; its draw (by its draw or its
            // update address) after the update.
            if (!ctx.game.water_strips) {
                auto strips = std::make_shared<WaterStrips>();
                for (auto& group : strips->groups) {
                    LevelWaterStrip strip;
                    for (int k = 0; k < 5; ++k) {
                        const Ps2Float v = Ps2Float::from_host(static_cast<float>(k) * 2.5f);
                        strip.points.push_back({v, v, v});
                        strip.uvs.push_back({v, v});
                    }
                    group.push_back(strip);
                }
                ctx.game.water_strips = strips;
            }
            if ((entry & 3) == 3) ctx.table[slot].state = 0;
            const uint32_t record = (entry >> 2) % 8;
            wave_mesh_update(ctx, slot, record);
            const WaveMeshParams& p = wave_mesh_params[record];
            (void)wave_mesh_draw(ctx.table, ctx.game, p.level, (entry & 0x20) ? p.update_address : p.draw_address,
                                 slot);
            return;
        }
        case PvarsKind::VazidaGift:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 5);
            vazida_gift_npc_update(ctx, slot);
            return;
        case PvarsKind::VazidaPathRunner:
            // Now and then in one of its states (or past them) first, or on
            // one of the level's paths and cuboids.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 5);
            if ((entry & 0x30) == 0x30 && ctx.table[slot].pvars.size() >= vazida_path_runner_pvar::kBlock) {
                pvar_write_u32(ctx.table, slot, vazida_path_runner_pvar::kPath, uint32_t{entry} >> 6);
                pvar_write_u32(ctx.table, slot, vazida_path_runner_pvar::kStartCuboid, (uint32_t{entry} >> 2) & 3u);
            }
            vazida_path_runner_update(ctx, slot);
            return;
        case PvarsKind::VazidaBouncePad:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            vazida_bounce_pad_update(ctx, slot);
            return;
        case PvarsKind::VazidaTriggerBox1441:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            vazida_trigger_box_1441_update(ctx, slot);
            return;
        case PvarsKind::VazidaTriggerBox1439:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            vazida_trigger_box_1439_update(ctx, slot);
            return;
        case PvarsKind::VazidaNest:
            // Now and then in one of its states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            vazida_nest_update(ctx, slot);
            return;
        case PvarsKind::VazidaSceneSplash:
            // Now and then in one of its states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            vazida_scene_splash_update(ctx, slot);
            return;
        case PvarsKind::VazidaTrooper:
            // Now and then in one of its states (or past them) first; its
            // post kept to 0 or 1 (a post index past its aim cuboids reads
            // past the block and stops the program).
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 13);
            if (ctx.table[slot].pvars.size() >= vazida_trooper_pvar::kPoint + 4)
                pvar_write_u32(ctx.table, slot, vazida_trooper_pvar::kPoint, (entry >> 4) & 1u);
            vazida_trooper_update(ctx, slot);
            return;
        case PvarsKind::VazidaGrenade:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 5);
            vazida_grenade_update(ctx, slot);
            return;
        case PvarsKind::BoardMissile:
            // Now and then in one of its states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            board_missile_update(ctx, slot);
            return;
        case PvarsKind::VazidaMine:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            vazida_mine_update(ctx, slot);
            return;
        case PvarsKind::VazidaMineDrone923:
        case PvarsKind::VazidaMineDrone1401:
            // Now and then in one of its states (or past them) first; a mine
            // among its neighbours runs its own update.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 8);
            if (ctx.table[slot].class_id == kVazidaMineClass) vazida_mine_update(ctx, slot);
            else if (kind == PvarsKind::VazidaMineDrone923) vazida_mine_drone_update_923(ctx, slot);
            else vazida_mine_drone_update_1401(ctx, slot);
            return;
        case PvarsKind::VazidaRacer: {
            // Now and then in one of its states (or past them) first; the
            // hero rides on half the ticks.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 6);
            const uint32_t kind = ctx.hero.state_kind;
            if ((entry & 4u) != 0) ctx.hero.state_kind = kVazidaRacerRideKind;
            vazida_racer_update(ctx, slot);
            ctx.hero.state_kind = kind;
            return;
        }
        case PvarsKind::VazidaHoverCar:
        case PvarsKind::RoriveHoverCar:
            // Now and then in one of its states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 8);
            if (kind == PvarsKind::VazidaHoverCar) vazida_hover_car_update(ctx, slot);
            else rorive_hover_car_update(ctx, slot);
            return;
        case PvarsKind::VazidaTraffic:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            vazida_traffic_update(ctx, slot);
            return;
        case PvarsKind::RaroviBarrierField:
            // Now and then in one of its states (or past them) first; its
            // shimmer after the update.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 5);
            rarovi_barrier_field_update(ctx, slot);
            (void)barrier_field_shimmer(ctx.table, ctx.game, slot);
            return;
        case PvarsKind::RaroviItemSocket:
        case PvarsKind::RaroviLinkedDoor:
        case PvarsKind::RaroviLiftGate:
            // Now and then in one of their states (or past them) first; the
            // socket's class row runs the item's update.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 7);
            if (kind == PvarsKind::RaroviLinkedDoor) rarovi_linked_door_update(ctx, slot);
            else if (kind == PvarsKind::RaroviLiftGate) rarovi_lift_gate_update(ctx, slot);
            else if (ctx.table[slot].class_id == kRaroviSocketItemClass) rarovi_socket_item_update(ctx, slot);
            else rarovi_item_socket_update(ctx, slot);
            return;
        case PvarsKind::DedazaLoggerUnit:
            // Now and then in one of its states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 12);
            dedaza_logger_update(ctx, slot);
            return;
        case PvarsKind::ZidediFollower:
        case PvarsKind::ZidediTriggerBox:
        case PvarsKind::ZidediHazardPanel:
        case PvarsKind::ZidediTimedTargets:
            // Now and then in one of their states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 8);
            if (kind == PvarsKind::ZidediFollower) zidedi_small_update(ctx, slot);
            else if (kind == PvarsKind::ZidediTriggerBox) zidedi_trigger_box_update(ctx, slot);
            else if (kind == PvarsKind::ZidediHazardPanel) zidedi_hazard_panel_update(ctx, slot);
            else zidedi_timed_targets_update(ctx, slot);
            return;
        case PvarsKind::ZidediHelp:
        case PvarsKind::ZidediFadePanel:
        case PvarsKind::ZidediRelay:
        case PvarsKind::ZidediWatch:
            // Now and then in one of their states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 7);
            if (kind == PvarsKind::ZidediHelp) zidedi_help_update(ctx, slot);
            else if (kind == PvarsKind::ZidediFadePanel) zidedi_fade_panel_update(ctx, slot);
            else if (kind == PvarsKind::ZidediRelay) zidedi_relay_update(ctx, slot);
            else zidedi_watch_update(ctx, slot);
            return;
        case PvarsKind::ZidediGroupTrigger:
        case PvarsKind::ZidediHinge:
            // Now and then in one of their states (or past them) first, the
            // hero riding the controlled moby on a quarter of the ticks.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 7);
            {
                const uint32_t flag = ctx.game.controlled.flag, state = ctx.hero.state;
                if ((entry & 0x30) == 0x30) {
                    ctx.game.controlled.flag = 1;
                    ctx.hero.state = kZidediGroupTriggerRiding;
                }
                if (kind == PvarsKind::ZidediGroupTrigger) zidedi_group_trigger_update(ctx, slot);
                else zidedi_hinge_update(ctx, slot);
                ctx.game.controlled.flag = flag;
                ctx.hero.state = state;
            }
            return;
        case PvarsKind::ZidediTiltLift:
        case PvarsKind::ZidediLift:
            // Now and then in one of their states (or past them) first, the
            // hero on the lift on half the ticks.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 9);
            ctx.hero.ground_hit_kind = entry & 1;
            ctx.hero.ground_hit_moby = slot;
            if (kind == PvarsKind::ZidediTiltLift) zidedi_tilt_lift_update(ctx, slot);
            else zidedi_lift_update(ctx, slot);
            return;
        case PvarsKind::DadurudePanelDoor:
        case PvarsKind::DadurudeFlapGate:
        case PvarsKind::DadurudeGroupWatch:
        case PvarsKind::DadurudeParachute:
        case PvarsKind::RererShot:
        case PvarsKind::RererItemGiver:
        case PvarsKind::RererSceneGlow:
        case PvarsKind::ZidediSceneGlow:
        case PvarsKind::RererCheckpoint:
        case PvarsKind::DadurudeItemGiver:
        case PvarsKind::DadurudeGuide:
        case PvarsKind::DadurudeHiddenPickup:
        case PvarsKind::RererPoseSwitcher:
        case PvarsKind::RererThrusterHelp:
        case PvarsKind::DadurudeValveWheel:
        case PvarsKind::RererCopter:
        case PvarsKind::DadurudeUnfolding:
            // Now and then in one of their states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 7);
            if (kind == PvarsKind::DadurudePanelDoor) panel_door_update(ctx, slot);
            else if (kind == PvarsKind::DadurudeFlapGate) flap_gate_update(ctx, slot);
            else if (kind == PvarsKind::DadurudeGroupWatch) group_watch_update(ctx, slot);
            else if (kind == PvarsKind::DadurudeParachute) parachute_update(ctx, slot);
            else if (kind == PvarsKind::RererShot) rerer_shot_update(ctx, slot);
            else if (kind == PvarsKind::RererSceneGlow) rerer_scene_glow_update(ctx, slot);
            else if (kind == PvarsKind::ZidediSceneGlow) zidedi_scene_glow_update(ctx, slot);
            else if (kind == PvarsKind::RererCheckpoint) rerer_checkpoint_update(ctx, slot);
            else if (kind == PvarsKind::DadurudeItemGiver) dadurude_item_giver_update(ctx, slot);
            else if (kind == PvarsKind::DadurudeGuide) dadurude_guide_update(ctx, slot);
            else if (kind == PvarsKind::DadurudeHiddenPickup) dadurude_hidden_pickup_update(ctx, slot);
            else if (kind == PvarsKind::RererPoseSwitcher) rerer_pose_switcher_update(ctx, slot);
            else if (kind == PvarsKind::RererThrusterHelp) rerer_thruster_help_update(ctx, slot);
            else if (kind == PvarsKind::DadurudeValveWheel) dadurude_valve_wheel_update(ctx, slot);
            else if (kind == PvarsKind::RererCopter) rerer_copter_update(ctx, slot);
            else if (kind == PvarsKind::DadurudeUnfolding) pvars_unfolding_update(ctx, slot);
            else rerer_item_giver_update(ctx, slot);
            return;
        case PvarsKind::RaroviSceneNpc:
        case PvarsKind::RaroviStoryTrigger:
        case PvarsKind::RaroviStoryItem:
        case PvarsKind::RaroviStoryHints:
            // Now and then in one of their states (or past them) first; the
            // trigger's captions hook after its update.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 11);
            if (kind == PvarsKind::RaroviSceneNpc) rarovi_scene_npc_update(ctx, slot);
            else if (kind == PvarsKind::RaroviStoryItem) rarovi_story_item_update(ctx, slot);
            else if (kind == PvarsKind::RaroviStoryHints) rarovi_story_hints_update(ctx, slot);
            else {
                rarovi_story_trigger_update(ctx, slot);
                rarovi_story_captions(ctx, slot);
            }
            return;
        case PvarsKind::RaroviSeeker:
            // Now and then in one of its states (or past them) first; its
            // glow after the update.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 6);
            rarovi_seeker_update(ctx, slot);
            (void)rarovi_seeker_glow(ctx.table, ctx.game, slot);
            return;
        case PvarsKind::RererDrone:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 8);
            rerer_drone_update(ctx, slot);
            return;
        case PvarsKind::RererDroneShot:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            rerer_drone_shot_update(ctx, slot);
            return;
        case PvarsKind::RererBurrower:
            // Now and then in one of its states (16 standing for the dying one) first.
            if ((entry & 3) == 3) {
                const auto k = static_cast<uint8_t>((entry >> 2) % 17);
                ctx.table[slot].state = k == 16 ? rerer_burrower_state::kDying : k;
            }
            rerer_burrower_update(ctx, slot);
            return;
        case PvarsKind::RaroviSwingDoor:
            // Now and then in one of its states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 6);
            rarovi_swing_door_update(ctx, slot);
            return;
        case PvarsKind::VazidaGrindGoal:
            // Now and then with a run state of its own (or past them) first.
            if ((entry & 3) == 3 && ctx.table[slot].pvars.size() >= vazida_grind_goal_pvar::kBlock)
                pvar_write_u32(ctx.table, slot, vazida_grind_goal_pvar::kRun, (entry >> 2) % 3);
            vazida_grind_goal(ctx, slot);
            return;
        case PvarsKind::VazidaGlowMarker:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            vazida_glow_marker(ctx, slot);
            return;
        case PvarsKind::VazidaSkySpinner:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            vazida_sky_spinner(ctx, slot);
            return;
        case PvarsKind::VazidaSpinner:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            vazida_spinner_update(ctx, slot);
            return;
        case PvarsKind::VazidaRailSwitch:
            // Now and then in one of its states (or past them) first, the
            // hero grinding on one side or the other.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            if ((entry & 0x30) == 0x30) {
                ctx.hero.state = 40;
                ctx.hero.grind_switch_side = static_cast<int32_t>((entry >> 6) & 3u);
            }
            vazida_rail_switch_update(ctx, slot);
            return;
        case PvarsKind::RemoveAtOnce: unit_remove_at_once(ctx, slot); return;
        case PvarsKind::RaroviGear:
            // Now and then its link pointed at a random row first.
            if ((entry & 3) == 3 && ctx.table[slot].pvars.size() >= rarovi_gear_pvar::kBlock)
                pvar_write_u32(ctx.table, slot, rarovi_gear_pvar::kLink,
                               static_cast<uint32_t>((entry >> 2) % (ctx.table.size() + 2) - 1));
            rarovi_gear_update(ctx, slot);
            return;
        case PvarsKind::RaroviSparks: rarovi_sparks_update(ctx, slot); return;
        case PvarsKind::RaroviWindVent:
        case PvarsKind::RaroviSlidingDoor:
            // Now and then in one of their states (or past them) first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 8);
            if (kind == PvarsKind::RaroviWindVent) rarovi_wind_vent_update(ctx, slot);
            else rarovi_sliding_door_update(ctx, slot);
            return;
        case PvarsKind::RaroviGiantPad:
            // Now and then in one of its states (or past them), its giant a
            // random row, the hero at it pressing the button first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 5);
            if ((entry & 12) == 12 && ctx.table[slot].pvars.size() >= rarovi_giant_pad_pvar::kBlock)
                pvar_write_u32(ctx.table, slot, rarovi_giant_pad_pvar::kGiant,
                               static_cast<uint32_t>((entry >> 4) % (ctx.table.size() + 2) - 1));
            if ((entry & 48) == 48) {
                ctx.hero.interaction_target = {1, slot};
                ctx.hero.input.pad.pressed = 0x10;
            }
            rarovi_giant_pad_update(ctx, slot);
            return;
        case PvarsKind::RererStrips:
            // Now and then in one of its states (or past them), or asked for
            // a mode, first; its draw after the update, and now and then in
            // a fade.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            if ((entry & 12) == 12) ctx.table[slot].scene_state = static_cast<uint8_t>(entry >> 4);
            {
                const Ps2Float fade = ctx.game.fade_level;
                if ((entry & 48) == 48) ctx.game.fade_level = host_words::f(0.5f);
                rerer_strips_update(ctx, slot);
                (void)rerer_strips_draw(ctx.table, slot);
                ctx.game.fade_level = fade;
            }
            return;
        case PvarsKind::RererCurtain:
            // Now and then in one of its states (or past them) first; its
            // frame hook and draw after the update.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            rerer_curtain_update(ctx, slot);
            rerer_curtain_frame_hook(ctx, slot);
            (void)rerer_curtain_draw(ctx.table, slot);
            return;
        case PvarsKind::RavaziFigure:
            // Now and then in one of its states (or past them), or held in a
            // conversation that ends, first; its links, place and result
            // taken from the fuzzed block.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            if ((entry & 12) == 12) {
                ctx.game.interaction_lock = 1;
                ctx.game.interaction_active = 1;
                ctx.game.interaction_moby = slot;
            }
            voruziz_bolt_update(ctx, slot);
            return;
        case PvarsKind::FieldBeamsHook:
            // The beams between the group's members, their partner links
            // taken from the fuzzed blocks.
            (void)unit_fx_hooks_b2(ctx.table, ctx.game, 76, slot);
            return;
        case PvarsKind::SearchlightBeamHook:
            // As often as not a frame published for the row: the block's
            // first 64 bytes (any floats) as its four rows.
            if ((entry & 1) != 0 && ctx.table[slot].pvars.size() >= 64) {
                MobyTransform m{};
                for (size_t k = 0; k < 16; ++k) m[k] = pvar_read_word(ctx.table, slot, 4 * k);
                ctx.game.deferred.transforms[slot] = m;
            }
            (void)unit_fx_hooks_b2(ctx.table, ctx.game, 91, slot);
            ctx.game.deferred.transforms.erase(slot);
            return;
        case PvarsKind::FighterTrailsHook:
            // Its count at 704 from the fuzzed block, now and then the
            // largest; either length switch; both records' hooks.
            if ((entry & 12) == 12 && ctx.table[slot].pvars.size() >= ship_fighter_pvar::kBlock)
                pvar_write_u32(ctx.table, slot, ship_fighter_pvar::kSamples, 0x7FFFFFFFu);
            ctx.game.trail_length_switch = static_cast<uint8_t>(entry & 16);
            (void)unit_fx_hooks_b2(ctx.table, ctx.game, 587, slot);
            (void)unit_fx_hooks_b2(ctx.table, ctx.game, 589, slot);
            return;
        case PvarsKind::ZidediFirePod:
            // Now and then a pod in one of its states (or past them) and a
            // fireball live or not first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            if ((entry & 12) == 12) ctx.table[slot].scene_state = static_cast<uint8_t>((entry >> 4) & 1);
            if (ctx.table[slot].class_id == kZidediFirePodClass) zidedi_fire_pod_update(ctx, slot);
            else zidedi_fire_pod_fireball_update(ctx, slot);
            return;
        case PvarsKind::ZidediTower:
            // Now and then a tower in one of its states (or past them), its
            // staged count any byte and its collapse ended; a hit box with
            // its block's row and class words as they come.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            if ((entry & 12) == 12) ctx.table[slot].scene_state = entry;
            if ((entry & 48) == 48) ctx.table[slot].anim.advance_flags = 2;
            if (ctx.table[slot].class_id == kZidediTowerClass) zidedi_tower_update(ctx, slot);
            else tower_hit_box_update(ctx, slot);
            return;
        case PvarsKind::FlyingBiterSpitter:
            // Now and then a spitter in one of its states (or past them),
            // with its regions, emerge request and countdowns as
            // the block gives them; a rider playing sequence 1 or not.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 8);
            if ((entry & 48) == 48) ctx.table[slot].anim.target_sequence = static_cast<uint8_t>((entry >> 6) & 1);
            if (ctx.table[slot].class_id == kFlyingBiterSpitterClass) flying_biter_spitter_update(ctx, slot);
            else flying_biter_rider_update(ctx, slot);
            return;
        case PvarsKind::ZidediArenaDirector:
            // Now and then in one of its states (or past them), with a
            // cut-scene running or none, the level bytes set or short, and
            // a controlled moby named (any row or past the table).
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 16);
            ctx.game.flow_mode = (entry >> 4) % 3;
            if ((entry & 64) != 0) ctx.game.level_bytes.assign((entry >> 2) % 2 == 0 ? 128 : 101, entry);
            if ((entry & 128) != 0) ctx.game.controlled = {1, uint64_t{entry} % (ctx.table.size() + 1)};
            arena_director_update(ctx, slot);
            return;
        case PvarsKind::FleetShuttle:
            // Any state (or past them), the station shown and the stations
            // and path sets from the entry.
            ctx.table[slot].state = static_cast<uint8_t>(entry % 5);
            pvar_extend(ctx.table, slot, fleet_shuttle_pvar::kBlock);
            pvar_write_u32(ctx.table, slot, fleet_shuttle_pvar::kShown, (entry >> 3) % 7);
            pvar_write_u32(ctx.table, slot, fleet_shuttle_pvar::kStation, (entry >> 5) & 1);
            pvar_write_u32(ctx.table, slot, fleet_shuttle_pvar::kPathSet, (entry >> 6) & 1);
            fleet_shuttle_update(ctx, slot);
            return;
        case PvarsKind::FleetLift:
            // Any state (or past them), normal or magnet, equal heights now
            // and then, the hero's Reradazozi from the entry.
            ctx.table[slot].state = static_cast<uint8_t>(entry % 11);
            pvar_extend(ctx.table, slot, fleet_lift_pvar::kBlock);
            pvar_write_u32(ctx.table, slot, fleet_lift_pvar::kMagnet, (entry >> 4) & 1);
            if ((entry & 32) != 0) pvar_write_u32(ctx.table, slot, fleet_lift_pvar::kHeightB, pvar_read_u32(ctx.table, slot, fleet_lift_pvar::kHeightA));
            ctx.hero.has_reradazozi = static_cast<uint8_t>((entry >> 6) & 1);
            fleet_lift_update(ctx, slot);
            return;
        case PvarsKind::FleetDoor:
            // Any state (or past them); the flag byte and the tilt from the
            // entry.
            ctx.table[slot].state = static_cast<uint8_t>(entry % 7);
            ctx.table[slot].template_byte = static_cast<uint8_t>((entry >> 3) & 1);
            if ((entry & 16) != 0) ctx.table[slot].rotation.x = Ps2Float::from_host(0.8f);
            fleet_door_update(ctx, slot);
            return;
        case PvarsKind::VuduzaBossHits: {
            // In a state that takes hits, watches the countdown or steers
            // the camera; once the block is whole, at a stage the entry
            // picks, with a camera slot (or none) of two pairs and the row
            // before it as the countdown moby, hit by that row with the
            // entry's strength, and now and then asked to restart the fight.
            static constexpr uint8_t kVbhFuzzStates[] = {2, 12, 13, 16, 19, 0, 1, 10, 11, 27, 6, 9, 21, 26};
            namespace vbh = vuduza_boss_hit_pvar;
            MobyRecord& m = ctx.table[slot];
            m.state = kVbhFuzzStates[entry % std::size(kVbhFuzzStates)];
            if (m.pvars.size() >= vuduza_boss_pvar::kBlock) {
                pvar_write_u32(ctx.table, slot, vbh::kStage, (entry >> 4) % 6u);
                pvar_write_u32(ctx.table, slot, vbh::kCameraSlot, static_cast<uint32_t>((entry >> 2) % 4) - 1u);
                pvar_write_u32(ctx.table, slot, vbh::kCountdownIndex, static_cast<uint32_t>(slot - 1));
                const uint8_t e = static_cast<uint8_t>(entry % kDamageRingSize);
                DamageRecord& r = ctx.game.damage_table.records[e];
                r.target = slot;
                r.source = slot - 1;
                r.source_kind = entry % 3u;
                r.hit_kind = static_cast<int32_t>(0x10000u | (entry & 1u) << 19);
                r.strength = Ps2Float::from_host(static_cast<float>(entry) * 1.5f);
                m.damage_slot = e;
                if ((entry & 0xc0) == 0xc0) ctx.game.console_globals[kVuduzaFightResetGlobal] = 1;
            }
            ctx.game.camera_pairs.assign(2, {9.0f, 3.0f});
            vuduza_boss_update(ctx, slot);
            return;
        }
        case PvarsKind::ZidediShipPickup:
        case PvarsKind::DadurudeParachutePickups: {
            // Any state (or past them) now and then; the ship status block
            // active or not, naming a row of the table or past it, the hero
            // mounted on half the ticks.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 8);
            ShipStatus& ship = ctx.game.ship_status;
            ship.active = (entry >> 4) & 1;
            ship.ship_row = (entry & 32) != 0 ? (entry >> 1) % (ctx.table.size() + 2) : slot;
            ship.bytes[kShipMissileLimit] = entry;
            ship.health_max = static_cast<float>(entry);
            const auto hero_state = ctx.hero.state;
            if ((entry & 64) != 0) ctx.hero.state = 50;
            if (kind == PvarsKind::ZidediShipPickup) ship_pickup_update(ctx, slot);
            else vuduza_shots_pickups_update(ctx, slot);
            ctx.hero.state = hero_state;
            return;
        }
        case PvarsKind::FleetRotor:
            // Now and then in one of its states (or past them) first, the
            // hero in the water on half the ticks.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            {
                const auto kind = ctx.hero.state_kind;
                if ((entry & 16) != 0) ctx.hero.state_kind = 17 + ((entry >> 5) & 1);
                fleet_turret_rotor_update(ctx, slot);
                ctx.hero.state_kind = kind;
            }
            (void)fleet_turret_rotor_hook(ctx.table, ctx.game, slot);
            return;
        case PvarsKind::FleetBeast:
            // Now and then in one of its states (or past them) first, an
            // alarm requested, the hero in the disguise body on half the
            // ticks; its eyes read back.
            if (ctx.table[slot].pvars.size() >= fleet_beast_pvar::kBlock && (entry & 3) == 3)
                ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 17);
            if ((entry & 64) != 0 && ctx.table[slot].pvars.size() >= fleet_beast_pvar::kBlock)
                pvar_write_u32(ctx.table, slot, fleet_beast_pvar::kAlarmRequest, 1);
            {
                const uint8_t body = ctx.hero.active_body;
                if ((entry & 16) != 0) ctx.hero.active_body = kFleetBeastDisguiseBody;
                fleet_beast_update(ctx, slot);
                ctx.hero.active_body = body;
            }
            if (slot < ctx.table.size() && ctx.table[slot].pvars.size() >= fleet_beast_pvar::kBlock)
                (void)fleet_beast_eyes(ctx.table[slot], 0, 3);
            return;
        case PvarsKind::FleetSky:
            // Now and then back at its start; the matrix, the pulse
            // directions and the mount from the entry; both hooks after it.
            if ((entry & 3) == 3) ctx.table[slot].state = 0;
            pvar_extend(ctx.table, slot, fleet_sky_pvar::kBlock);
            pvar_write_u32(ctx.table, slot, fleet_sky_pvar::kMatrix, static_cast<uint32_t>(int32_t((entry >> 2) % 4) - 2));
            ctx.game.sky_effects.directions.at((entry >> 4) % 5) = float(int32_t((entry >> 6) % 3) - 1);
            {
                const auto state = ctx.hero.state;
                if ((entry & 128) != 0) ctx.hero.state = 50;
                fleet_sky_update(ctx, slot);
                ctx.hero.state = state;
            }
            fleet_sky_frame_hook(ctx, slot);
            (void)fleet_sky_hook(ctx.table, ctx.game, slot);
            return;
        case PvarsKind::FleetArc:
            // Any state (or past them) now and then, zone and target from
            // the entry; the hook after it.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 5);
            if (ctx.table[slot].pvars.size() >= fleet_arc_pvar::kBlock) {
                if ((entry & 16) != 0) pvar_write_u32(ctx.table, slot, fleet_arc_pvar::kZone, static_cast<uint32_t>(-1));
                if ((entry & 32) != 0) pvar_write_u32(ctx.table, slot, fleet_arc_pvar::kTarget, static_cast<uint32_t>(-1));
                if ((entry & 64) != 0)
                    pvar_write_u32(ctx.table, slot, fleet_arc_pvar::kTargetRow, uint32_t{entry} % 12);
            }
            fleet_arc_update(ctx, slot);
            (void)fleet_arc_hook(ctx.table, ctx.game, slot);
            return;
        case PvarsKind::HelpFleet:
            // Any state (or past them) now and then; the pen cursor, the
            // spot's arming and the hero's state from the entry.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 5);
            pvar_extend(ctx.table, slot, help_fleet_pvar::kBlock);
            if ((entry & 16) != 0)
                pvar_write_u32(ctx.table, slot, help_fleet_pvar::kPenCursor, static_cast<uint32_t>(int32_t(entry) - 128));
            pvar_write_u32(ctx.table, slot, help_fleet_pvar::kSpotArmed, (entry >> 5) % 3);
            {
                const auto state = ctx.hero.state;
                ctx.hero.state = (entry & 128) != 0 ? 53 : state;
                help_fleet_update(ctx, slot);
                ctx.hero.state = state;
            }
            return;
        case PvarsKind::FleetTurret:
            // Now and then in one of its states (or past them) first, the
            // hero in the alternate mode on half the ticks.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 6);
            {
                const uint16_t mode = ctx.hero.alternate_mode;
                ctx.hero.alternate_mode = static_cast<uint16_t>((entry >> 4) & 1);
                fleet_turret_update(ctx, slot);
                ctx.hero.alternate_mode = mode;
            }
            return;
        case PvarsKind::FleetTurretShot:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 3);
            fleet_turret_shot_update(ctx, slot);
            return;
        case PvarsKind::FleetShipHud:
            // Its lock names an arbitrary row of any class and state; the
            // missiles now and then all gone.
            if ((entry & 3) == 3) ctx.game.ship_status.bytes[0] = 0;
            fleet_hero_ship_hud_hook(ctx, slot);
            return;
        case PvarsKind::ZidediLauncher:
            // Now and then held or flying first.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) & 1);
            zidedi_launcher_update(ctx, slot);
            return;
        case PvarsKind::ZidediFixtureParts:
            // The reflect switch and one row of the list (a moby of the
            // table) from the entry; a guard now and then in one of its
            // states (or past them) first.
            ctx.game.reflect_switch = static_cast<uint8_t>(entry & 16);
            ctx.game.reflect_list.at(entry % 6) =
                (entry & 32) != 0 ? std::optional<uint64_t>((entry >> 3) % ctx.table.size()) : std::nullopt;
            if ((entry & 3) == 3 && ctx.table[slot].class_id == kZidediGuardClass)
                ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 4);
            if (ctx.table[slot].class_id == kZidediBoltClass) zidedi_fixture_bolt_update(ctx, slot);
            else zidedi_fixture_guard_update(ctx, slot);
            return;
        case PvarsKind::ZidediRocks:
            // Now and then in one of its states (or past them) first, the
            // hero mounted on half the ticks.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 6);
            {
                const auto state = ctx.hero.state;
                if ((entry & 16) != 0) ctx.hero.state = 50;
                zidedi_rocks_update(ctx, slot);
                ctx.hero.state = state;
            }
            return;
        case PvarsKind::WaveBeast:
            // Now and then in one of its states (or past them) first; its
            // wave's two hooks after the update.
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 18);
            ririz_wave_beast_update(ctx, slot);
            if (ctx.table[slot].state < moby_state::kDormant) {
                wave_phase_hook(ctx, slot);
                (void)wave_draw_hook(ctx.table, ctx.game, slot);
            }
            return;
        case PvarsKind::RegrowthLauncher: regrowth_launcher_update(ctx, slot); return;
        case PvarsKind::RegrowthShot: regrowth_shot_update(ctx, slot); return;
        case PvarsKind::DedazaDrifter: dedaza_drifter_update(ctx, slot); return;
        case PvarsKind::PhaseHolder: return;  // its progress is the input's
        case PvarsKind::PhaseFollower: dedaza_phase_follower_update(ctx, slot); return;
        case PvarsKind::DepartureFx: dedaza_departure_fx_update(ctx, slot); return;
        case PvarsKind::LightFixture: light_fixture_update(ctx, slot); return;
        case PvarsKind::GunEmplacement: gun_emplacement_update(ctx, slot); return;
        case PvarsKind::DedazaTerminal: dedaza_checkpoint_terminal_update(ctx, slot); return;
        case PvarsKind::DedazaPickup: dedaza_item_pickup_update(ctx, slot); return;
        case PvarsKind::DedazaMovingPiece: dedaza_moving_piece_update(ctx, slot); return;
        case PvarsKind::DedazaLedgeBlock: dedaza_ledge_block_update(ctx, slot); return;
        case PvarsKind::DedazaLogger:
            // Its own update guarantees the walk its block.
            pvar_extend(ctx.table, slot, dedaza_logger_pvar::kBlock);
            logger_walk_path(ctx, slot, static_cast<float>(entry % 16));
            return;
        case PvarsKind::AirTraffic:
            // A level range of no ticks for the horn stops the program: the
            // level's data never holds one.
            if (ctx.table[slot].pvars.size() > ravazi_air_traffic_pvar::kHornExtra + 1)
                ctx.table[slot].pvars[ravazi_air_traffic_pvar::kHornExtra + 1] &= 0x7F;
            ravazi_air_traffic_update(ctx, slot);
            return;
        case PvarsKind::AirPuff: ravazi_air_puff_update(ctx, slot); return;
        case PvarsKind::Chipper: dedaza_chipper_update(ctx, slot); return;
        case PvarsKind::Chip: dedaza_chip_update(ctx, slot); return;
        case PvarsKind::RavaziCarrier: carriers_update(ctx, slot); return;
        case PvarsKind::RavaziCar: carriers_car_update(ctx, slot); return;
        case PvarsKind::StationTransport: ravazi_transport_update(ctx, slot); return;
        case PvarsKind::RavaziFerry: ravazi_transport_ferry_update(ctx, slot); return;
        case PvarsKind::FerryKeeper: ravazi_ferry_keeper_update(ctx, slot); return;
        case PvarsKind::ZidediFighter: zidedi_fighter_update(ctx, slot); return;
        case PvarsKind::PathGunship: path_gunship_update(ctx, slot); return;
        case PvarsKind::PathGunshipMissile: path_enemy_missile_update(ctx, slot); return;
        case PvarsKind::SupportGunship: gunship_update(ctx, slot); return;
        case PvarsKind::GunshipDock: gunship_dock_update(ctx, slot); return;
        case PvarsKind::RirizShuttle:
            // Its stop and route stay those of the level's data (three stops,
            // five routes): others stop the program at the table's read.
            ctx.table[slot].state = static_cast<uint8_t>(entry % 10);
            pvar_extend(ctx.table, slot, shuttle_pvar::kBlock);
            pvar_write_u32(ctx.table, slot, shuttle_pvar::kStop, entry % 3);
            pvar_write_u32(ctx.table, slot, shuttle_pvar::kRoute, wrapping_cast<uint32_t>(int32_t(entry % 6) - 1));
            ririz_shuttle_update(ctx, slot);
            return;
        case PvarsKind::RirizEscape:
            ctx.table[slot].state = static_cast<uint8_t>(entry % 7);
            ririz_escape_update(ctx, slot);
            escape_countdown_hook(ctx, slot);
            return;
        case PvarsKind::Decoy: decoy_update(ctx, slot); return;
        case PvarsKind::DoomBot: doom_bot_update(ctx, slot); return;
        case PvarsKind::TieredBreakable: tiered_breakable_update(ctx, slot); return;
        case PvarsKind::TieredBreakableB: tiered_breakable_b_update(ctx, slot); return;
        case PvarsKind::RavaziDepartureFx: ravazi_departure_fx_update(ctx, slot); return;
        case PvarsKind::RavaziTurntable: ravazi_turntable_update(ctx, slot); return;
        case PvarsKind::ShatterPiece: shatter_piece_update(ctx, slot); return;
        case PvarsKind::RavaziHelp: ravazi_help_update(ctx, slot); return;
        case PvarsKind::DedazaHelp: dedaza_help_update(ctx, slot); return;
        case PvarsKind::ZuroradTank:
            // Now and then put into one of its states (or an idle one) first.
            if ((entry & 12) == 12) {
                constexpr std::array<uint8_t, 7> kTankFuzzStates{0, 3, 6, 11, 14, 99, 7};
                ctx.table[slot].state = kTankFuzzStates[(entry >> 4) % kTankFuzzStates.size()];
            }
            zurorad_tank_update(ctx, slot);
            return;
        case PvarsKind::RirizCrawler:
            // Now and then put into one of its states first (6, 14 and 16
            // come from other code).
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 17);
            ririz_crawler_update(ctx, slot);
            return;
        case PvarsKind::ArenaBoss:
            if ((entry & 3) == 3) ctx.table[slot].state = static_cast<uint8_t>((entry >> 2) % 16);
            arena_boss_update(ctx, slot);
            return;
        case PvarsKind::EscapePool:
            // Now and then signalled first; its mesh draw after the update,
            // over three small meshes with corners past their lists.
            if ((entry & 3) == 3) ctx.table[slot].scene_state = static_cast<uint8_t>(entry >> 2);
            if (!ctx.game.pool_meshes) ctx.game.pool_meshes = pvars_pool_meshes(entry);
            pool_level_update(ctx, slot);
            (void)ririz_escape_mesh_hook(ctx.table, ctx.game, slot);
            return;
        case PvarsKind::SwampCreature:
            // Now and then put into one of its states first.
            if ((entry & 12) == 12) ctx.table[slot].state = static_cast<uint8_t>((entry >> 4) % 18);
            zezadu_swamp_update(ctx, slot);
            return;
        case PvarsKind::TankShell:
            if ((entry & 12) == 12) ctx.table[slot].state = (entry & 16) != 0 ? 99 : 1;
            zurorad_tank_shell_update(ctx, slot);
            return;
        case PvarsKind::HopGunner:
            // Now and then put into one of its states (or an idle one) first.
            if ((entry & 12) == 12) ctx.table[slot].state = static_cast<uint8_t>((entry >> 4) % 13);
            hop_gunner_update(ctx, slot);
            return;
        case PvarsKind::HopShot:
            if ((entry & 12) == 12) ctx.table[slot].state = static_cast<uint8_t>(1 + ((entry >> 4) & 1));
            hop_gunner_shot_update(ctx, slot);
            return;
        case PvarsKind::Grenadier:
            if ((entry & 12) == 12) {
                constexpr std::array<uint8_t, 10> kGrenadierFuzzStates{0, 1, 3, 4, 5, 6, 90, 91, 99, 100};
                ctx.table[slot].state = kGrenadierFuzzStates[(entry >> 4) % kGrenadierFuzzStates.size()];
            }
            zurorad_grenadier_update(ctx, slot);
            return;
        case PvarsKind::Grenade:
            if ((entry & 12) == 12) {
                constexpr std::array<uint8_t, 7> kGrenadeFuzzStates{0, 1, 2, 55, 98, 99, 7};
                ctx.table[slot].state = kGrenadeFuzzStates[(entry >> 4) % kGrenadeFuzzStates.size()];
                ctx.table[slot].scene_state = static_cast<uint8_t>(entry & 3);
            }
            zurorad_grenade_update(ctx, slot);
            return;
        case PvarsKind::HoverZapper:
            // Now and then put into one of its states (or an idle one) first.
            if ((entry & 12) == 12) ctx.table[slot].state = static_cast<uint8_t>((entry >> 4) % 9);
            zurorad_hover_zapper_update(ctx, slot);
            // Its arc as the effect drawing asks for it, over whatever
            // target word and bends the block holds.
            (void)hover_zapper_arc_hook(ctx.table, ctx.game, slot);
            return;
        case PvarsKind::ZuroradGunship:
            // Now and then put into one of its states (or an idle one) first,
            // and asked for a drone.
            if ((entry & 12) == 12) {
                constexpr std::array<uint8_t, 6> kGunshipFuzzStates{0, 1, 2, 3, 99, 7};
                ctx.table[slot].state = kGunshipFuzzStates[(entry >> 4) % kGunshipFuzzStates.size()];
                ctx.table[slot].scene_state = static_cast<uint8_t>(entry & 1);
            }
            zurorad_gunship_update(ctx, slot);
            return;
        case PvarsKind::ZuroradGunshipPart:
            if ((entry & 12) == 12) ctx.table[slot].state = static_cast<uint8_t>((entry >> 4) % 5);
            gunship_part_update(ctx, slot);
            return;
        case PvarsKind::ZuroradBomber:
            // Now and then put into one of its roles (or past them) first.
            if ((entry & 12) == 12) ctx.table[slot].state = static_cast<uint8_t>((entry >> 4) % 8);
            zurorad_bomber_update(ctx, slot);
            return;
        case PvarsKind::TurretHud:
            // Its slots name arbitrary rows; the display drops dead drones from them.
            turret_hud_hook(ctx, slot);
            return;
    }
}

// A class shape record of up to four primitives, every field from the input.
DebrisRecord pvars_debris(PvarsStream& in) {
    DebrisRecord r;
    const int n = in.u8() % 5;
    for (int i = 0; i < n; ++i) {
        DebrisPrimitive p;
        p.kind = static_cast<uint8_t>(in.u8() % 6);
        p.shape_flags = in.u32() & 0xfff00000u;
        p.index = in.u8() % 8;
        p.radius = in.any_float();
        for (float& o : p.offset) o = in.any_float();
        r.primitives.push_back(p);
    }
    r.joint_count = in.u8() % 4;
    return r;
}

// The health pickup takes its holder (a 1-based moby row) and its orb
// handles (1-based particle slots) as they are: a row past the moby table or
// a slot past the particle pool stops at the range check, as any index does.
// The fuzzed words are brought into range (0 .. size, 0 being none).
void pvars_bring_index(MobyArray& table, uint64_t slot, uint64_t offset, uint64_t size) {
    if (offset + 4 > table.records[slot].pvars.size()) return;
    const uint32_t w = pvar_read_u32(table, slot, offset);
    const int32_t signed_w = static_cast<int32_t>(w);
    if (signed_w <= 0) return;  // none
    pvar_write_u32(table, slot, offset, static_cast<uint32_t>(w % (size + 1)));
}

void pvars_health_indices(MobyArray& table, uint64_t slot) {
    pvars_bring_index(table, slot, health_pickup_pvar::kHolder, table.size());
    for (uint64_t i = 0; i < 8; ++i) pvars_bring_index(table, slot, health_pickup_pvar::kOrb + 4 * i, kParticlePoolSize);
}

// The shot's firer (a 1-based moby row) and its linked particles (1-based
// pool slots) likewise.
void pvars_shot_indices(MobyArray& table, uint64_t slot) {
    pvars_bring_index(table, slot, shot_field::kFirer, table.size());
    for (uint64_t i = 0; i < kShotLinks; ++i) pvars_bring_index(table, slot, shot_field::kLinks + 4 * i, kParticlePoolSize);
}

// The pile's range is drawn at its burst, and an empty one (high = low - 1)
// stops the program as the console's divide trap did: the fuzzed bounds are
// kept off that one pair.
void pvars_pile_range(MobyArray& table, uint64_t slot) {
    const uint32_t low = pvar_read_u32(table, slot, 0), high = pvar_read_u32(table, slot, 4);
    if (high + 1u == low) pvar_write_u32(table, slot, 4, low);
}

// The glow's angle is a turn in 4096ths; one within 192 of the lowest word
// would overflow its step, so the fuzzed angle is kept off those.
void pvars_glow_angle(MobyArray& table, uint64_t slot) {
    if (table.records[slot].pvars.size() < 8) return;
    if (static_cast<int32_t>(pvar_read_u32(table, slot, 4)) < -2147483000) pvar_write_u32(table, slot, 4, 0);
}

// The fire field draws its particles' alpha (16-bit) and life (32-bit) from
// ranges that stop the program when empty (high = low - 1), as the pile's.
void pvars_fire_ranges(MobyArray& table, uint64_t slot) {
    if (table.records[slot].pvars.size() < fire_field_pvar::kBlock) return;
    const uint16_t a = pvar_read_u16(table, slot, 44), b = pvar_read_u16(table, slot, 46);
    if (static_cast<int16_t>(b) + 1 == static_cast<int16_t>(a)) pvar_write_u16(table, slot, 46, a);
    const uint32_t low = pvar_read_u32(table, slot, 48), high = pvar_read_u32(table, slot, 52);
    if (high + 1u == low) pvar_write_u32(table, slot, 52, low);
}

// The ring's tries and the row's particles per tick, like the weather's
// drops per tick, are loop counts the level gives: one in the billions runs
// for a very long time, as it would on the console, so the fuzzed counts
// stay within -8 .. 55.
void pvars_particle_count(MobyArray& table, uint64_t slot, uint64_t offset) {
    if (table.records[slot].pvars.size() < offset + 4) return;
    const uint32_t w = pvar_read_u32(table, slot, offset);
    pvar_write_u32(table, slot, offset, static_cast<uint32_t>(static_cast<int32_t>(w % 64) - 8));
}

// The boss ship's current path slot names one of its five slots; a byte past
// them stops at the slot's range check, so the fuzzed one is kept to 0 .. 4.
void pvars_vizod_slot(MobyArray& table, uint64_t slot) {
    std::vector<uint8_t>& b = table.records[slot].pvars;
    if (b.size() > vizod_ship_pvar::kPathSlot) b[vizod_ship_pvar::kPathSlot] %= kVizodShipPathSlots;
}

// The level's splines and region lists (the currents' courses, the
// glider's paths): up to four of each, of 0 to 11 points on the floor, some
// repeated; and a playing scene of up to six unposed actors.
void pvars_level_paths(PvarsStream& in, MobyRunLevel& level) {
    const auto point = [&in] {
        const float z = static_cast<float>(in.u8() % 8) / 4.0f;
        return std::array<float, 4>{in.on_floor(), in.on_floor(), z, in.on_floor()};
    };
    for (int i = 0, n = in.u8() % 5; i < n; ++i) {
        std::vector<SplinePoint> spline;
        PathPoints path;
        for (int k = 0, m = in.u8() % 12; k < m; ++k) {
            const std::array<float, 4> p = in.u8() < 32 && k > 0 ? std::array<float, 4>{spline.back().x, spline.back().y,
                                                                                      spline.back().z, 0.0f}
                                                               : point();
            spline.push_back({p[0], p[1], p[2], p[3]});
            path.push_back({Ps2Float::from_host(p[0]), Ps2Float::from_host(p[1]), Ps2Float::from_host(p[2]),
                            Ps2Float::from_host(p[3])});
        }
        level.game.splines.push_back(spline);
        level.game.path_table.push_back(path);
    }
    if (in.u8() < 128) return;
    std::vector<SceneActor> actors;
    const uint16_t classes[] = {750, 531, 1, 749};
    for (int i = 0, n = in.u8() % 7; i < n; ++i) {
        SceneActor a;
        a.class_id = classes[in.u8() % 4];
        if (in.u8() < 200) a.moby = in.u8() % 40;
        a.position = {in.on_floor(), in.on_floor(), 1.0f};
        actors.push_back(a);
    }
    level.play_scene(in.u8() % 7, static_cast<int32_t>(in.u16() % 1300), std::move(actors));
}

// The wandering light draws its durations from a range that stops the
// program when empty (most + 1 = least) and its colour step from 1 .. count
// - 1 (a light of fewer than two colours removes itself on its first tick,
// which a fuzzed state may skip), and steps from its colour index: the
// fuzzed words are kept off the empty ranges, the count at 2 or more and
// the colour index within the four colours.
void pvars_wander_ranges(MobyArray& table, uint64_t slot) {
    namespace wp = wandering_light_pvar;
    if (table.records[slot].pvars.size() < wp::kBlock) return;
    const uint32_t least = pvar_read_u32(table, slot, wp::kLeast), most = pvar_read_u32(table, slot, wp::kMost);
    if (most + 1u == least) pvar_write_u32(table, slot, wp::kMost, least);
    if (static_cast<int32_t>(pvar_read_u32(table, slot, wp::kCount)) < 2) pvar_write_u32(table, slot, wp::kCount, 2);
    pvar_write_u32(table, slot, wp::kTo, pvar_read_u32(table, slot, wp::kTo) % 4u);
}

// The dispenser takes 5 units a recorded take from its amount: an amount
// within 75 of the lowest word would overflow, so the fuzzed amount is kept
// off those.
void pvars_dispenser_amount(MobyArray& table, uint64_t slot) {
    namespace dp = dispenser_pvar;
    if (table.records[slot].pvars.size() < dp::kBlock) return;
    if (static_cast<int32_t>(pvar_read_u32(table, slot, dp::kAmount)) < -2147483000)
        pvar_write_u32(table, slot, dp::kAmount, 0);
}

}  // namespace

// The seeker orb: in no group, in one past the table, or in group 7 of its
// own row, a neighbour, the row with the top bit set and a row past the
// table (empty, its end mark first, half the time); a marker buffer of 0 to
// 16 bytes for its stamp; the alarm's switch on or off.
void pvars_seeker_group(MobyRunLevel& level, uint64_t slot, uint8_t a, uint8_t b) {
    MobyRecord& m = level.table.records[slot];
    auto& groups = level.game.groups.groups;
    const auto row = static_cast<uint16_t>(slot);
    if (a % 4 == 0) {
        m.group = 255;
    } else if (a % 4 == 1) {
        m.group = 120;
    } else {
        m.group = 7;
        if (groups.size() < 8) groups.resize(8);
        groups[7] = std::vector<uint16_t>{a % 8 == 2 ? uint16_t{0xFFFF} : row, static_cast<uint16_t>(row - 1),
                                          static_cast<uint16_t>(row | 0x8000), 40000, 0xFFFF};
    }
    level.game.marker_buffer.resize(b % 17);
    level.game.console_globals[rarovi_alarm_word::kAnyActive] = (b & 0x80) != 0 ? 1u : 0u;
}

// The effect hooks' group: none, one past the lists, or a list holding the
// row, its neighbours, the row with the top bit, rows past the table and
// (for the byte's top bit) the whole table; the row's group byte now and
// then a negative one.
void pvars_hook_group(MobyRunLevel& level, uint64_t slot, uint8_t g, uint8_t a) {
    MobyRecord& m = level.table.records[slot];
    auto& groups = level.game.groups.groups;
    const auto row = static_cast<uint16_t>(slot);
    if (a % 4 == 0) {
        m.group = a % 8 == 0 ? 255 : 200;
        return;
    }
    m.group = g;
    if (groups.size() <= g) groups.resize(g + 1u);
    if (a % 4 == 1) return;  // not in use
    std::vector<uint16_t> list{row, static_cast<uint16_t>(row - 1), static_cast<uint16_t>(row | 0x8000), 40000,
                               0xFFFF};
    if ((a & 0x80) != 0)
        for (uint64_t k = 0; k < level.table.size(); ++k) list.push_back(static_cast<uint16_t>(k));
    groups[g] = list;
}

ClassPvarsOutcome run_class_pvars(const uint8_t* data, size_t size) {
    PvarsStream in(data, size);
    pvars_level11_words().clear();
    BoltLevel b(static_cast<uint64_t>(kPvarsSlots.size()), 48, in.on_floor(), in.on_floor());

    // The level's cuboids: boxes on the floor, some with raw rows.
    auto shapes = std::make_shared<formats::LevelShapes>();
    const int cuboids = in.u8() % 4;
    for (int i = 0; i < cuboids; ++i) {
        formats::ShapeRecord r = cuboid_at(in.on_floor(), in.on_floor(), kBoltFloor + in.u8() % 4);
        const int raw = in.u8() % 4;
        for (int k = 0; k < raw; ++k) r.bytes[in.u8() % r.bytes.size()] = in.u8();
        shapes->cuboids.push_back(r);
    }
    shapes->cylinders = shapes->cuboids;  // the lift's matrices
    auto record = std::make_shared<SharedLevelRecord>();
    record->shapes = shapes;
    b.level.game.shared_level_record = record;

    pvars_level_paths(in, b.level);

    const uint8_t entry = static_cast<uint8_t>(in.u8() % kBreakableEntries);
    std::map<uint16_t, DebrisRecord> debris;
    for (uint16_t c : breakable_entry(entry).classes) debris[c] = pvars_debris(in);
    b.level.game.debris_table = std::make_shared<const std::map<uint16_t, DebrisRecord>>(std::move(debris));

    for (size_t i = 0; i < kPvarsSlots.size(); ++i) {
        const PvarsSlot& s = kPvarsSlots[i];
        const uint64_t slot = i + 1;
        const bool tail_fed = pvars_tail_fed(s.kind);
        const auto next = [&in, tail_fed] { return tail_fed ? in.tail_u8() : in.u8(); };
        const auto floor_point = [&next] { return static_cast<float>(next() % 192) / 4.0f; };
        uint16_t class_id = s.classes[next() % 4];
        if (s.kind == PvarsKind::Breakable) {
            const auto classes = breakable_entry(entry).classes;
            class_id = classes.empty() ? 0 : classes[in.u8() % classes.size()];
        }
        if (tail_fed) {
            const float x = floor_point(), y = floor_point();
            b.place(slot, class_id, x, y, static_cast<float>(next() % 16) / 4.0f);
        } else {
            b.place(slot, class_id, in.on_floor(), in.on_floor(), static_cast<float>(in.u8() % 16) / 4.0f);
        }
        MobyRecord& m = b.level.table.records[slot];
        m.state = static_cast<uint8_t>(next() % 8);
        // The block: any length up to 256 bytes (the units' around their
        // least); its words from the input, a cuboid index or a slot among
        // them as often as not.
        m.pvars.assign(pvars_block_length(s.kind, next()), 0);
        for (size_t k = 0; k + 4 <= m.pvars.size(); k += 4) {
            const uint8_t how = next();
            uint32_t w = 0;
            if (how < 64) w = how % 4;  // a small index: a cuboid, a slot, a count
            else if (how < 128) w = static_cast<uint32_t>(-1);
            else if (how < 192) w = std::bit_cast<uint32_t>(static_cast<float>(how % 32) / 4.0f);
            else w = tail_fed ? in.tail_u32() : in.u32();
            for (size_t j = 0; j < 4; ++j) m.pvars[k + j] = static_cast<uint8_t>(w >> (8 * j));
        }
        if (s.kind == PvarsKind::Health) pvars_health_indices(b.level.table, slot);
        if (s.kind == PvarsKind::BlasterShot) pvars_shot_indices(b.level.table, slot);
        if (s.kind == PvarsKind::Pile) pvars_pile_range(b.level.table, slot);
        if (s.kind == PvarsKind::PyroGlow) pvars_glow_angle(b.level.table, slot);
        if (s.kind == PvarsKind::FireField) pvars_fire_ranges(b.level.table, slot);
        if (s.kind == PvarsKind::WanderingLight) pvars_wander_ranges(b.level.table, slot);
        if (s.kind == PvarsKind::Dispenser) pvars_dispenser_amount(b.level.table, slot);
        if (s.kind == PvarsKind::VizodShip) pvars_vizod_slot(b.level.table, slot);
        if (s.kind == PvarsKind::ZuroradParticleRing)
            pvars_particle_count(b.level.table, slot, zurorad_particle_ring_pvar::kTries);
        if (s.kind == PvarsKind::ZuroradParticleRow)
            pvars_particle_count(b.level.table, slot, zurorad_particle_row_pvar::kCount);
        if (s.kind == PvarsKind::DodivSparks) pvars_particle_count(b.level.table, slot, dodiv_sparks_pvar::kPerTick);
        if (s.kind == PvarsKind::RaroviSeeker) pvars_seeker_group(b.level, slot, next(), next());
        if (s.kind == PvarsKind::FieldBeamsHook || s.kind == PvarsKind::FighterTrailsHook)
            pvars_hook_group(b.level, slot, s.kind == PvarsKind::FieldBeamsHook ? 9 : 10, next());
        if (s.kind == PvarsKind::VuduzaDrones) pvars_hook_group(b.level, slot, 13, next());
        // The panel and the relay linked to the watcher, and the relay's
        // target the panel, as often as not.
        if ((s.kind == PvarsKind::ZidediFadePanel || s.kind == PvarsKind::ZidediRelay) && m.pvars.size() >= 4 &&
            next() < 128)
            pvar_write_u32(b.level.table, slot, 0, static_cast<uint32_t>(pvars_slot_of(PvarsKind::ZidediWatch)));
        if (s.kind == PvarsKind::ZidediRelay && m.pvars.size() >= zidedi_relay_pvar::kTarget + 4 && next() < 128)
            pvar_write_u32(b.level.table, slot, zidedi_relay_pvar::kTarget,
                           static_cast<uint32_t>(pvars_slot_of(PvarsKind::ZidediFadePanel)));
        // The group trigger's first group a listed one of the level (some
        // rows past the table, one with bit 15, the hinge among them), and
        // the hinge controlled by the trigger, as often as not.
        if (s.kind == PvarsKind::ZidediGroupTrigger && m.pvars.size() >= 4 && next() < 128) {
            auto& groups = b.level.game.groups.groups;
            if (groups.size() < 12) groups.resize(12);
            const auto row = static_cast<uint16_t>(slot);
            groups[11] = std::vector<uint16_t>{static_cast<uint16_t>(row - 1), static_cast<uint16_t>(row | 0x8000), 40000,
                                               static_cast<uint16_t>(pvars_slot_of(PvarsKind::ZidediHinge))};
            pvar_write_u32(b.level.table, slot, 0, next() < 64 ? 12u : 11u);
        }
        if (s.kind == PvarsKind::ZidediHinge && m.pvars.size() >= zidedi_hinge_pvar::kController + 4 && next() < 128)
            pvar_write_u32(b.level.table, slot, zidedi_hinge_pvar::kController,
                           static_cast<uint32_t>(pvars_slot_of(PvarsKind::ZidediGroupTrigger)));
        // The follower linked to the progress holder as often as not.
        if (s.kind == PvarsKind::PhaseFollower && m.pvars.size() >= 4 && next() < 128)
            pvar_write_u32(b.level.table, slot, 0, static_cast<uint32_t>(pvars_slot_of(PvarsKind::PhaseHolder)));
        // The crank, the slider and the platform on the crank's holder as often as not.
        if ((s.kind == PvarsKind::DedazaCrank || s.kind == PvarsKind::PathSlider) && m.pvars.size() >= 4 &&
            next() < 128)
            pvar_write_u32(b.level.table, slot, 0, static_cast<uint32_t>(pvars_slot_of(PvarsKind::CrankHolder)));
        if (s.kind == PvarsKind::DedazaFloat && m.pvars.size() >= dedaza_float_pvar::kBlock && next() < 128)
            pvar_write_u32(b.level.table, slot, dedaza_float_pvar::kHolder,
                           static_cast<uint32_t>(pvars_slot_of(PvarsKind::CrankHolder)));
    }

    // The weather's height grid (any width, any size, any heights) and its
    // console globals (any words, or absent).
    {
        auto grid = std::make_shared<GroundHeightGrid>();
        grid->width = in.tail_u8() % 80;
        grid->bytes.resize(size_t{in.tail_u8()} * 40);
        const uint8_t fill = in.tail_u8();
        for (size_t k = 0; k < grid->bytes.size(); ++k) grid->bytes[k] = static_cast<uint8_t>(k * 37 + fill);
        grid->lowest = Ps2Float::from_bits(in.tail_u8() < 192 ? std::bit_cast<uint32_t>(-10.0f) : in.tail_u32());
        grid->highest = Ps2Float::from_bits(in.tail_u8() < 192 ? std::bit_cast<uint32_t>(20.0f) : in.tail_u32());
        if (in.tail_u8() < 224) b.level.particles->ground_marks.height_grid = grid;
        for (const uint32_t address : {0x162360u, 0x162364u, 0x162370u}) {
            const uint8_t how = in.tail_u8();
            if (how < 96) continue;
            b.level.game.console_globals[address] =
                how < 192 ? std::bit_cast<uint32_t>(static_cast<float>(how % 16) / 64.0f) : in.tail_u32();
        }
        const uint8_t drops = in.tail_u8();
        if (drops >= 64) b.level.game.console_globals[0x162374u] = static_cast<uint32_t>(drops % 64 - 8);
    }

    const ViewRecord view = view_frustum_record({in.on_floor(), in.on_floor(), 6.0f}, {1.0f, 0.0f, 0.0f},
                                                {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 0.6f, 0.45f);
    ClassPvarsOutcome out;
    for (int t = 0; t < kClassPvarsTicks; ++t) {
        b.hero_at(in.on_floor(), in.on_floor(), static_cast<float>(in.u8() % 8) / 4.0f);
        // The hero's state kinds: swimming, in the flow, jumping, walking.
        const uint32_t kinds[] = {17, 18, 16, 4, 5, 0};
        HeroRecord& hero = b.level.hero;
        hero.prev_prev_state_kind = hero.prev_state_kind;
        hero.prev_state_kind = hero.state_kind;
        hero.state_kind = kinds[in.u8() % 6];
        hero.prev_state = hero.state;
        hero.state = in.u8() % 20;
        hero.phase_frames = in.u8() % 5;
        // The thruster pack's states and fields, and the dispensers' takes.
        const uint32_t pack_states[] = {8, 11, 16, 28, 34, 129};
        if (in.u8() < 128) hero.state = pack_states[in.u8() % 6];
        // The help units' states: the swing, the bolt crank, the ride, the look.
        const uint32_t help_states[] = {44, 59, 114, 1};
        if (in.u8() >= 208) hero.state = help_states[in.u8() % 4];
        hero.state_frames = in.u8() % 48;
        hero.pack_channel_state = in.u8() < 224 ? 2 : 0;
        hero.pack_item = in.u8() < 224 ? 3 : 2;
        hero.pack_busy = in.u8() < 32 ? 1 : 0;
        hero.ledge_a = in.u8() % 2;
        hero.ledge_height = in.u8() % 20;
        hero.stomp_descending = in.u8() % 2;
        hero.alt_link = in.u8() < 64 ? 0 : -2;
        hero.alt_kind = 27;
        hero.alt_point = hero.position;
        if (t == 0) {
            // The drones' squad: entries naming any slot or one past the
            // table, a ring of any size, a cycle at any point.
            DroneSlots& squad = b.level.game.drone_slots;
            for (size_t i = 0; i < kDroneSquad; ++i)
                if (in.u8() < 160) squad.rows[i] = in.u8() % (b.level.table.size() + 1);
            squad.period = in.u8() % 8;
            squad.frame_counter = in.u8() % 8;
            std::array<uint8_t, 16> takes{};
            for (uint8_t& byte : takes) byte = in.u8();
            b.level.game.dispenser_takes.assign(2, takes);
        }
        // Standing on a moby (or on none), held or not, the ride force.
        hero.ground_hit_kind = in.u8() % 2;
        hero.ground_hit_moby = in.u8() % (kPvarsSlots.size() + 1);
        hero.ground_hold = in.u8() < 32 ? 1 : 0;
        hero.ride_force = in.u8() < 32 ? 1 : 0;
        hero.ground_point = hero.position;
        if (b.level.game.pending_scene) b.level.game.pending_scene->frame += 7;
        // Hits: up to three damage entries a tick on the air-traffic slots,
        // from any slot or past the table, of any flags and strength; and
        // their classes flagged or not.
        if (t == 0 && in.u8() < 96) b.level.game.flagged_classes = {710, 729};
        for (int k = 0, n = in.u8() % 4; k < n; ++k) {
            const uint8_t e = static_cast<uint8_t>(in.u8() % kDamageRingSize);
            DamageRecord& r = b.level.game.damage_table.records[e];
            r.target = pvars_slot_of(PvarsKind::Traffic39) + in.u8() % 3;  // the slots of kinds 39 to 41
            r.hit_kind = static_cast<int32_t>(in.u32());
            r.source_kind = in.u8() % 4;
            r.source = in.u8() < 16 ? 100000u : in.u8() % b.level.table.size();
            r.strength = Ps2Float::from_host(in.any_float());
            b.level.table.records[r.target].damage_slot = in.u8() < 224 ? e : static_cast<uint8_t>(in.u8());
        }
        ServicesContext ctx = b.context(static_cast<uint64_t>(t) + 1);
        // Half the ticks with a view over the floor (the vent smokes only
        // in one), half without.
        if (in.u8() < 128) ctx.view = &view;
        for (size_t i = 0; i < kPvarsSlots.size(); ++i) {
            const uint64_t slot = i + 1;
            if (b.level.table.records[slot].state >= moby_state::kDormant) continue;
            pvars_update(ctx, kPvarsSlots[i].kind, slot, entry);
        }
        ++out.ticks;
    }
    for (size_t i = 0; i < kPvarsSlots.size(); ++i)
        if (b.level.table.records[i + 1].state < moby_state::kDormant) ++out.running;
    return out;
}

std::vector<uint8_t> class_pvars_input(uint32_t seed, size_t size) {
    std::vector<uint8_t> out(size);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& byte : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = static_cast<uint8_t>(x >> 24);
    }
    return out;
}

}  // namespace qz::game::test
