// Level 14's rail bot: set-up and its checks, the wake on camera class 20,
// the emerge, slide and ride, the eye light, the chase start from a frame
// request, the chase goal along the rail, the attack modes' timeline, the
// burst in the end cuboid, and a headless run of three grouped bots, pinned.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/arcs.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/rail_bot.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/tick_state_services.hpp"
#include "qz-game/src/particles/type69.hpp"
#include "qz-game/src/spline/spline.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"

namespace qz::game {
namespace {

namespace rbp = rail_bot_pvar;
namespace rbs = rail_bot_state;
namespace rbm = rail_bot_mode;
using test::f32_of;
using test::i32_of;

constexpr uint32_t kRailBotGroup = 7;
// These are moby table rows. They also serve as the group's members and as the bot named in a
// request.
constexpr uint64_t kBotA = 1, kBotB = 2, kBotC = 3, kBotD = 4, kBotE = 5, kRailArcManager = 6;

Ps2Float rbw(float v) { return Ps2Float::from_host(v); }
float rbh(Ps2Float v) { return v.to_host(); }

// A straight rail along x from 0 to 100 at y = 0 (points every 10), its
// markers at x = 15 (start) and 75 (end), an entry point at (5, 10, 3) and
// an end cuboid around x = 95; five bots of one group on it.
struct RailBotRig {
    test::VoruzizLevel v;
    int32_t markers = 0, entry = 0, end_cuboid = 0;
    // Passed on as the context's camera mode. It stays 0, which leaves the bots asleep, until a
    // test sets the wake class.
    uint32_t camera = 0;
    RailBotRig() {
        formats::GrindPath rail;
        // The fourth lane is the length of the segment that starts at the point: 10 for the first
        // ten and 0 for the last, which starts none.
        for (int k = 0; k <= 10; ++k)
            rail.points.push_back({rbw(10.0f * float(k)), rbw(0), rbw(0), rbw(k < 10 ? 10.0f : 0.0f)});
        v.shapes->grind_paths.push_back(rail);
        markers = v.add_path({{0, 0, 0}, {15, 0, 0}, {75, 0, 0}});
        entry = v.add_path({{5, 10, 3}});
        end_cuboid = v.add_cuboid(95, 0, 0, 2.0f);
        for (uint64_t r : {kBotA, kBotB, kBotC, kBotD, kBotE}) place(r, 0);
        // The order of this list matters: the chase start takes the first three members from it,
        // whichever bot the request names.
        v.put_group(kRailBotGroup, {uint16_t(kBotA), uint16_t(kBotB), uint16_t(kBotC), uint16_t(kBotD), uint16_t(kBotE)});
        v.put_hero(30, 0, 0);
        const std::vector<int16_t> four{0, 16, 32, 48};
        const test::SequenceShape still{{0.0f, 0.0f, 0.0f, 1024.0f}, 255, {}, four, 0.25f};
        const test::SequenceShape emerge{{0.0f, 0.0f, 0.0f, 1024.0f}, 255, {}, {0, 16, 32, 48, 64, 80, 96, 112}, 0.25f};
        // Three sequences: two share a list of four entries and the third has eight, so the
        // animation step has data for whichever of them a bot plays.
        v.level.classes->data[kRailBotClass] = test::encoded_class({still, still, emerge});
    }
    // Clears the whole block before writing the inputs, so a second call returns the bot to set-up
    // and drops whatever a test had stored there.
    void place(uint64_t row, int32_t delay) {
        MobyRecord& m = v.moby(row);
        m.class_id = kRailBotClass;
        m.state = rbs::kSetUp;
        m.group = kRailBotGroup;
        m.scale = rbw(1.0f);
        m.pvars.assign(kRailBotBlockBytes, 0);
        // Index 0 is the rig's only grind path.
        test::put_i32(m, rbp::kRail, 0);
        test::put_i32(m, rbp::kDelay, delay);
        test::put_i32(m, rbp::kEntry, entry);
        test::put_i32(m, rbp::kMarkers, markers);
        test::put_i32(m, rbp::kEndCuboid, end_cuboid);
    }
    // Built anew for each call, so a change to the camera or the level between two updates is seen
    // by the next one.
    ServicesContext context() {
        ServicesContext ctx = v.context();
        ctx.routines = nullptr;
        ctx.camera_mode = camera;
        return ctx;
    }
    void update(uint64_t row) {
        ServicesContext ctx = context();
        voruziz_rail_bot_update(ctx, row);
    }
    // The update, then the animation's step (as the moby run does).
    void step(uint64_t row) {
        ServicesContext ctx = context();
        voruziz_rail_bot_update(ctx, row);
        // States from 253 up mark a removed bot, whose animation must not be stepped. The row is
        // checked against the table first.
        if (row < ctx.table.size() && ctx.table[row].state < 253) moby_anim_advance(ctx, row);
    }
    // Gives the grind path in the form the spline functions take, so a test can work out the
    // expected goal itself. The segment length goes along as the fourth value.
    std::vector<SplinePoint> rail() const {
        std::vector<SplinePoint> out;
        for (const Ps2Vec& p : v.shapes->grind_paths[0].points) out.push_back({rbh(p.x), rbh(p.y), rbh(p.z), rbh(p.w)});
        return out;
    }
    MobyRecord& bot(uint64_t row) { return v.moby(row); }
    // The bot brought to the ride on the rail's first point.
    void to_ride(uint64_t row) {
        // Set-up must run first because it fills in the segments, the stretch and the chase
        // offset. Only then is the state forced, which skips the camera wait, delay, emerge and
        // slide.
        update(row);
        MobyRecord& m = bot(row);
        m.state = rbs::kRide;
        m.position = {rbw(0), rbw(0), rbw(0), rbw(1)};
    }
    // Sends a request that names a bot by its row and drains it at once, so the effects are there
    // on return without an update. Kind 1 also places the hero; kind 0 leaves him alone.
    void request(uint64_t named, uint32_t kind = 0) {
        FrameRequest r;
        r.actor_tag = kind;
        r.actor_word = static_cast<uint32_t>(named);
        // In order: the hero's rail segment and distance, his position, his heading and the
        // override value. Segment 3 and distance 2 give x = 3 * 10 + 2 = 32, which agrees with the
        // position.
        const uint32_t words[7] = {3, std::bit_cast<uint32_t>(2.0f), std::bit_cast<uint32_t>(32.0f), 0, 0,
                                   std::bit_cast<uint32_t>(0.5f), 77};
        // The request carries raw bytes, so the floats above are stored as their bit patterns.
        std::memcpy(r.actor_bytes.data(), words, sizeof(words));
        v.level.game.frame_requests.push_back(r);
        ServicesContext ctx = context();
        frame_requests_drain(ctx);
    }
};

// Each case spoils one input of a valid set-up. Exactly three markers are required, and the rail
// index must name an existing path. A refused bot is removed instead of being left waiting.
TEST(VoruzizRailBot, SetUpNeedsARailThreeMarkersAndAnEndCuboid) {
    struct Case {
        const char* name;
        int32_t rail;
        std::vector<std::array<float, 3>> markers;
        int32_t end_cuboid;
        bool kept;
    };
    const Case cases[] = {
        {"three markers", 0, {{0, 0, 0}, {15, 0, 0}, {75, 0, 0}}, 0, true},
        {"two markers", 0, {{0, 0, 0}, {15, 0, 0}}, 0, false},
        {"four markers", 0, {{0, 0, 0}, {15, 0, 0}, {75, 0, 0}, {80, 0, 0}}, 0, false},
        {"no rail", 1, {{0, 0, 0}, {15, 0, 0}, {75, 0, 0}}, 0, false},
        {"negative rail", -1, {{0, 0, 0}, {15, 0, 0}, {75, 0, 0}}, 0, false},
        {"no end cuboid", 0, {{0, 0, 0}, {15, 0, 0}, {75, 0, 0}}, -1, false},
    };
    for (const Case& c : cases) {
        RailBotRig rig;
        MobyRecord& m = rig.bot(kBotA);
        // Starts with values that set-up has to change, so the checks below can't pass on
        // leftovers: 0x1000 is dropped and 0x41 set, and the grid flag goes from 1 to 0.
        m.flags = 0x1000;
        m.kept_in_grid = 1;
        test::put_i32(m, rbp::kRail, c.rail);
        test::put_i32(m, rbp::kMarkers, rig.v.add_path(c.markers));
        // Index 0 is the cuboid the rig added; -1 stands for none.
        test::put_i32(m, rbp::kEndCuboid, c.end_cuboid);
        rig.update(kBotA);
        if (!c.kept) {
            EXPECT_GE(m.state, 253) << c.name;
            continue;
        }
        EXPECT_EQ(m.state, rbs::kWaitCamera) << c.name;
        EXPECT_EQ(m.kept_in_grid, 0) << c.name;
        EXPECT_EQ(m.flags, 0x41) << c.name;
        // -1 means that the bot holds no light slot.
        EXPECT_EQ(i32_of(m, rbp::kLight), -1);
        EXPECT_EQ(f32_of(m, rbp::kChaseOffset), 9.0f);
        // The start marker at x = 15 lies in segment 1 (10 to 20) and the end marker at 75 in
        // segment 7 (70 to 80). The segments are 16-bit and signed, hence the cast.
        EXPECT_EQ(int16_t(pvar_read_u16(rig.v.level.table, kBotA, rbp::kStartSegment)), 1);
        EXPECT_EQ(int16_t(pvar_read_u16(rig.v.level.table, kBotA, rbp::kEndSegment)), 7);
        // Sums the lengths from the start segment up to, but not including, the end segment: 6 *
        // 10 = 60. The chase measures its progress against this length.
        EXPECT_EQ(f32_of(m, rbp::kStretch), 60.0f) << "segments 1 to 6";
    }
}

// Delays of 0 and 1 act alike: the bot comes out on the first update after the wake. A delay of n
// above that holds it for n - 1 updates, so 5 gives four in the delay state and the fifth brings
// it out.
TEST(VoruzizRailBot, WakesOnCameraTwentyAndComesOutAfterItsDelay) {
    struct Case {
        int32_t delay;
        int ticks_in_delay;  // updates in state 2 before it comes out
    };
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{5, 4}}) {
        RailBotRig rig;
        // Placed again because the delay has to be in the block before set-up runs.
        rig.place(kBotA, c.delay);
        rig.update(kBotA);
        // Further updates with the camera at 0 must not move the bot on, however many there are.
        for (int n = 0; n < 3; ++n) rig.update(kBotA);
        EXPECT_EQ(rig.bot(kBotA).state, rbs::kWaitCamera) << "asleep without camera class 20";
        rig.camera = kRailBotWakeCamera;
        // The wake takes an update of its own; the delay is counted from the next one.
        rig.update(kBotA);
        EXPECT_EQ(rig.bot(kBotA).state, rbs::kDelay);
        for (int n = 0; n < c.ticks_in_delay; ++n) {
            rig.update(kBotA);
            EXPECT_EQ(rig.bot(kBotA).state, rbs::kDelay) << c.delay;
        }
        rig.update(kBotA);
        const MobyRecord& m = rig.bot(kBotA);
        EXPECT_EQ(m.state, rbs::kEmerge) << c.delay;
        // Undoes what set-up did to the flags: the 0x41 bits are cleared and 0x1000 is back.
        EXPECT_EQ(m.flags & 0x1041, 0x1000);
        EXPECT_EQ(rbh(m.anim.speed), 0.5f);
        // The bot appears at the entry point (5, 10, 3), not on the rail.
        EXPECT_EQ(rbh(m.position.x), 5.0f);
        EXPECT_EQ(rbh(m.position.y), 10.0f);
        // The slide's length and rate are stored already when the bot emerges, as the slide works
        // from these two values.
        EXPECT_EQ(i32_of(m, rbp::kCountdown), 60);
        EXPECT_EQ(f32_of(m, rbp::kSlideRate), 1.0f / 60.0f);
        EXPECT_FALSE(rig.v.level.game.deferred.calls.empty()) << "the glows are queued from the first tick out";
    }
}

