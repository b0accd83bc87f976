// The doom bot's update: the first-run set-up (both gold levels), a state
// byte past the table starting over, the hits it takes, the parked and the
// frozen bot, the box and the floor it must stay in, old age and the fall
// penalty, a deadly floor; the target choice (the hero as last resort, the
// hidden candidate's penalty, blocked ones left out), the steering round a
// wall; and four bots dropped beside a target run headless, pinned to their
// digests.
#include "qz-game/src/moby_update/classes/doom_bot.hpp"

#include <cmath>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/bot_dispenser.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/doom_bot_jump.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace dbtw = doom_bot_word;
namespace dbtf = doom_bot_field;
namespace dbts = doom_bot_state;
namespace dbth = creature_host;

constexpr uint64_t kDbt = 1, kDbtHero = 7;
constexpr uint16_t kDbtPrey = 900;  // an attack class
constexpr uint8_t kDbtHard = 2, kDbtDeadly = 3;

// The floor at z 8 over x, y 80..160, deadly over the cells x 144..148; a
// wall across x = 114 from y 96 to 104, z 8 to 12, and a hurdle half a unit
// high beside it from y 104 to 112, both seen from both sides.
formats::LevelCollision dbt_floor() {
    test::LevelBuilder b;
    for (int16_t y = 20; y <= 39; ++y)
        for (int16_t x = 20; x <= 39; ++x) b.floor(x, x, y, y, 8, x == 36 ? kDbtDeadly : kDbtHard);
    for (int16_t cy = 24; cy <= 25; ++cy) {
        const double y0 = 4.0 * cy;
        b.quad({28, cy, 2}, {114, y0, 8}, {114, y0, 12}, {114, y0 + 4, 12}, {114, y0 + 4, 8}, kDbtHard);
        b.quad({28, cy, 2}, {114, y0, 8}, {114, y0 + 4, 8}, {114, y0 + 4, 12}, {114, y0, 12}, kDbtHard);
    }
    for (int16_t cy = 26; cy <= 27; ++cy) {
        const double y0 = 4.0 * cy;
        b.quad({28, cy, 2}, {114, y0, 8}, {114, y0, 8.5}, {114, y0 + 4, 8.5}, {114, y0 + 4, 8}, kDbtHard);
        b.quad({28, cy, 2}, {114, y0, 8}, {114, y0 + 4, 8}, {114, y0 + 4, 8.5}, {114, y0, 8.5}, kDbtHard);
    }
    return b.build();
}

struct DbtRig : test::UnitArena {
    std::unique_ptr<ParticleSystem> particles = std::make_unique<ParticleSystem>();
    explicit DbtRig(uint8_t gold = 0) : UnitArena(8) {
        level.world->level = dbt_floor();
        ctx.particles = particles.get();
        ctx.hero_found = true;
        ctx.hero_slot = kDbtHero;
        moby(kDbtHero).state = 1;
        hero_at(90, 90, 8);
        qz::at(ctx.hero.equipment.aim.item_upgrade, 20) = gold;
        MobySpawnTemplate bot;
        bot.scale = dbth::w(1.0f);
        level.level.classes->templates[kDoomBotClass] = bot;
        MobySpawnTemplate prey;
        prey.scale = dbth::w(1.0f);
        prey.kind_word = 5;
        level.level.classes->templates[kDbtPrey] = prey;
        animated(kDoomBotClass, 8, 16);
        bot_at(kDbt, 100, 100, 8);
    }
    void bot_at(uint64_t row, float x, float y, float z) {
        MobyRecord& m = moby(row);
        m.class_id = kDoomBotClass;
        m.scale = dbth::w(0.1f);
        m.state = 0;
        m.always_active = 1;
        m.pvars.assign(dbtf::kBlock, 0);
        place(row, x, y, z);
    }
    // A solid attack-class moby in the target list; with `reach` its
    // target header (at offset 4 of its block) widens the bots' reach by
    // that many eighths.
    void prey_at(uint64_t row, float x, float y, float z, uint16_t flags = 0x1010, uint8_t reach = 0) {
        moby(row).class_id = kDbtPrey;
        stand(row, x, y, z);
        if (reach != 0) {
            solid(row, 1.2f);
            follow(row);
            moby(row).pvars.assign(24, 0);
            pvar_write_u32(ctx.table, row, 0, 4);
            pvar_write_u8(ctx.table, row, 14, reach);
            flags = static_cast<uint16_t>(flags | 0x20);
        }
        moby(row).flags = static_cast<uint16_t>(moby(row).flags | flags);
        moby(row).always_active = 1;
        game().flagged_mobys.push_back(row);
    }
    void update(uint64_t row = kDbt) { doom_bot_update(ctx, row); }
    uint8_t state(uint64_t row = kDbt) { return moby(row).state; }
    float pf(uint64_t at, uint64_t row = kDbt) { return dbth::pvar_f32(ctx.table, row, at); }
    uint32_t pu(uint64_t at, uint64_t row = kDbt) { return pvar_read_u32(ctx.table, row, at); }
};

