// The parked hoverboard of level 5 and its board sparkles: the mount (reach,
// the first four frames, kinds 21 and 22, the snapshot's board link and ride
// override, the parking place and the stay flag), the dismount back to the
// parking place, the ride's help text, the exhaust (normal, strong, the
// signal byte 2, a warp, the generator steps), the short blocks, the sparkles'
// three conditions and their particles, and a headless mount, ride and
// dismount, pinned.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/board_sparkle.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/hoverboard.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/type67.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace hbp = rorive_hoverboard_pvar;

// The table slots the rig fills. The sparkle tests also use slots 4 and 5 for extra emitters, so
// these three must stay clear of them.
constexpr uint64_t kBoard = 1;
constexpr uint64_t kSparkleSeen = 2;
constexpr uint64_t kSparkleBehind = 3;
constexpr uint16_t kBoardClass = 439;
constexpr uint16_t kSparkleClass = 1139;

// Sets w to 1, and the tests compare whole vectors, so an expected position has to be built here
// too or its fourth lane would differ.
Ps2Vec board_at(float x, float y, float z) { return {f(x), f(y), f(z), f(1.0f)}; }

// Level 5 with the parked board at (10, 0, 0), a sparkle emitter ahead of
// the camera (at the origin, looking along +x) and one behind it; the hero
// at (4, 0, 0), walking.
struct BoardRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(3, 8);
    ViewRecord view = view_frustum_record({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0f, 1.0f);
    bool with_view = true;
    // Frame 10 is past the first four frames, in which the board refuses to mount, and it is even,
    // which the joint alternation test counts on.
    uint64_t frame = 10;
    BoardRig() {
        level.game.current_level = 5;
        level.game.help_state.help_table = std::make_shared<const std::vector<uint16_t>>(300, 0);
        MobyRecord& b = board();
        b.class_id = kBoardClass;
        b.state = 0;
        b.position = board_at(10.0f, 0.0f, 0.0f);
        // A zeroed block of full size leaves the stay flag at 0, so by default the board records a
        // parking place and returns to it.
        b.pvars.assign(hbp::kBlock, 0);
        // The exhaust measures the board's move from this stored position. Left at zero, the first
        // tick would see a move of 10, take it for a warp and make no puff.
        pvar_write_vec4(level.table, kBoard, hbp::kPrevious, b.position);
        for (uint64_t s : {kSparkleSeen, kSparkleBehind}) {
            MobyRecord& m = level.table.records[s];
            m.class_id = kSparkleClass;
            m.state = 0;
            m.pvars.clear();
        }
        level.table.records[kSparkleSeen].position = board_at(20.0f, 0.0f, 0.0f);
        level.table.records[kSparkleBehind].position = board_at(-20.0f, 0.0f, 0.0f);
        // At x 4.5 the hero is exactly 5.5 from the board, and the reach excludes 5.5 itself. A
        // test that leaves him here gets no mount; one that wants a mount has to move him nearer.
        hero_at(4.5f + 0.0f, 0.0f, 0.0f);
        level.hero.state_kind = hero_kind::kWalk;
    }
    MobyRecord& board() { return level.table.records[kBoard]; }
    MobyRecord& moby(uint64_t s) { return level.table.records[s]; }
    void hero_at(float x, float y, float z) { level.hero.position = board_at(x, y, z); }
    // Built afresh for each call so that it picks up the current frame and hero. It holds a
    // pointer to the rig's own view, so it must not outlive the rig.
    ServicesContext context() {
        ServicesContext ctx = level.context(frame);
        if (with_view) ctx.view = &view;
        return ctx;
    }
    // Moves the frame on after the update, while a sparkle tick leaves it alone. Repeated board
    // ticks therefore see successive frames, and a caller that wants both in one frame has to set
    // the frame itself.
    void tick_board() {
        ServicesContext ctx = context();
        rorive_hoverboard_update(ctx, kBoard);
        ++frame;
    }
    void tick_sparkle(uint64_t s) {
        ServicesContext ctx = context();
        rorive_board_sparkle_update(ctx, s);
    }
    HeroSnapshot snapshot() {
        ServicesContext ctx = context();
        return hero_snapshot(ctx);
    }
    // Reads the spawn counter, not the live particles. For type 67 it still rises by 3 when there
    // is no particle system or the pool is full. A type never asked for has no entry and reads as
    // 0.
    uint64_t count(uint8_t type) const {
        const auto it = level.game.particle_types.counts.find(type);
        return it == level.game.particle_types.counts.end() ? 0 : it->second;
    }
    uint32_t stay() { return pvar_read_u32(level.table, kBoard, hbp::kStay); }
};

// The snapshot the last writer stored, whatever its frame.
HeroSnapshot board_cached(const GameState& g) {
    // Falls back to a default snapshot when none was stored, so cases in which the board never
    // mounted can be checked the same way.
    return g.hero_snapshot_cache ? g.hero_snapshot_cache->second : HeroSnapshot{};
}

