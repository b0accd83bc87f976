// The wrench over recording game services: the hit window of the combo
// rows, the swept test along the swing (t = 0.2 .. 1.0, stopping at the first
// hit), the tip's radii, the hit rules (categories 18 and 20, deflecting
// mobys, a moby index beyond the table), the rebound, the reach scale
// against a plain model, and the melee counters' flush.
#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/melee/wrench_swing.hpp"
#include "qz-game/tests/support/item_rig.hpp"

namespace qz::game::test {
namespace {

// The hero at (10, 20, 30) facing +x in the first combo swing, the wrench
// model in hand: grip (10.5, 20, 31) from the hand joint, head half a unit
// above the model's position.
struct WrenchRig : ItemRig {
    explicit WrenchRig(uint32_t state = 19, uint32_t kind = hero_kind::kAttack) {
        hero.position = {rf(10), rf(20), rf(30), {}};
        hero.state = state;
        hero.state_kind = kind;
        hero.held_item_id = 8;
        hero.held_item_tag = 2;
        HeldItem m;
        m.held_item_class = 71;
        m.held_item_rows = {Ps2Vec{rf(1), {}, {}, {}}, Ps2Vec{{}, rf(1), {}, {}}, Ps2Vec{{}, {}, rf(1), {}}};
        m.layer.anim.target_sequence = 19;  // a swing sequence: the model's sequences leave it alone
        hero.held_item = m;
        head_at(11.0f);
        set_time(20.0f);
    }
    void head_at(float x) { hero.held_item->held_item_position = {rf(x), rf(20), rf(31)}; }
    void set_time(float t, uint8_t active = 4, uint8_t target = 4) {
        anim.state.time = rf(t);
        anim.state.active_seq = active;
        anim.state.target_seq = target;
    }
    void run() { wrench_handler(hero, mobys, anim, tick(), game, seed, handlers); }
};

TEST(Wrench, TheHitWindowOfTheComboRows) {
    struct Case {
        int32_t step;
        float time;
        bool hits;
    };
    const Case cases[] = {{0, 16.9f, false}, {0, 17.0f, true}, {0, 23.0f, true},  {0, 23.1f, false},
                          {1, 8.0f, true},   {1, 13.0f, true}, {1, 13.5f, false}, {5, 17.5f, false},
                          {5, 18.0f, true},  {-3, 17.0f, true}, {9, 8.0f, true}};
    for (const Case& c : cases) {
        WrenchRig r;
        r.hero.wrench_combo_step = c.step;
        r.set_time(c.time);
        r.run();
        EXPECT_EQ(r.game.count('r'), c.hits ? 5u : 0u) << c.step << " " << c.time;
        EXPECT_EQ(r.game.count('o'), c.hits ? 1u : 0u) << c.step << " " << c.time;
    }
    WrenchRig blending;
    blending.set_time(20.0f, 3, 4);
    blending.run();
    EXPECT_EQ(blending.game.count('r'), 0u) << "no hit while the animation blends";
}

TEST(Wrench, TheSweptTestFollowsTheMotion) {
    WrenchRig r;
    r.hero.equipment.reach_grip = {rf(9.5f), rf(20), rf(31), {}};
    r.hero.equipment.reach_end = {rf(10.0f), rf(21), rf(31.5f), {}};
    r.run();
    const HeroEquipment& e = r.hero.equipment;
    EXPECT_EQ(e.prev_grip.x, rf(9.5f));
    EXPECT_EQ(e.reach_grip, (Ps2Vec{rf(10.5f), rf(20), rf(31), {}}));
    ASSERT_EQ(r.game.count('r'), 5u);
    for (size_t i = 0; i < 5; ++i) {
        const float t = 0.2f * float(i + 1);
        const auto& q = r.game.queries[i];
        EXPECT_NEAR(q.from.x.to_host(), 9.5f + 1.0f * t, 1e-5f) << i;
        EXPECT_NEAR(q.to.x.to_host(), 10.0f + (e.reach_end.x.to_host() - 10.0f) * t, 1e-5f) << i;
        EXPECT_NEAR(q.to.y.to_host(), 21.0f + (e.reach_end.y.to_host() - 21.0f) * t, 1e-5f) << i;
        EXPECT_EQ(q.flags, 0u);
    }
    // The reach: head - grip lengthened by 0.17, then scaled by its angle to
    // the facing (here 0: 1.3 times).
    const float len = std::sqrt(0.5f * 0.5f + 0.5f * 0.5f);
    const float dx = e.reach_end.x.to_host() - 10.5f;
    const float dz = e.reach_end.z.to_host() - 31.0f;
    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), (len + 0.17f) * 1.3f, 1e-5f);
}