TEST(VoruzizRailBot, TheSlideRunsFromTheEntryToTheRailAndTheRideFollows) {
    RailBotRig rig;
    rig.update(kBotA);
    MobyRecord& m = rig.bot(kBotA);
    // Enters the slide directly with the count and rate that the emerge would have left, so the
    // animation need not play out.
    m.state = rbs::kSlide;
    test::put_i32(m, rbp::kCountdown, 60);
    test::put_f32(m, rbp::kSlideRate, 1.0f / 60.0f);
    // The count drops before the bot is placed, so the first update uses 59. That gives k = 59/60
    // and a position near (4.92, 9.83, 2.95), on the straight line from the entry to the rail's
    // first point.
    for (int left = 59; left >= 1; --left) {
        rig.update(kBotA);
        // The rate times the count, not the count over 60: the positions are compared exactly, so
        // the rounding has to match.
        const float k = (1.0f / 60.0f) * float(left);
        EXPECT_EQ(rbh(m.position.x), (5.0f - 0.0f) * k + 0.0f) << left;
        EXPECT_EQ(rbh(m.position.y), 10.0f * k) << left;
        EXPECT_EQ(rbh(m.position.z), 3.0f * k) << left;
        EXPECT_EQ(m.state, rbs::kSlide) << left;
    }
    rig.update(kBotA);  // the count was 1: the slide ends on the rail's first point
    EXPECT_EQ(m.state, rbs::kRide);
    EXPECT_EQ(rbh(m.position.x), 0.0f);
    // The ride starts with a count of its own, yet the bot goes on riding whatever that count
    // does.
    EXPECT_EQ(i32_of(m, rbp::kCountdown), 120);
    float x = 0.0f;
    for (int n = 0; n < 10; ++n) {
        rig.update(kBotA);
        // The constant is the float just above 0.2, so ten ticks carry the bot about 2 units along
        // the first segment.
        x = x + std::bit_cast<float>(0x3E4CCCCEu);
        EXPECT_NEAR(rbh(m.position.x), x, 1e-5f) << n;
    }
    EXPECT_EQ(m.state, rbs::kRide) << "only the chase start ends the ride";
}

