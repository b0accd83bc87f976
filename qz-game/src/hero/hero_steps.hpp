// The hero core's routines as the state machine, the frame update and the
// state handlers call one another. Those of the states and steps built so
// far live in the hero modules; the ones still to come are declared here
// and are neutral until they are filled (hero_steps_stand_in.cpp): checks
// answer that they did not act, enter actions do nothing and finish, logic
// handlers do nothing, and a motion handler answers false, which ends the
// hero step for that frame.
#pragma once

#include <cstdint>

#include "qz-game/src/hero/fx/water_fx.hpp"
#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/placement.hpp"

namespace qz::game {

// The outcome of an enter action.
enum class EnterOutcome : uint8_t { Abort = 0, KeepCounters = 1, Done = 2 };

// ---- The state machine ------------------------------------------------------

// Requests a state; true when it was entered and its enter action finished.
bool hero_set_state(HeroRecord& hero, const HeroFrameArgs& args, uint32_t new_state, bool start_anim);
// The per-frame logic step (after the hero step).
void hero_state_step(HeroRecord& hero, const HeroFrameArgs& args);
// The per-frame motion step (first in the hero step); false ends the hero step.
bool hero_motion_step(HeroRecord& hero, const HeroFrameArgs& args);
// Hands the hero to state 121 from an idle, stop or crouch entry.
void hero_pit_redirect(HeroRecord& hero, const HeroFrameArgs& args);
// Whether the pit redirect applies now.
inline bool hero_pit_pending(const HeroRecord& hero) { return hero.pit_floor != 0 && hero.contact_frames == 0; }

// ---- Enter actions built here (hero/enter_actions, idle, walk) -------------

EnterOutcome hero_water_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool start_anim);
// previous_phase: the state phase before the change (the scripted walk keeps its gait).
EnterOutcome hero_look_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool start_anim,
                             uint32_t previous_phase);
EnterOutcome hero_item_stance_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool start_anim);
EnterOutcome hero_lunge_enter(HeroRecord& hero, const HeroFrameArgs& args, bool start_anim);
EnterOutcome hero_rebound_enter(HeroRecord& hero, const HeroFrameArgs& args, bool start_anim);
EnterOutcome hero_bolt_crank_enter(HeroRecord& hero, const HeroFrameArgs& args);
EnterOutcome hero_held_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool start_anim);
EnterOutcome hero_body_enter_idle(HeroRecord& hero, const HeroFrameArgs& args);
EnterOutcome hero_slippery_stop_check(HeroRecord& hero, const HeroFrameArgs& args);
void hero_set_push_velocity(Ps2Vec& v, Ps2Float limit);
void hero_attack_aim(HeroRecord& hero, const HeroTickContext& ctx, Ps2Float range, Ps2Float cone, Ps2Float vertical);
void hero_leave_idle_pose(HeroRecord& hero, const HeroFrameArgs& args, uint32_t previous, uint32_t next);
void hero_end_body(HeroRecord& hero, const HeroFrameArgs& args, uint32_t reason);
void hero_reset_layer_bank(HeroRecord& hero);
// Ends the item hold pose (the common rule of the enter actions).
void hero_end_item_hold_pose(HeroRecord& hero);
// The idle sequence: 0 with a body, 84 at health 1, 110 on a slippery floor, else 0.
uint8_t hero_idle_sequence(const HeroRecord& hero);

EnterOutcome hero_idle_enter(HeroRecord& hero, const HeroFrameArgs& args, bool start_anim);
EnterOutcome hero_stop_enter(HeroRecord& hero, const HeroFrameArgs& args, bool start_anim);
EnterOutcome hero_crouch_enter(HeroRecord& hero, const HeroFrameArgs& args, bool start_anim);
EnterOutcome hero_walk_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool start_anim);

// ---- Logic and motion handlers built here -----------------------------------