TEST(DoomBot, TheFirstRunByGoldLevel) {
    struct Case {
        uint8_t gold;
        uint32_t walk_word;
        float max_speed, speed_in_walk, face_rate;
    };
    for (const Case& c : {Case{0, 184, 0.1f, 1.0f, 0.01f}, Case{1, 367, 0.2f, 0.75f, 0.02f}}) {
        DbtRig r(c.gold);
        r.place(kDbt, 100, 100, 20);  // in the air: it drops
        r.update();
        EXPECT_EQ(r.state(), dbts::kDropIn) << int(c.gold);
        EXPECT_EQ(r.pu(dbtw::kWalkRecord), c.walk_word);
        EXPECT_EQ(r.pf(dbtf::kJumpMaxSpeed), c.max_speed);
        EXPECT_EQ(r.pf(140), c.face_rate);
        EXPECT_EQ(r.pf(dbtf::kJumpGravity), 0.008250001f);
        EXPECT_EQ(r.pf(dbtf::kTakeOffFrame), 7.5f);
        EXPECT_EQ(dbth::pvar_u8(r.ctx.table, kDbt, dbtf::kCrouchSequence), 2);
        EXPECT_EQ(r.pu(dbtw::kAge), 1u);
        EXPECT_LT(r.pf(dbtw::kVelocity + 8), 0.0f) << "falling";
        // It grows toward the template's size times 1 + g.
        EXPECT_FLOAT_EQ(dbth::f(r.moby(kDbt).scale), 0.1f + (1.0f + c.gold - 0.1f) * 0.05f);
        r.moby(kDbt).anim.current_sequence = 7;
        r.update();
        EXPECT_EQ(dbth::f(r.moby(kDbt).anim.speed), c.speed_in_walk);
    }
}

TEST(DoomBot, AStateByteOffTheTableStartsOver) {
    for (const uint8_t s : {15, 200, 255}) {
        DbtRig r;
        r.place(kDbt, 100, 100, 20);
        r.update();
        r.moby(kDbt).state = s;
        dbth::set_pvar_f32(r.ctx.table, kDbt, dbtf::kJumpGravity, 5.0f);
        r.update();
        EXPECT_EQ(r.state(), dbts::kFirstRun) << int(s);
        r.update();
        EXPECT_EQ(r.state(), dbts::kDropIn) << int(s);
        EXPECT_EQ(r.pf(dbtf::kJumpGravity), 0.008250001f) << "set up again";
    }
}

TEST(DoomBot, HitsBlowItUpOnlyWithTheBlastBits) {
    struct Case {
        int32_t hit_kind;
        uint64_t source_kind;
        bool blows, slot_freed;
    };
    for (const Case& c : {Case{0x10000, 1, false, true}, Case{0x1, 1, true, false}, Case{0x800000, 0, true, false},
                          Case{0x800001, 2, false, false}}) {
        DbtRig r;
        r.place(kDbt, 100, 100, 20);
        r.update();
        HitTemplate h;
        h.source_kind = c.source_kind;
        h.hit_kind = c.hit_kind;
        h.strength = dbth::w(1.0f);
        damage_submit(r.ctx.table, r.game().damage_table, kDbt, h);
        const uint64_t events = r.game().moby_events.size();
        r.update();
        EXPECT_EQ(r.gone(kDbt), c.blows) << std::hex << c.hit_kind;
        if (c.blows) {
            EXPECT_EQ(r.game().moby_events.size(), events + 1) << "its sound";
        } else {
            EXPECT_EQ(r.moby(kDbt).damage_slot == 255, c.slot_freed) << std::hex << c.hit_kind;
        }
    }
}