// Slots are tried from 0 up. With 0 to 2 taken the bot gets slot 3, and with all eight taken it
// gets none and keeps -1. The load limit is strict: 0.8 still lets a light be taken and 0.81 does
// not.
TEST(VoruzizRailBot, TheEyeLightTakesTheFirstFreeSlotUnlessAllAreUsedOrTheLoadIsHigh) {
    struct Case {
        const char* name;
        int used;  // slots 0 .. used - 1 taken
        float load;
        int32_t light;
    };
    const Case cases[] = {{"free", 0, 0.0f, 0}, {"three used", 3, 0.5f, 3}, {"all used", 8, 0.0f, -1},
                          {"load above 0.8", 0, 0.81f, -1}, {"load 0.8", 0, 0.8f, 0}};
    for (const Case& c : cases) {
        RailBotRig rig;
        rig.to_ride(kBotA);
        // A state of 1 marks a slot as in use.
        for (int k = 0; k < c.used; ++k) rig.v.level.game.light_slots.slots[k].state = 1;
        rig.v.level.game.load_factor = rbw(c.load);
        rig.update(kBotA);
        // The second update has to refill the slot the bot already holds. If it took another, the
        // index checked below would have moved on.
        rig.update(kBotA);
        EXPECT_EQ(i32_of(rig.bot(kBotA), rbp::kLight), c.light) << c.name;
        if (c.light < 0) continue;
        const LightSlot& s = rig.v.level.game.light_slots.slots[c.light];
        EXPECT_EQ(s.state, 1u);
        EXPECT_EQ(rig.v.level.game.light_slots.keys[c.light], 1u) << "taken once, then refilled";
        // Colours are kept as float bit patterns, so the comparison is made on bits.
        EXPECT_EQ(s.colour[2], std::bit_cast<uint32_t>(1.0f));
        // The light sits one unit above the bot and its sphere's fourth lane is 6.
        EXPECT_EQ(rbh(s.sphere[2]), rbh(rig.bot(kBotA).position.z) + 1.0f);
        EXPECT_EQ(rbh(s.sphere[3]), 6.0f);
    }
}

// The eye's sparks of one riding tick: four of type 69, each at full alpha
// (127, in its colour word's top byte and its alpha base) and naming the
// bot's row plus one.
TEST(VoruzizRailBot, TheEyeSparksAreFullAlphaAndNameTheBot) {
    RailBotRig rig;
    rig.to_ride(kBotB);
    // A free slot may still carry the type byte of its last particle, so the free flag is tested
    // too.
    const auto live = [](const Particle& p) { return p.u8(0) == 69 && (p.u8(1) & kParticleFreeFlag) == 0; };
    std::vector<bool> before;
    // Notes which slots hold live sparks beforehand, so the count below takes in just those filled
    // by this one update. A slot beyond the old pool size counts as new.
    for (const Particle& p : rig.v.level.particles->particles) before.push_back(live(p));
    rig.update(kBotB);
    int sparks = 0;
    for (size_t k = 0; k < rig.v.level.particles->particles.size(); ++k) {
        const Particle& p = rig.v.level.particles->particles[k];
        if (!live(p) || (k < before.size() && before[k])) continue;
        ++sparks;
        EXPECT_EQ(p.i16(spark69::kAlphaBase), 127);
        EXPECT_EQ(p.u32(4) >> 24, 127u);
        EXPECT_EQ(p.u32(spark69::kReference), uint32_t(kBotB + 1));
    }
    EXPECT_EQ(sparks, 4);
}

// Naming any one bot starts the chase for the group. Bot C is named, but A, B and C go because
// they lead the member list, while D and E ride on.
TEST(VoruzizRailBot, TheChaseStartTakesTheFirstThreeOfTheGroupNineBehindTheHero) {
    RailBotRig rig;
    for (uint64_t r : {kBotA, kBotB, kBotC, kBotD, kBotE}) rig.to_ride(r);
    // One more update makes bot A take light slot 0, so there is something for the chase start to
    // give back.
    rig.update(kBotA);  // holds a light
    ASSERT_EQ(i32_of(rig.bot(kBotA), rbp::kLight), 0);
    // The hero is at 32 on the rail and the bots are placed 9 behind him: 32 - 9 = 23, which is
    // segment 2 at distance 3.
    rig.v.level.hero.grind_path_position = {3, 2.0f};  // x = 32
    rig.request(kBotC);
    for (uint64_t r : {kBotA, kBotB, kBotC}) {
        const MobyRecord& m = rig.bot(r);
        EXPECT_EQ(m.state, rbs::kChase) << r;
        EXPECT_EQ(rbh(m.position.x), 23.0f) << r;
        EXPECT_EQ(i32_of(m, rbp::kCursorSegment), 2) << r;
        EXPECT_EQ(f32_of(m, rbp::kCursorDistance), 3.0f) << r;
        EXPECT_EQ(i32_of(m, rbp::kLight), -1) << r;
    }
    EXPECT_EQ(rig.v.level.game.light_slots.slots[0].state, 0u) << "the held light given back";
    EXPECT_EQ(rig.bot(kBotD).state, rbs::kRide);
    EXPECT_EQ(rig.bot(kBotE).state, rbs::kRide);
    EXPECT_EQ(rbh(rig.bot(kBotA).rotation.z), 0.0f) << "facing from the named bot toward the hero";

    RailBotRig past;
    past.to_ride(kBotA);
    // Row 40 is not in the table. Draining such a request must leave the riding bot as it is.
    past.request(40);
    EXPECT_EQ(past.bot(kBotA).state, rbs::kRide) << "a bot past the table";
}