void hero_idle_logic(HeroRecord& hero, const HeroFrameArgs& args);
void hero_look_logic(HeroRecord& hero, const HeroFrameArgs& args);
bool hero_look_motion(HeroRecord& hero, const HeroFrameArgs& args);
void hero_walk_state(HeroRecord& hero, const HeroFrameArgs& args);
bool hero_walk_motion(HeroRecord& hero, const HeroFrameArgs& args);
void hero_stop_logic(HeroRecord& hero, const HeroFrameArgs& args);
void hero_crouch_logic(HeroRecord& hero, const HeroFrameArgs& args);
bool hero_ground_move_step(HeroRecord& hero, const HeroFrameArgs& args);
bool hero_try_jump(HeroRecord& hero, const HeroFrameArgs& args, int32_t window, bool flips_only);
// The flip test of the crouch jump over `window` pad-history entries: true
// when it entered state 11.
bool hero_try_flip(HeroRecord& hero, const HeroFrameArgs& args, int32_t window);
// The crouch jumps: a flip, a pack jump or a jump; true when one was requested.
bool hero_crouch_jump(HeroRecord& hero, const HeroFrameArgs& args);
bool hero_crouch_pack_jump(HeroRecord& hero, const HeroFrameArgs& args);
// The camera-facing turn of the look stance with its help bookkeeping.
void hero_look_face_camera(HeroRecord& hero, const HeroTickContext& ctx);

// Hurt and death (hero/hurt). previous_phase: the state phase before the
// change (a refused burn bounce restores it).
EnterOutcome hero_hurt_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool start_anim,
                             uint32_t previous_phase);
void hero_hurt_logic(HeroRecord& hero, const HeroFrameArgs& args);
bool hero_hurt_motion(HeroRecord& hero, const HeroFrameArgs& args);
// The death event: {1 when the last hit had a source moby, its class, 1 when
// its source byte is not 255, the byte} into hero_events, and position_invalid.
void hero_death_event(HeroRecord& hero);
// State 106's motion: the push velocity shortens and the hero sinks, with
// breath bubbles on a random timer.
void hero_drowned_motion(HeroRecord& hero, const HeroFrameArgs& args);

// Ledges and wall jump (hero/jump/ledges).
// previous_phase: the state phase before the change (a refused wall jump or
// climb restores it).
EnterOutcome hero_ledge_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool start_anim,
                              uint32_t previous_phase);
void hero_ledge_logic(HeroRecord& hero, const HeroFrameArgs& args);
bool hero_ledge_motion(HeroRecord& hero, const HeroFrameArgs& args);
// The ledge detector of the frame update.
void hero_ledge_wall_probes(HeroRecord& hero, const HeroFrameArgs& args, const HeroAnimQuery& query);
// The end of a jump or glide frame: a ledge twenty frames ahead, or a wall to jump from.
void air_ledge_and_wall_probe(HeroRecord& hero, const HeroFrameArgs& args);
// The steering of the wall jump (17) and the climb (28) in the air.
void wall_jump_climb_steer(HeroRecord& hero, const HeroFrameArgs& args, Ps2Float anim_time);

// Wrench attacks and the glove throw (hero/wrench).
EnterOutcome hero_attack_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool start_anim);
void hero_attack_entry_common(HeroRecord& hero, const HeroFrameArgs& args);
bool hero_attack_motion(HeroRecord& hero, const HeroFrameArgs& args);
void hero_glove_throw_logic(HeroRecord& hero, const HeroFrameArgs& args);
bool hero_glove_throw_motion(HeroRecord& hero, const HeroFrameArgs& args);
// The rebound off a wall (33, and the packs' 122): back along the rebound
// heading, slowing, turning to face the wall.
void hero_rebound_motion(HeroRecord& hero);

// The height of a hero floating at the water surface (hero/water).
void hero_bob_spring_step(HeroRecord& hero);

// Slippery and sinking floors and sinking liquids (hero/floor_surface): the
// states 47, 49, 104, 105 and 123. previous_phase: the state phase before
// the change (a refused jump out of the liquid restores it).
EnterOutcome floor_surface_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool start_anim,
                                 uint32_t previous_phase);
void floor_surface_step(HeroRecord& hero, const HeroFrameArgs& args);
bool floor_surface_motion(HeroRecord& hero, const HeroFrameArgs& args);
// The slide on a slippery floor (also run by the wrench and jump motions).
void slippery_motion(HeroRecord& hero, const HeroFrameArgs& args);

// The states of the packs (hero/packs): the logic and motion of the glide,
// the pack jumps, the stomp, the wall rebound and the hover.
void pack_states_logic(HeroRecord& hero, const HeroFrameArgs& args);
bool pack_states_motion(HeroRecord& hero, const HeroFrameArgs& args);

// The end of the item hold pose (hero/item_step): true when it put the hero
// into state 0.
bool hero_item_pose_end(HeroRecord& hero, const HeroFrameArgs& args);

// Procedural poses and joint springs (hero/anim). The pose step runs once a
// tick without a body (`step`: the step counter); the lean writes the turn
// targets of the spine and arms and returns the lean it applied.
void hero_pose_step(HeroRecord& hero, const HeroFrameArgs& args, int32_t step);
float hero_lean_step(HeroRecord& hero);
void joint_spring_step(JointSpring& spring);