TEST(DoomBot, ParkedFrozenAndOutOfBounds) {
    {
        DbtRig r;
        r.moby(kDbt).state = dbts::kParked;
        r.update();
        EXPECT_TRUE(r.gone(kDbt)) << "parked without a hand-over word";
    }
    {
        DbtRig r;
        r.moby(kDbt).state = dbts::kParked;
        pvar_write_u32(r.ctx.table, kDbt, dbtw::kHandOver, 1);
        const std::vector<uint8_t> before = r.moby(kDbt).pvars;
        r.update();
        EXPECT_EQ(r.state(), dbts::kParked);
        EXPECT_EQ(r.pu(dbtw::kAge), 0u) << "untouched";
        EXPECT_EQ(r.moby(kDbt).pvars.size(), before.size());
    }
    {
        DbtRig r;
        r.game().flow_mode = 2;
        r.update();
        EXPECT_EQ(r.moby(kDbt).flags & 0x41, 0x41);
        EXPECT_EQ(r.state(), dbts::kFirstRun) << "frozen";
        r.game().flow_mode = 0;
        r.update();
        EXPECT_EQ(r.moby(kDbt).flags & 0x41, 0);
    }
    for (const std::array<float, 3> p : {std::array<float, 3>{1.5f, 100, 20}, {100, 1021.5f, 20}, {100, 100, NAN}}) {
        DbtRig r;
        r.place(kDbt, p[0], p[1], p[2]);
        r.update();
        EXPECT_TRUE(r.gone(kDbt)) << p[0] << " " << p[1];
        EXPECT_TRUE(r.game().moby_events.empty()) << "no blast";
    }
    {
        DbtRig r;
        r.place(kDbt, 60, 60, 0.09f);  // off the floor, below 0.1
        r.update();
        EXPECT_TRUE(r.gone(kDbt));
        EXPECT_TRUE(r.game().moby_events.empty());
    }
}

TEST(DoomBot, OldAgeTheFallPenaltyAndADeadlyFloorBlowItUp) {
    {
        DbtRig r;
        r.place(kDbt, 100, 100, 20);
        r.update();
        pvar_write_u32(r.ctx.table, kDbt, dbtw::kAge, 3599);
        r.update();
        EXPECT_FALSE(r.gone(kDbt)) << "age 3600 is not past it";
        r.update();
        EXPECT_TRUE(r.gone(kDbt)) << "age 3601";
    }
    for (const uint32_t penalty : {4001u, 4002u}) {
        DbtRig r;
        r.place(kDbt, 100, 100, 20);
        r.update();
        pvar_write_u32(r.ctx.table, kDbt, dbtw::kFallPenalty, penalty);
        r.update();
        EXPECT_EQ(r.gone(kDbt), penalty == 4002u) << "counted down by one first: " << penalty;
    }
    for (const float x : {146.0f, 140.0f}) {
        DbtRig r;
        r.place(kDbt, x, 100, 8.05f);
        r.update();  // set up, drops onto the floor
        for (int k = 0; k < 3 && !r.gone(kDbt); ++k) r.update();
        EXPECT_EQ(r.gone(kDbt), x == 146.0f) << x;
    }
}