// With kind 1 the request's own position, heading and rail cursor go into the hero snapshot. The
// rig never sets his grind position here, so the bot's place at 23 comes from the request's
// cursor, 32 - 9.
TEST(VoruzizRailBot, AKindOneRequestPlacesTheHeroAndSetsHisRailCursor) {
    RailBotRig rig;
    rig.to_ride(kBotA);
    rig.request(kBotA, 1);
    ASSERT_TRUE(rig.v.level.game.hero_snapshot_cache.has_value());
    const HeroSnapshot& s = rig.v.level.game.hero_snapshot_cache->second;
    EXPECT_EQ(s.posed, 1u);
    EXPECT_EQ(rbh(s.pose_position[0]), 32.0f);
    EXPECT_EQ(rbh(s.pose_heading[0]), 0.5f);
    EXPECT_EQ(s.pair_request.present, 1u);
    // The pair request hands the hero his rail cursor: segment 3 in the word and distance 2 in the
    // value.
    EXPECT_EQ(s.pair_request.word, 3u);
    EXPECT_EQ(rbh(s.pair_request.value), 2.0f);
    EXPECT_EQ(rbh(rig.bot(kBotA).position.x), 23.0f) << "9 behind the request's cursor";
}

// A class-20 fly-by's end names the group's bot on the hero's rail: the
// tick's race record reaches the bot as its request, field for field.
TEST(VoruzizRailBot, TheFlyByPathPlaceReachesTheBotAsItsRequest) {
    PathPlaceRequest place;
    place.tag = 1;
    place.segment = 3;
    place.point = {rbw(32), rbw(-4), rbw(6), rbw(0)};
    place.yaw = rbw(0.5f);
    place.moby = kBotB;
    // An empty race event together with a path placement still makes a request. The placement
    // supplies the actor part and the talk part stays unused.
    const std::optional<FrameRequest> r = race_frame_request(RaceEventRequest{}, place);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->talk_tag, 2u) << "no race event: no talk part";
    const RailBotRequest q = rail_bot_request_of(*r);
    EXPECT_EQ(q.kind, 1u);
    EXPECT_EQ(q.hero_cursor.index, 3);
    // The placement names a segment but no distance along it, so the cursor starts at the
    // segment's first point.
    EXPECT_EQ(q.hero_cursor.distance, 0.0f);
    EXPECT_EQ(q.position, (std::array<Ps2Float, 3>{rbw(32), rbw(-4), rbw(6)}));
    EXPECT_EQ(q.heading, rbw(0.5f));
    EXPECT_EQ(q.override_value, 40u);
    EXPECT_EQ(q.bot, kBotB);

    // Through the moby run: the named bot's group gives chase.
    RailBotRig rig;
    for (uint64_t row : {kBotA, kBotB}) rig.to_ride(row);
    // The tag becomes the request's kind, so the same placement now starts the chase without
    // touching the hero.
    place.tag = 0;  // no hero placement
    // Takes the same route as a live request, queued and then drained, to show that the packed
    // fields are understood there as well.
    rig.v.level.game.frame_requests.push_back(*race_frame_request(RaceEventRequest{}, place));
    ServicesContext ctx = rig.context();
    frame_requests_drain(ctx);
    EXPECT_EQ(rig.bot(kBotA).state, rbs::kChase);
    EXPECT_EQ(rig.bot(kBotB).state, rbs::kChase);
    EXPECT_FALSE(rig.v.level.game.hero_snapshot_cache.has_value()) << "kind 0 leaves the hero where he is";
}

// The goal: 9 behind the hero's nearest rail point at progress 0, 3 ahead
// at progress 1 and beyond; a cursor before the start keeps the offset.
TEST(VoruzizRailBot, TheChaseGoalMovesFromNineBehindToThreeAheadWithProgress) {
    struct Case {
        int32_t segment;
        float distance;
        float offset;
    };
    // Progress is the rail distance from the start segment over the stretch of 60, held between 0
    // and 1. Segment 4 is 30 past segment 1, so progress is 0.5 and the offset 9 - 12 * 0.5 = 3.
    // Segment 9 lies past the end and stays at -3.
    const Case cases[] = {{1, 0.0f, 9.0f}, {4, 0.0f, 9.0f - 12.0f * 0.5f}, {7, 0.0f, -3.0f}, {9, 5.0f, -3.0f},
                          {0, 5.0f, 9.0f}};
    for (const Case& c : cases) {
        RailBotRig rig;
        rig.update(kBotA);
        MobyRecord& m = rig.bot(kBotA);
        m.state = rbs::kChase;
        // The offset depends on where the cursor stood before the update, so the cursor is set
        // here and the bot's position made to agree with it.
        test::put_i32(m, rbp::kCursorSegment, c.segment);
        test::put_f32(m, rbp::kCursorDistance, c.distance);
        m.position = {rbw(10.0f * float(c.segment) + c.distance), rbw(0), rbw(0), rbw(1)};
        rig.v.put_hero(50, 0, 0);
        rig.update(kBotA);
        EXPECT_EQ(f32_of(m, rbp::kChaseOffset), c.offset) << c.segment;
        // A negative offset puts the goal ahead of the hero: 9 gives 41, 3 gives 47 and -3 gives
        // 53.
        const float goal = 50.0f - c.offset;
        // Each segment is 10 long, so segment and distance turn into one length along the rail.
        EXPECT_NEAR(10.0f * float(i32_of(m, rbp::kCursorSegment)) + f32_of(m, rbp::kCursorDistance), goal, 1e-4f)
            << c.segment;
    }
}

// The goal is taken behind the rail's point nearest the hero in three
// dimensions, also where the rail climbs and the hero is within a unit of
// its height (a search in x and y alone would stop at his x).
TEST(VoruzizRailBot, TheChaseGoalIsMeasuredFromTheNearestPointInSpace) {
    constexpr float kRise = 0.9f;  // per segment of 10 across
    // About 10.04. Segments are measured along the slope, so the stored lengths have to follow the
    // new heights or distances on the rail would be wrong.
    const float len = std::sqrt(100.0f + kRise * kRise);
    RailBotRig rig;
    for (Ps2Vec& p : rig.v.shapes->grind_paths[0].points) {
        p.z = rbw(rbh(p.x) / 10.0f * kRise);
        // The last point keeps its 0, since no segment starts there.
        if (rbh(p.w) != 0.0f) p.w = rbw(len);  // each point's segment length
    }
    rig.update(kBotA);
    MobyRecord& m = rig.bot(kBotA);
    m.state = rbs::kChase;
    // The cursor is at the start of the stretch. The offset is read back after the update below,
    // so the check does not depend on its exact value.
    test::put_i32(m, rbp::kCursorSegment, 1);
    test::put_f32(m, rbp::kCursorDistance, 0.0f);
    m.position = {rbw(10.0f), rbw(0), rbw(kRise), rbw(1)};
    const std::array<float, 3> hero{34.0f, 0.0f, 3.2f};
    rig.v.put_hero(hero[0], hero[1], hero[2]);
    rig.update(kBotA);
    // Segment 3 runs from (30, 0, 2.7) to (40, 0, 3.6).
    const std::array<float, 3> a{30.0f, 0.0f, 3.0f * kRise}, ab{10.0f, 0.0f, kRise};
    // Projects the hero onto the segment: (4 * 10 + 0.5 * 0.9) / 100.81 is about 0.4013, where x
    // and y alone would give 0.4. That moves the nearest point by about 0.0125, well outside the
    // tolerance of 0.002.
    const float u = ((hero[0] - a[0]) * ab[0] + (hero[2] - a[2]) * ab[2]) / (len * len);
    const float nearest = 3.0f * len + u * len;
    const float offset = f32_of(m, rbp::kChaseOffset);
    const float cursor = len * float(i32_of(m, rbp::kCursorSegment)) + f32_of(m, rbp::kCursorDistance);
    EXPECT_NEAR(cursor, nearest - offset, 2e-3f) << "offset " << offset;
}

