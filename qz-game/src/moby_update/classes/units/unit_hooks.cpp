/*
 * Routes a unit's registry index to the routine that runs its per-frame work or builds its
 * billboards or draw batches. Each dispatcher first checks that the index names a record on an
 * accepted level, then switches on it and usually calls a hook that forwards to the unit's own
 * routine. Frame hooks get a mutable context, while draw hooks see the moby table and game state
 * as const. Some draw cases only return batches already stored in the game state. Three sorted
 * index lists repeat the switch cases, so a new case has to be entered in both places.
 */
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"

#include <array>
#include <bit>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/rozozuz/gunship_glow.hpp"
#include "qz-game/src/moby_update/classes/units/rozozuz/fx_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/escape.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/glass.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/barrier.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/bot_pad.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/fighter_wave.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/trail_rider.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/building.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/guard.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/beam_mover.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/rotor.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/beast.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/sky.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/arc.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/hero_ship_hud.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/shock_pool.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/barrier_field.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/seeker.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/wave_mesh.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/conveyor.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/lift.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/story.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/laser_gate.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/searchlight.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_companions.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/u27_glows.hpp"
#include "qz-game/src/moby_update/classes/units/shared/unit_fx_quads.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/path_flyer.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/units.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/beamer.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/arcs.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/bolt.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/debris.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/lightning.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/other_level_fx.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/rail_bot.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/ribbons.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/sentry_light.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/wind.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/zapper.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/beams.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/beast_fx.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/turret_hud.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/turret.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/arc.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/curtain.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/strips.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/combat_ship.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/curtain.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/airlock.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/transporter.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship_effects.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/hover_zapper.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/flame.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/shots.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/orb.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/tesla_bolt.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/boss.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/drones.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/finale_fx.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/fan.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/force_field.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/escape_pool.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/countdown_pad.hpp"
#include "qz-game/src/moby_update/unit_registry.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/ring_beast.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/trooper.hpp"

namespace qz::game {

// The range 0 to 2, which is what the dispatcher passes for record 253, goes to the gunship's own
// routine as a whole. Any other range is read point by point from the private block by
// glow_items_from_pvars, so changing the end value in the dispatcher switches to the other path.
FxBillboards LevelUnitHooks::gunship_glow_billboard_hook(const MobyRecord& moby, uint32_t first, uint32_t end) {
    if (first == 0 && end == 2) return gunship_glow_hook(moby);
    return glow_items_from_pvars(moby, first, end);
}

// Turns console number words into host floats before the shimmer is built. word0 and word1 arrive
// as raw 32-bit patterns from the moby's private block, so they are reinterpreted with from_bits
// and not converted as integers: 0x3F800000 means 1.0, not 1065353216.
FxBatches LevelUnitHooks::dodiv_u369_1378_shimmer_batch_hook(uint64_t run_frame,
                                                             const std::array<Ps2Float, 16>& matrix,
                                                             const Ps2Vec& position, uint32_t word0, uint32_t word1,
                                                             uint32_t first, uint32_t end) {
    // Console words with an all-ones exponent count as the largest finite value.
    const auto lane = [](Ps2Float v) { return formats::ps2_to_ieee(v).to_host(); };
    DodivAirlockFrame frame;
    // Each row takes the first three of its four lanes: r = 1 reads lanes 4, 5 and 6 and leaves
    // lane 7 out. Lanes 12 to 15 are not read at all; the place comes from the separate position
    // argument.
    for (uint64_t r = 0; r < 3; ++r)
        frame.rows[r] = {lane(at(matrix, 4 * r)), lane(at(matrix, 4 * r + 1)), lane(at(matrix, 4 * r + 2))};
    frame.position = {lane(position.x), lane(position.y), lane(position.z)};
    return dodiv_airlock_shimmer(run_frame, frame, lane(Ps2Float::from_bits(word0)), lane(Ps2Float::from_bits(word1)),
                                 first, end);
}

FxBatch LevelUnitHooks::rerer_u436_1259_bolts_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) {
    return rerer_arc_bolts(table, game, slot);
}

FxBatch LevelUnitHooks::rerer_u432_384_strips_batch_hook(const MobyArray& table, const GameState&, uint64_t slot) {
    return rerer_strips_draw(table, slot);
}

void LevelUnitHooks::rerer_u441_1345_curtain_frame_hook(ServicesContext& ctx, uint64_t slot) {
    rerer_curtain_frame_hook(ctx, slot);
}

FxBatch LevelUnitHooks::rerer_u441_1345_curtain_batch_hook(const MobyArray& table, const GameState&, uint64_t slot) {
    return rerer_curtain_draw(table, slot);
}

FxBillboards LevelUnitHooks::vuduza_u27_billboard_hook(const MobyArray& table, const GameState& game, uint64_t slot) {
    return u27_glow_items(table, game, slot);
}

FxBillboards LevelUnitHooks::vuduza_u36_1440_eye_billboard_hook(const MobyArray& table, const GameState&,
                                                                uint64_t slot) {
    return vuduza_beamer_eye_hook(table, slot);
}

void LevelUnitHooks::dadurude_u384_1242_hud_frame_hook(ServicesContext& ctx, uint64_t slot) {
    dadurude_combat_ship_hud(ctx, slot);
}

void LevelUnitHooks::zidedi_u424_69_hud_frame_hook(ServicesContext& ctx, uint64_t slot) { ship_hud_hook(ctx, slot); }

void LevelUnitHooks::fleet_u568_1379_hud_frame_hook(ServicesContext& ctx, uint64_t slot) {
    fleet_hero_ship_hud_hook(ctx, slot);
}