// An entry counts only if its kind, byte and word all match, so entries filled with another kind
// are passed over.
bool board_ride_asked(const HeroSnapshot& s) {
    for (const HeroOverride& o : s.overrides)
        if (o.kind == 0 && o.byte_arg == 1 && o.word_arg == kRoriveHoverboardRideState) return true;
    return false;
}

// ---- Mount -----------------------------------------------------------------------

TEST(RoriveHoverboard, MountsOnlyWithinReachAfterTheFirstFourFramesAndOffTheBoardKinds) {
    struct Case {
        const char* what;
        uint64_t frame;
        uint32_t kind;
        float hero_x;
        bool mounts;
    };
    const Case cases[] = {
        {"frame 0", 0, hero_kind::kWalk, 6.0f, false},
        {"frame 3", 3, hero_kind::kWalk, 6.0f, false},
        {"frame 4", 4, hero_kind::kWalk, 6.0f, true},
        {"kind 21", 40, hero_kind::kLevel16, 6.0f, false},
        {"kind 22", 40, hero_kind::kHoverboard, 6.0f, false},
        {"kind 20", 40, hero_kind::kDeath, 6.0f, true},
        {"5.5 away", 40, hero_kind::kWalk, 4.5f, false},
        {"just inside 5.5", 40, hero_kind::kWalk, 4.5001f, true},
        {"above it, 5.4 up", 40, hero_kind::kWalk, 10.0f, true},
    };
    for (const Case& c : cases) {
        BoardRig r;
        r.frame = c.frame;
        r.level.hero.state_kind = c.kind;
        // An x of 10 doubles as the mark for the row above the board: the hero is raised by 5.4,
        // straight over it, and still within 5.5.
        r.hero_at(c.hero_x, 0.0f, c.hero_x == 10.0f ? 5.4f : 0.0f);
        r.tick_board();
        EXPECT_EQ(r.board().state, c.mounts ? 1 : 0) << c.what;
        // The rig never sets this distance, so 0 shows that a refused mount leaves the field
        // alone, while a mount raises it to 255.
        EXPECT_EQ(r.board().activation_distance, c.mounts ? 255 : 0) << c.what;
        const HeroSnapshot s = board_cached(r.level.game);
        EXPECT_EQ(board_ride_asked(s), c.mounts) << c.what;
        if (!c.mounts) continue;
        EXPECT_EQ(s.state_word, 1u) << c.what << ": the board linked";
        EXPECT_EQ(s.owner_moby, kBoard) << c.what;
        // The mount copies the board's position at that moment into the parking place, which the
        // dismount later reads back.
        EXPECT_EQ(pvar_read_vec4(r.level.table, kBoard, hbp::kParking), board_at(10.0f, 0.0f, 0.0f)) << c.what;
    }
    // Off the axes: the reach counts each coordinate's difference.
    struct Off {
        std::array<float, 3> board, hero;
        bool mounts;
    };
    // The reach is a straight-line distance over three axes. Offsets of 2 and 5.1 give about 5.48
    // and mount; offsets of 4 and 4 give about 5.66 and do not, though each alone is under 5.5.
    // The first two rows differ along y by 5.4 and 5.6.
    const Off offs[] = {{{10, 3, 1}, {10, 8.4f, 1}, true}, {{10, 3, 1}, {10, -2.6f, 1}, false},
                        {{10, 3, 1}, {12, 3, 6.1f}, true}, {{10, 3, 1}, {14, 7, 1}, false}};
    for (const Off& o : offs) {
        BoardRig r;
        r.board().position = board_at(o.board[0], o.board[1], o.board[2]);
        r.hero_at(o.hero[0], o.hero[1], o.hero[2]);
        r.tick_board();
        EXPECT_EQ(r.board().state, o.mounts ? 1 : 0) << o.hero[0] << " " << o.hero[1] << " " << o.hero[2];
    }
}

TEST(RoriveHoverboard, StayFlagKeepsNoParkingPlaceAndAFullOverrideTableStillRides) {
    BoardRig stay;
    pvar_write_u32(stay.level.table, kBoard, hbp::kStay, 1);
    // A marker value no mount would write, so finding it unchanged proves that the stay flag
    // skipped the store and did not merely write the same place.
    pvar_write_vec4(stay.level.table, kBoard, hbp::kParking, board_at(-1.0f, -2.0f, -3.0f));
    stay.hero_at(8.0f, 0.0f, 0.0f);
    stay.tick_board();
    EXPECT_EQ(stay.board().state, 1);
    EXPECT_EQ(pvar_read_vec4(stay.level.table, kBoard, hbp::kParking), board_at(-1.0f, -2.0f, -3.0f));

    BoardRig full;
    full.hero_at(8.0f, 0.0f, 0.0f);
    {
        ServicesContext ctx = full.context();
        // This context has the same frame as the tick below, since only a board tick advances it.
        // The returned reference lets the test fill the stored snapshot before the board looks for
        // a free entry.
        HeroSnapshot& s = hero_snapshot_refresh(ctx);
        // Kind 9 in each entry leaves no room for the ride override.
        for (HeroOverride& o : s.overrides) o.kind = 9;
    }
    full.tick_board();
    EXPECT_EQ(full.board().state, 1) << "the board rides whatever the table";
    EXPECT_FALSE(board_ride_asked(board_cached(full.level.game)));
    // The link to the board does not depend on a free override entry, so it is made even when the
    // ride request finds no place.
    EXPECT_EQ(board_cached(full.level.game).owner_moby, kBoard);
}