// The console-exact approach: the velocity is the damped step toward the
// goal, the position moves by it, the heading follows the rail.
TEST(VoruzizRailBot, TheChaseApproachIsTheDampedStepTowardTheGoal) {
    RailBotRig rig;
    rig.update(kBotA);
    MobyRecord& m = rig.bot(kBotA);
    m.state = rbs::kChase;
    // One unit off the rail in y, so the sideways approach is tested along with the one along x.
    m.position = {rbw(20), rbw(1), rbw(0), rbw(1)};
    rig.v.put_hero(50, 0, 0);
    // A second copy of the motion, kept in console arithmetic. The velocities start at zero and
    // carry over from tick to tick, as the bot's must.
    Ps2Float px = rbw(20), py = rbw(1), vx{}, vy{};
    const std::vector<SplinePoint> rail = rig.rail();
    for (int n = 0; n < 30; ++n) {
        rig.update(kBotA);
        const std::optional<SplineNearest> near = spline_nearest(rail, rail.size(), false, 20.0f, 5.0f, 0.0f, {50, 0, 0});
        ASSERT_TRUE(near.has_value());
        // Starts at the rail point nearest the hero. The call below walks it back by the offset,
        // after which it must equal the cursor the bot stored.
        SplineCursor c{near->index, near->distance};
        const float goal = spline_point_at(rail, rail.size(), false, -f32_of(m, rbp::kChaseOffset), c).point.x;
        ASSERT_EQ(c, (SplineCursor{i32_of(m, rbp::kCursorSegment), f32_of(m, rbp::kCursorDistance)}));
        // The constants are the floats nearest 0.01 and 0.2. The velocity is stepped first and the
        // position then moves by the new velocity; the other order would lag by a tick.
        formats::ps2_damped_step(formats::ps2_sub(rbw(goal), px), Ps2Float::from_bits(0x3C23D70Au),
                                 Ps2Float::from_bits(0x3E4CCCCDu), Ps2Float{}, vx);
        px = formats::ps2_add(px, vx);
        formats::ps2_damped_step(formats::ps2_sub(rbw(0), py), Ps2Float::from_bits(0x3C23D70Au),
                                 Ps2Float::from_bits(0x3E4CCCCDu), Ps2Float{}, vy);
        py = formats::ps2_add(py, vy);
        // Compared bit for bit, so a change in the order of operations or in rounding shows up
        // here.
        ASSERT_EQ(m.position.x.bits, px.bits) << n;
        ASSERT_EQ(m.position.y.bits, py.bits) << n;
        // The rail runs along +x, so the heading stays 0 even while the bot is still closing in
        // from the side.
        EXPECT_EQ(rbh(m.rotation.z), 0.0f);
    }
}

TEST(VoruzizRailBot, AnAttackAimsInFiresAndRampsOutOnItsTimeline) {
    RailBotRig rig;
    rig.update(kBotA);
    MobyRecord& m = rig.bot(kBotA);
    m.state = rbs::kChase;
    m.position = {rbw(30), rbw(0), rbw(0), rbw(1)};
    rig.v.put_hero(40, 0, 0);
    m.scene_state = rbm::kDelayed;
    // A delay of 1 runs out on the first update, so aiming in starts on tick 0.
    test::put_i32(m, rbp::kAttackDelay, 1);
    std::vector<uint8_t> modes;
    float widest = 0.0f;
    for (int t = 0; t < 200; ++t) {
        rig.update(kBotA);
        modes.push_back(m.scene_state);
        // Both joint blocks keep their quaternion 16 bytes in, and its z lane is 8 bytes further.
        for (uint64_t block : {rbp::kHead, rbp::kTorso})
            widest = std::max(widest, std::fabs(f32_of(m, block + 16 + 8)));  // the quaternion's z
        // The aim point is measured from the cursor, which is the goal on the rail, and not from
        // the bot, which trails behind it.
        const float cursor_x = 10.0f * float(i32_of(m, rbp::kCursorSegment)) + f32_of(m, rbp::kCursorDistance);
        if (t == 0) {
            EXPECT_NEAR(f32_of(m, rbp::kAim), cursor_x + 1.0f, 1e-4f) << "1 ahead at a full countdown";
        }
        if (t == 140) {
            EXPECT_NEAR(f32_of(m, rbp::kAim), cursor_x + 14.0f, 1e-4f) << "14 ahead once run out";
        }
    }
    // Both ends are included. Each expected count below equals the length of its range, so the
    // mode must hold on every tick of it: 0 to 29 is 30 ticks, 30 to 138 is 109 and 139 to 169 is
    // 31.
    const auto count = [&](uint8_t mode, int from, int to) {
        return std::count(modes.begin() + from, modes.begin() + to + 1, mode);
    };
    EXPECT_EQ(count(rbm::kAimIn, 0, 29), 30) << "a delay of 1 starts at once";
    EXPECT_EQ(count(rbm::kFiring, 30, 138), 109);
    EXPECT_EQ(count(rbm::kRampOut, 139, 169), 31);
    EXPECT_EQ(count(rbm::kIdle, 170, 199), 30);
    // A turn about z by an angle has the sine of half that angle in its z lane, so 70 degrees
    // allows at most sin(35 degrees), about 0.574.
    EXPECT_LE(widest, host::sin_f32(1.2217305f / 2.0f) + 1e-6f) << "head and torso within 70 degrees";
    EXPECT_EQ(i32_of(m, rbp::kLight), -1) << "the idle bot holds no light";
}