FxBatch LevelUnitHooks::dadurude_u359_318_beam_batch_hook(const MobyArray& table, uint64_t slot, uint32_t offset) {
    return dadurude_transporter_beam_fx(table, slot, offset);
}

void LevelUnitHooks::zurorad_u275_440_hud_frame_hook(ServicesContext& ctx, uint64_t slot) {
    turret_hud_hook(ctx, slot);
}

void LevelUnitHooks::rerer_u405_1267_hud_frame_hook(ServicesContext& ctx, uint64_t slot) {
    rerer_turret_hud(ctx, slot);
}

void LevelUnitHooks::vuduza_u37_1471_beams_frame_hook(ServicesContext& ctx, uint64_t slot) {
    vuduza_beams_frame_hook(ctx, slot);
}

void LevelUnitHooks::voruziz_u514_1331_arcs_frame_hook(ServicesContext& ctx, uint64_t slot) {
    voruziz_arcs_frame_hook(ctx, slot);
}

void LevelUnitHooks::voruziz_u493_211_glows_frame_hook(ServicesContext& ctx, uint64_t slot) {
    voruziz_rail_bot_glows_hook(ctx, slot);
}

FxBatches LevelUnitHooks::voruziz_u493_211_glows_batch_hook(const MobyArray& table, const GameState&, uint64_t slot) {
    return voruziz_rail_bot_glows_fx(table, slot);
}

// Records 369 and 370 both run this frame hook but part in drawing: 369 draws the cones and 370
// the spot.
void LevelUnitHooks::voruziz_u488_8_frame_hook(ServicesContext& ctx, uint64_t slot) { voruziz_sentry_frame_hook(ctx, slot); }

FxBatches LevelUnitHooks::voruziz_u488_8_cones_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) {
    return voruziz_sentry_cones_fx(table, game, slot);
}

FxBatch LevelUnitHooks::voruziz_u488_8_spot_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) {
    return voruziz_sentry_spot_fx(table, game, slot);
}

void LevelUnitHooks::voruziz_u641_325_glow_frame_hook(ServicesContext& ctx, uint64_t slot) {
    voruziz_debris_glow_frame_hook(ctx, slot);
}

FxBatch LevelUnitHooks::voruziz_u641_325_glow_batch_hook(const MobyArray& table, const GameState&, uint64_t slot) {
    return voruziz_debris_glow_fx(table, slot);
}

void LevelUnitHooks::voruziz_u490_28_glows_frame_hook(ServicesContext& ctx, uint64_t slot) {
    voruziz_zapper_glows_frame_hook(ctx, slot);
}

FxBatches LevelUnitHooks::voruziz_u490_28_glows_batch_hook(const MobyArray& table, const GameState&, uint64_t slot) {
    return voruziz_zapper_glows_fx(table, slot);
}

void LevelUnitHooks::voruziz_u501_684_bolt_frame_hook(ServicesContext& ctx, uint64_t slot) {
    voruziz_lightning_frame_hook(ctx, slot);
}

void LevelUnitHooks::voruziz_u512_1224_bolt_frame_hook(ServicesContext& ctx, uint64_t slot) {
    voruziz_bolt_hazard_frame_hook(ctx, slot);
}

FxBatch LevelUnitHooks::voruziz_u512_1224_bolt_batch_hook(const MobyArray& table, const GameState& game,
                                                          uint64_t slot) {
    return voruziz_bolt_hazard_fx(table, game, slot);
}

void LevelUnitHooks::voruziz_u496_386_ribbons_frame_hook(ServicesContext& ctx, uint64_t slot) {
    voruziz_ribbons_frame_hook(ctx, slot);
}

FxBatches LevelUnitHooks::voruziz_u496_386_ribbons_batch_hook(const MobyArray& table, const GameState&,
                                                              uint64_t slot) {
    return voruziz_ribbons_fx_hook(table, slot);
}

void LevelUnitHooks::voruziz_u498_610_motes_frame_hook(ServicesContext& ctx, uint64_t slot) {
    voruziz_wind_frame_hook(ctx, slot);
}

FxBatch LevelUnitHooks::voruziz_u498_610_motes_batch_hook(const MobyArray& table, const GameState&, uint64_t slot) {
    return voruziz_wind_fx_hook(table, slot);
}

FxBatch LevelUnitHooks::vazida_u503_552_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) {
    return vazida_beams_fx_hook(table, game, slot);
}

FxBatch LevelUnitHooks::rorive_u180_823_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) {
    return rorive_beam_fx_hook(table, game, slot);
}

FxBatch LevelUnitHooks::ship_fighter_trails_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) {
    return ship_fighter_trails_fx_hook(table, game, slot);
}

FxBatch LevelUnitHooks::zidedi_u434_388_beam_batch_hook(const MobyArray& table, const GameState&, uint64_t slot) {
    return vizod_ship_beam_fx(table, slot);
}

FxBatch LevelUnitHooks::zurorad_u268_252_arc_batch_hook(const MobyArray& table, const GameState& game,
                                                        uint64_t slot) {
    return hover_zapper_arc_hook(table, game, slot);
}

void LevelUnitHooks::zurorad_u286_671_draw_frame_hook(ServicesContext& ctx, uint64_t slot) {
    zurorad_flame_frame_hook(ctx, slot);
}

FxBatch LevelUnitHooks::zurorad_u286_671_draw_batch_hook(const MobyArray& table, const GameState& game,
                                                         uint64_t slot) {
    return zurorad_flame_draw_hook(table, game, slot);
}

FxBatch LevelUnitHooks::burning_wreck_glow_batch(const MobyArray& table, const GameState& game, uint64_t slot) {
    return glow_quad_hook(table, game, slot);
}