TEST(Wrench, HitsOfTheSweptTest) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint64_t, uint64_t>> answers;
        uint8_t category;  // of class 500 (0: none)
        bool deflects;
        size_t queries;
        uint32_t swing_hit;
        bool rebound;
    };
    const Case cases[] = {
        {"a level hit at t = 0.2 ends it without a rebound", {{0, 0}}, 0, false, 1, 0, false},
        {"a moby at the third t counts", {{2, 0}, {2, 0}, {1, 1}}, 0, false, 3, 1, false},
        {"category 20 neither counts nor rebounds", {{1, 1}}, 20, false, 1, 0, false},
        {"a class of another category counts", {{1, 1}}, 5, false, 1, 1, false},
        {"a deflecting moby rebounds", {{2, 0}, {1, 1}}, 0, true, 2, 0, true},
        {"a moby beyond the table counts and never deflects", {{1, 99}}, 0, false, 1, 1, false},
    };
    for (const Case& c : cases) {
        WrenchRig r;
        r.game.ray_answers = c.answers;
        MobyRecord& m = r.mobys.records[1];
        m.class_id = 500;
        m.position = {rf(12), rf(20), rf(30), {}};
        if (c.category) r.game.categories = {{500, c.category}};
        if (c.deflects) {
            m.flags = 0x20;
            m.pvars.assign(48, 0);
            m.pvars[0] = 8;       // the target block at byte 8
            m.pvars[8 + 30] = 2;  // the deflect bit
        }
        r.run();
        EXPECT_EQ(r.game.count('r'), c.queries) << c.what;
        EXPECT_EQ(r.hero.equipment.swing_hit, c.swing_hit) << c.what;
        EXPECT_EQ(r.hero.equipment.wrench_hits, c.swing_hit) << c.what;
        EXPECT_EQ(r.hero.state_request == 1 && r.hero.state_request_state == 33, c.rebound) << c.what;
        if (c.swing_hit) {
            EXPECT_EQ(r.hero.equipment.trigger_sounds, std::vector<int32_t>{0}) << c.what;
        }
        if (c.rebound) {
            // From the moby at (12, 20) to the hero at (10, 20): heading pi.
            EXPECT_NEAR(std::fabs(r.hero.equipment.rebound_heading.to_host()), 3.14159265f, 1e-5f) << c.what;
        }
    }
}

TEST(Wrench, TheHitSoundNamesByteNineOfTheTargetBlock) {
    WrenchRig r;
    r.game.ray_answers = {{1, 1}};
    MobyRecord& m = r.mobys.records[1];
    m.flags = 0x20;
    m.pvars.assign(40, 0);
    m.pvars[0] = 4;
    m.pvars[4 + 9] = 1;
    r.run();
    EXPECT_EQ(r.hero.equipment.trigger_sounds, std::vector<int32_t>{1});
    r.run();
    EXPECT_EQ(r.hero.equipment.wrench_hits, 1u) << "one hit per swing";
}