// ---- Dismount and help ---------------------------------------------------------------

TEST(RoriveHoverboard, LeavingTheRideReturnsToTheParkingPlaceUnlessItStays) {
    for (const uint32_t stay : {0u, 1u}) {
        BoardRig r;
        pvar_write_u32(r.level.table, kBoard, hbp::kStay, stay);
        r.hero_at(8.0f, 0.0f, 0.0f);
        r.tick_board();
        ASSERT_EQ(r.board().state, 1);
        // The test plays the hero's part here. It must happen before the next tick, or the board
        // would find itself ridden by a hero in another kind and end the ride at once.
        r.level.hero.state_kind = hero_kind::kHoverboard;
        r.board().position = board_at(30.0f, 5.0f, 1.0f);
        r.tick_board();
        EXPECT_EQ(r.board().state, 1) << stay << ": riding";
        // Moved again after the ride tick so that the stay case has a place of its own to keep:
        // the board must end at x 31, neither at its parking place nor at 30.
        r.board().position = board_at(31.0f, 5.0f, 1.0f);
        r.level.hero.state_kind = hero_kind::kFall;
        r.tick_board();
        EXPECT_EQ(r.board().state, 0) << stay;
        // Leaving sets the distance to 16, not back to the value held before the mount.
        EXPECT_EQ(r.board().activation_distance, 16) << stay;
        EXPECT_EQ(r.board().position, stay == 0 ? board_at(10.0f, 0.0f, 0.0f) : board_at(31.0f, 5.0f, 1.0f)) << stay;
    }
}

// The defaults meet every condition, so each row names only what it breaks. Designated
// initialisers must follow the order of declaration, which matters when a field is added.
struct BoardHelpCase {
    const char* what;
    // Written into the two help records' shown counts. Only 0 lets the text through in these
    // cases: 1 and -1 both block on the first record, and 2 blocks on the second.
    int16_t done_seen = 0, help_seen = 0;
    std::vector<uint8_t> level_bytes{1};
    uint8_t flag = 1;
    // The limit is strict: at full speed 1201 passes and 1200 does not.
    int32_t kind_frames = 1201;
    uint32_t stay = 0;
    bool asks = true;
};

TEST(RoriveHoverboard, RideHelpTextNeedsEveryCondition) {
    // The row with bytes 0 and 1 shows that only the first level byte counts; a set byte after it
    // does not help.
    const BoardHelpCase cases[] = {
        {.what = "all met"},
        {.what = "entry 178 seen", .done_seen = 1, .asks = false},
        {.what = "entry 178 off", .done_seen = -1, .asks = false},
        {.what = "entry 95 seen", .help_seen = 2, .asks = false},
        {.what = "no level byte 0", .level_bytes = {}, .asks = false},
        {.what = "level byte 0 clear", .level_bytes = {0, 1}, .asks = false},
        {.what = "flag byte 2", .flag = 2, .asks = false},
        {.what = "1200 frames ridden", .kind_frames = 1200, .asks = false},
        {.what = "stay flag", .stay = 1, .asks = false},
    };
    for (const BoardHelpCase& c : cases) {
        BoardRig r;
        pvar_write_u32(r.level.table, kBoard, hbp::kStay, c.stay);
        // Puts the board straight into the ride, so the hero's distance and the mount conditions
        // play no part.
        r.board().state = 1;
        r.level.hero.state_kind = hero_kind::kHoverboard;
        help_record_store(r.level.game, kRoriveHoverboardHelpDoneSlot, HintSlot{.shown = c.done_seen});
        help_record_store(r.level.game, kRoriveHoverboardHelpSlot, HintSlot{.shown = c.help_seen});
        r.level.game.level_bytes = c.level_bytes;
        r.level.hero.hoverboard_flag = c.flag;
        r.level.hero.kind_frames = c.kind_frames;
        r.tick_board();
        const HelpState& h = r.level.game.help_state;
        // Compares in both directions, so a text asked for without its conditions fails as well as
        // one that is missing.
        EXPECT_EQ(h.reset_word == kRoriveHoverboardHelpText, c.asks) << c.what;
        if (c.asks) {
            EXPECT_EQ(h.pending_index, kRoriveHoverboardHelpSlot) << c.what;
        }
    }
    // The frame count is scaled: at half speed 600 frames ridden are enough.
    BoardRig half;
    half.board().state = 1;
    half.level.hero.state_kind = hero_kind::kHoverboard;
    half.level.game.level_bytes = {1};
    half.level.hero.hoverboard_flag = 1;
    half.level.hero.kind_frames = 601;
    half.level.game.frame_time_factor = f(0.5f);
    half.tick_board();
    EXPECT_EQ(half.level.game.help_state.reset_word, kRoriveHoverboardHelpText);
}

