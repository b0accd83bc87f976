// The rocket salvo launcher: its homing target pick (the gates, the score,
// the exclusions), the random re-target of a salvo rocket from whole seeds,
// and the handler as its row runs it: the draw, the lock and its reticle,
// the fire gates, seven rockets 9 ticks apart from the barrels in turn,
// their targets, the rest, and a pinned headless run.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/src/hero/zevi/zevi.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/item_rig.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game::test {
namespace {

constexpr uint16_t kZtTargetClass = 500;
constexpr uint16_t kZtGunClass = 223;

void zt_put_f32(std::vector<uint8_t>& b, size_t at, float v) {
    const uint32_t bits = Ps2Float::from_host(v).bits;
    for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(bits >> (8 * i));
}

// A homing target at (x, y, z): its target block at byte 8 holds the life
// first and the aim height at byte 16.
MobyRecord zt_target(float x, float y, float z, float life = 1.0f, float height = 0.5f) {
    MobyRecord m;
    m.state = 1;
    m.class_id = kZtTargetClass;
    m.flags = 0x20 | 0x1000;
    m.always_active = 1;
    m.lock_allowed = 1;
    m.target_active = 1;
    m.position = {rf(x), rf(y), rf(z), {}};
    m.pvars.assign(40, 0);
    m.pvars[0] = 8;
    zt_put_f32(m.pvars, 8, life);
    zt_put_f32(m.pvars, 24, height);
    return m;
}

const std::vector<TargetClassEntry> kZtClasses = {{kZtTargetClass, 1, 5}};

HomingPick zt_pick(const MobyArray& mobys, std::span<const uint64_t> rows, const ZeviSalvo* exclusions = nullptr,
                   float pitch = 0.0f, std::span<const TargetClassEntry> classes = kZtClasses) {
    return homing_target_pick(mobys, rows, 1.6981616f, 1.6981616f, 80.0f, {0, 0, 0}, 0.0f, pitch, exclusions, classes,
                              nullptr);
}

TEST(ZeviPick, EachGateKeepsATargetOut) {
    struct Row {
        const char* what;
        std::function<void(MobyRecord&)> change;
        bool found;
    };
    const std::vector<Row> rows = {
        {"a plain target", [](MobyRecord&) {}, true},
        {"not drawn", [](MobyRecord& m) { m.always_active = 0; }, false},
        {"not lock-allowed", [](MobyRecord& m) { m.lock_allowed = 0; }, false},
        {"no target header", [](MobyRecord& m) { m.flags = 0x1000; }, false},
        {"not targetable", [](MobyRecord& m) { m.flags = 0x20; }, false},
        {"block offset 0", [](MobyRecord& m) { m.pvars[0] = 0; }, false},
        {"block past the end", [](MobyRecord& m) { m.pvars.resize(27); }, false},
        {"life below 0", [](MobyRecord& m) { zt_put_f32(m.pvars, 8, -0.5f); }, false},
        {"life exactly 0", [](MobyRecord& m) { zt_put_f32(m.pvars, 8, 0.0f); }, true},
        {"target not active", [](MobyRecord& m) { m.target_active = 2; }, false},
        {"no homing class", [](MobyRecord& m) { m.class_id = 501; }, false},
        {"at the reach", [](MobyRecord& m) { m.position.x = rf(80.0f); }, false},
        {"inside the reach", [](MobyRecord& m) { m.position.x = rf(79.9f); }, true},
        {"high above: only the flat distance counts", [](MobyRecord& m) { m.position = {rf(79.0f), {}, rf(60.0f), {}}; }, true},
        {"behind", [](MobyRecord& m) { m.position = {rf(-10.0f), rf(0.5f), {}, {}}; }, false},
        {"square to the aim", [](MobyRecord& m) { m.position = {{}, rf(10.0f), {}, {}}; }, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        MobyArray mobys;
        mobys.records = {MobyRecord{}, zt_target(10, 0, 0)};
        r.change(mobys.records[1]);
        const std::vector<uint64_t> rows_in = {1, 7};  // 7 is past the table
        const HomingPick p = zt_pick(mobys, rows_in);
        EXPECT_EQ(p.found, r.found);
        if (r.found) {
            EXPECT_EQ(p.moby, 1u);
        }
    }
    // A class entry that is not (1, 5).
    MobyArray mobys;
    mobys.records = {zt_target(10, 0, 0)};
    const std::vector<uint64_t> one = {0};
    for (const TargetClassEntry c : {TargetClassEntry{kZtTargetClass, 0, 5}, TargetClassEntry{kZtTargetClass, 1, 4}})
        EXPECT_FALSE(zt_pick(mobys, one, nullptr, 0.0f, std::vector<TargetClassEntry>{c}).found);
    // Straight below: about 1.57 from a level aim, 2.07 from one pitched up 0.5.
    mobys.records[0].position = {rf(0.01f), {}, rf(-50.0f), {}};
    EXPECT_TRUE(zt_pick(mobys, one).found);
    EXPECT_FALSE(zt_pick(mobys, one, nullptr, 0.5f).found);
    // The pitch is taken to the aim point 0.6 above (its height and 0.1):
    // 10 ahead it lies 0.0599 up, just past the limit from an aim pitched
    // -1.6431 (a point 0.4 up would be inside), and inside from -1.6331.
    mobys.records[0].position = {rf(10.0f), {}, {}, {}};
    EXPECT_FALSE(zt_pick(mobys, one, nullptr, -1.6431f).found);
    EXPECT_TRUE(zt_pick(mobys, one, nullptr, -1.6331f).found);
}

TEST(ZeviPick, ExclusionsSkipLockedEntriesAndIgnoreTheLockAllowedByte) {
    MobyArray mobys;
    mobys.records = {zt_target(10, 0, 0), zt_target(20, 0, 0)};
    mobys.records[0].lock_allowed = 0;
    const std::vector<uint64_t> rows = {0, 1};
    EXPECT_EQ(zt_pick(mobys, rows), (HomingPick{true, 1}));
    ZeviSalvo none{};
    EXPECT_EQ(zt_pick(mobys, rows, &none), (HomingPick{true, 0}));
    ZeviSalvo used{};
    used[3] = {1, 0};
    EXPECT_EQ(zt_pick(mobys, rows, &used), (HomingPick{true, 1}));
    used[3] = {0, 0};  // an entry fired without a lock does not exclude
    EXPECT_EQ(zt_pick(mobys, rows, &used), (HomingPick{true, 0}));
    used[3] = {1, 0};
    used[6] = {1, 1};
    EXPECT_FALSE(zt_pick(mobys, rows, &used).found);
}

TEST(ZeviPick, TheScoreWeighsDistanceByBothAngles) {
    // A near target (5 or less) scores a fifth of its distance; beyond, the
    // distance grows by j^2 n^2 g. With the aim pitched 0.5, a target at
    // (10, 5) scores about 11.66; one straight ahead scores its distance.
    struct Row {
        float ahead_x;
        float pitch;
        uint64_t winner;
    };
    const std::vector<Row> rows = {
        {11.5f, 0.5f, 1},  // straight ahead and nearer than the score
        {11.8f, 0.5f, 0},
        {11.8f, 0.0f, 0},  // the pitch difference is small: (10, 5) scores about 11.19
        {11.1f, 0.0f, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.ahead_x << " pitch " << r.pitch);
        MobyArray mobys;
        mobys.records = {zt_target(10, 5, 0), zt_target(r.ahead_x, 0, 0)};
        const std::vector<uint64_t> rows_in = {0, 1};
        EXPECT_EQ(zt_pick(mobys, rows_in, nullptr, r.pitch).moby, r.winner);
    }
    // Near: 4.9 off to the side beats 5.1 straight ahead.
    MobyArray mobys;
    mobys.records = {zt_target(5.1f, 0, 0), zt_target(0.1f, 4.9f, 0)};
    const std::vector<uint64_t> both = {0, 1};
    EXPECT_EQ(zt_pick(mobys, both).moby, 1u);
    // Equal scores: the first candidate stays.
    mobys.records = {zt_target(12, 0, 0), zt_target(12, 0, 0)};
    EXPECT_EQ(zt_pick(mobys, both).moby, 0u);
}

// The re-target written out: whole seeds, not their 15-bit fields.
std::optional<ZeviSalvoEntry> zt_retarget_model(const ZeviSalvo& salvo, int16_t z, uint32_t& seed) {
    if (z < 1) return std::nullopt;
    seed = seed * 1103515245u + 12345u;
    if ((seed & static_cast<uint32_t>(z + 1)) != 0) return std::nullopt;
    seed = seed * 1103515245u + 12345u;
    return salvo[(seed & 0x7fffffffu) % static_cast<uint32_t>(z)];
}

TEST(ZeviRetarget, WholeSeedsPickAnEarlierEntryWhateverItsFlag) {
    ZeviSalvo salvo{};
    for (size_t i = 0; i < salvo.size(); ++i) salvo[i] = {i % 2, 40 + i};  // even entries unlocked
    size_t taken = 0, refused = 0, unlocked = 0;
    for (int16_t z = -1; z <= 6; ++z)
        for (uint32_t s0 = 0; s0 < 400; ++s0) {
            uint32_t a = s0 * 2654435761u, b = a;
            const std::optional<ZeviSalvoEntry> got = zevi_random_retarget(salvo, z, a);
            const std::optional<ZeviSalvoEntry> want = zt_retarget_model(salvo, z, b);
            ASSERT_EQ(got, want) << "z " << z << " seed " << s0;
            ASSERT_EQ(a, b);
            if (got) {
                ++taken;
                unlocked += got->flag == 0 ? 1 : 0;
            } else if (z >= 1) {
                ++refused;
            }
        }
    EXPECT_GT(taken, 100u);
    EXPECT_GT(refused, 100u);
    EXPECT_GT(unlocked, 0u);
    // Pinned: seed 0 steps to 12345, whose bit 1 is clear (z = 1 takes entry
    // 0) and whose low bits 3 & 12345 = 1 refuse z = 2.
    struct Row {
        uint32_t seed;
        int16_t z;
        std::optional<uint64_t> moby;
        uint32_t seed_after;
    };
    const std::vector<Row> pinned = {
        {0, 0, std::nullopt, 0},
        {0, 1, 40, rand_steps(0, 2)},
        {0, 2, std::nullopt, 12345},  // 12345 & 3 = 1
        {1, 3, std::nullopt, rand_step(1)},
    };
    for (const Row& r : pinned) {
        uint32_t s = r.seed;
        const std::optional<ZeviSalvoEntry> got = zevi_random_retarget(salvo, r.z, s);
        EXPECT_EQ(got ? std::optional<uint64_t>(got->moby) : std::nullopt, r.moby) << r.seed << " " << r.z;
        EXPECT_EQ(s, r.seed_after) << r.seed << " " << r.z;
    }
}

struct ZtRocket {
    int32_t frame;
    uint64_t lock_flag, target;
    uint8_t barrel;
    float yaw, pitch;
    float height;
};

struct ZtRockets final : ZeviRockets {
    std::vector<ZtRocket> fired;
    void spawn(HeroRecord& hero, MobyArray&, const ItemTickInfo& tick, GameServices&, uint32_t&, uint64_t lock_flag,
               uint64_t target, float height, const Ps2Vec&, float yaw, float pitch) override {
        fired.push_back({tick.frame, lock_flag, target, hero.equipment.zevi.barrel, yaw, pitch, height});
    }
};

// The hero at (10, 20, 30) with the launcher ready in his hand (its model
// at (10.5, 20, 31)), aiming along +x; targets go in rows 4 on.
struct ZtRig : ItemRig {
    NoShotSpawns shots;
    SilentGunSounds sounds;
    ZtRockets rockets;
    GunItemHandlers guns{shots, sounds, nullptr, nullptr, &rockets};
    ZtRig() {
        ItemClassRecord gun;
        gun.class_id = kZtGunClass;
        gun.pose = item_class_pose(3, 8);
        auto classes = std::make_shared<std::vector<ItemClassRecord>>(*model.classes);
        classes->push_back(gun);
        model.classes = classes;
        model.slots[kZeviItem] = {0, kZtGunClass, 0};
        hero.position = {rf(10), rf(20), rf(30), {}};
        hero.held_item_id = kZeviItem;
        hero.attack_button_mask = pad::kCircle;
        HeldItem m;
        m.held_item_class = kZtGunClass;
        m.held_item_position = {rf(10.5f), rf(20), rf(31)};
        hero.held_item = m;
        hero.held_item->held_item_mode = 2;
        hero.equipment.aim.aim_vector = {rf(1), rf(0), rf(0)};
        game.categories = {{kZtTargetClass, 5}};
    }
    uint64_t add_target(float x, float y, float z, float life = 1.0f, float height = 0.5f) {
        mobys.records.push_back(zt_target(x, y, z, life, height));
        return mobys.size() - 1;
    }
    ItemTickInfo info() {
        ItemTickInfo t = tick();
        std::vector<uint64_t> rows;
        for (uint64_t i = 4; i < mobys.size(); ++i) rows.push_back(i);
        t.env.target_rows = rows;
        t.env.camera_rows = {Ps2Vec{rf(1), {}, {}, {}}, Ps2Vec{{}, rf(1), {}, {}}, Ps2Vec{{}, {}, rf(1), {}}};
        return t;
    }
    void run() {
        guns.run_handler(kZeviItem, hero, mobys, anim, info(), game, seed);
        pad.pressed = 0;
        ++frame;
    }
    uint8_t& mode() { return hero.held_item->held_item_mode; }
    ZeviState& zv() { return hero.equipment.zevi; }
};

TEST(ZeviFlow, TheFirstTicksDrawTheLauncherAndAskForTheAimState) {
    ZtRig r;
    r.mode() = 0;
    r.hero.equipment.switch_mode = 2;
    r.zv().reticle_timer = 30;
    r.zv().locked = 1;
    r.run();
    EXPECT_EQ(r.mode(), 1);
    EXPECT_EQ(r.hero.equipment.switch_mode, 0);
    EXPECT_EQ(r.zv().reticle_timer, 0);
    EXPECT_EQ(r.zv().locked, 0u);
    r.run();
    EXPECT_EQ(r.mode(), 1);  // the draw has not finished
    r.hero.held_item->layer.anim.advance_flags = 1;  // a frame boundary only
    r.run();
    EXPECT_EQ(r.mode(), 1);
    r.hero.held_item->layer.anim.advance_flags = 2;
    r.run();
    EXPECT_EQ(r.mode(), 2);
    r.hero.state = 1;
    r.run();
    EXPECT_EQ(r.hero.state_request, 1u);
    EXPECT_EQ(r.hero.state_request_state, 30u);
}

TEST(ZeviFlow, APressFiresSevenRocketsNineTicksApartThenRests) {
    ZtRig r;
    r.zv().barrel = 5;
    r.press(pad::kCircle);
    r.run();  // frame 10
    EXPECT_EQ(r.mode(), 4);
    EXPECT_EQ(r.hero.equipment.switch_mode, 2);
    EXPECT_EQ(r.hero.item_pose_begin_request, 1);
    int32_t back_to_ready = -1;
    for (int i = 0; i < 130 && back_to_ready < 0; ++i) {
        const int32_t f = r.frame;
        r.run();
        if (r.mode() == 2) back_to_ready = f;
    }
    ASSERT_EQ(r.rockets.fired.size(), 7u);
    const std::vector<uint8_t> barrels = {6, 7, 8, 0, 1, 2, 3};
    for (size_t k = 0; k < 7; ++k) {
        EXPECT_EQ(r.rockets.fired[k].frame, 11 + 9 * static_cast<int32_t>(k));
        EXPECT_EQ(r.rockets.fired[k].barrel, barrels[k]);
        EXPECT_EQ(r.rockets.fired[k].lock_flag, 0u);  // nothing to home on
        EXPECT_FLOAT_EQ(r.rockets.fired[k].yaw, 0.0f);
        EXPECT_FLOAT_EQ(r.rockets.fired[k].pitch, -0.0f);
    }
    // The rest: 60 ticks from the seventh rocket (frame 65).
    EXPECT_EQ(back_to_ready, 65 + 60);
    EXPECT_EQ(r.zv().rockets_fired, 0);
    EXPECT_EQ(r.hero.equipment.switch_mode, 0);
    EXPECT_EQ(r.hero.item_pose_begin_request, 0);
    // The reticle waits out its 60 ticks in the ready state.
    EXPECT_EQ(r.zv().reticle_timer, 60);
}

TEST(ZeviFlow, RocketsFlyAlongTheAimAndTheHerosMotion) {
    // Outside the aim state: the aim vector plus 3 x (velocity + the tick's
    // displacement); in it, the camera's first row.
    struct Row {
        uint32_t state;
        std::array<float, 3> aim, velocity, shift;
        float yaw, pitch;
    };
    const float q = 0.7853982f;  // 45 degrees
    const std::vector<Row> rows = {
        {0, {1, 1, 0}, {0, 0, 0}, {0, 0, 0}, q, -0.0f},
        {0, {1, 0, 0}, {0, 0.2f, 0}, {0, 0.1333333f, 0}, q, -0.0f},
        {0, {1, 0, 0}, {0, 0, 0}, {0, 0, 1.0f / 3.0f}, 0.0f, -q},
        {0, {1, 0, 1}, {0, 0, 0}, {0, 0, 0}, 0.0f, -q},  // the aim's own height lifts it
        {0, {0, 1, 0}, {0.2f, 0, 0}, {0.1333333f, 0, 0}, q, -0.0f},
        {0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0.0f, -0.0f},  // no direction: both angles 0
        {0, {-0.0f, -0.0f, -0.0f}, {-0.0f, -0.0f, -0.0f}, {-0.0f, -0.0f, -0.0f}, 0.0f, -0.0f},  // nor of zeros' signs
        {30, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}, 0.0f, -0.0f},  // the camera looks along +x
    };
    for (const Row& w : rows) {
        ZtRig r;
        r.hero.state = w.state;
        r.hero.equipment.aim.aim_vector = {rf(w.aim[0]), rf(w.aim[1]), rf(w.aim[2])};
        r.hero.velocity = {rf(w.velocity[0]), rf(w.velocity[1]), rf(w.velocity[2]), {}};
        r.hero.frame_displacement = {rf(w.shift[0]), rf(w.shift[1]), rf(w.shift[2]), {}};
        r.mode() = 4;
        r.run();
        ASSERT_EQ(r.rockets.fired.size(), 1u);
        EXPECT_NEAR(r.rockets.fired[0].yaw, w.yaw, 1e-6f) << w.state;
        EXPECT_NEAR(r.rockets.fired[0].pitch, w.pitch, 1e-6f) << w.state;
    }
}

TEST(ZeviFlow, TheLockSearchAimsAlongTheCamera) {
    // A nearer target along +x, and one along +y: a camera looking along +x
    // locks the first; one looking along +y and up (0.6435) the second.
    struct Row {
        Ps2Vec row_a;
        size_t winner;
    };
    const std::vector<Row> rows = {{Ps2Vec{rf(1), {}, {}, {}}, 0}, {Ps2Vec{{}, rf(0.8f), rf(0.6f), {}}, 1}};
    for (const Row& w : rows) {
        ZtRig r;
        const std::vector<uint64_t> t = {r.add_target(25.5f, 20, 31), r.add_target(10.5f, 40, 31)};
        ItemTickInfo info = r.info();
        info.env.camera_rows[0] = w.row_a;
        r.guns.run_handler(kZeviItem, r.hero, r.mobys, r.anim, info, r.game, r.seed);
        EXPECT_EQ(r.zv().target, t[w.winner]) << w.winner;
    }
    // The camera's elevation from its whole first row: looking up 0.927
    // (0.6 ahead, 0.8 up), a target 15 ahead and 9.4 below its aim point's
    // height lies 1.49 away in pitch, inside the limit.
    ZtRig r;
    const uint64_t low = r.add_target(25.5f, 20, 21);
    ItemTickInfo info = r.info();
    info.env.camera_rows[0] = Ps2Vec{rf(0.6f), {}, rf(0.8f), {}};
    r.guns.run_handler(kZeviItem, r.hero, r.mobys, r.anim, info, r.game, r.seed);
    EXPECT_EQ(r.zv().locked, 1u);
    EXPECT_EQ(r.zv().target, low);
}

// Without the camera the lock search aims along yaw 0 and pitch 0, a salvo
// rocket in the aim state flies along the hero's aim vector, and the
// re-target search after it looks along yaw 0 and pitch 0 as well.
TEST(ZeviFlow, WithoutTheCameraTheSearchesLookAheadAndTheRocketsFollowTheAim) {
    struct Case {
        const char* what;
        bool camera;
        size_t locked;     // which of the two lock candidates is taken
        float yaw, pitch;  // of the rocket
        size_t retarget;   // which of the two salvo candidates is taken
    };
    // The camera looks along +y and up (0.8, 0.6); the aim vector is -x.
    const Case cases[] = {
        {"with the camera", true, 1, 1.5707964f, -0.6435011f, 1},
        {"without the camera", false, 0, 3.1415927f, -0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Ps2Vec row_a{{}, rf(0.8f), rf(0.6f), {}};
        {
            ZtRig r;
            const std::vector<uint64_t> t = {r.add_target(25.5f, 20, 31), r.add_target(10.5f, 40, 31)};
            ItemTickInfo info = r.info();
            info.env.camera_rows[0] = row_a;
            info.env.camera_present = c.camera;
            r.guns.run_handler(kZeviItem, r.hero, r.mobys, r.anim, info, r.game, r.seed);
            EXPECT_EQ(r.zv().locked, 1u);
            EXPECT_EQ(r.zv().target, t[c.locked]);
        }
        // A rocket in the aim state, then the search for the next one from
        // the model at (10.5, 20, 31): 20 along +x or 22 along +y, both
        // aimed at the model's height. Along the camera the +x one scores
        // about 40; ahead it scores 20 against 22.
        ZtRig r;
        const std::vector<uint64_t> t = {r.add_target(30.5f, 20, 30.4f), r.add_target(10.5f, 42, 30.4f)};
        r.hero.state = 30;
        r.hero.equipment.aim.aim_vector = {rf(-1), {}, {}};
        r.mode() = 4;
        r.zv().fire_timer = 1;
        ItemTickInfo info = r.info();
        info.env.camera_rows[0] = row_a;
        info.env.camera_present = c.camera;
        r.guns.run_handler(kZeviItem, r.hero, r.mobys, r.anim, info, r.game, r.seed);
        ASSERT_EQ(r.rockets.fired.size(), 1u);
        EXPECT_NEAR(r.rockets.fired[0].yaw, c.yaw, 1e-6f);
        EXPECT_NEAR(r.rockets.fired[0].pitch, c.pitch, 1e-6f);
        EXPECT_EQ(r.zv().locked, 1u);
        EXPECT_EQ(r.zv().target, t[c.retarget]);
    }
}

TEST(ZeviFlow, ALockedIndexPastTheTableIsDropped) {
    ZtRig r;
    r.zv().locked = 1;
    r.zv().target = r.mobys.size();
    r.zv().lock_timer = 5;
    r.run();
    EXPECT_EQ(r.zv().locked, 0u);
    EXPECT_EQ(r.zv().lock_timer, 20);  // the search's result taken
}

TEST(ZeviFlow, TheFireGates) {
    struct Row {
        const char* what;
        uint8_t limited;
        int32_t ammo;
        uint8_t board_lock;
        bool pressed;
        bool fires;
        int32_t ammo_after;
    };
    const std::vector<Row> rows = {
        {"a press", 0, 0, 0, true, true, 0},
        {"held, not pressed", 0, 0, 0, false, false, 0},
        {"the board lock", 0, 0, 1, true, false, 0},
        {"ammunition spent", 1, 3, 0, true, true, 2},
        {"empty", 1, 0, 0, true, false, 0},
    };
    for (const Row& w : rows) {
        SCOPED_TRACE(w.what);
        ZtRig r;
        r.hero.equipment.ammo_limited[kZeviItem] = w.limited;
        r.hero.item_counts[kZeviItem] = w.ammo;
        r.hero.equipment.aim.board_lock = w.board_lock;
        r.pad.buttons = pad::kCircle;
        if (w.pressed) r.press(pad::kCircle);
        r.run();
        EXPECT_EQ(r.mode(), w.fires ? 4 : 2);
        EXPECT_EQ(r.hero.item_counts[kZeviItem], w.ammo_after);
        EXPECT_EQ(r.hero.equipment.shots[kZeviItem], w.ammo_after < w.ammo ? 1 : 0);
    }
}

TEST(ZeviFlow, TheLockAndItsReticle) {
    ZtRig r;
    const uint64_t near = r.add_target(30, 24, 30);
    r.add_target(50, 20, 30);
    r.run();
    EXPECT_EQ(r.zv().locked, 1u);
    EXPECT_EQ(r.zv().target, near);
    EXPECT_EQ(r.zv().lock_timer, 20);
    EXPECT_FLOAT_EQ(r.zv().target_height, 0.5f);
    ASSERT_EQ(r.hero.hit_list.size(), 1u);
    const HitListEntry& e = r.hero.hit_list[0];
    EXPECT_EQ(e.kind, 1u);
    EXPECT_EQ(e.marker, 35u);
    EXPECT_EQ(e.colour, 0xFF0FFF0Fu);
    EXPECT_FLOAT_EQ(e.point[0].to_host(), 30.0f);
    EXPECT_FLOAT_EQ(e.point[1].to_host(), 24.0f);
    EXPECT_FLOAT_EQ(e.point[2].to_host(), 30.6f);
    const float d = std::sqrt(19.5f * 19.5f + 4.0f * 4.0f + 0.4f * 0.4f);  // from the model at (10.5, 20, 31)
    EXPECT_NEAR(e.scale.to_host(), std::fabs(0.9f - 0.65f * d / 150.0f), 1e-6f);
    // The lock holds while the target lives. A despawned one is dropped: the
    // search may take it again while its target block stays active, but its
    // reticle drops it; once inactive the search takes the next.
    r.run();
    EXPECT_EQ(r.zv().target, near);
    EXPECT_EQ(r.zv().lock_timer, 19);
    r.mobys[near].state = moby_state::kRemoved;
    r.run();
    EXPECT_EQ(r.zv().locked, 0u);
    r.mobys[near].target_active = 0;
    r.run();
    EXPECT_EQ(r.zv().locked, 1u);
    EXPECT_EQ(r.zv().target, near + 1);
    // Empty: no reticle, the lock still kept.
    r.hero.hit_list.clear();
    r.hero.equipment.ammo_limited[kZeviItem] = 1;
    r.hero.item_counts[kZeviItem] = 0;
    r.run();
    EXPECT_TRUE(r.hero.hit_list.empty());
    EXPECT_EQ(r.zv().locked, 1u);
}

TEST(ZeviFlow, SalvoRocketsTakeTargetsNotYetUsed) {
    ZtRig r;
    const uint64_t a = r.add_target(30, 20, 30, 2.0f);  // takes two rockets
    const uint64_t b = r.add_target(40, 20, 30, 1.0f, 1.25f);
    const uint64_t c = r.add_target(50, 20, 30, 1.0f, 2.75f);
    r.run();
    ASSERT_EQ(r.zv().target, a);
    r.press(pad::kCircle);
    r.run();
    for (int i = 0; i < 60; ++i) r.run();
    ASSERT_EQ(r.rockets.fired.size(), 7u);
    const std::vector<uint64_t> first = {a, a, b, c};
    const std::vector<float> heights = {0.5f, 0.5f, 1.25f, 2.75f};
    for (size_t k = 0; k < first.size(); ++k) {
        EXPECT_EQ(r.rockets.fired[k].lock_flag, 1u) << k;
        EXPECT_EQ(r.rockets.fired[k].target, first[k]) << k;
        EXPECT_EQ(r.rockets.fired[k].height, heights[k]) << "each rocket aims at its own target's block height " << k;
    }
    // Then every target is used: the random re-target may take an earlier
    // entry or fire without a lock.
    for (size_t k = 4; k < 7; ++k) {
        const ZtRocket& f = r.rockets.fired[k];
        if (f.lock_flag != 0) {
            EXPECT_TRUE(f.target == a || f.target == b || f.target == c) << k;
        }
    }
    const ZeviSalvo& s = r.zv().salvo_targets;
    EXPECT_EQ(s[0], (ZeviSalvoEntry{1, a}));
    EXPECT_EQ(s[1], (ZeviSalvoEntry{1, b}));
    EXPECT_EQ(s[2], (ZeviSalvoEntry{1, c}));
}

TEST(ZeviFlow, ARetargetMayTakeAnUnlockedSalvoEntry) {
    // The salvo so far: entry 0 fired without a lock at moby 3. With the
    // seed chosen so that the re-target takes entry 0, the next rocket
    // flies with that entry's flag 0 and moby 3.
    // Half of all seeds re-target, so one of the first 64 does; a re-target
    // that never fires must fail here, not spin.
    constexpr uint32_t kSeedsTried = 64;
    uint32_t pick = 0;
    for (; pick < kSeedsTried; ++pick) {
        uint32_t s = pick;
        ZeviSalvo probe{};
        probe[0] = {0, 3};
        if (zevi_random_retarget(probe, 1, s)) break;
    }
    ASSERT_LT(pick, kSeedsTried) << "no seed below " << kSeedsTried << " re-targets a one-entry salvo";
    ZtRig r;
    r.mode() = 4;
    r.zv().fire_timer = 1;
    r.zv().target = 3;
    r.zv().locked = 0;
    r.seed = pick;
    r.run();
    ASSERT_EQ(r.rockets.fired.size(), 1u);
    EXPECT_EQ(r.zv().salvo_targets[0], (ZeviSalvoEntry{0, 3}));
    EXPECT_EQ(r.zv().salvo_index, 1);
    EXPECT_EQ(r.zv().locked, 0u);
    EXPECT_EQ(r.zv().target, 3u);
    EXPECT_EQ(r.zv().lock_timer, 20);
    EXPECT_EQ(r.seed, rand_steps(pick, 2));
}

// A salvo at three targets, one of which goes away during it, then a second
// salvo after the rest.
const GoldenDigests kZeviRunGoldens[] = {
    {"ZeviRun.TwoSalvos", 240, 0x1e6bb79b59dc317d,
     {0x84237aafc4f162a3, 0x79f0f97c44c72f6d, 0x7a9fa3c50d20760f, 0x4f384953a142f391, 0xdbe440fd4b6cf9b3}},
};

TEST(ZeviRun, TwoSalvosAreRepeatableAndPinned) {
    const auto build = [] {
        auto r = std::make_unique<ZtRig>();
        r->add_target(30, 20, 30, 2.0f);
        r->add_target(40, 24, 31);
        r->add_target(45, 15, 29);
        r->hero.equipment.ammo_limited[kZeviItem] = 1;
        r->hero.item_counts[kZeviItem] = 5;
        return r;
    };
    const auto tick = [](std::unique_ptr<ZtRig>& r, uint64_t t) {
        if (t == 5 || t == 150) r->press(pad::kCircle);
        if (t == 30) r->mobys[5].state = moby_state::kRemoved;
        r->run();
    };
    const auto digest = [](Digest& d, const std::unique_ptr<ZtRig>& r) {
        digest_fields(d, r->hero.equipment);
        d.add(r->seed, r->hero.hit_list.size(), r->rockets.fired.size());
        for (const ZtRocket& f : r->rockets.fired) d.add(f.frame, f.lock_flag, f.target, f.barrel, f.yaw, f.pitch);
    };
    EXPECT_TRUE(runs_repeatably(build, tick, digest, 240));
    EXPECT_TRUE(matches_golden(kZeviRunGoldens, "ZeviRun.TwoSalvos", run_headless(build, tick, digest, 240)));
    auto r = build();
    for (uint64_t t = 0; t < 240; ++t) tick(r, t);
    EXPECT_EQ(r->rockets.fired.size(), 14u);
    EXPECT_EQ(r->hero.item_counts[kZeviItem], 3);
}

}  // namespace
}  // namespace qz::game::test
