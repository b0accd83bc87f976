// The level-6 ring door of eight blades: the door's set-up with its seven
// pieces (45-degree steps, wrapped), the pieces' set-up and placement
// (against a plain model), the ready test of the pieces, the triggers (the
// hero near, classes 586 and 1448, any other class), a failed piece spawn
// that keeps the door shut, the opening turn that hides every blade and the
// closing turn; and a headless run of the door's opening, pinned.
#include "qz-game/src/moby_update/classes/units/ririz/ring_door.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string_view>
#include <vector>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace rdp = ring_door_pvar;
namespace rds = ring_door_state;

// Two conventions meet in these tests: the door's trigger pvar holds a plain row, with -1 for
// none, while its piece links hold row + 1, with 0 for no piece. Row 0 is the hero's moby, so a
// trigger of 0 is a real trigger.
constexpr uint64_t kRingDoorRow = 1, kRingSignalRow = 2, kRingNearRow = 3, kRingOtherRow = 4;
constexpr float kRingDoorBase = 0.3f;

// Fills the 3 x 4 matrix from the rotation. Words 8 to 10 are the third row, the direction along
// which placement pushes a blade out from its centre, so a matrix that does not match the rotation
// would put the door elsewhere.
void ring_door_rows(MobyRecord& m) {
    const formats::Ps2Mat34 rows = formats::euler_to_matrix(m.rotation.x, m.rotation.y, m.rotation.z);
    for (size_t r = 0; r < 3; ++r) {
        m.matrix[4 * r] = rows[r].x;
        m.matrix[4 * r + 1] = rows[r].y;
        m.matrix[4 * r + 2] = rows[r].z;
        m.matrix[4 * r + 3] = rows[r].w;
    }
}

// The door at (120, 120, 10, w 1) turned (0.3, 0.1, 0.7), with no trigger
// moby; trigger candidates of classes 586, 1448 and 77 in rows 2 to 4; the
// hero far off at (150, 150).
struct RingDoorRig : test::UnitArena {
    RingDoorRig() : UnitArena(6) {
        MobyRecord& d = moby(kRingDoorRow);
        d.class_id = kRingDoorClass;
        d.state = rds::kDoorSetup;
        // A zeroed block leaves the trigger at 0, which names row 0, so the constructor has to
        // write -1 before any tick.
        d.pvars.assign(rdp::kBlock, 0);
        d.position = {test::f32(120), test::f32(120), test::f32(10), test::f32(1)};
        d.rotation = test::vec(kRingDoorBase, 0.1f, 0.7f);
        // The flags, render word and colour are distinctive so that a piece that failed to copy
        // them from the door shows up. Bit 0 of the flags starts clear, which lets the turning
        // test see it being set.
        d.flags = 0x1000;
        d.render_word = 0x11223344;
        d.colour = {1, 2, 3, 4};
        ring_door_rows(d);
        trigger(-1);
        const uint16_t classes[] = {kRingDoorSignalTrigger, kRingDoorNearTrigger, 77};
        for (uint64_t k = 0; k < 3; ++k) {
            MobyRecord& m = moby(kRingSignalRow + k);
            m.class_id = classes[k];
            m.state = 1;
            // The three candidates stand at (60, 60), (60, 70) and (60, 80), about 72 or more from
            // the door's centre in plan, so a hero near one of them is not near the door.
            place(kRingSignalRow + k, 60, 60 + 10.0f * float(k), 8);
        }
    }
    void trigger(int32_t row) { pvar_write_u32(ctx.table, kRingDoorRow, rdp::kTrigger, static_cast<uint32_t>(row)); }
    float f32(uint64_t row, uint64_t at) { return pvar_read_word(ctx.table, row, at).to_host(); }
    // Returns the raw links, not rows: callers subtract 1 to get the row and must first rule out
    // 0, which would wrap to a huge index.
    std::vector<uint64_t> pieces() {
        std::vector<uint64_t> out;
        for (uint64_t i = 0; i < rdp::kPieceCount; ++i)
            out.push_back(uint64_t(pvar_read_u32(ctx.table, kRingDoorRow, rdp::kPieces + 4 * i)));
        return out;
    }
    // Every class-1021 moby alive at the tick's start, in row order (the
    // pieces spawned in it run from the next tick on).
    void tick() {
        // The rows are gathered before any update runs. Looping over the live table instead would
        // also run the pieces that the door spawns in this same tick, and the set-up test could
        // not see them in their first state.
        std::vector<uint64_t> order;
        for (uint64_t r = 0; r < ctx.table.size(); ++r)
            if (moby(r).class_id == kRingDoorClass && moby(r).state < 128) order.push_back(r);
        for (uint64_t r : order) ring_door_update(ctx, r);
    }
    // Takes free slots until only `left` remain.
    void crowd(uint32_t left) {
        while (ctx.table.free_count > left) {
            const SlotSpawn s = spawn_moby(ctx, 5);
            // On failure the assertion returns from this helper, so the loop cannot spin when no
            // slot can be had; the calling test still goes on.
            ASSERT_TRUE(s.taken);
            moby(s.slot).state = 1;
        }
    }
    size_t door_events() {
        size_t n = 0;
        // The comparison yields 0 or 1, so this counts the door's own events of sound 0 and kind 0
        // and passes over those of other mobys.
        for (const MobyEvent& e : game().moby_events) n += e.slot == kRingDoorRow && e.sound == 0 && e.kind == 0;
        return n;
    }
};