FxBatch LevelUnitHooks::u85_1135_beam_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) {
    return ring_beam_hook(table, game, slot);
}

// Gives bare primitives and not a batch; the dispatcher puts them into a single batch for record
// 254.
std::vector<FxPrim> LevelUnitHooks::blob_shadow_prims(std::span<const BlobShadow> shadows, uint64_t slot) {
    return blob_shadow_prims_of(shadows, slot);
}

FxBillboards LevelUnitHooks::vazera_u118_billboard_hook(const MobyArray& table, const GameState& game,
                                                         uint64_t slot) {
    return vazera_path_flyer_glow_hook(table, game, slot);
}

// large_bots is handed on as a plain flag: zero is false and any other value is true.
FxBillboards LevelUnitHooks::ririz_u224_857_glow_billboard_hook(const MobyArray& table, const GameState& game,
                                                                uint64_t slot) {
    return gadgetbot_glow_items(table, game, slot, game.bots.large_bots != 0);
}

FxBillboards LevelUnitHooks::rorive_u184_79_glows_billboard_hook(const MobyArray& table, const GameState& game,
                                                                 uint64_t slot) {
    return rorive_trail_rider_glows(table, game, slot);
}

// The dispatcher has already made sure that the slot is in the table and that the block holds 736
// bytes, and it passes the range 0 to 3. A caller that goes round the dispatcher skips that check
// too.
FxBillboards LevelUnitHooks::rarovi_u528_44_eyes_billboard_hook(const MobyRecord& moby, uint32_t first,
                                                                 uint32_t end) {
    return rarovi_guard_eyes_list(moby, first, end);
}

FxBatch LevelUnitHooks::rorive_u184_79_trails_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) {
    return rorive_trail_rider_trails(table, game, slot);
}

FxBatch LevelUnitHooks::rarovi_u474_123_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) {
    return beam_mover_ribbon_fx(table, game, slot);
}

FxBillboards LevelUnitHooks::fleet_u612_1382_eyes_billboard_hook(const MobyRecord& moby, uint32_t first,
                                                                  uint32_t end) {
    return fleet_beast_eyes(moby, first, end);
}

FxBatch LevelUnitHooks::fleet_u542_669_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) {
    return fleet_turret_rotor_hook(table, game, slot);
}

FxBatch LevelUnitHooks::fleet_u541_99_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) {
    return fleet_arc_hook(table, game, slot);
}

void LevelUnitHooks::fleet_u617_1772_sky_frame_hook(ServicesContext& ctx, uint64_t slot) {
    fleet_sky_frame_hook(ctx, slot);
}

FxBatches LevelUnitHooks::fleet_u617_1772_sky_batch_hook(const MobyArray& table, const GameState& game,
                                                         uint64_t slot) {
    return fleet_sky_hook(table, game, slot);
}

FxBatch LevelUnitHooks::rarovi_u470_77_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) {
    return rarovi_seeker_glow(table, game, slot);
}

void LevelUnitHooks::zidedi_u475_1262_ring_frame_hook(ServicesContext& ctx, uint64_t slot) {
    ring_beast_ring_frame_hook(ctx, slot);
}

FxBatch LevelUnitHooks::zidedi_u475_1262_ring_batch_hook(const MobyArray& table, const GameState& game,
                                                         uint64_t slot) {
    return ring_beast_ring_fx(table, game, slot);
}

void LevelUnitHooks::rarovi_u546_655_frame_hook(ServicesContext& ctx, uint64_t slot) { shock_pool_frame_hook(ctx, slot); }

void LevelUnitHooks::rarovi_u506_1419_captions_frame_hook(ServicesContext& ctx, uint64_t slot) {
    rarovi_story_captions(ctx, slot);
}

// The table and slot are ignored, so the bolts come from the game state alone and do not depend on
// which slot carries the unit.
FxBatches LevelUnitHooks::rarovi_u546_655_bolt_batch_hook(const MobyArray&, const GameState& game, uint64_t) {
    return shock_pool_bolt_fx(game);
}

FxBatches LevelUnitHooks::rarovi_u535_78_shimmer_batch_hook(const MobyArray& table, const GameState& game,
                                                            uint64_t slot) {
    return barrier_field_shimmer(table, game, slot);
}

// Records 122 and 123 share this hook and differ only in layer, false for 122 and true for 123, so
// each layer is a batch of its own.
FxBatch LevelUnitHooks::vazida_u506_471_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot,
                                                   bool layer) {
    return vazida_conveyor_draw(table, game, slot, layer);
}

// level and address come from the unit registry and not from the moby. They are what differs
// between the eight wave mesh records that share this hook.
FxBatch LevelUnitHooks::wave_mesh_draw_batch_hook(const MobyArray& table, const GameState& game, uint32_t level,
                                                  uint32_t address, uint64_t slot) {
    return wave_mesh_draw(table, game, level, address, slot);
}

FxBatch LevelUnitHooks::vazida_u568_1826_glow_batch_hook(const MobyArray& table, const GameState& game,
                                                         uint64_t slot) {
    return vazida_lift_glow(table, game, slot);
}

FxBatch LevelUnitHooks::rorive_u183_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) {
    return laser_gate_beams(table, game, slot);
}

FxBatch LevelUnitHooks::rorive_u207_1511_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) {
    return light_fixture_beam(table, game, slot);
}

FxBatch LevelUnitHooks::zideva2_628_aura_bands_batch_hook(const MobyArray& table, const GameState& game,
                                                          uint64_t slot) {
    return vuduza_shots_aura_bands_hook(table, game, slot);
}

FxBatch LevelUnitHooks::zideva2_564_lob_marker_batch_hook(const MobyArray& table, const GameState& game,
                                                          uint64_t slot) {
    return vuduza_shots_lob_marker_hook(table, game, slot);
}

