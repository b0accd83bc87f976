// The hanging platform: the pieces' choice of hub (nearest, first on ties,
// strictly within 20), the ride on the hub's joint 0 with its rotation, the
// release through the hub's alert byte, the break (progress bytes, the push
// away from the hero, the light pieces' quarter turn), the fall out of the
// box without a splash, the splash below 25, the pieces a hub spawns, short
// blocks; and a headless run of a released platform, pinned.
#include "qz-game/src/moby_update/classes/units/zaduvo/platform.hpp"

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/unit_registry.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moved_joint_class.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace zplh = creature_host;
namespace zpp = zaduvo_platform_pvar;

// The same index is used for unit_routines() and unit_registry(); the first test pins its name, so
// a reordered registry fails there before the behaviour tests mislead.
constexpr uint64_t kPlatformRowU = 3;
// Links between hub and pieces are stored as row + 1, with 0 for none, so a piece on this hub
// reads back 2 and the piece in row 2 is listed as 3.
constexpr uint64_t kPlatformHub = 1;

// The hub (class 1184) in row 1 at (120, 120, 60) with a 144-byte block,
// bobbing and wobbling; the pieces of classes 1182, 1183, 1185..1189 in rows
// 2..8 round it within a few units, but 1189 (row 8) placed 25 away; every
// removal index its own row. The hero at (100, 100, 8).
struct HangingPlatformRig : test::UnitArena {
    // Handed to the context by run() and advanced only by tick_all(), so the rows updated within
    // one tick share a frame number and a bare run() leaves it unchanged.
    uint64_t frame = 1;
    HangingPlatformRig() : UnitArena(12) {
        game().current_level = 9;
        // Zeroed progress bytes mean nothing was broken earlier. The broken byte and the removal
        // bytes (base + removal index) are looked up here.
        game().level_bytes.assign(128, 0);
        hub(kPlatformHub, 120, 120, 60);
        const uint16_t classes[] = {1182, 1183, 1185, 1186, 1187, 1188, 1189};
        // Steps of 0.9 radians end at 5.4, short of a full turn, so the pieces stand at seven
        // different places on a circle of radius 3.
        for (uint64_t k = 0; k < 7; ++k) {
            const float a = float(k) * 0.9f;
            piece(2 + k, classes[k], 120 + 3 * std::cos(a), 120 + 3 * std::sin(a), 60);
        }
        // Has to follow the loop, which has just put row 8 on the circle. At 145 it is 25 from the
        // hub and finds none within 20.
        place(8, 145, 120, 60);
        hero_at(100, 100, 8);
    }
    // Builds on piece() and then replaces the block, which wipes the removal index piece() wrote.
    // That index is therefore written again as -1, so no removal byte applies to the hub.
    void hub(uint64_t r, float x, float y, float z) {
        piece(r, kZaduvoPlatformHubClass, x, y, z);
        // Long enough for the piece list: entry 6 starts at 132, so the entries are 4 bytes apart
        // from 108 on.
        moby(r).pvars.assign(144, 0);
        zplh::set_pvar_f32(ctx.table, r, zpp::kBobAmplitude, 0.25f);
        zplh::set_pvar_f32(ctx.table, r, zpp::kBobSpeed, 90.0f);
        zplh::set_pvar_f32(ctx.table, r, zpp::kWobbleAmplitude, 3.0f);
        zplh::set_pvar_f32(ctx.table, r, zpp::kWobbleSpeed, 45.0f);
        zplh::set_pvar_f32(ctx.table, r, zpp::kWobbleTurn, 20.0f);
        pvar_write_u32(ctx.table, r, zpp::kRemoval, uint32_t(-1));
    }
    void piece(uint64_t r, uint16_t cls, float x, float y, float z) {
        moby(r).class_id = cls;
        moby(r).state = 0;
        moby(r).pvars.assign(zpp::kMinBlock, 0);
        moby(r).spawn_id = int16_t(r);
        // With the row as removal index, a test can name a piece's progress byte directly: row 4
        // uses base + 4.
        pvar_write_u32(ctx.table, r, zpp::kRemoval, uint32_t(r));
        place(r, x, y, z);
    }
    void run(uint64_t r) {
        ctx.frame = frame;
        unit_routines()[kPlatformRowU](ctx, r);
    }
    // Visits rows in ascending order, so the hub in row 1 is updated before its pieces in the same
    // tick. Rows already gone are skipped, and the table size is read again on each step, so rows
    // added during the tick are visited too.
    void tick_all() {
        for (uint64_t r = 1; r < ctx.table.size(); ++r)
            if (ctx.table[r].class_id >= kZaduvoPlatformFirstClass && ctx.table[r].class_id <= kZaduvoPlatformLastClass &&
                !gone(r))
                run(r);
        ++frame;
    }
    // Gives the raw stored word: row + 1, or 0 when the piece has no hub.
    uint32_t hub_of(uint64_t r) const { return pvar_read_u32(ctx.table, r, zpp::kHub); }
    // Uses find rather than the subscript operator, which would insert the counter just by reading
    // it. A counter not yet created reads as 0.
    uint64_t no_hub_count() {
        auto it = game().named_counters.find(std::string(kZaduvoPlatformNoHub));
        return it == game().named_counters.end() ? 0 : it->second;
    }
    uint64_t particles(int type) { return game().particle_types.counts[size_t(type)]; }
};

