// The loose pieces of level 8: placed pieces going inert (mirrored or not),
// a short block, the angle wrap, the spin about a fixed pivot against a plain
// model of the rows, the bounce off the floor (head-on and moving away), the
// fade and its single removal, the drop below height 5; a headless run of
// thrown pieces spinning, bouncing and fading, pinned.
#include "qz-game/src/moby_update/classes/units/zurorad/debris_pieces.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace dpp = debris_piece_pvar;

constexpr uint64_t kPieceSlot = 1;
constexpr float kPieceFloorZ = 8.0f;

struct PieceRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 4);
    uint64_t frame = 1;
    // Without a floor nothing can bounce, which the spin, fade and fall tests need to see one
    // effect alone.
    explicit PieceRig(bool floor = true) {
        if (floor) level.world->level = test::LevelBuilder().floor(0, 11, 0, 11, kPieceFloorZ).build();
    }
    // A released piece at (x, y, z), unrotated, its pivot offset and motion given.
    MobyRecord& release(uint64_t slot, float x, float y, float z, std::array<float, 3> offset,
                        std::array<float, 3> spin, std::array<float, 3> velocity, int32_t life = 400,
                        int32_t radius = 512) {
        // Resets state, pose, opacity and block, so a row whose piece was removed can be used
        // again. The flags are left as they are, so a caller who wants a mirrored piece sets the
        // flag afterwards.
        MobyRecord& m = level.table.records[slot];
        m.class_id = 547;
        // State 1 is a moving piece; the set-up of a placed piece, which starts from state 0, is
        // passed over.
        m.state = 1;
        m.position = {f(x), f(y), f(z), f(1.0f)};
        m.rotation = {};
        m.matrix = {};
        // The identity matches the zero rotation. The two must agree, because the tests compare
        // the pivot before and after a tick that builds the matrix from the angles.
        m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = f(1.0f);
        m.alpha = 128;
        m.pvars.assign(dpp::kBlock, 0);
        set(dpp::kLife, static_cast<uint32_t>(life), slot);
        set(dpp::kRadius, static_cast<uint32_t>(radius), slot);
        // Offset, spin and velocity are each three floats in a row, 4 bytes apart.
        for (uint64_t i = 0; i < 3; ++i) {
            pvar_write_f32(level.table, slot, dpp::kOffset + 4 * i, f(offset[i]));
            pvar_write_f32(level.table, slot, dpp::kSpin + 4 * i, f(spin[i]));
            pvar_write_f32(level.table, slot, dpp::kVelocity + 4 * i, f(velocity[i]));
        }
        return m;
    }
    void set(uint64_t at, uint32_t v, uint64_t slot = kPieceSlot) { pvar_write_u32(level.table, slot, at, v); }
    int32_t i32(uint64_t at, uint64_t slot = kPieceSlot) {
        return static_cast<int32_t>(pvar_read_u32(level.table, slot, at));
    }
    float f32(uint64_t at, uint64_t slot = kPieceSlot) { return pvar_read_word(level.table, slot, at).to_host(); }
    MobyRecord& m(uint64_t slot = kPieceSlot) { return level.table.records[slot]; }
    void tick(uint64_t slot = kPieceSlot) {
        // The frame number moves on with each call, so ticking five slots in turn uses five frame
        // numbers. pivot() below reads the current one without advancing it.
        ServicesContext ctx = level.context(frame++);
        zurorad_debris_piece_update(ctx, slot);
    }
    HostVec4 pivot(uint64_t slot = kPieceSlot) {
        ServicesContext ctx = level.context(frame);
        return zurorad_debris_piece_pivot(ctx, slot, 0);
    }
    // A removed moby may carry either of two states, and the tests accept both.
    bool removed(uint64_t slot = kPieceSlot) {
        return m(slot).state == moby_state::kRemoved || m(slot).state == moby_state::kRemovedStatic;
    }
};

TEST(DebrisPieces, TheRegistryRowIsBuilt) {
    // The name and the routine are two tables read with the same index, so a row inserted in only
    // one of them would break the pairing.
    ASSERT_EQ(kUnitRows[18].name, "U268");
    EXPECT_EQ(unit_routines()[18], &zurorad_debris_piece_update);
}