TEST(Wrench, TheTipRadiiAndItsHits) {
    struct Case {
        uint32_t state, kind;
        float radius;
        float strength, scale;
    };
    // The swing heading: from the hero to the head (straight ahead, +x)
    // turned a quarter forward, or back in the second swings; the hero's
    // yaw in the jump attack.
    struct Heading {
        float x, y;
    };
    const Case cases[] = {{19, hero_kind::kAttack, 0.35f, 1.0f, 1.0f},
                          {20, hero_kind::kAttack, 0.47f, 2.0f, 1.55f},
                          {43, hero_kind::kGrind, 0.7f, 1.0f, 1.0f},
                          {112, hero_kind::kAttack, 0.35f, 1.0f, 1.0f}};
    const Heading headings[] = {{0, 1}, {1.55f, 0}, {0, 1}, {0, 1}};
    for (const Case& c : cases) {
        WrenchRig r(c.state, c.kind);
        r.run();
        ASSERT_EQ(r.game.count('o'), 1u) << c.state;
        const auto& q = r.game.queries.back();
        const Heading& d = headings[&c - cases];
        EXPECT_NEAR(q.hit.direction.x.to_host(), d.x, 1e-5f) << c.state;
        EXPECT_NEAR(q.hit.direction.y.to_host(), d.y, 1e-5f) << c.state;
        EXPECT_EQ(q.leave_unmarked, 0) << "the wrench's queries register their hits";
        EXPECT_EQ(q.mode, 1u);
        EXPECT_EQ(r.game.queries.front().leave_unmarked, 0);
        EXPECT_EQ(q.radius, rf(c.radius)) << c.state;
        EXPECT_EQ(q.hit.strength, rf(c.strength)) << c.state;
        EXPECT_EQ(q.hit.hit_value, 71);
        EXPECT_EQ(q.hit.hit_kind, 0x10000);
        EXPECT_EQ(q.hit.byte_b, 1);
        EXPECT_EQ(q.hit.direction.w, rf(5627.925f));
        const float len = std::hypot(q.hit.direction.x.to_host(), q.hit.direction.y.to_host());
        EXPECT_NEAR(len, c.scale, 1e-5f) << c.state;
        // The tip lies 0.085 short of the reach's end.
        const HeroEquipment& e = r.hero.equipment;
        const float ex = e.reach_end.x.to_host() - 10.5f, ez = e.reach_end.z.to_host() - 31.0f;
        const float px = q.from.x.to_host() - 10.5f, pz = q.from.z.to_host() - 31.0f;
        EXPECT_NEAR(std::hypot(px, pz), std::hypot(ex, ez) - 0.085f, 1e-5f) << c.state;
    }
    struct TipCase {
        uint64_t moby;
        uint8_t category;
        uint32_t hits;
    };
    for (const TipCase& c : {TipCase{1, 0, 1}, TipCase{1, 18, 0}, TipCase{99, 18, 1}, TipCase{1, 20, 1}}) {
        WrenchRig r;
        r.mobys.records[1].class_id = 500;
        if (c.category) r.game.categories = {{500, c.category}};
        r.game.sphere_answer = {true, c.moby};
        r.run();
        EXPECT_EQ(r.hero.equipment.wrench_hits, c.hits) << c.moby << " " << int(c.category);
        EXPECT_EQ(r.hero.state_request, 0u);
    }
}

TEST(Wrench, AHitBehindTheHeroCountsOnlyInTheJumpAttackAndWhileGrinding) {
    struct Case {
        uint32_t state, kind;
        bool queried;
    };
    for (const Case& c : {Case{19, hero_kind::kAttack, false}, Case{20, hero_kind::kAttack, true},
                          Case{43, hero_kind::kGrind, true}}) {
        WrenchRig r(c.state, c.kind);
        r.head_at(9.0f);  // behind him
        r.run();
        EXPECT_EQ(r.game.count('r') == 5, c.queried) << c.state;
    }
}

TEST(Wrench, WhatTheHandlerLeavesAlone) {
    {
        WrenchRig r;  // the comet strike owns the model
        r.hero.held_item->held_item_mode = 10;
        r.run();
        EXPECT_EQ(r.handlers.comet, 1);
        EXPECT_TRUE(r.game.queries.empty());
    }
    {
        WrenchRig r(0, hero_kind::kIdle);  // not an attack
        r.run();
        EXPECT_TRUE(r.game.queries.empty());
    }
    {
        WrenchRig r(1, hero_kind::kIdle);  // the look stance's reticle, three a tick
        r.pad.buttons = 0x08;
        for (int i = 0; i < 5; ++i) r.run();
        EXPECT_EQ(r.hero.equipment.reticles.size(), 3u);
        EXPECT_EQ(r.hero.equipment.reticles[0].colour, 0xFF917267u);
        ++r.frame;
        r.run();
        EXPECT_EQ(r.hero.equipment.reticles.size(), 1u) << "a new tick starts a new list";
    }
    {
        WrenchRig r;  // the wrench on its way back into the pack
        r.hero.held_item_tag = 3;
        r.hero.equipment.switch_mode = 4;
        r.run();
        EXPECT_EQ(r.hero.equipment.switch_mode, 0u);
        EXPECT_TRUE(r.game.queries.empty());
        EXPECT_EQ(r.hero.held_item->layer.anim.target_sequence, 19);
    }
    // The head is attach point 1 of the wrench's class: without it, or with
    // an empty list there, the swing goes no further (no reach, no query).
    using Points = std::vector<std::vector<uint8_t>>;
    for (const Points& points : {Points{}, Points{{0}}, Points{{0}, {}}}) {
        WrenchRig r;
        auto classes = std::make_shared<std::vector<ItemClassRecord>>(*r.model.classes);
        (*classes)[0].attach_points = points;
        r.model.classes = classes;
        const Ps2Vec before = r.hero.equipment.reach_end;
        r.run();
        EXPECT_TRUE(r.game.queries.empty()) << points.size();
        EXPECT_EQ(r.hero.equipment.reach_end, before) << points.size();
    }
}