TEST(ZaduvoPlatform, RowAndTheHubAPieceTakes) {
    EXPECT_EQ(unit_registry()[kPlatformRowU].name, std::string_view("U294"));
    struct Case {
        const char* what;
        float second_hub_x;      // a second hub in row 9 at (x, 120, 60); 0: none
        float first_hub_x;       // the hub of row 1 moved to (x, 120, 60)
        uint8_t first_state;
        uint32_t taken;          // hub index + 1, 0 none
        // The no-hub counter after one update: it rises only when the search fails.
        uint64_t counted;
    };
    // The piece in row 2 at (110, 120, 60).
    const Case cases[] = {
        {"one hub within 20", 0, 119.5f, 0, 2, 0},
        {"two at 10 each: the first in moby order", 100, 120, 0, 2, 0},
        {"the nearer one, later in order", 115, 121, 0, 10, 0},
        {"exactly 20: not taken", 0, 130, 0, 0, 1},
        {"a dormant hub is passed over", 115, 112, 130, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HangingPlatformRig r;
        r.place(2, 110, 120, 60);
        r.place(kPlatformHub, c.first_hub_x, 120, 60);
        r.moby(kPlatformHub).state = c.first_state;
        if (c.second_hub_x != 0) r.hub(9, c.second_hub_x, 120, 60);
        // Only the piece is updated. The hub never runs here, so the entry found in its list below
        // was written by the piece.
        r.run(2);
        EXPECT_EQ(r.hub_of(2), c.taken);
        EXPECT_EQ(r.no_hub_count(), c.counted);
        EXPECT_EQ(r.moby(2).state, 1);
        EXPECT_EQ(r.moby(2).spawn_mark, 1023) << "its draw distance";
        EXPECT_NE(r.moby(2).render_word, 1023u) << "its light word is not the draw distance";
        if (c.taken != 0) {
            EXPECT_EQ(pvar_read_u32(r.ctx.table, c.taken - 1, zpp::kPieces + 0), 3u) << "class 1182: entry 0";
        }
    }
    // A hub whose block ends before the piece's entry does not record it.
    HangingPlatformRig s;
    // Cut to 116 bytes, the block still holds entries 0 and 1 (108 to 115) but not entry 6. The
    // piece must still take the hub, and the hub's block must not grow to fit the entry.
    s.moby(kPlatformHub).pvars.resize(116);
    s.run(8 - 1);  // class 1188: entry 6 at 132
    EXPECT_EQ(s.hub_of(7), 2u);
    EXPECT_EQ(s.moby(kPlatformHub).pvars.size(), 116u);
}

// The piece is placed at the hub's joint minus its own offset turned by the hub's rotation, so
// that its offset point lands on the joint. The hub is never updated here, so its bobbing cannot
// disturb the differences.
TEST(ZaduvoPlatform, APieceRidesOnTheHubsJointWithItsRotation) {
    struct Case {
        float heading, pitch;
        std::array<float, 4> offset;
        std::array<float, 3> expect;  // position - hub position
    };
    // Worked for the second case: the offset (1, 0, 0) turned a quarter by heading becomes (0, 1,
    // 0), and subtracting it leaves (0, -1, 0). In the last, half a turn makes (0, 2, 0.5) into
    // (0, -2, 0.5), which leaves (0, 2, -0.5).
    const Case cases[] = {
        {0, 0, {1, 0, 0, 0}, {-1, 0, 0}},
        {1.5707964f, 0, {1, 0, 0, 0}, {0, -1, 0}},
        {0, 1.5707964f, {1, 0, 0, 0}, {0, 0, 1}},
        {3.1415927f, 0, {0, 2, 0.5f, 0}, {0, 2, -0.5f}},
    };
    for (const Case& c : cases) {
        HangingPlatformRig r;
        // The first update only finds the hub and moves the piece to state 1; riding needs that
        // link.
        r.run(2);
        r.moby(kPlatformHub).state = 3;  // the hub holds still
        r.run(2);
        r.moby(kPlatformHub).state = 1;
        r.moby(kPlatformHub).rotation = {zplh::w(0), zplh::w(c.pitch), zplh::w(c.heading), zplh::w(0)};
        // Written after the earlier updates, so the last one works from the case's offset whatever
        // they left there.
        zplh::set_pvar_vec(r.ctx.table, 2, zpp::kJointOffset, c.offset);
        r.run(2);
        const MobyRecord& p = r.moby(2);
        EXPECT_EQ(p.rotation, r.moby(kPlatformHub).rotation);
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(zplh::vec(p.position)[size_t(a)] - zplh::vec(r.moby(kPlatformHub).position)[size_t(a)],
                        c.expect[size_t(a)], 1e-5f)
                << c.heading << " " << c.pitch << " axis " << a;
    }
}

// Follows one release from the alert byte to the break. The steps depend on each other: the first
// tick links the pieces, the alert starts a random wait, and the break reuses the same countdown
// field for the flight.
TEST(ZaduvoPlatform, TheReleaseWaitsThenBreaksAndFlingsAwayFromTheHero) {
    HangingPlatformRig r;
    r.tick_all();
    // An entry of the hub's list past the table is passed over.
    pvar_write_u32(r.ctx.table, kPlatformHub, zpp::kPieces + 4 * 2, 999);
    for (uint64_t k = 2; k <= 7; ++k) EXPECT_EQ(r.hub_of(k), 2u) << k;
    EXPECT_EQ(r.hub_of(8), 0u) << "25 away";
    EXPECT_EQ(r.no_hub_count(), 1u);
    // One count per updated row: the hub and seven pieces. Row 8 is counted although it found no
    // hub.
    EXPECT_EQ(r.game().console_globals[kZaduvoPlatformTickWord], 8u);
    r.tick_all();
    // The alert goes to the hub alone. The pieces must pick it up through their link in the next
    // tick, which row 8 cannot do.
    r.moby(kPlatformHub).scene_state = 1;
    r.tick_all();
    ASSERT_EQ(r.moby(kPlatformHub).state, 2);
    const int16_t wait = int16_t(pvar_read_u16(r.ctx.table, kPlatformHub, zpp::kCountdown));
    EXPECT_GE(wait, 10);
    EXPECT_LE(wait, 50);
    for (uint64_t k = 2; k <= 7; ++k) EXPECT_EQ(r.moby(k).scene_state, 1) << k;
    EXPECT_EQ(r.moby(8).scene_state, 0) << "without a hub it keeps its own alert byte";
    EXPECT_EQ(r.moby(5).activation_distance, 255) << "named in the hub's list";
    int ticks = 0;
    // The limit of 80 lies above the longest wait plus one (51), so a platform that never breaks
    // fails the check below instead of looping for ever.
    while (r.moby(kPlatformHub).state != 4 && ticks < 80) {
        r.tick_all();
        ++ticks;
    }
    // The break comes one tick after the count: a drawn wait of 10 takes 11 ticks.
    EXPECT_EQ(ticks, wait + 1);
    EXPECT_EQ(r.game().level_bytes[kZaduvoPlatformBrokenByte], 1);
    const Ps2Vec v = pvar_read_vec4(r.ctx.table, kPlatformHub, zpp::kVelocity);
    // The hub at (120, 120, ~60), the hero at (100, 100, 8): pushed along +x, +y.
    EXPECT_GT(v.x.to_host(), 0.0f);
    // The hub is 20 away from the hero along both x and y, so the two parts of the push are equal.
    EXPECT_NEAR(v.x.to_host(), v.y.to_host(), 1e-6f);
    EXPECT_FLOAT_EQ(v.z.to_host(), 0.0f);
    // The direction is normalised with the height difference included and only then flattened:
    // 0.05 x 28.28 / 59.19 is about 0.0239, not the full 0.05. The tolerance leaves room for the
    // hub's bobbing height.
    EXPECT_NEAR(std::hypot(v.x.to_host(), v.y.to_host(), 0.0f), 0.05f * std::hypot(20.0f, 20.0f) /
                                                                     std::hypot(20.0f, 20.0f, 52.0f), 2e-3f);
    const int16_t flight = int16_t(pvar_read_u16(r.ctx.table, kPlatformHub, zpp::kCountdown));
    EXPECT_GE(flight, 90);
    EXPECT_LT(flight, 150);
    bool change_logged = false;
    // The break must also appear in the change log, wherever it stands among the entries, and not
    // just in the byte itself.
    for (const ProgressChange& c : r.game().change_log) change_logged |= c.index == kZaduvoPlatformBrokenByte;
    EXPECT_TRUE(change_logged);
}

// Classes 1185 and 1186 turn a quarter over their flight: pi/2 over the
// flight countdown, a finite rate whatever spin the generic draw gave.
TEST(ZaduvoPlatform, TheLightPiecesTurnAQuarterOverTheirFlight) {
    // Class 1187 is the contrast: it keeps the generic spin and falls faster. The lower bound of
    // its fall lies above the upper bound of the light pieces, so the ranges cannot be confused.
    for (const uint16_t cls : {uint16_t{1185}, uint16_t{1186}, uint16_t{1187}}) {
        for (const uint32_t seed : {1u, 77u, 123456u}) {
            HangingPlatformRig r;
            r.ctx.seed = seed;
            r.moby(4).class_id = cls;
            // Starting in state 3 skips the hub and the wait, so a single update performs the
            // break. Row 4 needs no link for this.
            r.moby(4).state = 3;
            r.run(4);
            ASSERT_EQ(r.moby(4).state, 4);
            const float spin = zplh::pvar_f32(r.ctx.table, 4, zpp::kSpinX);
            const float fall = zplh::pvar_f32(r.ctx.table, 4, zpp::kFall);
            const int16_t flight = int16_t(pvar_read_u16(r.ctx.table, 4, zpp::kCountdown));
            EXPECT_TRUE(std::isfinite(spin));
            if (cls == 1187) {
                EXPECT_LE(std::fabs(spin), 0.0052359882f);
                EXPECT_GE(fall, 0.0011666667f);
            } else {
                // The rate depends on the flight drawn in the same update: 100 ticks would give
                // 0.015707964 a tick. Any flight shorter than 300 ticks gives more than the
                // generic limit checked above.
                EXPECT_FLOAT_EQ(spin, 1.5707964f / float(flight));
                EXPECT_GE(fall, 0.00027777781f);
                EXPECT_LT(fall, 0.00069444452f);
            }
            EXPECT_EQ(r.moby(4).kept_in_grid, 0);
            EXPECT_EQ(r.game().level_bytes[kZaduvoPlatformRemovalBase + 4], 1);
        }
    }
}

TEST(ZaduvoPlatform, FallingOutOfTheBoxBeforeHeightTwentyFiveNeverSplashes) {
    struct Case {
        const char* what;
        std::array<float, 3> at, velocity;
        bool gone, splashed;
    };
    // The first two start far above 25, so leaving the box ends them with no splash. The third
    // moves from 25.2 to 24.7 or lower in one update, crosses the height and stays in the table in
    // state 5.
    const Case cases[] = {
        {"out across x", {12.5f, 500, 300}, {-1, 0, 0}, true, false},
        {"out above", {500, 500, 1010.5f}, {0, 0, 1}, true, false},
        {"below 25: splash", {500, 500, 25.2f}, {0, 0, -0.5f}, false, true},
        {"still falling", {500, 500, 300}, {0, 0, -0.5f}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HangingPlatformRig r;
        ParticleSystem drops_system;
        r.ctx.particles = &drops_system;
        r.moby(5).state = 4;
        r.place(5, c.at[0], c.at[1], c.at[2]);
        zplh::set_pvar_vec(r.ctx.table, 5, zpp::kVelocity, {c.velocity[0], c.velocity[1], c.velocity[2], 0});
        // Counted as a difference, so only drops made by this one update matter.
        const uint64_t before = r.particles(2);
        r.run(5);
        EXPECT_EQ(r.gone(5), c.gone);
        EXPECT_EQ(r.particles(2) - before, c.splashed ? 50u : 0u);
        if (c.splashed) {
            // The drops spread up to 3 across round the moby, at its height.
            const auto& drops = r.CreatureRig::run.particles.type02;
            ASSERT_EQ(drops.size(), 50u);
            const Ps2Vec at = r.moby(5).position;
            float widest = 0.0f;
            for (const Type02Params& d : drops) {
                EXPECT_EQ(d.position.z, at.z);
                widest = std::max(widest, std::fabs(d.position.x.to_host() - at.x.to_host()));
                widest = std::max(widest, std::fabs(d.position.y.to_host() - at.y.to_host()));
            }
            EXPECT_LE(widest, 3.0f);
            // The upper limit alone would pass if the drops were all at the centre. Among 100
            // drawn coordinates at least one must come out beyond 2.5.
            EXPECT_GT(widest, 2.5f);
        }
        if (!c.gone) {
            EXPECT_EQ(r.moby(5).state, c.splashed ? 5 : 4);
        }
    }
}

TEST(ZaduvoPlatform, ABrokenPlatformIsGoneOnALaterVisitAndShortBlocksOnlyCount) {
    HangingPlatformRig r;
    // Marks row 3 as broken before its first update, as after an earlier visit. Row 4, whose byte
    // is still 0, must survive the same tick.
    r.game().level_bytes[kZaduvoPlatformRemovalBase + 3] = 1;
    r.tick_all();
    EXPECT_TRUE(r.gone(3));
    EXPECT_FALSE(r.gone(4));
    EXPECT_FALSE(r.gone(kPlatformHub)) << "removal index -1";

    HangingPlatformRig s;
    // At 107 bytes the block is too short, so the update leaves the piece in state 0. The tick
    // word still rises, which shows that the count comes before the length check.
    s.moby(2).pvars.assign(107, 0);
    s.run(2);
    EXPECT_EQ(s.moby(2).state, 0);
    EXPECT_EQ(s.game().console_globals[kZaduvoPlatformTickWord], 1u);
    // State 6 likewise only counts: the whole record is compared, so any write to it would fail.
    s.moby(3).state = 6;
    const MobyRecord before = s.moby(3);
    s.run(3);
    EXPECT_EQ(s.moby(3), before);
    EXPECT_EQ(s.game().console_globals[kZaduvoPlatformTickWord], 2u);
}

TEST(ZaduvoPlatform, AHubThatSpawnsItsPiecesPlacesThemOnItsJoint) {
    HangingPlatformRig r;
    r.moby(kPlatformHub).pvars[zpp::kSpawnsPieces] = 1;
    // Taken before the update, since new pieces may land in free rows as well as in rows added at
    // the end. The loop accepts both.
    const std::vector<bool> before = r.live();
    r.run(kPlatformHub);
    std::vector<uint16_t> made;
    for (uint64_t s = 0; s < r.ctx.table.size(); ++s)
        if (s >= before.size() || (!before[s] && !r.gone(s))) {
            const MobyRecord& m = r.moby(s);
            if (m.state == 255) continue;
            made.push_back(m.class_id);
            // A spawned piece starts in state 1 with its hub already stored, so it never searches
            // for one.
            EXPECT_EQ(m.state, 1);
            EXPECT_EQ(m.activation_distance, 255);
            EXPECT_EQ(m.spawn_mark, 255) << "its draw distance";
            EXPECT_EQ(m.pvars.size(), zpp::kSpawnedBlock);
            EXPECT_EQ(pvar_read_u32(r.ctx.table, s, zpp::kHub), kPlatformHub + 1);
            EXPECT_EQ(m.position, r.moby(kPlatformHub).position);
        }
    // The hub's own class 1184 is absent. The order also matters: the pieces come out by ascending
    // class along the rows.
    EXPECT_EQ(made, (std::vector<uint16_t>{1182, 1183, 1185, 1186, 1187, 1188, 1189}));
    EXPECT_EQ(r.moby(kPlatformHub).spawn_mark, 255) << "its draw distance";
    EXPECT_NE(r.moby(kPlatformHub).render_word, 255u) << "its light word is not the draw distance";
}

// With a class whose joint 0 lies off its origin, a spawned piece is placed
// so that its joint 0 meets the hub's.
TEST(ZaduvoPlatform, ASpawnedPieceMeetsTheHubAtItsJoint) {
    HangingPlatformRig r;
    r.moby(kPlatformHub).pvars[zpp::kSpawnsPieces] = 1;
    r.place(kPlatformHub, 131, 117, 60);  // off the diagonal: x and y apart
    r.moby(kPlatformHub).matrix = {};
    // An identity matrix, so the hub's joint offset is neither turned nor scaled.
    for (size_t k : {0u, 5u, 10u, 15u}) r.moby(kPlatformHub).matrix[k] = zplh::w(1.0f);
    // Covers the hub's class as well, so the joint lies off the origin on both sides of the match.
    for (uint16_t c = kZaduvoPlatformFirstClass; c <= kZaduvoPlatformLastClass; ++c) {
        r.level.level.classes->data[c] = test::moved_joint_class();
        r.level.level.classes->templates[c] = MobySpawnTemplate{.scale = zplh::w(1.0f)};
        r.game().class_joints[c] = {{0}};
    }
    const std::vector<bool> before = r.live();
    // Read before the update: the pieces are compared with where the hub's joint stood when it
    // spawned them.
    const HostVec4 j = moby_joint_world(r.ctx, kPlatformHub, 0);
    r.run(kPlatformHub);
    int checked = 0;
    for (uint64_t s = 0; s < r.ctx.table.size(); ++s) {
        if ((s < before.size() && before[s]) || r.moby(s).state != 1) continue;
        const HostVec4 k = moby_joint_world(r.ctx, s, 0);
        // Guards against an empty proof: if the piece's origin sat on the joint, the joint match
        // below would say nothing about the offset.
        EXPECT_NE(r.moby(s).position.x.to_host(), j[0]) << "the piece itself lies off the joint";
        for (size_t a = 0; a < 3; ++a) EXPECT_NEAR(k[a], j[a], 1e-4f) << s << " axis " << a;
        ++checked;
    }
    EXPECT_EQ(checked, 7);
}

// The random seed is included, so one extra or missing draw changes the digest even when no record
// differs. The console tick word is left out.
void hanging_platform_digest(Digest& d, const std::unique_ptr<HangingPlatformRig>& r) {
    for (const MobyRecord& m : r->ctx.table.records)
        d.add(m.state, m.scene_state, m.flags, m.position, m.rotation, m.activation_distance, m.pvars);
    d.add(r->ctx.game.level_bytes, r->ctx.seed, uint64_t(r->ctx.game.change_log.size()));
    d.add(r->ctx.game.particle_types.counts[2], r->ctx.game.particle_types.counts[11]);
}

const test::GoldenDigests kHangingPlatformGoldens[] = {
    {"ZaduvoPlatformReleased", 900, 0x97973de33237f805,
     {0x1343a81baddf6ed7, 0xe1ea234d8bde076d, 0xa5f39fc9d00e9e88, 0xa0b615bbca686898, 0x6419845577a60189,
      0x5ed60d979c72f44c, 0x21580cab099f1e6b, 0xb29e1005b296c010, 0x35e284537016ac5e, 0x6d8b089caecdc195,
      0x519e02ed5585f472, 0x3c3748813123ba83, 0x758ea09e069d1b05, 0x758ea09e069d1b05, 0x758ea09e069d1b05,
      0x758ea09e069d1b05}},
};

TEST(ZaduvoPlatformHeadless, AReleasedPlatformRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<HangingPlatformRig>(); };
    const auto tick = [](std::unique_ptr<HangingPlatformRig>& r, uint64_t t) {
        // The platform swings undisturbed for 120 ticks first, so the digests cover the ride as
        // well as the break and the fall.
        if (t == 120) r->moby(kPlatformHub).scene_state = 1;
        r->tick_all();
    };
    const auto digests = test::run_headless(build, tick, hanging_platform_digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, hanging_platform_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kHangingPlatformGoldens, "ZaduvoPlatformReleased", digests));
    // Catches a run that is repeatable only because nothing moves.
    EXPECT_GT(test::distinct_digests(digests), 600u);
    auto r = build();
    for (uint64_t t = 0; t < 900; ++t) tick(r, t);
    for (uint64_t k = 1; k <= 7; ++k) EXPECT_TRUE(r->gone(k)) << k << " sank out of the level";
    EXPECT_FALSE(r->gone(8)) << "never released";
}

}  // namespace
}  // namespace qz::game