TEST(DoomBot, TheTargetChoice) {
    const auto pick = [](DbtRig& r, bool allow) {
        const MobyRecord& m = r.moby(kDbt);
        return doom_bot_pick_target(r.ctx, kDbt, {dbth::f(m.position.x), dbth::f(m.position.y), 8.3f}, allow);
    };
    {
        // No candidates: the hero when farther than 3.2, else none.
        DbtRig r;
        EXPECT_EQ(pick(r, true), std::optional<uint64_t>{r.ctx.hero_slot});
        r.hero_at(96.7f, 100, 8);
        EXPECT_EQ(pick(r, true), std::optional<uint64_t>{r.ctx.hero_slot}) << "3.3 away";
        r.hero_at(100, 103.1f, 30);
        EXPECT_EQ(pick(r, true), std::nullopt) << "3.1 away, whatever the height";
    }
    {
        // The one ahead wins over the one behind.
        DbtRig r;
        r.prey_at(2, 90, 100, 8);
        r.prey_at(3, 108, 100, 8);
        EXPECT_EQ(pick(r, true), std::optional<uint64_t>{3});
        r.moby(kDbt).rotation.z = dbth::w(3.14159f);
        EXPECT_EQ(pick(r, true), std::optional<uint64_t>{2});
    }
    {
        // Behind the wall at x 114 the candidate is blocked: 5 more,
        // and left out when blocked ones are not allowed.
        DbtRig r;
        r.place(kDbt, 104, 100, 8);
        r.prey_at(2, 120, 100, 8);   // 16 ahead, hidden
        r.prey_at(3, 104, 122, 8);   // 22 to the side, in sight
        EXPECT_EQ(pick(r, true), std::optional<uint64_t>{2});
        EXPECT_EQ(pick(r, false), std::optional<uint64_t>{3});
        r.moby(3).class_id = kDoomBotClass;  // not an attack class
        EXPECT_EQ(pick(r, false), std::optional<uint64_t>{r.ctx.hero_slot});
        r.game().flagged_mobys.push_back(r.ctx.table.size());  // names no moby: passed over
        EXPECT_EQ(pick(r, false), std::optional<uint64_t>{r.ctx.hero_slot});
    }
    {
        // Past 40 nobody; one 15 higher up counts 15 more.
        DbtRig r;
        r.prey_at(2, 141, 100, 8);
        EXPECT_EQ(pick(r, true), std::optional<uint64_t>{r.ctx.hero_slot});
    }
}

TEST(DoomBot, TheSteeringGoesRoundAWall) {
    DbtRig r;
    pvar_write_u32(r.ctx.table, kDbt, dbtf::kTarget, 0);
    float c = -1.0f;
    const float open = doom_bot_steer(r.ctx, kDbt, 1.5708f, 0.35f, 0.18f, {100, 100, 8}, std::nullopt, c);
    EXPECT_EQ(c, 4.0f) << "clear with ground";
    EXPECT_NEAR(open, 1.5708f, 0.95f);
    // Straight at the wall (east) with level geometry counting as the goal
    // without a target: in reach.
    r.place(kDbt, 111, 100, 8);
    const float at_wall = doom_bot_steer(r.ctx, kDbt, 0.0f, 0.35f, 0.18f, {111, 100, 8}, std::nullopt, c);
    EXPECT_EQ(c, 100.0f);
    EXPECT_EQ(at_wall, 0.0f);
    // With a target beyond the wall the wall is an obstacle: the bot turns
    // away from it.
    r.prey_at(2, 130, 100, 8);
    pvar_write_u32(r.ctx.table, kDbt, dbtf::kTarget, 3);
    const float round = doom_bot_steer(r.ctx, kDbt, 0.0f, 0.35f, 0.18f, {111, 100, 8},
                                       std::array<float, 3>{130, 100, 8}, c);
    EXPECT_GT(std::fabs(round), 0.3f) << "not into the wall";
    EXPECT_LT(c, 100.0f);
}