// The plain placement: centre + 3.109 x the unit third row, in doubles.
std::array<double, 3> ring_door_model_place(const std::array<double, 3>& c, const std::array<double, 3>& r) {
    const double n = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    // A row of length zero has no direction; the blade stays on its centre instead of dividing by
    // zero. Otherwise the length drops out: centre (120, 120, 10) with row (0, 0, 2) gives z = 10
    // + 3.109 = 13.109.
    if (n == 0.0) return c;
    return {c[0] + 3.109 * r[0] / n, c[1] + 3.109 * r[1] / n, c[2] + 3.109 * r[2] / n};
}

TEST(RirizRingDoor, SetUpSpawnsSevenPiecesEach45DegreesOn) {
    RingDoorRig r;
    // This tick runs the door alone. The pieces exist after it but have not been updated, hence
    // their set-up state and all-zero pvars below.
    r.tick();
    const MobyRecord& d = r.moby(kRingDoorRow);
    EXPECT_EQ(d.state, rds::kDoorWaiting);
    EXPECT_EQ(r.f32(kRingDoorRow, rdp::kBase), kRingDoorBase);
    EXPECT_EQ(pvar_read_vec4(r.ctx.table, kRingDoorRow, rdp::kCentre), d.position);
    EXPECT_EQ(d.position.x.to_host(), 120.0f) << "the door is not placed on its first tick";
    const std::vector<uint64_t> links = r.pieces();
    for (uint64_t i = 0; i < rdp::kPieceCount; ++i) {
        SCOPED_TRACE(i);
        // Must stop the test here, since a link of 0 would make the index on the next line wrap.
        ASSERT_GT(links[i], 0u);
        const MobyRecord& p = r.moby(links[i] - 1);
        EXPECT_EQ(p.class_id, kRingDoorClass);
        EXPECT_EQ(p.state, rds::kPieceSetup);
        EXPECT_EQ(p.pvars, std::vector<uint8_t>(rdp::kPieceBlock, 0));
        EXPECT_EQ(p.activation_distance, 64);
        EXPECT_EQ(p.spawn_mark, 64);
        EXPECT_EQ(p.always_active, 1);
        EXPECT_EQ(p.render_word, d.render_word);
        EXPECT_EQ(p.colour, d.colour);
        EXPECT_EQ(p.flags, d.flags);
        EXPECT_EQ(p.position, d.position);
        EXPECT_EQ(p.rotation.y, d.rotation.y);
        EXPECT_EQ(p.rotation.z, d.rotation.z);
        // 45 (i + 1) degrees past the door, folded into [-pi, pi).
        double want = 45.0 * double(i + 1) * 3.14159265358979 / 180.0 + kRingDoorBase;
        // With the base of 0.3, pieces 0 to 2 stay below pi (piece 2: 2.356 + 0.3 = 2.656) and
        // pieces 3 to 6 fold: piece 3 is 3.142 + 0.3 = 3.442, less 2 pi, or -2.842.
        if (want >= 3.14159265358979) want -= 2.0 * 3.14159265358979;
        EXPECT_NEAR(p.rotation.x.to_host(), want, 2e-6);
        EXPECT_GE(p.rotation.x.to_host(), -3.1415927f);
        EXPECT_LT(p.rotation.x.to_host(), 3.1415927f);
        // The matrix has to follow the piece's own turned rotation. A plain copy of the door's
        // matrix would send every blade to the same spot when it is placed.
        const formats::Ps2Mat34 rows = formats::euler_to_matrix(p.rotation.x, p.rotation.y, p.rotation.z);
        for (size_t row = 0; row < 3; ++row) {
            EXPECT_EQ(p.matrix[4 * row], rows[row].x) << row;
            EXPECT_EQ(p.matrix[4 * row + 1], rows[row].y) << row;
            EXPECT_EQ(p.matrix[4 * row + 2], rows[row].z) << row;
        }
    }
    // The pieces set themselves up on their first tick: ready and placed.
    r.tick();
    for (uint64_t l : links) {
        const MobyRecord& p = r.moby(l - 1);
        EXPECT_EQ(p.state, rds::kPieceReady);
        // The base keeps the starting angle; the opening turn is measured from it, so it must be
        // saved before the blade moves.
        EXPECT_EQ(pvar_read_word(r.ctx.table, l - 1, rdp::kBase), p.rotation.x);
        // All pieces share the door's centre and differ in their third row, which is what spreads
        // them around it.
        const auto want = ring_door_model_place({120, 120, 10}, {p.matrix[8].to_host(), p.matrix[9].to_host(),
                                                                 p.matrix[10].to_host()});
        // Near 120 neighbouring floats are about 7.6e-6 apart, so the tolerance allows between two
        // and three steps of rounding against the model in doubles.
        EXPECT_NEAR(p.position.x.to_host(), want[0], 2e-5);
        EXPECT_NEAR(p.position.y.to_host(), want[1], 2e-5);
        EXPECT_NEAR(p.position.z.to_host(), want[2], 2e-5);
    }
    EXPECT_FALSE(ring_door_piece_busy(0, rdp::kPieceCount, r.ctx.table, kRingDoorRow));
}