// ---- Exhaust -------------------------------------------------------------------------

// The exhaust's draws as written: one thrown away, then each life from its
// range (the type-4 spawn takes one more when it makes a puff, the spark one).
struct BoardExhaustCase {
    const char* what;
    uint8_t signal;
    float step;  // the board's move this tick, along x
    uint64_t puffs, sparks;
};

TEST(RoriveHoverboard, ExhaustFollowsTheSignalByteAndSkipsAWarp) {
    const BoardExhaustCase cases[] = {
        {"still, normal", 0, 0.0f, 1, 0},
        {"moving, normal", 0, 1.5f, 1, 0},
        {"strong", 1, 0.5f, 1, 1},
        {"strong, any other value", 7, 0.5f, 1, 1},
        {"signal 2: none", 2, 0.5f, 0, 0},
        {"warp of 2", 0, 2.0f, 0, 0},
        {"warp of 2, strong", 1, -2.5f, 0, 0},
    };
    // The move's length counts all three lanes: 1.5 across and 1.5 along is a warp.
    for (const auto& [dx, dy, dz, puffs] : {std::tuple{1.5f, 1.5f, 0.0f, 0u}, std::tuple{1.5f, 0.0f, 1.5f, 0u},
                                            std::tuple{1.0f, 1.0f, 1.0f, 1u}}) {
        // The three lengths are about 2.12, 2.12 and 1.73. Only the last is under the warp limit
        // of 2, so only that one leaves a puff.
        BoardRig r;
        // Fifty units off, far beyond the reach, so no mount mixes with the exhaust. The other
        // exhaust tests place him here for the same reason.
        r.hero_at(-40.0f, 0.0f, 0.0f);
        r.board().position = board_at(10.0f + dx, dy, dz);
        r.tick_board();
        EXPECT_EQ(r.count(4), puffs) << dy << " " << dz;
    }
    for (const BoardExhaustCase& c : cases) {
        BoardRig r;
        r.hero_at(-40.0f, 0.0f, 0.0f);
        // The stored previous position is still x 10, so the offset given here is exactly the move
        // the tick measures. A step of 2.0 is already a warp: the limit itself is excluded from
        // the exhaust.
        r.board().position = board_at(10.0f + c.step, 0.0f, 0.0f);
        r.board().scene_state = c.signal;
        r.tick_board();
        EXPECT_EQ(r.count(4), c.puffs) << c.what;
        EXPECT_EQ(r.count(21), c.sparks) << c.what;
        EXPECT_EQ(r.board().scene_state, 0) << c.what << ": cleared every tick";
        // The previous position is stored even when the exhaust was skipped. Without that, a board
        // that had warped would go on measuring the same long move and never smoke again.
        EXPECT_EQ(pvar_read_vec4(r.level.table, kBoard, hbp::kPrevious), r.board().position) << c.what;
        // The next tick, standing: the normal exhaust again (signal 2 held for one tick only).
        r.tick_board();
        // The counter adds up over both ticks. With the signal cleared and the move now zero, the
        // second tick adds one puff in each row, also after a warp or signal 2.
        EXPECT_EQ(r.count(4), c.puffs + 1) << c.what;
    }
}

TEST(RoriveHoverboard, ExhaustDrawsInItsOrderWithoutAParticleSystem) {
    // Without a particle system the type-4 wrapper and the spark each take
    // one generator step, as their spawns would.
    const struct {
        uint8_t signal;
        // Three steps are the discarded draw, the puff's life and the puff's own step. The strong
        // exhaust adds the spark's life and the spark's own step, making five. Signal 2 takes
        // none, not even the discarded one.
        int steps;
    } cases[] = {{0, 3}, {1, 5}, {2, 0}};
    for (const auto& c : cases) {
        BoardRig r;
        r.level.with_providers = false;
        r.hero_at(-40.0f, 0.0f, 0.0f);
        r.board().scene_state = c.signal;
        const uint32_t before = r.level.seed;
        r.tick_board();
        // Counting steps matters because the seed is shared: one draw too many or too few would
        // shift each random value drawn after it.
        EXPECT_EQ(r.level.seed, rand_steps(before, c.steps)) << int(c.signal);
    }
}