FxBatch LevelUnitHooks::zideva2_624_ring_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) {
    return vuduza_shots_ring_hook(table, game, slot);
}

FxBillboards LevelUnitHooks::zideva2_u564_1422_glow_billboard_hook(const MobyArray& table, const GameState& game,
                                                                   uint64_t slot) {
    return vuduza_boss_glow_hook(table, game, slot);
}

FxBillboards LevelUnitHooks::zideva2_u572_1906_glow_billboard_hook(const MobyArray& table, const GameState& game,
                                                                   uint64_t slot) {
    return vuduza_orb_glow_hook(table, game, slot);
}

FxBatch LevelUnitHooks::zideva2_u572_1906_beam_batch_hook(const MobyArray& table, const GameState&, uint64_t slot) {
    return vuduza_orb_beam_hook(table, slot);
}

FxBillboards LevelUnitHooks::zideva2_u567_1355_billboard_hook(const MobyArray& table, const GameState& game,
                                                              uint64_t slot) {
    return vuduza_drones_glow_hook(table, game, slot);
}

FxBatch LevelUnitHooks::zideva2_u567_1355_trail_batch_hook(const MobyArray& table, const GameState& game,
                                                           uint64_t slot) {
    return vuduza_drones_trail_hook(table, game, slot);
}

FxBatch LevelUnitHooks::dodiv_u357_1067_draw_batch_hook(const MobyArray& table, const GameState& game,
                                                        uint64_t slot) {
    return dodiv_curtain_sheet_draw(table, game, slot);
}

FxBillboards LevelUnitHooks::zideva2_u599_1563_seat_billboard_hook(const MobyArray&, const GameState& game,
                                                                     uint64_t) {
    return vuduza_finale_seat_hook(game);
}

FxBatches LevelUnitHooks::zideva2_u599_1563_batch_hook(const GameState& game, uint32_t address) {
    return vuduza_finale_batches_hook(game, address);
}

FxBatch LevelUnitHooks::zideva2_u593_1392_field_batch_hook(const MobyArray& table, const GameState&,
                                                            uint64_t slot) {
    return vuduza_force_field_fx_hook(table, slot);
}

FxBatches LevelUnitHooks::zideva2_u519_1890_fan_batch_hook(const MobyArray& table, const GameState&,
                                                            uint64_t slot) {
    return vuduza_fan_fx_hook(table, slot);
}

// The mesh routine is the one of the ririz escape unit, so a change there also reaches records
// 234, 235 and 236 here.
FxBatch LevelUnitHooks::zideva2_u594_1402_mesh_batch_hook(const MobyArray& table, const GameState& game,
                                                           uint64_t slot) {
    return ririz_escape_mesh_hook(table, game, slot);
}

// members is a group list that the caller has already found; the dispatcher looks it up from the
// moby's group and calls this only when the list exists. The span does not own the entries, so the
// list has to outlive the call.
FxBillboards LevelUnitHooks::vazida_u545_541_glow_billboard_hook(std::span<const uint16_t> members,
                                                                 const MobyArray& table) {
    return vazida_trooper_glow_items(members, table);
}

FxBatches LevelUnitHooks::zideva2_983_beam_core_batch_hook(const MobyArray& table, const GameState& game,
                                                           uint64_t slot) {
    return vuduza_shots_beam_core_hook(table, game, slot);
}

FxBatches LevelUnitHooks::zideva2_983_beam_strands_batch_hook(const MobyArray& table, const GameState& game,
                                                              uint64_t slot) {
    return vuduza_shots_beam_strands_hook(table, game, slot);
}

void LevelUnitHooks::zideva2_983_beam_strands_frame_hook(ServicesContext& ctx, uint64_t slot) {
    vuduza_shots_beam_frame_hook(ctx, slot);
}

// The mesh is held by the game state and only lent here as the result of get(), so the routine
// must not keep it beyond the life of that mesh.
FxBatch LevelUnitHooks::ririz_u224_302_bubble_batch_hook(const MobyArray& table, const GameState& game,
                                                         uint64_t slot) {
    return gadgetbot_bubble_batch(table, slot, game.bots.bubble_mesh.get());
}

FxBatch LevelUnitHooks::ririz_u228_1035_beams_batch_hook(const MobyArray& table, const GameState& game,
                                                         uint64_t slot) {
    return barrier_beams_hook(table, game, slot);
}

FxBatch LevelUnitHooks::ririz_u245_1123_beams_batch_hook(const MobyArray& table, const GameState& game,
                                                         uint64_t slot) {
    return curtain_beams_hook(table, game, slot);
}

FxBatches LevelUnitHooks::ririz_u246_1302_hologram_batch_hook(const MobyArray& table, const GameState& game,
                                                              uint64_t slot) {
    return bot_pad_hologram_hook(table, game, slot);
}

void LevelUnitHooks::ririz_u238_1068_wave_frame_hook(ServicesContext& ctx, uint64_t slot) { wave_phase_hook(ctx, slot); }

FxBatch LevelUnitHooks::ririz_u238_1068_wave_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) {
    return wave_draw_hook(table, game, slot);
}

void LevelUnitHooks::ririz_u242_1108_countdown_frame_hook(ServicesContext& ctx, uint64_t slot) {
    escape_countdown_hook(ctx, slot);
}

void LevelUnitHooks::zideva2_u555_586_countdown_frame_hook(ServicesContext& ctx, uint64_t slot) {
    vuduza_countdown_pad_timer_hook(ctx, slot);
}