// The head turns by the hero's angle less the base, wrapped by two single
// additions of pi and held within 70 degrees: the same block as the joint
// rotation of that angle written for another bot.
TEST(VoruzizRailBot, TheHeadTurnsTowardTheHeroRelativeToItsBase) {
    struct Case {
        float hero_x, hero_y, base, turn;
    };
    const float a = host::atan2_f32(1.0f, 4.0f);
    // In the third case the hero's angle is about 3.09 and the base -3, a difference of 6.09.
    // Taking pi off twice leaves about -0.19. Straight to either side the angle is 1.57, which is
    // cut to 1.22.
    const Case cases[] = {
        {4, 1, 0.5f, a - 0.5f},
        {4, 1, -0.5f, a + 0.5f},
        {-4, 0.2f, -3.0f, std::clamp(((host::atan2_f32(0.2f, -4.0f) + 3.0f) + -3.14159265f) + -3.14159265f, -1.2217305f,
                                     1.2217305f)},
        {0, 4, 0.0f, 1.2217305f},
        {0, -4, 0.0f, -1.2217305f},
        {0, 0, 0.25f, -0.25f},
    };
    for (const Case& c : cases) {
        RailBotRig rig;
        rig.update(kBotA);
        // Bot B is set up the same way, so both head blocks start out equal and only the written
        // rotation can make them differ.
        rig.update(kBotB);
        rig.bot(kBotA).position = {rbw(0), rbw(0), rbw(0), rbw(1)};
        rig.v.put_hero(c.hero_x, c.hero_y, 0);
        ServicesContext ctx = rig.context();
        voruziz_rail_bot_aim_head(ctx, kBotA, c.base);
        // Writes the expected angle through the general joint call about axis 2. Comparing whole
        // blocks then covers the fields around the quaternion too.
        moby_set_joint_axis_rotation(ctx, kBotB, kBotB, rbp::kHead, c.turn, 2);
        const std::vector<uint8_t>& pa = rig.bot(kBotA).pvars;
        const std::vector<uint8_t>& pb = rig.bot(kBotB).pvars;
        EXPECT_TRUE(std::equal(pa.begin() + rbp::kHead, pa.begin() + rbp::kHead + 64, pb.begin() + rbp::kHead))
            << c.hero_x << " " << c.hero_y << " " << c.base;
    }
}

// The aim-in's charge glow at the muzzle: size 119000 m + 1000 and alpha
// 111 m + 16 (truncated) for the ramp's blend m, a life of 4 frames.
TEST(VoruzizRailBot, TheChargeGlowGrowsWithTheRamp) {
    struct Case {
        int ticks;
        int16_t alpha;
    };
    // With m = 1/30 the alpha is 3.7 + 16 = 19.7, stored as 19. With 15/30 it is 71.5, stored as
    // 71, and with 29/30 it is 123.3, stored as 123.
    for (const Case c : {Case{1, 19}, Case{15, 71}, Case{29, 123}}) {
        RailBotRig rig;
        rig.update(kBotA);
        MobyRecord& m = rig.bot(kBotA);
        m.state = rbs::kChase;
        m.position = {rbw(30), rbw(0), rbw(0), rbw(1)};
        rig.v.put_hero(40, 0, 0);
        // Starting here leaves out the delay, so the number of updates is also the ramp's count.
        m.scene_state = rbm::kStart;
        for (int t = 0; t < c.ticks; ++t) rig.update(kBotA);
        ASSERT_EQ(m.scene_state, rbm::kAimIn);
        const float blend = float(c.ticks) / 30.0f;
        const Particle* newest = nullptr;
        // Glows of earlier ticks may still be alive. The size grows with the ramp, so the largest
        // one is this tick's.
        for (const Particle& p : rig.v.level.particles->particles)
            if (p.u8(0) == 69 && (p.u8(1) & kParticleFreeFlag) == 0 && p.u16(54) == 1 &&
                (newest == nullptr || std::bit_cast<float>(p.u32(12)) > std::bit_cast<float>(newest->u32(12))))
                newest = &p;
        ASSERT_NE(newest, nullptr) << c.ticks;
        EXPECT_EQ(std::bit_cast<float>(newest->u32(12)), 119000.0f * blend + 1000.0f) << c.ticks;
        EXPECT_EQ(newest->i16(52), c.alpha) << c.ticks;
        // A quarter per frame, which matches the life of 4 frames.
        EXPECT_EQ(std::bit_cast<float>(newest->u32(48)), 0.25f) << c.ticks;
        // The top byte holds the alpha and is masked off, leaving the grey colour.
        EXPECT_EQ(newest->u32(56) & 0xFFFFFFu, 0x7F7F7Fu) << c.ticks;
    }
}

// The gun's orientation is the rows m relative to joint 5 (here the bot's
// own rows, its class having no joint lists): a bot turned by a about an
// axis and rows turned by b about the same axis give the half-angle
// quaternion of b - a about that axis, one sign convention for both signs
// of the difference, on the heading axis and on a tilt axis alike.
TEST(VoruzizRailBot, TheGunQuaternionIsTheRowsRelativeToTheBotsOwn) {
    struct Case {
        uint64_t axis;  // 0 x, 2 z
        float a, b;
    };
    // The rows of a turn by t about x or z.
    const auto turn = [](uint64_t axis, float t) {
        // The rows are the turned axes themselves, so row 0 of a turn about z is (cos t, sin t,
        // 0).
        const float c = std::cos(t), s = std::sin(t);
        if (axis == 2) return std::array<std::array<float, 3>, 3>{{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}};
        return std::array<std::array<float, 3>, 3>{{{1, 0, 0}, {0, c, s}, {0, -s, c}}};
    };
    // Stays 0 until the first case with a real turn sets it to 1 or -1. Later cases have to agree,
    // whichever sign it is.
    float convention = 0.0f;
    for (const Case c : {Case{2, 0.0f, 0.0f}, Case{2, 0.3f, 1.1f}, Case{2, 1.2f, -0.4f}, Case{2, -2.0f, 0.5f},
                         Case{0, 0.2f, 0.9f}, Case{0, 0.7f, -0.1f}}) {
        RailBotRig rig;
        MobyRecord& m = rig.bot(kBotA);
        const auto own = turn(c.axis, c.a);
        m.matrix = {};
        // The bot's rows are doubled while the wanted rows are not, so the result comes out right
        // only if the scale is taken off first.
        for (uint64_t i = 0; i < 3; ++i)
            for (uint64_t j = 0; j < 3; ++j) m.matrix[4 * i + j] = rbw(2.0f * own[i][j]);  // scaled by 2
        m.matrix[15] = rbw(1.0f);
        ServicesContext ctx = rig.context();
        const std::array<float, 4> q = voruziz_rail_bot_gun_quat(ctx, kBotA, turn(c.axis, c.b));
        // For a = 0.3 and b = 1.1 the turn is 0.8 and the half angle 0.4. All the cases keep the
        // half angle below a quarter turn, so its cosine is positive.
        const float half = 0.5f * (c.b - c.a);
        const uint64_t other = c.axis == 2 ? 0 : 2;
        EXPECT_NEAR(q[1], 0.0f, 1e-5f) << c.axis << " " << c.a << " " << c.b;
        EXPECT_NEAR(q[other], 0.0f, 1e-5f) << c.axis << " " << c.a << " " << c.b;
        // A quaternion and its negative are the same rotation, so the lanes are compared by size
        // and the direction is checked separately below.
        EXPECT_NEAR(std::fabs(q[c.axis]), std::fabs(std::sin(half)), 1e-5f) << c.axis << " " << c.a << " " << c.b;
        EXPECT_NEAR(std::fabs(q[3]), std::fabs(std::cos(half)), 1e-5f) << c.axis << " " << c.a << " " << c.b;
        if (half == 0.0f) continue;
        // The product of the axis lane and w does not change when the whole quaternion is negated.
        // Multiplied by the sign of the half angle, it gives one value for turns either way.
        const float sign = (q[c.axis] * q[3] > 0.0f ? 1.0f : -1.0f) * (half > 0.0f ? 1.0f : -1.0f);
        if (convention == 0.0f) convention = sign;
        EXPECT_EQ(sign, convention) << c.axis << " " << c.a << " " << c.b;
    }
}

