// The level-18 platform: the short block left alone, the motion stored
// from the recording state on, the child spawned once (and tried again while
// no slot is free) with the platform's mode word, colour and scale over its
// class template's, the child kept on the platform, and a child row past
// the table left alone.
#include "qz-game/src/moby_update/classes/units/zideva2/platform.hpp"

#include <array>
#include <cstdint>

#include <gtest/gtest.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

namespace vpltp = vuduza_platform_pvar;
namespace vplts = vuduza_platform_state;

// The platform sits on row 1. Child links are stored as row + 1, so 0 can mean "no child" while
// row 0 stays nameable.
constexpr uint64_t kVpltPlatform = 1;

Ps2Float vplt_f(float v) { return Ps2Float::from_host(v); }

struct VpltRig {
    test::MobyRunLevel level;
    explicit VpltRig(uint64_t free_slots = 4) : level(test::MobyRunLevel::plain(3, free_slots)) {
        MobyRecord& m = p();
        m.class_id = kVuduzaPlatformClass;
        m.state = vplts::kRecording;
        m.pvars.assign(vpltp::kBlock, 0);
        m.template_byte = 1;
        m.scale = vplt_f(3.0f);
        m.spawn_mark = 86;
        m.colour = {10, 20, 30, 40};
        m.position = {vplt_f(10), vplt_f(20), vplt_f(30), vplt_f(1)};
        m.rotation = {vplt_f(0.1f), vplt_f(0.2f), vplt_f(0.3f), vplt_f(0)};
        // The stored last pose is made equal to the current one, so the first recording tick
        // measures no motion instead of a jump from the origin.
        pvar_write_vec4(level.table, kVpltPlatform, vpltp::kLastPosition, m.position);
        pvar_write_vec4(level.table, kVpltPlatform, vpltp::kLastRotation, m.rotation);
        MobySpawnTemplate child;
        child.scale = vplt_f(0.5f);
        level.classes->templates[kVuduzaPlatformChildClass] = child;
    }
    MobyRecord& p() { return level.table.records[kVpltPlatform]; }
    uint32_t u32(uint64_t at) { return pvar_read_u32(level.table, kVpltPlatform, at); }
    void want() { pvar_write_u32(level.table, kVpltPlatform, vpltp::kWanted, 1); }
    void tick() {
        ServicesContext ctx = level.context(3);
        vuduza_platform_update(ctx, kVpltPlatform);
    }
    // Reads one word of the motion block: offsets 0, 4 and 8 hold the turn about x, y and z, and
    // 16 to 28 hold the change of position x, y, z and w.
    float motion(uint64_t at) { return pvar_read_word(level.table, kVpltPlatform, vpltp::kMotion + at).to_host(); }
};

// The wish is set before the block is cut to one byte under its full size, so an update that ran
// on regardless would have a child to spawn. Comparing the whole table catches a write to any row.
TEST(VuduzaPlatform, ABlockShorterThan136BytesIsLeftAlone) {
    for (const uint8_t state : {vplts::kFresh, vplts::kRecording}) {
        VpltRig r;
        r.p().state = state;
        r.want();
        r.p().pvars.resize(vpltp::kBlock - 1);
        const MobyArray before = r.level.table;
        r.tick();
        EXPECT_EQ(r.level.table, before) << int(state);
    }
}

TEST(VuduzaPlatform, RecordsItsMotionSinceTheLastTickFromStateOneOn) {
    VpltRig r;
    r.p().state = vplts::kFresh;
    // The stored position still has x = 10. The fresh tick must take 12.5 over as the new last
    // position without storing the 2.5 as motion.
    r.p().position.x = vplt_f(12.5f);
    r.tick();
    EXPECT_EQ(r.p().state, vplts::kRecording);
    EXPECT_EQ(r.motion(16), 0.0f) << "the fresh tick stores nothing";
    EXPECT_EQ(pvar_read_vec4(r.level.table, kVpltPlatform, vpltp::kLastPosition), r.p().position);

    const Ps2Vec turned = r.p().rotation;
    // The steps are exact in binary, so the results can be compared exactly: 13.0 - 12.5 = 0.5, 19
    // - 20 = -1, 30.25 - 30 = 0.25, and w 1.5 - 1 = 0.5.
    r.p().position = {vplt_f(13.0f), vplt_f(19.0f), vplt_f(30.25f), vplt_f(1.5f)};
    r.p().rotation.z = vplt_f(0.5f);
    r.tick();
    EXPECT_EQ(r.motion(16), 0.5f);
    EXPECT_EQ(r.motion(20), -1.0f);
    EXPECT_EQ(r.motion(24), 0.25f);
    EXPECT_EQ(r.motion(28), 0.5f);
    // The expected turn comes from the shared function, previous rotation first and current
    // second, so this pins which poses the update passes and in what order.
    const std::array<float, 3> delta =
        rotation_delta_euler({turned.x.to_host(), turned.y.to_host(), turned.z.to_host()}, {0.1f, 0.2f, 0.5f});
    EXPECT_EQ(r.motion(0), delta[0]);
    EXPECT_EQ(r.motion(4), delta[1]);
    EXPECT_EQ(r.motion(8), delta[2]);
    EXPECT_EQ(pvar_read_vec4(r.level.table, kVpltPlatform, vpltp::kLastRotation), r.p().rotation);
    // Without a change of pose the second tick must read zero, which holds only if the tick before
    // stored its pose as the last one.
    r.tick();
    EXPECT_EQ(r.motion(16), 0.0f) << "still: no motion";
    EXPECT_EQ(r.motion(8), 0.0f);
}

