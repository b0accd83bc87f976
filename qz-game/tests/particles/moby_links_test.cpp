#include "qz-game/src/particles/moby_links.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/pvars.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;

struct MobyLinks : ::testing::Test {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 0);
    ParticleSystem& ps() { return *level.particles; }
    void SetUp() override {
        for (uint64_t i = 1; i < 4; ++i) {
            MobyRecord& m = level.table.records[i];
            m.class_id = 100;
            m.state = 1;
            m.scale = f(1024.0f);
            m.position = {f(10.0f * i), f(20.0f), f(30.0f), f(1.0f)};
            m.matrix = {f(0), f(1), f(0), f(0), f(-1), f(0), f(0), f(0), f(0), f(0), f(1), f(0),
                        f(0), f(0), f(0), f(0)};
            m.pvars.assign(512, 0);
            for (uint32_t k = 0; k < 512; k += 4) pvar_write_f32(level.table, i, k, f(float(k) + 0.25f * i));
        }
        level.game.class_joints[100] = {{}, {0}};
    }
    // A live particle of the type with its moby reference (row + 1) at the
    // type's offset.
    uint32_t link(uint8_t type, uint32_t offset, uint32_t reference) {
        const auto [ok, slot] = particle_alloc(ps(), type);
        EXPECT_TRUE(ok);
        ps().particles[slot].set_u32(offset, reference);
        return slot;
    }
};

TEST_F(MobyLinks, EveryLinkingTypesOffsetAddsItsMoby) {
    struct Case {
        uint8_t type;
        uint32_t offset;
    };
    const Case cases[] = {{14, 40}, {26, 32}, {31, 48}, {39, 36}, {55, 48}, {61, 32}, {67, 44},
                          {68, 48}, {71, 56}, {74, 44}, {78, 56}, {79, 60}};
    for (const Case& c : cases) {
        ps() = particle_system_new(std::nullopt, {});
        link(c.type, c.offset, 3);
        // The same word at another type's place adds nothing.
        link(c.type == 14 ? 31 : 14, c.type == 14 ? 40 : 44, 2);
        ServicesContext ctx = level.context(1);
        particles_moby_step(ctx);
        ASSERT_EQ(ps().moby_snapshots.size(), 1u) << int(c.type);
        EXPECT_TRUE(ps().moby_snapshots.contains(2)) << int(c.type);
    }
}

TEST_F(MobyLinks, NoLinkingParticlesEmptyEveryTable) {
    ps().moby_snapshots[1] = {};
    ps().joint_points[{1, 0}] = {};
    ps().moby_pvar_origins[1] = {};
    link(4, 32, 2);   // type 4 links nothing
    link(14, 40, 0);  // no moby
    const uint32_t gone = link(14, 40, 2);
    particle_free(ps(), gone);
    ServicesContext ctx = level.context(1);
    particles_moby_step(ctx);
    EXPECT_TRUE(ps().moby_snapshots.empty());
    EXPECT_TRUE(ps().joint_poses.empty());
    EXPECT_TRUE(ps().moby_pvar_points.empty());
    EXPECT_TRUE(ps().moby_pvar_origins.empty());
    EXPECT_TRUE(ps().joint_points.empty());
    // Reference 1 is moby row 0.
    link(14, 40, 1);
    ServicesContext again = level.context(1);
    particles_moby_step(again);
    EXPECT_EQ(ps().moby_snapshots.size(), 1u);
    EXPECT_TRUE(ps().moby_snapshots.contains(0));
}

TEST_F(MobyLinks, SnapshotsPosesAndPrivatePointsOncePerMoby) {
    for (int i = 0; i < 20; ++i) {
        const uint32_t s = link(61, 32, 2);
        ps().particles[s].set_u8(46, 1);
    }
    const uint32_t far = link(14, 40, 99);  // beyond the table: skipped
    (void)far;
    level.table.records[1].state = 200;  // any state is copied
    link(68, 48, 2);
    ps().particles[ps().highest_used].set_u8(52, 2);
    ps().particles[ps().highest_used].set_u8(53, 5);
    ServicesContext ctx = level.context(1);
    particles_moby_step(ctx);
    ASSERT_EQ(ps().moby_snapshots.size(), 1u);
    const ParticleMobySnapshot& s = ps().moby_snapshots.at(1);
    EXPECT_EQ(s.position, (std::array<Ps2Float, 3>{f(10), f(20), f(30)}));
    EXPECT_EQ(s.rows[0], (std::array<Ps2Float, 3>{f(0), f(1), f(0)}));
    EXPECT_EQ(s.rows[1], (std::array<Ps2Float, 3>{f(-1), f(0), f(0)}));
    EXPECT_EQ(s.rows[2], (std::array<Ps2Float, 3>{f(0), f(0), f(1)}));
    EXPECT_EQ(s.class_id, 100);
    EXPECT_EQ(s.state, 200);
    ASSERT_EQ(ps().joint_poses.size(), 2u);
    EXPECT_EQ(ps().joint_poses.at({1, 1}), moby_class_joint_pose(ctx, 1, 1, nullptr));
    EXPECT_EQ(ps().joint_poses.at({1, 2}), moby_class_joint_pose(ctx, 1, 2, nullptr));
    const auto& points = ps().moby_pvar_points.at(1);
    EXPECT_EQ(points[0], (std::array<float, 3>{208.25f, 212.25f, 216.25f}));
    EXPECT_EQ(points[1], (std::array<float, 3>{496.25f, 500.25f, 504.25f}));
    EXPECT_EQ(points[2], (std::array<float, 3>{224.25f, 228.25f, 232.25f}));
    EXPECT_EQ(ps().moby_pvar_origins.at(1), (std::array<float, 3>{0.25f, 4.25f, 8.25f}));
}