// The wrench model's own sequence follows the hero: the spin (14) goes back
// to the rest sequence (1) over 5 ticks once it has finished, the two draw
// sequences (15, 16) turn into the spin while the item shows, a finished
// sequence other than the rest goes back to it (but in state 59), and the
// swing sequences 3 to 5 go back over 4 ticks outside the swing states.
TEST(Wrench, TheModelsSequenceFollowsTheHero) {
    struct Case {
        const char* what;
        uint8_t sequence;
        bool finished;
        uint32_t state;
        uint8_t hidden;
        uint8_t next;     // the sequence after the tick
        int32_t blend;    // its blend ticks; 0: the sequence was left alone
    };
    const Case cases[] = {
        {"a finished spin rests", 14, true, 19, 0, 1, 5},
        {"a running spin goes on", 14, false, 0, 0, 14, 0},
        {"a draw sequence spins", 15, false, 19, 0, 14, 2},
        {"the second draw sequence spins", 16, true, 19, 0, 14, 2},
        {"a hidden item's finished draw rests", 15, true, 19, 1, 1, 5},
        {"a finished swing rests", 3, true, 19, 0, 1, 5},
        {"a finished swing in state 59", 4, true, 59, 0, 1, 4},
        {"a running swing outside the swing states", 5, false, 0, 0, 1, 4},
        {"a running swing in the combo", 3, false, 19, 0, 3, 0},
        {"a running swing in the jump attack", 3, false, 20, 0, 3, 0},
        {"a running swing in the rebound", 3, false, 33, 0, 3, 0},
        {"a running swing in state 43", 4, false, 43, 0, 4, 0},
        {"a running swing in state 112", 5, false, 112, 0, 5, 0},
        {"a finished rest stays", 1, true, 0, 0, 1, 0},
        {"another running sequence outside the swing states", 6, false, 0, 0, 6, 0},
    };
    for (const Case& c : cases) {
        WrenchRig r(c.state, hero_kind::kIdle);
        formats::MobyAnimState& a = r.hero.held_item->layer.anim;
        a.target_sequence = c.sequence;
        a.advance_flags = c.finished ? 0x2 : 0;
        const Ps2Float step = rf(0.125f);
        a.step = step;
        r.hero.item_hidden_state = c.hidden;
        r.run();
        EXPECT_EQ(a.target_sequence, c.next) << c.what;
        if (c.blend != 0) {
            EXPECT_EQ(a.step, formats::ps2_div(ps2::kOne, Ps2Float::from_host(float(c.blend)))) << c.what;
            EXPECT_EQ(a.advance_flags & 0x2, 0) << c.what;
        } else {
            EXPECT_EQ(a.step, step) << c.what;
        }
    }
}

// The second swings of the combo (steps 1 and 6 on) turn the heading back.
TEST(Wrench, TheSecondSwingsTurnTheHeadingBack) {
    for (const int32_t step : {0, 1, 2, 5, 6}) {
        WrenchRig r;
        r.hero.wrench_combo_step = step;
        r.set_time(step == 1 || step == 6 ? 10.0f : step == 2 ? 14.0f : 20.0f);
        r.run();
        ASSERT_EQ(r.game.count('o'), 1u) << step;
        const bool back = step == 1 || step == 6;
        EXPECT_NEAR(r.game.queries.back().hit.direction.y.to_host(), back ? -1.0f : 1.0f, 1e-5f) << step;
    }
}

