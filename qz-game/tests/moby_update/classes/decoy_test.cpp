// The decoy's throw support: which decoys count as others and as live, the
// set-up of a fresh decoy (its block, health, size, heading draw, the hero
// moby's colours, hiding) and the cap of six: seven decoys thrown in a row
// through the gloves' interface, ages tied, and decoys that cannot be sent
// away.
#include "qz-game/src/moby_update/classes/decoy.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/glove_objects.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace dytf = decoy_field;
namespace dyth = creature_host;

MobyArray dyt_table(size_t n) {
    MobyArray t;
    t.records.resize(n);
    for (MobyRecord& m : t.records) m.state = 1;
    return t;
}

// A landed decoy of the class with the age.
void dyt_decoy(MobyArray& t, uint64_t row, uint16_t class_id, uint8_t state, int32_t age) {
    t[row].class_id = class_id;
    t[row].state = state;
    t[row].pvars.assign(dytf::kBlock, 0);
    pvar_write_u32(t, row, dytf::kAge, static_cast<uint32_t>(age));
}

TEST(Decoy, WhichDecoysAreOthersAndWhichAreLive) {
    struct Case {
        uint8_t state;
        bool other;
        bool live;
    };
    const Case cases[] = {{0, false, true},  {1, false, true},   {2, true, true},    {3, true, true},
                          {4, true, true},   {5, false, false},  {6, false, false},  {7, true, true},
                          {252, true, true}, {253, false, false}, {254, false, false}, {255, false, false}};
    for (const Case& c : cases) {
        for (const uint16_t cls : {kDecoyPlainClass, kDecoyUpgradedClass}) {
            MobyArray t = dyt_table(4);
            dyt_decoy(t, 2, cls, c.state, 0);
            dyt_decoy(t, 3, 204, c.state, 0);  // not a decoy class
            const bool other = decoy_others(t, 0) == std::vector<uint64_t>{2};
            const bool live = decoy_live_others(t, 0) == std::vector<uint64_t>{2};
            EXPECT_EQ(other, c.other) << int(c.state) << " class " << cls;
            EXPECT_EQ(live, c.live) << int(c.state) << " class " << cls;
            EXPECT_TRUE(decoy_live_others(t, 2).empty()) << "the skipped index is left out";
        }
    }
}

