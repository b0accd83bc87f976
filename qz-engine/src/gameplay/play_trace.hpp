// The per-tick trace line that QZ_PLAY_TRACE turns on: one line of the
// hero's state, animation, camera, random seed, moby table and items after
// every tick.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/world.hpp"
#include "qz-engine/src/gameplay/play.hpp"

namespace qz::engine::gameplay {

// The values of one trace line, in the line's order. Values the game record
// does not hold yet stay at their neutral value (0, or the dash for the
// text fields).
struct PlayTraceValues {
    uint64_t tick = 0;  // the tick counter
    uint32_t state = 0;
    std::array<float, 3> position{};
    float yaw = 0;
    int32_t airborne = 0;
    std::array<uint32_t, 4> anim{};  // sequence:frame -> sequence:frame
    float anim_time = 0;
    std::array<float, 3> camera{};
    std::string body = "-";
    uint32_t seed = 0;
    uint64_t mobys_running = 0;
    int32_t bolts = 0;
    int32_t gold_bolts = 0;  // gold bolts collected (the game state's count)
    uint32_t free_slots = 0;
    uint64_t dynamic_used = 0;
    uint64_t dynamic_slots = 0;
    uint64_t particles = 0;  // live in the particle pool
    uint64_t effect_requests = 0;  // the hero's, of this tick
    uint64_t grass_running = 0;  // running mobys of class 724
    uint64_t crates_standing = 0;  // running, shown mobys of the crate classes 500 to 511
    // The first running lift's height (classes 703 and 715) and the first
    // running door leaf's place (classes 768 and 769); none: the level has none.
    std::optional<float> lift_height;
    std::optional<std::array<float, 2>> door_place;
    uint64_t breakables_standing = 0;  // running, shown mobys of the breakable class 754
    std::array<uint32_t, 3> hand{};  // the item in hand, the held item, its tag
    int32_t combo = 0;
    int32_t hit = 0;
    float frame_value = 0;
    std::array<float, 3> tip{};
    std::string back = "-";
    std::string sound = "-";
    int32_t health = 0;
    int32_t energy = 0;
    int32_t inventory = 0;
    std::array<float, 2> shake{};
    uint32_t arm_group = 0;
    std::array<uint32_t, 3> arm_flags{};  // out, raised, layers
    std::array<float, 2> records{};      // records 8 and 9
    std::array<float, 4> rows{};         // r0..3
    std::optional<std::vector<float>> index_rows;
    std::array<float, 3> aim{};  // the hero's aim vector
    // The items the hero wears, as the last placement pass left them: how
    // many are shown of how many, where the wrench and the back pack hang
    // (none: the level has no such item).
    uint64_t worn_shown = 0, worn_items = 0;
    std::optional<std::array<float, 3>> worn_wrench, worn_pack;
    float fade = 0;  // the screen's fade level (0 clear, 1 black)
    // The HUD as its last build left it: its draw items and the values the
    // health and bolt meters show (none without a HUD).
    struct HudShown {
        uint64_t items = 0;
        int32_t health = 0, bolts = 0;
        std::optional<int32_t> item_meter;  // the item of slot 0's item meter, none without one
    };
    std::optional<HudShown> hud;
    // The level map's fogged pixels (none without a map picture).
    std::optional<uint64_t> map_fogged;
    // The restart point a checkpoint recorded (none yet: empty) and the
    // first running spinner's yaw.
    std::optional<std::array<float, 3>> restart_point;
    std::optional<float> spinner_yaw;
    uint64_t shootables_running = 0;
    // The running ammo pickups, and the game state's pickup notice: its
    // count of collections and the rounds the last one gave.
    uint64_t ammo_pickups_running = 0;
    uint32_t pickups_collected = 0;
    uint32_t pickup_rounds = 0;
    // The first running ring lock (class 615): its state, its tint word (the
    // colour bytes R, G, B, A from the low byte up) and the HUD quads the
    // game state holds after the tick (none: the level has no lock); with
    // a lock's whole block, its three rings' cell rotations, the selected
    // ring, the turning ring's angle and the lamps its beams reach.
    struct LockRings {
        std::array<int32_t, 3> rotation{};
        int32_t selected = 0;
        float turn = 0;
        uint32_t lamps_reached = 0;
    };
    struct LockShown {
        uint32_t state = 0;
        uint32_t tint = 0;
        uint64_t quads = 0;
        std::optional<LockRings> rings;
    };
    std::optional<LockShown> lock;
    // The first running burning wreck's place (class 457; none: no wreck).
    std::optional<std::array<float, 3>> wreck;
    // The first running level-2 lift (class 651): its height, its state and
    // whether the hero stands on it (his ground moby is the lift); none: the
    // level has no such lift.
    struct RiddenLift {
        float height = 0;
        uint32_t state = 0;
        bool ridden = false;
    };
    std::optional<RiddenLift> vazera_lift;
    // A creature's place and state: the first running toad (class 749),
    // flame guard (class 612) and sand shark (class 580); none when none
    // runs.
    struct CreatureShown {
        std::array<float, 3> place{};
        uint32_t state = 0;
    };
    std::optional<CreatureShown> toad;
    std::optional<CreatureShown> fire_guard;
    std::optional<CreatureShown> sand_shark;
    // The first running sand nest (class 668): its place, state and health
    // (its float at 32); and how many of the debris a destroyed nest leaves
    // (classes 1764 and 1765) run. Both follow the shark's text, and only
    // while there is something to show.
    struct NestShown {
        std::array<float, 3> place{};
        uint32_t state = 0;
        float health = 0;
    };
    std::optional<NestShown> sand_nest;
    uint64_t nest_debris = 0;
    // The game state's fire cells: how many are stored and the shared
    // texture scroll.
    uint64_t fire_cells = 0;
    float fire_scroll = 0;
    // The first running pose cycler (classes 656, 675 and 732): its current
    // sequence and its hold countdown (its group signal byte); none: the
    // level has none.
    struct PoseShown {
        uint32_t sequence = 0;
        uint32_t hold = 0;
    };
    std::optional<PoseShown> pose;
    // The registered ship: its moby, its near word and the message box's
    // owner and text; none: no ship is registered.
    struct ShipShown {
        uint64_t moby = 0;
        uint32_t near = 0;
        uint32_t box_owner = 0;
        int32_t box_text = 0;
    };
    std::optional<ShipShown> ship;
    // The level's pause menu: "-" (none), "closed", or "open state S page 0xP".
    std::string menu = "-";
    // The flame thrower while it is held or still burning: its use mode,
    // whether its flame moby is out, the live flame slots, whether it holds
    // a light, its ammunition and shots; none otherwise.
    struct FlameShown {
        uint32_t mode = 0;
        uint64_t moby = 0;
        uint32_t slots = 0;
        uint32_t light = 0;
        int32_t ammo = 0;
        int32_t shots = 0;
    };
    std::optional<FlameShown> flame;
    // The Dezuz Urarador while it is held: its use mode, its beam's colour,
    // whether its beep loop plays, the distance to the treasure the last
    // update published (none: no treasure published) and how many
    // treasures (class 605) run. It follows the flame's text.
    struct DetectorShown {
        uint32_t mode = 0;
        uint32_t colour = 0;
        uint32_t beep = 0;
        std::optional<float> near;
        uint64_t treasures = 0;
    };
    std::optional<DetectorShown> detector;
    // The Vazor-e-Vid while it is held or its beam or light lasts: whether it
    // fires, holds a target, the beam burns, it holds a light, the light's
    // fade timer and the finished morphs; none otherwise (shown after the
    // flame field).
    struct MorphShown {
        uint32_t firing = 0;
        uint64_t target = 0;
        uint64_t beam = 0;
        uint32_t light = 0;
        int32_t light_timer = 0;
        size_t morphs = 0;
    };
    std::optional<MorphShown> morph;
    // The first running hologram terminal (class 11): its state and its
    // hologram's size (the float at 144); none: the level has none. It
    // follows the morph ray's text.
    struct TerminalShown {
        uint32_t state = 0;
        float size = 0;
    };
    std::optional<TerminalShown> terminal;
    // The running chickens (class 270), the first four in table order: each
    // one's place and state. They follow the missile's text.
    std::vector<CreatureShown> chickens;
    // The first running Rovudedevu missile (class 153): its place, its
    // impacts and its life; the number of them (shown after the morph).
    struct MissileShown {
        std::array<float, 3> place{};
        int32_t impacts = 0;
        int32_t life = 0;
        uint64_t count = 0;
    };
    std::optional<MissileShown> missile;
    // The first running destructible flyer (class 660): its place, its
    // state and its heading (shown after the missile).
    struct FlyerShown {
        std::array<float, 3> place{};
        uint32_t state = 0;
        float yaw = 0;
    };
    std::optional<FlyerShown> flyer;
    // The first running drop trooper's shot (class 49) with its 28-byte
    // block: its place, whether it warned the hero, its life left (shown
    // after the flyer).
    struct TrooperShotShown {
        std::array<float, 3> place{};
        uint32_t warned = 0;
        int32_t life = 0;
    };
    std::optional<TrooperShotShown> trooper_shot;
    // The first running level-2 path flyer (class 1212): its place, its
    // state, its path parameter and its colour word (shown after the flyer).
    struct PathFlyerShown {
        std::array<float, 3> place{};
        uint32_t state = 0;
        float parameter = 0;
        uint32_t colour = 0;
    };
    std::optional<PathFlyerShown> path_flyer;
    // The first running dropship (class 666) with its 408-byte block: its
    // place, its phase, its landed flag, the seats still taken and whether
    // it is hidden (flags 0x41); and the passengers set off from its seats
    // (class 340 in state 2, class 427 in state 4) (shown after the path
    // flyer).
    struct DropshipShown {
        std::array<float, 3> place{};
        uint32_t phase = 0;
        uint32_t landed = 0;
        uint32_t seated = 0;
        uint32_t hidden = 0;
    };
    std::optional<DropshipShown> dropship;
    uint32_t dropship_freed = 0;
    // The first running bomb of the bomb glove (class 121): its place, its
    // state and its fuse; the number of them (shown after the missile).
    struct BombShown {
        std::array<float, 3> place{};
        uint32_t state = 0;
        int32_t fuse = 0;
        uint64_t count = 0;
        std::array<float, 3> aim{};  // where its arc comes down, as it aims
    };
    std::optional<BombShown> bomb;
    // The ring the first glove bomb in its blast (state 2) has grown to:
    // the radius of its next hit. Shown after the bomb.
    std::optional<float> bomb_blast;
    // The first of the glove's mines and how many there are.
    struct MineShown {
        std::array<float, 3> place{};
        uint32_t state = 0;
        uint64_t count = 0;
    };
    std::optional<MineShown> mine;
    // The level-4 drifters (class 642 with their 80-byte block): how many,
    // how many are alive (state 2), and the first alive one (or else the
    // first): its place, state and scale.
    struct DrifterShown {
        uint64_t count = 0;
        uint64_t alive = 0;
        std::array<float, 3> place{};
        uint32_t state = 0;
        float scale = 0;
    };
    std::optional<DrifterShown> drifter;
    // A running doom-bot dispenser of the doom glove (class 230), the first
    // thrown one (state 2 or above) or else the first: its place and state;
    // the number of dispensers; and the running doom bots (class 186).
    // Shown after the bomb while either runs.
    struct DispenserShown {
        std::array<float, 3> place{};
        uint32_t state = 0;
        uint64_t count = 0;
    };
    std::optional<DispenserShown> dispenser;
    uint64_t doom_bots = 0;
    // The first running level-2 cannon (class 733): its state, heading and
    // report front (the float at 16), how many reports it has sent (the
    // game's class-sound events of its sound 0) and how many of its shells
    // (class 1208) run (shown after the chickens).
    struct CannonShown {
        uint32_t state = 0;
        float yaw = 0;
        float front = 0;
        uint64_t reports = 0;
        uint64_t shells = 0;
    };
    std::optional<CannonShown> cannon;
    // The first running vuduza beamer (class 1440): where it stands, its
    // state and sequence, the state of the beam slot it owns (-1: none), how
    // many beam slots are in use and how many groups the beam draw list
    // holds (shown after the cannon).
    struct BeamerShown {
        std::array<float, 3> place{};
        uint32_t state = 0;
        uint32_t sequence = 0;
        int64_t slot_state = -1;
        uint64_t beams = 0;
        uint64_t groups = 0;
    };
    std::optional<BeamerShown> beamer;
    // While the Z.E.V.I. is held or its missiles fly: the held model's mode,
    // the missiles of the salvo so far, the running missiles it fired (class
    // 457 with the hero moby as their firer) and the first one's place.
    struct ZeviShown {
        uint32_t mode = 0;
        uint32_t fired = 0;
        uint64_t missiles = 0;
        std::array<float, 3> place{};
    };
    std::optional<ZeviShown> zevi;
    // While the Zazaroz is held: the held model's mode, whether the whistle
    // plays and its loop slot sounds, the live rings, the lure calls so far
    // and what the last one counted.
    struct WhistleShown {
        uint32_t mode = 0;
        uint32_t playing = 0;
        uint32_t loop = 0;
        uint32_t rings = 0;
        uint32_t calls = 0;
        uint32_t lured = 0;
    };
    std::optional<WhistleShown> whistle;
    // The running teleport booths (class 1135), in row order: their states
    // (shown after the cannon while any runs).
    std::vector<uint32_t> booth_states;
    // The first running level-12 carrier (class 1274): its state, its
    // place and heading (its z rotation), its hit points (the signed 16-bit word at 1532), how many of its parts fall or
    // fell (the nonzero part-slot words 0x1FB688 + 4 j, j < 17), how many
    // turret shots (class 184) run, and each of its five turrets named by its
    // turret list (1488 + 4 i, a part number up to 16, its moby row at
    // 48 n + 32): the yaw in its part record (+24), its gun joint's angle
    // (the float at 64 of its block), its health (at 128) and whether it is
    // hidden (flags 0x41); none for a slot that names no turret (shown after
    // the cannon).
    struct TurretShown {
        float yaw = 0;
        float pitch = 0;
        float health = 0;
        bool hidden = false;
    };
    struct CarrierShown {
        uint32_t state = 0;
        std::array<float, 3> place{};
        float heading = 0;
        int32_t hit_points = 0;
        uint64_t falling = 0;
        uint64_t shots = 0;
        std::vector<std::optional<TurretShown>> turrets;
    };
    std::optional<CarrierShown> carrier;
    // The first running level-6 escape controller (class 1108): its state,
    // the countdown's frames left (the i32 of its block's countdown word, 0 for a
    // shorter one) and the text of the frame's first countdown text (its
    // eight characters up to the first zero; empty for none), shown after
    // the carrier.
    struct EscapeShown {
        uint32_t state = 0;
        int32_t left = 0;
        std::string countdown;
    };
    std::optional<EscapeShown> escape;
    // While a level help manager runs (the rozozuz hints, class 1341, or
    // the vazera help, class 1324): the help record's current message and
    // its hint slot, as the last help request set them, and how many
    // messages the help queue holds (shown after the cannon).
    struct HelpShown {
        int32_t message = -1;
        uint32_t slot = 0;
        int32_t queued = 0;
    };
    std::optional<HelpShown> help;
    // The first running flyer scene trigger (class 737) with its 56-byte
    // block: its state, the scene ticks it has left and the game state's
    // scene flag (shown after the help).
    struct SceneTriggerShown {
        uint32_t state = 0;
        int32_t left = 0;
        uint32_t scene_flag = 0;
    };
    std::optional<SceneTriggerShown> scene_trigger;
    // While a scene plays: the scene's number and, for each of its actors
    // that holds a moby slot of the table, where that moby stands (shown
    // after the trigger).
    struct SceneActorsShown {
        int64_t scene = 0;
        std::vector<std::array<float, 3>> rows;
    };
    std::optional<SceneActorsShown> scene_actors;
    // The first running mission character (class 730 or 790): its place, its
    // state and whether it is hidden (flags 0x41) (shown after the trigger).
    struct MissionNpcShown {
        std::array<float, 3> place{};
        uint32_t state = 0;
        uint32_t hidden = 0;
    };
    std::optional<MissionNpcShown> mission_npc;
    // The first running vazera talker (class 788) with its 400-byte block:
    // its place, heading, state, box mode (the word at 384), and the game
    // state's event log: its sequence number and its newest entry's kind
    // (-1 for an empty log) (shown after the mission character).
    struct TalkerShown {
        std::array<float, 3> place{};
        float yaw = 0;
        uint32_t state = 0;
        uint32_t box = 0;
        uint64_t sequence = 0;
        int64_t last_kind = -1;
    };
    std::optional<TalkerShown> talker;
    // The running drones (class 479): how many, the first one's place and
    // state, and the ring's slot count (shown after the mission character).
    struct DronesShown {
        uint64_t count = 0;
        std::array<float, 3> place{};
        uint32_t state = 0;
        uint32_t squad = 0;
    };
    std::optional<DronesShown> drones;
    // The first running swamp beast (class 1106) with its 800-byte block:
    // its place, its state, its phase (its unit byte, a step on at each
    // hit that sends it reeling) and its health (the float at 32); and the
    // first running swamp creature (class 1059): its place and state (shown
    // after the drones).
    struct BeastShown {
        std::array<float, 3> place{};
        uint32_t state = 0;
        uint32_t phase = 0;
        float health = 0;
    };
    std::optional<BeastShown> beast;
    std::optional<CreatureShown> swamp_creature;
    // The first running manned turret (class 440) with its 176-byte block:
    // its state, its unit byte (1 while the hero sits in it), its health
    // (the word at 88) and the items of the frame's HUD list (its display's,
    // drawn while he is seated); with the running gunships (classes 444, 462
    // and 463) and attack drones (class 435 in state 1 or 2) of the level
    // (shown after the swamp creature).
    struct MannedTurretShown {
        uint32_t state = 0;
        uint32_t seat = 0;
        int32_t health = 0;
        uint64_t hud_quads = 0;
        uint64_t gunships = 0;
        uint64_t drones = 0;
    };
    std::optional<MannedTurretShown> manned_turret;
    // The first running level-13 boss ship (class 388) with its 368-byte
    // block: its state, its phase (its unit byte), its health (the float at
    // 32) and its live escorts (its byte 270) (shown after the manned
    // turret).
    struct BossShipShown {
        uint32_t state = 0;
        uint32_t phase = 0;
        float health = 0;
        uint32_t escorts = 0;
    };
    std::optional<BossShipShown> boss_ship;
    // The level-flow requests of kinds 24 (a flag event) and 25 (a scene's
    // end) the game state holds, pending or served (its last 64), shown
    // after the boss ship while either is there.
    uint64_t flow_flag_events = 0, flow_scene_ends = 0;
    // The first running level-4 brawler (class 340) with its 688-byte block:
    // its place, its state and its health (the float at 32), shown after the
    // swamp creature.
    std::optional<BeastShown> brawler;
    // The first running level-4 path slider (class 617) with its 12-byte
    // block: its place, shown after the brawler.
    std::optional<std::array<float, 3>> path_slider;
    // The first running level-4 logger (class 217) with its 1104-byte block:
    // its place and its state, shown after the path slider.
    std::optional<CreatureShown> logger;
    // The running splash mobys (class 775), shown after the drones when
    // there is one.
    uint64_t splashes = 0;
    // The quads the unit effect hooks give for the tick's effect calls of
    // kind 9 on the call queue and the second queue, as the effect drawing
    // asks them (shown while nonzero): the booths' ring band, the blob
    // shadows, the glow quads, the bot pads' holograms.
    uint64_t unit_fx_quads = 0;
    // The first running item seller (class 304): its state, the hero item
    // of its offer (-1 none), that item's byte in the game's owned list and
    // in the hero's, and whether a prompt shows this tick (shown last).
    struct SellerShown {
        uint32_t state = 0;
        int32_t item = -1;
        uint32_t owned = 0, hero_owned = 0;
        uint32_t prompt = 0;
    };
    std::optional<SellerShown> seller;
    // While the message box has an owner or shows: its owner, its count and
    // whether it shows (shown last).
    struct MessageBoxShown {
        uint32_t owner = 0, count = 0, showing = 0;
    };
    std::optional<MessageBoxShown> message_box;
    // The first running flying infobot (class 750): its place and its state
    // (shown after the message box).
    struct InfobotShown {
        std::array<float, 3> place{};
        uint32_t state = 0;
    };
    std::optional<InfobotShown> infobot;
    // The running level-14 rail bots (class 211), in row order: each one's
    // state, attack mode and place; the arc slots in use and the follow
    // camera's class (0 while no class camera runs), shown after the
    // infobot while there is one.
    struct RailBotsShown {
        std::vector<uint32_t> states, modes;
        std::vector<std::array<float, 3>> places;
        uint32_t arcs = 0;
        uint32_t camera = 0;
    };
    std::optional<RailBotsShown> rail_bots;
    // The first running level-15 guard (class 44) with its 736-byte block:
    // its state, its alert level (2 while its alert timer, the u16 at 342,
    // runs; else 1 with no target and the disguise seen; else 0), that
    // timer and its glow colour; and the first running alarm
    // station (class 408) with its 28-byte block: its state, the shared
    // alarm level (console word 0x161ABC) and the members of its group
    // still waiting (state 1) (shown after the rail bots).
    struct RaroviGuardShown {
        uint32_t state = 0;
        int32_t alert = 0;
        uint32_t timer = 0;
        uint32_t glow = 0;
    };
    std::optional<RaroviGuardShown> rarovi_guard;
    struct RaroviAlarmShown {
        uint32_t state = 0;
        float level = 0;
        uint64_t waiting = 0;
    };
    std::optional<RaroviAlarmShown> rarovi_alarm;
    // The first running level-14 zapper (class 28) with its 672-byte block:
    // its state, its beam countdown (the u16 at 610), its place and
    // heading, and the target of the arc it holds (where its beam ends;
    // zero without one) (shown
    // after the guards).
    struct ZapperShown {
        uint32_t state = 0;
        uint32_t beam = 0;
        std::array<float, 3> place{};
        float heading = 0;
        std::array<float, 3> arc_end{};
    };
    std::optional<ZapperShown> zapper;
    // The first running level-14 bomber drone (class 31) with its 400-byte
    // block: its row, its state, whether it is hidden (flag 0x0001) and its
    // place; shown with the running drone bombs (class 1193, 48-byte
    // blocks) (after the zapper). The running burning pieces of drones
    // (class 81, 40-byte blocks) are shown when there are any.
    struct DroneShown {
        uint64_t row = 0;
        uint32_t state = 0;
        bool hidden = false;
        std::array<float, 3> place{};
    };
    std::optional<DroneShown> drone;
    uint32_t drone_bombs = 0;
    uint32_t drone_pieces = 0;
    // With a running level-14 sky lightning (class 684): whether a bolt is
    // being shown, the frames left of it, its fade, its strike point and the
    // prims of its stored draw lists.
    struct LightningShown {
        uint32_t active = 0;
        int32_t countdown = 0;
        uint32_t fade = 0;
        std::array<float, 3> strike{};
        uint64_t prims = 0;
    };
    std::optional<LightningShown> lightning;
    // The first running level-14 bolt hazard (class 1224) with its
    // 1632-byte block: its state, the frames left of its flash and its
    // colour.
    struct BoltShown {
        uint32_t state = 0;
        int32_t flash = 0;
        uint32_t colour = 0;
    };
    std::optional<BoltShown> bolt;
    // The first running level-15 bomb (class 1257) with its 32-byte block:
    // its place, its state (0 falling, 1 carried) and its carrier's row + 1
    // (0 none) and that carrier's place (none without one in the table);
    // and the running blast shells (class 112) (shown after the alarm
    // station).
    struct RaroviBombShown {
        std::array<float, 3> place{};
        uint32_t state = 0;
        uint32_t carrier = 0;
        std::optional<std::array<float, 3>> carrier_place;
    };
    std::optional<RaroviBombShown> rarovi_bomb;
    uint64_t blast_shells = 0;
    // The first running level-15 shock pool (class 655) with its 300-byte
    // block: its state, its timer (the u16 at 18: the countdown while it is
    // switched off, state 3), the countdown texts the game state holds after
    // the tick and the first one's eight characters up to the first zero
    // ("-" for none); and the first running story trigger (class 1419) with
    // its 16-byte block: its state (shown after the blast shells).
    struct RaroviPoolShown {
        uint32_t state = 0;
        uint32_t countdown = 0;
        uint64_t texts = 0;
        std::string text = "-";
    };
    std::optional<RaroviPoolShown> rarovi_pool;
    std::optional<uint32_t> rarovi_story;
    // With the story trigger, the caption its hook asked the HUD for in the
    // tick (the yellow text of the two): its visible character count (read
    // signed) and the characters it shows (shown after the trigger's state).
    struct RaroviCaptionShown {
        int32_t count = 0;
        std::string shown;
    };
    std::optional<RaroviCaptionShown> rarovi_caption;
    // The first running level-16 zuvovuzaz host (class 1455) with its
    // 480-byte block: its state and the game state's owned byte of item 31,
    // the item it grants (shown after the story trigger).
    struct ZuvovuzazHostShown {
        uint32_t state = 0;
        uint32_t item = 0;
    };
    std::optional<ZuvovuzazHostShown> zuvovuzaz_host;
    // The first running level-16 lift (class 1826) with its 192-byte block:
    // its height, its state and whether the hero stands on it (shown after
    // the host).
    std::optional<RiddenLift> vazida_lift;
    // The first running level-16 conveyor (class 471) with its 120-byte
    // block: its state (1 forward, 2 backward) and its belt speed (shown
    // after the lift).
    struct ConveyorShown {
        uint32_t state = 0;
        float speed = 0;
    };
    std::optional<ConveyorShown> vazida_belt;
    // The first running level-16 ambush arena (class 654) with its 40-byte
    // block: its state; the current offsets of the running sliding blocks
    // (class 647, 28-byte blocks) in table order; the states of the running
    // level-16 troopers (class 541) in table order (shown after the belt).
    struct ArenaShown {
        uint32_t state = 0;
        std::vector<float> blocks;
        std::vector<uint32_t> guards;
    };
    std::optional<ArenaShown> vazida_arena;
    // The level-16 force field: whether the first running emitter (class
    // 552, 16-byte block) holds its field on and the partner link of the
    // second one (1 + its partner's slot); the first running switch's state
    // (class 546, 112-byte block) and its unit byte (1 while on) (shown
    // after the arena).
    struct FieldShown {
        uint32_t on = 0;
        int32_t partner = -1;
        uint32_t switch_state = 0, switch_on = 0;
    };
    std::optional<FieldShown> vazida_field;
    // The first running level-16 mine drone (class 1401) with its 256-byte
    // block: its state and position; how many floating mines (class 933)
    // run and the first one's state and position (shown after the force
    // field).
    struct MineDroneShown {
        uint32_t state = 0;
        std::array<float, 3> place{};
        uint32_t mines = 0;
        uint32_t mine_state = 0;
        std::array<float, 3> mine_place{};
    };
    std::optional<MineDroneShown> vazida_drone;
    // The running level-16 hover cars (class 1410) with their 204-byte
    // blocks, in table order: each one's state and station (its u16 at 172,
    // read signed); the first one's position and whether the hero stands on
    // it (shown after the mine drone).
    struct HoverCarsShown {
        std::vector<uint32_t> states;
        std::vector<int32_t> stations;
        std::array<float, 3> place{};
        bool ridden = false;
    };
    std::optional<HoverCarsShown> vazida_cars;
    // Level 18's patrol: the first running tank (class 1454, 320-byte block)
    // with its place and waypoint; the first running dropship (class 1356,
    // 408-byte block) with its state and place; the states of the running
    // patrol bots (class 638, 780-byte blocks) in table order (shown after
    // the force field).
    struct ZidevaTankShown {
        std::array<float, 3> place{};
        int32_t waypoint = 0;
    };
    std::optional<ZidevaTankShown> zideva_tank;
    struct ZidevaDropshipShown {
        uint32_t state = 0;
        std::array<float, 3> place{};
    };
    std::optional<ZidevaDropshipShown> zideva_dropship;
    std::vector<uint32_t> zideva_bots;
    // Level 18's boss: the first running boss (class 1422) with a block of
    // at least 1,088 bytes: its state, its health as an integer (its i32 at
    // 876) and its height (shown after the patrol bots).
    struct ZidevaBossShown {
        uint32_t state = 0;
        int32_t health = 0;
        float z = 0;
    };
    std::optional<ZidevaBossShown> zideva_boss;
    // The first running level-16 hoverboard racer (class 556) with its
    // 768-byte block: its state (1 waiting hidden, 2 racing, 3 knocked out)
    // and its position (shown after the field).
    struct RacerShown {
        uint32_t state = 0;
        std::array<float, 3> position{};
    };
    std::optional<RacerShown> vazida_racer;
    // The running level-15 timed panels (class 1209) with their 32-byte
    // blocks, in table order: each one's state, the first one's time left
    // (its u16 at 0, read signed) and how many are pressed (their u16 at
    // 4); and the first running level-15 sliding door (class 67) with its
    // 44-byte block: its state and its slide offset (shown after the host).
    struct RaroviPanelsShown {
        std::vector<uint32_t> states;
        int32_t left = 0;
        uint32_t pressed = 0;
    };
    std::optional<RaroviPanelsShown> rarovi_panels;
    struct RaroviDoorShown {
        uint32_t state = 0;
        float offset = 0;
    };
    std::optional<RaroviDoorShown> rarovi_door;
    // The first running level-15 giant pad (class 1451 or 1899) with its
    // 100-byte block: its state, whether the giant its block names is shown
    // (its hidden flag 0x1 clear; false without a giant in the table), and
    // the hero's active body (0 his own, 2 the giant).
    struct RaroviGiantPadShown {
        uint32_t state = 0;
        bool giant_shown = false;
        uint32_t body = 0;
    };
    std::optional<RaroviGiantPadShown> rarovi_giant_pad;
    // The first running level-15 hover gunship (class 233) with its
    // 436-byte block: its state, position, hit points and its live shot (the
    // shot's row + 1, 0 for none); and the first running jet bot (class 491)
    // with its 672-byte block: its state, position, hit points and the shots
    // of its salvo so far. With each, the running shots of its class (848
    // and 819).
    struct RaroviFighterShown {
        uint32_t state = 0;
        std::array<float, 3> position{};
        float health = 0;
        uint32_t shots = 0;
    };
    uint32_t rarovi_hover_shots_out = 0;
    uint32_t rarovi_jet_bot_shots_out = 0;
    std::optional<RaroviFighterShown> rarovi_hover;
    std::optional<RaroviFighterShown> rarovi_jet_bot;
    // The first running level-15 swing door (class 93) with its 28-byte
    // block: its state, its swing angle (0 shut, down to -35 degrees open)
    // and its heading.
    struct RaroviSwingDoorShown {
        uint32_t state = 0;
        float swing = 0;
        float yaw = 0;
    };
    std::optional<RaroviSwingDoorShown> rarovi_swing_door;
    // The first running level-15 wave pool (class 1565) with its 16-byte
    // block: its state, its wave angle and its texture scroll.
    struct RaroviWavePoolShown {
        uint32_t state = 0;
        float angle = 0, scroll = 0;
    };
    std::optional<RaroviWavePoolShown> rarovi_wave_pool;
    // The level-11 panel door: its state, its fade value (-1 to 1), its
    // opening progress (0 closed to 1 open) and the panels it holds.
    struct PanelDoorShown {
        uint32_t state = 0;
        float fade = 0, progress = 0;
        uint32_t panels = 0;
    };
    std::optional<PanelDoorShown> panel_door;
    // The level-12 checkpoint box (shown while its record stands, running or
    // removed): its state, its entry n + 92 of the per-level byte table and
    // that entry's byte (-1 past the table), and the respawn placement
    // (flag, x, y, height, heading).
    struct CheckpointShown {
        uint32_t state = 0;
        int64_t entry = 0;
        int32_t mark = -1;
        uint32_t spot_flag = 0;
        std::array<float, 3> spot{};
        float heading = 0;
    };
    std::optional<CheckpointShown> checkpoint_box;
    // The level-11 hidden pickup (shown while its record stands, running or
    // removed): its state, its hidden flag (0x1), its height, and the game's
    // owned-item entry of its item (-1 past the table).
    struct HiddenPickupShown {
        uint32_t state = 0;
        bool hidden = false;
        float height = 0;
        int32_t owned = -1;
    };
    std::optional<HiddenPickupShown> hidden_pickup;
    // The first running level-14 floor pad (class 1416) with its block: its
    // state (2 pressed) and its colour, bytes R, G, B, A from the low one
    // (shown after the hidden pickup).
    struct VoruzizPadShown {
        uint32_t state = 0;
        uint32_t colour = 0;
    };
    std::optional<VoruzizPadShown> voruziz_pad;
    // The first running level-14 group lift (class 1352) with its block: its
    // state, and the height and hidden flag (0x1) of the first member of its
    // moby group, none without one (shown after the pad).
    struct VoruzizLiftShown {
        uint32_t state = 0;
        std::optional<float> height;
        bool hidden = false;
    };
    std::optional<VoruzizLiftShown> voruziz_lift;
    // On level 13: the first running arena director (class 1353) with its
    // 36-byte block: its state, the per-level bytes 100, 101 and 102 (-1
    // past the table), the pending-flow mode, the level-flow requests the
    // game state holds after the tick (kind:value:argument each), the
    // cinematic request's count and code, and the controlled-moby block's
    // flag and row (shown after the group lift).
    struct ArenaDirectorShown {
        uint32_t state = 0;
        std::array<int32_t, 3> bytes{};
        uint32_t flow_mode = 0;
        std::vector<std::array<int64_t, 3>> flow;
        uint32_t cinematics = 0;
        int32_t cinematic = 0;
        uint32_t controlled = 0;
        uint64_t controlled_row = 0;
    };
    std::optional<ArenaDirectorShown> zidedi_arena;
    // On level 13: the first fire pod (class 1261) with its 116-byte block
    // that is neither removed nor free: its row, its state and its health
    // (the float at 32), and the running fireballs (class 1634) (shown after
    // the director).
    struct FirePodShown {
        uint64_t row = 0;
        uint32_t state = 0;
        float health = 0;
        uint64_t fireballs = 0;
    };
    std::optional<FirePodShown> zidedi_pod;
    // On level 13: the first running lift of classes 21 and 244 with its
    // 128-byte block (shown after the pod).
    std::optional<RiddenLift> zidedi_lift;
    // The digest of the game's records after the tick (hero, follow camera,
    // moby table and its private variables, tick and game state).
    uint64_t digest = 0;
};

// The trace's fields that the plug-ins above the gameplay own: the HUD
// (HudShown) and the pause menu's text. Each plug-in installs its reader;
// without it the field keeps its neutral value.
struct PlayTraceReaders {
    std::optional<PlayTraceValues::HudShown> (*hud)(const platform::World&) = nullptr;
    std::string (*menu)(const Play&) = nullptr;
};
// The readers' resource, inserted empty when missing.
PlayTraceReaders& play_trace_readers(platform::World& w);

// "tick {:5}: state {:#04x} pos … aim … | dig {:#018x}\n"; the first number is the tick
// counter minus 2 (the load pass and the first tick come before it), never
// below 0. A float that is not finite shows as the largest finite float of
// its sign.
std::string play_trace_line(const PlayTraceValues& v);

// The values after a tick: the hero, its moby, the follow camera, the seed,
// the moby table, the game state's bolts, the live particles, the worn
// items, the HUD and the digest of the game's records.
PlayTraceValues play_trace_values(const platform::World& w, const Play& play);

}  // namespace qz::engine::gameplay