TEST(RirizRingDoor, PlacementMatchesThePlainModel) {
    RingDoorRig r;
    MobyRecord& d = r.moby(kRingDoorRow);
    uint32_t seed = 0x5eed;
    const auto draw = [&seed](float lo, float hi) {
        // Fixed seed and wrapping unsigned arithmetic give the same inputs on every run. The 16
        // bits taken cover 0 to 65535, so both lo and hi can be drawn.
        seed = seed * 1103515245u + 12345u;
        return lo + (hi - lo) * float((seed >> 8) & 0xffff) / 65535.0f;
    };
    for (int k = 0; k < 200; ++k) {
        SCOPED_TRACE(k);
        // Elements of a braced list are evaluated left to right, which keeps the sequence of draws
        // fixed; function arguments would not promise that.
        const std::array<float, 4> c{draw(-500, 500), draw(-500, 500), draw(-50, 50), draw(0, 2)};
        std::array<float, 3> row{draw(-3, 3), draw(-3, 3), draw(-3, 3)};
        // Every 50th case has no direction and must stay on the centre; the one after it has a
        // tiny row that must still be scaled to the full 3.109. The draws are made first, so the
        // later cases do not shift.
        if (k % 50 == 0) row = {0, 0, 0};
        if (k % 50 == 1) row = {0, 0, 1e-3f};
        pvar_write_vec4(r.ctx.table, kRingDoorRow, rdp::kCentre,
                        {test::f32(c[0]), test::f32(c[1]), test::f32(c[2]), test::f32(c[3])});
        for (size_t i = 0; i < 3; ++i) d.matrix[8 + i] = test::f32(row[i]);
        // The fourth word must not count towards the length. If it did, the row (0, 0, 0.001)
        // would have a length of about 7 and move the blade by 0.0004 instead of 3.109.
        d.matrix[11] = test::f32(7.0f);
        ring_door_place(r.ctx, kRingDoorRow);
        const auto want = ring_door_model_place({c[0], c[1], c[2]}, {row[0], row[1], row[2]});
        EXPECT_NEAR(d.position.x.to_host(), want[0], 1e-4);
        EXPECT_NEAR(d.position.y.to_host(), want[1], 1e-4);
        EXPECT_NEAR(d.position.z.to_host(), want[2], 1e-4);
        EXPECT_EQ(d.position.w.to_host(), c[3]) << "w from the centre";
    }
}