TEST(DoomBot, OnOpenGroundTheSweepAngleNearestTheAimWins) {
    // Every feeler is clear with ground below its end: the aim's own
    // feeler only starts the choice, the four sweep angles round the given
    // angle replace it while they come nearer the aim; a result more than
    // 144 degrees from the heading is turned half way back.
    struct Case {
        float angle, aim, heading;
        int pick;  // the sweep angle k taken, or -1 for the turn back
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 2},    {0.0f, 0.5f, 0.0f, 3},     {0.0f, -0.5f, 0.0f, 1},  {0.0f, -1.2f, 0.0f, 0},
        {0.0f, 2.5f, 0.0f, 3},    {1.0f, 1.0f, 1.0f, 2},     {3.0f, 3.0f, 0.0f, -1},  {-2.0f, -2.0f, 1.0f, -1},
    };
    for (const Case& c : cases) {
        DbtRig r;
        r.moby(kDbt).rotation.z = dbth::w(c.heading);
        const std::array<float, 3> p{100, 100, 8};
        const std::array<float, 3> target{100 + 3 * std::cos(c.aim), 100 + 3 * std::sin(c.aim), 8};
        float clearance = -1.0f;
        const float got = doom_bot_steer(r.ctx, kDbt, c.angle, 0.35f, 0.18f, p, target, clearance);
        EXPECT_EQ(clearance, 4.0f) << c.angle << " " << c.aim;
        if (c.pick >= 0) {
            float want = c.angle - 0.9239978f + static_cast<float>(c.pick) * 0.46199891f;
            if (want >= 3.14159265f) want = (want - 3.14159265f) - 3.14159265f;
            if (want < -3.14159265f) want = (want + 3.14159265f) + 3.14159265f;
            EXPECT_NEAR(got, want, 1e-6f) << c.angle << " " << c.aim;
        } else {
            float turn = got - c.heading;
            EXPECT_LT(std::fabs(turn), 2.5132742f) << "turned half way back: " << c.angle;
        }
    }
}

TEST(DoomBot, ABlockedWayBacksItOffIntoTheAir) {
    // Walking east at the tall wall with a target beyond it: the way ahead
    // is shut, no jump clears the wall, so it is thrown back west, falling,
    // and the fall penalty rises.
    for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
        DbtRig r;
        r.place(kDbt, 100, 100, 20);
        r.update();
        r.prey_at(2, 125, 100, 8);
        r.place(kDbt, 113.6f, 100, 8);
        r.moby(kDbt).state = dbts::kWalk;
        pvar_write_u32(r.ctx.table, kDbt, dbtf::kTarget, 3);
        dbth::set_pvar_vec(r.ctx.table, kDbt, dbtw::kVelocity, {0.1f, 0.0f, 0.0f, 0.0f});
        dbth::set_pvar_f32(r.ctx.table, kDbt, dbtw::kSteer, 0.3f);
        r.ctx.seed = seed;
        r.update();
        EXPECT_EQ(r.state(), dbts::kFall) << seed;
        EXPECT_LT(r.pf(dbtw::kVelocity), 0.0f) << seed;
        // Away from the walk's destination at a tenth of a unit a tick.
        const std::array<float, 4> dest = dbth::pvar_vec(r.ctx.table, kDbt, dbtf::kDestination);
        const float dx = dbth::f(r.moby(kDbt).position.x) - dest[0], dy = dbth::f(r.moby(kDbt).position.y) - dest[1];
        const float k = 0.1f / std::sqrt(dx * dx + dy * dy + 0.0001f);
        EXPECT_EQ(r.pf(dbtw::kVelocity), dx * k) << seed;
        EXPECT_EQ(r.pf(dbtw::kVelocity + 4), dy * k) << seed;
        EXPECT_EQ(r.pf(dbtw::kVelocity + 8), k * 0.01f) << seed;
        EXPECT_EQ(r.pu(dbtw::kFallPenalty), 500u) << seed;
        EXPECT_EQ(r.pu(dbtw::kLastTarget), 3u) << seed;
    }
}

TEST(DoomBot, ATargetWordPastTheTableIsNoTarget) {
    // Hunting with a target word that names no moby, it wanders as without
    // one (state 5 or a steering tick), and never reads past the table.
    DbtRig r;
    r.place(kDbt, 100, 100, 20);
    r.update();
    r.place(kDbt, 100, 100, 8);
    r.moby(kDbt).state = dbts::kWalk;
    pvar_write_u32(r.ctx.table, kDbt, dbtf::kTarget, 0x7e9a11dau);
    r.ctx.seed = 3;
    r.update();
    EXPECT_NE(r.state(), dbts::kBlast);
    EXPECT_FALSE(r.gone(kDbt));
}