// ---- Steps still to come: neutral until filled --------------------------------

// Hit reaction, surface reaction and water checks.
bool hero_hit_reaction(HeroRecord& hero, const HeroFrameArgs& args);
bool hero_water_entry_check(HeroRecord& hero, const HeroFrameArgs& args);
bool hero_swim_check(HeroRecord& hero, const HeroFrameArgs& args);
void hero_wading_fx(HeroRecord& hero, const HeroFrameArgs& args);
void hero_surface_reaction(HeroRecord& hero, const HeroFrameArgs& args);
// Attack input; true when it changed the state.
bool hero_attack_input(HeroRecord& hero, const HeroFrameArgs& args);
// Falls and jumps.
EnterOutcome hero_fall_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool start_anim);
// previous_phase: the state phase before the change (a refused jump restores it).
EnterOutcome hero_jump_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool start_anim,
                             uint32_t previous_phase);
EnterOutcome hero_pack_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool start_anim,
                             uint32_t previous_phase);
void hero_fall_logic(HeroRecord& hero, const HeroFrameArgs& args);
void hero_jump_logic(HeroRecord& hero, const HeroFrameArgs& args);
bool hero_fall_motion(HeroRecord& hero, const HeroFrameArgs& args);
bool hero_jump_motion(HeroRecord& hero, const HeroFrameArgs& args);
void hero_water_exit_prestep(HeroRecord& hero, const HeroFrameArgs& args);
// The water splash: a ring event (with_ring), foam rings and wake drops.
void hero_splash(HeroRecord& hero, uint32_t& seed, int32_t foam_count, int32_t drop_count, bool with_ring);
void hero_zinko_ledge_followup(HeroRecord& hero, const HeroFrameArgs& args);
// Vivavezev.
EnterOutcome vivavezev_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool start_anim);
void vivavezev_step(HeroRecord& hero, const HeroFrameArgs& args);
bool vivavezev_motion(HeroRecord& hero, const HeroFrameArgs& args);
// Grind, Reradazozi and cable.
// previous_phase: the state phase before the change (a refused grind jump
// restores it).
EnterOutcome grind_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool start_anim,
                         uint32_t previous_phase);
void grind_logic(HeroRecord& hero, const HeroFrameArgs& args);
bool grind_motion(HeroRecord& hero, const HeroFrameArgs& args);
// Water states.
void hero_water_logic(HeroRecord& hero, const HeroFrameArgs& args);
bool hero_water_motion(HeroRecord& hero, const HeroFrameArgs& args);
// Dadudedurerevu pose.
void dadudedurerevu_pose_logic(HeroRecord& hero, const HeroFrameArgs& args);
bool dadudedurerevu_pose_motion(HeroRecord& hero, const HeroFrameArgs& args);
// Hoverboard.
EnterOutcome board_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool start_anim,
                         uint32_t previous_phase);
void hero_board_logic(HeroRecord& hero, const HeroFrameArgs& args);
bool board_motion(HeroRecord& hero, const HeroFrameArgs& args);
// Bodies.
EnterOutcome hero_body_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool start_anim,
                             uint32_t previous_phase);
void hero_body_logic(HeroRecord& hero, const HeroFrameArgs& args);
bool hero_body_motion(HeroRecord& hero, const HeroFrameArgs& args);
void zuvovuzaz_frame_effects(HeroRecord& hero, const HeroFrameArgs& args, int32_t frame);
// Scales the hero's motion (velocity, displacement and speeds) by a factor.
void hero_scale_motion(HeroRecord& hero, Ps2Float factor);
// Equipment (weapons, gadgets, boots and boards).
void equipment_pre_step(HeroRecord& hero, const HeroFrameArgs& args);
void equipment_post_step(HeroRecord& hero, const HeroFrameArgs& args);
void comet_strike_extra(HeroRecord& hero, const HeroFrameArgs& args);
void dodovovi_step(HeroRecord& hero, const HeroFrameArgs& args);
EffectRequest footprint_effect(const HeroRecord& hero, const HeroFrameArgs& args, uint32_t foot);
// The slippery-floor walk check and stop: the idle steps of state 47 (tick/hero_idle).
void slippery_walk_check(HeroRecord& hero, const HeroFrameArgs& args);
void slippery_walk_stop(HeroRecord& hero, const HeroFrameArgs& args);

}  // namespace qz::game