// The wall, ground and direct-hit check of a swing: a line from half a
// unit above the hero's feet toward the reach's end, 1.4 long and scaled by
// its angle to the facing; what it strikes.
TEST(Wrench, TheStrikeAlongTheSwing) {
    struct Case {
        const char* what;
        uint64_t kind;      // of the line's answer
        uint16_t cls;       // of moby 1
        bool struck, direct;
    };
    const Case cases[] = {
        {"the level", 0, 0, true, false},
        {"a moby", 1, 600, true, true},
        {"a moby of class 502", 1, 502, true, true},
        {"a moby of class 500", 1, 500, false, false},
        {"a moby of class 540", 1, 540, false, false},
        {"a moby of class 499", 1, 499, true, true},
        {"a moby of class 541", 1, 541, true, true},
        {"nothing", kHitNone, 0, false, false},
    };
    for (const Case& c : cases) {
        WrenchRig r;
        r.hero.state_frames = 11;
        r.set_time(10.0f);  // outside the hit window: no swept queries
        r.mobys.records[1].class_id = c.cls;
        r.game.line_answer.kind = c.kind;
        r.game.line_answer.moby = 1;
        r.game.line_answer.point = {rf(11), rf(20), rf(30.5f), {}};
        r.run();
        ASSERT_EQ(r.game.count('s'), 1u) << c.what;
        const auto& q = r.game.queries[0];
        EXPECT_EQ(q.from, (Ps2Vec{rf(10), rf(20), rf(30.5f), {}})) << c.what;
        EXPECT_EQ(q.flags, 2u) << c.what;
        EXPECT_EQ(q.mode, 0u) << c.what;
        // Along the reach's end, 1.4 long, 1.3 times that straight ahead.
        const HeroEquipment& e = r.hero.equipment;
        const float dx = q.to.x.to_host() - 10.0f, dz = q.to.z.to_host() - 30.5f;
        const float ex = e.reach_end.x.to_host() - 10.0f, ez = e.reach_end.z.to_host() - 30.5f;
        EXPECT_NEAR(std::hypot(dx, dz), 1.4f * 1.3f, 1e-4f) << c.what;
        EXPECT_NEAR(dx * ez - dz * ex, 0.0f, 1e-4f) << c.what << ": toward the reach's end";
        EXPECT_EQ(e.swing_hit, c.struck ? 1u : 0u) << c.what;
        EXPECT_EQ(e.trigger_sounds, c.struck ? std::vector<int32_t>{2} : std::vector<int32_t>{}) << c.what;
        EXPECT_EQ(r.handlers.sparks, c.struck ? 1 : 0) << c.what;
        EXPECT_EQ(r.game.count('h'), c.direct ? 1u : 0u) << c.what;
        if (c.direct) {
            const auto& h = r.game.queries.back();
            EXPECT_EQ(h.target, 1u);
            EXPECT_NEAR(h.hit.direction.x.to_host(), 0.0f, 1e-6f);
            EXPECT_NEAR(h.hit.direction.y.to_host(), 1.0f, 1e-6f) << "the swing heading";
            EXPECT_EQ(h.hit.hit_kind, 0x10000);
            EXPECT_EQ(h.hit.strength, rf(1.0f));
            EXPECT_EQ(h.hit.direction_present, 1u);
            EXPECT_EQ(h.hit.hit_value, 71);
        }
    }
    // No strike once the swing registered a hit, before its 11th tick, in
    // the grind and Reradazozi swings, or with the head more than 70 degrees
    // off the facing.
    struct Off {
        const char* what;
        uint32_t state, kind;
        int32_t frames;
        uint32_t hit;
        float yaw;
    };
    for (const Off& c : {Off{"hit already", 19, hero_kind::kAttack, 11, 1, 0.0f},
                         Off{"ten ticks in", 19, hero_kind::kAttack, 10, 0, 0.0f},
                         Off{"grinding", 43, hero_kind::kGrind, 11, 0, 0.0f},
                         Off{"on the Reradazozi", 112, hero_kind::kAttack, 11, 0, 0.0f},
                         Off{"facing 75 degrees away", 19, hero_kind::kAttack, 11, 0, 1.309f},
                         Off{"facing 65 degrees away: struck", 19, hero_kind::kAttack, 11, 0, 1.1345f}}) {
        WrenchRig r(c.state, c.kind);
        r.hero.state_frames = c.frames;
        r.hero.equipment.swing_hit = c.hit;
        r.hero.rotation.z = rf(c.yaw);
        r.set_time(10.0f);
        r.run();
        const bool struck = std::string_view(c.what).ends_with("struck");
        EXPECT_EQ(r.game.count('s'), struck ? 1u : 0u) << c.what;
    }
}