TEST(RoriveHoverboard, ExhaustParticlesCarryTheMoveAndTheirLives) {
    struct Case {
        uint8_t signal;
        int32_t low, high;
        float push;
        uint32_t colour_a;
        int16_t size, growth;
    };
    const Case cases[] = {{0, 10, 13, 1.0f, 0x4f0090f0u, 15, 15}, {1, 15, 18, 0.92f, 0x5032f0d2u, 30, 20}};
    for (const Case& c : cases) {
        // Twelve seeds make it unlikely that a wrong range or a wrong order of draws matches by
        // chance.
        for (uint32_t k = 0; k < 12; ++k) {
            BoardRig r;
            r.level.seed = 77u + 1000u * k;
            r.hero_at(-40.0f, 0.0f, 0.0f);
            // The move from x 10 is (1, 0.5, -0.25), about 1.15 long and so below the warp limit.
            // Three different lanes would show any that were swapped.
            r.board().position = board_at(11.0f, 0.5f, -0.25f);
            r.board().scene_state = c.signal;
            // The model's lives: the step thrown away, the range's draw, the
            // puff's own step, then the spark's range.
            uint32_t model = rand_step(r.level.seed);
            const int32_t life = ps2_rand_range(model, c.low, c.high);
            // The spawn of the puff takes this step between the two lives. Left out, the spark's
            // life would be predicted from the wrong draw.
            rand_next(model);
            const int32_t spark_life = ps2_rand_range(model, 8, 17);
            r.tick_board();
            const std::vector<Type04Params>& puffs = r.level.rig->particles.type04;
            ASSERT_EQ(puffs.size(), 1u);
            const Type04Params& p = puffs[0];
            EXPECT_GE(p.frames, c.low);
            EXPECT_LE(p.frames, c.high);
            EXPECT_EQ(p.frames, life) << int(c.signal) << " " << k;
            EXPECT_EQ(p.position, r.board().position) << "a class without joints: the board itself";
            // Velocity is the move times the push: for the strong exhaust 0.92, 0.46 and -0.23.
            // The fourth lane is a fixed 8 and is not scaled.
            EXPECT_EQ(p.velocity, (Ps2Vec{f(c.push * 1.0f), f(c.push * 0.5f), f(c.push * -0.25f), f(8.0f)}));
            EXPECT_EQ(p.colour_a, c.colour_a);
            EXPECT_EQ(p.colour_b, 0x4f0000f0u);
            EXPECT_EQ(p.start_size, c.size);
            EXPECT_EQ(p.growth, c.growth);
            EXPECT_EQ(p.blend_index, 1);
            if (c.signal == 0) continue;
            // The puff is spawned first and takes slot 0 of the pool, so the spark is found in
            // slot 1.
            const Particle& spark = r.level.particles->particles[1];
            ASSERT_EQ(spark.type(), 21);
            EXPECT_EQ(spark.position(), r.board().position);
            EXPECT_EQ(spark.frames(), spark_life) << k;
        }
    }
}

// The board's class: one joint 0.5 ahead and 0.25 up in every frame, joint
// list 1 (list 0 is empty: the board's own place).
formats::MobyBindPose board_two_joint_class() {
    formats::test::ClassSpec spec;
    spec.joint_count = 1;
    spec.skeleton = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    spec.common = {{}};
    formats::test::SequenceSpec seq;
    // All four frames hold the same pose, so the joint's offset does not depend on how far the
    // animation has run.
    for (int16_t k = 0; k < 4; ++k) {
        formats::test::FrameSpec fr;
        fr.step = 0.5f;
        fr.word4 = uint16_t(16 * k);
        // A quaternion with only w set, at its largest 16-bit value, stands for no rotation.
        fr.quats = {{0, 0, 0, 0x7fff}};
        // Translations are in units of 1/1024 here: 512 gives 0.5 along x and 256 gives 0.25 along
        // z.
        fr.translations = {{512, 0, 256, 0}};
        seq.frames.push_back(fr);
    }
    spec.sequences.push_back(seq);
    const std::vector<uint8_t> bytes = formats::test::encode_class(spec);
    auto cls = formats::parse_moby_class(bytes);
    auto parsed = formats::parse_moby_sequences(bytes, cls->sequence_pointers);
    return formats::moby_class_bind_pose(*cls, std::move(*parsed));
}

TEST(RoriveHoverboard, ExhaustAlternatesItsTwoJointsByTheFrameCounter) {
    BoardRig r;
    r.level.classes->data[kBoardClass] = board_two_joint_class();
    r.level.game.class_joints[kBoardClass] = {{}, {0}};
    // Scale 1 and an identity matrix let the joint's offset pass through unchanged, so the exhaust
    // point is simply the board's position plus (0.5, 0, 0.25).
    r.board().scale = f(1.0f);
    r.board().matrix = {};
    r.board().matrix[0] = r.board().matrix[5] = r.board().matrix[10] = r.board().matrix[15] = f(1.0f);
    r.hero_at(-40.0f, 0.0f, 0.0f);
    for (int k = 0; k < 4; ++k) r.tick_board();  // frames 10 to 13
    const std::vector<Type04Params>& puffs = r.level.rig->particles.type04;
    ASSERT_EQ(puffs.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        // The run starts on the even frame 10, so odd k means an odd frame. Frames 11 and 13 use
        // the joint at x 10.5, frames 10 and 12 the board's own place.
        const bool odd = k % 2 == 1;
        EXPECT_EQ(puffs[k].position.x.to_host(), odd ? 10.5f : 10.0f) << k;
        EXPECT_EQ(puffs[k].position.z.to_host(), odd ? 0.25f : 0.0f) << k;
    }
}

