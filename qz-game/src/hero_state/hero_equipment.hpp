// The equipment code's own fields of the hero record: what the item
// selection, drawing and dispatch keep between ticks beside the held-item
// fields the hero core reads (held_item, held_item_tag, held_item_id,
// attack_button_mask, item_switch_lockout, attack_block, item_stowed, ...),
// the parts of the two equipment slots the hero core does not name, and the
// wrench's swing state.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/hero_state/pump_block.hpp"
#include "qz-game/src/hero_state/zadazeru_block.hpp"
#include "qz-game/src/hero_state/zazaroz_block.hpp"
#include "qz-game/src/hero_state/morph_beam.hpp"
#include "qz-game/src/hero_state/dodovovi_block.hpp"
#include "qz-game/src/hero_state/board_race_state.hpp"
#include "qz-game/src/hero_state/vortex_block.hpp"
#include "qz-game/src/hero_state/tesla_mesh.hpp"
#include "qz-game/src/hero_state/zevi_block.hpp"
#include "qz-game/src/moby_runtime/joint_manipulator.hpp"

namespace qz::game {

// The fields of an equipment slot the hero core leaves to the equipment.
// Slot A (boots): target, pending and removing_ticks (its restore_item and
// restore_flag stay unused); its phase, current,
// restore item and flag, saved item and worn ticks are the hero core's
// boots_channel_state, boots_item, boots_pending_item, boots_recheck,
// boots_request and boots_channel_frames. Slot B (head item): restore_item,
// restore_flag, pending and removing_ticks; the others are head_channel_state,
// head_item, head_request (target), head_base_request (saved) and
// head_channel_frames, and its model is head_anim_layer.
struct EquipmentSlotRest {
    uint32_t target = 0;
    uint32_t restore_item = 0;
    uint32_t restore_flag = 0;
    uint32_t pending = 0;
    uint8_t removing_ticks = 0;
    friend bool operator==(const EquipmentSlotRest&, const EquipmentSlotRest&) = default;
};

// One light of the held item: kind 1, 3, 257 or 259 (size and strength), or
// kind 2 (an offset of three floats with a radius).
struct ItemLight {
    uint16_t kind = 0;
    std::array<Ps2Float, 4> values{};
    Ps2Float radius{};
    uint32_t colour = 0;
    friend bool operator==(const ItemLight&, const ItemLight&) = default;
};

// The hero's own light beside the item lights: type 255 is none; the lit
// packs on his back make it type 4.
struct HeroLight {
    uint8_t type = 255;
    Ps2Float radius{};
    std::array<Ps2Float, 2> values{};
    uint32_t colour = 0;
    friend bool operator==(const HeroLight&, const HeroLight&) = default;
};

// The glow of the held item, kept from tick to tick while the same item stays.
struct HeldGlow {
    uint32_t item = 0;
    uint32_t state = 0;
    Ps2Float angle{};
    uint32_t colour = 0;
    uint32_t on = 0;
    friend bool operator==(const HeldGlow&, const HeldGlow&) = default;
};

// A reticle of the hero's HUD panel, keyed by the tick that added it.
struct Reticle {
    uint32_t in_world = 0;
    uint32_t texture = 0;
    Ps2Float size{};
    uint32_t colour = 0;
    friend bool operator==(const Reticle&, const Reticle&) = default;
};

// A command of the gadget sound queue: kind 0..8 with its fields, read by
// the gadget sound step.
struct GadgetSoundCommand {
    int16_t kind = -1;
    uint16_t sub = 0;
    uint32_t word = 0;
    uint64_t a = 0;
    uint64_t b = 0;
    uint64_t c = 0;
    uint64_t d = 0;
    friend bool operator==(const GadgetSoundCommand&, const GadgetSoundCommand&) = default;
};

// The Roridev's own fields, and the aiming values of the hero core it reads
// (their upkeep is the hero core's).
struct BlasterBlock {
    int32_t cooldown = 0;     // ticks until the next shot
    uint16_t lock_timer = 0;  // while not 0 no lock reticle is drawn
    int32_t hum_voice = -1;   // -1 none
    uint32_t hum_ticks = 0;   // 15 after a shot, counting down
    uint64_t locked = 0;
    uint64_t target = 0;
    friend bool operator==(const BlasterBlock&, const BlasterBlock&) = default;
};

struct HeroAimInputs {
    std::array<Ps2Float, 3> aim_vector{};
    std::array<uint8_t, 37> item_upgrade{};
    int32_t stance_ticks = 0;  // ticks of the current item-use stance
    uint8_t aim_assist = 0;
    uint8_t cinematic_aim = 0;
    uint8_t board_lock = 0;  // no item may be fired
    uint8_t fire_suppressed = 0;  // a second bar on firing the Dora Dezeri
    Ps2Float aim_pitch{};    // the stored aim pitch of the aim assist
    Ps2Float pitch_offset{};
    uint8_t torso_aim_active = 0;  // the upper body aims on its own
    Ps2Float torso_aim_pitch{};
    // The upper-body aim frame the item-use layers lay out each tick: row 0
    // the firing direction, row 2 the up direction.
    std::array<Ps2Vec, 3> aim_rows{};
    friend bool operator==(const HeroAimInputs&, const HeroAimInputs&) = default;
};

// One of the six positional sound loops of the gadget sound queue.
struct GadgetLoop {
    uint32_t active = 0;
    int32_t voice = -1;
    friend bool operator==(const GadgetLoop&, const GadgetLoop&) = default;
};

// The Dezuz Urarador: its head and the beam's end (attach points 0 and 3 of
// its model), the beam's smoothed rotation (x, y, z, w), the beam's colour,
// the beep word and whether the beam is out.
struct DetectorBlock {
    std::array<float, 3> head{};
    std::array<float, 3> beam_end{};
    std::array<float, 4> rotation{0.0f, 0.0f, 0.0f, 1.0f};
    uint32_t beam_colour = 0x80808080u;
    int32_t beep = 0x7FFF;
    uint8_t beam_on = 0;
    friend bool operator==(const DetectorBlock&, const DetectorBlock&) = default;
};

// The thrown wrench of the comet strike: its flight direction, speed and
// its change per tick, the Euler angles of its spin, the request to react
// as if it struck a wall and the ticks until its hit flag clears. The catch
// is the hero's animation restart request, which the frame update consumes.
struct CometThrow {
    std::array<Ps2Float, 3> comet_dir{};
    Ps2Float comet_speed{};
    Ps2Float comet_accel{};
    std::array<Ps2Float, 3> comet_spin{};
    uint8_t comet_bounce = 0;
    int32_t comet_hit_timer = 0;
    friend bool operator==(const CometThrow&, const CometThrow&) = default;
};

// The gloves' own fields: the object held in the hand, where it was put this
// tick, the launch frame and point, the counters of the throw cycle and the
// Vure Redar's lock on a target.
struct GloveBlock {
    uint64_t hold = 0;  // 1 while an object is held in the hand
    uint64_t object = 0;
    uint64_t placed = 0;  // 1 when the object was put in the hand this tick
    uint64_t placed_object = 0;
    std::array<Ps2Float, 3> placed_point{};
    std::array<Ps2Vec, 4> frame{};
    int32_t warm_up = 0;
    int32_t cooldown = 0;
    std::array<Ps2Float, 3> launch_point{};
    int32_t mine_cooldown = 0;
    int32_t throws = 0;
    uint64_t bomb_locked = 0;
    uint64_t bomb_target = 0;
    std::array<Ps2Float, 3> bomb_target_position{};
    friend bool operator==(const GloveBlock&, const GloveBlock&) = default;
};

// The Vivavezev's hook beside its model layer (the hero core's
// vivavezev_state.rope_pose): its rotation rows, position, speed per tick
// and the step of its animation (0 to 7).
struct VivavezevHook {
    Ps2Mat34 rows{};
    std::array<Ps2Float, 3> position{};
    Ps2Float speed{};
    uint8_t anim_state = 0;
    friend bool operator==(const VivavezevHook&, const VivavezevHook&) = default;
};

// The rope the Vivavezev's rope mesh is drawn from, from the held model to
// the hook, with its wave.
struct VivavezevRope {
    uint32_t on = 0;
    std::array<Ps2Float, 3> start{};
    std::array<Ps2Float, 3> end{};
    Ps2Float phase{};
    Ps2Float width{};
    Ps2Float amplitude{};
    friend bool operator==(const VivavezevRope&, const VivavezevRope&) = default;
};

// The Vivavezev's own fields beside those the hero core names (the targets,
// the points, the events, the wave, its reset flag and phase): the hook, the
// rope, the chosen pull point's kind, value and score, the swing point's
// score, the grind state's request and the two in-sight flags.
struct VivavezevBlock {
    VivavezevHook hook{};
    VivavezevRope rope{};
    uint32_t pull_kind = 0;
    Ps2Float pull_param{};
    Ps2Float pull_score{};
    Ps2Float swing_score{};
    uint32_t grind_fire = 0;
    uint8_t pull_ok = 0;
    uint8_t swing_ok = 0;
    friend bool operator==(const VivavezevBlock&, const VivavezevBlock&) = default;
};

// A request of the weapons to the hero core (its meaning is the hero
// core's): kind, value and argument.
struct HeroRequest {
    uint32_t kind = 0;
    uint32_t value = 0;
    uint32_t argument = 0;
    friend bool operator==(const HeroRequest&, const HeroRequest&) = default;
};

// The Rodoz Aved's fields beside its beam block: whether the weapon is in
// use, the run of short bursts, and whether the beam follows the held
// model's own aim.
struct TeslaUse {
    uint8_t weapon_active = 0;
    uint32_t tesla_bursts = 0;
    uint8_t model_aim = 0;
    friend bool operator==(const TeslaUse&, const TeslaUse&) = default;
};

// The Dora Dezeri's fields beside its vortex: the creature locked for the
// next shot, the creatures pulled on the last sucking tick, the wait of the
// current phase, whether the button must be released before the next shot,
// the lock's life and aim height, the shots, what the sweep collected or
// hit, the gun arm's pose value, the camera request of the look stance and
// the pad bits to count as released after the put-away.
struct DoraBlock {
    uint64_t lock_present = 0;
    uint64_t lock_moby = 0;
    std::vector<uint64_t> pulled;
    int32_t timer = 0;
    int32_t hold = 0;
    int32_t lock_timer = 0;
    float lock_height = 0;
    int32_t shots = 0;
    int32_t swept = 0;
    uint8_t pose = 0;
    std::array<uint32_t, 2> camera_request{};
    uint16_t pad_release_bits = 0;
    friend bool operator==(const DoraBlock&, const DoraBlock&) = default;
};

// The Rovudedevu's block: the lock (0 none; a first-person lock keeps the
// segment query's kind, a shot's lock 1), the locked moby, the ticks until
// it may fire again, the lock's life and aim height, the muzzle light's slot
// (0xffffffff none) and ticks, the trailing smoke's ticks, and the hold
// pose the hero core is asked for.
struct RovudedevuState {
    uint64_t lock_kind = 0;
    uint64_t lock_moby = 0;
    int32_t fire_delay = 0;
    int32_t lock_timer = 0;
    float lock_height = 0;
    uint32_t light_slot = 0xffffffffu;
    int16_t light_countdown = 0;
    uint8_t smoke_ticks = 0;
    friend bool operator==(const RovudedevuState&, const RovudedevuState&) = default;
};

inline constexpr size_t kFlameSlots = 15;

// One long-lived flame.
struct FlameSlot {
    std::array<Ps2Float, 3> position{};
    std::array<Ps2Float, 3> velocity{};  // units per tick
    Ps2Float travel{};                   // distance still to cover
    Ps2Float size{};
    int16_t life = 0;  // ticks
    uint8_t flags = 0;  // bit 0: one of the tick's first flames; bit 2 always set
    uint8_t life_max = 0;
    uint8_t state = 2;  // 0 burning, 1 new, 2 free
    friend bool operator==(const FlameSlot&, const FlameSlot&) = default;
};

// The flame thrower's own words: the flame moby at the muzzle, the slots,
// the point light (0xffffffff: none), the burn left after a press, the
// smoke countdown and the ticks of the current use.
struct DodirudidState {
    uint64_t flame_moby_present = 0;
    uint64_t flame_moby = 0;
    std::array<FlameSlot, kFlameSlots> flame_slots{};
    uint32_t light_slot = 0xffffffffu;
    int16_t fire_hold = 0;
    uint16_t smoke_timer = 0;
    uint16_t use_ticks = 0;
    friend bool operator==(const DodirudidState&, const DodirudidState&) = default;
};

// The Dodirudid's bookkeeping beside its block: the run of short uses, the
// hold pose it asks the hero core for while firing, and the two gates of
// the hero core that hold its use tally back while either is set.
struct DodirudidUse {
    uint8_t bursts = 0;
    uint8_t hold_pose_request = 0;
    uint16_t request_gate_a = 0;
    uint16_t request_gate_b = 0;
    friend bool operator==(const DodirudidUse&, const DodirudidUse&) = default;
};

// The board weapon's words: the fire request the input step leaves for the
// handler (tag 0 straight ahead, 1 at the target row, 2 none; the yaw and
// pitch it was made with), the ticks armed without a shot (the hint), the
// shots fired on this board (-1: not counted) and the ticks until the next
// shot. The charges are the hero record's `board_weapon_charges`: the
// pickups raise them, the weapon spends them, the ride shows them armed.
struct BoardFireRequest {
    uint64_t tag = 2;
    uint64_t target = 0;
    Ps2Float yaw{};
    Ps2Float pitch{};
    friend bool operator==(const BoardFireRequest&, const BoardFireRequest&) = default;
};
struct BoardWeaponState {
    BoardFireRequest request{};
    int16_t hint_ticks = 0;
    int16_t shots = 0;
    uint8_t cooldown = 0;
    friend bool operator==(const BoardWeaponState&, const BoardWeaponState&) = default;
};

// A request to the engine that the tick hands on after the hero's step: its
// kind and, for kind 12 (a help message), the message word and its byte;
// for kind 0 (the board's boost and crash), the owner's row in the word and
// the code in the byte.
struct EngineRequest {
    uint8_t kind = 0;
    uint32_t word = 0;
    uint8_t byte = 0;
    friend bool operator==(const EngineRequest&, const EngineRequest&) = default;
};

struct HeroEquipment {
    // Held item.
    int32_t draw_not_before = 0;
    uint32_t held_frames = 0;
    std::array<Ps2Float, 3> hand_point{};
    uint8_t model_thrown = 0;
    uint8_t put_away_count = 0;
    uint8_t switch_mode = 0;
    uint8_t switch_delay = 0;
    uint32_t next_item = 0;
    // The held model's slot flags (the hero core reads them as its layer
    // mode: 0 none, 2 both hold layers) and the hand pose's variant (3 for
    // the heavy guns).
    uint8_t class_flags = 0;
    uint8_t hold_pose = 0;
    uint8_t drone_launch_pending = 0;
    uint8_t disguise_blocked = 0;  // the Zuvovuzaz may not be taken
    int32_t deferred_tick = 0;     // the tick of the pending deferred handler call
    // Ammunition bookkeeping per item id: 1 when the item spends ammunition
    // (its count is the hero core's item_counts), and the shots fired.
    std::array<uint8_t, 37> ammo_limited{};
    std::array<int32_t, 37> shots{};
    std::vector<int32_t> trigger_sounds;
    uint32_t loop2_sound_playing = 0;
    int32_t loop2_sound = 0;
    // The attachment slots on (0..2; their spring records are the hero
    // core's item_spring_bank) and the poses built from them.
    std::vector<uint8_t> attach_slots;
    std::vector<JointManipulator> attachments;
    std::vector<ItemLight> item_lights;
    Ps2Float pulse_angle{};
    uint32_t glow_colour = 0;
    HeldGlow held_glow{};
    // The slots, and the hero's grind-boots flag (the grind boots go on
    // while he grinds).
    EquipmentSlotRest slot_a{};
    EquipmentSlotRest slot_b{};
    uint8_t grind_boots = 0;
    // The wrench.
    uint32_t swing_hit = 0;
    uint32_t wrench_hits = 0;
    Ps2Vec reach_grip{};
    Ps2Vec reach_end{};
    Ps2Vec prev_grip{};
    Ps2Vec prev_end{};
    Ps2Float rebound_heading{};
    std::vector<Reticle> reticles;
    uint64_t reticles_tick = 0;
    // The gun blocks.
    std::vector<GadgetSoundCommand> gadget_sound_queue;
    // The hero's second list of sound ids for the held model, drained with
    // trigger_sounds; the six sound loops and whether each still played at
    // the last sound step; the Reruzurave's fire byte.
    std::vector<int32_t> late_trigger_sounds;
    std::array<GadgetLoop, 6> gadget_loops{};
    std::array<uint8_t, 6> gadget_loop_playing{};
    uint8_t trespasser = 0;
    DetectorBlock detector{};
    CometThrow comet{};
    BlasterBlock blaster{};
    HeroAimInputs aim{};
    GloveBlock gloves{};
    VivavezevBlock vivavezev{};
    TeslaBeam tesla{};
    TeslaUse tesla_use{};
    std::vector<HeroRequest> hero_requests;
    SuckVortex vortex{};
    DoraBlock dora{};
    RovudedevuState rovudedevu{};
    DodirudidState dodirudid{};
    DodirudidUse dodirudid_use{};
    ZeviState zevi{};
    ZazarozState zazaroz{};
    MorphState morph{};
    DodovoviBlock dodovovi{};
    BoardRaceState board_race{};
    BoardWeaponState board_weapon{};
    std::vector<EngineRequest> engine_requests;
    HeroLight hero_light{};
    PumpState pump{};
    // Raised by the PDA's input; the next item dispatch runs the PDA notice.
    uint8_t pda_notice_pending = 0;
    ZadazeruState zadazeru{};
    friend bool operator==(const HeroEquipment&, const HeroEquipment&) = default;
};

void digest_fields(Digest& d, const EquipmentSlotRest& s);
void digest_fields(Digest& d, const JointManipulator& m);
void digest_fields(Digest& d, const ItemLight& l);
void digest_fields(Digest& d, const HeldGlow& g);
void digest_fields(Digest& d, const Reticle& r);
void digest_fields(Digest& d, const GadgetSoundCommand& c);
void digest_fields(Digest& d, const GloveBlock& g);
void digest_fields(Digest& d, const VivavezevBlock& v);
void digest_fields(Digest& d, const TeslaBeam& b);
void digest_fields(Digest& d, const SuckVortex& v);
void digest_fields(Digest& d, const HeroEquipment& e);

}  // namespace qz::game
