// The gloves' throw cycle: the table of the four gloves, the warm-up, the
// throw trigger and its ammunition, the empty throws, the cancel, the
// cooldowns, the input that starts the throw, the records cleared on
// drawing, and a headless run per glove from the draw to two throws.
#include <gtest/gtest.h>

#include "qz-game/src/hero/gloves/glove_cycle.hpp"
#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/items/item_table.hpp"
#include "qz-game/tests/support/glove_fakes.hpp"
#include "qz-game/tests/support/item_rig.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game::test {
namespace {

// A spawn into the first free row past the hero's.
SpawnedMoby glove_cycle_spawn(MobyArray& table, uint16_t class_id, uint64_t) {
    for (uint64_t row = 1; row < table.size(); ++row) {
        if (table[row].state < 254) continue;
        MobyRecord m;
        m.class_id = class_id;
        m.state = 0;
        m.scale = rf(1.0f);
        table[row] = m;
        return {1, row};
    }
    return {};
}

// Spawns through glove_cycle_spawn (a test takes the rule away to make them
// fail), frees on a despawn.
RecordingGameServices glove_cycle_services() {
    RecordingGameServices game;
    game.spawn_rule = glove_cycle_spawn;
    game.despawn_rule = release_rows_to(254);
    return game;
}

constexpr uint16_t kGloveModel = 410;

// The model set with a glove model (class 410, no attach point) for each
// glove's slot.
ItemModel glove_model_set() {
    ItemModel m = item_model_set();
    for (size_t id : {10, 17, 20, 25}) m.slots[id] = {0, kGloveModel, 0};
    auto classes = std::make_shared<std::vector<ItemClassRecord>>(*m.classes);
    ItemClassRecord glove;
    glove.class_id = kGloveModel;
    glove.pose = item_class_pose(5, 6);
    for (auto& seq : glove.pose.sequences) {
        seq->header[26] = 0x80;  // a step of 1.0 a tick
        seq->header[27] = 0x3F;
    }
    glove.scale = rf(1.0f);
    classes->push_back(glove);
    m.classes = classes;
    return m;
}

// The hero holding a glove, its model ready (mode 2) at (10, 20, 31) with
// identity rows, in the look stance with the fire button circle.
struct CycleRig {
    HeroRecord hero = hero_record_default();
    MobyArray mobys;
    RecordingGameServices game = glove_cycle_services();
    RecordingGloveObjects objects;
    ItemModel model = glove_model_set();
    PadState pad;
    uint32_t seed = 99;
    int32_t frame = 50;
    explicit CycleRig(uint32_t id) {
        mobys.records.resize(8);
        for (size_t i = 1; i < 8; ++i) mobys.records[i].state = 255;
        mobys.records[0].position = {rf(10), rf(20), rf(30), {}};
        mobys.records[0].state = 1;
        hero.position = {rf(10), rf(20), rf(30), {}};
        hero.equipment.aim.aim_vector = {rf(1), rf(0), rf(0)};
        hero.held_item_id = id;
        hero.held_item_tag = 2;
        hero.attack_button_mask = pad::kCircle;
        HeldItem h;
        h.held_item_class = kGloveModel;
        h.held_item_position = {rf(10), rf(20), rf(31)};
        h.held_item_rows = {Ps2Vec{rf(1), {}, {}, {}}, Ps2Vec{{}, rf(1), {}, {}}, Ps2Vec{{}, {}, rf(1), {}}};
        h.held_item_mode = 2;
        hero.held_item = h;
        hero.equipment.gloves.warm_up = 3;
        hero.state = 30;
    }
    ItemTickInfo tick() {
        ItemTickInfo t;
        t.env.model = &model;
        t.env.pad = &pad;
        t.env.hero_row = 0;
        t.env.camera_eye = {rf(6), rf(20), rf(32)};
        t.env.camera_rows = {Ps2Vec{rf(1), {}, {}, {}}, Ps2Vec{}, Ps2Vec{}};
        t.frame = frame;
        return t;
    }
    void step() {
        glove_handler(hero, mobys, tick(), game, seed, objects);
        pad.pressed = 0;
        ++frame;
    }
    GloveBlock& g() { return hero.equipment.gloves; }
    uint8_t mode() const { return hero.held_item->held_item_mode; }
};

TEST(GloveTable, TheFourGloves) {
    struct Row {
        uint32_t id;
        uint32_t address;
        std::vector<uint16_t> classes;
        GlovePoint offset;
        uint8_t empty_throw, respawn, cancel, warm_up;
    };
    const Row rows[] = {
        {10, 0x2d8330, {121}, {0.0f, -0.09f, -0.02f}, 0, 0, 0, 1},
        {17, 0x2d7738, {74}, {0.0f, -0.09f, -0.02f}, 2, 2, 1, 1},
        {25, 0x2ed5d8, {203, 1900}, {0.0f, -0.19f, -0.11f}, 1, 0, 2, 0},
        {20, 0x2dd6c0, {230}, {0.01f, -0.14f, -0.05f}, 1, 1, 2, 0},
    };
    for (const Row& w : rows) {
        SCOPED_TRACE(w.id);
        const GloveRecord* r = glove_by_id(w.id);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->item_id, w.id);
        EXPECT_EQ(r->console_address, w.address);
        EXPECT_EQ(std::vector<uint16_t>(r->classes.begin(), r->classes.end()), w.classes);
        EXPECT_EQ(r->launch_offset, w.offset);
        EXPECT_EQ(r->empty_throw, w.empty_throw);
        EXPECT_EQ(r->respawn_rule, w.respawn);
        EXPECT_EQ(r->cancel_rule, w.cancel);
        EXPECT_EQ(r->warm_up, w.warm_up);
    }
    for (uint32_t id = 0; id < 40; ++id) {
        const bool glove = id == 10 || id == 17 || id == 20 || id == 25;
        EXPECT_EQ(item_is_glove_id(id), glove) << id;
        EXPECT_EQ(glove_by_id(id) != nullptr, glove) << id;
    }
}

