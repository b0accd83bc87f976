/*
 * Checks that particles_moby_step fills the particle system's five tables (snapshots, joint poses,
 * private points, private origins, joint points) from the moby references held in live particles.
 * Each test writes references and request words into particles, builds a context from the level,
 * runs the step and reads the tables back. The hand-written cases pin down offsets, skipped
 * references and joint rules. The last test runs random crowds over several frames and compares
 * every table, in key order, with a simple model that walks the particle slots in ascending order.
 */
#include "qz-game/src/particles/moby_links.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>

#include "qz-game/src/rng/rng.hpp"

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;

struct MobyLinks : ::testing::Test {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 0);
    ParticleSystem& ps() { return *level.particles; }
    void SetUp() override {
        // Row 0 stays as plain() made it. Rows 1 to 3 differ in x and in their private data, so a
        // value read back shows which row it came from.
        for (uint64_t i = 1; i < 4; ++i) {
            MobyRecord& m = level.table.records[i];
            m.class_id = 100;
            m.state = 1;
            m.scale = f(1024.0f);
            m.position = {f(10.0f * i), f(20.0f), f(30.0f), f(1.0f)};
            // Rows 0 and 1 are a quarter turn, (0, 1, 0) and (-1, 0, 0), so a copy that swaps rows
            // and columns gives different numbers.
            m.matrix = {f(0), f(1), f(0), f(0), f(-1), f(0), f(0), f(0), f(0), f(0), f(1), f(0),
                        f(0), f(0), f(0), f(0)};
            m.pvars.assign(512, 0);
            // The float at byte k is k plus a quarter of the row number: byte 208 of row 1 holds
            // 208.25. A wrong offset and a wrong row therefore both show in the value.
            for (uint32_t k = 0; k < 512; k += 4) pvar_write_f32(level.table, i, k, f(float(k) + 0.25f * i));
        }
        level.game.class_joints[100] = {{}, {0}};
    }
    // A live particle of the type with its moby reference (row + 1) at the
    // type's offset.
    uint32_t link(uint8_t type, uint32_t offset, uint32_t reference) {
        const auto [ok, slot] = particle_alloc(ps(), type);
        // An ASSERT can't be used here, because gtest's fatal checks need a function returning
        // void.
        EXPECT_TRUE(ok);
        ps().particles[slot].set_u32(offset, reference);
        return slot;
    }
};

// Type 69 is left out of the cases because it links only under a further condition, which has its
// own test below.
TEST_F(MobyLinks, EveryLinkingTypesOffsetAddsItsMoby) {
    struct Case {
        uint8_t type;
        uint32_t offset;
    };
    const Case cases[] = {{14, 40}, {26, 32}, {31, 48}, {39, 36}, {55, 48}, {61, 32}, {67, 44},
                          {68, 48}, {71, 56}, {74, 44}, {78, 56}, {79, 60}};
    for (const Case& c : cases) {
        // A new system for each case drops the particles and tables of the case before, so the
        // size check counts this case alone.
        ps() = particle_system_new(std::nullopt, {});
        // Reference 3 is row 2. The decoy that follows names row 1, so if its word were read there
        // would be a second snapshot and the size check would fail.
        link(c.type, c.offset, 3);
        // The same word at another type's place adds nothing.
        link(c.type == 14 ? 31 : 14, c.type == 14 ? 40 : 44, 2);
        ServicesContext ctx = level.context(1);
        particles_moby_step(ctx);
        // The type is cast to int because a uint8_t would be printed as a character.
        ASSERT_EQ(ps().moby_snapshots.size(), 1u) << int(c.type);
        EXPECT_TRUE(ps().moby_snapshots.contains(2)) << int(c.type);
    }
}