// The address tells which of the five records 519 to 523 is being drawn. The frame hook below gets
// an address too, but the dispatcher calls it only for 520 and 522.
FxBatches LevelUnitHooks::zezadu_u254_batch_hook(const MobyArray& table, const GameState& game, uint32_t address,
                                                 uint64_t slot) {
    return zezadu_beast_fx_hook_draw(table, game, address, slot);
}

void LevelUnitHooks::zezadu_u254_1106_frame_hook(ServicesContext& ctx, uint32_t address, uint64_t slot) {
    zezadu_beast_fx_frame_hook(ctx, address, slot);
}

// No slot is passed on. The game state and the registry address decide what is drawn, so two mobys
// of the same record ask for the same panes.
FxBatches LevelUnitHooks::ririz_u236_glass_batch_hook(const MobyArray&, const GameState& game, uint32_t address) {
    return glass_pane_hook(game, address);
}

// One hooks object is made on the first call and shared by the three draw entry points that take
// no hooks argument. It lives until the program ends, so the reference stays valid, and the
// language makes that first construction happen once even with several threads.
UnitHooks& default_unit_hooks() {
    static LevelUnitHooks hooks;
    return hooks;
}

namespace {

// The record's level when the index names a record whose level lies in
// [lowest, 18]; none otherwise.
std::optional<uint32_t> record_level(uint16_t index, uint32_t lowest) {
    // The bounds test has to come before the registry is indexed. With lowest 0 the lower level
    // test rejects nothing, as level is unsigned; with lowest 1 a record on level 0 gives none,
    // while one on level 18 still passes.
    if (index >= kUnitCount) return std::nullopt;
    const uint32_t level = unit_registry()[index].level;
    if (level < lowest || level > 18) return std::nullopt;
    return level;
}

// Does no range check of its own. The dispatchers call it only after record_level has accepted the
// same index.
uint32_t record_address(uint16_t index) { return unit_registry()[index].address; }

// The f32 word at byte `at` of a private block known to be long enough.
float block_f32(const std::vector<uint8_t>& b, size_t at) {
    // The lowest byte comes first whatever the host's byte order: 00 00 80 3F makes 0x3F800000,
    // which is 1.0. The casts to uint32_t keep the shift by 24 out of signed arithmetic. The
    // subscripts do no bounds check, so the block must have been tested for at least at + 4 bytes.
    const uint32_t w = uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
                       uint32_t{b[at + 3]} << 24;
    return std::bit_cast<float>(w);
}

// Keeps the byte order and length rule of block_f32 but leaves the bits as an integer. The airlock
// case reads its two words this way, and the hook converts them from console form later.
uint32_t block_u32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

// The moby of `slot` when it lies inside the table and its private block
// holds at least `bytes` bytes.
const MobyRecord* guarded(const MobyArray& table, uint64_t slot, size_t bytes) {
    // The slot test has to come first, as the record is read right after it. The pointer returned
    // looks into the table, so it holds only while the table's records are neither moved nor
    // resized.
    if (slot >= table.size()) return nullptr;
    const MobyRecord& m = table.records[slot];
    return m.pvars.size() >= bytes ? &m : nullptr;
}

// "U268 252 glow": one square at the private position 544, in the red, green
// and blue of the moby's colour word with a quarter alpha: the zapper's colour
// turns red while it warns and strikes, and so does its glow.
FxBillboards glow_of_u268_252(const MobyArray& table, uint64_t slot) {
    // The billboard dispatcher calls this directly and not through UnitHooks, so passing another
    // hooks object does not change this glow.
    const MobyRecord* m = guarded(table, slot, 564);
    if (m == nullptr) return {};
    FxBillboard b;
    b.half_size = 0.175f;
    b.camera_offset = 0.2f;
    // The three floats fill bytes 544 to 555, inside the 564 that the check above demands.
    b.position = {block_f32(m->pvars, 544), block_f32(m->pvars, 548), block_f32(m->pvars, 552)};
    // Red sits in the low byte and alpha in the high one: a colour of 255, 128, 0 gives
    // 0x400080FF.
    b.colour = uint32_t{m->colour[0]} | uint32_t{m->colour[1]} << 8 | uint32_t{m->colour[2]} << 16 | 0x40000000u;
    return {b};
}

// Bridges the hooks that give a single optional batch to callers that want a list: no batch
// becomes an empty list, and a batch becomes a list of one.
FxBatches one_or_none(FxBatch batch) {
    if (!batch) return {};
    return {std::move(*batch)};
}

}  // namespace

// Takes its hooks from the routines attached to the context, whereas the draw entry points use
// default_unit_hooks. Replacing the hooks in the context thus changes the frame work and leaves
// drawing as it is. The unit_hooks pointer has to be set before this is called, because it is
// dereferenced here.
void unit_frame_hooks(ServicesContext& ctx, uint16_t index, uint64_t slot) {
    unit_frame_hooks_with(*moby_routines(ctx).unit_hooks, ctx, index, slot);
}