TEST(DebrisPieces, PlacedPiecesGoInertAndAShortBlockDoesNothing) {
    struct Case {
        const char* name;
        uint16_t mark;
        size_t block;
        uint8_t state;
        uint16_t flags;
    };
    // Only the lowest bit of the mark decides: 0x0101 and 0x0100 share their upper byte and differ
    // in the result. The last case has that bit set too, but its block is one byte under 64, so
    // even the state stays 0.
    const Case cases[] = {
        {"draw range bit 0: mirrored, inert", 0x0101, 64, 2, kDebrisPieceMirrored},
        {"bit 0 clear: inert only", 0x0100, 64, 2, 0},
        {"a block of 63 bytes: untouched", 0x0001, 63, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PieceRig r;
        r.m().state = 0;
        r.m().flags = 0;
        r.m().spawn_mark = c.mark;
        r.m().pvars.assign(c.block, 0);
        r.tick();
        EXPECT_EQ(r.m().state, c.state);
        EXPECT_EQ(r.m().flags, c.flags);
    }
    // An inert piece stays where it is.
    PieceRig r;
    r.release(kPieceSlot, 20, 20, 20, {}, {0.1f, 0, 0}, {0.1f, 0, 0});
    // The spin and velocity are not zero, so an inert piece that still ran would move to x = 20.1
    // and turn.
    r.m().state = 2;
    r.tick();
    EXPECT_EQ(r.m().position.x.to_host(), 20.0f);
    EXPECT_EQ(r.m().rotation.x.to_host(), 0.0f);
}

TEST(DebrisPieces, AnglesWrapIntoOneTurn) {
    const float pi = 3.14159265f;
    struct Case {
        float in, out;
    };
    // The range runs from -pi, included, to pi, excluded: pi itself becomes -pi while -pi stays.
    // For example, 3.5 becomes about -2.783. The expected values take pi off twice in float, as
    // the comparison is exact.
    const Case cases[] = {
        {0.5f, 0.5f},           {pi, pi - pi - pi},        {3.5f, 3.5f - pi - pi},
        {-pi, -pi},             {-3.2f, -3.2f + pi + pi},  {-0.0f, -0.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(zurorad_debris_piece_wrap(c.in), c.out) << c.in;
    // NaN never equals itself, so this case cannot go in the table above.
    EXPECT_TRUE(std::isnan(zurorad_debris_piece_wrap(NAN)));
}

// The rows of the angles as written out with double sines, and the pivot
// that must not move in space but by the velocity.
TEST(DebrisPieces, SpinsAboutAFixedPivotWithTheRowsOfItsAngles) {
    struct Case {
        const char* name;
        std::array<float, 3> spin;
        bool mirrored;
    };
    const Case cases[] = {
        {"about z", {0, 0, 0.3f}, false},
        {"about all three", {0.2f, -0.45f, 0.7f}, false},
        {"mirrored: row 1 negated", {0.2f, -0.45f, 0.7f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PieceRig r(false);
        // The pivot lies off the moby's position, so the position has to swing round as the piece
        // turns for the pivot to stay on its line.
        r.release(kPieceSlot, 20, 20, 30, {1.0f, 0.5f, -0.25f}, c.spin, {0.05f, 0.0f, 0.0f});
        if (c.mirrored) r.m().flags |= kDebrisPieceMirrored;
        for (int k = 1; k <= 3; ++k) {
            const HostVec4 before = r.pivot();
            // Gravity is taken from the velocity before the move, so the pivot already drops by
            // the reduced speed in this tick.
            const float vz = r.f32(dpp::kVelocity + 8) - kDebrisPieceGravity;
            r.tick();
            // The angles are worked out anew from the tick count, so the model gathers no rounding
            // error. After three ticks the largest is 2.1, still under pi, so no wrap comes into
            // it.
            const double x = k * double{c.spin[0]}, y = k * double{c.spin[1]}, z = k * double{c.spin[2]};
            const double sx = std::sin(x), cx = std::cos(x), sy = std::sin(y), cy = std::cos(y);
            const double sz = std::sin(z), cz = std::cos(z);
            const double g = c.mirrored ? -1.0 : 1.0;
            // The rows of a turn about x, then y, then z, for row vectors. Mirroring changes the
            // sign of row 1 alone.
            const double rows[9] = {cy * cz,
                                    cy * sz,
                                    -sy,
                                    g * (sx * sy * cz - cx * sz),
                                    g * (cx * cz + sx * sy * sz),
                                    g * sx * cy,
                                    sx * sz + cx * sy * cz,
                                    cx * sy * sz - sx * cz,
                                    cx * cy};
            // The matrix has four elements to a row and the model three, hence the two strides;
            // the fourth elements are not compared.
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) EXPECT_NEAR(r.m().matrix[4 * i + j].to_host(), rows[3 * i + j], 2e-6);
            const HostVec4 after = r.pivot();
            // Only the velocity may move the pivot: 0.05 along x and the fall along z, with the
            // spin adding nothing.
            EXPECT_NEAR(after[0], before[0] + 0.05f, 2e-5);
            EXPECT_NEAR(after[1], before[1], 2e-5);
            EXPECT_NEAR(after[2], before[2] + vz, 2e-5);
        }
    }
}

TEST(DebrisPieces, BouncesOffTheFloorAtHalfSpeed) {
    struct Case {
        const char* name;
        std::array<float, 3> velocity;
        std::array<float, 3> after;  // before gravity
    };
    // The floor's normal is +z. In the first case z goes from -0.2 to 0.2 and is then halved to
    // 0.1, while x and y are only halved. In the second the piece already rises, and reversing it
    // would drive it back into the floor.
    const Case cases[] = {
        {"head-on: the normal part reversed, all halved", {0.1f, -0.04f, -0.2f}, {0.05f, -0.02f, 0.1f}},
        {"moving away from the floor: only halved", {0.1f, 0.0f, 0.2f}, {0.05f, 0.0f, 0.1f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PieceRig r;
        r.release(kPieceSlot, 20, 20, kPieceFloorZ + 0.25f, {}, {}, c.velocity);
        r.tick();
        EXPECT_NEAR(r.f32(dpp::kVelocity), c.after[0], 1e-6);
        EXPECT_NEAR(r.f32(dpp::kVelocity + 4), c.after[1], 1e-6);
        // Gravity acts after the bounce in the same tick, so it comes off the halved speed.
        EXPECT_NEAR(r.f32(dpp::kVelocity + 8), c.after[2] - kDebrisPieceGravity, 1e-6);
        // The life drops from 400 straight to 0, so a piece that touches the floor goes on to
        // fade.
        EXPECT_EQ(r.i32(dpp::kLife), 0) << "a hit ends the life";
    }
    // Well above the floor: no hit, the life counts down.
    PieceRig r;
    r.release(kPieceSlot, 20, 20, kPieceFloorZ + 5.0f, {}, {}, {0.1f, 0.0f, -0.2f}, 10);
    r.tick();
    EXPECT_EQ(r.i32(dpp::kLife), 9);
    EXPECT_EQ(r.f32(dpp::kVelocity), 0.1f);
}

TEST(DebrisPieces, FadesOverTwentyScaledTicksAndIsRemovedOnce) {
    struct Case {
        const char* name;
        float factor;
        int32_t step;  // the opacity lost per tick
    };
    const Case cases[] = {{"full rate: 6 a tick", 1.0f, 6}, {"half the frame time: 12 a tick", 0.5f, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PieceRig r(false);
        r.level.game.frame_time_factor = f(c.factor);
        // A life of 1 runs out in the first tick, and the opacity already falls in that tick.
        r.release(kPieceSlot, 20, 20, 30, {}, {}, {0, 0, 0}, 1);
        int ticks = 0;
        while (!r.removed() && ticks < 100) {
            const int alpha = r.m().alpha;
            const float z = r.m().position.z.to_host();
            r.tick();
            ++ticks;
            if (!r.removed()) {
                EXPECT_EQ(r.m().alpha, alpha - c.step);
            } else {
                // The removal ends the tick before any motion, so the height is still that of the
                // tick before.
                EXPECT_EQ(r.m().position.z.to_host(), z) << "the removing tick moves nothing";
            }
        }
        // From 128, steps of 6 leave 2 after 21 ticks and the 22nd removes the piece; steps of 12
        // leave 8 after 10 and the 11th removes it.
        EXPECT_EQ(ticks, 128 / c.step + 1);
    }
}

TEST(DebrisPieces, AFadedPieceBelowHeightFiveIsRemovedOnlyByTheFade) {
    PieceRig r(false);
    r.release(kPieceSlot, 20, 20, 5.001f, {}, {}, {0, 0, -0.5f}, 1);
    // Less than one fade step of 6, so this tick's fade ends the piece. Had it gone on to move,
    // the speed of 0.5 would also have taken it below 5 and led to a second removal.
    r.m().alpha = 3;
    const size_t events = r.level.game.moby_events.size();
    r.tick();
    EXPECT_TRUE(r.removed());
    // The unchanged height shows that the move, and with it the height check, was not reached.
    EXPECT_EQ(r.m().position.z.to_host(), 5.001f);
    // At most one new event, as two would mean that the piece had been removed twice.
    EXPECT_LE(r.level.game.moby_events.size(), events + 1);
}

TEST(DebrisPieces, FallingBelowHeightFiveRemovesThePiece) {
    PieceRig r(false);
    // With no floor to hit and a life of 400, only the height can remove the piece. Gravity adds
    // to the fall on each tick, which puts the crossing on the second one.
    r.release(kPieceSlot, 20, 20, 5.1f, {}, {}, {0, 0, -0.05f});
    r.tick();  // 5.1 - 0.053
    EXPECT_FALSE(r.removed());
    r.tick();  // 5.047 - 0.056
    EXPECT_TRUE(r.removed());
}

// ---- Headless ----------------------------------------------------------------------

// Five pieces thrown over the floor (one mirrored, offsets, spins), 600 ticks:
// they fly, bounce, fade and go; at tick 300 two more are thrown.
struct PieceRun {
    PieceRig rig;
    PieceRun() {
        rig.release(1, 20, 20, 14, {0.5f, 0, 0}, {0.1f, 0.05f, 0.2f}, {0.08f, 0.02f, 0.1f}, 500);
        rig.release(2, 24, 18, 12, {0, 0.3f, 0.2f}, {-0.3f, 0, 0.15f}, {-0.05f, 0.07f, 0.15f}, 80);
        rig.release(3, 16, 30, 16, {}, {0, 0.25f, 0}, {0.03f, -0.06f, 0.0f}, 40, 300);
        // Set after release, which does not touch the flags.
        rig.m(3).flags |= kDebrisPieceMirrored;
        rig.release(4, 30, 30, 9, {0.2f, 0.2f, 0}, {0.05f, 0.05f, 0.05f}, {0.0f, 0.0f, 0.3f}, 900, 1024);
        rig.release(5, 2, 2, 10, {}, {0.4f, 0, 0}, {-0.2f, -0.2f, 0.05f}, 600);
    }
    void tick(uint64_t t) {
        if (t == 300) {
            // Rows 1 and 2 are used again with new motion; their block, opacity and state are all
            // written afresh, whatever became of the first pieces.
            rig.release(1, 10, 12, 12, {0.25f, -0.5f, 0}, {0.02f, -0.3f, 0.1f}, {0.06f, 0.04f, 0.2f}, 120);
            rig.release(2, 40, 40, 20, {}, {0.1f, 0.1f, -0.2f}, {-0.1f, -0.05f, -0.1f}, 250, 700);
            rig.m(2).flags |= kDebrisPieceMirrored;
        }
        // All five rows are ticked to the end, removed or not, so the run also covers calls on
        // pieces that are gone.
        for (uint64_t s = 1; s <= 5; ++s) rig.tick(s);
    }
};

void piece_digest(Digest& d, const std::unique_ptr<PieceRun>& r) {
    // Includes the matrix and the opacity, since the spin shows in the one and the fade in the
    // other.
    for (const MobyRecord& m : r->rig.level.table.records)
        d.add(m.state, m.position, m.rotation, m.matrix, m.alpha, m.pvars);
}

// The last three pinned values are equal: by then nothing the digest covers changes any more.
const test::GoldenDigests kPieceGoldens[] = {
    {"DebrisPieces", 600, 0x81b95523f1ddfa2a,
     {0x425472e62ad955fb, 0x591e034bb034bd91, 0x9c994629974b212b, 0x5f8ad60f4f57d512, 0xa5beb7f34a4f90fa,
      0x28eabf44ddb31be1, 0x083a1c1046204c86, 0xade726eeeafa219d, 0x11c7828ef4ea97e3, 0x11c7828ef4ea97e3,
      0x11c7828ef4ea97e3}},
};

TEST(DebrisPiecesHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<PieceRun>(); };
    const auto tick = [](std::unique_ptr<PieceRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, piece_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, piece_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kPieceGoldens, "DebrisPieces", digests));
    // The bound is far below 600, because the digest stops changing once the pieces are gone.
    EXPECT_GT(test::distinct_digests(digests), 60u);
}

}  // namespace
}  // namespace qz::game