// The strike's sparks face the camera's position when the tick carries one,
// the origin when it does not: the strike on a moby or on the level along the
// swing, and the jump attack's ground strike.
TEST(Wrench, TheSparksFaceTheCameraWhenThereIsOne) {
    struct Case {
        const char* what;
        uint32_t state;
        uint64_t kind;  // of the line's answer
        bool camera;
    };
    const Case cases[] = {
        {"a moby along the swing, camera", 19, kHitMoby, true},
        {"a moby along the swing, no camera", 19, kHitMoby, false},
        {"the level along the swing, camera", 19, kHitLevel, true},
        {"the level along the swing, no camera", 19, kHitLevel, false},
        {"the ground strike, camera", 20, kHitLevel, true},
        {"the ground strike, no camera", 20, kHitLevel, false},
    };
    for (const Case& c : cases) {
        WrenchRig r(c.state, hero_kind::kAttack);
        r.hero.state_frames = c.state == 20 ? 0 : 11;  // the jump attack: only the ground strike
        if (c.state == 20) {
            r.set_time(28.0f);
            r.anim.state.time_delta = rf(1.0f);
        } else {
            r.set_time(10.0f);
        }
        r.mobys.records[1].class_id = 600;
        r.game.line_answer.kind = c.kind;
        r.game.line_answer.moby = 1;
        r.game.line_answer.point = {rf(11), rf(20), rf(30.5f), {}};
        ItemTickInfo t = r.tick();
        t.env.camera_present = c.camera;
        t.env.camera_eye = {rf(-3.0f), rf(7.5f), rf(40.25f)};
        wrench_handler(r.hero, r.mobys, r.anim, t, r.game, r.seed, r.handlers);
        ASSERT_EQ(r.handlers.sparks, 1) << c.what;
        EXPECT_EQ(r.handlers.spark_points[0], (Ps2Vec{rf(11), rf(20), rf(30.5f), {}})) << c.what;
        const Ps2Vec want = c.camera ? Ps2Vec{rf(-3.0f), rf(7.5f), rf(40.25f), {}} : Ps2Vec{};
        EXPECT_EQ(r.handlers.spark_views[0], want) << c.what;
    }
}

TEST(Wrench, TheJumpAttacksGroundStrike) {
    struct Case {
        float frame, step;
        bool sound;
    };
    for (const Case& c : {Case{27.0f, 1.0f, false}, Case{28.0f, 1.0f, true}, Case{29.0f, 1.0f, false},
                          Case{29.0f, 2.0f, true}}) {
        WrenchRig r(20, hero_kind::kAttack);
        r.set_time(c.frame);
        r.anim.state.time_delta = rf(c.step);
        r.run();
        const std::vector<int32_t>& s = r.hero.equipment.trigger_sounds;
        EXPECT_EQ(std::count(s.begin(), s.end(), 2) == 1, c.sound) << c.frame << " " << c.step;
        EXPECT_EQ(r.game.count('s'), c.sound ? 1u : 0u) << c.frame << " " << c.step;
    }
    // The strike's line: from 0.7 above the wrench's end to 0.9 below it,
    // with flags 2; a hit on a moby or on the level throws sparks there.
    for (const uint64_t kind : {kHitMoby, kHitLevel, kHitNone}) {
        WrenchRig r(20, hero_kind::kAttack);
        r.set_time(28.0f);
        r.anim.state.time_delta = rf(1.0f);
        r.game.line_answer.kind = kind;
        r.run();
        ASSERT_EQ(r.game.count('s'), 1u);
        const auto line = std::find_if(r.game.queries.begin(), r.game.queries.end(),
                                       [](const auto& q) { return q.kind == 's'; });
        const Ps2Vec end = r.hero.equipment.reach_end;
        EXPECT_EQ(line->flags, 2u);
        EXPECT_EQ(line->from.x, end.x);
        EXPECT_EQ(line->from.y, end.y);
        EXPECT_EQ(line->from.z, ps2_add(end.z, rf(0.7f)));
        EXPECT_EQ(line->to.z, ps2_sub(end.z, rf(0.9f)));
        EXPECT_EQ(r.handlers.sparks, kind == kHitNone ? 0 : 1) << kind;
    }
}