// Runs the frame work of one record, or nothing when the index has no case. Some records have
// frame work and no draw case at all, such as the HUD records 502, 573, 592 and 596 and the
// countdown records 284 and 561, so their absence from the draw switches is normal.
void unit_frame_hooks_with(UnitHooks& h, ServicesContext& ctx, uint16_t index, uint64_t slot) {
    if (!record_level(index, 0)) return;
    switch (index) {
        case 260: return h.vuduza_u37_1471_beams_frame_hook(ctx, slot);
        case 547: return h.ririz_u238_1068_wave_frame_hook(ctx, slot);
        case 561: return h.ririz_u242_1108_countdown_frame_hook(ctx, slot);
        case 520:
        case 522: return h.zezadu_u254_1106_frame_hook(ctx, record_address(index), slot);
        case 495: return h.zurorad_u286_671_draw_frame_hook(ctx, slot);
        case 502: return h.zurorad_u275_440_hud_frame_hook(ctx, slot);
        case 596: return h.dadurude_u384_1242_hud_frame_hook(ctx, slot);
        case 342: return h.rerer_u405_1267_hud_frame_hook(ctx, slot);
        case 444: return h.rerer_u441_1345_curtain_frame_hook(ctx, slot);
        case 430: return h.zidedi_u475_1262_ring_frame_hook(ctx, slot);
        case 573: return h.zidedi_u424_69_hud_frame_hook(ctx, slot);
        case 349: return h.voruziz_u501_684_bolt_frame_hook(ctx, slot);
        case 351: return h.voruziz_u498_610_motes_frame_hook(ctx, slot);
        case 358: return h.voruziz_u512_1224_bolt_frame_hook(ctx, slot);
        case 360: return h.voruziz_u493_211_glows_frame_hook(ctx, slot);
        case 362: return h.voruziz_u490_28_glows_frame_hook(ctx, slot);
        case 363: return h.voruziz_u641_325_glow_frame_hook(ctx, slot);
        case 367: return h.voruziz_u514_1331_arcs_frame_hook(ctx, slot);
        case 369:
        case 370: return h.voruziz_u488_8_frame_hook(ctx, slot);
        case 418: return h.voruziz_u496_386_ribbons_frame_hook(ctx, slot);
        case 335: return h.rarovi_u506_1419_captions_frame_hook(ctx, slot);
        // Both records run the pool's frame hook, yet only 381 has a draw case, so the bolts are
        // asked for through one record and not two.
        case 381:
        case 382: return h.rarovi_u546_655_frame_hook(ctx, slot);
        case 398: return h.fleet_u617_1772_sky_frame_hook(ctx, slot);
        case 592: return h.fleet_u568_1379_hud_frame_hook(ctx, slot);
        case 284: return h.zideva2_u555_586_countdown_frame_hook(ctx, slot);
        case 291: return h.zideva2_983_beam_strands_frame_hook(ctx, slot);
        default: return;
    }
}

FxBillboards unit_fx_hooks_a(const MobyArray& table, const GameState& game, uint16_t index, uint64_t slot) {
    return unit_fx_hooks_a_with(default_unit_hooks(), table, game, index, slot);
}

// Builds the billboards of one record. Many cases hand on table, game and slot and leave the
// checks to the hook. Those that use with_record pass a moby that has been checked, with an index
// range, and record 158 passes the members of the moby's group. Record 44 is built without a hook.
// An index with no case gives an empty list, and so does a failed check made here.
FxBillboards unit_fx_hooks_a_with(UnitHooks& h, const MobyArray& table, const GameState& game, uint16_t index,
                                  uint64_t slot) {
    if (!record_level(index, 0)) return {};
    // A2: the moby's record and an index range, when its block is long enough.
    auto with_record = [&](size_t bytes, uint32_t end, auto hook) -> FxBillboards {
        // Null stands both for a slot past the table and for a block that is too short; either way
        // the hook is not called.
        const MobyRecord* m = guarded(table, slot, bytes);
        return m == nullptr ? FxBillboards{} : (h.*hook)(*m, 0, end);
    };
    switch (index) {
        case 17: return h.vuduza_u27_billboard_hook(table, game, slot);
        case 259: return h.vuduza_u36_1440_eye_billboard_hook(table, game, slot);
        // 144 is the room that two points need in the layout glow_items_from_pvars reads, starting
        // at byte 112 and 16 apart: 112 + 2 * 16 = 144.
        case 253: return with_record(144, 2, &UnitHooks::gunship_glow_billboard_hook);
        case 195:
        case 196: return h.vazera_u118_billboard_hook(table, game, slot);
        case 169: return h.rorive_u184_79_glows_billboard_hook(table, game, slot);
        case 541: return h.ririz_u224_857_glow_billboard_hook(table, game, slot);
        case 44: return glow_of_u268_252(table, slot);
        case 384: return with_record(736, 3, &UnitHooks::rarovi_u528_44_eyes_billboard_hook);
        case 158: {
            // A3: the members of the moby's group.
            if (slot >= table.size()) return {};
            // The group is read as a signed byte, so a stored 255 becomes -1 and counts as no
            // group. Negative values are turned away before the widening cast to an unsigned
            // index.
            const int8_t group = wrapping_cast<int8_t>(table.records[slot].group);
            if (group < 0) return {};
            const auto& groups = game.groups.groups;
            // A group number can be in range and still have no member list. The size test stands
            // first to keep the subscript in range, and both have to pass before the optional is
            // dereferenced on the next line.
            if (uint64_t(group) >= groups.size() || !groups[uint64_t(group)]) return {};
            return h.vazida_u545_541_glow_billboard_hook(*groups[uint64_t(group)], table);
        }
        case 391: return with_record(704, 3, &UnitHooks::fleet_u612_1382_eyes_billboard_hook);
        case 126: return h.zideva2_u567_1355_billboard_hook(table, game, slot);
        case 241: return h.zideva2_u599_1563_seat_billboard_hook(table, game, slot);
        case 276: return h.zideva2_u564_1422_glow_billboard_hook(table, game, slot);
        case 280: return h.zideva2_u572_1906_glow_billboard_hook(table, game, slot);
        default: return {};
    }
}

FxBatches unit_fx_hooks_b(const MobyArray& table, const GameState& game, uint16_t index, uint64_t slot) {
    return unit_fx_hooks_b_with(default_unit_hooks(), table, game, index, slot);
}