TEST(DoomBot, ABounceWhileHuntingCostsFiveHundred) {
    for (const uint32_t target : {0u, 3u}) {
        DbtRig r;
        r.place(kDbt, 100, 100, 20);
        r.update();
        pvar_write_u32(r.ctx.table, kDbt, dbtf::kTarget, target);
        pvar_write_u32(r.ctx.table, kDbt, dbtw::kFallPenalty, 7);
        CollisionResult probe;
        probe.kind = kHitLevel;
        probe.push_out = dbth::point(100, 101, 9);
        probe.normal = dbth::point(0, 3, 4);
        doom_bot_bounce(r.ctx, kDbt, probe);
        EXPECT_EQ(r.state(), dbts::kFall);
        EXPECT_EQ(dbth::f(r.moby(kDbt).position.y), 101.0f);
        EXPECT_EQ(r.pu(dbtw::kFallPenalty), target == 0 ? 7u : 507u) << target;
        EXPECT_EQ(r.pu(dbtw::kLastTarget), target) << target;
        EXPECT_NEAR(r.pf(dbtw::kVelocity + 4), 0.03f, 1e-6f) << "the push cut to 0.05";
        EXPECT_NEAR(r.pf(dbtw::kVelocity + 8), 0.04f, 1e-6f);
    }
}

TEST(DoomBot, TheAlertEndsIntoTheWalk) {
    DbtRig r, twin;
    for (DbtRig* x : {&r, &twin}) {
        x->place(kDbt, 100, 100, 20);
        x->update();
        x->moby(kDbt).state = dbts::kAlert;
    }
    r.update();
    EXPECT_EQ(r.state(), dbts::kAlert) << "until the sequence ends";
    r.moby(kDbt).anim.advance_flags = 2;
    r.update();
    EXPECT_EQ(r.state(), dbts::kWalk);
    EXPECT_EQ(r.pf(dbtw::kWalkSpeed), 0.1f);
    EXPECT_EQ(r.moby(kDbt).anim.target_sequence, 7);
    // The same blend as a walk sequence started over ten frames.
    moby_play_anim(twin.ctx, kDbt, 7, 0, 10);
    EXPECT_EQ(r.moby(kDbt).anim.step, twin.moby(kDbt).anim.step);
}

TEST(DoomBot, TheBlastHitsWhatIsWithinItsSizeOfItsMiddle) {
    // The blast's middle is half the bot's size above it; its reach is the
    // size (1 + g/2): a small solid moby 0.5 from the middle is hit with
    // strength 3, one 1.5 away is not; the bot goes.
    for (const uint8_t gold : {0, 1}) {
        DbtRig r(gold);
        r.place(kDbt, 100, 100, 8);
        r.moby(kDbt).state = dbts::kBlast;
        const float mid = 8.0f + 0.5f * (1.0f + gold);
        for (const auto& [row, x] : {std::pair<uint64_t, float>{3, 100.5f}, {4, 101.5f + 0.5f * gold}}) {
            r.moby(row).class_id = kDbtPrey;
            r.moby(row).state = 1;
            r.place(row, x, 100, mid);
            r.solid(row, 0.2f);
            r.follow(row);
        }
        r.update();
        EXPECT_TRUE(r.gone(kDbt));
        const auto hit = damage_current_entry(r.ctx.table, r.game().damage_table, 3);
        ASSERT_TRUE(hit.has_value()) << int(gold);
        EXPECT_EQ(dbth::f(r.game().damage_table.records[*hit].strength), 3.0f);
        EXPECT_EQ(r.game().damage_table.records[*hit].hit_kind, 0x10000);
        EXPECT_FALSE(damage_current_entry(r.ctx.table, r.game().damage_table, 4).has_value()) << int(gold);
    }
}

TEST(DoomBot, TwoBotsReleasedTogetherArePushedApart) {
    DbtRig r;
    r.solid(kDbt, 0.25f);
    r.bot_at(2, 100.05f, 100, 9);
    r.solid(2, 0.25f);
    r.place(kDbt, 100, 100, 9);
    r.update(kDbt);
    r.update(2);
    r.follow(kDbt);
    r.follow(2);
    for (int k = 0; k < 3; ++k) {
        r.update(kDbt);
        r.follow(kDbt);
        r.update(2);
        r.follow(2);
    }
    const float gap = dbth::f(r.moby(2).position.x) - dbth::f(r.moby(kDbt).position.x);
    EXPECT_GT(gap, 0.3f);
}