TEST(Wrench, TheReachScaleAgainstAPlainModel) {
    for (float deg : {0.0f, 15.0f, 45.0f, 90.0f, 104.0f, 105.0f, 150.0f, 180.0f}) {
        for (float yaw : {0.0f, 1.0f, -2.5f}) {
            const float a = yaw + deg * 3.14159265f / 180.0f;
            const Ps2Vec v{rf(2.0f * std::cos(a)), rf(2.0f * std::sin(a)), rf(0.5f), {}};
            const Ps2Vec out = wrench_reach_scale(v, rf(yaw));
            const double off = std::min<double>(deg * 3.14159265358979 / 180.0, 1.8325957);
            const double f = 0.7 + 0.6 * (1.8325957 - off) / 1.8325957;
            const double len = std::sqrt(4.0 + 0.25);
            const double got = std::sqrt(double(out.x.to_host()) * out.x.to_host() + double(out.y.to_host()) * out.y.to_host() +
                                         double(out.z.to_host()) * out.z.to_host());
            EXPECT_NEAR(got, len * f, 2e-5) << deg << " " << yaw;
            EXPECT_NEAR(out.z.to_host() / got, 0.5 / len, 1e-5) << "the direction is kept";
        }
    }
}

TEST(Wrench, HitRules) {
    MobyArray mobys;
    mobys.records.resize(3);
    mobys.records[1].class_id = 7;
    mobys.records[2].flags = 0x20;
    mobys.records[2].pvars.assign(64, 0);
    mobys.records[2].pvars[0] = 16;
    mobys.records[2].pvars[16 + 9] = 1;
    mobys.records[2].pvars[16 + 30] = 0x2;
    RecordingGameServices game;
    game.categories = {{7, 18}};
    EXPECT_FALSE(wrench_hit_counts(0, 2, mobys, game)) << "a level hit";
    EXPECT_FALSE(wrench_hit_counts(1, 1, mobys, game)) << "category 18";
    EXPECT_TRUE(wrench_hit_counts(1, 2, mobys, game));
    EXPECT_TRUE(wrench_hit_counts(1, 50, mobys, game)) << "beyond the table";
    EXPECT_TRUE(moby_target_byte9_is_one(mobys, 1, 2));
    EXPECT_FALSE(moby_target_byte9_is_one(mobys, 0, 2));
    EXPECT_FALSE(moby_target_byte9_is_one(mobys, 1, 50));
    EXPECT_TRUE(moby_deflects(mobys, 2));
    EXPECT_FALSE(moby_deflects(mobys, 50));
    EXPECT_FALSE(moby_deflects(mobys, 1));
    // The block must fit: offset + 32 bytes.
    mobys.records[2].pvars[0] = 33;
    EXPECT_FALSE(moby_deflects(mobys, 2));
    mobys.records[2].pvars[0] = 32;
    mobys.records[2].pvars[32 + 30] = 0x2;
    EXPECT_TRUE(moby_deflects(mobys, 2));
    mobys.records[2].pvars[0] = 0;
    EXPECT_FALSE(moby_deflects(mobys, 2)) << "offset 0 never deflects";
    mobys.records[2].flags = 0;
    mobys.records[2].pvars[0] = 16;
    EXPECT_FALSE(moby_target_byte9_is_one(mobys, 1, 2)) << "no target header";
    // A target header needs more than 3 bytes of private variables to hold
    // its offset: with 3 there is none, with 4 an offset of 0 that fits.
    for (const auto& [size, byte9] : {std::pair<size_t, bool>{3, false}, std::pair<size_t, bool>{40, true}}) {
        MobyRecord& m = mobys.records[2];
        m.flags = 0x20;
        m.pvars.assign(size, 0);
        if (size > 9) m.pvars[9] = 1;
        EXPECT_EQ(moby_target_byte9_is_one(mobys, 1, 2), byte9) << size;
        EXPECT_FALSE(moby_deflects(mobys, 2)) << size << ": offset 0 never deflects";
    }
}