TEST_F(MobyLinks, TypeSixtyNineLinksOnlyWhileItsWordIsOneToFour) {
    for (uint16_t word : {0, 1, 4, 5}) {
        ps() = particle_system_new(std::nullopt, {});
        const uint32_t s = link(69, 60, 3);
        ps().particles[s].set_u16(54, word);
        ServicesContext ctx = level.context(1);
        particles_moby_step(ctx);
        EXPECT_EQ(ps().moby_snapshots.size(), (word >= 1 && word <= 4) ? 1u : 0u) << word;
    }
}

TEST_F(MobyLinks, JointPoints) {
    level.hero.position = {f(30.0f), f(24.0f), f(30.0f), f(1.0f)};
    ServicesContext base = level.context(1);
    const HostVec4 j2 = moby_joint_world(base, 2, 1);
    struct Case {
        const char* what;
        uint8_t type;
        uint16_t joint;
        uint16_t class_id;
        uint8_t state;
        bool present;
    };
    const Case cases[] = {
        {"a class-bound joint", 55, 1, 100, 1, true},
        {"another class", 55, 1, 101, 1, false},
        {"a moby not updating", 55, 1, 100, 128, false},
        {"bit 15: the moby's position", 55, 0x8001, 100, 1, true},
        {"a pulled joint", 26, 1, 0, 1, true},
    };
    for (const Case& c : cases) {
        ps() = particle_system_new(std::nullopt, {});
        level.table.records[2].state = c.state;
        const uint32_t s = link(c.type, c.type == 55 ? 48 : 32, 3);
        if (c.type == 55) {
            ps().particles[s].set_u16(52, c.joint);
            ps().particles[s].set_u16(56, c.class_id);
        } else {
            ps().particles[s].set_u16(38, c.joint);
        }
        ServicesContext ctx = level.context(1);
        particles_moby_step(ctx);
        ASSERT_EQ(ps().joint_points.size(), c.present ? 1u : 0u) << c.what;
        if (!c.present) continue;
        const std::array<float, 3> got = ps().joint_points.at({2, c.joint});
        if (c.joint & 0x8000) {
            EXPECT_EQ(got, (std::array<float, 3>{20, 20, 30})) << c.what;
        } else if (c.type == 55) {
            EXPECT_EQ(got, (std::array<float, 3>{j2[0], j2[1], j2[2]})) << c.what;
        } else {
            const float dx = 30.0f - j2[0], dy = 24.0f - j2[1], dz = 30.0f - j2[2];
            const float root = std::sqrt((dx * dx + dy * dy) + dz * dz);
            EXPECT_EQ(got, (std::array<float, 3>{j2[0] + dx * 0.4f / root, j2[1] + dy * 0.4f / root,
                                                 j2[2] + dz * 0.4f / root}))
                << c.what;
        }
    }
    level.table.records[2].state = 1;
}

TEST_F(MobyLinks, APulledJointOnTheHeroStaysAndALaterRequestWins) {
    ServicesContext base = level.context(1);
    const HostVec4 j = moby_joint_world(base, 1, 1);
    const std::array<float, 3> unmoved{j[0], j[1], j[2]};
    level.hero.position = {Ps2Float::from_host(j[0]), Ps2Float::from_host(j[1]), Ps2Float::from_host(j[2]), f(1)};
    const uint32_t a = link(26, 32, 2);
    ps().particles[a].set_u16(38, 1);
    ServicesContext ctx = level.context(1);
    particles_moby_step(ctx);
    EXPECT_EQ(ps().joint_points.at({1, 1}), unmoved) << "no distance to the hero: no pull";

    // Slot order: the pulled request after the class-bound one of the same key wins.
    level.hero.position = {f(j[0] + 3.0f), Ps2Float::from_host(j[1]), Ps2Float::from_host(j[2]), f(1)};
    ps() = particle_system_new(std::nullopt, {});
    const uint32_t bound = link(55, 48, 2);
    ps().particles[bound].set_u16(52, 1);
    ps().particles[bound].set_u16(56, 100);
    const uint32_t pulled = link(26, 32, 2);
    ps().particles[pulled].set_u16(38, 1);
    ServicesContext again = level.context(1);
    particles_moby_step(again);
    ASSERT_EQ(ps().joint_points.size(), 1u);
    EXPECT_EQ(ps().joint_points.at({1, 1})[0], j[0] + 3.0f * 0.4f / 3.0f);

    // Without a particle system the step does nothing.
    ServicesContext none = level.context(1);
    none.particles = nullptr;
    particles_moby_step(none);
}

}  // namespace
}  // namespace qz::game