// Builds the batches of one record in two stages. This switch answers first, and an index with no
// case here goes on to unit_fx_hooks_b2_with, whose optional batch becomes a list of none or one.
// The two switches share no index, so this stage hides no case of the second. If an index were
// added to both, only the case here would run when called through this function.
FxBatches unit_fx_hooks_b_with(UnitHooks& h, const MobyArray& table, const GameState& game, uint16_t index,
                               uint64_t slot) {
    // Level 0 is accepted here but not in the second stage, which asks for at least level 1. A
    // record on level 0 therefore gives batches only if it has a case in this switch.
    if (record_level(index, 0)) {
        switch (index) {
            // The batches are copied out of the game state as they stand; nothing is built here,
            // and the slot plays no part. Records 349 and 367 work the same way. Each of the three
            // also has a case in the frame dispatcher.
            case 260: return game.beam_records.batches;
            case 254: {
                // The list returned here has one batch even when the hook gives no primitives, so
                // a caller can meet an empty batch and not just an empty list.
                FxPrimBatch batch;
                batch.prims = h.blob_shadow_prims(game.blob_shadows.entries, slot);
                return {std::move(batch)};
            }
            case 255: return one_or_none(h.burning_wreck_glow_batch(table, game, slot));
            case 552:
            case 553:
            case 554:
            case 555:
            case 556:
            case 557:
            case 558: return h.ririz_u236_glass_batch_hook(table, game, record_address(index));
            case 564: return h.ririz_u246_1302_hologram_batch_hook(table, game, slot);
            case 519:
            case 520:
            case 521:
            case 522:
            case 523: return h.zezadu_u254_batch_hook(table, game, record_address(index), slot);
            case 456: {
                // Eight bytes are needed because the two words handed to the hook start at 0 and
                // 4. They go over as raw bits, and the hook turns them into floats together with
                // the matrix and position. The range 0 to 6 is fixed here.
                const MobyRecord* m = guarded(table, slot, 8);
                if (m == nullptr) return {};
                return h.dodiv_u369_1378_shimmer_batch_hook(game.run_frame, m->matrix, m->position,
                                                            block_u32(m->pvars, 0), block_u32(m->pvars, 4), 0, 6);
            }
            case 349: return game.lightning_records.batches;
            case 360: return h.voruziz_u493_211_glows_batch_hook(table, game, slot);
            case 362: return h.voruziz_u490_28_glows_batch_hook(table, game, slot);
            case 367: return game.arc_records.batches;
            case 369: return h.voruziz_u488_8_cones_batch_hook(table, game, slot);
            case 418: return h.voruziz_u496_386_ribbons_batch_hook(table, game, slot);
            case 379: return h.rarovi_u535_78_shimmer_batch_hook(table, game, slot);
            case 381: return h.rarovi_u546_655_bolt_batch_hook(table, game, slot);
            case 398: return h.fleet_u617_1772_sky_batch_hook(table, game, slot);
            case 238: return h.zideva2_u519_1890_fan_batch_hook(table, game, slot);
            case 240:
            case 242:
            case 243:
            case 244: return h.zideva2_u599_1563_batch_hook(game, record_address(index));
            case 290: return h.zideva2_983_beam_core_batch_hook(table, game, slot);
            case 291: return h.zideva2_983_beam_strands_batch_hook(table, game, slot);
            default: break;
        }
    }
    // Reached for an index with no case above and also for a record that the level check turned
    // away. The second stage rejects the latter too, as its level range lies within the first: a
    // level above 18 fails both.
    return one_or_none(unit_fx_hooks_b2_with(h, table, game, index, slot));
}

// Only the second-stage cases answer here. Index 260, for one, gives none through this entry
// point, though unit_fx_hooks_b returns stored batches for it.
FxBatch unit_fx_hooks_b2(const MobyArray& table, const GameState& game, uint16_t index, uint64_t slot) {
    return unit_fx_hooks_b2_with(default_unit_hooks(), table, game, index, slot);
}