TEST(MeleeStats, TheFlushCountsIntoTheRecords) {
    std::vector<ProgressRecord> list(12);
    ProgressRecord jump{}, comet_a{}, comet_b{};
    list[8] = {0, 5, 3};
    jump = {4, -1, 100};
    HeroRecord h = hero_record_default();
    h.wrench_swing_count = 3;
    h.jump_attack_count = 2;
    h.comet_strike_count = 1;
    MeleeStatsTarget t{list, &jump, {&comet_a, &comet_b}, 6000, ps2::kOne, 33};
    melee_stats_flush(h, t);
    EXPECT_EQ(list[8].first, 8);
    EXPECT_EQ(list[8].second, 10) << "the play time in units of 600";
    EXPECT_EQ(static_cast<uint32_t>(list[8].word), 0x80000002u) << "level 33 & 31";
    EXPECT_EQ(jump.first, -1) << "a saturated count stays";
    EXPECT_EQ(jump.second, 100) << "only raised";
    EXPECT_EQ(static_cast<uint32_t>(jump.word), 0x80000006u);
    EXPECT_EQ(comet_a.first, 1);
    EXPECT_EQ(comet_b.first, 1);
    EXPECT_EQ(h.wrench_swing_count, 0);
    EXPECT_EQ(h.jump_attack_count, 0);
    EXPECT_EQ(h.comet_strike_count, 0);
    // Nothing pending: nothing changes.
    const std::vector<ProgressRecord> before = list;
    melee_stats_flush(h, t);
    EXPECT_EQ(list, before);
}

TEST(MeleeStats, ACountSaturatesAtMinusOne) {
    std::vector<ProgressRecord> list(9);
    list[8] = {0, 32766, 0};
    HeroRecord h = hero_record_default();
    h.wrench_swing_count = 3;
    melee_stats_flush(h, MeleeStatsTarget{list, nullptr, {}, 0, ps2::kOne, 0});
    EXPECT_EQ(list[8].first, -1) << "32766, 32767, then saturated";
    h.wrench_swing_count = 1;
    melee_stats_flush(h, MeleeStatsTarget{list, nullptr, {}, 0, ps2::kOne, 0});
    EXPECT_EQ(list[8].first, -1);
}

TEST(MeleeStats, AShortListSkipsTheComboRecord) {
    std::vector<ProgressRecord> list(8);
    ProgressRecord jump{};
    HeroRecord h = hero_record_default();
    h.wrench_swing_count = 2;
    h.jump_attack_count = 1;
    melee_stats_flush(h, MeleeStatsTarget{list, &jump, {}, 0, ps2::kOne, 0});
    EXPECT_EQ(list, std::vector<ProgressRecord>(8));
    EXPECT_EQ(jump.first, 1);
    EXPECT_EQ(h.wrench_swing_count, 0);
}

TEST(MeleeStats, ThePlayTimeConversion) {
    struct Case {
        uint32_t play_time;
        float factor;
        int16_t time;
    };
    // The play time is unsigned: past 2^31 ticks it is not held at the i32
    // limit (0xC0000000 would give 873, 0xFFFFFFFF 54).
    for (const Case& c : {Case{600, 1.0f, 1}, Case{599, 1.0f, 0}, Case{1199, 0.5f, 1}, Case{0, 1.0f, 0},
                          Case{0xC0000000u, 1.0f / 4096, 1310}, Case{0xFFFFFFFFu, 1.0f / 65536, 109}}) {
        std::vector<ProgressRecord> list(9);
        HeroRecord h = hero_record_default();
        h.wrench_swing_count = 1;
        melee_stats_flush(h, MeleeStatsTarget{list, nullptr, {}, c.play_time, rf(c.factor), 0});
        EXPECT_EQ(list[8].second, c.time) << c.play_time;
    }
}

}  // namespace
}  // namespace qz::game::test