TEST(GloveCycle, WarmUpOfTheFirstTwoGloves) {
    for (const uint32_t id : {10u, 17u, 20u, 25u}) {
        SCOPED_TRACE(id);
        CycleRig r(id);
        r.g().warm_up = 0;
        std::vector<int> first_spawn;
        for (int t = 0; t < 5; ++t) {
            r.step();
            if (!r.game.spawns.empty() && first_spawn.empty()) first_spawn.push_back(t);
        }
        const bool warms = id == 10 || id == 17;
        EXPECT_EQ(r.g().warm_up, warms ? 3 : 0);
        EXPECT_EQ(first_spawn, (std::vector<int>{warms ? 3 : 0}));
    }
}

TEST(GloveCycle, LaunchPointFollowsTheHeldModel) {
    CycleRig r(20);
    r.hero.held_item->held_item_rows = {Ps2Vec{rf(0), rf(1), {}, {}}, Ps2Vec{rf(-1), rf(0), {}, {}},
                                         Ps2Vec{{}, {}, rf(2), {}}};
    r.step();  // the canister is made at the end of the tick, placed on the next
    r.step();
    // o = (0.01, -0.14, -0.05): x = 0.01*0 + -0.14*-1 + 0 + 10, y = 0.01 + 20, z = -0.1 + 31.
    EXPECT_FLOAT_EQ(r.g().launch_point[0].to_host(), 10.14f);
    EXPECT_FLOAT_EQ(r.g().launch_point[1].to_host(), 20.01f);
    EXPECT_FLOAT_EQ(r.g().launch_point[2].to_host(), 30.9f);
    EXPECT_EQ(r.g().frame[3].w, ps2::kOne);
    EXPECT_EQ(r.g().frame[3].x.to_host(), 10.0f);
    // The new canister sits at the launch point and is marked placed.
    ASSERT_EQ(r.g().hold, 1u);
    EXPECT_EQ(r.g().placed, 1u);
    EXPECT_EQ(r.g().placed_object, r.g().object);
    EXPECT_EQ(r.mobys[r.g().object].position.x, r.g().launch_point[0]);
}

// With an attach point on the model the launch frame is that joint's: its
// world place (here the joint half a unit up the model) carries the offset.
TEST(GloveCycle, LaunchPointFromTheModelsFirstAttachPoint) {
    CycleRig r(20);
    auto classes = std::make_shared<std::vector<ItemClassRecord>>(*r.model.classes);
    for (ItemClassRecord& c : *classes)
        if (c.class_id == kGloveModel) {
            c.pose = wrench_pose();
            c.attach_points = {{0, 1}, {0}};  // point 0 the upper joint, point 1 the lower
        }
    r.model.classes = classes;
    r.step();
    // o = (0.01, -0.14, -0.05) on identity rows, from (10, 20, 31.5).
    EXPECT_FLOAT_EQ(r.g().launch_point[0].to_host(), 10.01f);
    EXPECT_FLOAT_EQ(r.g().launch_point[1].to_host(), 19.86f);
    EXPECT_FLOAT_EQ(r.g().launch_point[2].to_host(), 31.45f);
    EXPECT_FLOAT_EQ(r.g().frame[3].z.to_host(), 31.5f);
}