TEST(RoriveHoverboard, ShortBlocksMountNothingButKeepTheExhaustFrom16Bytes) {
    struct Case {
        uint64_t block;
        bool exhaust;
    };
    // The sizes 16 and 15 stand on either side of the exhaust's limit. A block of 83 bytes has the
    // exhaust but is still too short to mount.
    for (const Case c : {Case{83, true}, Case{16, true}, Case{15, false}, Case{0, false}}) {
        BoardRig r;
        r.board().pvars.assign(c.block, 0);
        // Smaller blocks have no room for the previous position, so it is written only where it
        // fits.
        if (c.block >= hbp::kExhaustBlock) pvar_write_vec4(r.level.table, kBoard, hbp::kPrevious, r.board().position);
        // Two units from the board, where a full block would mount, so the block's size is the
        // only reason for the refusal.
        r.hero_at(8.0f, 0.0f, 0.0f);
        r.tick_board();
        EXPECT_EQ(r.board().state, 0) << c.block << ": no mount";
        EXPECT_FALSE(board_ride_asked(board_cached(r.level.game))) << c.block;
        EXPECT_EQ(r.board().pvars.size(), c.block) << c.block << ": never grown";
        EXPECT_EQ(r.count(4), c.exhaust ? 1u : 0u) << c.block;
        // Ridden with a short block: the hero leaving changes nothing.
        r.board().state = 1;
        // Moved off x 10 so that a dismount would show, whether as a changed state or as a jump in
        // position.
        r.board().position = board_at(12.0f, 0.0f, 0.0f);
        r.tick_board();
        EXPECT_EQ(r.board().state, 1) << c.block;
        EXPECT_EQ(r.board().position, board_at(12.0f, 0.0f, 0.0f)) << c.block;
    }
}

// ---- Board sparkles --------------------------------------------------------------------

TEST(RoriveBoardSparkle, FirstTickHidesItThenItSparklesOnlyInViewWhileTheHeroRides) {
    BoardRig r;
    r.tick_sparkle(kSparkleSeen);
    EXPECT_EQ(r.moby(kSparkleSeen).state, 1);
    EXPECT_EQ(r.moby(kSparkleSeen).activation_distance, 128);
    // Only the two bits of 0x41 are checked; the others may hold anything.
    EXPECT_EQ(r.moby(kSparkleSeen).flags & 0x41, 0x41);
    EXPECT_EQ(r.count(67), 0u) << "the first tick sparkles not";

    struct Case {
        const char* what;
        uint64_t slot;
        bool view;
        uint32_t kind;
        bool sparkles;
    };
    const Case cases[] = {
        {"in view, riding", kSparkleSeen, true, hero_kind::kHoverboard, true},
        {"behind the camera", kSparkleBehind, true, hero_kind::kHoverboard, false},
        {"no camera", kSparkleSeen, false, hero_kind::kHoverboard, false},
        {"walking", kSparkleSeen, true, hero_kind::kWalk, false},
        {"kind 21", kSparkleSeen, true, hero_kind::kLevel16, false},
        {"ahead, within 128", 4, true, hero_kind::kHoverboard, true},
        {"ahead, past 128", 5, true, hero_kind::kHoverboard, false},
    };
    for (const Case& c : cases) {
        // Runs each row with and without a particle system. The count and the generator steps must
        // agree, so that later random values do not depend on whether particles are drawn.
        for (const bool particles : {true, false}) {
            BoardRig k;
            // Slots 4 and 5 are straight ahead of the camera, at 110 and 150, on either side of
            // the 128 limit, so distance alone decides between them.
            k.moby(4).position = board_at(110.0f, 0.0f, 0.0f);
            k.moby(5).position = board_at(150.0f, 0.0f, 0.0f);
            // Starts after the first tick, which only sets the emitter up.
            k.moby(c.slot).state = 1;
            k.with_view = c.view;
            k.level.with_providers = particles;
            k.level.hero.state_kind = c.kind;
            const uint32_t before = k.level.seed;
            k.tick_sparkle(c.slot);
            EXPECT_EQ(k.count(67), c.sparkles ? 3u : 0u) << c.what;
            // Two angles and the spawn's (or its stand-in's) step, three times.
            EXPECT_EQ(k.level.seed, c.sparkles ? rand_steps(before, 9) : before) << c.what << particles;
        }
    }
    BoardRig other;
    other.moby(kSparkleSeen).state = 2;
    other.level.hero.state_kind = hero_kind::kHoverboard;
    other.tick_sparkle(kSparkleSeen);
    EXPECT_EQ(other.count(67), 0u) << "state 2 does nothing";
    EXPECT_EQ(other.moby(kSparkleSeen).state, 2);
}

