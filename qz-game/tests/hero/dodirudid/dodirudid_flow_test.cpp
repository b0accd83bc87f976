// The flame thrower's handler as the item row runs it: the draw and the
// fire pose, the fire gates, the burn after a press, running dry, the reach
// from the level probe, the flame moby at the muzzle, the put-away, its stop
// when another item is drawn, and a pinned headless run.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "qz-game/src/hero/dodirudid/dodirudid.hpp"
#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/tests/support/item_rig.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game::test {
namespace {

constexpr uint16_t kDfGunClass = 216;

// The hero at (10, 20, 30) aiming along +x with the flame thrower drawn
// (its model class 216: three sequences of 16 frames, showing the fire pose),
// 40 units of ammunition. The services spawn flame mobys at the table's end
// (or refuse a refused class), release rows to 254, answer the level probe
// with a wall across x = wall_x, and keep the point lights they hand out.
struct DfRig : ItemRig {
    RecordingGameServices svc;
    std::optional<float> wall_x;
    NoShotSpawns shots;
    SilentGunSounds sounds;
    GunItemHandlers guns{shots, sounds};
    DfRig() {
        ItemClassRecord gun;
        gun.class_id = kDfGunClass;
        gun.pose = item_class_pose(3, 16);
        auto classes = std::make_shared<std::vector<ItemClassRecord>>(*model.classes);
        classes->push_back(gun);
        model.classes = classes;
        model.slots[kDodirudidItem] = {0, kDfGunClass, 0};
        hero.position = {rf(10), rf(20), rf(30), {}};
        hero.held_item_id = kDodirudidItem;
        hero.held_item_tag = 2;
        hero.attack_button_mask = pad::kCircle;
        HeldItem m;
        m.held_item_class = kDfGunClass;
        m.held_item_position = {rf(10.5f), rf(20), rf(31)};
        m.held_item_rows = {Ps2Vec{rf(1), {}, {}, {}}, Ps2Vec{{}, rf(1), {}, {}}, Ps2Vec{{}, {}, rf(1), {}}};
        m.layer.anim.current_sequence = 1;
        m.layer.anim.target_sequence = 1;
        hero.held_item = m;
        hero.held_item->held_item_mode = 2;
        hero.equipment.aim.aim_vector = {rf(1), rf(0), rf(0)};
        hero.equipment.aim.aim_rows = {Ps2Vec{rf(1), {}, {}, {}}, Ps2Vec{{}, rf(1), {}, {}}, Ps2Vec{{}, {}, rf(1), {}}};
        hero.head_point = {rf(10), rf(20), rf(31), {}};
        hero.equipment.ammo_limited[kDodirudidItem] = 1;
        hero.item_counts[kDodirudidItem] = 40;
        svc.spawn_rule = spawn_appended(1, {});
        svc.despawn_rule = release_rows_to(254);
        svc.light_table = true;
        svc.probe_rule = [this](const RecordingGameServices::Probe& p) -> std::pair<bool, Ps2Vec> {
            EXPECT_EQ(p.flags, 2u);
            if (!wall_x) return {false, {}};
            const float a = p.from.x.to_host(), b = p.to.x.to_host();
            if ((a - *wall_x) * (b - *wall_x) > 0.0f || a == b) return {false, {}};
            const float k = (*wall_x - a) / (b - a);
            const auto lerp = [k](Ps2Float u, Ps2Float v) { return rf(u.to_host() + (v.to_host() - u.to_host()) * k); };
            return {true, {lerp(p.from.x, p.to.x), lerp(p.from.y, p.to.y), lerp(p.from.z, p.to.z), {}}};
        };
    }
    DfRig(const DfRig&) = delete;
    DfRig& operator=(const DfRig&) = delete;
    void hold(bool on) {
        const uint32_t was = pad.buttons & pad::kCircle;
        pad.buttons = on ? pad::kCircle : 0;
        pad.pressed = on && was == 0 ? pad::kCircle : 0;
    }
    // A camera 3 over the hero looking along +y, its third row 2 long.
    ItemTickInfo info() {
        ItemTickInfo t = tick();
        t.env.camera_eye = {rf(10), rf(20), rf(33)};
        t.env.camera_rows = {Ps2Vec{{}, rf(1), {}, {}}, Ps2Vec{rf(-1), {}, {}, {}}, Ps2Vec{{}, {}, rf(2), {}}};
        return t;
    }
    void run() {
        guns.run_handler(kDodirudidItem, hero, mobys, anim, info(), svc, seed);
        pad.pressed = 0;
        ++frame;
    }
    const DodirudidEffects& fx() const { return guns.dodirudid_effects(); }
    DodirudidState& dd() { return hero.equipment.dodirudid; }
    // The use state, kept in the held model.
    uint8_t& mode() { return hero.held_item->held_item_mode; }
    uint8_t mode() const { return hero.held_item->held_item_mode; }
};

TEST(DodirudidFlow, TheFirstTicksDrawTheGunAndTurnToTheFirePose) {
    DfRig r;
    r.mode() = 0;
    formats::MobyAnimState& player = r.hero.held_item->layer.anim;
    player = {};
    r.hero.equipment.gadget_loops[0].active = 1;
    r.dd().light_slot = 7;
    r.hold(true);
    r.run();
    EXPECT_EQ(r.mode(), 1u);
    EXPECT_EQ(r.dd().light_slot, 0xffffffffu);
    EXPECT_EQ(r.hero.equipment.gadget_loops[0].active, 0u);
    // Drawing: until frame 10 is passed the draw plays on; then the fire pose.
    // A fire pose already asked for is not started again.
    struct Case {
        uint8_t frame;
        float phase;
        bool button;
        uint8_t asked;
        bool starts;
    };
    const Case cases[] = {{10, 0.0f, true, 0, false}, {10, 0.5f, true, 0, true}, {12, 0.0f, true, 0, true},
                          {12, 0.0f, false, 0, false}, {12, 0.5f, true, 1, false}};
    for (const Case& c : cases) {
        DfRig d;
        d.mode() = 1;
        formats::MobyAnimState& p = d.hero.held_item->layer.anim;
        p = {};
        p.current_frame = c.frame;
        p.next_frame = static_cast<uint8_t>(c.frame + 1);
        p.phase = rf(c.phase);
        p.target_sequence = c.asked;
        const formats::MobyAnimState before = p;
        d.hold(c.button);
        d.run();
        EXPECT_EQ(p != before, c.starts) << int{c.frame} << " " << c.phase;
        EXPECT_EQ(p.target_sequence, c.starts ? 1 : c.asked) << int{c.frame} << " " << c.phase;
        EXPECT_EQ(d.mode(), 1u);
    }
    player.current_sequence = 1;
    r.run();
    EXPECT_EQ(r.mode(), 2u);
    EXPECT_TRUE(r.svc.spawns.empty());  // the flame moby comes on the first ready tick
}

// The use state is the held model's: put away (state 4) and drawn again
// (the draw builds the model with state 0), the gun goes through its first
// tick and the fire pose again and fires.
TEST(DodirudidFlow, PutAwayAndDrawnAgainItStartsOver) {
    DfRig r;
    const HeldItem drawn = *r.hero.held_item;
    r.hero.held_item->layer.anim.target_sequence = 2;
    r.run();
    ASSERT_EQ(r.mode(), 4u);
    r.hero.held_item = drawn;
    r.mode() = 0;
    r.hero.held_item->layer.anim = {};
    r.dd().light_slot = 7;
    r.run();
    EXPECT_EQ(r.mode(), 1u);
    EXPECT_EQ(r.dd().light_slot, 0xffffffffu);
    r.hero.held_item->layer.anim.current_sequence = 1;
    r.run();
    EXPECT_EQ(r.mode(), 2u);
    r.hold(true);
    r.run();
    EXPECT_EQ(r.mode(), 3u);
    r.run();
    EXPECT_FALSE(r.fx().flames.empty());
}

TEST(DodirudidFlow, TheFireGatesOfTheReadyTick) {
    struct Case {
        const char* name;
        bool button, fresh;
        uint8_t board_lock;
        int32_t ammo;
        uint32_t mode;
        size_t clicks;
        size_t lights;
    };
    const Case cases[] = {
        {"held", true, false, 0, 40, 3, 0, 1},
        {"pressed", true, true, 0, 40, 3, 0, 1},
        {"board locked", true, true, 1, 40, 2, 0, 0},
        {"empty, held", true, false, 0, 0, 2, 0, 0},
        {"empty, pressed", true, true, 0, 0, 2, 1, 0},
        {"empty, pressed, locked", true, true, 1, 0, 2, 1, 0},
        {"let go", false, false, 0, 40, 2, 0, 0},
    };
    for (const Case& c : cases) {
        DfRig r;
        r.hero.equipment.aim.board_lock = c.board_lock;
        r.hero.item_counts[kDodirudidItem] = c.ammo;
        r.pad.buttons = c.button ? pad::kCircle : 0;
        r.pad.pressed = c.fresh ? pad::kCircle : 0;
        r.run();
        EXPECT_EQ(r.mode(), c.mode) << c.name;
        EXPECT_EQ(r.hero.equipment.trigger_sounds.size(), c.clicks) << c.name;
        EXPECT_EQ(r.svc.lights.size(), c.lights) << c.name;
        EXPECT_EQ(r.hero.equipment.dodirudid_use.hold_pose_request, c.mode == 3 ? 1 : 0) << c.name;
        EXPECT_EQ(r.dd().fire_hold, c.mode == 3 ? 10 : 0) << c.name;
        // The flame moby is taken on every ready tick it is missing.
        EXPECT_EQ(r.dd().flame_moby_present, 1u) << c.name;
        EXPECT_TRUE(r.fx().flames.empty()) << c.name;
    }
}

TEST(DodirudidFlow, APressBurnsTenTicksAndRunningDryStopsWithAClick) {
    {
        DfRig r;
        r.hold(true);
        r.run();  // ready -> firing
        r.hold(false);
        int firing = 0;
        while (r.mode() == 3 && firing < 40) {
            r.run();
            ++firing;
            EXPECT_EQ(r.fx().flames.size(), 4u);
        }
        EXPECT_EQ(firing, 10);
        EXPECT_EQ(r.mode(), 2u);
        EXPECT_EQ(r.hero.equipment.dodirudid_use.hold_pose_request, 0);
        const std::vector<GadgetSoundCommand>& q = r.hero.equipment.gadget_sound_queue;
        ASSERT_EQ(q.size(), 11u);
        for (size_t k = 0; k < 10; ++k) EXPECT_EQ(q[k], (GadgetSoundCommand{5, 0, 1, 4, 0, 0, 0})) << k;
        EXPECT_EQ(q[10], (GadgetSoundCommand{6, 0, 0, 0, 0, 0, 0}));
        EXPECT_TRUE(r.hero.equipment.trigger_sounds.empty());
        // Frames 11..20 held the multiple of 10 once.
        EXPECT_EQ(r.hero.item_counts[kDodirudidItem], 39);
        EXPECT_EQ(r.hero.equipment.shots[kDodirudidItem], 1);
    }
    {
        // Two units left, fire held: the unit of frame 20 goes, then that of
        // frame 30, and that tick ends the firing with a click.
        DfRig r;
        r.hero.item_counts[kDodirudidItem] = 2;
        r.hold(true);
        r.run();
        r.pad.pressed = 0;
        int32_t last = 0;
        while (r.mode() == 3 && r.frame < 80) {
            last = r.frame;
            r.run();
        }
        EXPECT_EQ(last, 30);
        EXPECT_EQ(r.hero.item_counts[kDodirudidItem], 0);
        EXPECT_EQ(r.hero.equipment.trigger_sounds, std::vector<int32_t>{0});
    }
}

// The tick's frame decides the slot fill (multiples of 4) and the spent
// unit (multiples of 10); frame 0 is a multiple of both.
TEST(DodirudidFlow, FrameZeroFillsASlotAndSpendsAUnit) {
    struct Case {
        int32_t frame;
        size_t filled;
        int32_t spent;
    };
    const Case cases[] = {{0, 1, 1}, {4, 1, 0}, {10, 0, 1}, {3, 0, 0}, {20, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        DfRig r;
        r.frame = c.frame - 1;
        r.hold(true);
        r.run();  // ready -> firing
        ASSERT_EQ(r.mode(), 3u);
        r.run();
        ASSERT_EQ(r.fx().flames.size(), 4u);
        const auto& slots = r.dd().flame_slots;
        EXPECT_EQ(static_cast<size_t>(std::count_if(slots.begin(), slots.end(),
                                                    [](const FlameSlot& s) { return s.state == 1; })),
                  c.filled);
        EXPECT_EQ(40 - r.hero.item_counts[kDodirudidItem], c.spent);
    }
}

TEST(DodirudidFlow, TheLevelProbeGivesTheReach) {
    struct Case {
        const char* name;
        std::optional<float> wall_x;
        uint8_t gold;
        bool first_person;
        float reach;
        size_t flames;
    };
    // The muzzle is the held model's place, x = 10.5; the body centre x = 10.
    // In the first-person view the flame leaves a unit below the camera
    // along its first row (+y), so a wall across x is never met.
    const Case cases[] = {
        {"open", std::nullopt, 0, false, 12.0f, 4},
        {"open, gold", std::nullopt, 1, false, 16.0f, 4},
        {"wall 2 ahead", 12.5f, 0, false, 1.25f, 3},
        {"wall just past the probe's end", 23.255f, 0, false, 12.0f, 4},
        {"wall between body and muzzle", 10.25f, 0, false, 0.0f, 3},
        {"first person, open", 12.5f, 0, true, 12.0f, 3},
    };
    for (const Case& c : cases) {
        DfRig r;
        r.wall_x = c.wall_x;
        r.hero.equipment.aim.item_upgrade[kDodirudidItem] = c.gold;
        if (c.first_person) {
            r.hero.state = 1;
            r.hero.equipment.aim.cinematic_aim = 1;
        }
        r.hold(true);
        r.run();
        r.run();
        ASSERT_EQ(r.fx().flames.size(), c.flames) << c.name;
        for (const DodirudidFlame& f : r.fx().flames) EXPECT_NEAR(f.reach, c.reach, 1e-5f) << c.name;
        // The first probe runs from the body centre to the muzzle.
        ASSERT_FALSE(r.svc.probes.empty());
        EXPECT_EQ(r.svc.probes[0].from.x, rf(10)) << c.name;
        const Ps2Vec start = c.first_person ? Ps2Vec{rf(10), rf(20), rf(32), {}} : Ps2Vec{rf(10.5f), rf(20), rf(31), {}};
        EXPECT_EQ(r.svc.probes[0].to, start) << c.name;
        ASSERT_EQ(r.svc.probes.size(), c.reach == 0.0f ? 1u : 2u) << c.name;
        if (c.reach != 0.0f) {
            const float along = (c.gold ? 16.0f : 12.0f) + 0.75f;
            const Ps2Vec end = c.first_person ? Ps2Vec{rf(10), rf(20 + along), rf(32), {}}
                                              : Ps2Vec{rf(10.5f + along), rf(20), rf(31), {}};
            EXPECT_EQ(r.svc.probes[1].to, end) << c.name;
        }
        // The muzzle's two spheres and the damage of the gold weapon.
        size_t spheres = 0;
        for (const RecordingGameServices::Query& q : r.svc.queries)
            if (q.kind == 'o' && q.radius == rf(0.42f)) {
                ++spheres;
                EXPECT_EQ(q.hit.strength, rf(1.0f + c.gold)) << c.name;
            }
        EXPECT_EQ(spheres, 2u) << c.name;
    }
}

// A first-person flame leaves from before the camera only when the tick
// carries the camera with its third row; without either it leaves from the
// muzzle along the aim, still as a first-person flame of three.
TEST(DodirudidFlow, AFirstPersonFlameWithoutTheCameraLeavesFromTheMuzzle) {
    struct Case {
        const char* what;
        bool camera, row_c;
        Ps2Vec start, end;
    };
    const Ps2Vec eye_start{rf(10), rf(20), rf(32), {}}, eye_end{rf(10), rf(32.75f), rf(32), {}};
    const Ps2Vec muzzle{rf(10.5f), rf(20), rf(31), {}}, muzzle_end{rf(23.25f), rf(20), rf(31), {}};
    const Case cases[] = {
        {"camera and third row", true, true, eye_start, eye_end},
        {"camera without the third row", true, false, muzzle, muzzle_end},
        {"third row without the camera", false, true, muzzle, muzzle_end},
        {"no camera", false, false, muzzle, muzzle_end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DfRig r;
        r.hero.state = 1;
        r.hero.equipment.aim.cinematic_aim = 1;
        r.hold(true);
        r.run();
        r.svc.probes.clear();
        ItemTickInfo t = r.info();
        t.env.camera_present = c.camera;
        t.env.camera_row_c_present = c.row_c;
        r.guns.run_handler(kDodirudidItem, r.hero, r.mobys, r.anim, t, r.svc, r.seed);
        ASSERT_EQ(r.svc.probes.size(), 2u);
        EXPECT_EQ(r.svc.probes[0].to, c.start);
        EXPECT_EQ(r.svc.probes[1].from, c.start);
        EXPECT_EQ(r.svc.probes[1].to, c.end);
        ASSERT_EQ(r.fx().flames.size(), 3u);
        EXPECT_NEAR(r.fx().flames[0].reach, 12.0f, 1e-5f);
    }
}

// Every tick's flames, smoke and glows are queued on the hero's effect
// requests behind what was there, in that order, as flame (4), smoke (0)
// and glow (5) requests; a tick that sends nothing queues nothing.
TEST(DodirudidFlow, TheFlamesSmokeAndGlowsGoToTheHerosEffectRequests) {
    DfRig r;
    size_t flames = 0, smoke = 0, glows = 0;
    for (int t = 0; t < 80; ++t) {
        r.hold(t < 40);
        r.hero.effect_requests.assign(1, RippleRingRequest{});
        r.run();
        std::vector<EffectRequest> want(1, RippleRingRequest{});
        for (const DodirudidFlame& x : r.fx().flames) want.emplace_back(x);
        for (const DodirudidSmoke& x : r.fx().smoke) want.emplace_back(x);
        for (const DodirudidGlow& x : r.fx().glows) want.emplace_back(x);
        ASSERT_EQ(r.hero.effect_requests, want) << t;
        for (size_t i = 1; i < want.size(); ++i) {
            const uint32_t kind = want[i].kind;
            EXPECT_TRUE(kind == 4 || kind == 0 || kind == 5) << t;
        }
        flames += r.fx().flames.size();
        smoke += r.fx().smoke.size();
        glows += r.fx().glows.size();
    }
    EXPECT_GT(flames, 100u);
    EXPECT_GT(smoke, 0u);
    EXPECT_GT(glows, 0u);
    // Without a held model nothing is queued.
    r.hero.effect_requests.clear();
    r.hero.held_item.reset();
    r.run();
    EXPECT_TRUE(r.hero.effect_requests.empty());
}

TEST(DodirudidFlow, TheFlameMobyIsSetUpFollowsTheMuzzleAndGoesWhenPutAway) {
    DfRig r;
    r.svc.refused = {kDodirudidFlameClass};
    r.run();
    EXPECT_EQ(r.dd().flame_moby_present, 0u);
    r.svc.refused.clear();
    r.hero.equipment.held_frames = 0x12345;
    r.run();
    ASSERT_EQ(r.svc.spawned_classes(), (std::vector<uint16_t>{kDodirudidFlameClass, kDodirudidFlameClass}));
    ASSERT_EQ(r.dd().flame_moby_present, 1u);
    const MobyRecord& m = r.mobys[r.dd().flame_moby];
    EXPECT_EQ(m.flags, 0x0304);
    EXPECT_EQ(m.spawn_mark, 0x00ff);
    EXPECT_EQ(m.alpha, 0x50);
    EXPECT_EQ(m.activation_distance, 0xff);
    EXPECT_EQ(m.always_active, 1);
    EXPECT_EQ(m.state, 0);
    ASSERT_EQ(m.pvars.size(), 16u);
    EXPECT_EQ(m.pvars[12] | m.pvars[13] << 8 | m.pvars[14] << 16 | uint32_t{m.pvars[15]} << 24,
              rf(0.5f).bits);
    EXPECT_EQ(m.pvars[8], 2);  // the use mode
    EXPECT_EQ(m.pvars[9], 0);
    EXPECT_EQ(m.pvars[10] | m.pvars[11] << 8, 0x7fff);  // the held ticks, clamped
    EXPECT_EQ(m.position.x, rf(10.5f));
    EXPECT_EQ(m.matrix[0], rf(1));
    // Turned a quarter about z on its own, the rows follow the held model's.
    r.mobys[r.dd().flame_moby].rotation.z = rf(1.5707964f);
    r.hero.held_item->held_item_position = {rf(11), rf(21), rf(32)};
    r.hero.equipment.aim.cinematic_aim = 1;
    r.run();
    const MobyRecord& t = r.mobys[r.dd().flame_moby];
    EXPECT_EQ(t.position.y, rf(21));
    EXPECT_NEAR(t.matrix[1].to_host(), 1.0f, 1e-6f);
    EXPECT_NEAR(t.matrix[4].to_host(), -1.0f, 1e-6f);
    EXPECT_EQ(t.pvars[9], 1);
    // Fire, then the put-away sequence: use mode 4, the moby and light go,
    // the loop stops only if it plays.
    r.hold(true);
    r.run();
    r.run();
    ASSERT_EQ(r.mode(), 3u);
    for (int k = 0; k < 12; ++k) r.run();
    r.hero.equipment.gadget_loops[0].active = 1;
    const uint64_t row = r.dd().flame_moby;
    r.hero.held_item->layer.anim.target_sequence = 2;
    const size_t queued = r.hero.equipment.gadget_sound_queue.size();
    r.run();
    EXPECT_EQ(r.mode(), 4u);
    EXPECT_EQ(r.svc.despawned_rows(), std::vector<uint64_t>{row});
    EXPECT_EQ(r.dd().flame_moby_present, 0u);
    EXPECT_EQ(r.dd().light_slot, 0xffffffffu);
    EXPECT_EQ(r.svc.freed().size(), 1u);
    EXPECT_EQ(r.hero.equipment.gadget_sound_queue.size(), queued + 1);
    for (const FlameSlot& s : r.dd().flame_slots) EXPECT_EQ(s.state, 2);
    EXPECT_TRUE(r.fx().flames.empty());
}

TEST(DodirudidFlow, TheFlameMobysSetUpTakesTheRowsAndPointAsGiven) {
    MobyRecord m;
    m.rotation = {rf(0.5f), rf(1), rf(2), {}};
    m.state = 7;
    m.pvars = {9, 8, 7};
    m.matrix.fill(rf(-9));
    const Ps2Mat34 rows = {Ps2Vec{rf(1), rf(2), rf(3), rf(4)}, Ps2Vec{rf(5), rf(6), rf(7), rf(8)},
                           Ps2Vec{rf(9), rf(10), rf(11), rf(12)}};
    pyro_flame_init(m, rows, {rf(13), rf(14), rf(15), rf(16)});
    const std::array<float, 12> want = {1, 2, 3, 0, 5, 6, 7, 0, 9, 10, 11, 0};
    for (size_t k = 0; k < 12; ++k) EXPECT_EQ(m.matrix[k], rf(want[k])) << k;
    EXPECT_EQ(m.matrix[12], rf(-9));  // the fourth row is not the setup's
    EXPECT_EQ(m.position, (Ps2Vec{rf(13), rf(14), rf(15), {}}));
    EXPECT_EQ(m.rotation, Ps2Vec{});
    EXPECT_EQ(m.state, 0);
    EXPECT_EQ(m.pvars, (std::vector<uint8_t>{9, 8, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(DodirudidFlow, DrawingAnotherItemPutsTheFlameOut) {
    // Held, the dispatch leaves it; another item in hand, it goes out once.
    for (const uint32_t held : {kDodirudidItem, kRoridevItem}) {
        DfRig r;
        r.run();
        r.hold(true);
        r.run();
        ASSERT_NE(r.dd().light_slot, 0xffffffffu);
        r.hero.held_item_id = held;
        r.frame = 0;  // the level's first tick
        items_update(r.hero, r.selection, r.mobys, r.anim, r.seed, r.tick(), r.svc, r.handlers);
        items_update(r.hero, r.selection, r.mobys, r.anim, r.seed, r.tick(), r.svc, r.handlers);
        const bool out = held != kDodirudidItem;
        std::vector<uint64_t> despawn_frames;
        for (const auto& [row, at] : r.svc.despawns) despawn_frames.push_back(at);
        EXPECT_EQ(despawn_frames, out ? std::vector<uint64_t>{0} : std::vector<uint64_t>{}) << held;
        EXPECT_EQ(r.dd().flame_moby_present, out ? 0u : 1u) << held;
        EXPECT_EQ(r.svc.freed().size(), out ? 1u : 0u) << held;
    }
}

// Ready on tick 0, fire held ticks 1..40 and 70..75 (a short burst), the
// put-away asked on tick 150; gold on the second row.
struct DfRun {
    std::unique_ptr<DfRig> rig;
};

DfRun df_build(uint8_t gold) {
    DfRun b{std::make_unique<DfRig>()};
    b.rig->hero.equipment.aim.item_upgrade[kDodirudidItem] = gold;
    b.rig->wall_x = 19.0f;
    return b;
}

void df_tick(DfRun& b, uint64_t t) {
    DfRig& r = *b.rig;
    r.hold((t >= 1 && t <= 40) || (t >= 70 && t <= 75));
    if (t == 150) r.hero.held_item->layer.anim.target_sequence = 2;
    r.run();
}

void df_digest(Digest& d, const DfRun& b) {
    const DfRig& r = *b.rig;
    const HeroEquipment& e = r.hero.equipment;
    const DodirudidState& s = e.dodirudid;
    d.add(uint32_t{r.mode()}, r.seed, s.flame_moby_present, s.flame_moby, s.light_slot, s.fire_hold, s.smoke_timer,
          s.use_ticks, e.dodirudid_use.bursts, e.dodirudid_use.hold_pose_request, r.hero.item_counts[kDodirudidItem],
          e.shots[kDodirudidItem], e.gadget_sound_queue.size(), e.trigger_sounds.size(), e.hero_requests.size(),
          r.svc.queries.size(), r.svc.despawns.size());
    for (const FlameSlot& f : s.flame_slots) d.add(f.position, f.velocity, f.travel, f.size, f.life, f.state);
    for (const DodirudidFlame& f : r.fx().flames) d.add(f.flags, f.reach, f.params.size, f.position, f.velocity);
    for (const DodirudidSmoke& f : r.fx().smoke) d.add(f.gold_flag, f.position, f.velocity, f.size);
    for (const DodirudidGlow& g : r.fx().glows) d.add(g.seed_word, g.position, g.colour_a, g.colour_b);
    for (const EffectSlot& l : r.svc.lights) d.add(l.in_use, l.payload);
}

const GoldenDigests kDfGoldens[] = {
    {"DodirudidFlow.Run", 180, 0x04304167e2595dcb,
     {0x27c444bcbd994e7a, 0x7be41d08fbed2042, 0x27c2704ed4a2b29a, 0xeabd55ad4457ccd9}},
    {"DodirudidFlow.GoldRun", 180, 0xb0f6c1183359c5f8,
     {0x27c444bcbd994e7a, 0x157669794bf5985a, 0x42533e6236c70f5f, 0x2f0e829eea23626a}},
};

TEST(DodirudidFlow, AHeldBurstAShortOneAndThePutAwayArePinned) {
    for (const uint8_t gold : {0, 1}) {
        const auto build = [gold] { return df_build(gold); };
        EXPECT_TRUE(runs_repeatably(build, df_tick, df_digest, 180));
        const std::vector<uint64_t> digests = run_headless(build, df_tick, df_digest, 180);
        EXPECT_TRUE(matches_golden(kDfGoldens, gold ? "DodirudidFlow.GoldRun" : "DodirudidFlow.Run", digests));
        DfRun b = df_build(gold);
        size_t flames = 0, glows = 0;
        for (uint64_t t = 0; t < 180; ++t) {
            df_tick(b, t);
            flames += b.rig->fx().flames.size();
            glows += b.rig->fx().glows.size();
        }
        const DfRig& r = *b.rig;
        // Firing 40 ticks and 10 (the short press burns on): 50 ticks of
        // four flames, the wall 8.5 ahead of the muzzle leaving 7.75 of reach.
        EXPECT_EQ(flames, 50u * 4u);
        EXPECT_GT(glows, 0u);
        EXPECT_EQ(r.mode(), 4u);
        EXPECT_EQ(r.hero.equipment.dodirudid_use.bursts, 1);
        EXPECT_EQ(r.hero.item_counts[kDodirudidItem], 40 - 5);
        EXPECT_EQ(r.svc.despawns.size(), 1u);
        EXPECT_EQ(r.hero.equipment.trigger_sounds.size(), 0u);
    }
}

}  // namespace
}  // namespace qz::game::test