// While firing, the gun takes the aim frame toward the aim point: row 1
// the direction, row 2 the level side (the direction turned a quarter
// about z, made unit), row 0 their cross product. On rails turned away from
// x (either way, the bot riding a little above) every lane of the frame
// counts.
TEST(VoruzizRailBot, FiringAimsTheGunAlongTheFrameTowardTheAimPoint) {
    for (const float turn_sin : {0.6f, -0.8f}) {
        const float turn_cos = std::sqrt(1.0f - turn_sin * turn_sin);
        const auto turned = [&](float x, float y, float z) {
            return std::array<float, 3>{x * turn_cos - y * turn_sin, x * turn_sin + y * turn_cos, z};
        };
        RailBotRig rig;
        // A turn about z keeps lengths, so the stored segment length in w remains valid.
        for (Ps2Vec& p : rig.v.shapes->grind_paths[0].points) {
            const auto q = turned(rbh(p.x), rbh(p.y), rbh(p.z));
            p = {rbw(q[0]), rbw(q[1]), rbw(q[2]), p.w};
        }
        rig.update(kBotA);
        MobyRecord& m = rig.bot(kBotA);
        m.state = rbs::kChase;
        // Riding 1.5 above the rail tilts the aim downwards, which gives the direction a z lane to
        // check.
        const auto bot_at = turned(30, 0, 1.5f);
        m.position = {rbw(bot_at[0]), rbw(bot_at[1]), rbw(bot_at[2]), rbw(1)};
        const auto hero_at = turned(40, 0, 0);
        rig.v.put_hero(hero_at[0], hero_at[1], hero_at[2]);
        m.scene_state = rbm::kStart;
        m.matrix = {};
        // Sets the four diagonal entries, so the bot's own rows are the plain axes and the gun's
        // quaternion depends on the aim alone.
        for (uint64_t i : {0, 5, 10, 15}) m.matrix[i] = rbw(1.0f);  // the gun's frame is taken relative to these rows
        int checked = 0;
        for (int t = 0; t < 80; ++t) {
            rig.update(kBotA);
            // The aim-in ticks are passed over, as the gun takes this frame while firing.
            if (m.scene_state != rbm::kFiring) continue;
            const std::array<float, 3> from{rbh(m.position.x), rbh(m.position.y), rbh(m.position.z)};
            const std::array<float, 3> to{f32_of(m, rbp::kAim), f32_of(m, rbp::kAim + 4), f32_of(m, rbp::kAim + 8)};
            std::array<float, 3> d{to[0] - from[0], to[1] - from[1], to[2] - from[2]};
            const float n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            ASSERT_GT(n, 0.0f);
            d = {d[0] / n, d[1] / n, d[2] / n};
            // With both x and y lanes well away from 0, a swapped lane or a wrong sign can't go
            // unnoticed.
            ASSERT_GT(std::fabs(d[0] * d[1]), 0.1f) << "aimed across both axes";
            const float ns = std::hypot(d[0], d[1]);
            const std::array<float, 3> side{-d[1] / ns, d[0] / ns, 0.0f};
            const std::array<float, 3> cross{d[1] * side[2] - d[2] * side[1], d[2] * side[0] - d[0] * side[2],
                                             d[0] * side[1] - d[1] * side[0]};
            ServicesContext ctx = rig.context();
            // The rows go in as cross product, direction and side. The bot's own quaternion
            // routine does the conversion, so this checks the frame it was handed.
            const std::array<float, 4> want = voruziz_rail_bot_gun_quat(ctx, kBotA, {cross, d, side});
            for (uint64_t k = 0; k < 4; ++k)
                EXPECT_NEAR(f32_of(m, rbp::kGun + 16 + 4 * k), want[k], 2e-6f) << turn_sin << " tick " << t << " lane " << k;
            ++checked;
        }
        // Guards against a run in which the bot never fires and the loop compares nothing.
        EXPECT_GT(checked, 10) << turn_sin;
    }
}

TEST(VoruzizRailBot, FiringSuppliesAnArcFromTheMuzzleToTheAimPoint) {
    RailBotRig rig;
    rig.update(kBotA);
    MobyRecord& m = rig.bot(kBotA);
    m.state = rbs::kChase;
    m.position = {rbw(30), rbw(0), rbw(0), rbw(1)};
    rig.v.put_hero(40, 0, 0);
    m.scene_state = rbm::kStart;
    // Aiming in takes 30 updates from this start, so 32 brings the bot a little way into firing.
    for (int t = 0; t < 32; ++t) rig.update(kBotA);
    ASSERT_EQ(m.scene_state, rbm::kFiring);
    // The arc is found by its owner's row, and the bot must have claimed one by now.
    const std::optional<uint64_t> slot = voruziz_arcs_owned(rig.v.level.game, kBotA);
    ASSERT_TRUE(slot.has_value());
    const ArcSlot& s = rig.v.level.game.arc_records.slots[*slot];
    // The arc ends at the same aim point the bot stores in its block, whose fourth lane is 1 in
    // both places.
    EXPECT_EQ(s.target[0], f32_of(m, rbp::kAim));
    EXPECT_EQ(s.target[3], 1.0f);
    EXPECT_EQ(f32_of(m, rbp::kAim + 12), 1.0f);
}