TEST(RoriveBoardSparkle, SparklesRideOnTheEmitterWithTheirAnglesAndLife) {
    BoardRig r;
    r.moby(kSparkleSeen).state = 1;
    r.level.hero.state_kind = hero_kind::kHoverboard;
    r.level.game.frame_time_factor = f(0.5f);
    uint32_t model = r.level.seed;
    std::vector<std::array<uint32_t, 2>> angles;
    for (int i = 0; i < 3; ++i) {
        // The declarators are evaluated from left to right, so the first angle takes the earlier
        // draw. As arguments of one call their order would not be fixed.
        const uint32_t a = rand_field12(rand_next(model)), b = rand_field12(rand_next(model));
        angles.push_back({a, b});
        rand_next(model);  // the particle's random byte
    }
    r.tick_sparkle(kSparkleSeen);
    // Checks the total of nine steps; the angle checks below cover the order.
    EXPECT_EQ(r.level.seed, model);
    int found = 0;
    for (uint32_t slot = 0; slot < 3; ++slot) {
        const Particle& p = r.level.particles->particles[slot];
        ASSERT_EQ(p.type(), 67);
        // The reference is stored one above the slot: the emitter in slot 2 is written as 3.
        EXPECT_EQ(p.u32(trail67::kReference), kSparkleSeen + 1) << "attached to the emitter";
        EXPECT_EQ(p.u16(trail67::kMode), 1);
        EXPECT_EQ(p.u32(4), 0x409b9b7fu) << "the red byte 127";
        EXPECT_EQ(p.frames(), 20) << "40 frames at half speed";
        // Maps the 12-bit draw to an angle from minus pi up to just under pi: 2048 gives 0 and
        // 3072 gives a quarter turn.
        const float a = (static_cast<float>(angles[size_t(found)][0]) - 2048.0f) * 3.1415927f / 2048.0f;
        EXPECT_NEAR(p.f32(trail67::kAngleA).to_host(), a, 1e-6f) << found;
        ++found;
    }
    EXPECT_EQ(found, 3);
    // A full pool: each refusal is counted as failed.
    BoardRig full;
    full.moby(kSparkleSeen).state = 1;
    full.level.hero.state_kind = hero_kind::kHoverboard;
    // Puts the first free index past the last slot, so each spawn finds the pool full.
    full.level.particles->first_free = static_cast<int32_t>(kParticlePoolSize);
    full.tick_sparkle(kSparkleSeen);
    EXPECT_EQ(full.count(67), 3u);
    EXPECT_EQ(full.level.game.particle_types.failed, 3u);
}

// Rows are looked up by name because the routine table is matched to them by index alone. The
// count of 2 at the end catches a renamed or missing row, which would otherwise skip its check
// unnoticed.
TEST(RoriveHoverboard, TheRegistryRowsRunTheBoardAndItsSparkles) {
    int found = 0;
    for (size_t k = 0; k < kUnitCount; ++k) {
        if (kUnitRows[k].name == "U174 439") {
            EXPECT_EQ(unit_routines()[k], &rorive_hoverboard_update);
            ++found;
        }
        if (kUnitRows[k].name == "U203 1139") {
            EXPECT_EQ(unit_routines()[k], &rorive_board_sparkle_update);
            ++found;
        }
    }
    EXPECT_EQ(found, 2);
}

// ---- Headless ----------------------------------------------------------------------

