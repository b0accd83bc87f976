// The Dora Dezeri: the use states from drawing to a wind-up, sucking with
// its run-on and the stop, a creature pulled in and slotted, a full cannon,
// the fresh press before a shot, the phase rule, the sweep's draw and its
// handler row; and a headless run pinned to its digests.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/src/hero/suck_vortex/dora_dezeri.hpp"
#include "qz-game/src/hero/guns/shot_spawns.hpp"
#include "qz-game/src/moby_update/creature/capture/capture_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/item_rig.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game::test {
namespace {

constexpr uint16_t kDzCreatureClass = 577;  // capture kind 0

// What the services closures run over besides the rig's table, hero and
// seed: a class set and a game state of their own, the particles and world a
// test gives, at the rig's tick.
struct DzClosureWorld {
    FakeClassProvider classes;
    std::unique_ptr<GameState> state = std::make_unique<GameState>();
    ParticleSystem* particles = nullptr;
    const CollisionWorld* world = nullptr;
    uint64_t frame = 0;
};

uint64_t dz_record_offset() { return capture_profile_of_kind(0, kDzCreatureClass)->record_offset; }

// A creature with a capture record, in front of the muzzle.
MobyRecord dz_creature(float x, float y, float z) {
    MobyRecord m;
    m.state = 1;
    m.flags = 0x1000;
    m.class_id = kDzCreatureClass;
    m.hero_candidate = 1;
    m.activation_distance = 255;
    m.position = {rf(x), rf(y), rf(z), {}};
    m.pvars.assign(dz_record_offset() + capture_field::kSize, 0);
    m.pvars[dz_record_offset() + capture_field::kSlot] = 0xFF;
    m.pvars[dz_record_offset() + capture_field::kSlot + 1] = 0xFF;
    return m;
}

// The hero at (10, 20, 30) facing +x with the Dora Dezeri drawn.
struct DzRig : ItemRig {
    RecordingGameServices dz;
    DzClosureWorld dzw;
    DzRig(const DzRig&) = delete;
    DzRig& operator=(const DzRig&) = delete;
    DzRig() {
        dz.run_rule = [this](const std::function<void(ServicesContext&)>& body) {
            ServicesContext ctx = services_context_new(mobys, hero, seed, dzw.classes, *dzw.state, dzw.frame);
            ctx.particles = dzw.particles;
            ctx.collision_world = dzw.world;
            body(ctx);
        };
        hero.position = {rf(10), rf(20), rf(30), {}};
        hero.held_item_id = kDoraDezeriItem;
        hero.held_item_tag = 2;
        hero.attack_button_mask = pad::kCircle;
        hero.rotation_matrix[0] = {rf(1), {}, {}, {}};
        hero.rotation_matrix[1] = {{}, rf(1), {}, {}};
        hero.rotation_matrix[2] = {{}, {}, rf(1), {}};
        // The aim frame the item-use layers lay out from it.
        hero.equipment.aim.aim_rows = {hero.rotation_matrix[0], hero.rotation_matrix[1], hero.rotation_matrix[2]};
        HeldItem m;
        m.held_item_class = 200;
        m.held_item_position = {rf(10.5f), rf(20), rf(31)};
        m.held_item_rows = {Ps2Vec{rf(1), {}, {}, {}}, Ps2Vec{{}, rf(1), {}, {}}, Ps2Vec{{}, {}, rf(1), {}}};
        hero.held_item = m;
        hero.equipment.held_frames = 30;
        mobys.records.resize(1);
        mobys.records[0].position = {rf(10), rf(20), rf(30), {}};
        mobys.records[0].state = 1;
    }
    std::array<Ps2Float, 3> eye{};
    std::array<Ps2Vec, 3> camera_rows{};
    bool camera = true;
    bool camera_row_c = true;
    void step(bool held) {
        pad.buttons = held ? pad::kCircle : 0;
        dzw.frame = static_cast<uint64_t>(frame);
        ItemTickInfo info = tick();
        info.env.camera_eye = eye;
        info.env.camera_rows = camera_rows;
        info.env.camera_present = camera;
        info.env.camera_row_c_present = camera_row_c;
        suck_cannon_update(hero, mobys, info, dz, seed);
        ++frame;
    }
    HeldEnemyState& held() { return dzw.state->held_enemies; }
    // The use state, kept in the held model.
    uint8_t& mode() { return hero.held_item->held_item_mode; }
};

TEST(DoraDezeri, WindsUpSucksRunsOnAndStops) {
    DzRig r;
    r.step(false);
    EXPECT_EQ(r.mode(), 1u);  // drawn empty: ready
    r.step(true);
    EXPECT_EQ(r.mode(), 2u);
    EXPECT_EQ(r.hero.equipment.tesla_use.weapon_active, 1);
    ASSERT_FALSE(r.hero.equipment.gadget_sound_queue.empty());
    EXPECT_EQ(r.hero.equipment.gadget_sound_queue.back(), (GadgetSoundCommand{5, 0, 2, 4, 4, 0, 0}));
    int wind_up = 0;
    while (r.mode() == 2 && wind_up < 30) {
        r.step(true);
        ++wind_up;
    }
    EXPECT_EQ(wind_up, 10);
    EXPECT_EQ(r.hero.equipment.dora.timer, 20);
    r.step(true);  // sucking: the vortex steps
    EXPECT_EQ(r.mode(), 3u);
    EXPECT_EQ(r.hero.equipment.vortex.valid, 1u);
    EXPECT_EQ(r.hero.equipment.vortex.frame, static_cast<uint64_t>(r.frame - 1));
    EXPECT_EQ(r.held().active, 1u);
    // Released, it runs on until the 20-tick wait (one tick of it spent
    // above) runs out, then stops empty.
    int run_on = 0;
    while (r.mode() == 3 && run_on < 40) {
        r.step(false);
        ++run_on;
    }
    EXPECT_EQ(run_on, 19);
    EXPECT_EQ(r.mode(), 1u);
    EXPECT_EQ(r.hero.equipment.gadget_sound_queue.back(), (GadgetSoundCommand{6, 0, 0, 4, 0, 0, 0}));
    EXPECT_EQ(r.hero.equipment.vortex.reset, 1);
}

// The use state is the held model's: drawn anew in the middle of a wind-up
// (the draw builds the model with state 0), the cannon starts again from
// its first tick and marks the vortex for a rebuild.
TEST(DoraDezeri, DrawnAnewItStartsFromItsFirstTick) {
    DzRig r;
    r.step(false);
    r.step(true);
    ASSERT_EQ(r.mode(), 2u);
    r.hero.equipment.vortex.reset = 0;
    r.hero.equipment.vortex.ring_light[0] = 40;
    r.mode() = 0;
    r.step(true);
    EXPECT_EQ(r.mode(), 1u);
    EXPECT_EQ(r.hero.equipment.vortex.reset, 1);
    EXPECT_EQ(r.hero.equipment.vortex.ring_light[0], 0);
}

TEST(DoraDezeri, WithoutTheServicesNothingRuns) {
    DzRig r;
    RecordingGameServices quiet;
    r.pad.buttons = pad::kCircle;
    suck_cannon_update(r.hero, r.mobys, r.tick(), quiet, r.seed);
    EXPECT_EQ(r.mode(), 0u);
}

TEST(DoraDezeri, PullsACreatureInSightIntoTheFirstSlot) {
    DzRig r;
    r.mobys.records.push_back(dz_creature(14, 20.5f, 31));
    r.mode() = 3;
    r.hero.equipment.dora.timer = 20;
    const uint64_t rec = dz_record_offset();
    r.step(true);
    EXPECT_EQ(r.hero.equipment.dora.pulled, (std::vector<uint64_t>{1}));
    EXPECT_EQ(pvar_read_u16(r.mobys, 1, rec + capture_field::kState), capture_state_value::kPulled);
    // Once the creature's own step has lifted it (progress 1), the cannon draws it in.
    pvar_write_u16(r.mobys, 1, rec + capture_field::kState, capture_state_value::kLifted);
    pvar_write_f32(r.mobys, 1, rec + capture_field::kProgress, rf(1.0f));
    r.step(true);
    EXPECT_EQ(pvar_read_u16(r.mobys, 1, rec + capture_field::kState), capture_state_value::kDrawnIn);
    EXPECT_EQ(pvar_read_u16(r.mobys, 1, rec + capture_field::kSlot), 0);
    EXPECT_EQ(r.held().slots[0], 2);
    EXPECT_EQ(r.held().incoming_count, 1u);
    // Its start distance from the muzzle (10.5, 20, 31).
    EXPECT_NEAR(pvar_read_word(r.mobys, 1, rec + capture_field::kStartDistance).to_host(), std::sqrt(12.5f), 1e-5f);
}

// Aimed by the held model, the pull takes the pitch of the model's rows: a
// creature half a radian up is pulled only then, the hero's own pitch being 0.
TEST(DoraDezeri, AimedByTheHeldModelThePullTakesItsPitch) {
    for (const uint8_t model_aim : {uint8_t{0}, uint8_t{1}}) {
        DzRig r;
        const float c = std::cos(0.5f), s = std::sin(0.5f);
        r.hero.held_item->held_item_rows = {Ps2Vec{rf(c), {}, rf(-s), {}}, Ps2Vec{{}, rf(1), {}, {}},
                                            Ps2Vec{rf(s), {}, rf(c), {}}};
        r.hero.equipment.tesla_use.model_aim = model_aim;
        // From the muzzle (10.5, 20, 31): 4.4 up to the aim point over 8.06.
        r.mobys.records.push_back(dz_creature(17.5f, 20, 35));
        r.mode() = 3;
        r.hero.equipment.dora.timer = 20;
        r.step(true);
        EXPECT_EQ(r.hero.equipment.dora.pulled, model_aim != 0 ? std::vector<uint64_t>{1} : std::vector<uint64_t>{})
            << int(model_aim);
    }
}

// The level between the muzzle and a creature keeps it out: behind the hero
// room's wall (x 120, z 9..17) it is not pulled, before it it is.
TEST(DoraDezeri, TheLevelInTheWayKeepsACreatureOut) {
    const CollisionWorld world{hero_room_level()};
    for (const float x : {119.0f, 124.0f}) {
        DzRig r;
        r.dzw.world = &world;
        r.hero.position = {rf(115), rf(102), rf(11), {}};
        r.hero.held_item->held_item_position = {rf(116), rf(102), rf(12)};
        r.eye = {rf(114), rf(102), rf(12.5f)};
        r.mobys.records.push_back(dz_creature(x, 102, 11.6f));
        r.mode() = 3;
        r.hero.equipment.dora.timer = 20;
        r.step(true);
        EXPECT_EQ(r.hero.equipment.dora.pulled, x < 120.0f ? std::vector<uint64_t>{1} : std::vector<uint64_t>{}) << x;
    }
}

// In the look stance (state 1, as in 30) the pull aims along the camera's
// forward row from 1.2 ahead of the hero; elsewhere from the muzzle along
// the hero's yaw. The camera looks along +y, the hero faces +x.
TEST(DoraDezeri, InTheLookStanceThePullAimsAlongTheCamera) {
    for (const uint32_t state : {1u, 0u}) {
        DzRig r;
        r.hero.state = state;
        r.camera_rows = {Ps2Vec{{}, rf(1), {}, {}}, Ps2Vec{rf(-1), {}, {}, {}}, Ps2Vec{{}, {}, rf(1), {}}};
        r.mobys.records.push_back(dz_creature(10, 28, 30.6f));
        r.mode() = 3;
        r.hero.equipment.dora.timer = 20;
        r.step(true);
        EXPECT_EQ(r.hero.equipment.dora.pulled, state == 1 ? std::vector<uint64_t>{1} : std::vector<uint64_t>{})
            << state;
    }
}

TEST(DoraDezeri, NoSlotWhileTheIncomingAndTheStoredFillTheCannon) {
    DzRig r;
    const uint64_t rec = dz_record_offset();
    // One stored creature and four on their way in take the five slots.
    for (int i = 0; i < 5; ++i) {
        MobyRecord m = dz_creature(12.0f + static_cast<float>(i), 21, 31);
        m.pvars[rec + capture_field::kState] = i == 0 ? capture_state_value::kStored : capture_state_value::kDrawnIn;
        m.pvars[rec + capture_field::kSlot] = static_cast<uint8_t>(i);
        m.pvars[rec + capture_field::kSlot + 1] = 0;
        r.mobys.records.push_back(m);
        r.held().slots[static_cast<size_t>(i)] = i + 2;
    }
    MobyRecord late = dz_creature(14, 20, 31);
    late.pvars[rec + capture_field::kState] = capture_state_value::kLifted;
    late.pvars[rec + capture_field::kProgress + 3] = 0x3f;  // 1.0: lifted all the way
    late.pvars[rec + capture_field::kProgress + 2] = 0x80;
    r.mobys.records.push_back(late);
    r.mode() = 3;
    r.hero.equipment.dora.timer = 20;
    r.step(true);
    EXPECT_EQ(r.mode(), 3u);
    EXPECT_EQ(pvar_read_u16(r.mobys, 6, rec + capture_field::kState), capture_state_value::kLifted);
    EXPECT_EQ(r.held().incoming_count, 4u);
}

TEST(DoraDezeri, LeavesACreatureBehindItOrOutOfReach) {
    struct Case {
        const char* name;
        float x, y;
    };
    const Case cases[] = {{"behind", 5, 20}, {"to the side", 14, 26}, {"beyond 15", 27, 20}};
    for (const Case& c : cases) {
        DzRig r;
        r.mobys.records.push_back(dz_creature(c.x, c.y, 31));
        r.mode() = 3;
        r.hero.equipment.dora.timer = 20;
        r.step(true);
        EXPECT_TRUE(r.hero.equipment.dora.pulled.empty()) << c.name;
        EXPECT_EQ(pvar_read_u16(r.mobys, 1, dz_record_offset() + capture_field::kState), 0) << c.name;
    }
}

TEST(DoraDezeri, AFullCannonStopsSuckingAndWaitsForAFreshPress) {
    DzRig r;
    // Five stored creatures fill the normal cannon.
    for (int i = 0; i < 5; ++i) {
        MobyRecord m = dz_creature(40.0f + static_cast<float>(i), 20, 31);
        m.pvars[dz_record_offset() + capture_field::kState] = capture_state_value::kStored;
        m.pvars[dz_record_offset() + capture_field::kSlot] = static_cast<uint8_t>(i);
        m.pvars[dz_record_offset() + capture_field::kSlot + 1] = 0;
        r.mobys.records.push_back(m);
        r.held().slots[static_cast<size_t>(i)] = i + 2;
    }
    r.mode() = 3;
    r.hero.equipment.dora.timer = 20;
    r.step(true);
    EXPECT_EQ(r.mode(), 4u);
    EXPECT_EQ(r.hero.equipment.dora.hold, 1);
    // Held on, no shot; released once and pressed again, it fires.
    r.step(true);
    EXPECT_EQ(r.mode(), 4u);
    r.step(false);
    EXPECT_EQ(r.hero.equipment.dora.hold, 0);
    r.step(true);
    EXPECT_EQ(r.mode(), 5u);
    EXPECT_EQ(r.hero.equipment.dora.pose, 2);
    EXPECT_EQ(r.hero.equipment.dora.timer, 25);
}

TEST(DoraDezeri, TheFirstPersonRayLocksAndTheSightShowsIt) {
    DzRig r;
    MobyRecord stored = dz_creature(40, 20, 31);
    stored.pvars[dz_record_offset() + capture_field::kState] = capture_state_value::kStored;
    stored.pvars[dz_record_offset() + capture_field::kSlot] = 0;
    stored.pvars[dz_record_offset() + capture_field::kSlot + 1] = 0;
    r.mobys.records.push_back(stored);
    r.held().slots[0] = 2;
    MobyRecord target = dz_creature(25, 20, 30);
    r.mobys.records.push_back(target);
    r.hero.state = 30;
    r.hero.equipment.aim.cinematic_aim = 1;
    r.mode() = 4;
    r.hero.equipment.dora.hold = 1;
    r.dz.line_answer = {1, 2, {rf(25), rf(20), rf(31.5f), {}}, {}, -1};
    r.eye = {rf(8), rf(20), rf(31)};
    r.camera_rows = {Ps2Vec{rf(0.8f), {}, rf(0.6f), {}}, Ps2Vec{{}, rf(1), {}, {}}, Ps2Vec{rf(-0.6f), {}, rf(0.8f), {}}};
    r.step(false);
    ASSERT_EQ(r.dz.count('s'), 1u);
    // 50 along the camera's forward row from the eye.
    EXPECT_FLOAT_EQ(r.dz.queries.back().from.x.to_host(), 8.0f);
    EXPECT_FLOAT_EQ(r.dz.queries.back().to.x.to_host(), 48.0f);
    EXPECT_FLOAT_EQ(r.dz.queries.back().to.z.to_host(), 61.0f);
    const DoraBlock& b = r.hero.equipment.dora;
    EXPECT_EQ(b.lock_present, 1u);
    EXPECT_EQ(b.lock_moby, 2u);
    EXPECT_EQ(b.lock_timer, 20);
    EXPECT_FLOAT_EQ(b.lock_height, 1.5f);
    ASSERT_EQ(r.hero.hit_list.size(), 1u);
    EXPECT_EQ(r.hero.hit_list[0].kind, 0u);
    EXPECT_EQ(r.hero.hit_list[0].marker, 33u);
    EXPECT_EQ(r.hero.hit_list[0].colour, 0xff0fff0fu);
    // While the wait runs the sight stays red.
    r.hero.equipment.dora.timer = 5;
    r.step(false);
    EXPECT_EQ(r.hero.hit_list.back().colour, 0xff0f0fffu);
}

// A first-person shot leaves from beside the camera: 0.15 along the camera's
// right (forward x up), 0.3 below and 1.0 ahead of the eye.
TEST(DoraDezeri, AFirstPersonShotLeavesFromBesideTheCamera) {
    DzRig r;
    MobyRecord stored = dz_creature(40, 20, 31);
    stored.pvars[dz_record_offset() + capture_field::kState] = capture_state_value::kStored;
    stored.pvars[dz_record_offset() + capture_field::kSlot] = 0;
    stored.pvars[dz_record_offset() + capture_field::kSlot + 1] = 0;
    r.mobys.records.push_back(stored);
    r.held().slots[0] = 2;
    r.hero.state = 30;
    r.hero.equipment.aim.cinematic_aim = 1;
    r.mode() = 5;
    r.eye = {rf(8), rf(20), rf(31)};
    r.camera_rows = {Ps2Vec{rf(0.48f), rf(0.64f), rf(0.6f), {}}, Ps2Vec{rf(-0.8f), rf(0.6f), {}, {}},
                     Ps2Vec{rf(-0.36f), rf(-0.48f), rf(0.8f), {}}};
    r.step(false);
    // forward (0.48, 0.64, 0.6) x up (-0.36, -0.48, 0.8) = (0.8, -0.6, 0).
    const MobyRecord& shot = r.mobys.records[1];
    EXPECT_NEAR(shot.position.x.to_host(), 8.0f + 0.12f + 0.108f + 0.48f, 1e-5f);
    EXPECT_NEAR(shot.position.y.to_host(), 20.0f - 0.09f + 0.144f + 0.64f, 1e-5f);
    EXPECT_NEAR(shot.position.z.to_host(), 31.0f - 0.24f + 0.6f, 1e-5f);
}

// Without a camera the look stance pulls from the muzzle along the hero's
// yaw, the first-person ray is not cast (the sight still shows), and a
// first-person shot leaves from the muzzle along the aim rows; without the
// camera's third row only the shot's launch point falls back. A shot from
// the muzzle has moved on by its first step, 0.4462 along its direction.
TEST(DoraDezeri, WithoutTheCameraTheCannonAimsAsTheHero) {
    struct Case {
        const char* what;
        bool camera, row_c;
        bool pulled;
        size_t rays;
        bool beside_camera;
        std::array<float, 3> direction;  // of a shot from the muzzle
    };
    const Case cases[] = {
        {"camera", true, true, true, 1, true, {}},
        {"no third row", true, false, true, 1, false, {0.48f, 0.64f, 0.6f}},
        {"no camera", false, true, false, 0, false, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The look stance's pull, the camera along +y, the hero facing +x.
        DzRig look;
        look.camera = c.camera;
        look.camera_row_c = c.row_c;
        look.hero.state = 1;
        look.camera_rows = {Ps2Vec{{}, rf(1), {}, {}}, Ps2Vec{rf(-1), {}, {}, {}}, Ps2Vec{{}, {}, rf(1), {}}};
        look.mobys.records.push_back(dz_creature(10, 28, 30.6f));
        look.mode() = 3;
        look.hero.equipment.dora.timer = 20;
        look.step(true);
        EXPECT_EQ(look.hero.equipment.dora.pulled.size(), c.pulled ? 1u : 0u);
        // The loaded cannon in first person: the ray and the sight, then the shot.
        DzRig r;
        r.camera = c.camera;
        r.camera_row_c = c.row_c;
        MobyRecord stored = dz_creature(40, 20, 31);
        stored.pvars[dz_record_offset() + capture_field::kState] = capture_state_value::kStored;
        stored.pvars[dz_record_offset() + capture_field::kSlot] = 0;
        stored.pvars[dz_record_offset() + capture_field::kSlot + 1] = 0;
        r.mobys.records.push_back(stored);
        r.held().slots[0] = 2;
        r.hero.state = 30;
        r.hero.equipment.aim.cinematic_aim = 1;
        r.mode() = 4;
        r.hero.equipment.dora.hold = 1;
        r.eye = {rf(8), rf(20), rf(31)};
        r.camera_rows = {Ps2Vec{rf(0.48f), rf(0.64f), rf(0.6f), {}}, Ps2Vec{rf(-0.8f), rf(0.6f), {}, {}},
                         Ps2Vec{rf(-0.36f), rf(-0.48f), rf(0.8f), {}}};
        r.step(false);
        EXPECT_EQ(r.dz.count('s'), c.rays);
        EXPECT_EQ(r.hero.hit_list.size(), 1u);
        r.mode() = 5;
        const Ps2Vec muzzle = gun_muzzle_point(r.hero, r.tick(), 0);
        r.step(false);
        const MobyRecord& shot = r.mobys.records[1];
        if (c.beside_camera) {
            EXPECT_NEAR(shot.position.x.to_host(), 8.0f + 0.12f + 0.108f + 0.48f, 1e-5f);
        } else {
            EXPECT_NEAR(shot.position.x.to_host(), muzzle.x.to_host() + 0.4462f * c.direction[0], 1e-5f);
            EXPECT_NEAR(shot.position.y.to_host(), muzzle.y.to_host() + 0.4462f * c.direction[1], 1e-5f);
            EXPECT_NEAR(shot.position.z.to_host(), muzzle.z.to_host() + 0.4462f * c.direction[2], 1e-5f);
        }
    }
}

TEST(DoraDezeri, PhaseRule) {
    struct Case {
        uint32_t phase, state;
        bool ok;
    };
    const Case cases[] = {{0, 0, true},  {1, 0, true},   {5, 0, true},   {12, 0, true}, {2, 0, true},
                          {4, 0, true},  {2, 60, false}, {4, 60, false}, {3, 0, false}, {7, 0, false}};
    for (const Case& c : cases) {
        HeroRecord h;
        h.state_phase = c.phase;
        h.state = c.state;
        EXPECT_EQ(suck_phase_ok(h), c.ok) << c.phase << " " << c.state;
    }
}

TEST(DoraDezeri, TheSweepDrawsOncePerThingWithoutAProfile) {
    DzRig r;
    MobyRecord pickup;
    pickup.state = 1;
    pickup.class_id = 226;
    pickup.activation_distance = 255;
    pickup.position = {rf(60), rf(20), rf(31), {}};
    r.mobys.records.push_back(pickup);
    r.mobys.records.push_back(pickup);
    SuckVortex v;
    uint32_t before = r.seed;
    ServicesContext ctx = services_context_new(r.mobys, r.hero, r.seed, r.dzw.classes, *r.dzw.state, 0);
    const std::vector<uint64_t> rows{1, 2, 9};
    const SuckCapture got = suck_capture_candidates(ctx, rows, {11, 20, 31}, 0.0f, 0.0f, v);
    EXPECT_EQ(steps_between(before, r.seed), 2);  // row 9 lies past the table
    EXPECT_EQ(got.swept, 0);                       // too far from the hero
}

// A pickup within reach of the hero whose draw lets it be swept is taken only
// inside a ring of the lit spine: beside the vortex it stays.
TEST(DoraDezeri, TheSweepLeavesAPickupOutsideTheSpinesRings) {
    DzRig r;
    for (uint32_t s = 1;; ++s) {
        uint32_t t = s;
        if (rand_field15(rand_next(t)) % 10 == 0) {
            r.seed = s;
            break;
        }
    }
    MobyRecord pickup;
    pickup.state = 1;
    pickup.class_id = 226;
    pickup.activation_distance = 255;
    pickup.position = {rf(15), rf(20), rf(31), {}};
    r.mobys.records.push_back(pickup);
    SuckVortex v;
    v.ring_light.fill(8);
    for (auto& p : v.spine) p = {15.0f, 23.0f, 31.0f};  // 3 units off: past the widest ring (2.8)
    const uint32_t before = r.seed;
    ServicesContext ctx = services_context_new(r.mobys, r.hero, r.seed, r.dzw.classes, *r.dzw.state, 0);
    const std::vector<uint64_t> rows{1};
    EXPECT_EQ(suck_capture_candidates(ctx, rows, {11, 20, 31}, 0.0f, 0.0f, v).swept, 0);
    EXPECT_EQ(steps_between(before, r.seed), 1);
    EXPECT_EQ(r.mobys[1].state, 1);
}

// The held model's starts and their blend lengths: the wind-up and the suck
// start sequence 3 over 5 ticks, the stop of an empty cannon sequence 1 over 4.
TEST(DoraDezeri, TheHeldModelsStartsBlendOverTheirTicks) {
    struct Case {
        const char* name;
        uint32_t mode;
        int32_t timer;
        bool button;
        uint8_t sequence_before;
        bool ended_before;
        uint8_t sequence_after;
        int32_t blend;
        uint32_t mode_after;
    };
    const Case cases[] = {
        {"sucking after another sequence", 3, 20, true, 5, false, 3, 5, 3},
        {"sucking after sequence 0 ran out", 3, 20, true, 0, true, 3, 5, 3},
        {"sucking after sequence 4", 3, 20, true, 4, false, 3, 5, 3},
        {"winding up after sequence 0 ran out", 2, 10, true, 0, true, 3, 5, 2},
        {"the stop of an empty cannon", 3, 0, false, 3, false, 1, 4, 1},
    };
    for (const Case& c : cases) {
        DzRig r;
        r.hero.held_item->held_item_class = 71;  // a model with the cannon's sequences
        r.mode() = c.mode;
        r.hero.equipment.dora.timer = c.timer;
        formats::MobyAnimState& anim = r.hero.held_item->layer.anim;
        anim.target_sequence = c.sequence_before;
        anim.advance_flags = c.ended_before ? 0x2 : 0;
        r.step(c.button);
        EXPECT_EQ(r.mode(), c.mode_after) << c.name;
        EXPECT_EQ(anim.target_sequence, c.sequence_after) << c.name;
        EXPECT_FLOAT_EQ(anim.step.to_host(), 1.0f / static_cast<float>(c.blend)) << c.name;
    }
}

// Sucking on sequence 3 that has not run out keeps it as it is; a loaded
// cannon whose sequence ran out starts sequence 6 at once (no blend ticks).
TEST(DoraDezeri, SuckingKeepsItsSequenceAndALoadedCannonRestartsSix) {
    {
        DzRig r;
        r.hero.held_item->held_item_class = 71;
        r.mode() = 3;
        r.hero.equipment.dora.timer = 20;
        formats::MobyAnimState& anim = r.hero.held_item->layer.anim;
        anim.target_sequence = 3;
        anim.step = rf(0.25f);
        r.step(true);
        EXPECT_EQ(anim.target_sequence, 3u);
        EXPECT_EQ(anim.step, rf(0.25f));
    }
    DzRig r;
    r.hero.held_item->held_item_class = 71;
    r.mobys.records.push_back(dz_creature(40, 20, 31));
    r.held().slots[0] = 2;
    r.mode() = 4;
    formats::MobyAnimState& anim = r.hero.held_item->layer.anim;
    anim.target_sequence = 5;
    anim.advance_flags = 0x2;
    r.step(false);
    EXPECT_EQ(r.mode(), 4u);
    EXPECT_EQ(anim.target_sequence, 6u);
    EXPECT_EQ(anim.advance_flags & 0x2, 0);
    EXPECT_EQ(anim.step, formats::ps2_div(ps2::kOne, ps2_int_to_float(0)));
    EXPECT_NE(anim.step, ps2::kOne);
}

// The cones' edges: a heading or a pitch off by exactly the cone's angle
// (its square equal to the limit) is outside; one float less is inside.
// Within 3 of the muzzle (10.5, 20, 31) the wide cone holds, beyond it the
// narrow one.
TEST(DoraDezeri, ACreatureOnTheConesEdgeStaysOut) {
    const float wide = 0x1.eb7c16p+0f;    // squares to the wide limit exactly
    const float narrow = 0x1.aceeap-3f;  // squares to the narrow limit exactly
    ASSERT_EQ(wide * wide, 3.6858706f);
    ASSERT_EQ(narrow * narrow, 0.043864909f);
    struct Case {
        const char* name;
        float x;  // on the muzzle's line, at its height less 0.4
        float yaw, pitch;
        bool pulled;
    };
    const float below_wide = std::nextafter(wide, 0.0f), below_narrow = std::nextafter(narrow, 0.0f);
    const Case cases[] = {
        {"near, heading on the edge", 12, wide, 0, false},
        {"near, heading inside", 12, below_wide, 0, true},
        {"near, pitch on the edge", 12, 0, wide, false},
        {"near, pitch inside", 12, 0, below_wide, true},
        {"far, heading on the edge", 14, narrow, 0, false},
        {"far, heading inside", 14, below_narrow, 0, true},
        {"far, pitch on the edge", 14, 0, narrow, false},
        {"far, pitch inside", 14, 0, below_narrow, true},
    };
    const float z = 31.0f - 0.4f;
    ASSERT_EQ(z + 0.4f - 31.0f, 0.0f);
    for (const Case& c : cases) {
        DzRig r;
        r.hero.rotation = {{}, rf(c.pitch), rf(c.yaw), {}};
        r.mobys.records.push_back(dz_creature(c.x, 20, z));
        r.mode() = 3;
        r.hero.equipment.dora.timer = 20;
        r.step(true);
        EXPECT_EQ(r.hero.equipment.dora.pulled.size(), c.pulled ? 1u : 0u) << c.name;
    }
}

// A loaded cannon's lock counts down and is dropped on its last tick, or at
// once when the locked creature stops running (bit 7 of its state).
TEST(DoraDezeri, TheLockRunsOutOnItsLastTickOrWithItsCreature) {
    struct Case {
        const char* name;
        int32_t timer;
        uint8_t state;
        bool kept;
        int32_t timer_after;
    };
    const Case cases[] = {
        {"last tick", 1, 1, false, 0},
        {"two ticks left", 2, 1, true, 1},
        {"the creature stopped", 5, 0x81, false, 0},
    };
    for (const Case& c : cases) {
        DzRig r;
        r.mobys.records.push_back(dz_creature(40, 20, 31));
        r.mobys.records[1].state = c.state;
        r.held().slots[0] = 2;
        r.mode() = 4;
        DoraBlock& b = r.hero.equipment.dora;
        b.lock_present = 1;
        b.lock_moby = 1;
        b.lock_timer = c.timer;
        r.step(false);
        EXPECT_EQ(b.lock_present, c.kept ? 1u : 0u) << c.name;
        EXPECT_EQ(b.lock_moby, c.kept ? 1u : 0u) << c.name;
        EXPECT_EQ(b.lock_timer, c.timer_after) << c.name;
    }
}

// A stored creature in a slot: it counts as loaded.
void dz_store(DzRig& r, size_t slot, float x) {
    MobyRecord m = dz_creature(x, 20, 31);
    m.pvars[dz_record_offset() + capture_field::kState] = capture_state_value::kStored;
    m.pvars[dz_record_offset() + capture_field::kSlot] = static_cast<uint8_t>(slot);
    m.pvars[dz_record_offset() + capture_field::kSlot + 1] = 0;
    r.mobys.records.push_back(m);
    r.held().slots[slot] = static_cast<int32_t>(r.mobys.size());
}

// A fresh press on a loaded cannon starts the shot's sequence 5 over two
// ticks; after the shot one more creature keeps it loaded, the last one
// empties it into the 20-tick wait.
TEST(DoraDezeri, TheShotStartsSequenceFiveAndLeavesTheCannonLoadedOrEmpty) {
    {
        DzRig r;
        r.hero.held_item->held_item_class = 71;
        dz_store(r, 0, 40);
        r.mode() = 4;
        r.step(true);
        ASSERT_EQ(r.mode(), 5u);
        EXPECT_EQ(r.hero.held_item->layer.anim.target_sequence, 5u);
        EXPECT_EQ(r.hero.held_item->layer.anim.step, rf(0.5f));
    }
    struct Case {
        int stored;
        uint32_t mode_after;
        int32_t timer_after;
    };
    for (const Case& c : {Case{2, 4, 7}, Case{1, 1, 20}}) {
        DzRig r;
        for (int i = 0; i < c.stored; ++i) dz_store(r, static_cast<size_t>(i), 40.0f + static_cast<float>(i));
        r.mode() = 5;
        r.hero.equipment.dora.timer = 7;
        r.step(false);
        EXPECT_EQ(r.mode(), c.mode_after) << c.stored;
        EXPECT_EQ(r.hero.equipment.dora.timer, c.timer_after) << c.stored;
    }
}

// The block handed to the capture table each tick: the held model's
// position, the muzzle, then the model's three rows, as 16 words.
TEST(DoraDezeri, TheMuzzleBlockHoldsPositionMuzzleAndRows) {
    DzRig r;
    r.hero.held_item->held_item_rows = {Ps2Vec{rf(0.5f), rf(0.25f), rf(2), {}}, Ps2Vec{rf(3), rf(4), rf(5), {}},
                                        Ps2Vec{rf(6), rf(7), rf(8), {}}};
    r.mode() = 1;
    r.step(false);
    const float want[16] = {10.5f, 20, 31, 0, 10.5f, 20, 31, 0.5f, 0.25f, 2, 3, 4, 5, 6, 7, 8};
    const std::array<uint8_t, 64>& block = r.held().orientation;
    for (size_t i = 0; i < 16; ++i) {
        uint32_t bits = 0;
        for (size_t k = 0; k < 4; ++k) bits |= uint32_t{block[4 * i + k]} << (8 * k);
        EXPECT_EQ(bits, rf(want[i]).bits) << i;
    }
}

TEST(DoraDezeri, IsTheHandlerOfRow9) {
    DzRig r;
    NoShotSpawns shots;
    SilentGunSounds sounds;
    GunItemHandlers handlers(shots, sounds);
    r.pad.buttons = 0;
    handlers.run_handler(kDoraDezeriItem, r.hero, r.mobys, r.anim, r.tick(), r.dz, r.seed);
    EXPECT_EQ(r.mode(), 1u);
    EXPECT_EQ(r.dz.runs, 2u);  // the slot refresh and the grid release
}

// The pull's state rules on a kind-4 creature (its state saved and restored,
// taken only in the held state or the one before it) and a kind-9 one (taken
// only from the states of its list, the one it had saved) against kind 0,
// which keeps its own state; drawn in, the creature's animation speed is back
// to 1.
TEST(DoraDezeri, ThePullsStateRulesByProfile) {
    constexpr uint16_t kSavedClass = 901;  // capture kind 4: held 4, saved state restored
    struct Case {
        const char* name;
        uint8_t kind;
        uint8_t moby_state;
        uint16_t rig_state;
        uint32_t result;
        uint8_t state_after;
        uint8_t saved_after;
        uint16_t rig_after;
    };
    const Case cases[] = {
        {"kind 4 in the state before the held one", 4, 3, 0, 2, 4, 3, 1},
        {"kind 4 already held", 4, 4, 0, 2, 4, 0, 1},
        {"kind 4 in any other state", 4, 1, 0, 0, 1, 0, 0},
        {"kind 4 still lifting, in any other state", 4, 6, 2, 0, 6, 0, 0},
        {"kind 0 keeps its state", 0, 1, 0, 1, 1, 0, 1},
        {"kind 0 already drawn in", 0, 1, 3, 2, 1, 0, 3},
        {"kind 9 in a state of its list", 9, 8, 0, 1, 16, 8, 1},
        {"kind 9 already held", 9, 16, 0, 1, 16, 0, 1},
        {"kind 9 in a state off its list", 9, 3, 0, 0, 3, 0, 1},
        {"kind 10 in state 9 is left alone", 10, 9, 0, 0, 9, 0, 0},
        {"kind 10 in state 11 is left alone", 10, 11, 0, 0, 11, 0, 0},
        {"kind 10 in state 13 is left alone", 10, 13, 0, 0, 13, 0, 0},
    };
    constexpr uint16_t kListedClass = 902;  // capture kind 9: held 16, taken from states 8, 9, 12, 13, 16
    constexpr uint16_t kExemptClass = 903;  // capture kind 10: states 9, 11 and 13 exempt
    for (const Case& c : cases) {
        DzRig r;
        r.dzw.state->capture_kinds = {
            {kSavedClass, 4}, {kListedClass, 9}, {kExemptClass, 10}, {kDzCreatureClass, 0}};
        MobyRecord m = dz_creature(14, 20, 31);
        m.class_id = c.kind == 4    ? kSavedClass
                     : c.kind == 9  ? kListedClass
                     : c.kind == 10 ? kExemptClass
                                    : kDzCreatureClass;
        const uint64_t rec = capture_profile_of_kind(c.kind, m.class_id)->record_offset;
        m.pvars.assign(rec + capture_field::kSize, 0);
        m.state = c.moby_state;
        m.pvars[rec + capture_field::kState] = static_cast<uint8_t>(c.rig_state);
        r.mobys.records.push_back(m);
        ServicesContext ctx = services_context_new(r.mobys, r.hero, r.seed, r.dzw.classes, *r.dzw.state, 0);
        EXPECT_EQ(suck_pull(ctx, 1, {11, 20, 31}), c.result) << c.name;
        EXPECT_EQ(r.mobys[1].state, c.state_after) << c.name;
        EXPECT_EQ(r.mobys[1].scene_state, c.saved_after) << c.name;
        EXPECT_EQ(pvar_read_u16(r.mobys, 1, rec + capture_field::kState), c.rig_after) << c.name;
    }
    // Let go (an exempt record gives 0), the kind-4 creature takes back the
    // state it had, not its profile's.
    DzRig r;
    r.dzw.state->capture_kinds = {{kSavedClass, 4}};
    MobyRecord m = dz_creature(14, 20, 31);
    m.class_id = kSavedClass;
    const uint64_t rec = capture_profile_of_kind(4, kSavedClass)->record_offset;
    m.pvars.assign(rec + capture_field::kSize, 0);
    m.state = 4;
    m.scene_state = 2;
    m.pvars[rec + capture_field::kState] = capture_state_value::kExempt;
    r.mobys.records.push_back(m);
    ServicesContext ctx = services_context_new(r.mobys, r.hero, r.seed, r.dzw.classes, *r.dzw.state, 0);
    EXPECT_EQ(suck_pull(ctx, 1, {11, 20, 31}), 0u);
    EXPECT_EQ(r.mobys[1].state, 2);
}

TEST(DoraDezeri, DrawnInTheAnimationSpeedIsOne) {
    struct Case {
        const char* name;
        uint16_t rig_state;
        float progress;
        uint16_t rig_after;
    };
    // A lifted creature taken into a slot, and one caught in flight (5..7).
    const Case cases[] = {{"lifted", capture_state_value::kLifted, 1.0f, capture_state_value::kDrawnIn},
                          {"fired", capture_state_value::kFired, 0.4f, capture_state_value::kDrawnIn},
                          {"rolling", capture_state_value::kRolling, 0.4f, capture_state_value::kDrawnIn},
                          {"dropped", capture_state_value::kDropped, 0.4f, capture_state_value::kDrawnIn},
                          {"still lifting", capture_state_value::kLifted, 0.5f, capture_state_value::kLifted}};
    for (const Case& c : cases) {
        DzRig r;
        MobyRecord m = dz_creature(14, 20, 31);
        m.anim.speed = rf(1.75f);
        m.pvars[dz_record_offset() + capture_field::kState] = static_cast<uint8_t>(c.rig_state);
        r.mobys.records.push_back(m);
        pvar_write_f32(r.mobys, 1, dz_record_offset() + capture_field::kProgress, rf(c.progress));
        ServicesContext ctx = services_context_new(r.mobys, r.hero, r.seed, r.dzw.classes, *r.dzw.state, 0);
        suck_capture(ctx, 1, {11, 20, 31});
        EXPECT_EQ(pvar_read_u16(r.mobys, 1, dz_record_offset() + capture_field::kState), c.rig_after) << c.name;
        EXPECT_FLOAT_EQ(r.mobys[1].anim.speed.to_host(), c.rig_after == c.rig_state ? 1.75f : 1.0f) << c.name;
    }
}

// The board lock and the second bar each keep the cannon from winding up and
// stop it sucking.
TEST(DoraDezeri, EitherBarStopsTheCannon) {
    struct Case {
        uint8_t board_lock, suppressed;
        uint32_t ready_after, sucking_after;
    };
    const Case cases[] = {{0, 0, 2, 3}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}};
    for (const Case& c : cases) {
        DzRig ready;
        ready.hero.equipment.aim.board_lock = c.board_lock;
        ready.hero.equipment.aim.fire_suppressed = c.suppressed;
        ready.mode() = 1;
        ready.step(true);
        EXPECT_EQ(ready.mode(), c.ready_after) << int(c.board_lock) << int(c.suppressed);
        DzRig sucking;
        sucking.hero.equipment.aim.board_lock = c.board_lock;
        sucking.hero.equipment.aim.fire_suppressed = c.suppressed;
        sucking.mode() = 3;
        sucking.hero.equipment.dora.timer = 20;
        sucking.step(true);
        EXPECT_EQ(sucking.mode(), c.sucking_after) << int(c.board_lock) << int(c.suppressed);
    }
}

// Put away, the loop stops and the held look buttons (L2, L1) are asked to
// count as released; the fire button and the other shoulders are not.
TEST(DoraDezeri, PutAwayStopsTheLoopAndAsksForTheReleases) {
    struct Case {
        uint32_t held;
        uint16_t bits;
    };
    const Case cases[] = {{pad::kL2 | pad::kL1 | pad::kCircle, 0x5}, {pad::kL1, 0x4}, {pad::kR1 | pad::kR2 | pad::kCircle, 0}, {0, 0}};
    for (const Case& c : cases) {
        DzRig r;
        r.mode() = 1;
        r.hero.held_item_tag = 3;
        r.pad.buttons = c.held;
        ItemTickInfo info = r.tick();
        suck_cannon_update(r.hero, r.mobys, info, r.dz, r.seed);
        EXPECT_EQ(r.hero.equipment.dora.pad_release_bits, c.bits) << c.held;
        EXPECT_EQ(r.hero.equipment.gadget_sound_queue.back(), (GadgetSoundCommand{6, 0, 0, 4, 0, 0, 0})) << c.held;
    }
}

// ---- Headless -------------------------------------------------------------------------

const GoldenDigests kDoraDezeriGoldens[] = {
    {"DoraDezeriRun.SucksInACreatureAndAPickup", 160, 0xf74e48f6c6abe343,
     {0x58a4cd5b81195a6d, 0x2a5b2c854771374e, 0x40869e6da34609e2, 0xa2b34dce265ca215}},
};

// Drawn, held 100 ticks with a creature ahead and a pickup in the tube,
// released, pressed again; the creature's own lift is played by hand (its
// progress set once it is pulled), its store step is not, so nothing is
// fired.
struct DzSeen {
    int32_t most_particles = 0;
    bool slotted = false;
    bool swept = false;
    int32_t shots = 0;
};

std::vector<uint64_t> dz_headless(DzSeen* seen = nullptr) {
    DzRig r;
    ParticleSystem particles = particle_system_new(std::nullopt, {});
    r.dzw.particles = &particles;
    r.mobys.records.push_back(dz_creature(15, 20, 31));
    MobyRecord pickup;
    pickup.state = 1;
    pickup.class_id = 226;
    pickup.activation_distance = 255;
    pickup.position = {rf(14), rf(20.5f), rf(31), {}};
    pickup.pvars.assign(64, 0);
    pickup.pvars[8] = 15;  // the Roridev's refill
    pickup.pvars[0] = 5;  // five shots
    r.mobys.records.push_back(pickup);
    const uint64_t rec = dz_record_offset();
    std::vector<uint64_t> out;
    for (int t = 0; t < 160; ++t) {
        if (pvar_read_u16(r.mobys, 1, rec + capture_field::kState) == capture_state_value::kPulled)
            pvar_write_f32(r.mobys, 1, rec + capture_field::kProgress, rf(1.0f));
        r.step(t < 100 || t > 130);
        Digest d;
        d.add(r.hero.equipment, uint32_t{r.mode()}, r.seed, r.held().slots, r.held().held_count,
              r.held().incoming_count, r.mobys.records[1].pvars, particles.live_count, particles.vortex_free_count);
        out.push_back(d.finish());
        if (seen) {
            seen->most_particles = std::max(seen->most_particles, particles.live_count);
            seen->slotted = seen->slotted || r.held().slots[0] == 2;
            seen->swept = seen->swept || r.hero.equipment.dora.swept > 0;
            seen->shots = r.hero.equipment.dora.shots;
        }
    }
    return out;
}

TEST(DoraDezeriRun, TwoRunsAgreeAndMatchTheirPins) {
    DzSeen seen;
    const std::vector<uint64_t> first = dz_headless(&seen);
    EXPECT_EQ(first, dz_headless());
    EXPECT_GT(seen.most_particles, 20);
    EXPECT_TRUE(seen.slotted);
    EXPECT_TRUE(seen.swept);
    EXPECT_EQ(seen.shots, 0);  // the creature's own store step is not played here
    EXPECT_GT(distinct_digests(first), 100u);
    EXPECT_TRUE(matches_golden(kDoraDezeriGoldens, "DoraDezeriRun.SucksInACreatureAndAPickup", first));
}

}  // namespace
}  // namespace qz::game::test