// Builds at most one batch for a record. Unlike the other dispatchers it keeps the level that the
// check found, as the wave mesh hook takes it as an argument. An index without a case gives none,
// which unit_fx_hooks_b_with turns into an empty list.
FxBatch unit_fx_hooks_b2_with(UnitHooks& h, const MobyArray& table, const GameState& game, uint16_t index,
                              uint64_t slot) {
    const std::optional<uint32_t> level = record_level(index, 1);
    if (!level) return std::nullopt;
    switch (index) {
        case 266: return h.u85_1135_beam_batch_hook(table, game, slot);
        // Called directly and not through h, so another hooks object has no effect on this batch.
        case 223: return vazera_lift_glow_draw(table, game, slot);
        case 50: return h.rorive_u183_batch_hook(table, game, slot);
        case 88: return h.rorive_u207_1511_batch_hook(table, game, slot);
        case 91: return h.rorive_u180_823_batch_hook(table, game, slot);
        case 168: return h.rorive_u184_79_trails_batch_hook(table, game, slot);
        case 543: return h.ririz_u224_302_bubble_batch_hook(table, game, slot);
        case 547: return h.ririz_u238_1068_wave_batch_hook(table, game, slot);
        case 566: return h.ririz_u228_1035_beams_batch_hook(table, game, slot);
        case 568: return h.ririz_u245_1123_beams_batch_hook(table, game, slot);
        case 45: return h.zurorad_u268_252_arc_batch_hook(table, game, slot);
        case 495: return h.zurorad_u286_671_draw_batch_hook(table, game, slot);
        case 464: return h.dodiv_u357_1067_draw_batch_hook(table, game, slot);
        case 268: return h.dadurude_u359_318_beam_batch_hook(table, slot, 60);
        case 587:
        case 589: return h.ship_fighter_trails_batch_hook(table, game, slot);
        case 444: return h.rerer_u441_1345_curtain_batch_hook(table, game, slot);
        case 448: return h.rerer_u436_1259_bolts_batch_hook(table, game, slot);
        case 450: return h.rerer_u432_384_strips_batch_hook(table, game, slot);
        case 430: return h.zidedi_u475_1262_ring_batch_hook(table, game, slot);
        case 575: return h.zidedi_u434_388_beam_batch_hook(table, game, slot);
        case 351: return h.voruziz_u498_610_motes_batch_hook(table, game, slot);
        case 358: return h.voruziz_u512_1224_bolt_batch_hook(table, game, slot);
        case 363: return h.voruziz_u641_325_glow_batch_hook(table, game, slot);
        case 370: return h.voruziz_u488_8_spot_batch_hook(table, game, slot);
        case 62: return h.rarovi_u470_77_batch_hook(table, game, slot);
        case 66: return h.rarovi_u474_123_batch_hook(table, game, slot);
        // The eight even indices from 400 to 414 share a hook and are told apart by registry
        // address and level. The odd ones between them have no case and give none.
        case 400:
        case 402:
        case 404:
        case 406:
        case 408:
        case 410:
        case 412:
        case 414: return h.wave_mesh_draw_batch_hook(table, game, *level, record_address(index), slot);
        case 76: return h.vazida_u503_552_batch_hook(table, game, slot);
        case 122: return h.vazida_u506_471_batch_hook(table, game, slot, false);
        case 123: return h.vazida_u506_471_batch_hook(table, game, slot, true);
        case 156: return h.vazida_u568_1826_glow_batch_hook(table, game, slot);
        case 107: return h.fleet_u542_669_batch_hook(table, game, slot);
        case 124: return h.fleet_u541_99_batch_hook(table, game, slot);
        case 127: return h.zideva2_u567_1355_trail_batch_hook(table, game, slot);
        case 232: return h.zideva2_u593_1392_field_batch_hook(table, game, slot);
        case 234:
        case 235:
        case 236: return h.zideva2_u594_1402_mesh_batch_hook(table, game, slot);
        case 281: return h.zideva2_u572_1906_beam_batch_hook(table, game, slot);
        case 286: return h.zideva2_564_lob_marker_batch_hook(table, game, slot);
        case 287: return h.zideva2_624_ring_batch_hook(table, game, slot);
        case 289: return h.zideva2_628_aura_bands_batch_hook(table, game, slot);
        default: return std::nullopt;
    }
}

namespace {

// These indices repeat the cases of unit_frame_hooks_with by hand, and nothing at compile time
// ties the two together. The stated size matters as well: more than 29 entries do not compile,
// while fewer leave zeros at the end, and index 0 would then be listed as a hooked record.
constexpr std::array<uint16_t, 29> kFrameHooked{260, 547, 561, 520, 522, 495, 502, 596, 342, 444,
                                                430, 573, 349, 351, 358, 360, 362, 363, 367, 369,
                                                370, 418, 335, 381, 382, 398, 592, 284, 291};
// Mirrors the cases of unit_fx_hooks_a_with, including 44, which is built there without a
// UnitHooks call.
constexpr std::array<uint16_t, 15> kBillboardHooked{17, 259, 253, 195, 196, 169, 541, 44,
                                                    384, 158, 391, 126, 241, 276, 280};
// Covers both batch stages, with 33 indices from the first switch and 50 from the second, which
// makes 83. As no index appears in both, the joined list has no duplicates; the sort would keep a
// duplicate and not drop it.
constexpr std::array<uint16_t, 83> kBatchHooked{
    // unit_fx_hooks_b itself
    260, 254, 255, 552, 553, 554, 555, 556, 557, 558, 564, 519, 520, 521, 522, 523, 456, 349, 360, 362, 367, 369,
    418, 379, 381, 398, 238, 240, 242, 243, 244, 290, 291,
    // unit_fx_hooks_b2
    266, 223, 50, 88, 91, 168, 543, 547, 566, 568, 45, 495, 464, 268, 587, 589, 444, 448, 450, 430, 575, 351, 358,
    363, 370, 62, 66, 400, 402, 404, 406, 408, 410, 412, 414, 76, 122, 123, 156, 107, 124, 127, 232, 234, 235, 236,
    281, 286, 287, 289};

// An insertion sort that runs while compiling, as its results are stored in constexpr arrays. The
// array is taken by value, so the lists above keep the order of the switches. For example, in 17,
// 259, 253 the last value moves one place left and gives 17, 253, 259. The work grows with the
// square of N but costs nothing at run time.
template <size_t N>
constexpr std::array<uint16_t, N> sorted(std::array<uint16_t, N> a) {
    for (size_t i = 1; i < N; ++i)
        for (size_t j = i; j > 0 && a[j - 1] > a[j]; --j) std::swap(a[j - 1], a[j]);
    return a;
}

constexpr auto kFrameSorted = sorted(kFrameHooked);
constexpr auto kBillboardSorted = sorted(kBillboardHooked);
constexpr auto kBatchSorted = sorted(kBatchHooked);

}  // namespace

// The indices are in ascending order, so a reader can use a binary search, and the span points at
// storage that lasts for the whole program. Being listed means that the index has a case, not that
// work will be done: the level check and any slot or block test still apply.
std::span<const uint16_t> unit_frame_hook_records() { return kFrameSorted; }
std::span<const uint16_t> unit_billboard_hook_records() { return kBillboardSorted; }
// No index of this list is in the billboard list, so a record gives billboards or batches but not
// both. Many are also in the frame list, such as 260 and 291.
std::span<const uint16_t> unit_batch_hook_records() { return kBatchSorted; }

}  // namespace qz::game
