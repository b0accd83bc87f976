// StandIn: the hero steps still to come. Each is neutral: a check answers
// that it did not act, an enter action finishes without changes, a logic
// handler does nothing, a motion handler answers false (the hero step then
// ends for that frame), a pose end does not take over, and an effect request
// is "none" (kind 255).
#include "qz-game/src/hero/hero_steps.hpp"

namespace qz::game {

bool hero_hit_reaction(HeroRecord&, const HeroFrameArgs&) { return false; }
bool hero_water_entry_check(HeroRecord&, const HeroFrameArgs&) { return false; }
bool hero_swim_check(HeroRecord&, const HeroFrameArgs&) { return false; }
void hero_wading_fx(HeroRecord&, const HeroFrameArgs&) {}
void hero_surface_reaction(HeroRecord&, const HeroFrameArgs&) {}
bool hero_attack_input(HeroRecord&, const HeroFrameArgs&) { return false; }
void hero_sync_moby(HeroRecord&, MobyRecord&) {}
void hero_collision_shape_update(HeroRecord&) {}

EnterOutcome hero_fall_enter(HeroRecord&, const HeroFrameArgs&, uint32_t, bool) { return EnterOutcome::Done; }
EnterOutcome hero_jump_enter(HeroRecord&, const HeroFrameArgs&, uint32_t, bool) { return EnterOutcome::Done; }
EnterOutcome hero_pack_enter(HeroRecord&, const HeroFrameArgs&, uint32_t, bool) { return EnterOutcome::Done; }
void hero_fall_logic(HeroRecord&, const HeroFrameArgs&) {}
void hero_jump_logic(HeroRecord&, const HeroFrameArgs&) {}
bool hero_fall_motion(HeroRecord&, const HeroFrameArgs&) { return false; }
bool hero_jump_motion(HeroRecord&, const HeroFrameArgs&) { return false; }
void hero_water_exit_prestep(HeroRecord&, const HeroFrameArgs&) {}
void hero_splash(HeroRecord&, const HeroFrameArgs&, uint32_t, uint32_t, bool) {}
void hero_zinko_ledge_followup(HeroRecord&, const HeroFrameArgs&) {}

EnterOutcome hero_hurt_enter(HeroRecord&, const HeroFrameArgs&, uint32_t, bool) { return EnterOutcome::Done; }
void hero_hurt_logic(HeroRecord&, const HeroFrameArgs&) {}
bool hero_hurt_motion(HeroRecord&, const HeroFrameArgs&) { return false; }

EnterOutcome hero_attack_enter(HeroRecord&, const HeroFrameArgs&, uint32_t, bool) { return EnterOutcome::Done; }
void hero_attack_entry_common(HeroRecord&, const HeroFrameArgs&) {}
bool hero_attack_motion(HeroRecord&, const HeroFrameArgs&) { return false; }
void hero_glove_throw_logic(HeroRecord&, const HeroFrameArgs&) {}
bool hero_glove_throw_motion(HeroRecord&, const HeroFrameArgs&) { return false; }

EnterOutcome hero_ledge_enter(HeroRecord&, const HeroFrameArgs&, uint32_t, bool) { return EnterOutcome::Done; }
void hero_ledge_logic(HeroRecord&, const HeroFrameArgs&) {}
bool hero_ledge_motion(HeroRecord&, const HeroFrameArgs&) { return false; }
void hero_ledge_wall_probes(HeroRecord&, const HeroFrameArgs&, const HeroAnimQuery&) {}

EnterOutcome hero_vivavezev_enter(HeroRecord&, const HeroFrameArgs&, uint32_t, bool) { return EnterOutcome::Done; }
void hero_vivavezev_logic(HeroRecord&, const HeroFrameArgs&) {}
bool hero_vivavezev_motion(HeroRecord&, const HeroFrameArgs&) { return false; }

EnterOutcome hero_surface_enter(HeroRecord&, const HeroFrameArgs&, uint32_t, bool) { return EnterOutcome::Done; }
void hero_surface_logic(HeroRecord&, const HeroFrameArgs&) {}
bool hero_surface_motion(HeroRecord&, const HeroFrameArgs&) { return false; }

EnterOutcome hero_grind_enter(HeroRecord&, const HeroFrameArgs&, uint32_t, bool) { return EnterOutcome::Done; }
void grind_logic(HeroRecord&, const HeroFrameArgs&) {}
bool grind_motion(HeroRecord&, const HeroFrameArgs&) { return false; }

void hero_water_logic(HeroRecord&, const HeroFrameArgs&) {}
bool hero_water_motion(HeroRecord&, const HeroFrameArgs&) { return false; }
void hero_breath_bubble(HeroRecord&, const HeroFrameArgs&, uint32_t) {}

void hero_pack_logic(HeroRecord&, const HeroFrameArgs&) {}
bool hero_pack_motion(HeroRecord&, const HeroFrameArgs&) { return false; }

void hero_dadudedurerevu_logic(HeroRecord&, const HeroFrameArgs&) {}
bool hero_dadudedurerevu_motion(HeroRecord&, const HeroFrameArgs&) { return false; }

EnterOutcome hero_hoverboard_enter(HeroRecord&, const HeroFrameArgs&, uint32_t, bool) { return EnterOutcome::Done; }
void hero_hoverboard_logic(HeroRecord&, const HeroFrameArgs&) {}
bool board_motion(HeroRecord&, const HeroFrameArgs&) { return false; }

EnterOutcome hero_body_enter(HeroRecord&, const HeroFrameArgs&, uint32_t, bool) { return EnterOutcome::Done; }
void hero_body_logic(HeroRecord&, const HeroFrameArgs&) {}
bool hero_body_motion(HeroRecord&, const HeroFrameArgs&) { return false; }
void zuvovuzaz_frame_effects(HeroRecord&, const HeroFrameArgs&, int32_t) {}

bool hero_item_pose_end(HeroRecord&, const HeroFrameArgs&) { return false; }

void hero_pose_step(HeroRecord&, const HeroFrameArgs&, int32_t) {}
void hero_lean_step(HeroRecord&) {}
void joint_spring_step(JointSpring&) {}

void equipment_pre_step(HeroRecord&, const HeroFrameArgs&) {}
void equipment_post_step(HeroRecord&, const HeroFrameArgs&) {}
void comet_strike_extra(HeroRecord&, const HeroFrameArgs&) {}
void dodovovi_step(HeroRecord&, const HeroFrameArgs&) {}
EffectRequest footprint_effect(const HeroRecord&, const HeroFrameArgs&, uint32_t) { return EffectRequest{}; }


}  // namespace qz::game
