// The hero's posture routines: the look-at choice and its limits, the line
// of sight, the lean by state and slope, the legs and the dust puffs at the
// feet; angles against plainly written models, and a headless run of the
// hero through the room with the real routines in his pose step.
#include "qz-game/src/hero/anim/hero_posture.hpp"

#include <bit>
#include <cmath>
#include <math.h>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"
#include "qz-game/tests/support/pose_neighbour_fakes.hpp"

namespace qz::game::test {
namespace {

Ps2Float posture_w(float v) { return Ps2Float::from_host(v); }
float posture_h(Ps2Float v) { return v.to_host(); }
uint32_t posture_bits(float v) { return std::bit_cast<uint32_t>(v); }

// A hero at (10, 20, 5) facing +x, upright, in a ground state.
HeroRecord posture_standing_hero() {
    HeroRecord hero;
    hero.position = {posture_w(10), posture_w(20), posture_w(5), {}};
    hero.rotation = {};
    hero.state = 0;
    hero.state_kind = 0;
    hero.hurt_countdown = 0;
    return hero;
}

HeroLookCandidate posture_candidate(int32_t id, float x, float y, float z, uint8_t range, uint8_t priority = 0,
                                    uint8_t height = 0) {
    return {id, x, y, z, range, priority, height};
}

// The answer is the chosen candidate's id plus one, so that 0 can mean no target: candidate 4
// gives 5. The default frame 7 is a multiple of 7, on which a choice is made; pass another frame
// to test a target that is only kept.
uint32_t posture_choose(HeroRecord& hero, const std::vector<HeroLookCandidate>& list, int32_t frame = 7) {
    HeroLookServices s;
    s.candidates = list;
    hero_look_at_update(hero, s, 0, frame);
    return static_cast<uint32_t>(hero.look_at_active);
}

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const test::GoldenDigests kPostureGoldens[] = {
    {"HeroPostureHeadless.TheRoomWalk", 150, 0x643c058334470513,
     {0x4add7bc8a2ba09cb, 0xeec364d72920b545, 0x4e7ec8693f2d76ec, 0x1139da6ec038ead1}},
};

// The lowest score wins, and the score counts more than distance: in the row that goes past a
// priority the winner is 3 units off against about 2.24, but it stands straight ahead while the
// other is some 27 degrees to the side. Priority decides only between equal scores, and there it
// has to be higher, not equal, to displace the earlier candidate.
TEST(HeroLookAt, TheChoiceOfCandidate) {
    struct Case {
        const char* what;
        std::vector<HeroLookCandidate> list;
        uint32_t current, want;
    };
    // The hero stands at (10, 20, 5), so x = 13 is exactly range 3 and still counts, while 14 does
    // not. The angles 1.917 and 1.9225 lie on either side of 110 degrees, about 1.9199 radians.
    // The steep point is 2 down over 1 across, about 63 degrees. The current target is favoured by
    // 1.5: against a rival at distance 2 it holds from 3.4 away (1.4 worse) and loses from 3.6
    // (1.6 worse).
    const Case cases[] = {
        {"exactly at its range", {posture_candidate(4, 13, 20, 5, 3)}, 0, 5},
        {"one unit farther", {posture_candidate(4, 14, 20, 5, 3)}, 0, 0},
        {"straight behind", {posture_candidate(4, 7, 20, 5, 9)}, 0, 0},
        {"just inside 110 degrees", {posture_candidate(4, 10 + 3 * cosf(1.917f), 20 + 3 * sinf(1.917f), 5, 9)}, 0, 5},
        {"just outside 110 degrees",
         {posture_candidate(4, 10 + 3 * cosf(1.9225f), 20 + 3 * sinf(1.9225f), 5, 9)},
         0,
         0},
        {"steeper than 60 degrees", {posture_candidate(4, 11, 20, 3, 9)}, 0, 0},
        {"equal scores: the first", {posture_candidate(1, 12, 21, 5, 9), posture_candidate(2, 12, 19, 5, 9)}, 0, 2},
        {"equal scores, the second of higher priority",
         {posture_candidate(1, 12, 21, 5, 9), posture_candidate(2, 12, 19, 5, 9, 3)},
         0,
         3},
        {"an equal priority does not displace",
         {posture_candidate(1, 12, 21, 5, 9, 3), posture_candidate(2, 12, 19, 5, 9, 3)},
         0,
         2},
        {"a lower score still wins past a priority",
         {posture_candidate(1, 12, 21, 5, 9, 3), posture_candidate(2, 13, 20, 5, 9)},
         0,
         3},
        {"the nearer wins", {posture_candidate(1, 15, 20, 5, 9), posture_candidate(2, 12, 20, 5, 9)}, 0, 3},
        {"the current target's bonus",
         {posture_candidate(1, 13.4f, 20, 5, 9), posture_candidate(2, 12, 20, 5, 9)},
         2,
         2},
        {"beaten by more than 1.5", {posture_candidate(1, 13.6f, 20, 5, 9), posture_candidate(2, 12, 20, 5, 9)}, 2, 3},
        {"an empty list", {}, 5, 0},
    };
    for (const Case& c : cases) {
        HeroRecord hero = posture_standing_hero();
        hero.look_at_active = static_cast<int32_t>(c.current);
        EXPECT_EQ(posture_choose(hero, c.list), c.want) << c.what;
    }
}

TEST(HeroLookAt, PhasesSequenceAndTheSevenFrameRhythm) {
    const std::vector<HeroLookCandidate> list = {posture_candidate(4, 13, 20, 5, 9)};
    for (uint32_t phase : {0u, 1u, 2u, 4u, 7u, 3u, 5u, 17u}) {
        HeroRecord hero = posture_standing_hero();
        hero.state_kind = phase;
        // 9 stands for a candidate that is not in the list, so both outcomes are a change: a new
        // choice gives 5, and a kind in which he does not look clears it to 0.
        hero.look_at_active = 9;
        const bool looks = phase <= 2 || phase == 4 || phase == 7;
        EXPECT_EQ(posture_choose(hero, list), looks ? 5u : 0u) << phase;
    }
    // Sequence 84: nothing at all, not even the clearing.
    HeroRecord still = posture_standing_hero();
    // Kind 5 would clear the target, as the loop above shows, so a target still at 9 proves that
    // sequence 84 stops before that.
    still.state_kind = 5;
    still.look_at_active = 9;
    HeroLookServices s;
    s.candidates = list;
    hero_look_at_update(still, s, 84, 7);
    EXPECT_EQ(still.look_at_active, 9);
    EXPECT_EQ(still.spring_bank, posture_standing_hero().spring_bank);

    // Between choices the target is kept, even one no longer in range; one
    // missing from the list writes nothing.
    HeroRecord kept = posture_standing_hero();
    kept.look_at_active = 5;
    const std::vector<HeroLookCandidate> far = {posture_candidate(4, 40, 20, 5, 9)};
    // Frame 8 makes no choice, so a candidate 30 units away with a range of 9 is still held, and
    // the spring settings show that the head was driven toward it.
    EXPECT_EQ(posture_choose(kept, far, 8), 5u);
    EXPECT_EQ(posture_h(kept.spring_bank[3].stiffness), 0.021f);
    HeroRecord gone = posture_standing_hero();
    // 77 would be candidate 76, which the list does not have. The target stays and the springs are
    // not touched until the next choosing frame replaces it.
    gone.look_at_active = 77;
    EXPECT_EQ(posture_choose(gone, list, 9), 77u);
    EXPECT_EQ(gone.spring_bank, posture_standing_hero().spring_bank);
    EXPECT_EQ(posture_choose(gone, list, -14), 5u);  // a negative multiple of 7 chooses too
}

// The head and neck targets of step 6 to 8, written out on their own.
struct PostureHeadModel {
    // All in radians. pitch and head go to spring 3, axes 1 and 2; neck goes to spring 2, axis 2.
    float pitch, head, neck;
};
// The arithmetic is in float and in a set order, with the sums of nx, ny and nz built up one term
// at a time, because the results are compared by their bits and another grouping could round
// differently.
PostureHeadModel posture_head_model(float hx, float hy, float hz, float yaw, const std::array<float, 3>& r0,
                                    const std::array<float, 3>& r2, const HeroLookCandidate& c, int32_t hurt) {
    const float pi = 3.1415927f, two_pi = 6.2831855f;
    // The look starts from a point 0.3 along the hero's first row and 0.85 along his third, not
    // from his position: an upright hero at (10, 20, 5) facing +x looks from (10.3, 20, 5.85).
    float nx = hx + 0.3f * r0[0];
    nx = nx + 0.85f * r2[0];
    float ny = hy + 0.3f * r0[1];
    ny = ny + 0.85f * r2[1];
    float nz = hz + 0.3f * r0[2];
    nz = nz + 0.85f * r2[2];
    float x = c.x - nx, y = c.y - ny;
    // fmodf keeps the sign of its input and leaves less than one turn, so a single step of two pi
    // brings the angle into -pi to pi. A bearing of 3.0 with a yaw of -3.0 gives 6.0, which
    // becomes about -0.283.
    float u = fmodf(atan2f(y, x) - yaw, two_pi);
    if (u > pi)
        u = u - two_pi;
    else if (u < -pi)
        u = u + two_pi;
    float th = c.z + float(c.height_offset) * 0.125f;
    // Positive pitch looks down: the difference is the look point's height minus the target's.
    float pitch = atan2f(nz - th, sqrtf(x * x + y * y));
    u = std::fmin(std::fmax(u, -1.029739f), 1.029739f);
    // Below 28 the pitch may go 25 degrees up and 35 down. From 28 on the head stays level and the
    // turn, already held to about 59 degrees, narrows to 17.
    if (hurt < 28) {
        pitch = std::fmin(std::fmax(pitch, -0.43633232f), 0.61086524f);
    } else {
        pitch = 0;
        u = std::fmin(std::fmax(u, -0.29670596f), 0.29670596f);
    }
    // The neck takes 0.55 of the head's share. At the widest turn of 1.029739 the head gets about
    // 0.7208 and the neck about 0.3964.
    return {pitch, 0.7f * u, (0.7f * u) * 0.55f};
}

TEST(HeroLookAt, HeadAndNeckAgainstThePlainModel) {
    std::mt19937 rng(8105);
    std::uniform_real_distribution<float> off(-6.0f, 6.0f), up(-1.5f, 2.5f), turn(-3.1f, 3.1f), tilt(-0.3f, 0.3f);
    int written = 0;
    for (int round = 0; round < 3000; ++round) {
        HeroRecord hero = posture_standing_hero();
        const float yaw = turn(rng);
        hero.rotation.z = posture_w(yaw);
        const float t = tilt(rng);
        // Rows of a hero turned by yaw and tipped by t about his side.
        const std::array<float, 3> r0 = {cosf(yaw) * cosf(t), sinf(yaw) * cosf(t), -sinf(t)};
        const std::array<float, 3> r2 = {cosf(yaw) * sinf(t), sinf(yaw) * sinf(t), cosf(t)};
        hero.rotation_matrix[0] = {posture_w(r0[0]), posture_w(r0[1]), posture_w(r0[2]), {}};
        hero.rotation_matrix[2] = {posture_w(r2[0]), posture_w(r2[1]), posture_w(r2[2]), {}};
        // Every fourth round has a hurt countdown of 28 or more and the rest stay below, so both
        // branches of the limits are met.
        hero.hurt_countdown = (round % 4 == 0) ? 28 + round % 50 : round % 28;
        const HeroLookCandidate c = posture_candidate(round, 10 + off(rng), 20 + off(rng), 5 + up(rng), 12, 0,
                                                      static_cast<uint8_t>(round % 16));
        hero.look_at_active = round + 1;
        HeroLookServices s;
        const std::vector<HeroLookCandidate> list = {c};
        s.candidates = list;
        hero_look_at_update(hero, s, 0, 1);  // not a choosing frame: the target stays
        const PostureHeadModel m = posture_head_model(10, 20, 5, yaw, r0, r2, c, hero.hurt_countdown);
        ASSERT_EQ(hero.spring_bank[3].angle_impulse[1].bits, posture_bits(m.pitch)) << round;
        ASSERT_EQ(hero.spring_bank[3].angle_impulse[2].bits, posture_bits(m.head)) << round;
        ASSERT_EQ(hero.spring_bank[2].angle_impulse[2].bits, posture_bits(m.neck)) << round;
        ASSERT_EQ(hero.spring_bank[2].angle_impulse[1].bits, 0u) << round;
        if (hero.hurt_countdown >= 28) {
            ASSERT_EQ(m.pitch, 0.0f);
            ASSERT_LE(std::fabs(posture_h(hero.spring_bank[3].angle_impulse[2])), 0.7f * 0.29670596f);
        }
        ++written;
    }
    EXPECT_EQ(written, 3000);
    HeroRecord hero = posture_standing_hero();
    hero.look_at_active = 5;
    const std::vector<HeroLookCandidate> list = {posture_candidate(4, 13, 20, 5, 9)};
    posture_choose(hero, list, 1);
    EXPECT_EQ(posture_h(hero.spring_bank[3].stiffness), 0.021f);
    EXPECT_EQ(posture_h(hero.spring_bank[3].damping), 0.27f);
    EXPECT_EQ(posture_h(hero.spring_bank[2].stiffness), 0.014f);
    EXPECT_EQ(posture_h(hero.spring_bank[2].damping), 0.3f);
}

// Both points are inside the range of 9, at 3 and 7 units along x, so the wall between them
// decides alone. Frame 7 makes a choice and frame 8 keeps the target, which shows that the sight
// line is tested on both paths; a blocked target leaves 0 and no spring settings.
TEST(HeroLookAt, ALineOfSightThroughTheWallDropsTheTarget) {
    const formats::LevelCollision level = hero_room_level();
    struct Case {
        const char* what;
        float x;
        uint32_t want;
        bool written;
    };
    const Case cases[] = {
        {"in front of the wall", 119.0f, 5, true},
        {"behind the wall", 123.0f, 0, false},
    };
    for (const Case& c : cases) {
        for (int32_t frame : {7, 8}) {
            HeroRecord hero = posture_standing_hero();
            hero.position = {posture_w(116), posture_w(102), posture_w(static_cast<float>(room::kUpper)), {}};
            hero.look_at_active = 5;
            const std::vector<HeroLookCandidate> list = {posture_candidate(4, c.x, 102, 10.5f, 9)};
            HeroLookServices s;
            s.level = &level;
            s.candidates = list;
            hero_look_at_update(hero, s, 0, frame);
            EXPECT_EQ(static_cast<uint32_t>(hero.look_at_active), c.want) << c.what << " " << frame;
            EXPECT_EQ(posture_h(hero.spring_bank[3].stiffness) == 0.021f, c.written) << c.what << " " << frame;
        }
    }
}

// The lean of step 2 to 6 written out on its own.
struct PostureLeanModel {
    // j1 and j3 are springs 1 and 3, a1 and a0 their axes; l and k are the shared angles that
    // springs 11 to 14 each take a part of.
    float j1a1, j1a0, j3a1, j3a0, l, k;
};
PostureLeanModel posture_lean_model(uint32_t state, bool on_moby, float b, float c, float dz) {
    float limit = 0.43633232f;
    if (state == 4 || state == 113) limit = 0.19198622f;
    if (state == 63) limit = 0.29670596f;
    if (state == 112) limit = 0.08726646f;
    // Standing on a moby only tightens the limit. The default 0.436 drops to 0.157, but state 112
    // keeps its smaller 0.087.
    if (on_moby && limit > 0.15707964f) limit = 0.15707964f;
    auto lim = [](float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); };
    PostureLeanModel m;
    m.j1a1 = lim(-0.6981317f * b, -limit, limit);
    m.j1a0 = lim(0.6981317f * c, -limit, limit);
    m.j3a1 = -0.5f * m.j1a1;
    m.j3a0 = -0.25f * m.j1a0;
    m.l = lim(1.2217305f * b, -0.12217305f, 0.99483764f);
    // The clamp above never gives more than 0.9948, so once dz is under -0.5 the floor always
    // replaces the value: dz = -0.6 gives 1.2217 and dz = -0.9 gives 1.3963. The steeper test has
    // to come first, since -0.9 passes both.
    if (dz < -0.85f)
        m.l = m.l < 1.3962634f ? 1.3962634f : m.l;
    else if (dz < -0.5f)
        m.l = m.l < 1.2217305f ? 1.2217305f : m.l;
    m.k = lim(-1.2217305f * c, -1.2217305f, 1.2217305f);
    return m;
}

TEST(HeroLean, LimitsByStateAndSlope) {
    struct Case {
        uint32_t state;
        uint64_t ground_kind;
        float limit;
    };
    const Case cases[] = {
        {0, 0, 0.43633232f},   {4, 0, 0.19198622f},        {113, 0, 0.19198622f},        {63, 0, 0.29670596f},
        {112, 0, 0.08726646f}, {0, kHitMoby, 0.15707964f}, {112, kHitMoby, 0.08726646f}, {0, kHitNone, 0.43633232f},
    };
    for (const Case& c : cases) {
        HeroRecord hero = posture_standing_hero();
        hero.gravity_mode = 2;
        hero.state = c.state;
        hero.ground_hit_kind = c.ground_kind;
        // 0.6981317 times 0.9 is about 0.628, beyond even the widest limit of 0.436, so the result
        // is the limit itself. The signs of the two rows are opposite so that both targets come
        // out positive.
        hero.rotation_matrix[0].z = posture_w(-0.9f);  // steep: both leans reach the limit
        hero.rotation_matrix[1].z = posture_w(0.9f);
        hero_lean_update(hero);
        EXPECT_EQ(posture_h(hero.spring_bank[1].angle_impulse[1]), c.limit) << c.state;
        EXPECT_EQ(posture_h(hero.spring_bank[1].angle_impulse[0]), c.limit) << c.state;
        EXPECT_EQ(posture_h(hero.spring_bank[3].angle_impulse[1]), -0.5f * c.limit) << c.state;
    }
    // Posture mode 0: nothing.
    HeroRecord off = posture_standing_hero();
    off.rotation_matrix[0].z = posture_w(-0.9f);
    hero_lean_update(off);
    EXPECT_EQ(off.spring_bank, posture_standing_hero().spring_bank);

    // The whole lean against the model, the floors of l by the up row's z included.
    std::mt19937 rng(8106);
    std::uniform_real_distribution<float> z(-1.0f, 1.0f);
    const uint32_t states[] = {0, 4, 63, 112, 113, 3};
    // The state repeats every 6 rounds and the moby ground every 5, so all 30 pairings come up.
    // State 3 has no limit of its own and gets the default.
    for (int round = 0; round < 2000; ++round) {
        HeroRecord hero = posture_standing_hero();
        hero.gravity_mode = 1;
        hero.state = states[round % 6];
        hero.ground_hit_kind = (round % 5 == 0) ? kHitMoby : 0;
        const float b = z(rng), c = z(rng), dz = z(rng);
        hero.rotation_matrix[0].z = posture_w(b);
        hero.rotation_matrix[1].z = posture_w(c);
        hero.rotation_matrix[2].z = posture_w(dz);
        hero_lean_update(hero);
        const PostureLeanModel m = posture_lean_model(hero.state, round % 5 == 0, b, c, dz);
        const auto& j = hero.spring_bank;
        ASSERT_EQ(j[1].angle_impulse[1].bits, posture_bits(m.j1a1)) << round;
        ASSERT_EQ(j[1].angle_impulse[0].bits, posture_bits(m.j1a0)) << round;
        ASSERT_EQ(j[3].angle_impulse[1].bits, posture_bits(m.j3a1)) << round;
        ASSERT_EQ(j[3].angle_impulse[0].bits, posture_bits(m.j3a0)) << round;
        const float bend[4] = {0.57f, 0.5f, 0.5f, 0.35f};
        const float twist[4] = {0.7f, 0.7f, 0.7f, 1.0f};
        for (size_t i = 0; i < 4; ++i) {
            ASSERT_EQ(j[11 + i].angle_impulse[1].bits, posture_bits(bend[i] * m.l)) << round << " " << i;
            ASSERT_EQ(j[11 + i].angle_impulse[0].bits, posture_bits(twist[i] * m.k)) << round << " " << i;
        }
        ASSERT_EQ(posture_h(j[1].stiffness), 0.013f);
        ASSERT_EQ(posture_h(j[1].damping), 0.3f);
    }
}

TEST(HeroFootGround, LegsBendToTheSideProbes) {
    struct Case {
        const char* what;
        std::array<float, 2> dz;
        std::array<float, 4> slopes;  // pitch 0, pitch 1, roll 0, roll 1
        uint32_t state, kind;
        uint8_t gravity;
        bool bends;
    };
    // Level means a height within 0.03 and slopes within about 0.0698, and one probe past its
    // limit, such as 0.031 or -0.07, is enough to bend. From the gravity mode 1 row on, the height
    // of 0.2 would bend the legs, so mode 1, kinds 17 and 18 and states 106 and 130 are what stops
    // it; mode 2 does not.
    const Case cases[] = {
        {"level ground", {0.03f, -0.03f}, {0.0698f, -0.0698f, 0.05f, 0}, 0, 0, 0, false},
        {"a foot higher", {0.031f, 0}, {0, 0, 0, 0}, 0, 0, 0, true},
        {"a slope", {0, 0}, {0, 0, 0, -0.07f}, 0, 0, 0, true},
        {"every probe apart", {0.05f, -0.04f}, {0.1f, -0.2f, 0.15f, -0.12f}, 0, 0, 0, true},
        {"gravity mode 1", {0.2f, 0}, {0, 0, 0, 0}, 0, 0, 1, false},
        {"gravity mode 2", {0.2f, 0}, {0, 0, 0, 0}, 0, 0, 2, true},
        {"underwater", {0.2f, 0}, {0, 0, 0, 0}, 0, 17, 0, false},
        {"a surface kind", {0.2f, 0}, {0, 0, 0, 0}, 0, 18, 0, false},
        {"drowned", {0.2f, 0}, {0, 0, 0, 0}, 106, 0, 0, false},
        {"state 130", {0.2f, 0}, {0, 0, 0, 0}, 130, 0, 0, false},
    };
    for (const Case& c : cases) {
        HeroRecord hero = posture_standing_hero();
        // Bit 7 switches the dust off, so this test sees the legs alone.
        hero.landing_dust.flags = 0x80;
        hero.side_ground_dz = {posture_w(c.dz[0]), posture_w(c.dz[1])};
        hero.side_ground_pitch = {posture_w(c.slopes[0]), posture_w(c.slopes[1])};
        hero.side_ground_roll = {posture_w(c.slopes[2]), posture_w(c.slopes[3])};
        hero.state = c.state;
        hero.state_kind = c.kind;
        hero.gravity_mode = c.gravity;
        uint32_t seed = 5;
        hero_foot_ground_update(hero, nullptr, seed);
        if (!c.bends) {
            EXPECT_EQ(hero.spring_bank, posture_standing_hero().spring_bank) << c.what;
            continue;
        }
        const auto& j = hero.spring_bank;
        // The second side is mirrored in sign and in limits. With heights 0.05 and -0.04 the first
        // gives atan(0.25) * 1.2, about 0.294, and is kept; the second gives about 0.237 and is
        // cut to 0.1745.
        const float o1 = std::fmin(std::fmax(atan2f(c.dz[0], 0.2f) * 1.2f, -0.17453292f), 0.7853982f);
        const float o2 = std::fmin(std::fmax(atan2f(c.dz[1], 0.2f) * -1.2f, -0.7853982f), 0.17453292f);
        EXPECT_EQ(posture_h(j[4].angle_impulse[1]), -c.slopes[0]) << c.what;
        EXPECT_EQ(posture_h(j[5].angle_impulse[1]), -c.slopes[1]) << c.what;
        EXPECT_EQ(posture_h(j[6].angle_impulse[0]), o1) << c.what;
        EXPECT_EQ(posture_h(j[7].angle_impulse[0]), o2) << c.what;
        // Springs 4 and 5 take back what 6 and 7 add, on top of the ground's roll: with a roll of
        // 0.15 and the 0.294 from above the target is about -0.444.
        EXPECT_EQ(posture_h(j[4].angle_impulse[0]), -(c.slopes[2] + o1)) << c.what;
        EXPECT_EQ(posture_h(j[5].angle_impulse[0]), -(c.slopes[3] + o2)) << c.what;
        EXPECT_EQ(j[5].angle_impulse[2], posture_standing_hero().spring_bank[5].angle_impulse[2]) << c.what;
    }
    // The limits of the knee targets and the wrap of the ankle's roll.
    HeroRecord hero = posture_standing_hero();
    hero.landing_dust.flags = 0x80;
    hero.side_ground_dz = {posture_w(5.0f), posture_w(5.0f)};
    // A height of 5 asks for about 1.84 and is cut to 0.7854. That and a roll of 6.0 make 6.785,
    // past pi, so a full turn comes off and the target is about -0.502; the second side is the
    // mirror image.
    hero.side_ground_roll = {posture_w(6.0f), posture_w(-6.0f)};
    uint32_t seed = 5;
    hero_foot_ground_update(hero, nullptr, seed);
    EXPECT_EQ(posture_h(hero.spring_bank[6].angle_impulse[0]), 0.7853982f);
    EXPECT_EQ(posture_h(hero.spring_bank[7].angle_impulse[0]), -0.7853982f);
    EXPECT_NEAR(posture_h(hero.spring_bank[4].angle_impulse[0]), -(6.0f + 0.7853982f - 6.2831855f), 1e-6f);
    EXPECT_NEAR(posture_h(hero.spring_bank[5].angle_impulse[0]), -(-6.0f - 0.7853982f + 6.2831855f), 1e-6f);
}

TEST(HeroFootGround, SoftenedLegsLimitTheKneeSprings) {
    // The flag sets the step limit of springs 4 and 5 whether or not the
    // legs bend this tick; the early stops leave it alone.
    struct Case {
        const char* what;
        // 1 and 0x100 both count as softened, so neither a single bit nor the low byte decides it.
        uint32_t soften;
        uint32_t state, kind;
        uint8_t gravity;
        float dz;
        bool limited;
    };
    const Case cases[] = {
        {"not softened", 0, 0, 0, 0, 0.2f, false},
        {"softened on uneven ground", 1, 0, 0, 0, 0.2f, true},
        {"softened on level ground", 0x100, 0, 0, 0, 0.0f, true},
        {"softened in gravity mode 1", 1, 0, 0, 1, 0.2f, true},
        {"softened underwater", 1, 0, 17, 0, 0.2f, false},
        {"softened in state 106", 1, 106, 0, 0, 0.2f, false},
    };
    for (const Case& c : cases) {
        HeroRecord hero = posture_standing_hero();
        hero.landing_dust.flags = 0x80;
        hero.side_ground_dz = {posture_w(c.dz), posture_w(0.0f)};
        hero.state = c.state;
        hero.state_kind = c.kind;
        hero.gravity_mode = c.gravity;
        hero.leg_soften = c.soften;
        uint32_t seed = 5;
        hero_foot_ground_update(hero, nullptr, seed);
        for (size_t i = 0; i < hero.spring_bank.size(); ++i) {
            const bool knee = i == 4 || i == 5;
            EXPECT_EQ(hero.spring_bank[i].rate3.bits, c.limited && knee ? posture_w(0.01f).bits : 0u)
                << c.what << " spring " << i;
        }
    }
}

// The dust puffs: which burst, how many records and the seed's walk.
TEST(HeroFootGround, DustPuffsAtTheFeet) {
    struct Case {
        const char* what;
        uint32_t state, kind;
        int32_t frames;
        int32_t ticks_before;
        uint16_t puffs;
        uint8_t flags;
        size_t records;
        bool coloured;
        int32_t ticks_after;
    };
    // Each puff makes two records, so 2 puffs give 4 and 3 give 6. State 3, and frames 1 and 11 of
    // kind 4, burst at once with their own settings and leave the countdown at 0; frames 0 and 12
    // fall through to the countdown. With puffs 0 the countdown does not move (5 stays 5), while
    // 0xFFFF counts as negative: nothing is made, yet the tick is used (5 becomes 4). Bit 7 also
    // zeroes the countdown.
    const Case cases[] = {
        {"off (bit 7)", 3, 0, 0, 4, 2, 0x81, 0, false, 0},
        {"state 3 arms a coloured burst", 3, 0, 0, 0, 0, 0, 4, true, 0},
        {"a landing in phase 4, frame 1", 0, 4, 1, 9, 5, 0x01, 4, false, 0},
        {"phase 4, frame 11", 0, 4, 11, 0, 0, 0x01, 4, false, 0},
        {"phase 4, frame 12 runs the countdown", 0, 4, 12, 3, 3, 0, 6, false, 2},
        {"phase 4, frame 0, nothing left", 0, 4, 0, 0, 3, 0, 0, false, 0},
        {"a countdown, uncoloured", 0, 0, 30, 5, 2, 0, 4, false, 4},
        {"a countdown, coloured", 0, 0, 30, 5, 1, 1, 2, true, 4},
        {"no puffs", 0, 0, 30, 5, 0, 0, 0, false, 5},
        {"a negative count", 0, 0, 30, 5, 0xFFFF, 0, 0, false, 4},
    };
    for (const Case& c : cases) {
        HeroRecord hero = posture_standing_hero();
        hero.state = c.state;
        hero.state_kind = c.kind;
        hero.state_frames = c.frames;
        LandingDust& d = hero.landing_dust;
        d.size = posture_w(0.03f);
        d.size_spread = posture_w(0.004f);
        d.ticks_left = c.ticks_before;
        d.puffs = c.puffs;
        d.flags = c.flags;
        d.colour_a.fill(0xA1);
        d.colour_b.fill(0xB2);
        d.last = posture_w(0.75f);
        uint32_t seed = 0xC0FFEEu;
        // model walks the random generator beside the real seed, and the two must meet at the end,
        // also when no record is made.
        uint32_t model = seed;
        hero_foot_ground_update(hero, nullptr, seed);
        ASSERT_EQ(hero.effect_requests.size(), c.records) << c.what;
        EXPECT_EQ(d.ticks_left, c.ticks_after) << c.what;
        // Read after the call, because state 3 and the landing set their own sizes and the values
        // put in above are gone by then.
        const float base = posture_h(d.size), spread = posture_h(d.size_spread);
        for (size_t i = 0; i < c.records; ++i) {
            const EffectRequest& r = hero.effect_requests[i];
            ASSERT_EQ(r.kind, 15u) << c.what;
            const DustPuffRequest* p = r.as<DustPuffRequest>();
            ASSERT_NE(p, nullptr);
            // One draw sets the size, and the record carries the seed as it stands right after
            // that draw. The generator then moves 7 steps for a coloured puff or 9 for an
            // uncoloured one before the next record, so both the order and the count of draws
            // matter.
            const float drawn = ps2_rand_float(model, posture_w(-spread), posture_w(spread)).to_host();
            EXPECT_EQ(p->size, posture_w(base + drawn)) << c.what << " " << i;
            EXPECT_EQ(p->seed, model) << c.what << " " << i;
            model = rand_steps(model, c.coloured ? 7 : 9);
            EXPECT_EQ(p->coloured, c.coloured ? 1u : 0u) << c.what;
            EXPECT_EQ(p->colour_a[0], c.coloured ? 0xA1 : 0) << c.what;
            EXPECT_EQ(p->last, c.coloured ? posture_w(0.75f) : Ps2Float{}) << c.what;
        }
        EXPECT_EQ(seed, model) << c.what;
    }
    // The armed and the landing bursts set their own sizes.
    HeroRecord armed = posture_standing_hero();
    armed.state = 3;
    uint32_t seed = 1;
    hero_foot_ground_update(armed, nullptr, seed);
    EXPECT_EQ(posture_h(armed.landing_dust.size), 0.021f);
    EXPECT_EQ(armed.landing_dust.flags & 1, 1);
    HeroRecord landing = posture_standing_hero();
    landing.state_kind = 4;
    landing.state_frames = 5;
    landing.landing_dust.flags = 1;
    hero_foot_ground_update(landing, nullptr, seed);
    EXPECT_EQ(posture_h(landing.landing_dust.size), 0.016f);
    EXPECT_EQ(posture_h(landing.landing_dust.size_spread), 0.002f);
    EXPECT_EQ(landing.landing_dust.flags & 1, 0);
}

// ---- The hero's pose step with the real routines -------------------------------

void add_targets(Digest& d, const std::array<JointSpring, 17>& bank) {
    for (const JointSpring& s : bank)
        d.add(s.angle_impulse[0], s.angle_impulse[1], s.angle_impulse[2], s.stiffness, s.damping);
}

struct PostureRun {
    std::vector<uint64_t> digests;
    int looked = 0, bent = 0, leaned = 0, puffs = 0;
};

// The hero walks lane 1 toward the step with a point of interest ahead of
// him, then stands in a tilted gravity mode; one digest a tick of the
// targets after each routine, his look target, the dust and the seed.
PostureRun posture_run() {
    HeroRig rig;
    // The real routines, with the targets each wrote kept for the digest (the
    // bank step clears them at the end of the pose step).
    HeroPostureRoutines real;
    RecordingPoseNeighbours posture;
    posture.through = &real;
    rig.set_pose_neighbours(&posture);
    TargetRecord t;
    t.row = 1;
    t.position = {posture_w(112.0f), posture_w(103.0f), posture_w(10.8f)};
    // The look target is this word plus one, which is why the loop below counts 42.
    t.word = 41;
    t.pair = (2 << 8) | 12;  // priority 2, range 12
    t.byte58 = 4;
    rig.tick.targets.push_back(t);
    PostureRun run;
    for (int tick = 0; tick < 150; ++tick) {
        // From tick 110 to 129 he stands in a tilted gravity zone.
        rig.hero.gravity_mode_request = tick >= 110 && tick < 130 ? 2 : 0;
        // The stick is pushed for 90 ticks and then let go, which leaves 20 ticks to stop before
        // the gravity changes at tick 110.
        const PadFrame pad = tick < 90 ? pad_stick(0.0f, -1.0f) : pad_stick(0.0f, 0.0f);
        rig.step(pad);
        if (rig.hero.look_at_active == 42) ++run.looked;
        // Springs 4 and 6 belong to side 0, so a tick in which only the other side bends is not
        // counted.
        if (posture.after_feet[4].angle_impulse[0] != Ps2Float{} ||
            posture.after_feet[6].angle_impulse[0] != Ps2Float{})
            ++run.bent;
        if (posture.leaned) ++run.leaned;
        for (const EffectRequest& r : rig.hero.effect_requests)
            if (r.kind == 15) ++run.puffs;
        Digest d;
        add_targets(d, posture.after_feet);
        add_targets(d, posture.after_look);
        add_targets(d, posture.after_lean);
        d.add(rig.hero.look_at_active, rig.hero.landing_dust.ticks_left, rig.hero.position, rig.seed,
              static_cast<uint64_t>(rig.hero.effect_requests.size()));
        run.digests.push_back(d.finish());
    }
    return run;
}

// The two runs agree only if nothing carries over from one to the next; the pinned digests catch a
// change that alters both alike.
TEST(HeroPostureHeadless, TheRoomWalkTwoRunsIdentical) {
    const PostureRun first = posture_run();
    const PostureRun second = posture_run();
    EXPECT_EQ(first.digests, second.digests);
    EXPECT_TRUE(test::matches_golden(kPostureGoldens, "HeroPostureHeadless.TheRoomWalk", first.digests));
    // He looks at the point ahead while he walks toward it, bends his legs
    // on the ramp, skids to a stop with dust at his feet, and leans only in
    // the tilted gravity mode.
    EXPECT_GT(first.looked, 100);
    EXPECT_GT(first.bent, 0);
    EXPECT_GT(first.puffs, 0);
    EXPECT_GT(first.leaned, 0);
    // The mode is requested for ticks 110 to 129, so there are at most 20 leaning ticks.
    EXPECT_LE(first.leaned, 20);
}

}  // namespace
}  // namespace qz::game::test