TEST(RirizRingDoor, PiecesAreBusyWhileOneIsMissingOrNotReady) {
    // Pieces are numbered from 0 here, and a link_of_piece_4 of 0 leaves the link as the spawn
    // wrote it. The range is half open: 5 to 7 looks at pieces 5 and 6, so faults in pieces 2 and
    // 4 do not count.
    struct Case {
        const char* what;
        int link_of_piece_4;  // 1: link 0; -1: the table's size + 1; 2: row 0 (link 1)
        uint8_t state_of_piece_2;
        uint64_t first, last;
        bool busy;
    };
    const Case cases[] = {
        {"all seven ready", 0, rds::kPieceReady, 0, 7, false},
        {"a failed spawn (link 0)", 1, rds::kPieceReady, 0, 7, true},
        {"a link past the table", -1, rds::kPieceReady, 0, 7, true},
        {"row 0 ready in its place", 2, rds::kPieceReady, 0, 7, false},
        {"a piece still setting up", 0, rds::kPieceSetup, 0, 7, true},
        {"a piece opening", 0, rds::kPieceOpening, 0, 7, true},
        {"the bad ones outside the range", 1, rds::kPieceSetup, 5, 7, false},
        {"an empty range", 1, rds::kPieceSetup, 3, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RingDoorRig r;
        // The first tick spawns the pieces and the second brings them to ready. The hero is far
        // off, so the door does not open in between.
        r.tick();
        r.tick();
        const std::vector<uint64_t> links = r.pieces();
        if (c.link_of_piece_4 == 1) pvar_write_u32(r.ctx.table, kRingDoorRow, rdp::kPieces + 16, 0);
        if (c.link_of_piece_4 == 2) {
            // Link 1 names row 0. Its class is not the door's, yet the case expects it to pass:
            // the ready test goes by the state of the linked moby.
            pvar_write_u32(r.ctx.table, kRingDoorRow, rdp::kPieces + 16, 1);
            r.moby(0).state = rds::kPieceReady;
        }
        // A link equal to the table's size still names the last row; size + 1 is the first one
        // that points past the end.
        if (c.link_of_piece_4 == -1)
            pvar_write_u32(r.ctx.table, kRingDoorRow, rdp::kPieces + 16, uint32_t(r.ctx.table.size() + 1));
        r.moby(links[2] - 1).state = c.state_of_piece_2;
        EXPECT_EQ(ring_door_piece_busy(c.first, c.last, r.ctx.table, kRingDoorRow), c.busy);
    }
}

// The door ready, its trigger set, one tick: whether it opens.
TEST(RirizRingDoor, OpensOnItsTrigger) {
    // Hero coordinates of 0 in the distance cases are placeholders, replaced below by a spot
    // measured from the door. Both radii, 6 from the door and 20 from the 1448 moby, are exclusive
    // and ignore height: 13.4 off in x and in y is 18.95, so it opens even at z 500.
    struct Case {
        const char* what;
        int32_t trigger;
        float hero_x, hero_y, hero_z;
        uint8_t signal, other_state, own_signal;
        bool opens;
    };
    // The door stands near (120, 120) once placed; 1448 sits at (60, 70).
    const Case cases[] = {
        {"no trigger, the hero 5.9 off", -1, 0, 0, 8, 0, 1, 0, true},
        {"no trigger, the hero 6.1 off", -1, 0, 0, 8, 0, 1, 0, false},
        {"no trigger, the hero 6.0 off", -1, 0, 0, 8, 0, 1, 0, false},
        {"no trigger, within 6 but 200 above", -1, 0, 0, 208, 0, 1, 0, true},
        {"a trigger past the table: the hero's distance", 900, 0, 0, 8, 0, 1, 0, true},
        {"a trigger at the table's size: the hero's distance", -2, 0, 0, 8, 0, 1, 0, true},
        {"586 not signalled", int32_t(kRingSignalRow), 0, 0, 8, 0, 1, 0, false},
        {"586 signalled, the hero far", int32_t(kRingSignalRow), 150, 150, 8, 3, 1, 0, true},
        {"1448, the hero 19.9 from it", int32_t(kRingNearRow), 60 + 19.9f, 70, 8, 0, 1, 0, true},
        {"1448, the hero 20.1 from it", int32_t(kRingNearRow), 60 + 20.1f, 70, 8, 0, 1, 0, false},
        {"1448, the hero 20.0 from it", int32_t(kRingNearRow), 80, 70, 8, 0, 1, 0, false},
        {"row 0 (the hero's moby, class 0) in state 3", 0, 150, 150, 8, 0, 1, 0, true},
        {"1448, the hero 19 off in x and y", int32_t(kRingNearRow), 60 + 13.4f, 70 + 13.4f, 500, 0, 1, 0, true},
        {"another class in state 2", int32_t(kRingOtherRow), 0, 0, 8, 1, 2, 0, false},
        {"another class in state 3", int32_t(kRingOtherRow), 150, 150, 8, 0, 3, 0, true},
        {"another class in state 120", int32_t(kRingOtherRow), 150, 150, 8, 0, 120, 0, true},
        {"its own signal byte set: no test", int32_t(kRingOtherRow), 0, 0, 8, 0, 3, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RingDoorRig r;
        // Set-up, then the pieces' set-up, then one more waiting tick. With the hero about 42 from
        // the centre and no trigger, the door is placed but still shut.
        r.tick();
        r.tick();
        r.tick();
        // Read after placement, because the door has by now moved 3.109 from (120, 120, 10).
        // Distances taken from the centre would miss the limit of 6.
        const Ps2Vec at = r.moby(kRingDoorRow).position;
        const float hx = c.hero_x, hy = c.hero_y;
        if (c.trigger == -1 || c.trigger == -2 || c.trigger == 900) {
            // Along the door's own x, off by the case's distance in y.
            const std::string_view what(c.what);
            // The case's text is an input here: "6.1" or "6.0" in it selects that distance, and
            // any other wording gives 5.9. Rewording a case can change what it tests.
            const float off = what.find("6.1") != std::string_view::npos   ? 6.1f
                              : what.find("6.0") != std::string_view::npos ? 6.0f
                                                                           : 5.9f;
            r.hero_at(at.x.to_host(), at.y.to_host() + off, c.hero_z);
            if (off == 6.0f) {
                // Adding 6 to the door's y could round. This makes sure the limit itself is
                // tested, not a value just beside it.
                ASSERT_EQ(r.ctx.hero.position.y.to_host() - at.y.to_host(), off) << "exactly 6";
            }
        } else {
            r.hero_at(hx, hy, c.hero_z);
        }
        // -2 is a marker of this test, swapped for the table's size, the first row that does not
        // exist. That size is known only once the pieces have been spawned.
        r.trigger(c.trigger == -2 ? int32_t(r.ctx.table.size()) : c.trigger);
        r.moby(kRingSignalRow).scene_state = c.signal;
        // Written in every case, but it bears on the result only when the trigger names this row:
        // state 2 keeps the door shut, 3 and 120 open it.
        r.moby(kRingOtherRow).state = c.other_state;
        // The door's own byte comes before the trigger: set to 1, it keeps the door shut although
        // the other class is in state 3.
        r.moby(kRingDoorRow).scene_state = c.own_signal;
        // Row 0 falls under the rule for any other class, so state 3 opens the door. This also
        // shows that a trigger of 0 does not mean none.
        if (c.trigger == 0) r.moby(0).state = 3;
        r.tick();
        EXPECT_EQ(r.moby(kRingDoorRow).state, c.opens ? rds::kDoorOpening : rds::kDoorWaiting);
        EXPECT_EQ(r.door_events(), c.opens ? 1u : 0u);
        // The door passes the opening on to all seven pieces in the same tick, so that the blades
        // turn together.
        for (uint64_t l : r.pieces()) EXPECT_EQ(r.moby(l - 1).state, c.opens ? rds::kPieceOpening : rds::kPieceReady);
        EXPECT_EQ(r.moby(kRingDoorRow).position, at) << "placed in the waiting tick either way";
    }
}

TEST(RirizRingDoor, AFailedPieceSpawnKeepsTheDoorShut) {
    RingDoorRig r;
    // Six slots for seven pieces: links 0 to 5 are filled and the last spawn fails.
    r.crowd(6);
    r.tick();
    const std::vector<uint64_t> links = r.pieces();
    EXPECT_EQ(links[6], 0u) << "the seventh spawn found no slot";
    for (size_t i = 0; i < 6; ++i) EXPECT_GT(links[i], 0u);
    // Placement moves the door at most 3.109 from here, so the hero is within 6 and the missing
    // piece is what keeps the door shut.
    r.hero_at(120, 120);
    for (int k = 0; k < 100; ++k) r.tick();
    EXPECT_EQ(r.moby(kRingDoorRow).state, rds::kDoorWaiting);
    EXPECT_TRUE(r.game().moby_events.empty());
    EXPECT_TRUE(ring_door_piece_busy(0, rdp::kPieceCount, r.ctx.table, kRingDoorRow));
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(r.moby(links[i] - 1).state, rds::kPieceReady);

    // With no slot at all every link is 0.
    RingDoorRig none;
    none.crowd(0);
    none.tick();
    EXPECT_EQ(none.pieces(), std::vector<uint64_t>(rdp::kPieceCount, 0));
    // Set-up still ends when no piece could be spawned; the door goes on to wait, held shut by its
    // empty links.
    EXPECT_EQ(none.moby(kRingDoorRow).state, rds::kDoorWaiting);
}

TEST(RirizRingDoor, EveryBladeTurnsAThirdOfAHalfTurnAboutItsPivotAndVanishes) {
    RingDoorRig r;
    r.tick();
    r.tick();
    r.hero_at(120, 120);
    r.tick();
    ASSERT_EQ(r.moby(kRingDoorRow).state, rds::kDoorOpening);
    // The tick that opens the door changes its state and does not turn it yet, so the angle starts
    // from 0.
    EXPECT_EQ(r.f32(kRingDoorRow, rdp::kOpening), 0.0f);
    EXPECT_EQ(r.f32(kRingDoorRow, rdp::kOpened), 0.0f);
    // The door is blade 0 and the pieces follow. The checks below pick the door's or the piece's
    // state by k == 0, so this order matters.
    std::vector<uint64_t> blades{kRingDoorRow};
    for (uint64_t l : r.pieces()) blades.push_back(l - 1);
    std::vector<Ps2Vec> pivots;
    for (uint64_t b : blades) pivots.push_back(r.moby(b).position);
    int ticks = 0;
    float last = 0.0f;
    // The limit of 400 turns a door that never finishes into a failed test instead of an endless
    // loop.
    while (r.moby(kRingDoorRow).state == rds::kDoorOpening && ticks < 400) {
        r.tick();
        ++ticks;
        const float a = r.f32(kRingDoorRow, rdp::kOpening);
        // 0.05236 radians is 3 degrees. The angle may grow by no more than that in a tick and must
        // not go back.
        EXPECT_LE(a - last, 0.052359883f + 1e-7f);
        EXPECT_GE(a, last);
        last = a;
    }
    // 60 degrees at 3 a tick would take exactly 20 ticks, so needing more shows that the turn does
    // not run at full speed throughout.
    EXPECT_GT(ticks, 20) << "pi/3 at no more than 3 degrees a tick";
    for (size_t k = 0; k < blades.size(); ++k) {
        SCOPED_TRACE(k);
        const MobyRecord& m = r.moby(blades[k]);
        // The loop stopped as soon as the door was open, so this also requires every piece to
        // finish in that same tick.
        EXPECT_EQ(m.state, k == 0 ? rds::kDoorOpen : rds::kPieceOpen);
        EXPECT_EQ(pvar_read_word(r.ctx.table, blades[k], rdp::kOpening).to_host(), kRingDoorOpenAngle);
        const float base = pvar_read_word(r.ctx.table, blades[k], rdp::kBase).to_host();
        // Opening lowers the angle: the door goes from 0.3 to 0.3 - 1.047 = -0.747. Piece 3 starts
        // at -2.842 and would reach -3.889, which wraps to 2.394, so the difference has to be
        // wrapped before comparing.
        EXPECT_EQ(m.rotation.x.to_host(), wrap_angle(base - kRingDoorOpenAngle));
        EXPECT_EQ(m.position, pivots[k]) << "not placed while turning";
        EXPECT_EQ(m.flags & 1, 1);
        EXPECT_EQ(m.always_active, 0);
    }
    const MobyArray open = r.ctx.table;
    // The hero still stands at the door, so the unchanged table shows that an open door neither
    // tests its trigger nor closes by itself.
    for (int k = 0; k < 20; ++k) r.tick();
    EXPECT_EQ(r.ctx.table, open) << "open blades do nothing";

    // Closing, entered from outside, turns back to 0 and waits again, still
    // hidden and without a shadow.
    for (size_t k = 0; k < blades.size(); ++k) r.moby(blades[k]).state = k == 0 ? rds::kDoorClosing : rds::kPieceClosing;
    // Stops in the tick that ends the closing. Further ticks would run the waiting state again
    // with the hero still near.
    for (int k = 0; k < 400 && r.moby(kRingDoorRow).state == rds::kDoorClosing; ++k) r.tick();
    for (size_t k = 0; k < blades.size(); ++k) {
        const MobyRecord& m = r.moby(blades[k]);
        EXPECT_EQ(m.state, k == 0 ? rds::kDoorWaiting : rds::kPieceReady) << k;
        EXPECT_EQ(pvar_read_word(r.ctx.table, blades[k], rdp::kOpening).to_host(), 0.0f);
        EXPECT_EQ(m.flags & 1, 1);
        EXPECT_EQ(m.always_active, 0);
    }
}

TEST(RirizRingDoor, AShortBlockDoesNothingAndTheRowRunsTheDoor) {
    RingDoorRig r;
    r.moby(kRingDoorRow).pvars.resize(63);
    // Saved after the block is cut short, so the comparison covers every record in the table, not
    // just the door's.
    const MobyArray before = r.ctx.table;
    for (uint8_t s : {0, 2, 4, 8}) {
        r.moby(kRingDoorRow).state = s;
        ring_door_update(r.ctx, kRingDoorRow);
        // Puts back the set-up state that the saved copy holds; otherwise the state written for
        // this round would itself count as a difference.
        r.moby(kRingDoorRow).state = 0;
        EXPECT_EQ(r.ctx.table, before) << int(s);
    }
    EXPECT_EQ(test::only_row_routine("U212 1021"), &ring_door_update);
}

// The door triggered by its class-586 moby, signalled at tick 200, while the
// hero walks past it (near at tick 100, which does not count with a trigger
// moby); 600 ticks.
struct RingDoorRun {
    RingDoorRig rig;
    RingDoorRun() { rig.trigger(int32_t(kRingSignalRow)); }
    void tick(uint64_t t) {
        // x is 100 at tick 0, 120 at tick 200 and 159.9 at tick 599, so the hero crosses the
        // door's surroundings and leaves.
        rig.hero_at(100.0f + 0.1f * float(t), 121.0f);
        // Set before the rig's tick, so the door can see it in tick 200 itself. It is never
        // cleared, so the signal stays on for the rest of the run.
        if (t == 200) rig.moby(kRingSignalRow).scene_state = 1;
        rig.tick();
    }
};

void ring_door_digest(Digest& d, const std::unique_ptr<RingDoorRun>& r) {
    for (const MobyRecord& m : r->rig.ctx.table.records)
        d.add(m.state, m.class_id, m.position, m.rotation, m.flags, m.always_active, m.pvars);
    // The free count and the number of events catch a change in spawning or in events that the
    // records alone might not show.
    d.add(static_cast<uint64_t>(r->rig.game().moby_events.size()), r->rig.ctx.table.free_count);
}

// The name and the 600 ticks must agree with the run below. A deliberate change to the door's
// behaviour or to the digested fields needs new values here.
const test::GoldenDigests kRingDoorGoldens[] = {
    {"RirizRingDoor", 600, 0xecb286a10edbf53a,
     {0x913c43edea53fdf0, 0x5bc72280ca6cc0b7, 0x37c13aa947a2344d, 0x69674095315d5d56, 0xe5685c6def77bd82,
      0xe6121b9bb8f0e6e6, 0xfda1773468f567d4, 0xb2275062a76bb800, 0x17e7692ccdc688d1, 0x00ddff62e45faa22,
      0xb10d794b7366d006}},
};

TEST(RirizRingDoorHeadless, RunsRepeatablyAndAsPinned) {
    // Each run gets a new rig, so two equal runs show that nothing carries over from one to the
    // next.
    const auto build = [] { return std::make_unique<RingDoorRun>(); };
    const auto tick = [](std::unique_ptr<RingDoorRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, ring_door_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, ring_door_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kRingDoorGoldens, "RirizRingDoor", digests));
    // A match of digests does not say what the door did, so a further run checks the outcome
    // directly: open at the end, with a single event although the signal stays set.
    RingDoorRun run;
    for (uint64_t t = 0; t < 600; ++t) run.tick(t);
    EXPECT_EQ(run.rig.moby(kRingDoorRow).state, rds::kDoorOpen);
    EXPECT_EQ(run.rig.door_events(), 1u);
}

}  // namespace
}  // namespace qz::game