TEST_F(MobyLinks, NoLinkingParticlesEmptyEveryTable) {
    // Stale entries are planted by hand, so the step has to clear the tables even when no particle
    // links anything.
    ps().moby_snapshots[1] = {};
    ps().joint_points[{1, 0}] = {};
    ps().moby_pvar_origins[1] = {};
    link(4, 32, 2);   // type 4 links nothing
    link(14, 40, 0);  // no moby
    const uint32_t gone = link(14, 40, 2);
    // A freed slot must add nothing, whatever its words still hold.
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
    // Twenty particles ask for the same row and the same list, byte 46, so they must collapse into
    // the single pose key {1, 1}.
    for (int i = 0; i < 20; ++i) {
        const uint32_t s = link(61, 32, 2);
        ps().particles[s].set_u8(46, 1);
    }
    // Reference 99 would be row 98. It must be dropped by the bounds check without disturbing the
    // entries for row 1.
    const uint32_t far = link(14, 40, 99);  // beyond the table: skipped
    (void)far;
    level.table.records[1].state = 200;  // any state is copied
    link(68, 48, 2);
    // Nothing has been freed in this system, so the highest used slot is taken to be the particle
    // just linked. Byte 52 is the pose list and gives key {1, 2}; byte 53 is set to a different
    // value to show that it makes no key.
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
    // The three private points start at bytes 208, 496 and 224, in that order and not ascending.
    // Each is three floats in a row, here with row 1's 0.25 added.
    EXPECT_EQ(points[0], (std::array<float, 3>{208.25f, 212.25f, 216.25f}));
    EXPECT_EQ(points[1], (std::array<float, 3>{496.25f, 500.25f, 504.25f}));
    EXPECT_EQ(points[2], (std::array<float, 3>{224.25f, 228.25f, 232.25f}));
    EXPECT_EQ(ps().moby_pvar_origins.at(1), (std::array<float, 3>{0.25f, 4.25f, 8.25f}));
}

TEST_F(MobyLinks, TypeSixtyNineLinksOnlyWhileItsWordIsOneToFour) {
    // Both edges of the range are tried from each side: 0 and 5 must not link, 1 and 4 must.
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
    // The expected joint comes from the game's own moby_joint_world, so this test covers which
    // requests are accepted and how the point is pulled, not the joint maths itself.
    const HostVec4 j2 = moby_joint_world(base, 2, 1);
    struct Case {
        const char* what;
        uint8_t type;
        uint16_t joint;
        uint16_t class_id;
        uint8_t state;
        bool present;
    };
    // Type 55 carries the joint in word 52 and the class it expects in word 56. Type 26 has only a
    // joint, in word 38, so the class 0 in its case is never written and no class check applies.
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
        // The key keeps the joint word as the particle holds it, bit 15 included, so the fourth
        // case is found under {2, 0x8001}.
        const std::array<float, 3> got = ps().joint_points.at({2, c.joint});
        if (c.joint & 0x8000) {
            EXPECT_EQ(got, (std::array<float, 3>{20, 20, 30})) << c.what;
        } else if (c.type == 55) {
            EXPECT_EQ(got, (std::array<float, 3>{j2[0], j2[1], j2[2]})) << c.what;
        } else {
            // The pull moves the point 0.4 units from the joint straight towards the hero. The
            // comparison is exact, so the order of the float operations matters here as well.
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
    // With the hero exactly on the joint the distance is zero. Dividing by it would give NaN, so
    // the point must come back unmoved.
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
    // The hero is 3 units away along x, so the pulled request adds 3 * 0.4 / 3 = 0.4. The
    // class-bound one would have left x at j[0], so this value tells which of the two won.
    EXPECT_EQ(ps().joint_points.at({1, 1})[0], j[0] + 3.0f * 0.4f / 3.0f);

    // Without a particle system the step does nothing.
    ServicesContext none = level.context(1);
    none.particles = nullptr;
    particles_moby_step(none);
}

}  // namespace
}  // namespace qz::game

namespace qz::game {
namespace {

// The step written plainly: ordered maps filled one entry at a time, each
// joint posed on its own.
struct PlainMobyLinkTables {
    // Joint points are keyed by moby row and raw joint word, poses by row and list, the rest by
    // row alone. std::map keeps them in key order, which the comparison below relies on.
    std::map<std::pair<uint64_t, uint16_t>, std::array<float, 3>> joints;
    std::map<uint64_t, ParticleMobySnapshot> snapshots;
    std::map<std::pair<uint64_t, uint8_t>, formats::Ps2Mat4> poses;
    std::map<uint64_t, std::array<std::array<float, 3>, 3>> points;
    std::map<uint64_t, std::array<float, 3>> origins;

    static std::array<float, 3> pvar3(const MobyArray& t, uint64_t m, uint64_t o) {
        return {pvar_chain_read_f32(t, m, o), pvar_chain_read_f32(t, m, o + 4), pvar_chain_read_f32(t, m, o + 8)};
    }

