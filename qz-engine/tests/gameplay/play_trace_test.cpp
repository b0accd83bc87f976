/*
 * Checks the play trace in its two stages: play_trace_values gathers a PlayTraceValues from the
 * world's resources and the Play state, and play_trace_line prints it as one line of text. The
 * first test sets values by hand and looks for fragments of the line. The others build small moby
 * tables and check which row is picked, mostly the first running one of a class whose private
 * block is long enough, with decoy rows placed around it. Many call the gatherer with an empty
 * world, since what they check comes from Play alone.
 */
#include "qz-engine/src/gameplay/play_trace.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstring>
#include <limits>
#include <tuple>

#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/moby_attach/hero_items_attach.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/hero/gadgets/metal_detector.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/panel_door.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/hidden_pickup.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/checkpoint.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/racer.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/rail_bot.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/boss.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/tick/play.hpp"

namespace qz::engine::gameplay {
namespace {

// The whole line is compared once for default values, and after that only the fragment that a
// changed field affects, so a new field breaks few of the cases below.
TEST(PlayTrace, TheLineShowsEachValueInItsForm) {
    // Values that are absent print as a dash in the fixed part of the line. Others, such as the
    // beast, the turret, the nest, the debris and the flow counts, leave no text at all when
    // unset, which is why they are not in this string.
    const std::string neutral =
        "tick     0: state 0x00 pos [0.0000, 0.0000, 0.0000] yaw +0.0000 air   0 | anim 0:0 -> 0:0 t 0.000 | cam "
        "[0.000, 0.000, 0.000] | - | rng 0x00000000 mobys 0 bolts 0 gold 0 free 0 dyn 0/0 parts 0 fx 0 grass seq1 0 crates 0 lift - door - brk 0 | hand 0:0 0 "
        "combo 0 hit 0 fr 0.00 tip [0.000, 0.000, 0.000] | back - | snd - | hp 0 energy 0 inv 0 | shake 0.0000 "
        "0.0000 | arm grp 0x0 out 0 raised 0 layers 0 recs8/9 0.000 0.000 r0..3 [0.000, 0.000, 0.000, 0.000] irows "
        "- aim [0.00, 0.00, 0.00] | worn 0/0 wrench - pack - | fade 0.00 | hud - | map - | ckpt - spin - shot 0 pick 0 got 0 +0 lock - wreck - vlift - toad - guard - shark - fire 0 scroll 0.0000 pose - ship - flame - | menu - | dig 0x0000000000000000\n";
    PlayTraceValues at_two;
    // The line shows the counter less two: 2 prints as 0 and 100002 as 100000. Counters 0 and 1
    // are held at 0 instead of wrapping round.
    at_two.tick = 2;
    EXPECT_EQ(play_trace_line(at_two), neutral) << "the first tick after the load pass is tick 0";

    // The setter is a plain function pointer, so the lambdas in the table cannot capture anything;
    // each writes its values out in full.
    struct Case {
        const char* label;
        void (*set)(PlayTraceValues&);
        std::string part;
    };
    // Many fragments reach into the neighbouring fields. That pins the order of the fields as well
    // as their format, so moving a field in the line means changing the cases next to it too.
    const std::vector<Case> cases = {
        {"counter 0 stays at 0", [](PlayTraceValues& v) { v.tick = 0; }, "tick     0: "},
        {"counter 1 stays at 0", [](PlayTraceValues& v) { v.tick = 1; }, "tick     0: "},
        {"wider than five", [](PlayTraceValues& v) { v.tick = 100002; }, "tick 100000: "},
        {"state in two hex digits", [](PlayTraceValues& v) { v.state = 5; }, "state 0x05 "},
        {"a wide state", [](PlayTraceValues& v) { v.state = 0x141; }, "state 0x141 "},
        {"yaw signed", [](PlayTraceValues& v) { v.yaw = -0.25f; }, "yaw -0.2500 "},
        {"airborne in three columns", [](PlayTraceValues& v) { v.airborne = 1234; }, "air 1234 |"},
        {"not finite shows as the largest float",
         [](PlayTraceValues& v) { v.position = {std::numeric_limits<float>::infinity(), -FLT_MAX, 1.5f}; },
         "pos [340282346638528859811704183484516925440.0000, -340282346638528859811704183484516925440.0000, 1.5000]"},
        {"NaN keeps its sign", [](PlayTraceValues& v) { v.anim_time = -std::numeric_limits<float>::quiet_NaN(); },
         "t -340282346638528859811704183484516925440.000 |"},
        {"animation pairs", [](PlayTraceValues& v) { v.anim = {3, 7, 4, 2}; }, "anim 3:7 -> 4:2 "},
        {"seed in eight digits", [](PlayTraceValues& v) { v.seed = 0x0de639a3; }, "rng 0x0de639a3 "},
        {"slot counts", [](PlayTraceValues& v) { v.free_slots = 3; v.dynamic_used = 1; v.dynamic_slots = 4; },
         "free 3 dyn 1/4 "},
        {"the tick's effect requests after the particles", [](PlayTraceValues& v) { v.particles = 5; v.effect_requests = 12; },
         "parts 5 fx 12 grass"},
        {"gold bolts after the bolts", [](PlayTraceValues& v) { v.bolts = 7; v.gold_bolts = 3; },
         "bolts 7 gold 3 free"},
        {"standing crates after the grass", [](PlayTraceValues& v) { v.crates_standing = 2; },
         "grass seq1 0 crates 2 lift - door - brk 0 | hand"},
        {"the lift's height and the door's place", [](PlayTraceValues& v) {
             // The height prints with three decimals as a single number, while the place is a
             // bracketed pair of two coordinates, not three.
             v.lift_height = 21.5f;
             v.door_place = std::array<float, 2>{50.0f, 66.25f};
         },
         "crates 0 lift 21.500 door [50.000, 66.250] brk 0 | hand"},
        {"standing breakables", [](PlayTraceValues& v) { v.breakables_standing = 3; }, "door - brk 3 | hand"},
        {"index rows", [](PlayTraceValues& v) { v.index_rows = std::vector<float>{1.0f, -2.5f}; },
         "irows [1.00, -2.50] aim"},
        {"arm group in hex", [](PlayTraceValues& v) { v.arm_group = 0x2a; }, "arm grp 0x2a "},
        {"worn items and where two of them hang",
         [](PlayTraceValues& v) {
             // The shown count comes before the total, so 1 of 4 prints as 1/4; swapping the two
             // fields would give 4/1.
             v.worn_shown = 1;
             v.worn_items = 4;
             v.worn_wrench = {{1.0f, -2.5f, 3.25f}};
             v.worn_pack = {{0.0f, 4.0f, -1.0f}};
         },
         "| worn 1/4 wrench [1.000, -2.500, 3.250] pack [0.000, 4.000, -1.000] | fade"},
        {"digest in sixteen digits", [](PlayTraceValues& v) { v.digest = 0x0123456789abcdefu; },
         "pack - | fade 0.00 | hud - | map - | ckpt - spin - shot 0 pick 0 got 0 +0 lock - wreck - vlift - toad - guard - shark - fire 0 scroll 0.0000 pose - ship - flame - | menu - | dig 0x0123456789abcdef\n"},
        {"the fade level", [](PlayTraceValues& v) { v.fade = 0.35f; }, "| fade 0.35 | hud"},
        {"the HUD's items and the two meters' shown values",
         [](PlayTraceValues& v) { v.hud = PlayTraceValues::HudShown{7, 3, 1234567}; },
         "| hud items 7 health 3 bolt 1234567 item - | map"},
        {"and the item of the item meter",
         [](PlayTraceValues& v) { v.hud = PlayTraceValues::HudShown{9, 4, 50, 16}; },
         "| hud items 9 health 4 bolt 50 item 16 | map"},
        {"the map's fogged pixels", [](PlayTraceValues& v) { v.map_fogged = 262144; }, "| hud - | map fog 262144 | ckpt"},
        {"the restart point a checkpoint recorded",
         [](PlayTraceValues& v) { v.restart_point = {{86.0f, 52.5f, 20.0f}}; }, "| ckpt [86.000, 52.500, 20.000] spin - shot"},
        {"the spinner's yaw", [](PlayTraceValues& v) { v.spinner_yaw = -1.5f; }, " spin -1.5000 shot"},
        {"the running shootables", [](PlayTraceValues& v) { v.shootables_running = 2; }, " shot 2 pick"},
        {"the running ammo pickups and the pickup notice",
         [](PlayTraceValues& v) {
             // Three separate counts share this stretch of the line: running pickups after "pick",
             // collected ones after "got", and the rounds after a plus sign.
             v.ammo_pickups_running = 3;
             v.pickups_collected = 2;
             v.pickup_rounds = 5;
         },
         " shot 0 pick 3 got 2 +5 lock - wreck - vlift - toad - guard - shark - fire 0 scroll 0.0000 pose - ship - flame - | menu"},
        {"the ring lock's state, tint and the HUD quads",
         [](PlayTraceValues& v) { v.lock = PlayTraceValues::LockShown{2, 0x8040c040u, 300}; },
         " +0 lock 2 tint 0x8040c040 quads 300 wreck - vlift - toad - guard - shark - fire 0 scroll 0.0000 pose - ship - flame - | menu"},
        {"the ring lock's rings, selection, turn and reached lamps",
         [](PlayTraceValues& v) {
             // The rings are an optional part of the lock: with them the line goes on after the
             // quads, without them it stops there. The turn is rounded to four decimals, so
             // -0.20944 prints as -0.2094.
             v.lock = PlayTraceValues::LockShown{2, 0x8040c040u, 300,
                                                 PlayTraceValues::LockRings{{11, 0, -3}, 2, -0.20944f, 1}};
         },
         " lock 2 tint 0x8040c040 quads 300 rings 11/0/-3 sel 2 turn -0.2094 lit 1 wreck - vlift"},
        {"the burning wreck's place", [](PlayTraceValues& v) { v.wreck = {{44.0f, 82.5f, 22.9f}}; },
         " lock - wreck [44.000, 82.500, 22.900] vlift - toad - guard - shark - fire 0 scroll 0.0000 pose - ship - flame - | menu"},
        {"the level-2 lift's height, state and rider",
         [](PlayTraceValues& v) { v.vazera_lift = PlayTraceValues::RiddenLift{22.9f, 3, true}; },
         " wreck - vlift 22.9000 st 3 on 1 toad - guard - shark - fire 0 scroll 0.0000 pose - ship - flame - | menu"},
        {"the toad's place and state",
         [](PlayTraceValues& v) { v.toad = PlayTraceValues::CreatureShown{{76.0f, 52.5f, 20.0f}, 6}; },
         " vlift - toad [76.000, 52.500, 20.000] st 6 guard - shark - fire 0 scroll 0.0000 pose - ship - flame - | menu"},
        {"the flame guard's place and state",
         [](PlayTraceValues& v) { v.fire_guard = PlayTraceValues::CreatureShown{{48.0f, 50.0f, 20.0f}, 12}; },
         " toad - guard [48.000, 50.000, 20.000] st 12 shark - fire 0 scroll 0.0000 pose - ship - flame - | menu"},
        {"the sand shark's place and state",
         [](PlayTraceValues& v) { v.sand_shark = PlayTraceValues::CreatureShown{{36.0f, 78.0f, 19.0f}, 22}; },
         " guard - shark [36.000, 78.000, 19.000] st 22 fire 0"},
        {"the swamp beast's place, state, phase and health, the swamp creature's after it",
         [](PlayTraceValues& v) {
             // Both are set so that the fragment can show their order. The values are place,
             // state, phase and health, and the health is cut to two decimals here.
             v.beast = PlayTraceValues::BeastShown{{44.0f, 62.0f, 20.0f}, 3, 1, 12.5f};
             v.swamp_creature = PlayTraceValues::CreatureShown{{80.0f, 40.0f, 19.5f}, 15};
         },
         " flame - beast at [44.000, 62.000, 20.000] st 3 phase 1 hp 12.50 swamp at [80.000, 40.000, 19.500] st 15 | menu"},
        {"the manned turret's state, seat, health, HUD items, gunships and drones, after the swamp creature",
         [](PlayTraceValues& v) {
             // The values are given in printed order: state 5, seat 1, health -40, 54 quads, 3
             // gunships and 2 drones. The negative health shows that the field is signed.
             v.swamp_creature = PlayTraceValues::CreatureShown{{80.0f, 40.0f, 19.5f}, 15};
             v.manned_turret = PlayTraceValues::MannedTurretShown{5, 1, -40, 54, 3, 2};
         },
         " swamp at [80.000, 40.000, 19.500] st 15 turret st 5 seat 1 hp -40 quads 54 gunships 3 drones 2 | menu"},
        {"the boss ship's state, phase, health and escorts, then the flow requests, after the manned turret",
         [](PlayTraceValues& v) {
             // The turret is set as well so that its tail, "drones 2", can anchor the boss segment
             // that must follow it.
             v.manned_turret = PlayTraceValues::MannedTurretShown{5, 1, -40, 54, 3, 2};
             v.boss_ship = PlayTraceValues::BossShipShown{8, 7, 0.5f, 3};
             // Only one of the two flow counts is set, yet both print: a single non-zero count is
             // enough to bring out the pair, with 0 for the other.
             v.flow_scene_ends = 1;
         },
         " drones 2 boss st 8 phase 7 hp 0.50 escorts 3 flow24 0 flow25 1 | menu"},
        {"the flow requests without a boss ship",
         [](PlayTraceValues& v) { v.flow_flag_events = 2; },
         " flame - flow24 2 flow25 0 | menu"},
        {"the brawler's place, state and health, after the swamp creature",
         [](PlayTraceValues& v) {
             v.swamp_creature = PlayTraceValues::CreatureShown{{80.0f, 40.0f, 19.5f}, 15};
             // The brawler uses the same struct as the beast, but its phase is not printed: the
             // text goes straight from the state to the health.
             v.brawler = PlayTraceValues::BeastShown{{36.0f, 70.5f, 20.0f}, 7, 0, 0.75f};
         },
         " swamp at [80.000, 40.000, 19.500] st 15 brawler at [36.000, 70.500, 20.000] st 7 hp 0.75 | menu"},
        {"the path slider's place, after the brawler",
         [](PlayTraceValues& v) {
             // The brawler is set here only to give the slider something to follow in the
             // fragment.
             v.brawler = PlayTraceValues::BeastShown{{36.0f, 70.5f, 20.0f}, 7, 0, 0.75f};
             v.path_slider = std::array<float, 3>{33.0f, 43.25f, 21.0f};
         },
         " brawler at [36.000, 70.500, 20.000] st 7 hp 0.75 slider at [33.000, 43.250, 21.000] | menu"},
        {"the sand nest's place, state and health after the shark's",
         [](PlayTraceValues& v) { v.sand_nest = PlayTraceValues::NestShown{{36.0f, 66.0f, 20.0f}, 3, 1.5f}; },
         " guard - shark - nest [36.000, 66.000, 20.000] st 3 hp 1.50 fire 0 scroll"},
        {"the destroyed nest's debris",
         [](PlayTraceValues& v) {
             // The debris count prints between the shark and the fire cells. It is left out at its
             // default, as the neutral line shows.
             v.sand_shark = PlayTraceValues::CreatureShown{{36.0f, 56.0f, 10.0f}, 26};
             v.nest_debris = 4;
         },
         " shark [36.000, 56.000, 10.000] st 26 debris 4 fire 0 scroll"},
        {"the fire cells and their scroll",
         [](PlayTraceValues& v) {
             v.fire_cells = 12;
             v.fire_scroll = 0.25f;
         },
         " guard - shark - fire 12 scroll 0.2500 pose - ship - flame - | menu"},
        {"the level-2 lift without a rider",
         [](PlayTraceValues& v) { v.vazera_lift = PlayTraceValues::RiddenLift{20.0f, 1, false}; },
         " vlift 20.0000 st 1 on 0 toad - guard - shark - fire 0 scroll 0.0000 pose - ship - flame - | menu"},
        {"the pause menu", [](PlayTraceValues& v) { v.menu = "open state 2 page 0x1b2a08"; },
         " +0 lock - wreck - vlift - toad - guard - shark - fire 0 scroll 0.0000 pose - ship - flame - | menu open state 2 page 0x1b2a08 | dig"},
        {"the pose cycler's sequence and hold",
         [](PlayTraceValues& v) { v.pose = PlayTraceValues::PoseShown{3, 187}; }, " scroll 0.0000 pose 3 hold 187 ship - flame - | menu"},
        {"the registered ship's near word and the message box",
         [](PlayTraceValues& v) { v.ship = PlayTraceValues::ShipShown{41, 1, 2, 21476}; },
         " pose - ship 41 near 1 box 2 text 21476 flame - | menu"},
        {"the flame thrower's mode, moby, slots, light and ammunition",
         [](PlayTraceValues& v) { v.flame = PlayTraceValues::FlameShown{3, 1, 4, 1, 37, 3}; },
         " ship - flame mode 3 moby 1 slots 4 light 1 ammo 37 shots 3 | menu"},
        {"the detector after the flame: its mode, beam colour, beep, published distance and treasures",
         [](PlayTraceValues& v) { v.detector = PlayTraceValues::DetectorShown{1, 0xff1818ffu, 1, 0.9591f, 2}; },
         " flame - detector mode 1 colour 0xff1818ff beep 1 near 0.959 treasure 2 | menu"},
        {"the detector with no published treasure",
         [](PlayTraceValues& v) { v.detector = PlayTraceValues::DetectorShown{1, 0x80808080u, 0, std::nullopt, 0}; },
         " flame - detector mode 1 colour 0x80808080 beep 0 near - treasure 0 | menu"},
    };
    for (const Case& c : cases) {
        PlayTraceValues v;
        // Starting from 2 keeps the printed tick at 0. The cases about the counter itself
        // overwrite this in their setter.
        v.tick = 2;
        c.set(v);
        const std::string line = play_trace_line(v);
        // On failure the label and the whole line are printed, since a missing fragment alone
        // would not show which field had moved.
        EXPECT_NE(line.find(c.part), std::string::npos) << c.label << "\n" << line;
        EXPECT_EQ(line.back(), '\n') << c.label;
    }
}

// The values come from the hero, its moby, the camera and the moby table.
TEST(PlayTrace, TheValuesAfterATick) {
    // The state is filled in by hand and no tick is run, so each expected number below can be
    // traced to one assignment.
    Play play;
    game::TickState& t = play.game.tick;
    auto moby = [](uint16_t class_id, uint8_t state) {
        game::MobyRecord m;
        m.class_id = class_id;
        m.state = state;
        return m;
    };
    // Hero, running grass, dormant grass | a live dynamic slot, a free one.
    t.mobys.records = {moby(0, 0), moby(724, 1), moby(724, game::moby_state::kDormant), moby(9, 0),
                       moby(0, game::moby_state::kFree)};
    // Rows from index 3 on are the dynamic ones. With five records that makes two slots, one live
    // and one free, which the line would show as dyn 1/2.
    t.mobys.first_dynamic = 3;
    t.mobys.free_count = 1;
    // The four numbers are given different values so that a mix-up shows. They come out as current
    // sequence, current frame, target sequence, next frame: 6, 2, 7, 3.
    t.mobys.records[0].anim.current_sequence = 6;
    t.mobys.records[0].anim.current_frame = 2;
    t.mobys.records[0].anim.target_sequence = 7;
    t.mobys.records[0].anim.next_frame = 3;
    t.mobys.records[0].anim.phase = formats::Ps2Float::from_host(0.5f);
    t.hero.state = 0x23;
    using formats::Ps2Float;
    t.hero.position = {Ps2Float::from_host(1.0f), Ps2Float::from_host(2.0f), Ps2Float::from_host(3.0f), {}};
    t.hero.health = 3;
    t.seed = 99;
    // The gathered tick is the raw frame counter, 12. The subtraction of two belongs to
    // play_trace_line, not to the gathering step.
    t.frame = 12;
    t.camera.view.eye = {formats::Ps2Float::from_host(4.0f), formats::Ps2Float::from_host(5.0f),
                         formats::Ps2Float::from_host(6.0f)};
    play.game.game.bolts = 250;
    play.game.game.gold_bolt_count = 2;
    platform::World w;
    // Particles are not part of Play: they are read from this resource of the world. The check
    // with an empty world further down expects 0 when it is missing.
    w.insert_resource(ParticleSim{});
    {
        // Three live particles in the pool and a freed one.
        game::ParticleSystem& ps = w.res_mut<ParticleSim>().system;
        for (int k = 0; k < 4; ++k) (void)game::particle_alloc(ps, 4);
        game::particle_free(ps, 1);
    }

    const PlayTraceValues v = play_trace_values(w, play);
    EXPECT_EQ(v.tick, 12u);
    EXPECT_EQ(v.state, 0x23u);
    EXPECT_EQ(v.position, (std::array<float, 3>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(v.anim, (std::array<uint32_t, 4>{6, 2, 7, 3}));
    EXPECT_EQ(v.anim_time, 0.5f);
    EXPECT_EQ(v.camera, (std::array<float, 3>{4.0f, 5.0f, 6.0f}));
    EXPECT_EQ(v.seed, 99u);
    // Rows 0, 1 and 3 count. The dormant grass in row 2 and the free slot in row 4 do not.
    EXPECT_EQ(v.mobys_running, 3u) << "the hero, the running grass and the live dynamic slot";
    EXPECT_EQ(v.grass_running, 1u);
    EXPECT_EQ(std::make_tuple(v.free_slots, v.dynamic_used, v.dynamic_slots), std::make_tuple(1u, 1u, 2u));
    EXPECT_EQ(v.bolts, 250);
    EXPECT_EQ(v.gold_bolts, 2);
    EXPECT_EQ(v.particles, 3u) << "the pool's live particles";
    EXPECT_EQ(v.health, 3);
    EXPECT_EQ(play_trace_values(platform::World{}, play).particles, 0u) << "without the particles";

    // The digest covers the game's records: the same records give the same
    // digest, a moby's position, the game state's bolts or the hero's
    // state moves it.
    game::Digest whole;
    // The expected digest is formed here from play.game alone, so anything held in the world, such
    // as the particles, has no part in it.
    game::digest_fields(whole, play.game);
    EXPECT_EQ(v.digest, whole.finish());
    EXPECT_EQ(play_trace_values(w, play).digest, v.digest);
    // Each change touches a different part of the game state: the moby table, the game record and
    // the hero.
    struct Change {
        const char* what;
        void (*apply)(Play&);
    };
    const Change changes[] = {
        {"a moby's position", [](Play& p) { p.game.tick.mobys.records[3].position.y = formats::Ps2Float::from_host(1.0f); }},
        {"the bolts", [](Play& p) { p.game.game.bolts = 251; }},
        {"the hero's state", [](Play& p) { p.game.tick.hero.state = 0x24; }},
    };
    for (const Change& c : changes) {
        // Changes are made to a fresh copy, so they do not add up and each must move the digest by
        // itself, even one as small as 250 bolts becoming 251.
        Play changed = play;
        c.apply(changed);
        EXPECT_NE(play_trace_values(w, changed).digest, v.digest) << c.what;
    }
}

// The lock field is the first running lock's: a dormant one before it and
// a second running one after it are passed over; the quads are the game
// state's whole list.
TEST(PlayTrace, TheFirstRunningLock) {
    // The empty table is checked first; the same Play is then filled step by step, so later checks
    // build on the records set before them.
    Play play;
    game::TickState& t = play.game.tick;
    EXPECT_FALSE(play_trace_values(platform::World{}, play).lock) << "no lock";
    auto lock = [](uint8_t state, std::array<uint8_t, 4> colour) {
        game::MobyRecord m;
        m.class_id = 615;
        m.state = state;
        m.colour = colour;
        return m;
    };
    // Row 1 is the one expected. Its colour bytes 0x40, 0xc0, 0x40, 0x80 are read with the first
    // byte lowest, which gives the tint 0x8040c040.
    t.mobys.records = {lock(game::moby_state::kDormant, {1, 2, 3, 4}), lock(2, {0x40, 0xc0, 0x40, 0x80}),
                       lock(1, {9, 9, 9, 9})};
    // The list's length is the count shown; no quad is tied to a particular lock.
    play.game.game.hud_quads.resize(7);
    const auto v = play_trace_values(platform::World{}, play).lock;
    ASSERT_TRUE(v);
    EXPECT_EQ(v->state, 2u);
    EXPECT_EQ(v->tint, 0x8040c040u);
    EXPECT_EQ(v->quads, 7u);
    // The records were built without private variables, so the lock itself shows but its rings do
    // not.
    EXPECT_FALSE(v->rings) << "no block";

    // With the lock's 288 bytes: the rotations, the selection, the turn and
    // the lamps marked 2 (reached), not those marked 1 (lit but unreached)
    // or any other value; one byte short gives no rings.
    std::vector<uint8_t>& block = t.mobys.records[1].pvars;
    // The reference points into record 1, so the record table must not be replaced or resized
    // while the block is still in use below.
    block.assign(288, 0);
    // Stores a 32-bit word lowest byte first, whatever the byte order of the machine that runs the
    // test.
    const auto put = [&block](size_t at, uint32_t w) {
        for (size_t k = 0; k < 4; ++k) block[at + k] = uint8_t(w >> (8 * k));
    };
    put(20, 11);
    // Read as a signed word this is -2, so the check fails if the rotations are taken as unsigned
    // or cut to a byte.
    put(24, 0xFFFFFFFEu);
    put(28, 7);
    put(224, 3);
    put(228, std::bit_cast<uint32_t>(0.31415927f));
    // The lamp words start at 176, four bytes apart. Index 11 lies at 220, the last word before
    // the selection at 224, so the count must run right up to that edge.
    for (size_t k : {0, 5, 11}) put(176 + 4 * k, 2);
    // Lamps 6 and 7 hold 1 and 3, the values either side of 2. They catch a test for non-zero or
    // for "at least 1", which would count more than three lamps.
    put(176 + 4 * 6, 1);
    put(176 + 4 * 7, 3);
    const auto r = play_trace_values(platform::World{}, play).lock;
    ASSERT_TRUE(r && r->rings);
    EXPECT_EQ(r->rings->rotation, (std::array<int32_t, 3>{11, -2, 7}));
    EXPECT_EQ(r->rings->selected, 3);
    EXPECT_EQ(r->rings->turn, 0.31415927f);
    EXPECT_EQ(r->rings->lamps_reached, 3u);
    // Only the rings depend on the block's length: the lock must still be there, or reading its
    // rings on the next line would fail.
    block.resize(287);
    EXPECT_FALSE(play_trace_values(platform::World{}, play).lock->rings) << "a short block";
}

// The pose field is the first running pose cycler's, of any of the three
// classes: a dormant one before it, a moby of another class and a later
// cycler are passed over.
TEST(PlayTrace, TheFirstRunningPoseCycler) {
    Play play;
    game::TickState& t = play.game.tick;
    EXPECT_FALSE(play_trace_values(platform::World{}, play).pose) << "no cycler";
    // The hold value is kept in the record's scene_state byte, and the sequence shown is the
    // animation's current one.
    auto moby = [](uint16_t class_id, uint8_t state, uint8_t sequence, uint8_t hold) {
        game::MobyRecord m;
        m.class_id = class_id;
        m.state = state;
        m.anim.current_sequence = sequence;
        m.scene_state = hold;
        return m;
    };
    for (const uint16_t cls : {656, 675, 732}) {
        // Row 2 must win for each class in turn. Row 0 has the right class but is dormant, row 1
        // runs but has class 657, and row 3 is another running cycler that comes too late.
        t.mobys.records = {moby(cls, game::moby_state::kDormant, 1, 9), moby(657, 0, 2, 8), moby(cls, 0, 3, 200),
                           moby(656, 0, 1, 7)};
        const auto v = play_trace_values(platform::World{}, play).pose;
        ASSERT_TRUE(v) << cls;
        EXPECT_EQ(v->sequence, 3u) << cls;
        EXPECT_EQ(v->hold, 200u) << cls;
    }
}

// The ship field follows the ship record: only a registered ship whose slot
// is in the table shows, its near word read whole from its private
// variables (0 while they are too short), with the message box's owner and
// text.
TEST(PlayTrace, TheRegisteredShipsNearWordAndTheMessageBox) {
    Play play;
    game::TickState& t = play.game.tick;
    game::GameState& g = play.game.game;
    // Three rows make 2 the last valid slot and 3 the first one past the table, which the final
    // check uses.
    t.mobys.records.resize(3);
    g.message_box_owner = 2;
    g.message_box_text_id = 21476;
    // The slot is already valid here, so only the missing registration can keep the ship out of
    // the trace.
    g.ship.slot = 2;
    EXPECT_FALSE(play_trace_values(platform::World{}, play).ship) << "not registered";
    g.ship.present = 1;
    // The near word takes bytes 12 to 15. With 13 bytes only its first is there, and it is 0xff so
    // that a partial read would give 255 instead of the expected 0.
    t.mobys.records[2].pvars.assign(13, 0xff);
    auto v = play_trace_values(platform::World{}, play).ship;
    ASSERT_TRUE(v);
    EXPECT_EQ(v->near, 0u) << "short private variables";
    t.mobys.records[2].pvars.assign(16, 0);
    // Two different bytes show the width and the order of the read: 0x01 at 12 and 0x02 at 13 must
    // give 0x0201, not just 1.
    t.mobys.records[2].pvars[12] = 0x01;
    t.mobys.records[2].pvars[13] = 0x02;
    v = play_trace_values(platform::World{}, play).ship;
    ASSERT_TRUE(v);
    EXPECT_EQ(v->moby, 2u);
    EXPECT_EQ(v->near, 0x0201u);
    EXPECT_EQ(v->box_owner, 2u);
    EXPECT_EQ(v->box_text, 21476);
    // The ship is still registered, but its slot now equals the number of records, so it must be
    // refused before the table is read.
    g.ship.slot = 3;
    EXPECT_FALSE(play_trace_values(platform::World{}, play).ship) << "a slot past the table";
}

// The level-2 lift field is the first running class-651 moby's, and "on"
// only while the hero's ground hit names that slot: a hit of another slot,
// or the slot's number left over from a ground that was not a moby, is not.
TEST(PlayTrace, TheFirstRunningLevelTwoLiftAndItsRider) {
    // One table serves all the rider cases; only the hero's ground hit changes between them.
    Play play;
    game::TickState& t = play.game.tick;
    EXPECT_FALSE(play_trace_values(platform::World{}, play).vazera_lift) << "no lift";
    auto lift = [](uint8_t state, float z) {
        game::MobyRecord m;
        m.class_id = 651;
        m.state = state;
        m.position.z = formats::Ps2Float::from_host(z);
        return m;
    };
    // Row 1 is the running lift that must be picked, and its row number is what the hero's ground
    // hit has to name. Row 2 is also a running lift, so standing on it must not count as riding
    // the one shown.
    t.mobys.records = {lift(game::moby_state::kDormant, 5.0f), lift(3, 21.25f), lift(1, 9.0f)};
    struct Case {
        const char* what;
        uint64_t kind, moby;
        bool on;
    };
    // Kind 1 means here that the ground was a moby. The last case has the right slot number but
    // kind 0, so comparing the slot alone would wrongly report a rider.
    for (const Case& c : {Case{"on the lift", 1, 1, true}, Case{"on another moby", 1, 2, false},
                          Case{"on the level, slot left over", 0, 1, false}}) {
        t.hero.ground_hit_kind = c.kind;
        t.hero.ground_hit_moby = c.moby;
        const auto v = play_trace_values(platform::World{}, play).vazera_lift;
        ASSERT_TRUE(v) << c.what;
        // Height and state must be the same in all three cases: whether the hero rides affects
        // only the last flag.
        EXPECT_EQ(v->height, 21.25f) << c.what;
        EXPECT_EQ(v->state, 3u) << c.what;
        EXPECT_EQ(v->ridden, c.on) << c.what;
    }
}

// The beast shown is the first running one with its whole block: its unit
// byte is its phase, the float at 32 its health; the swamp creature shown is
// the first running one.
TEST(PlayTrace, TheFirstRunningSwampBeastAndCreature) {
    Play play;
    game::TickState& t = play.game.tick;
    // An empty table must leave both fields unset rather than filled with zeros.
    const PlayTraceValues bare = play_trace_values(platform::World{}, play);
    EXPECT_FALSE(bare.beast) << "no beast";
    EXPECT_FALSE(bare.swamp_creature) << "no creature";
    // The phase is taken from scene_state. Health is written only if bytes 32 to 35 fit in the
    // block, so that short blocks can be built with the same helper.
    auto beast = [](uint8_t state, float x, uint64_t block, float health) {
        game::MobyRecord m;
        m.class_id = 1106;
        m.state = state;
        m.scene_state = 2;
        m.position.x = formats::Ps2Float::from_host(x);
        m.pvars.assign(block, 0);
        if (block >= 36) std::memcpy(m.pvars.data() + 32, &health, 4);
        return m;
    };
    auto creature = [](uint8_t state, float x) {
        game::MobyRecord m;
        m.class_id = 1059;
        m.state = state;
        m.position.x = formats::Ps2Float::from_host(x);
        return m;
    };
    // For the beast, row 0 is dormant and row 2 has only 400 of the 800 bytes, so row 3 is shown.
    // For the creature, row 1 is dormant and row 4 is shown. Row 2 runs and comes first, so
    // dropping the length check would show x 3 instead of 5.
    t.mobys.records = {beast(game::moby_state::kDormant, 1.0f, 800, 1.0f), creature(game::moby_state::kDormant, 2.0f),
                       beast(4, 3.0f, 400, 2.0f), beast(9, 5.0f, 800, 17.25f), creature(14, 6.0f),
                       beast(1, 7.0f, 800, 3.0f), creature(8, 9.0f)};
    const PlayTraceValues v = play_trace_values(platform::World{}, play);
    ASSERT_TRUE(v.beast);
    EXPECT_EQ(v.beast->place[0], 5.0f);
    EXPECT_EQ(v.beast->state, 9u);
    EXPECT_EQ(v.beast->phase, 2u);
    EXPECT_EQ(v.beast->health, 17.25f);
    ASSERT_TRUE(v.swamp_creature);
    EXPECT_EQ(v.swamp_creature->place[0], 6.0f);
    EXPECT_EQ(v.swamp_creature->state, 14u);
}

// The turret shown is the first running one with its whole block: its
// unit byte is its seat, the word at 88 its health, the HUD list's length its
// items; the gunships counted are the running ones of the three classes, the
// drones the running class-435 mobys in state 1 or 2 (a waiting path bomber
// is none).
TEST(PlayTrace, TheFirstRunningMannedTurretWithTheGunshipsAndDrones) {
    Play play;
    game::TickState& t = play.game.tick;
    EXPECT_FALSE(play_trace_values(platform::World{}, play).manned_turret) << "no turret";
    // The block size defaults to 0 because only the turret is read through its private variables
    // here; the gunships and drones are counted with empty blocks. The health word ends at byte
    // 92, hence the guard.
    auto moby = [](uint16_t class_id, uint8_t state, uint64_t block = 0, int32_t health = 0) {
        game::MobyRecord m;
        m.class_id = class_id;
        m.state = state;
        m.scene_state = 1;
        m.pvars.assign(block, 0);
        if (block >= 92) std::memcpy(m.pvars.data() + 88, &health, 4);
        return m;
    };
    // The turret in row 2 is the first that runs with 176 bytes, so its health of 130 is expected.
    // Gunships are rows 4, 5 and 7, with the dormant class 463 left out. Drones are rows 8 and 9,
    // as states 1 and 2 count but state 3 does not.
    t.mobys.records = {moby(440, game::moby_state::kDormant, 176, 7), moby(440, 5, 120, 8), moby(440, 5, 176, 130),
                       moby(440, 4, 176, 9), moby(444, 1), moby(462, 3), moby(463, game::moby_state::kDormant),
                       moby(463, 99), moby(435, 1), moby(435, 2), moby(435, 3), moby(435, game::moby_state::kDormant)};
    play.game.game.hud_quads.resize(54);
    const PlayTraceValues v = play_trace_values(platform::World{}, play);
    ASSERT_TRUE(v.manned_turret);
    EXPECT_EQ(v.manned_turret->state, 5u);
    EXPECT_EQ(v.manned_turret->seat, 1u);
    EXPECT_EQ(v.manned_turret->health, 130);
    EXPECT_EQ(v.manned_turret->hud_quads, 54u);
    // The running gunship in state 99 is included: for gunships only running matters, while the
    // drones are also filtered by state.
    EXPECT_EQ(v.manned_turret->gunships, 3u);
    EXPECT_EQ(v.manned_turret->drones, 2u);
}

// The boss ship shown is the first running one with its whole block: its
// unit byte is its phase, the float at 32 its health, its byte 270 its
// escorts. The flow requests of kinds 24 and 25 are counted over the
// pending list and the served ones, boss or none.
TEST(PlayTrace, TheFirstRunningBossShipAndTheFlowRequestsOfItsEnd) {
    Play play;
    game::TickState& t = play.game.tick;
    const PlayTraceValues none = play_trace_values(platform::World{}, play);
    EXPECT_FALSE(none.boss_ship) << "no boss";
    // The counts are unsigned here, so a sum of 0 proves that both are 0.
    EXPECT_EQ(none.flow_flag_events + none.flow_scene_ends, 0u);
    // Health and escorts have separate guards because their offsets lie far apart: a block of 36
    // bytes has room for the float, but byte 270 needs at least 271.
    auto boss = [](uint8_t state, uint64_t block, float health, uint8_t escorts) {
        game::MobyRecord m;
        m.class_id = 388;
        m.state = state;
        m.scene_state = 4;
        m.pvars.assign(block, 0);
        if (block >= 36) std::memcpy(m.pvars.data() + 32, &health, 4);
        if (block > 270) m.pvars[270] = escorts;
        return m;
    };
    // 368 bytes is the full block. Row 1 is one byte short and must be skipped although it runs
    // and holds its own readable health and escorts; row 2 is the answer.
    t.mobys.records = {boss(game::moby_state::kDormant, 368, 1.0f, 1), boss(3, 367, 2.0f, 2), boss(5, 368, 9.5f, 6),
                       boss(2, 368, 3.0f, 4)};
    game::SceneRequest flag, end, other;
    flag.code = 24;
    end.code = 25;
    other.code = 5;
    // Kind 24 occurs once in the pending list and twice in the history, which makes 3. Kind 25 is
    // pending once. Kind 5 is in both lists and must be counted in neither total.
    play.game.game.scene_requests = {flag, other, end};
    play.game.game.request_history = {flag, other, flag};
    const PlayTraceValues v = play_trace_values(platform::World{}, play);
    ASSERT_TRUE(v.boss_ship);
    EXPECT_EQ(v.boss_ship->state, 5u);
    EXPECT_EQ(v.boss_ship->phase, 4u);
    EXPECT_EQ(v.boss_ship->health, 9.5f);
    EXPECT_EQ(v.boss_ship->escorts, 6u);
    EXPECT_EQ(v.flow_flag_events, 3u);
    EXPECT_EQ(v.flow_scene_ends, 1u);
    // Only the moby table is emptied. The two request lists stay as they were, so the counts must
    // not hang on finding a boss.
    t.mobys.records.clear();
    const PlayTraceValues gone = play_trace_values(platform::World{}, play);
    EXPECT_FALSE(gone.boss_ship);
    EXPECT_EQ(gone.flow_scene_ends, 1u) << "the boss's last request outlives it";
}

// The brawler shown is the first running one with its whole block, its
// health the float at 32.
TEST(PlayTrace, TheFirstRunningBrawler) {
    Play play;
    game::TickState& t = play.game.tick;
    EXPECT_FALSE(play_trace_values(platform::World{}, play).brawler) << "no brawler";
    // Takes the place's x, which differs from row to row and so tells which record was picked.
    auto brawler = [](uint8_t state, float x, uint64_t block, float health) {
        game::MobyRecord m;
        m.class_id = 340;
        m.state = state;
        m.position.x = formats::Ps2Float::from_host(x);
        m.pvars.assign(block, 0);
        if (block >= 36) std::memcpy(m.pvars.data() + 32, &health, 4);
        return m;
    };
    // The full block is 688 bytes. Row 0 is dormant and row 1 one byte short, so row 2 is shown
    // with x 4 and health 0.5; row 3 qualifies too but comes later.
    t.mobys.records = {brawler(game::moby_state::kDormant, 1.0f, 688, 1.0f), brawler(3, 2.0f, 687, 2.0f),
                       brawler(7, 4.0f, 688, 0.5f), brawler(1, 6.0f, 688, 3.0f)};
    const PlayTraceValues v = play_trace_values(platform::World{}, play);
    ASSERT_TRUE(v.brawler);
    EXPECT_EQ(v.brawler->place[0], 4.0f);
    EXPECT_EQ(v.brawler->state, 7u);
    EXPECT_EQ(v.brawler->health, 0.5f);
}

// The slider shown is the first running one with its whole block.
TEST(PlayTrace, TheFirstRunningPathSlider) {
    Play play;
    game::TickState& t = play.game.tick;
    EXPECT_FALSE(play_trace_values(platform::World{}, play).path_slider) << "no slider";
    // The block stays zeroed because only its length matters: the place shown comes from the
    // record's own position.
    auto slider = [](uint8_t state, float x, uint64_t block) {
        game::MobyRecord m;
        m.class_id = 617;
        m.state = state;
        m.position.x = formats::Ps2Float::from_host(x);
        m.pvars.assign(block, 0);
        return m;
    };
    // Twelve bytes are enough and eleven are not. Row 2 is therefore the first that fits, and its
    // x of 4 is expected.
    t.mobys.records = {slider(game::moby_state::kDormant, 1.0f, 12), slider(1, 2.0f, 11), slider(1, 4.0f, 12),
                       slider(1, 6.0f, 12)};
    const PlayTraceValues v = play_trace_values(platform::World{}, play);
    ASSERT_TRUE(v.path_slider);
    EXPECT_EQ((*v.path_slider)[0], 4.0f);
}

// The rail bots shown are the running ones in row order (a dormant one is
// left out), with the arc slots in use and the class of the class camera
// while one runs; the line shows them after the infobot.
TEST(PlayTrace, TheRunningRailBotsTheArcsAndTheCameraClass) {
    Play play;
    game::TickState& t = play.game.tick;
    EXPECT_FALSE(play_trace_values(platform::World{}, play).rail_bots) << "no rail bot";
    // The mode shown is the scene_state byte, kept apart from the state so that the two lists can
    // be told from each other.
    auto bot = [](uint8_t state, uint8_t mode, float x) {
        game::MobyRecord m;
        m.class_id = game::kRailBotClass;
        m.state = state;
        m.scene_state = mode;
        m.position.x = formats::Ps2Float::from_host(x);
        return m;
    };
    // Unlike most of the fields, this one gathers all the running rows, not just the first. The
    // dormant row between the two running ones shows that the walk goes on past it: states 6 and
    // 1, modes 3 and 5.
    t.mobys.records = {bot(6, 3, 1.0f), bot(game::moby_state::kDormant, 0, 2.0f), bot(1, 5, 4.0f)};
    play.game.game.arc_records.slots[0].used = 1;
    // Slot 1 is left free between two used ones, so the arcs must be counted over the slots and
    // not up to the first free one.
    play.game.game.arc_records.slots[2].used = 1;
    t.camera.class_active = 1;
    t.camera.class_id = 21;
    PlayTraceValues v = play_trace_values(platform::World{}, play);
    ASSERT_TRUE(v.rail_bots);
    EXPECT_EQ(v.rail_bots->states, (std::vector<uint32_t>{6, 1}));
    EXPECT_EQ(v.rail_bots->modes, (std::vector<uint32_t>{3, 5}));
    ASSERT_EQ(v.rail_bots->places.size(), 2u);
    EXPECT_EQ(v.rail_bots->places[1][0], 4.0f);
    EXPECT_EQ(v.rail_bots->arcs, 2u);
    EXPECT_EQ(v.rail_bots->camera, 21u);
    // The lists print as runs of values in the same order, so the first state, mode and place
    // belong to one bot and the second ones to the next.
    EXPECT_NE(play_trace_line(v).find(" railbots st 6 1 mode 3 5 at [1.000, 0.000, 0.000] [4.000, 0.000, 0.000] arcs 2 cam 21"),
              std::string::npos)
        << play_trace_line(v);
    // The class id is still 21, but it is reported only while the class camera is active;
    // otherwise the number shown is 0.
    t.camera.class_active = 0;
    EXPECT_EQ(play_trace_values(platform::World{}, play).rail_bots->camera, 0u) << "no class camera";
}

// The first running zapper with its whole block: its beam countdown is the
// u16 at 610, and the arc shown is the target of the slot it owns, not of
// another owner's.
TEST(PlayTrace, TheFirstRunningZapperAndTheTargetOfItsArc) {
    using formats::Ps2Float;
    Play play;
    game::TickState& t = play.game.tick;
    // The rotation about z is the yaw that the line prints. The block is filled in only if it
    // reaches past byte 611, where the beam countdown ends.
    auto zapper = [](uint8_t state, size_t block, float x) {
        game::MobyRecord m;
        m.class_id = 28;
        m.state = state;
        m.position.x = Ps2Float::from_host(x);
        m.rotation.z = Ps2Float::from_host(-1.5f);
        m.pvars.assign(block, 0);
        if (block >= 612) {
            // The low byte 0x2C and the high byte 0x01 give 0x012C, which is 300. The 7 at byte
            // 608 would show up if the read began two bytes early.
            m.pvars[610] = 0x2C;
            m.pvars[611] = 0x01;
            m.pvars[608] = 0x07;  // the hold-off beside it
        }
        return m;
    };
    // Row 0 is short with 600 bytes and row 1 is dormant, so row 2 is shown. Its row number also
    // decides which arc slot belongs to it.
    t.mobys.records = {zapper(6, 600, 1.0f), zapper(game::moby_state::kDormant, 672, 2.0f), zapper(6, 672, 3.0f),
                       zapper(4, 672, 5.0f)};
    game::ArcSlot& other = play.game.game.arc_records.slots[0];
    other.used = 1;
    // Owner 3 is the second full running zapper, a real row but not the one shown, so its target
    // must not appear.
    other.owner = 3;
    other.target = {9.0f, 9.0f, 9.0f, 1.0f};
    PlayTraceValues v = play_trace_values(platform::World{}, play);
    ASSERT_TRUE(v.zapper);
    EXPECT_EQ(v.zapper->place[0], 3.0f) << "the short block and the dormant one are skipped";
    EXPECT_EQ(v.zapper->state, 6u);
    EXPECT_EQ(v.zapper->beam, 300u);
    EXPECT_EQ(v.zapper->arc_end, (std::array<float, 3>{})) << "another owner's arc";
    // The zapper's own arc sits behind another used slot, so the search has to match the owner and
    // not stop at the first arc in use.
    game::ArcSlot& own = play.game.game.arc_records.slots[2];
    own.used = 1;
    own.owner = 2;
    own.target = {4.0f, 5.0f, 6.0f, 1.0f};
    v = play_trace_values(platform::World{}, play);
    EXPECT_EQ(v.zapper->arc_end, (std::array<float, 3>{4.0f, 5.0f, 6.0f}));
    EXPECT_NE(play_trace_line(v).find(" zapper st 6 beam 300 at [3.000, 0.000, 0.000] yaw -1.5000 arc [4.000, 5.000, 6.000]"),
              std::string::npos)
        << play_trace_line(v);
    // The owner and target remain in the slot after it is released, so the used mark has to be
    // checked before they are believed.
    own.used = 0;
    EXPECT_EQ(play_trace_values(platform::World{}, play).zapper->arc_end, (std::array<float, 3>{})) << "a free slot";
}

// The first running drone of a full block (its row, state, hidden flag and
// place) with the running bombs and pieces counted; the lightning record
// while a lightning moby runs; the first running bolt's state, flash frames
// (the i16 at 18) and colour (the u32 at 20).
TEST(PlayTrace, TheDroneItsBombsAndPiecesTheLightningAndTheBolt) {
    using formats::Ps2Float;
    Play play;
    game::TickState& t = play.game.tick;
    // The block size is always given, because each class in this test has its own minimum length
    // and the rows are built to fall just on either side of it.
    auto moby = [](uint16_t class_id, uint8_t state, size_t block, float x) {
        game::MobyRecord m;
        m.class_id = class_id;
        m.state = state;
        m.position.x = Ps2Float::from_host(x);
        m.pvars.assign(block, 0);
        return m;
    };
    const PlayTraceValues none = play_trace_values(platform::World{}, play);
    EXPECT_FALSE(none.drone);
    EXPECT_FALSE(none.lightning);
    EXPECT_FALSE(none.bolt);
    // These segments are optional, so with an empty table even their labels must be missing. The
    // bolt is searched with its "st", since "bolts" is a field of the normal line.
    EXPECT_EQ(play_trace_line(none).find(" drone "), std::string::npos);
    EXPECT_EQ(play_trace_line(none).find(" lightning "), std::string::npos);
    EXPECT_EQ(play_trace_line(none).find(" bolt st"), std::string::npos);

    game::MobyRecord bolt = moby(1224, 3, 1632, 7.0f);
    // 0xFE and 0xFF form 0xFFFE, which is -2 as a signed 16-bit value. Bytes 20 and 23 are the
    // lowest and highest of the colour word, which gives 0x05000040.
    bolt.pvars[18] = 0xFE;  // -2
    bolt.pvars[19] = 0xFF;
    bolt.pvars[20] = 0x40;
    bolt.pvars[23] = 0x05;
    // Row 2 is the first running drone with 400 bytes. Of the class 1193 rows only the first
    // counts as a bomb, since the next is a byte short and the third dormant. Two class 81 rows
    // have 40 bytes and count as pieces, the third has 39. The class 684 row brings out the
    // lightning, and the first bolt is a byte short.
    t.mobys.records = {moby(31, 4, 399, 1.0f), moby(31, game::moby_state::kDormant, 400, 2.0f), moby(31, 5, 400, 3.0f),
                       moby(31, 6, 400, 4.0f), moby(1193, 0, 48, 0.0f), moby(1193, 0, 47, 0.0f),
                       moby(1193, game::moby_state::kDormant, 48, 0.0f), moby(81, 0, 40, 0.0f), moby(81, 0, 40, 0.0f),
                       moby(81, 0, 39, 0.0f), moby(684, 3, 128, 0.0f), moby(1224, 3, 1631, 6.0f), bolt};
    // Bit 0 is the hidden flag. The other bit set here shows that the flag is masked out and not
    // compared with the whole word; clearing the flags later gives hidden 0.
    t.mobys.records[2].flags = 0x41;
    game::LightningRecords& l = play.game.game.lightning_records;
    l.record.strike_active = 1;
    l.record.bolt_countdown = 12;
    l.record.fade = 200;
    l.record.strike_point = {4.0f, 5.0f, 6.0f, 1.0f};
    // The primitives are added up over the batches: 3 and 2 make the 5 that the line shows.
    l.batches = {game::FxPrimBatch{}, game::FxPrimBatch{}};
    l.batches[0].prims.resize(3);
    l.batches[1].prims.resize(2);
    const PlayTraceValues v = play_trace_values(platform::World{}, play);
    ASSERT_TRUE(v.drone);
    EXPECT_EQ(v.drone->row, 2u) << "the short block and the dormant one are skipped";
    EXPECT_EQ(v.drone->state, 5u);
    EXPECT_TRUE(v.drone->hidden);
    EXPECT_EQ(v.drone_bombs, 1u);
    EXPECT_EQ(v.drone_pieces, 2u);
    ASSERT_TRUE(v.bolt);
    EXPECT_EQ(v.bolt->flash, -2);
    EXPECT_EQ(v.bolt->colour, 0x05000040u);
    const std::string line = play_trace_line(v);
    EXPECT_NE(line.find(" drone row 2 st 5 hidden 1 at [3.000, 0.000, 0.000] bombs 1 drone pieces 2"), std::string::npos)
        << line;
    EXPECT_NE(line.find(" lightning on 1 left 12 fade 200 at [4.000, 5.000, 6.000] prims 5"), std::string::npos) << line;
    EXPECT_NE(line.find(" bolt st 3 flash -2 colour 0x05000040"), std::string::npos) << line;
    t.mobys.records[2].flags = 0;
    EXPECT_NE(play_trace_line(play_trace_values(platform::World{}, play)).find(" drone row 2 st 5 hidden 0"),
              std::string::npos);
    // Only the four class 31 rows remain. The lightning record is still marked active, so its
    // segment must depend on a running lightning moby and not on the record alone.
    t.mobys.records.resize(4);
    const PlayTraceValues alone = play_trace_values(platform::World{}, play);
    EXPECT_EQ(play_trace_line(alone).find(" drone pieces"), std::string::npos) << "no pieces, none shown";
    EXPECT_FALSE(alone.lightning) << "no lightning moby";
}

// The worn items come from the attachment table: shown of all, the first
// wrench among the hand items and the first back item that is not Zinko.
TEST(PlayTrace, TheWornItems) {
    using formats::Ps2Float;
    // Play stays const and empty, since all that is tested here comes from the attachment table in
    // the world.
    const Play play;
    platform::World w;
    const PlayTraceValues bare = play_trace_values(w, play);
    EXPECT_EQ(std::make_tuple(bare.worn_shown, bare.worn_items), std::make_tuple(0u, 0u)) << "no attachment table";
    EXPECT_FALSE(bare.worn_wrench);
    EXPECT_FALSE(bare.worn_pack);

    // The three coordinates are x, x + 1 and x + 2, so a place names its item: one that starts at
    // 3 belongs to the item made with x 3.
    auto item = [](ItemKind kind, int16_t class_id, uint8_t shown, float x) {
        AttachedItem i;
        i.kind = kind;
        i.class_id = class_id;
        i.shown = shown;
        i.position = {Ps2Float::from_host(x), Ps2Float::from_host(x + 1), Ps2Float::from_host(x + 2), {}};
        return i;
    };
    MobyAttach attach;
    // Five of the seven items are shown. The wrench of row 1 is a gadget and not a hand item, so
    // row 2 is taken although it is not shown. On the back, Zinko in row 4 is passed over and row
    // 5 is taken, which is not shown either.
    attach.items = {item(ItemKind::Hand, 192, 1, 1.0f),       item(ItemKind::Gadget, kWrenchClass, 1, 2.0f),
                    item(ItemKind::Hand, kWrenchClass, 0, 3.0f), item(ItemKind::Hand, kWrenchClass, 1, 4.0f),
                    item(ItemKind::Back, kZinkoClass, 1, 5.0f),  item(ItemKind::Back, 607, 0, 6.0f),
                    item(ItemKind::Back, 608, 1, 7.0f)};
    w.insert_resource(std::move(attach));
    const PlayTraceValues v = play_trace_values(w, play);
    EXPECT_EQ(std::make_tuple(v.worn_shown, v.worn_items), std::make_tuple(5u, 7u));
    EXPECT_EQ(v.worn_wrench, (std::array<float, 3>{3.0f, 4.0f, 5.0f})) << "the first hand item of class 71, shown or not";
    EXPECT_EQ(v.worn_pack, (std::array<float, 3>{6.0f, 7.0f, 8.0f})) << "the first back item but Zinko";
}

// The crates counted are the running, shown mobys of classes 500 to 511: a
// broken crate (hidden, or waiting dormant) no longer stands.
TEST(PlayTrace, TheStandingCratesAreTheShownRunningCrates) {
    Play play;
    // Class, state and flags are the three things that decide whether a crate stands, so the
    // helper sets no more than these.
    auto moby = [](uint16_t class_id, uint8_t state, uint16_t flags) {
        game::MobyRecord m;
        m.class_id = class_id;
        m.state = state;
        m.flags = flags;
        return m;
    };
    // The first row's flags are not zero but leave bit 0 clear, so it still counts; class 505 has
    // bit 0 set and is hidden. Classes 499 and 512 lie just outside the range on either side.
    play.game.tick.mobys.records = {moby(500, 1, 0x1000), moby(511, 3, 0),    moby(505, 1, 0x1),
                                    moby(502, game::moby_state::kDormant, 0), moby(499, 1, 0),
                                    moby(512, 1, 0)};
    EXPECT_EQ(play_trace_values(platform::World{}, play).crates_standing, 2u) << "500 and 511";
}

// The lift and door traced are the first running ones of their classes;
// the breakables counted are the running ones of class 754.
TEST(PlayTrace, TheFirstRunningLiftAndDoor) {
    Play play;
    // The lift shows only z and the door only x and y, so x and z are chosen for each row while y
    // stays at 1.
    auto moby = [](uint16_t class_id, uint8_t state, float x, float z) {
        game::MobyRecord m;
        m.class_id = class_id;
        m.state = state;
        m.position = {formats::Ps2Float::from_host(x), formats::Ps2Float::from_host(1.0f),
                      formats::Ps2Float::from_host(z), {}};
        return m;
    };
    // Lifts are classes 703 and 715, doors 768 and 769. The first running row wins whichever of
    // the two classes it has: 715 in row 1 gives the height 6, and 769 in row 3 gives the place 4,
    // 1.
    play.game.tick.mobys.records = {moby(703, game::moby_state::kDormant, 1, 5), moby(715, 1, 2, 6),
                                    moby(703, 1, 3, 7), moby(769, 1, 4, 8), moby(768, 1, 5, 9),
                                    moby(754, 1, 0, 0), moby(754, game::moby_state::kDormant, 0, 0)};
    const PlayTraceValues v = play_trace_values(platform::World{}, play);
    EXPECT_EQ(v.breakables_standing, 1u) << "the running breakable";
    EXPECT_EQ(v.lift_height, 6.0f) << "the dormant one is not running";
    EXPECT_EQ(v.door_place, (std::array<float, 2>{4.0f, 1.0f}));
    game::MobyRecord hidden = moby(754, 1, 0, 0);
    hidden.flags = 0x1;
    // The order of the classes is turned round: now 768 and 703 must be found by themselves, which
    // shows that neither class of a pair depends on the other being there.
    play.game.tick.mobys.records = {moby(768, 1, 5, 9), moby(703, 1, 1, 4), hidden};
    EXPECT_EQ(play_trace_values(platform::World{}, play).door_place, (std::array<float, 2>{5.0f, 1.0f}));
    EXPECT_EQ(play_trace_values(platform::World{}, play).lift_height, 4.0f);
    EXPECT_EQ(play_trace_values(platform::World{}, play).breakables_standing, 0u) << "a hidden one is broken";
    // These classes lie one below 703 and one above 768 and 769, so a range check that is too wide
    // would pick them up.
    play.game.tick.mobys.records = {moby(702, 1, 1, 1), moby(770, 1, 1, 1)};
    EXPECT_FALSE(play_trace_values(platform::World{}, play).lift_height.has_value());
    EXPECT_FALSE(play_trace_values(platform::World{}, play).door_place.has_value());
}

// The spinner's yaw is the first running spinner's (class 705), the ammo
// pickups counted are the running ones of class 204, the restart point is
// shown once the record is set, and a table without dynamic slots has none.
TEST(PlayTrace, TheSpinnerPickupsRestartPointAndDynamicSlots) {
    Play play;
    // The yaw is the record's rotation about z; the pickups and shootables give it 0 because they
    // are only counted.
    auto moby = [](uint16_t class_id, uint8_t state, float yaw) {
        game::MobyRecord m;
        m.class_id = class_id;
        m.state = state;
        m.rotation.z = formats::Ps2Float::from_host(yaw);
        return m;
    };
    game::TickState& t = play.game.tick;
    // Row 2 is the first running class 705 row, so the yaw is 2. Classes 706 and 205 are
    // neighbours that must not match. Of the three class 204 rows the last is dormant, which
    // leaves two.
    t.mobys.records = {moby(706, 1, 3.0f),   moby(705, game::moby_state::kDormant, 1.0f), moby(705, 1, 2.0f),
                       moby(705, 1, 4.0f),   moby(204, 1, 0.0f), moby(205, 1, 0.0f), moby(204, 1, 0.0f),
                       moby(204, game::moby_state::kDormant, 0.0f)};
    // The boundary equals the table's size, so no row lies beyond it and the number of dynamic
    // slots must come out as 0.
    t.mobys.first_dynamic = t.mobys.records.size();
    // The position is filled in before the record is marked as set, so the first check fails if
    // the place is shown without looking at the mark.
    play.game.game.restart_record.position = {formats::Ps2Float::from_host(86.0f), formats::Ps2Float::from_host(52.0f),
                                              formats::Ps2Float::from_host(20.0f)};
    PlayTraceValues v = play_trace_values(platform::World{}, play);
    EXPECT_EQ(v.spinner_yaw, 2.0f) << "the first running spinner";
    EXPECT_EQ(v.ammo_pickups_running, 2u) << "the two running pickups of class 204";
    EXPECT_FALSE(v.restart_point) << "no restart point reached";
    EXPECT_EQ(v.dynamic_slots, 0u) << "the table ends where the dynamic slots would begin";
    play.game.game.restart_record.set = 1;
    // With the boundary at 6 and eight records in the table, rows 6 and 7 are dynamic, which makes
    // 2.
    t.mobys.first_dynamic = 6;
    v = play_trace_values(platform::World{}, play);
    EXPECT_EQ(v.restart_point, (std::array<float, 3>{86.0f, 52.0f, 20.0f}));
    EXPECT_EQ(v.dynamic_slots, 2u);
    // The shootables count only running mobys of class 1042.
    t.mobys.records.push_back(moby(1042, 1, 0.0f));
    // Appended after the earlier checks so that the slot counts above are not disturbed by the
    // extra rows.
    t.mobys.records.push_back(moby(1042, game::moby_state::kDormant, 0.0f));
    EXPECT_EQ(play_trace_values(platform::World{}, play).shootables_running, 1u) << "the running one alone";
}

// The detector's text while item 27 is in hand: the held model's use state,
// the beam colour, the beep loop, the distance only while a treasure is
// published, and the running treasures (a dormant one and another class not
// counted). With another item in hand there is none.
TEST(PlayTrace, TheDetectorWhileItIsInHand) {
    Play play;
    game::TickState& t = play.game.tick;
    auto moby = [](uint16_t class_id, uint8_t state) {
        game::MobyRecord m;
        m.class_id = class_id;
        m.state = state;
        return m;
    };
    // Rows 1 and 4 are the running treasures. Their states differ, as running is all that matters;
    // row 2 is dormant and row 3 has another class.
    t.mobys.records = {moby(0, 0), moby(game::kTreasureClass, 1), moby(game::kTreasureClass, game::moby_state::kDormant),
                       moby(604, 1), moby(game::kTreasureClass, 3)};
    t.hero.held_item_id = game::kDezuzUraradorItem;
    // The held item is optional and must be created before its mode can be set.
    t.hero.held_item.emplace();
    t.hero.held_item->held_item_mode = 1;
    t.hero.equipment.detector.beam_colour = 0xff2020ffu;
    // The beep is read from entry 4 of the gadget loops, while the beam colour comes from the
    // detector's own equipment record.
    t.hero.equipment.gadget_loops[4].active = 1;
    play.game.game.nearest_published = 1;
    play.game.game.nearest_published_distance = formats::Ps2Float::from_host(2.5f);
    const auto d = play_trace_values(platform::World{}, play).detector;
    ASSERT_TRUE(d);
    EXPECT_EQ(d->mode, 1u);
    EXPECT_EQ(d->colour, 0xff2020ffu);
    EXPECT_EQ(d->beep, 1u);
    ASSERT_TRUE(d->near);
    EXPECT_EQ(*d->near, 2.5f);
    EXPECT_EQ(d->treasures, 2u);

    // The distance of 2.5 is still stored, so only the published mark can make the field empty.
    // The rest of the detector's text stays.
    play.game.game.nearest_published = 0;
    EXPECT_FALSE(play_trace_values(platform::World{}, play).detector->near) << "nothing published";
    // The mode, the colour and the loop are all left as they were; the item id alone must take the
    // whole segment away.
    t.hero.held_item_id = 16;
    EXPECT_FALSE(play_trace_values(platform::World{}, play).detector) << "another item in hand";
}

// The first running panel door of a full block: its state, fade value (f32
// at 120), progress (f32 at 108) and the panel rows (i32 at 4k) that name a
// moby of the table.
TEST(PlayTrace, TheFirstRunningPanelDoorAndItsPanels) {
    using formats::Ps2Float;
    Play play;
    game::TickState& t = play.game.tick;
    // The progress is passed as quarters, so the byte 2 becomes 0.5. Each door in the table gets a
    // different value, and that value tells which one was shown.
    auto door = [](uint8_t state, size_t block, uint8_t progress_byte) {
        game::MobyRecord m;
        m.class_id = game::kDadurudePanelDoorClass;
        m.state = state;
        // Four bytes of 0xFF read as the signed row -1, which stands for "no panel" here.
        m.pvars.assign(block, 0xFF);  // every panel row -1
        if (block >= game::dadurude_panel_door_pvar::kBlock) {
            const float fade = -0.25f, progress = float(progress_byte) / 4.0f;
            std::memcpy(m.pvars.data() + game::dadurude_panel_door_pvar::kFade, &fade, 4);
            std::memcpy(m.pvars.data() + game::dadurude_panel_door_pvar::kProgress, &progress, 4);
            // With four records in the table, rows 0 and 3 are its first and last, and 4 is the
            // first index past it. This catches a bounds check that is off by one at either end.
            const int32_t rows[3] = {0, 3, 4};  // the table holds rows 0 to 3
            std::memcpy(m.pvars.data(), rows, sizeof(rows));
        }
        return m;
    };
    // Row 0 has 120 bytes instead of 124, and row 1 is dormant. Row 2 is shown with progress 0.5
    // and state 3; row 3 would give 0.75 and state 4.
    t.mobys.records = {door(3, 120, 0), door(game::moby_state::kDormant, 124, 1), door(3, 124, 2), door(4, 124, 3)};
    const PlayTraceValues v = play_trace_values(platform::World{}, play);
    ASSERT_TRUE(v.panel_door);
    EXPECT_EQ(v.panel_door->progress, 0.5f) << "the short block and the dormant one are skipped";
    EXPECT_EQ(v.panel_door->state, 3u);
    EXPECT_EQ(v.panel_door->fade, -0.25f);
    EXPECT_EQ(v.panel_door->panels, 2u) << "rows 0 and 3; row 4 lies past the table, the rest are -1";
    EXPECT_NE(play_trace_line(v).find(" pdoor st 3 fade -0.2500 open 0.5000 panels 2"), std::string::npos)
        << play_trace_line(v);
    // Only the short door is left, and a door that runs but lacks its full block must give no
    // segment.
    t.mobys.records.resize(1);
    EXPECT_FALSE(play_trace_values(platform::World{}, play).panel_door);
}

// The first checkpoint box of a full block whose record stands (running or
// removed, not a free slot): its state, its entry n + 92 (formed past 32
// bits) and that entry's per-level byte (-1 past the table), and the
// respawn placement.
TEST(PlayTrace, TheCheckpointBoxItsEntryAndTheRespawnPlacement) {
    using formats::Ps2Float;
    Play play;
    game::TickState& t = play.game.tick;
    // The box's number is stored as a signed word, so that the loop below can give it values that
    // make the entry negative.
    auto box = [](uint8_t state, size_t block, int32_t number) {
        game::MobyRecord m;
        m.class_id = game::kRererCheckpointClass;
        m.state = state;
        m.pvars.assign(block, 0);
        if (block >= game::rerer_checkpoint_pvar::kBlock)
            std::memcpy(m.pvars.data() + game::rerer_checkpoint_pvar::kNumber, &number, 4);
        return m;
    };
    // Row 0 is a free slot and row 1 has 8 of the 12 bytes, so row 2 is shown. State 253 must be
    // accepted here, unlike in the tests that want a running moby. Its number 5 gives entry 97.
    t.mobys.records = {box(game::moby_state::kFree, 12, 1), box(0, 8, 2), box(253, 12, 5)};
    play.game.game.level_bytes.assign(128, 0);
    // Only entry 97 is marked, so a wrong offset from the number would read 0 and fail.
    play.game.game.level_bytes[97] = 1;
    game::InteractionSpot& spot = play.game.game.interaction_spot;
    spot.flag = 1;
    spot.position = {Ps2Float::from_host(58.0f), Ps2Float::from_host(48.5f), Ps2Float::from_host(20.0f)};
    spot.heading = Ps2Float::from_host(-0.5f);
    PlayTraceValues v = play_trace_values(platform::World{}, play);
    ASSERT_TRUE(v.checkpoint_box);
    EXPECT_EQ(v.checkpoint_box->state, 253u) << "the free slot and the short block are skipped";
    EXPECT_EQ(v.checkpoint_box->entry, 97);
    EXPECT_EQ(v.checkpoint_box->mark, 1);
    EXPECT_EQ(v.checkpoint_box->spot, (std::array<float, 3>{58.0f, 48.5f, 20.0f}));
    EXPECT_NE(play_trace_line(v).find(" ckbox st 253 entry 97 mark 1 spot 1 [58.000, 48.500, 20.000] yaw -0.5000"),
              std::string::npos)
        << play_trace_line(v);
    // The table has 128 bytes, so 36 gives entry 128, just past it, and 35 gives 127, the last
    // valid one. 2147483600 + 92 is 2147483692, more than a signed 32-bit value holds. At the low
    // end -92 gives entry 0, and -93 gives -1, which must not be used as an index.
    for (const auto& [number, entry, mark] :
         {std::tuple{36, int64_t{128}, -1}, std::tuple{35, int64_t{127}, 0},
          std::tuple{2147483600, int64_t{2147483692}, -1}, std::tuple{-92, int64_t{0}, 0}, std::tuple{-93, int64_t{-1}, -1}}) {
        t.mobys.records = {box(0, 12, number)};
        v = play_trace_values(platform::World{}, play);
        ASSERT_TRUE(v.checkpoint_box);
        EXPECT_EQ(v.checkpoint_box->entry, entry) << number;
        EXPECT_EQ(v.checkpoint_box->mark, mark) << number;
    }
}

// The first hidden pickup of level 11 whose record stands (running or
// removed, not a free slot): its state, hidden flag, height and the game's
// owned-item entry of item 6 (-1 past the table); on another level a moby
// of its class is not the pickup.
TEST(PlayTrace, TheHiddenPickupOfLevel11AndItsItem) {
    using formats::Ps2Float;
    Play play;
    // The level number is part of the match, so it has to be set before anything is gathered.
    play.level = 11;
    game::TickState& t = play.game.tick;
    auto pickup = [](uint8_t state, uint16_t flags, float z) {
        game::MobyRecord m;
        m.class_id = game::kDadurudeHiddenPickupClass;
        m.state = state;
        m.flags = flags;
        m.position.z = Ps2Float::from_host(z);
        return m;
    };
    // Row 0 has the right class and flags but is a free slot. Row 1 is taken in state 253, with
    // bit 0 of its flags set among others. Row 2 would also do but comes later, and its height of
    // 5 would give it away.
    t.mobys.records = {pickup(game::moby_state::kFree, 1, 1.0f), pickup(253, 0x3, 20.75f), pickup(1, 1, 5.0f)};
    // Seven entries make index 6 the last one, the shortest list in which the item can be found.
    play.game.game.owned_items.assign(7, 0);
    play.game.game.owned_items[6] = 1;
    PlayTraceValues v = play_trace_values(platform::World{}, play);
    ASSERT_TRUE(v.hidden_pickup);
    EXPECT_EQ(v.hidden_pickup->state, 253u) << "the free slot is skipped, the removed one shown";
    EXPECT_TRUE(v.hidden_pickup->hidden);
    EXPECT_EQ(v.hidden_pickup->height, 20.75f);
    EXPECT_EQ(v.hidden_pickup->owned, 1);
    EXPECT_NE(play_trace_line(v).find(" hpick st 253 hidden 1 z 20.7500 item 1"), std::string::npos)
        << play_trace_line(v);
    // Six entries end just before the item and an empty list has none, so both give -1; with 128
    // zeroed entries it is 0. The flags 0x2 leave bit 0 clear and so are not hidden, while 0x8001
    // has it set.
    for (const auto& [items, flags, hidden, owned] :
         {std::tuple{size_t{6}, uint16_t{0x2}, false, -1}, std::tuple{size_t{0}, uint16_t{0x1}, true, -1},
          std::tuple{size_t{128}, uint16_t{0x8001}, true, 0}}) {
        t.mobys.records = {pickup(2, flags, 0.0f)};
        play.game.game.owned_items.assign(items, 0);
        v = play_trace_values(platform::World{}, play);
        ASSERT_TRUE(v.hidden_pickup);
        EXPECT_EQ(v.hidden_pickup->hidden, hidden) << flags;
        EXPECT_EQ(v.hidden_pickup->owned, owned) << items;
        EXPECT_NE(play_trace_line(v).find(fmt::format(" hpick st 2 hidden {} z 0.0000 item {}", hidden ? 1 : 0, owned)),
                  std::string::npos)
            << play_trace_line(v);
    }
    // The records are unchanged and still hold a pickup of the class; only the level differs, and
    // that must be enough to drop the field.
    play.level = 12;
    EXPECT_FALSE(play_trace_values(platform::World{}, play).hidden_pickup);
}


// The racer shown is the first running one with its whole 768-byte block:
// a dormant racer and one with a short block are passed over; the line
// gives its state and position (no racer, no segment).
TEST(PlayTrace, TheFirstRunningHoverboardRacer) {
    Play play;
    game::TickState& t = play.game.tick;
    const PlayTraceValues bare = play_trace_values(platform::World{}, play);
    EXPECT_FALSE(bare.vazida_racer) << "no racer";
    // The label is searched with its "st" so that the check looks for the start of the segment
    // itself.
    EXPECT_EQ(play_trace_line(bare).find(" racer st "), std::string::npos);
    // y and z are the same for all racers, so x tells which row was shown.
    auto racer = [](uint8_t state, float x, uint64_t block) {
        game::MobyRecord m;
        m.class_id = game::kVazidaRacerClass;
        m.state = state;
        m.position = {formats::Ps2Float::from_host(x), formats::Ps2Float::from_host(2.0f),
                      formats::Ps2Float::from_host(3.5f), {}};
        m.pvars.assign(block, 0);
        return m;
    };
    // Row 0 is dormant and row 1 one byte short of the full block. Row 2 is the first that passes
    // both checks, and row 3 shows that the search stops there.
    t.mobys.records = {racer(game::moby_state::kDormant, 1.0f, game::vazida_racer_pvar::kBlock),
                       racer(2, 5.0f, game::vazida_racer_pvar::kBlock - 1),
                       racer(2, 7.25f, game::vazida_racer_pvar::kBlock),
                       racer(3, 9.0f, game::vazida_racer_pvar::kBlock)};
    const PlayTraceValues v = play_trace_values(platform::World{}, play);
    ASSERT_TRUE(v.vazida_racer);
    EXPECT_EQ(v.vazida_racer->state, 2u);
    EXPECT_EQ(v.vazida_racer->position, (std::array<float, 3>{7.25f, 2.0f, 3.5f}));
    // Here the place is three numbers joined by commas without brackets, each with four decimals,
    // unlike the bracketed places of the other segments.
    EXPECT_NE(play_trace_line(v).find(" racer st 2 at 7.2500,2.0000,3.5000"), std::string::npos) << play_trace_line(v);
}

// Level 18's boss shown is the first running class-1422 moby whose block
// holds at least the level's 1,088 bytes: a dormant boss and one with a
// byte less are passed over, and so is a second running one; the line
// gives its state, its health integer read signed and its height (no
// boss, no segment).
TEST(PlayTrace, TheFirstRunningLevel18Boss) {
    Play play;
    game::TickState& t = play.game.tick;
    const PlayTraceValues bare = play_trace_values(platform::World{}, play);
    EXPECT_FALSE(bare.zideva_boss) << "no boss";
    EXPECT_EQ(play_trace_line(bare).find(" boss st "), std::string::npos);
    namespace bp = game::vuduza_boss_pvar;
    // Health is written as a signed word where the block has room for it, so the case with -4 can
    // show that the sign is kept.
    auto boss = [](uint8_t state, int32_t health, float z, uint64_t block) {
        game::MobyRecord m;
        m.class_id = 1422;
        m.state = state;
        m.position = {{}, {}, formats::Ps2Float::from_host(z), {}};
        m.pvars.assign(block, 0);
        if (block >= bp::kHealthInt + 4) std::memcpy(m.pvars.data() + bp::kHealthInt, &health, 4);
        return m;
    };
    game::MobyRecord other = boss(12, 1, 1.0f, bp::kBlock);
    // This row runs and has a full block, so its class number is the only reason to pass it over.
    other.class_id = 1423;
    // Row 2 is a byte below the minimum and row 3 exactly at it, so the comparison must let the
    // minimum itself through. Row 4 has the larger kBlock and is a valid boss too, but it comes
    // second.
    t.mobys.records = {boss(game::moby_state::kDormant, 5, 2.0f, bp::kBlock), other,
                       boss(12, 7, 3.0f, bp::kMinBlock - 1), boss(12, -4, 25.4822f, bp::kMinBlock),
                       boss(2, 9, 4.0f, bp::kBlock)};
    const PlayTraceValues v = play_trace_values(platform::World{}, play);
    ASSERT_TRUE(v.zideva_boss);
    EXPECT_EQ(v.zideva_boss->state, 12u);
    EXPECT_EQ(v.zideva_boss->health, -4);
    EXPECT_EQ(v.zideva_boss->z, 25.4822f);
    // The space at the end of the fragment closes the number, so the height must print with four
    // decimals and no more.
    EXPECT_NE(play_trace_line(v).find(" boss st 12 hp -4 z 25.4822 "), std::string::npos) << play_trace_line(v);
}

}  // namespace
}  // namespace qz::engine::gameplay