// A bot dropping in on another is set out along the flat part of the
// probe's push-out, by the full push-out's length times 1.1 (its height
// stays): the push-out taken from the same probe, the rule done plainly.
TEST(DoomBot, ABotDroppingInOnAnotherIsSetOutByTheFullPushOut) {
    DbtRig r;
    r.bot_at(2, 100.2f, 100.1f, 11.5f);
    r.place(kDbt, 100, 100, 12);
    r.update(kDbt);
    r.update(2);
    ASSERT_EQ(r.state(), dbts::kDropIn);
    pvar_write_vec4(r.ctx.table, kDbt, dbtw::kVelocity, dbth::words({0, 0, 0, 0}));
    r.solid(kDbt, 0.25f);
    r.solid(2, 0.25f);
    r.place(kDbt, 100, 100, 12);
    r.place(2, 100.2f, 100.1f, 11.5f);
    r.follow(kDbt);
    r.follow(2);
    const CollisionResult c =
        collision_probe_ctx(r.ctx, dbth::point(100, 100, 12), dbth::w(0.5f), 1, 1, kDbt);
    ASSERT_EQ(c.kind, kHitMoby);
    ASSERT_EQ(c.moby_index, 2u);
    ASSERT_NE(c.has_push_out & 1u, 0u);
    const float dx = dbth::f(c.push_out.x) - 100.0f, dy = dbth::f(c.push_out.y) - 100.0f,
                dz = dbth::f(c.push_out.z) - 12.0f;
    ASSERT_NE(dz, 0.0f) << "the height counts in the length";
    const float k = std::sqrt(dz * dz + dx * dx + dy * dy) * 1.1f / std::sqrt(dx * dx + dy * dy);
    r.update(kDbt);
    EXPECT_EQ(dbth::f(r.moby(kDbt).position.x), 100.0f + dx * k);
    EXPECT_EQ(dbth::f(r.moby(kDbt).position.y), 100.0f + dy * k);
}

// A gold bot runs its walk sequences (0, 6 and 7) at (1 + 1/2) / (1 + 1) of
// their speed, its others at 1; a plain bot runs every one at 1.
TEST(DoomBot, GoldBotsSpeedUpTheirWalkSequencesOnly) {
    for (const uint8_t gold : {0, 1}) {
        for (const uint8_t seq : {0, 3, 6, 7}) {
            DbtRig r(gold);
            r.place(kDbt, 100, 100, 20);
            r.update();
            r.moby(kDbt).anim.current_sequence = seq;
            r.update();
            const bool walk = seq == 0 || seq == 6 || seq == 7;
            EXPECT_EQ(dbth::f(r.moby(kDbt).anim.speed), gold != 0 && walk ? 0.75f : 1.0f)
                << "gold " << int(gold) << " sequence " << int(seq);
        }
    }
}

TEST(DoomBot, OnlyAFlaggedTargetHeaderWidensTheReach) {
    // The target 2 away (the bot's probe of radius 1 touches its solid):
    // beyond the bot's own reach of 1, within the 1 + 16 eighths its header
    // gives, which count only with the target's flag 0x20.
    for (const bool flagged : {true, false}) {
        DbtRig r;
        r.place(kDbt, 100, 100, 20);
        r.update();
        r.place(kDbt, 100, 100, 8);
        r.prey_at(2, 102, 100, 8, 0x1010, 16);
        if (!flagged) r.moby(2).flags = static_cast<uint16_t>(r.moby(2).flags & ~0x20u);
        pvar_write_u32(r.ctx.table, kDbt, dbtf::kTarget, 2 + 1);  // the row, plus one
        doom_bot_think(r.ctx, kDbt);
        EXPECT_EQ(r.state() == dbts::kBlast, flagged) << flagged;
    }
}

// ---- Headless -------------------------------------------------------------------

// Four bots dropped 8 ticks apart in a row before the hurdle, a wide target
// beyond it, a parked bot that stays; each bot's animation clock settles a
// new sequence at once and ends it every 12 ticks.
struct DbtRun {
    std::unique_ptr<DbtRig> rig = std::make_unique<DbtRig>();
    std::vector<uint64_t> rows{3, 4, 5, 6};
};