TEST(VoruzizRailBot, ABotInItsEndCuboidBurstsOnTheTickItIsPlaced) {
    RailBotRig rig;
    rig.to_ride(kBotA);
    test::put_i32(rig.bot(kBotA), rbp::kEndCuboid, rig.v.add_cuboid(23, 0, 0, 2.0f));
    rig.v.put_hero(32, 0, 0);
    rig.v.level.hero.grind_path_position = {3, 2.0f};  // 9 behind is x = 23, in the cuboid
    rig.request(kBotA);
    // The request places the bot inside the cuboid but doesn't remove it. The test for the cuboid
    // belongs to the chase update that follows.
    ASSERT_EQ(rig.bot(kBotA).state, rbs::kChase);
    rig.update(kBotA);
    EXPECT_GE(rig.bot(kBotA).state, 253) << "removed";
    RailBotRig far;
    far.to_ride(kBotA);
    test::put_i32(far.bot(kBotA), rbp::kEndCuboid, far.v.add_cuboid(23, 0, 0, 2.0f));
    far.v.put_hero(50, 0, 0);
    // The counter case: the hero is at 50, so the bot lands at 41, outside the cuboid. It also
    // shows that a kind 0 request goes by the hero's own cursor, since the one it carries would
    // give 23.
    far.v.level.hero.grind_path_position = {5, 0.0f};
    far.request(kBotA);
    far.update(kBotA);
    EXPECT_EQ(far.bot(kBotA).state, rbs::kChase);
}

// ---- Headless ------------------------------------------------------------------------------

// Three grouped bots (delays 0, 20, 40) wake on the camera at tick 10, ride,
// the hero grinds forward from x = 10; a request at tick 150 starts the
// chase, attack orders at 160 (first at once, second after 30) and the chase
// runs to the end cuboid.
struct RailBotRun {
    RailBotRig rig;
    float hero_x = 10.0f;
    RailBotRun() {
        // Replaces the rig's bots with ones whose delays differ, so they come out one after
        // another.
        rig.place(kBotA, 0);
        rig.place(kBotB, 20);
        rig.place(kBotC, 40);
        rig.v.put_group(kRailBotGroup, {uint16_t(kBotA), uint16_t(kBotB), uint16_t(kBotC)});
        // A class of 0 takes the two spare rows out of play; the group above no longer lists them
        // either.
        for (uint64_t r : {kBotD, kBotE}) rig.bot(r).class_id = 0;
        // The arc manager needs a row of its own, as it ages and draws what the bots supply in a
        // separate update.
        MobyRecord& manager = rig.bot(kRailArcManager);
        manager.class_id = kArcManagerClass;
        manager.state = 0;
        manager.pvars.assign(8, 0);
        rig.v.level.view_position = {rbw(50), rbw(-20), rbw(10), rbw(1)};
    }
    void manager() {
        ServicesContext ctx = rig.context();
        voruziz_arcs_update(ctx, kRailArcManager);
    }
    void tick(uint64_t t) {
        {
            ServicesContext ctx = rig.context();
            // Runs the calls queued during the last tick before anything is updated in this one.
            deferred_calls_drain(ctx);
        }
        if (t == 10) rig.camera = kRailBotWakeCamera;
        // At 0.35 a tick the hero needs about 255 ticks from x = 10 to 99, where he stops just
        // short of the rail's end.
        if (t >= 150) hero_x = std::min(hero_x + 0.35f, 99.0f);
        rig.v.put_hero(hero_x, 0, 0);
        // Held to 9, the last segment on the rail. The cursor is kept in step with his position,
        // because the chase start reads it.
        const int32_t seg = std::min(int32_t(hero_x / 10.0f), 9);
        rig.v.level.hero.grind_path_position = {seg, hero_x - 10.0f * float(seg)};
        if (t == 150) rig.request(kBotB);
        // The orders come ten ticks after the chase begins: A attacks at once, B after its 30
        // ticks, and C chases without one.
        if (t == 160) {
            rig.bot(kBotA).scene_state = rbm::kStart;
            rig.bot(kBotB).scene_state = rbm::kDelayed;
            test::put_i32(rig.bot(kBotB), rbp::kAttackDelay, 30);
        }
        // The manager runs before the bots on even ticks and after them on odd ones, so the pinned
        // run covers both orders of supply and use.
        if (t % 2 == 0) manager();
        for (uint64_t r : {kBotA, kBotB, kBotC})
            if (rig.bot(r).class_id == kRailBotClass && rig.bot(r).state < 253) rig.step(r);
        if (t % 2 == 1) manager();
    }
};

void rail_bot_digest(Digest& d, const std::unique_ptr<RailBotRun>& r) {
    const GameState& g = r->rig.v.level.game;
    // The shared level fields go in first, then what these bots touch besides: arcs, lights and
    // the keys of the light slots. Adding a field here means that the pinned rows have to be made
    // again.
    test::digest_fields(d, r->rig.v.level);
    d.add(g.arc_records.slots, g.arc_records.batches);
    for (const LightSlot& l : g.light_slots.slots) d.add(l.state, l.colour, l.sphere);
    d.add(g.light_slots.keys);
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kRailBotGoldens[] = {
    {"VoruzizRailBot", 600, 0x7d79bfcd9c692b70,
     {0xa6aa55e3ed247ff4, 0x7fc0a24a0239af5a, 0xbe17addefdf4a682, 0x30a18e0e357fe50d, 0x2420f292fff4aeb0,
      0xce8b0e511e92f5b9, 0x0a8430aa7bb63f8b, 0x0b4488b58cdc5d2d, 0x0b4488b58cdc5d2d, 0x0b4488b58cdc5d2d,
      0x0b4488b58cdc5d2d}},
};

TEST(VoruzizRailBotHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<RailBotRun>(); };
    const auto tick = [](std::unique_ptr<RailBotRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, rail_bot_digest, 600);
    // Two runs, each built from nothing, must agree before the pinned rows say anything useful. A
    // difference here points at state that leaks in from outside the run.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, rail_bot_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kRailBotGoldens, "VoruzizRailBot", digests));
    // A third run is stepped by hand, since the digests alone don't show which states were passed
    // through.
    RailBotRun run;
    std::vector<uint8_t> seen_a, seen_b;
    for (uint64_t t = 0; t < 600; ++t) {
        run.tick(t);
        // Bot A is followed by state and bot B by attack mode, because only B is given a delayed
        // attack.
        seen_a.push_back(run.rig.bot(kBotA).state);
        seen_b.push_back(run.rig.bot(kBotB).scene_state);
    }
    for (uint8_t s : {rbs::kWaitCamera, rbs::kDelay, rbs::kEmerge, rbs::kRide, rbs::kChase})
        EXPECT_NE(std::find(seen_a.begin(), seen_a.end(), s), seen_a.end()) << int(s);
    for (uint8_t s : {rbm::kDelayed, rbm::kAimIn, rbm::kFiring, rbm::kRampOut})
        EXPECT_NE(std::find(seen_b.begin(), seen_b.end(), s), seen_b.end()) << int(s);
    EXPECT_GE(run.rig.bot(kBotA).state, 253) << "burst at the end cuboid";
}

}  // namespace
}  // namespace qz::game