TEST(Decoy, ThrowSetUp) {
    MobyArray t = dyt_table(4);
    t[1].class_id = 0;  // the hero's moby
    t[1].has_update = 1;
    t[1].colour = {10, 20, 30, 40};
    t[1].render_word = 0x1234;
    t[0].class_id = 0;  // a class-0 moby without its class: passed over
    t[0].colour = {1, 1, 1, 1};
    t[2].class_id = kDecoyPlainClass;
    t[2].pvars.assign(40, 0xee);
    t[2].scale = dyth::w(0.8f);
    uint32_t seed = 77;
    decoy_throw_init(t, 2, seed, {100, 200, 9}, 0, false);
    const MobyRecord& d = t[2];
    EXPECT_EQ(test::steps_between(77, seed), 1) << "the heading is the one draw";
    EXPECT_EQ(d.pvars.size(), dytf::kBlock);
    EXPECT_EQ(d.pvars[20], 0xee) << "a grown block keeps its bytes";
    EXPECT_EQ(dyth::pvar_f32(t, 2, dytf::kHealth), 4.0f);
    EXPECT_EQ(dyth::pvar_i32(t, 2, dytf::kThrown), 1);
    EXPECT_EQ(dyth::pvar_u8(t, 2, dytf::kFlash), 128);
    EXPECT_EQ(pvar_read_u16(t, 2, dytf::kTimerLength), 4);
    EXPECT_EQ(pvar_read_u16(t, 2, dytf::kCooldownLength), 15);
    EXPECT_EQ(d.state, 0);
    EXPECT_EQ(d.activation_distance, 255);
    EXPECT_EQ(d.always_active, 1);
    EXPECT_EQ(d.spawn_mark, 255);
    EXPECT_EQ(dyth::f(d.position.y), 200.0f);
    EXPECT_EQ(dyth::f(d.scale), 0.4f);
    EXPECT_EQ(d.colour, (std::array<uint8_t, 4>{10, 20, 30, 40}));
    EXPECT_EQ(d.render_word, 0x1234u);
    EXPECT_EQ(d.flags & 0x41, 0);
    const float h = dyth::f(d.rotation.z);
    EXPECT_GE(h, -3.1415927f);
    EXPECT_LE(h, 3.1415927f);

    // The upgraded one: health 8; a full block has its velocity cleared;
    // hidden; no hero moby, no colours.
    MobyArray u = dyt_table(3);
    u[2].class_id = kDecoyUpgradedClass;
    u[2].pvars.assign(dytf::kBlock, 0);
    dyth::set_pvar_vec(u, 2, dytf::kVelocity, {1, 2, 3, 4});
    pvar_write_u32(u, 2, dytf::kAge, 99);
    u[2].colour = {5, 6, 7, 8};
    decoy_throw_init(u, 2, seed, {50, 50, 5}, 1, true);
    EXPECT_EQ(dyth::pvar_f32(u, 2, dytf::kHealth), 8.0f);
    EXPECT_EQ(dyth::pvar_vec(u, 2, dytf::kVelocity), (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(dyth::pvar_i32(u, 2, dytf::kAge), 0);
    EXPECT_EQ(u[2].flags & 0x41, 0x41);
    EXPECT_EQ(u[2].colour, (std::array<uint8_t, 4>{5, 6, 7, 8}));
}

// The colours come from the first live hero moby: one in state 253 is
// passed over, one in state 252 is taken.
TEST(Decoy, TheColourSourceIsTheFirstLiveHeroMoby) {
    for (const uint8_t state : {uint8_t{252}, uint8_t{253}}) {
        MobyArray t = dyt_table(4);
        t[0].class_id = 0;
        t[0].has_update = 1;
        t[0].state = state;
        t[0].colour = {1, 2, 3, 4};
        t[1].class_id = 0;
        t[1].has_update = 1;
        t[1].colour = {9, 9, 9, 9};
        t[2].class_id = kDecoyPlainClass;
        uint32_t seed = 3;
        decoy_throw_init(t, 2, seed, {100, 100, 9}, 0, false);
        EXPECT_EQ(t[2].colour[0], state == 252 ? 1 : 9) << int(state);
    }
}

TEST(Decoy, SevenThrowsLeaveSixInPlay) {
    MobyArray t = dyt_table(12);
    GloveObjectClasses gloves;
    uint32_t seed = 5;
    std::vector<uint64_t> thrown;
    for (uint64_t k = 0; k < 7; ++k) {
        const uint64_t row = 2 + k;
        t[row].class_id = kDecoyPlainClass;
        gloves.decoy_setup(t, row, seed, {100.0f + static_cast<float>(k), 100, 8}, false, 0);
        gloves.decoy_limit(t, row);
        thrown.push_back(row);
        // Each one lands and ages before the next throw.
        for (const uint64_t r : thrown) {
            if (t[r].state != kDecoyShrinking) t[r].state = 3;
            pvar_write_u32(t, r, dytf::kAge, pvar_read_u32(t, r, dytf::kAge) + 10);
        }
        EXPECT_EQ(t[2].state == kDecoyShrinking, k == 6) << "throw " << k + 1;
    }
    EXPECT_EQ(decoy_live_others(t, 999).size(), 6u);
}

TEST(Decoy, TheCapSendsTheOldestAwayAndStopsWhenNoneCanGo) {
    // Ages tied: the later one goes.
    MobyArray t = dyt_table(10);
    for (uint64_t r = 1; r <= 6; ++r) dyt_decoy(t, r, kDecoyPlainClass, 3, 7);
    dyt_decoy(t, 8, kDecoyPlainClass, 0, 0);
    decoy_limit(t, 8);
    for (uint64_t r = 1; r <= 6; ++r) EXPECT_EQ(t[r].state == kDecoyShrinking, r == 6) << r;

    // Eight live others: three go, oldest first.
    MobyArray many = dyt_table(12);
    for (uint64_t r = 1; r <= 8; ++r) dyt_decoy(many, r, kDecoyUpgradedClass, 4, static_cast<int32_t>(100 - r));
    dyt_decoy(many, 10, kDecoyPlainClass, 0, 0);
    decoy_limit(many, 10);
    for (uint64_t r = 1; r <= 8; ++r) EXPECT_EQ(many[r].state == kDecoyShrinking, r <= 3) << r;

    // Six live others none of which is landed or held (states 7 and up): none goes.
    MobyArray stuck = dyt_table(10);
    for (uint64_t r = 1; r <= 6; ++r) dyt_decoy(stuck, r, kDecoyPlainClass, 7, 50);
    decoy_limit(stuck, 9);
    for (uint64_t r = 1; r <= 6; ++r) EXPECT_EQ(stuck[r].state, 7) << r;
}

}  // namespace
}  // namespace qz::game