TEST(GloveCycle, ThrowTriggers) {
    struct Case {
        const char* what;
        uint32_t state;
        bool press;
        int32_t ammo;  // -1: no ammunition count
        uint8_t pose;
        int32_t stance;
        int32_t state_frames;
        bool trigger;
        int32_t ammo_after;
    };
    const Case cases[] = {
        {"press in the look stance", 30, true, -1, 0, 0, 0, true, -1},
        {"press outside the look stance", 0, true, -1, 0, 0, 0, false, -1},
        {"press with ammunition", 30, true, 3, 0, 0, 0, true, 2},
        {"press without ammunition", 30, true, 0, 0, 0, 0, false, 0},
        {"empty, pose at 17: triggers, spends nothing", 30, true, 0, 1, 17, 0, true, 0},
        {"no press, pose at 17", 0, false, 2, 1, 17, 0, true, 1},
        {"no press, pose at 16", 0, false, 2, 1, 16, 0, false, 2},
        {"throw state at tick 16", 35, false, -1, 0, 0, 16, true, -1},
        {"throw state at tick 15", 35, false, -1, 0, 0, 15, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CycleRig r(17);
        r.hero.state = c.state;
        r.hero.state_frames = c.state_frames;
        r.hero.item_pose_active = c.pose;
        r.hero.equipment.aim.stance_ticks = c.stance;
        if (c.ammo >= 0) {
            r.hero.equipment.ammo_limited[17] = 1;
            r.hero.item_counts[17] = c.ammo;
        }
        r.g().mine_cooldown = 5;  // no new mine this tick
        if (c.press) r.pad.pressed = pad::kCircle;
        r.step();
        EXPECT_EQ(r.mode(), c.trigger ? 4 : 2);  // the Zara Revur with nothing held ends the throw at once
        EXPECT_EQ(r.hero.sound_commands.size(), c.trigger ? 1u : 0u);
        if (c.trigger) {
            EXPECT_EQ(r.hero.sound_commands[0].kind, sound_command::kPlayOnce);
            EXPECT_EQ(r.hero.sound_commands[0].sound, 26u);
            EXPECT_EQ(r.g().cooldown, 20);
        }
        if (c.ammo >= 0) {
            EXPECT_EQ(r.hero.item_counts[17], c.ammo_after);
            EXPECT_EQ(r.hero.equipment.shots[17], c.ammo - c.ammo_after);
        }
    }
    // A deferred request for the look stance counts as the stance; a board
    // lock or a running cooldown holds the trigger.
    CycleRig q(17);
    q.hero.state = 1;  // the handler itself asks for 30
    q.g().mine_cooldown = 5;
    q.pad.pressed = pad::kCircle;
    q.step();
    EXPECT_EQ(q.hero.state_request, 1u);
    EXPECT_EQ(q.hero.state_request_state, 30u);
    EXPECT_EQ(q.mode(), 4);
    for (int variant = 0; variant < 2; ++variant) {
        CycleRig h(17);
        h.g().mine_cooldown = 5;
        if (variant == 0) h.hero.equipment.aim.board_lock = 1;
        if (variant == 1) h.g().cooldown = 2;
        h.pad.pressed = pad::kCircle;
        h.step();
        EXPECT_EQ(h.mode(), 2) << variant;
    }
}

TEST(GloveCycle, EmptyThrowPerGlove) {
    struct Case {
        uint32_t id;
        uint8_t mode_after;
        bool spawned;
        bool sound;
    };
    const Case cases[] = {{10, 3, true, false}, {17, 4, false, false}, {25, 4, false, true}, {20, 4, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CycleRig r(c.id);
        r.game.spawn_rule = nullptr;  // nothing gets into the hand before the throw
        r.hero.held_item->held_item_mode = 3;
        r.step();
        EXPECT_EQ(r.mode(), c.mode_after);
        EXPECT_EQ(r.hero.equipment.trigger_sounds, c.sound ? std::vector<int32_t>{0} : std::vector<int32_t>{});
        EXPECT_EQ(r.g().cooldown, c.mode_after == 4 ? 20 : 0);
        // The Vure Redar tries the spawn in the throw itself, every glove
        // again at the end of the tick.
        EXPECT_EQ(r.game.spawns.size(), c.id == 10 ? 2u : 1u);
    }
}

TEST(GloveCycle, ThrowReleasesCountsAndWaits) {
    CycleRig r(17);
    r.step();  // a mine is made
    ASSERT_EQ(r.g().hold, 1u);
    const uint64_t mine = r.g().object;
    r.pad.pressed = pad::kCircle;
    r.step();
    EXPECT_EQ(r.objects.calls, std::vector<std::string>{"mine " + std::to_string(mine)});
    EXPECT_EQ(r.g().throws, 1);
    EXPECT_EQ(r.g().hold, 0u);
    EXPECT_EQ(r.g().cooldown, 20);
    EXPECT_EQ(r.g().mine_cooldown, 9);  // armed with 10, counted down once
    EXPECT_EQ(r.mode(), 4);
    // The next mine on the ninth tick after; the mode returns to ready.
    std::vector<int> made;
    for (int t = 0; t < 12; ++t) {
        const size_t before = r.game.spawns.size();
        r.step();
        if (r.game.spawns.size() != before) made.push_back(t);
    }
    EXPECT_EQ(made, (std::vector<int>{8}));
    EXPECT_EQ(r.mode(), 2);
}

TEST(GloveCycle, CancelRules) {
    // Vure Redar: the bomb goes, the hold flag stays until the next hold check.
    CycleRig b(10);
    b.step();
    ASSERT_EQ(b.g().hold, 1u);
    const uint64_t bomb = b.g().object;
    b.hero.held_item->held_item_mode = 5;
    b.step();
    EXPECT_EQ(b.mode(), 6);
    EXPECT_TRUE(b.game.despawns.empty());
    b.step();
    EXPECT_EQ(b.game.despawned_rows(), (std::vector<uint64_t>{bomb}));
    EXPECT_EQ(b.g().hold, 1u);
    b.game.spawn_rule = nullptr;
    b.step();  // the hold check finds the slot freed; the next despawn does not come
    EXPECT_EQ(b.game.despawns.size(), 1u);
    EXPECT_EQ(b.g().hold, 0u);
    // Zara Revur: the mine goes and the flag with it.
    CycleRig m(17);
    m.step();
    m.hero.held_item->held_item_mode = 6;
    m.g().mine_cooldown = 5;
    m.step();
    EXPECT_EQ(m.game.despawns.size(), 1u);
    EXPECT_EQ(m.g().hold, 0u);
    // Vivid Orevi: the tick ends at once, the decoy kept where it was.
    CycleRig d(25);
    d.step();
    const uint64_t decoy = d.g().object;
    d.hero.held_item->held_item_mode = 6;
    d.g().placed = 1;
    d.step();
    EXPECT_TRUE(d.game.despawns.empty());
    EXPECT_EQ(d.g().placed, 1u);
    EXPECT_EQ(d.g().object, decoy);
}

TEST(GloveCycle, AForeignObjectIsForgotten) {
    CycleRig r(20);
    r.step();
    const uint64_t can = r.g().object;
    r.mobys.records[can].class_id = 121;
    r.step();
    EXPECT_NE(r.g().object, can);  // a new canister in another row
    EXPECT_EQ(r.mobys[r.g().object].class_id, 230);
}

// The hold check marks the held object (a word of its moby record) from
// the tick after its spawn on; a freed or foreign object is not marked.
TEST(GloveCycle, TheHoldCheckMarksTheHeldObject) {
    struct Case {
        const char* what;
        void (*spoil)(MobyRecord&);
        uint32_t marker;
    };
    const Case cases[] = {
        {"kept", [](MobyRecord&) {}, 1},
        {"freed", [](MobyRecord& m) { m.state = 253; }, 0},
        {"another class", [](MobyRecord& m) { m.class_id = 121; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CycleRig r(20);
        r.game.spawn_rule = glove_cycle_spawn;
        r.step();  // the canister is made at the end of the tick
        ASSERT_EQ(r.g().hold, 1u);
        const uint64_t can = r.g().object;
        EXPECT_EQ(r.mobys[can].held_marker, 0u);
        c.spoil(r.mobys.records[can]);
        r.game.spawn_rule = nullptr;
        r.step();
        EXPECT_EQ(r.mobys[can].held_marker, c.marker);
    }
}

TEST(GloveCycle, AnObjectPastTheTableIsForgotten) {
    CycleRig r(20);
    r.g().hold = 1;
    r.g().object = r.mobys.size();
    r.game.spawn_rule = nullptr;
    r.step();
    EXPECT_EQ(r.g().hold, 0u);
    EXPECT_EQ(r.g().placed, 0u);
}

TEST(GloveCycle, DrawingAGloveClearsTheThrowRecords) {
    ItemRig r;
    r.model = glove_model_set();
    r.hero.equipment.gloves.hold = 1;
    r.hero.equipment.gloves.warm_up = 3;
    r.hero.equipment.gloves.cooldown = 7;
    r.hero.equipment.gloves.launch_point = {rf(1), rf(2), rf(3)};
    r.hero.equipment.gloves.throws = 4;
    r.selection.selected = 10;
    r.select();
    r.update();
    ASSERT_TRUE(r.hero.held_item);
    const GloveBlock& g = r.hero.equipment.gloves;
    EXPECT_EQ(g.hold, 0u);
    EXPECT_EQ(g.cooldown, 0);
    EXPECT_EQ(g.throws, 4);
    EXPECT_EQ(g.launch_point[2], rf(3));
}

TEST(GloveInput, WhenTheThrowStarts) {
    struct Case {
        const char* what;
        uint32_t kind, state;
        uint16_t jump_use;
        float frame;
        uint8_t pose;
        uint32_t held_frames;
        bool pressed, held20;
        int32_t ammo;
        float stick;
        const char* result;  // "throw", "pose", "click", "none"
    };
    const Case cases[] = {
        {"standing, pressed", 0, 0, 0, 0, 0, 20, true, false, -1, 0, "throw"},
        {"look stance (kind 0, state 30) refused", 0, 30, 0, 0, 0, 20, true, false, -1, 0, "none"},
        {"walking slowly", 1, 2, 0, 0, 0, 20, true, false, -1, 0.5f, "throw"},
        {"running", 1, 2, 0, 0, 0, 20, true, false, -1, 0.9f, "pose"},
        {"stick exactly 0.7", 1, 2, 0, 0, 0, 20, true, false, -1, 0.7f, "pose"},
        {"skid state 3", 5, 3, 0, 0, 0, 20, true, false, -1, 0, "throw"},
        {"crouching kind 12", 12, 7, 0, 0, 0, 20, true, false, -1, 0, "throw"},
        {"jump without the halfword", 4, 8, 0, 0, 0, 20, true, false, -1, 0, "none"},
        {"jump with the halfword", 4, 8, 1, 0, 0, 20, true, false, -1, 0, "pose"},
        {"throw state past frame 25", 9, 35, 0, 26, 0, 20, true, false, -1, 0, "pose"},
        {"throw state at frame 25", 9, 35, 0, 25, 0, 20, true, false, -1, 0, "none"},
        {"hold pose active", 0, 0, 0, 0, 1, 20, true, false, -1, 0, "none"},
        {"not pressed, 0x20 held at 12 frames", 0, 0, 0, 0, 0, 12, false, true, -1, 0, "throw"},
        {"not pressed, 0x20 held at 17 frames", 0, 0, 0, 0, 0, 17, false, true, -1, 0, "none"},
        {"pressed but the window is 0 frames", 0, 0, 0, 0, 0, 0, true, false, -1, 0, "none"},
        {"empty glove", 0, 0, 0, 0, 0, 20, true, false, 0, 0, "click"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroTickContext ctx;
        PadState pad;
        ctx.pad = &pad;
        RecordingHeroAnim anim = live_hero_anim();
        anim.state.time = rf(c.frame);
        uint32_t seed = 3;
        HeroRecord hero = hero_record_default();
        hero.state_kind = c.kind;
        hero.state = c.state;
        hero.jump_item_use = c.jump_use;
        hero.item_pose_active = c.pose;
        hero.held_item = HeldItem{};
        hero.held_item_id = 25;
        hero.attack_button_mask = pad::kCircle;
        hero.equipment.held_frames = c.held_frames;
        hero.stick_magnitude = rf(c.stick);
        if (c.ammo >= 0) {
            hero.equipment.ammo_limited[25] = 1;
            hero.item_counts[25] = c.ammo;
        }
        pad.frames_seen = 30;
        pad.ring_pos = 5;
        if (c.pressed) pad.pressed_history[3] = pad::kCircle;  // the second newest entry
        pad.buttons = c.held20 ? 0x20 : 0;
        const uint32_t before = hero.state;
        glove_input(hero, HeroFrameArgs{&ctx, &anim, &seed, nullptr});
        const std::string result = std::string(c.result);
        EXPECT_EQ(hero.state == 35 && before != 35, result == "throw");
        EXPECT_EQ(hero.item_pose_active != 0 && c.pose == 0, result == "pose");
        EXPECT_EQ(hero.equipment.trigger_sounds.size(), result == "click" ? 1u : 0u);
    }
}

// ---- Headless: each glove drawn, two throws -------------------------------------------

uint64_t glove_tick_digest(const ItemRig& r, const RecordingGameServices& game, const RecordingGloveObjects& objects) {
    Digest d;
    d.add(r.hero);
    d.add(r.seed, game.spawned_classes(), game.despawned_rows(), objects.calls.size());
    for (const MobyRecord& m : r.mobys.records) d.add(m.class_id, m.state, m.position, m.rotation, m.pvars);
    return d.finish();
}

struct GloveRun {
    std::vector<uint64_t> digests;
    std::vector<uint16_t> spawns;
    int32_t throws = 0;
};

GloveRun glove_headless_run(uint32_t id) {
    ItemRig r;
    r.model = glove_model_set();
    r.mobys.records.resize(8);
    for (size_t i = 1; i < 8; ++i) r.mobys.records[i].state = 255;
    r.hero.equipment.aim.aim_vector = {rf(1), rf(0), rf(0)};
    r.selection.selected = id;
    RecordingGameServices game = glove_cycle_services();
    RecordingGloveObjects objects;
    NoShotSpawns shots;
    SilentGunSounds sounds;
    GunItemHandlers handlers(shots, sounds, &objects);
    GloveRun run;
    r.select();
    for (int t = 0; t < 60; ++t) {
        ItemTickInfo tick = r.tick();
        tick.env.camera_eye = {rf(6), rf(20), rf(32)};
        tick.env.camera_rows = {Ps2Vec{rf(1), {}, {}, {}}, Ps2Vec{}, Ps2Vec{}};
        // The hero core's part: the look stance from tick 10, a press at 15 and 40.
        r.hero.state = t >= 10 ? 30 : 0;
        if (t == 15 || t == 40) r.pad.pressed = pad::kCircle;
        items_update(r.hero, r.selection, r.mobys, r.anim, r.seed, tick, game, handlers);
        r.pad.pressed = 0;
        ++r.frame;
        run.digests.push_back(glove_tick_digest(r, game, objects));
    }
    run.spawns = game.spawned_classes();
    run.throws = r.hero.equipment.gloves.throws;
    return run;
}

TEST(GloveHeadless, EachGloveDrawnAndThrownTwice) {
    struct Case {
        uint32_t id;
        std::vector<uint16_t> spawns;
        std::vector<uint64_t> golden;  // every tenth tick
    };
    const Case cases[] = {
        {10,
         {121, 121, 121},
         {0xea370d62eaf08b0bull, 0x4fa96371e8a99fb1ull, 0x1220790f23897db2ull, 0x3ed177a2b763601aull, 0xd022178143bebba0ull, 0xb41e540b6a618ee5ull}},
        {17,
         {74, 74, 74},
         {0x72225c615ca94dc9ull, 0x4a9eff251611caf9ull, 0x50e559d20eb5c537ull, 0x18ff6cbd7489a280ull, 0xbc5f6a04e5928ca8ull, 0xa4937e36380a0393ull}},
        {25,
         {203, 203, 203},
         {0xf12a3e0002a740a7ull, 0x740c356531ef9012ull, 0xfc0ed663d589ce9eull, 0x7a229ba931b39224ull, 0x2816a5a2e1ca8e67ull, 0xfe883ed1df3705acull}},
        {20,
         {230, 230, 230},
         {0x5bc3b0ed9079d5e8ull, 0x8545d535915eb5d3ull, 0x67f9a91ab2c1062dull, 0x7fa15e2d84f4984cull, 0xe9b64c9e4e926951ull, 0x8c5056177b737ca9ull}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const GloveRun run = glove_headless_run(c.id);
        EXPECT_EQ(run.digests, glove_headless_run(c.id).digests);
        EXPECT_EQ(run.throws, 2);
        EXPECT_EQ(run.spawns, c.spawns);
        std::vector<uint64_t> sampled;
        for (size_t t = 0; t < run.digests.size(); t += 10) sampled.push_back(run.digests[t]);
        EXPECT_EQ(sampled, c.golden);
    }
}

}  // namespace
}  // namespace qz::game::test