std::unique_ptr<DbtRun> dbt_run_build() {
    auto run = std::make_unique<DbtRun>();
    DbtRig& r = *run->rig;
    r.prey_at(2, 122, 108, 8, 0x1010, 16);
    r.moby(kDbt).state = dbts::kParked;
    pvar_write_u32(r.ctx.table, kDbt, dbtw::kHandOver, 1);
    r.ctx.seed = 0x1234;
    return run;
}

void dbt_run_tick(std::unique_ptr<DbtRun>& run, uint64_t t) {
    DbtRig& r = *run->rig;
    r.ctx.frame = t;
    if (t % 8 == 0 && t < 32) {
        const uint64_t row = run->rows[t / 8];
        const float k = static_cast<float>(t / 8);
        r.bot_at(row, 106.0f + 0.2f * k, 106.0f + k, 9.0f);
        dbth::set_pvar_vec(r.ctx.table, row, dbtw::kVelocity, {0.03f, 0.01f * (k - 1.5f), 0.04f, 0.0f});
    }
    for (const uint64_t row : run->rows) {
        if (r.gone(row) || r.moby(row).class_id != kDoomBotClass) continue;
        MobyRecord& m = r.moby(row);
        if (m.anim.current_sequence != m.anim.target_sequence) {
            m.anim.current_sequence = m.anim.target_sequence;
            m.anim.current_frame = 0;
        } else {
            m.anim.current_frame = static_cast<uint8_t>((m.anim.current_frame + 1) % 12);
        }
        m.anim.advance_flags = m.anim.current_frame == 11 ? 2 : 0;
        r.update(row);
    }
}

void dbt_run_digest(Digest& d, const std::unique_ptr<DbtRun>& run) {
    const DbtRig& r = *run->rig;
    for (const uint64_t row : run->rows) {
        const MobyRecord& m = r.ctx.table[row];
        d.add(row, m.position, m.rotation, m.state, m.scale, m.flags, m.scene_state, m.pvars);
    }
    d.add(r.ctx.seed);
    d.add(static_cast<uint64_t>(r.ctx.game.moby_events.size()));
}

const test::GoldenDigests kDbtGoldens[] = {
    {"DoomBotRun.FourBotsOnATarget", 300, 0x17742b16a9ab607d,
     {0xe7ba9572d3e77256, 0x5dca329a4e08d1b2, 0xacae9adc9f6e5a97, 0x524dabcd68f02f12, 0xb28552ba906f2afd,
      0xb28552ba906f2afd}},
};

TEST(DoomBotRun, FourBotsOnATarget) {
    const auto first = test::run_headless(dbt_run_build, dbt_run_tick, dbt_run_digest, 300);
    const auto second = test::run_headless(dbt_run_build, dbt_run_tick, dbt_run_digest, 300);
    EXPECT_TRUE(test::same_digests(first, second));
    EXPECT_TRUE(test::matches_golden(kDbtGoldens, "DoomBotRun.FourBotsOnATarget", first));
    EXPECT_GT(test::distinct_digests(first), 100u);

    auto run = dbt_run_build();
    std::set<uint8_t> seen;
    bool targeted = false;
    for (uint64_t t = 0; t < 300; ++t) {
        dbt_run_tick(run, t);
        for (const uint64_t row : run->rows) {
            if (run->rig->gone(row)) continue;
            seen.insert(run->rig->state(row));
            if (pvar_read_u32(run->rig->ctx.table, row, dbtf::kTarget) == 3) targeted = true;
        }
    }
    EXPECT_TRUE(targeted) << "the prey picked";
    EXPECT_TRUE(seen.contains(dbts::kDropIn));
    EXPECT_TRUE(seen.contains(dbts::kWalk));
    EXPECT_TRUE(seen.contains(dbts::kFace) && seen.contains(dbts::kJump)) << "over the hurdle";
    int blown = 0;
    for (const uint64_t row : run->rows) blown += run->rig->gone(row) ? 1 : 0;
    EXPECT_EQ(blown, 4) << "all four on the target";
    EXPECT_EQ(run->rig->state(kDbt), dbts::kParked) << "the parked one stays";
    EXPECT_GE(run->rig->game().moby_events.size(), 4u) << "a blast sound each";
}

}  // namespace
}  // namespace qz::game
