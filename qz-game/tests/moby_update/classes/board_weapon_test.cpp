// The board weapon: the race target it aims at (bearing and elevation cones,
// the score, ties, the list's end), the input step's hint, cooldown, charges
// and fire request, the handler's missile, and a pinned fire-button run.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "qz-game/src/hero/attack_input.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/hoverboard/board_logic.hpp"
#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/src/hero/hoverboard/board_weapon.hpp"
#include "qz-game/src/hero/hoverboard/board_missile.hpp"
#include "qz-game/src/spline/spline.hpp"
#include "qz-game/src/hero/tick_view.hpp"
#include "qz-game/tests/support/item_rig.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game::test {
namespace {

RaceTarget bw_slot(uint64_t row, float x, float y, float z, uint64_t tag = 1) {
    return {tag, row, {rf(x), rf(y), rf(z)}};
}
RaceInfo bw_race(std::vector<RaceTarget> slots) {
    RaceInfo r;
    for (size_t i = 0; i < 5; ++i) r.targets[i] = i < slots.size() ? slots[i] : RaceTarget{2, 0, {}};
    return r;
}

TEST(BoardWeaponTarget, TheBestSlotWithinBothConesIsChosen) {
    struct Case {
        const char* what;
        float yaw;
        std::vector<RaceTarget> slots;
        std::optional<uint64_t> row;
    };
    const float k44 = 10.0f * std::tan(44.0f * 3.14159265f / 180.0f);
    const float k46 = 10.0f * std::tan(46.0f * 3.14159265f / 180.0f);
    const Case cases[] = {
        // The bearing is the angle of the vector to the target: straight
        // ahead along the yaw is chosen, a target off to the side is not.
        {"ahead along +x", 0.0f, {bw_slot(7, 10, 0, 0)}, 7},
        {"to the side", 0.0f, {bw_slot(7, 0, 10, 0)}, std::nullopt},
        {"ahead along +y", 1.5707964f, {bw_slot(7, 0, 10, 0)}, 7},
        {"44 degrees off the yaw", 0.0f, {bw_slot(7, 10, k44, 0)}, 7},
        {"46 degrees off the yaw", 0.0f, {bw_slot(7, 10, -k46, 0)}, std::nullopt},
        {"44 degrees up", 0.0f, {bw_slot(7, 10, 0, k44)}, 7},
        {"46 degrees up", 0.0f, {bw_slot(7, 10, 0, k46)}, std::nullopt},
        {"46 degrees down", 0.0f, {bw_slot(7, 10, 0, -k46)}, std::nullopt},
        // Yaw 3 and a bearing of -3: 6 apart, folded to 2 pi - 6.
        {"across the half turn", 3.0f,
         {bw_slot(7, 10.0f * std::cos(-3.0f), 10.0f * std::sin(-3.0f), 0)}, 7},
        {"equal scores keep the earlier", 0.0f, {bw_slot(4, 10, 0, 0), bw_slot(5, 10, 0, 0)}, 4},
        {"nearer wins", 0.0f, {bw_slot(4, 20, 0, 0), bw_slot(5, 10, 0, 0)}, 5},
        // 10 at 0.5 rad scores 20; 15 straight ahead scores 15.
        {"the angle weighs", 0.0f,
         {bw_slot(4, 10.0f * std::cos(0.5f), 10.0f * std::sin(0.5f), 0), bw_slot(5, 15, 0, 0)}, 5},
        // 10 away at 0.5 rad up scores 20 as well.
        {"the elevation weighs", 0.0f, {bw_slot(4, 10, 0, 10.0f * std::tan(0.5f)), bw_slot(5, 15, 0, 0)}, 5},
        {"an empty slot is skipped", 0.0f, {bw_slot(4, 10, 0, 0, 0), bw_slot(5, 20, 0, 0)}, 5},
        {"tag 2 ends the list", 0.0f, {bw_slot(4, 10, 0, 0, 2), bw_slot(5, 20, 0, 0)}, std::nullopt},
        {"any other tag is a target", 0.0f, {bw_slot(4, 10, 0, 0, 9)}, 4},
        // The best score starts at 9999999.
        {"too far to beat the first best", 0.0f, {bw_slot(4, 1.0e7f, 0, 0)}, std::nullopt},
        {"just near enough", 0.0f, {bw_slot(4, 9999990.0f, 0, 0)}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RaceInfo race = bw_race(c.slots);
        EXPECT_EQ(board_weapon_pick_target(&race, {}, rf(c.yaw)), c.row);
    }
    EXPECT_EQ(board_weapon_pick_target(nullptr, {}, {}), std::nullopt);
    // All five slots are read; a sixth does not exist.
    RaceInfo full;
    for (uint64_t i = 0; i < 5; ++i) full.targets[i] = bw_slot(i, 50.0f - static_cast<float>(i), 0, 0);
    EXPECT_EQ(board_weapon_pick_target(&full, {}, {}), 4u);
    // From the hero's place, not the origin.
    const RaceInfo behind = bw_race({bw_slot(3, 0, 0, 0)});
    EXPECT_EQ(board_weapon_pick_target(&behind, {rf(-10), rf(0), rf(0), {}}, {}), 3u);
    EXPECT_EQ(board_weapon_pick_target(&behind, {rf(10), rf(0), rf(0), {}}, {}), std::nullopt);
    // The distance is taken from the hero: 10 away and 10.4 up is outside
    // the elevation cone, along either axis.
    const RaceInfo high_x = bw_race({bw_slot(3, 15, 0, 10.4f)});
    EXPECT_EQ(board_weapon_pick_target(&high_x, {rf(5), rf(0), rf(0), {}}, {}), std::nullopt);
    const RaceInfo high_y = bw_race({bw_slot(3, 0, 15, 10.4f)});
    EXPECT_EQ(board_weapon_pick_target(&high_y, {rf(0), rf(5), rf(0), {}}, rf(1.5707964f)), std::nullopt);
    // A bearing exactly 45 degrees off is still inside.
    const RaceInfo ahead = bw_race({bw_slot(3, 10, 0, 0)});
    const Ps2Float cone = Ps2Float::from_bits(0x3F490FDBu);
    const Ps2Float bearing = ps2_atan2(rf(10), rf(0));
    Ps2Float edge = cone + bearing;
    while (edge - bearing > cone) edge = Ps2Float::from_bits(edge.bits - 1);
    while (edge - bearing < cone) edge = Ps2Float::from_bits(edge.bits + 1);
    ASSERT_EQ(edge - bearing, cone);
    EXPECT_EQ(board_weapon_pick_target(&ahead, {}, edge), 3u);
    Ps2Float past = edge;
    while (past - bearing <= cone) past = Ps2Float::from_bits(past.bits + 1);
    EXPECT_EQ(board_weapon_pick_target(&ahead, {}, past), std::nullopt);
}

// Spawns missiles into new rows (a test takes the rule away to refuse them).
RecordingGameServices bw_services() {
    RecordingGameServices svc;
    svc.spawn_rule = spawn_appended(moby_state::kFree, Ps2Float::from_host(0.5f));
    return svc;
}

uint32_t bw_word(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b.at(at)} | uint32_t{b.at(at + 1)} << 8 | uint32_t{b.at(at + 2)} << 16 |
           uint32_t{b.at(at + 3)} << 24;
}

// The hero at (10, 20, 30) on the board with the weapon (model class 200,
// the rig's gun without attach points: the muzzle is the model's place),
// fire on the circle button, the race record in the tick view.
struct BwRig : ItemRig {
    RecordingGameServices svc = bw_services();
    NoShotSpawns shots;
    SilentGunSounds sounds;
    GunItemHandlers guns{shots, sounds};
    TickContext context;
    TickView view{context};
    HeroTickContext ctx;
    BwRig() {
        model.slots[kBoardWeaponItem] = {0, 200, 0};
        hero.position = {rf(10), rf(20), rf(30), {}};
        hero.rotation = {{}, rf(0.25f), rf(0.0f), {}};
        hero.held_item_id = kBoardWeaponItem;
        hero.attack_button_mask = pad::kCircle;
        HeldItem m;
        m.held_item_class = 200;
        m.held_item_position = {rf(10.5f), rf(20), rf(31)};
        hero.held_item = m;
        hero.board_weapon_charges = 3;
        ctx.pad = &pad;
        ctx.view = &view;
        pad.frames_seen = 30;
    }
    // One pad entry: pressed or not.
    void pad_entry(bool fire) {
        pad.pressed_history[static_cast<size_t>(pad.ring_pos)] = fire ? pad::kCircle : 0;
        pad.ring_pos = static_cast<int16_t>((pad.ring_pos + 1) % pad::kHistory);
    }
    void input() {
        RecordingHeroAnim a = live_hero_anim();
        uint32_t s = 1;
        EXPECT_TRUE(hero_item_attack_routine(hero, HeroFrameArgs{&ctx, &a, &s, nullptr}, kBoardWeaponItem));
    }
    void fire() { guns.run_handler(kBoardWeaponItem, hero, mobys, anim, tick(), svc, seed); }
    void tick_with(bool press) {
        pad_entry(press);
        input();
        fire();
        ++frame;
    }
    BoardWeaponState& w() { return hero.equipment.board_weapon; }
};

TEST(BoardWeaponInput, TheHintAsksTheEngineFromTick1201WhileArmedAndUnfired) {
    struct Case {
        const char* what;
        uint8_t charges;
        int16_t shots, hint_before, hint_after;
        size_t requests;
    };
    const Case cases[] = {
        {"1199 to 1200", 1, 0, 1199, 1200, 0},
        {"1200 to 1201", 1, 0, 1200, 1201, 1},
        {"and every tick after", 2, 0, 1500, 1501, 1},
        {"no charges", 0, 0, 1500, 1500, 0},
        {"after a shot", 1, 1, 1500, 1500, 0},
        {"not counted", 1, -1, 1500, 1500, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BwRig r;
        r.hero.held_item.reset();  // the hint runs before the model check
        r.hero.board_weapon_charges = c.charges;
        r.w().shots = c.shots;
        r.w().hint_ticks = c.hint_before;
        r.w().cooldown = 9;
        r.input();
        EXPECT_EQ(r.w().hint_ticks, c.hint_after);
        ASSERT_EQ(r.hero.equipment.engine_requests.size(), c.requests);
        if (c.requests) { EXPECT_EQ(r.hero.equipment.engine_requests[0], (EngineRequest{12, 16001, 131})); }
        EXPECT_EQ(r.w().cooldown, 9);  // without a model nothing else runs
    }
}

TEST(BoardWeaponInput, APressRequestsAShotAimedAtTheRaceTarget) {
    BwRig r;
    r.hero.rotation = {{}, rf(0.25f), rf(0.125f), {}};
    r.context.race = bw_race({bw_slot(9, 40, 24, 30), bw_slot(3, 30, 21, 30)});
    r.pad_entry(true);
    r.input();
    EXPECT_EQ(r.w().request, (BoardFireRequest{1, 3, rf(0.125f), rf(0.25f)}));
    EXPECT_EQ(r.w().cooldown, 50);
    EXPECT_EQ(r.w().shots, 1);
    EXPECT_EQ(r.hero.board_weapon_charges, 3);  // spent when the cooldown ends
    EXPECT_EQ(r.hero.held_item->held_item_mode, 7);

    // No target in the cones: straight along the yaw; the yaw and pitch are
    // loaded (an infinity becomes the largest float of its sign).
    BwRig s;
    s.hero.rotation = {{}, Ps2Float::from_bits(0x7F800000u), Ps2Float::from_bits(0xFFC00000u), {}};
    s.w().shots = -1;
    s.pad_entry(true);
    s.input();
    EXPECT_EQ(s.w().request, (BoardFireRequest{0, 0, Ps2Float::from_bits(0xFF7FFFFFu),
                                               Ps2Float::from_bits(0x7F7FFFFFu)}));
    EXPECT_EQ(s.w().shots, -1);
    EXPECT_EQ(s.w().hint_ticks, 0);
}

TEST(BoardWeaponInput, ThePadRingIsSearchedSevenEntriesBack) {
    for (int age = 1; age <= 8; ++age) {
        SCOPED_TRACE(age);
        BwRig r;
        r.pad_entry(true);
        for (int i = 1; i < age; ++i) r.pad_entry(false);
        r.input();
        EXPECT_EQ(r.w().request.tag, age <= 7 ? 0u : 2u);
    }
    // Fewer entries seen than seven: only those are searched.
    BwRig r;
    r.pad_entry(true);
    r.pad_entry(false);
    r.pad.frames_seen = 1;
    r.input();
    EXPECT_EQ(r.w().request.tag, 2u);
    // Another button does not fire.
    BwRig o;
    o.pad.pressed_history[0] = pad::kCross;
    o.pad.ring_pos = 1;
    o.input();
    EXPECT_EQ(o.w().request.tag, 2u);
}

TEST(BoardWeaponInput, TheLastChargeIsSpentAsTheCooldownEndsAndNoShotFollows) {
    BwRig r;
    r.hero.board_weapon_charges = 1;
    std::vector<int> shot_ticks;
    int spent_tick = -1;
    for (int t = 0; t < 160; ++t) {
        r.tick_with(true);
        if (r.svc.spawns.size() > shot_ticks.size()) shot_ticks.push_back(t);
        if (spent_tick < 0 && r.hero.board_weapon_charges == 0) spent_tick = t;
        if (t == 49) { EXPECT_EQ(r.w().cooldown, 1); }
    }
    EXPECT_EQ(shot_ticks, (std::vector<int>{0}));
    EXPECT_EQ(spent_tick, 50);
    EXPECT_EQ(r.w().cooldown, 0);
    EXPECT_EQ(r.w().shots, 1);

    // With charges left the next shot comes on the tick the charge is spent.
    BwRig two;
    two.hero.board_weapon_charges = 2;
    std::vector<int> ticks;
    for (int t = 0; t < 160; ++t) {
        two.tick_with(true);
        if (two.svc.spawns.size() > ticks.size()) ticks.push_back(t);
    }
    EXPECT_EQ(ticks, (std::vector<int>{0, 50}));
    EXPECT_EQ(two.hero.board_weapon_charges, 0);
    EXPECT_EQ(two.w().shots, 2);
}

// The sequence the ramp jump starts with: the armed one while charged.
uint32_t bw_jump_sequence(BwRig& r) {
    RecordingHeroAnim a = live_hero_anim();
    uint32_t s = 1;
    r.hero.state_kind = 22;
    EXPECT_TRUE(hero_set_state(r.hero, HeroFrameArgs{&r.ctx, &a, &s, nullptr}, 108, true));
    return a.state.target_seq;
}

TEST(BoardWeaponCharges, APickupArmsTheBoardAndItsChargeIsTheShotTheWeaponSpends) {
    BwRig r;
    r.hero.board_weapon_charges = 0;
    EXPECT_EQ(bw_jump_sequence(r), 85u) << "unarmed";
    // Unarmed, a press fires nothing.
    r.tick_with(true);
    EXPECT_TRUE(r.svc.spawns.empty());
    EXPECT_EQ(r.w().request.tag, 2u);

    // The rider's head passes a pickup on the track.
    TrackRecord t;
    TrackMoby pickup;
    pickup.class_id = 470;
    pickup.handle = 23;
    pickup.position = {rf(10), rf(20), rf(31)};
    t.mobys[2] = std::vector<TrackMoby>{pickup};
    r.context.track = t;
    r.hero.board_active = 1;
    r.hero.head_point = {rf(10), rf(20), rf(31.5f), {}};
    hero_board_gates(r.hero, r.ctx);
    EXPECT_EQ(r.hero.board_weapon_charges, 1);
    EXPECT_EQ(bw_jump_sequence(r), 127u) << "armed by the pickup";

    // A press launches the missile; the charge goes as the cooldown ends
    // and no second shot follows.
    std::vector<int> shot_ticks;
    int spent_tick = -1;
    for (int t = 0; t < 120; ++t) {
        r.tick_with(true);
        if (r.svc.spawns.size() > shot_ticks.size()) shot_ticks.push_back(t);
        if (spent_tick < 0 && r.hero.board_weapon_charges == 0) spent_tick = t;
    }
    EXPECT_EQ(shot_ticks, (std::vector<int>{0}));
    ASSERT_FALSE(r.svc.spawns.empty());
    EXPECT_EQ(r.svc.spawns[0].class_id, kBoardMissileClass);
    EXPECT_EQ(spent_tick, 50);
    EXPECT_EQ(bw_jump_sequence(r), 85u) << "the spent charge disarms the board";
}

TEST(BoardWeaponFire, TheRequestLaunchesABoardMissileFromTheMuzzle) {
    struct Case {
        const char* what;
        uint64_t tag, target;
        bool spawn_ok;
        size_t spawned, sounds;
        uint32_t target_word;
    };
    const Case cases[] = {
        {"at a target", 1, 3, true, 1, 1, 4},
        {"straight ahead", 0, 3, true, 1, 1, 0},
        {"no request", 2, 3, true, 0, 0, 0},
        {"the spawn fails", 1, 3, false, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BwRig r;
        if (!c.spawn_ok) r.svc.spawn_rule = nullptr;
        r.frame = 77;
        r.w().request = {c.tag, c.target, rf(0.75f), rf(-0.125f)};
        const std::vector<MobyRecord> before = r.mobys.records;
        const size_t rows = r.mobys.size();
        const std::pair<bool, uint64_t> launched = board_weapon_fire(r.hero, r.mobys, r.tick(), r.svc);
        EXPECT_EQ(launched.first, c.spawned == 1 && c.spawn_ok);
        if (launched.first) { EXPECT_EQ(launched.second, r.mobys.size() - 1) << "the missile's row"; }
        EXPECT_EQ(r.w().request.tag, 2u);
        ASSERT_EQ(r.svc.spawns.size(), c.spawned);
        EXPECT_EQ(r.hero.equipment.trigger_sounds.size(), c.sounds);
        if (c.sounds) { EXPECT_EQ(r.hero.equipment.trigger_sounds[0], 0); }
        if (c.spawned) {
            EXPECT_EQ(r.svc.spawns[0].class_id, kBoardMissileClass);
            EXPECT_EQ(r.svc.spawns[0].frame, 77u);
        }
        if (!c.spawned || !c.spawn_ok) {
            // A failed spawn answers row 0, which is the hero's: nothing is written there.
            EXPECT_EQ(r.mobys.size(), rows);
            EXPECT_TRUE(r.mobys.records == before);
            continue;
        }
        const MobyRecord& m = r.mobys.records.back();
        EXPECT_EQ(m.position, gun_muzzle_point(r.hero, r.tick(), 0));
        EXPECT_EQ(m.position.x, rf(10.5f));
        EXPECT_EQ(m.rotation.x, ps2::kZero);
        EXPECT_EQ(m.rotation.y, rf(-0.125f));
        EXPECT_EQ(m.rotation.z, rf(0.75f));
        EXPECT_EQ(m.scale, rf(0.5f) * Ps2Float::from_bits(0x40133333u));  // times 2.3
        ASSERT_EQ(m.pvars.size(), board_missile_field::kSize);
        EXPECT_EQ(bw_word(m.pvars, board_missile_field::kOwner), 1u);  // the hero's row 0
        EXPECT_EQ(bw_word(m.pvars, board_missile_field::kTarget), c.target_word);
        EXPECT_EQ(bw_word(m.pvars, board_missile_field::kSpeed), 0x3EB33333u);  // 0.35
        EXPECT_EQ(bw_word(m.pvars, board_missile_field::kLife), 300u) << "300 frames left, age 0";
        EXPECT_EQ(m.rotation.w, ps2::kZero);
        EXPECT_EQ(m.state, board_missile_state::kFlying);
    }
}

// Fire pressed in bursts from tick 15 on, along a race with two targets
// ahead and one that moves behind the hero; four charges, the hint six
// ticks from its start.
bool bw_fire_script(uint64_t t) { return (t >= 15 && t < 18) || (t >= 37 && t % 37 < 3) || (t >= 120 && t < 130); }

struct BwRun {
    std::unique_ptr<BwRig> rig = std::make_unique<BwRig>();
};

BwRun bw_run_build() {
    BwRun run;
    BwRig& r = *run.rig;
    r.hero.board_weapon_charges = 4;
    r.w().hint_ticks = 1190;
    r.context.race = bw_race({bw_slot(1, 40, 24, 31), bw_slot(2, 60, 20, 30), bw_slot(3, 30, 20, 30)});
    return run;
}

void bw_run_tick(BwRun& run, uint64_t t) {
    BwRig& r = *run.rig;
    // The third target drifts back past the hero; the hero turns slowly.
    r.context.race->targets[2].position[0] = rf(30.0f - 0.2f * static_cast<float>(t));
    r.hero.rotation.z = rf(0.002f * static_cast<float>(t));
    r.tick_with(bw_fire_script(t));
}

void bw_run_digest(Digest& d, const BwRun& run) {
    const BwRig& r = *run.rig;
    const BoardWeaponState& w = r.hero.equipment.board_weapon;
    d.add(w.request.tag, w.request.target, w.request.yaw, w.request.pitch, w.hint_ticks, w.shots, r.hero.board_weapon_charges,
          w.cooldown, r.hero.equipment.engine_requests.size(), r.hero.equipment.trigger_sounds.size(),
          r.mobys.size(), r.hero.held_item->held_item_mode);
    if (r.mobys.size() > 4) {
        const MobyRecord& m = r.mobys.records.back();
        d.add(m.position, m.rotation, m.scale, m.pvars);
    }
}

const GoldenDigests kBoardWeaponRunGoldens[] = {
    {"BoardWeaponRun.Fire", 240, 0xdfea9325457d1885,
     {0x29c53dee41c60b84, 0xe1987c157f00c92f, 0x34130cbbff66415f, 0x5f7366c0b08d31e3, 0x13d98acffcb31c23}},
};

TEST(BoardWeaponRun, AFireScriptOnTheBoardIsRepeatableAndPinned) {
    EXPECT_TRUE(runs_repeatably(bw_run_build, bw_run_tick, bw_run_digest, 240));
    const std::vector<uint64_t> digests = run_headless(bw_run_build, bw_run_tick, bw_run_digest, 240);
    EXPECT_TRUE(matches_golden(kBoardWeaponRunGoldens, "BoardWeaponRun.Fire", digests));
    BwRun run = bw_run_build();
    std::vector<uint64_t> targets;
    for (uint64_t t = 0; t < 240; ++t) {
        bw_run_tick(run, t);
        if (run.rig->svc.spawns.size() > targets.size()) {
            const MobyRecord& m = run.rig->mobys.records.back();
            targets.push_back(bw_word(m.pvars, board_missile_field::kTarget));
        }
    }
    // Four shots, 50 ticks apart at the least; the hint asked on ticks 10 to
    // 15 and stopped with the first shot.
    EXPECT_EQ(targets.size(), 4u);
    EXPECT_EQ(run.rig->hero.board_weapon_charges, 0);
    EXPECT_EQ(run.rig->hero.equipment.engine_requests.size(), 6u);
}

}  // namespace
}  // namespace qz::game::test