// The hero walks up to the board, mounts it (the rig plays the hero's side:
// the ride override puts him in kind 22 and the board then moves with him),
// rides a curve for 800 ticks with a strong exhaust from tick 300, the
// signal byte 2 at tick 400 and a warp at tick 500, and dismounts at tick
// 850: the board returns to its parking place. The sparkles run throughout.
struct BoardRun {
    BoardRig rig;
    BoardRun() {
        rig.frame = 0;
        // Sixteen units from the board at 0.05 a tick, he needs about 210 ticks to come within
        // reach. The ride up to tick 850 then lasts some 640 frames.
        rig.hero_at(-6.0f, 0.0f, 0.0f);
        // Together with the hero's flag set at the mount, this leaves the ride's length as the one
        // condition that holds the help text back.
        rig.level.game.level_bytes = {1};
    }
    void tick(uint64_t t) {
        HeroRecord& hero = rig.level.hero;
        // Read once, before anything changes. On tick 850 it stays true after the hero's kind has
        // become a fall, so the end of the tick does not put him back on the board.
        const bool riding = hero.state_kind == hero_kind::kHoverboard;
        if (!riding && rig.board().state == 0) {
            hero.position.x = f(hero.position.x.to_host() + 0.05f);
        } else if (riding) {
            // The steps stay near 0.2, well below the warp limit, so the rise of 3 at tick 500 is
            // the only warp while he rides.
            const float dx = 0.15f + 0.001f * static_cast<float>(t % 50);
            const float dy = (t / 100) % 2 == 0 ? 0.04f : -0.04f;
            Ps2Vec& p = rig.board().position;
            p = {f(p.x.to_host() + dx), f(p.y.to_host() + dy), p.z, p.w};
            if (t == 500) p.z = f(p.z.to_host() + 3.0f);
            hero.position = p;
            ++hero.kind_frames;
        }
        if (t >= 300 && t < 360) rig.board().scene_state = 1;
        if (t == 400) rig.board().scene_state = 2;
        if (t == 850) {
            hero.state_kind = hero_kind::kFall;
            hero.kind_frames = 0;
        }
        rig.frame = t;
        rig.tick_board();
        // The board's tick has already moved the frame on, so it is set back to let the sparkles
        // run in the same frame.
        rig.frame = t;
        rig.tick_sparkle(kSparkleSeen);
        rig.tick_sparkle(kSparkleBehind);
        // Answers the ride request within the tick that made it, so the next board tick already
        // finds him riding. The test for a fall keeps an old request in the stored snapshot from
        // mounting him again after the dismount.
        if (!riding && hero.state_kind != hero_kind::kFall && board_ride_asked(board_cached(rig.level.game))) {
            hero.state_kind = hero_kind::kHoverboard;
            hero.kind_frames = 0;
            hero.hoverboard_flag = 1;
        }
    }
};

void board_run_digest(Digest& d, const std::unique_ptr<BoardRun>& r) {
    const test::MobyRunLevel& l = r->rig.level;
    test::digest_fields(d, l);
    // The seed reveals an extra or missing draw even where no particle shows it.
    d.add(l.seed);
    for (uint64_t s = 0; s < 4; ++s) {
        const MobyRecord& m = l.table.records[s];
        d.add(m.state, m.position, m.flags, m.activation_distance, m.scene_state, m.pvars);
    }
    const HeroSnapshot s = board_cached(l.game);
    d.add(s.state_word, s.owner_moby);
    for (const HeroOverride& o : s.overrides) d.add(o.kind, o.byte_arg, o.word_arg);
    for (const auto& [type, n] : l.game.particle_types.counts) d.add(uint64_t{type}, n);
    d.add(l.game.particle_types.failed, l.game.help_state.reset_word);
    // Takes the bytes of the whole pool, not only of live particles. A field added to or dropped
    // from this function changes the digests, and the pinned values with them.
    for (const Particle& p : l.particles->particles) d.add(p.bytes);
}

// The name and the 900 ticks must agree with the headless run below.
const test::GoldenDigests kBoardGoldens[] = {
    {"RoriveBoardRide", 900, 0x645943de7579f6f8,
     {0xf5ff353016c5dfbf, 0x6ef99db7b367b040, 0x15903577f1caf482, 0x0cdca5360ce8ab8a, 0xfb5c63a7ffe2bf93,
      0xb25d2cdcd6e05a7e, 0x83010b1483c4680e, 0x178c5be6001eb93e, 0xfd648642f4d206af, 0xfefe506cfbae905f,
      0xe9c99ddff0f5ea29, 0x2e2554b19b9ce783, 0x21da87e48e8568f6, 0x2a828b914c87183d, 0x998954f30038ddfc,
      0xeb00872a26fac860}},
};

TEST(RoriveHoverboardHeadless, MountRideAndDismountRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<BoardRun>(); };
    const auto tick = [](std::unique_ptr<BoardRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, board_run_digest, 900);
    // A second run from a fresh rig must give the same digests, which catches state left over
    // between runs. The pinned values then catch a change that repeats.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, board_run_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kBoardGoldens, "RoriveBoardRide", digests));
    // Guards against a run that stands still: matching digests alone would not show that anything
    // moved.
    EXPECT_GT(test::distinct_digests(digests), 800u);
    // The run did what it says.
    BoardRun probe;
    // Noted during the run because state 0 at the end fits both a finished ride and a board that
    // was never mounted.
    bool mounted = false;
    for (uint64_t t = 0; t < 900; ++t) {
        probe.tick(t);
        if (probe.rig.board().state == 1) mounted = true;
    }
    EXPECT_TRUE(mounted);
    EXPECT_EQ(probe.rig.board().state, 0);
    EXPECT_EQ(probe.rig.board().position, board_at(10.0f, 0.0f, 0.0f));
    // The word stays -1 while no text has been asked for.
    EXPECT_EQ(probe.rig.level.game.help_state.reset_word, -1) << "the ride was shorter than 1200 frames";
    EXPECT_GT(probe.rig.count(67), 0u);
}

}  // namespace
}  // namespace qz::game