TEST(VuduzaPlatform, SpawnsItsChildOnceWithTheLevelsWishAndTheTemplateFlag) {
    struct Case {
        const char* what;
        uint8_t template_byte;
        bool wanted;
        uint32_t child;  // row + 1 already there
        bool spawns;
    };
    const Case cases[] = {
        {"wanted", 1, true, 0, true},
        {"no template flag", 0, true, 0, false},
        {"not wanted", 1, false, 0, false},
        {"a child already", 1, true, 3, false},
    };
    for (const Case& c : cases) {
        VpltRig r;
        r.p().template_byte = c.template_byte;
        if (c.wanted) r.want();
        pvar_write_u32(r.level.table, kVpltPlatform, vpltp::kChild, c.child);
        // Read before the tick, because the spawn is expected to take this very row.
        const uint64_t first_free = r.level.table.first_dynamic;
        r.tick();
        if (!c.spawns) {
            EXPECT_EQ(r.u32(vpltp::kChild), c.child) << c.what;
            // Looking at the row as well as the link catches a child that was spawned without
            // being linked.
            EXPECT_NE(r.level.table.records[first_free].class_id, kVuduzaPlatformChildClass) << c.what;
            continue;
        }
        ASSERT_EQ(r.u32(vpltp::kChild), first_free + 1) << c.what;
        const MobyRecord& child = r.level.table.records[first_free];
        EXPECT_EQ(child.class_id, kVuduzaPlatformChildClass);
        EXPECT_EQ(child.spawn_mark, 86);
        EXPECT_EQ(child.always_active, 1);
        EXPECT_EQ(child.colour, (std::array<uint8_t, 4>{10, 20, 30, 40}));
        EXPECT_EQ(child.scale.to_host(), 1.5f) << "3 over a platform class without a template (1.0), times 0.5";
        EXPECT_EQ(child.position, r.p().position);
        EXPECT_EQ(child.rotation, r.p().rotation);
        // The link is now non-zero, and that alone must stop a second spawn although the wish is
        // still set.
        r.tick();
        EXPECT_EQ(r.u32(vpltp::kChild), first_free + 1) << "only once";
    }
}

// The child's scale is the platform's over its own class template's, times the child template's: 3
// / 2 * 0.5 = 0.75, against 1.5 when the platform class has no template.
TEST(VuduzaPlatform, ChildScaleIsOverThePlatformClassTemplateScale) {
    VpltRig r;
    MobySpawnTemplate own;
    own.scale = vplt_f(2.0f);
    r.level.classes->templates[kVuduzaPlatformClass] = own;
    r.want();
    r.tick();
    const uint64_t child = r.u32(vpltp::kChild) - 1;
    EXPECT_EQ(r.level.table.records[child].scale.to_host(), 0.75f);
}

// A failed spawn must leave the link at 0, since that is what lets the next tick try again.
TEST(VuduzaPlatform, WithoutAFreeSlotItTriesAgainEveryTick) {
    VpltRig r(0);
    r.want();
    r.tick();
    EXPECT_EQ(r.u32(vpltp::kChild), 0u);
    r.tick();
    EXPECT_EQ(r.u32(vpltp::kChild), 0u);
    // A slot comes free.
    MobyRecord spare;
    // The row is appended directly, so the free count has to be set by hand to match it.
    r.level.table.records.push_back(spare);
    r.level.table.free_count = 1;
    r.tick();
    EXPECT_EQ(r.u32(vpltp::kChild), r.level.table.size()) << "the new last slot, + 1";
}

// The first rig links row 2, which was not given the child's class here, and it is still moved:
// the link decides. The second links row size(), one past the last, and the link must survive the
// tick unchanged.
TEST(VuduzaPlatform, KeepsTheChildOnItAndLeavesARowPastTheTableAlone) {
    VpltRig r;
    pvar_write_u32(r.level.table, kVpltPlatform, vpltp::kChild, 3);  // row 2
    r.p().position = {vplt_f(5), vplt_f(6), vplt_f(7), vplt_f(1)};
    r.p().rotation = {vplt_f(0), vplt_f(0), vplt_f(1.5f), vplt_f(0)};
    r.tick();
    EXPECT_EQ(r.level.table.records[2].position, r.p().position);
    EXPECT_EQ(r.level.table.records[2].rotation, r.p().rotation);

    VpltRig far;
    pvar_write_u32(far.level.table, kVpltPlatform, vpltp::kChild, static_cast<uint32_t>(far.level.table.size() + 1));
    far.tick();
    EXPECT_EQ(far.u32(vpltp::kChild), far.level.table.size() + 1) << "kept, and nothing moved";
}

}  // namespace
}  // namespace qz::game