    void run(const ServicesContext& ctx, const ParticleSystem& ps) {
        const std::map<uint8_t, uint32_t> offsets{{14, 40}, {26, 32}, {31, 48}, {39, 36}, {55, 48},
                                                  {61, 32}, {67, 44}, {68, 48}, {69, 60}, {71, 56},
                                                  {74, 44}, {78, 56}, {79, 60}};
        const uint64_t n = ctx.table.records.size();
        // Slots are walked upwards and entries are assigned, not inserted, so when two particles
        // share a key the later slot wins.
        for (int32_t i = 0; i <= ps.highest_used; ++i) {
            const Particle& p = ps.particles[uint32_t(i)];
            if (p.is_free() || !offsets.contains(p.type())) continue;
            const uint32_t ref = p.u32(offsets.at(p.type()));
            // Reference 0 means no moby and is tested before 1 is subtracted, since the unsigned
            // value would wrap round.
            if (ref == 0 || (p.type() == 69 && (p.u16(54) < 1 || p.u16(54) > 4))) continue;
            const uint64_t moby = ref - 1u;
            if (moby >= n) continue;
            const MobyRecord& m = ctx.table.records[moby];
            ParticleMobySnapshot s;
            s.position = {m.position.x, m.position.y, m.position.z};
            for (uint32_t r = 0; r < 3; ++r)
                for (uint32_t c = 0; c < 3; ++c) s.rows[r][c] = m.matrix[4 * r + c];
            s.class_id = m.class_id;
            s.state = m.state;
            // The snapshot, points and origin are stored before any state or class check, so a
            // moby in state 128 or above still gets them and is refused only a joint point.
            snapshots[moby] = s;
            points[moby] = {pvar3(ctx.table, moby, 208), pvar3(ctx.table, moby, 496), pvar3(ctx.table, moby, 224)};
            origins[moby] = pvar3(ctx.table, moby, 0);
            if (p.type() == 61 || p.type() == 68) {
                const uint8_t list = p.type() == 61 ? p.u8(46) : p.u8(52);
                poses[{moby, list}] = moby_class_joint_pose(ctx, moby, list, nullptr);
            }
            if (p.type() != 55 && p.type() != 26) continue;
            const uint16_t joint = p.type() == 55 ? p.u16(52) : p.u16(38);
            if (m.state >= 128 || (p.type() == 55 && m.class_id != p.u16(56))) continue;
            std::array<float, 3> point{m.position.x.to_host(), m.position.y.to_host(), m.position.z.to_host()};
            // With bit 15 set the point stays at the moby's position, for type 26 too, which then
            // gets no pull.
            if ((joint & 0x8000u) == 0) {
                const HostVec4 j = moby_joint_world(ctx, moby, joint);
                point = {j[0], j[1], j[2]};
                if (p.type() == 26) {
                    const Ps2Vec& h = ctx.hero.position;
                    const float d[3] = {h.x.to_host() - j[0], h.y.to_host() - j[1], h.z.to_host() - j[2]};
                    const float q = (d[0] * d[0] + d[1] * d[1]) + d[2] * d[2];
                    if (q != 0.0f)
                        for (int c = 0; c < 3; ++c) point[size_t(c)] += d[c] * 0.4f / std::sqrt(q);
                }
            }
            joints[{moby, joint}] = point;
        }
    }
};

// The sizes are compared first so that the map iterator can't run past the end. A failed ASSERT
// leaves only this helper, so the caller still goes on to the other tables.
template <class Table, class Map>
void expect_moby_link_table(const Table& table, const Map& map, const char* what, int tick) {
    ASSERT_EQ(table.size(), map.size()) << what << " tick " << tick;
    auto it = map.begin();
    for (const auto& [key, value] : table) {
        ASSERT_TRUE(key == it->first) << what << " tick " << tick << ": in key order";
        ASSERT_TRUE(value == it->second) << what << " tick " << tick;
        ++it;
    }
}

TEST_F(MobyLinks, ManyLinksFrameAfterFrameAgainstAPlainModel) {
    level = test::MobyRunLevel::plain(40, 0);
    for (uint64_t i = 1; i <= 40; ++i) {
        MobyRecord& m = level.table.records[i];
        // The remainders mix the special cases: row 12 is class 101 with short data, row 21 is
        // class 101 and not updating, row 28 is class 100, not updating, with short data.
        m.class_id = i % 3 == 0 ? 101 : 100;
        m.state = i % 7 == 0 ? 130 : 1;
        m.scale = f(1024.0f);
        m.position = {f(2.0f * float(i)), f(-3.0f), f(float(i % 5)), f(1.0f)};
        m.matrix = {f(0), f(1), f(0), f(0), f(-1), f(0), f(0), f(0), f(0), f(0), f(1), f(0),
                    f(0), f(0), f(0), f(0)};
        // With 128 bytes the origin at byte 0 is inside the data, but the points at 208, 224 and
        // 496 lie past its end. The model takes whatever pvar_chain_read_f32 gives there.
        m.pvars.assign(i % 4 == 0 ? 128 : 512, 0);
        for (uint32_t k = 0; k < m.pvars.size(); k += 4) pvar_write_f32(level.table, i, k, f(float(k) + 0.5f * i));
    }
    level.game.class_joints[100] = {{}, {0}, {0}};
    level.game.class_joints[101] = {{}, {0}};
    level.hero.position = {f(7.0f), f(2.0f), f(1.0f), f(1.0f)};
    // Type 1 is not a linking type, so its particles are filler that must add nothing.
    const std::array<std::pair<uint8_t, uint32_t>, 8> kinds = {
        {{14, 40}, {26, 32}, {55, 48}, {61, 32}, {68, 48}, {69, 60}, {74, 44}, {1, 40}}};
    // The fixed seed repeats the same crowds on every run, so a failure comes back at the same
    // tick.
    uint32_t seed = 77;
    for (int tick = 0; tick < 8; ++tick) {
        // A different crowd each frame: what the last frame's tables held must go.
        // The last two crowd round three mobys, dozens of links on each.
        ps() = particle_system_new(std::nullopt, {});
        // Ticks 0 to 5 use 60, 100, 140, 60, 100 and 140 particles, and the last two use 400.
        const uint32_t count = tick < 6 ? 60 + 40 * uint32_t(tick % 3) : 400;
        for (uint32_t k = 0; k < count; ++k) {
            const auto [type, offset] = kinds[rand_field15(rand_next(seed)) % kinds.size()];
            const uint32_t r0 = rand_field15(rand_next(seed));
            // Early ticks draw references 0 to 45, which include no moby (0) and row 0 (1). The
            // last two draw 1 to 3, so rows 0 to 2 share all the links.
            const uint32_t slot = link(type, offset, tick < 6 ? r0 % 46 : 1 + r0 % 3);
            Particle& p = ps().particles[slot];
            const uint32_t r = rand_field15(rand_next(seed));
            // One draw sets all the request fields. With r = 20, word 52 is 0x8001, word 56 is
            // 100, word 38 is 0x8000, word 54 is 2 and byte 46 is 2; 20 is not a multiple of 11,
            // so the particle stays live.
            p.set_u16(52, uint16_t(r % 4 == 0 ? 0x8001 : r % 3));
            p.set_u16(56, uint16_t(100 + r % 2));
            p.set_u16(38, uint16_t(r % 5 == 0 ? 0x8000 : r % 3));
            p.set_u16(54, uint16_t(r % 6));
            p.set_u8(46, uint8_t(r % 3));
            if (r % 11 == 0) particle_free(ps(), slot);
        }
        ServicesContext ctx = level.context(1);
        particles_moby_step(ctx);
        // The model starts empty each tick, so an entry the step kept from an earlier frame shows
        // up as a difference in size or key.
        PlainMobyLinkTables plain;
        plain.run(ctx, ps());
        expect_moby_link_table(ps().moby_snapshots, plain.snapshots, "snapshots", tick);
        expect_moby_link_table(ps().joint_poses, plain.poses, "poses", tick);
        expect_moby_link_table(ps().moby_pvar_points, plain.points, "private points", tick);
        expect_moby_link_table(ps().moby_pvar_origins, plain.origins, "private origins", tick);
        expect_moby_link_table(ps().joint_points, plain.joints, "joint points", tick);
        // Two empty tables would compare equal, so these checks make sure the random crowd really
        // asked for joints and poses.
        EXPECT_FALSE(plain.joints.empty()) << tick;
        EXPECT_FALSE(plain.poses.empty()) << tick;
    }
}

}  // namespace
}  // namespace qz::game
