// The gadgetbot's companions: the bubble's seal, burst and despawn with its
// draw requests, the marker's pulse and fade, the companion spawn, and the
// glow sprites of a bot's group.
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_companions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/moby_table_build.hpp"
#include "qz-game/src/moby_update/registry_maps.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/update_codes.hpp"
#include "qz-game/tests/support/bot_room.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace pv = gadgetbot_pvar;
// The table row the bubble takes in BubbleRoom. A burst fills the rows after it, which is why
// chunks() starts counting at row 2.
constexpr uint64_t kBubble = 1;

// Puts a bubble straight into the sealed state, so a test can hit it without first running the
// set-up tick. Tests that want the set-up put the state back to 0 themselves.
struct BubbleRoom : test::BotRoom {
    // The second argument is the number of free slots beyond the placed rows. A burst spawns ten
    // chunks, so 24 leaves room for all of them; with fewer than ten the chunk counts below would
    // fail for want of slots.
    BubbleRoom() : BotRoom(1, 24) {
        MobyRecord& m = moby(kBubble);
        m.class_id = kGadgetbotBubbleClass;
        m.state = 1;
        m.always_active = 1;
        // The block starts empty so that the set-up test can see the update give it
        // kGadgetbotBubbleBlock bytes.
        m.pvars.clear();
        m.position = test::vec(100, 100, 8);
        // A point different from the bubble's own position, so that reading it back from the block
        // shows the eye was stored and not the moby's place.
        ctx.view_position = test::vec(96, 97, 11);
    }
    // A hit on the bubble of the given kind bits and source kind.
    void hit(int32_t kind_bits, uint64_t source_kind, float dx = 1.0f, float dy = 0.0f) {
        HitTemplate t;
        t.source_kind = source_kind;
        t.hit_kind = kind_bits;
        t.strength = test::f32(2.0f);
        t.direction = test::vec(dx, dy, 0);
        // The hit goes in through the real damage table, which links it to the row by its
        // damage_slot. The update has to take it from there and put the slot back to 255, the
        // empty value.
        damage_submit(ctx.table, game().damage_table, kBubble, t);
    }
    // Counts the rows past the bubble that are in use. Any state but kFree counts, so a chunk is
    // seen whatever state its spawn left it in.
    size_t chunks() const {
        size_t n = 0;
        for (uint64_t row = 2; row < level.level.play->tick.mobys.size(); ++row)
            n += level.level.play->tick.mobys[row].state != moby_state::kFree ? 1 : 0;
        return n;
    }
};

// Two conditions must hold together: the source kind is 1 and the bit 0x10000 is among the kind
// bits. 0x10801 passes because the other bits are ignored, 0x801 fails for lack of the bit, and
// kind 2 fails even with it.
TEST(GadgetbotBubble, OnlyAStrikeWithTheBurstFlagBurstsIt) {
    struct Case {
        const char* what;
        int32_t kind_bits;
        uint64_t source_kind;
        bool bursts;
    };
    const Case cases[] = {
        {"a bot's strike", 0x10000, 1, true},
        {"with other bits too", 0x10801, 1, true},
        {"without the flag", 0x801, 1, false},
        {"of kind 2", 0x10000, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new room for each case, since a burst leaves chunks, an event and a queued draw behind
        // that would upset the next case's counts.
        BubbleRoom r;
        r.hit(c.kind_bits, c.source_kind);
        r.ctx.frame = 10;
        // The seed is shared by whatever draws random numbers, so a hit that does not burst must
        // leave it exactly as it was; one stray draw would shift all later results.
        const uint32_t before = r.ctx.seed;
        gadgetbot_bubble_update(r.ctx, kBubble);
        EXPECT_EQ(r.moby(kBubble).damage_slot, 255) << "the slot empties in every case";
        EXPECT_EQ(r.moby(kBubble).state, c.bursts ? 2 : 1);
        EXPECT_EQ(r.game().moby_events.size(), c.bursts ? 1u : 0u);
        EXPECT_EQ(r.chunks(), c.bursts ? 10u : 0u);
        if (c.bursts) {
            // The same 15 as the number of ticks that the life-cycle test below counts between the
            // burst and the removal.
            EXPECT_EQ(r.moby(kBubble).scene_state, 15);
            EXPECT_EQ(r.moby(kBubble).flags & 1, 1);
            EXPECT_EQ(r.moby(kBubble).kept_in_grid, 0);
            // Ten chunks at seven draws make 70, and the check is strict, so the burst must draw
            // at least once more beyond the chunks.
            EXPECT_GT(test::steps_between(before, r.ctx.seed), 70) << "ten chunks of seven draws and more";
        } else {
            EXPECT_EQ(r.ctx.seed, before);
        }
        // Drawn on the tick of the hit too.
        ASSERT_EQ(r.game().deferred.calls.size(), 1u);
        EXPECT_EQ(r.game().deferred.calls[0].kind, deferred_kind::kBatches);
        // 543 is the bubble's drawing record, not its update row 542. The effect dispatchers
        // tested further down take this number together with the moby's row, which travels here as
        // the argument.
        EXPECT_EQ(r.game().deferred.calls[0].value, 543);
        EXPECT_EQ(r.game().deferred.calls[0].argument, kBubble);
    }
}

// Follows one bubble through its whole life: state 0 becomes 1 at set-up, a flagged strike makes
// it 2, and after the countdown it is removed. The steps share one room, so their order matters.
TEST(GadgetbotBubble, SetUpSealedBurstingThenGone) {
    BubbleRoom r;
    r.moby(kBubble).state = 0;
    gadgetbot_bubble_update(r.ctx, kBubble);
    EXPECT_EQ(r.moby(kBubble).state, 1);
    EXPECT_EQ(r.moby(kBubble).pvars.size(), kGadgetbotBubbleBlock);
    EXPECT_TRUE(r.game().deferred.calls.empty()) << "the set-up tick draws nothing";
    r.ctx.frame = 1;
    gadgetbot_bubble_update(r.ctx, kBubble);
    // The first 16 bytes of the block hold the eye, the view position with a fourth component of
    // 1. The batch hook later reads the eye from this same place to pick the faces to draw.
    EXPECT_EQ(pvar_read_vec4(r.ctx.table, kBubble, 0), (Ps2Vec{test::f32(96), test::f32(97), test::f32(11), test::f32(1)}));
    // An exact match is possible since the sealed colour depends on the frame number alone and is
    // written whole, not blended in from the previous colour.
    EXPECT_EQ(r.moby(kBubble).colour_override, gadgetbot_seal_pulse(1));
    r.hit(0x10000, 1);
    r.ctx.frame = 2;
    gadgetbot_bubble_update(r.ctx, kBubble);
    int bursting = 0;
    // The limit of 100 keeps a bubble that never leaves state 2 from hanging the test; the count
    // check after the loop then fails instead.
    while (r.moby(kBubble).state == 2 && bursting < 100) {
        // Emptied before each update so that a request found afterwards must come from that very
        // tick. The first pass also throws away the requests of the sealed ticks and of the burst
        // tick, which do draw.
        r.game().deferred.calls.clear();
        r.ctx.frame++;
        gadgetbot_bubble_update(r.ctx, kBubble);
        EXPECT_TRUE(r.game().deferred.calls.empty());
        ++bursting;
    }
    EXPECT_EQ(bursting, 15) << "gone on the fifteenth tick after the burst";
    EXPECT_EQ(r.moby(kBubble).state, moby_state::kRemovedStatic);
}

TEST(GadgetbotBubble, AnUndrawnBubbleKeepsNoEyeAndAsksForNothing) {
    BubbleRoom r;
    // With always_active at 0 the bubble counts as undrawn here. The burst cases run the same
    // update with it at 1 and find one request queued.
    r.moby(kBubble).always_active = 0;
    gadgetbot_bubble_update(r.ctx, kBubble);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kBubble, 0), 0u);
    EXPECT_TRUE(r.game().deferred.calls.empty());
    // A full queue takes nothing more.
    r.moby(kBubble).always_active = 1;
    // Fills the queue to its limit with default entries. The size must then stay put: a request
    // that finds no room is dropped and does not grow the vector.
    r.game().deferred.calls.resize(kDeferredQueueLimit);
    gadgetbot_bubble_update(r.ctx, kBubble);
    EXPECT_EQ(r.game().deferred.calls.size(), kDeferredQueueLimit);
}

TEST(GadgetbotSeal, TheGreyPulseRepeatsEvery150Frames) {
    // 150 * 7 = 1050 frames lie between the two colours, and they must be equal to the bit, so no
    // rounding error may build up as the frame count grows.
    for (uint64_t k = 0; k < 150; ++k) EXPECT_EQ(gadgetbot_seal_pulse(k), gadgetbot_seal_pulse(k + 150 * 7)) << k;
    // Red is the lowest byte of the colour word and alpha the highest, as the byte checks in the
    // last loop of this test rely on too.
    const auto red = [](uint64_t k) { return gadgetbot_seal_pulse(k) & 0xff; };
    // Frame 0 half way; a quarter period on at the light end, three quarters
    // at the dark end; the three grey bytes equal, alpha 0x80.
    EXPECT_NEAR(double(red(0)), (0x46 + 0x82) / 2.0, 1.0);
    // A quarter of 150 is 37.5 and three quarters are 112.5, so frames 37 and 112 lie half a frame
    // from the extremes. The tolerance of 1 covers that and the rounding to whole bytes; the
    // middle value is (70 + 130) / 2 = 100.
    EXPECT_NEAR(double(red(37)), 0x82, 1.0);
    EXPECT_NEAR(double(red(112)), 0x46, 1.0);
    for (uint64_t k = 0; k < 150; ++k) {
        const uint32_t c = gadgetbot_seal_pulse(k);
        EXPECT_EQ(c >> 24, 0x80u);
        EXPECT_EQ(c >> 8 & 0xff, c & 0xff);
        EXPECT_EQ(c >> 16 & 0xff, c & 0xff);
    }
}

// The marker finds its bot through reserved_pair and looks at the bot's state: 0 and 1 give the
// same pulse as the bubble's seal, later states or a missing bot give the fade.
TEST(GadgetbotMarker, PulsesWhileItsBotIsSealedThenFades) {
    struct Case {
        const char* what;
        uint8_t bot_state;
        bool linked;
        bool pulses;
    };
    const Case cases[] = {
        {"bot in set-up", 0, true, true},
        {"bot sealed", 1, true, true},
        {"bot freed", 2, true, false},
        {"bot following", 3, true, false},
        {"no bot", 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::BotRoom r(2);
        r.bot(1, 100, 100);
        r.moby(1).state = c.bot_state;
        MobyRecord& m = r.moby(2);
        m.class_id = kGadgetbotMarkerClass;
        m.state = 1;
        // White lies outside the pulse's range of 0x46 to 0x82, so both outcomes visibly change
        // the colour and cannot be mistaken for an update that did nothing.
        m.colour_override = 0x80ffffffu;
        // The first number says a link is present and the second is the bot's row: {1, 1} names
        // row 1, while the {1, 99} used after the loop names a row the table does not have.
        if (c.linked) m.reserved_pair = {1, 1};
        r.ctx.frame = 37;
        gadgetbot_marker_update(r.ctx, 2);
        EXPECT_EQ(m.colour_override == gadgetbot_seal_pulse(37), c.pulses);
        if (!c.pulses) {
            // A tenth of the way to the dark grey.
            EXPECT_LT(m.colour_override & 0xff, 0xffu);
            // One tenth of the way down from 255 takes off 25.5 at most, which leaves about 229,
            // still above 0xe0 = 224. A marker that jumped straight to the dark grey would land
            // far below the bound.
            EXPECT_GT(m.colour_override & 0xff, 0xe0u);
        }
    }
    // A link past the table is no bot.
    test::BotRoom r(1);
    r.moby(1).reserved_pair = {1, 99};
    r.ctx.frame = 37;
    gadgetbot_marker_update(r.ctx, 1);
    EXPECT_NE(r.moby(1).colour_override, gadgetbot_seal_pulse(37));
}

TEST(GadgetbotCompanions, TheBubbleAndTheMarkerTakeTheBotsPlace) {
    // Exactly two free slots: the bubble and the marker use them up, so the third spawn at the end
    // has to come back empty.
    test::BotRoom r(1, 2);
    r.bot(1, 103, 104, 9);
    // All three angles are set so that the test can tell a copy of the whole rotation from the
    // wanted result, where the turn about z is taken over and the tilts about x and y are dropped.
    r.moby(1).rotation = {test::f32(0.2f), test::f32(0.3f), test::f32(1.25f), {}};
    r.moby(1).render_word = 0x11223344u;
    r.moby(1).colour = {1, 2, 3, 4};
    const std::optional<uint64_t> bubble = gadgetbot_spawn_companion(r.ctx, 1, kGadgetbotBubbleClass);
    const std::optional<uint64_t> marker = gadgetbot_spawn_companion(r.ctx, 1, kGadgetbotMarkerClass);
    // Stops the test here if a spawn failed, because the loop below dereferences both results.
    ASSERT_TRUE(bubble && marker);
    for (const uint64_t row : {*bubble, *marker}) {
        const MobyRecord& m = r.moby(row);
        EXPECT_EQ(m.position, r.moby(1).position);
        EXPECT_EQ(m.rotation.x, test::f32(0.0f));
        EXPECT_EQ(m.rotation.y, test::f32(0.0f));
        EXPECT_EQ(m.rotation.z, test::f32(1.25f));
        EXPECT_EQ(m.render_word, 0x11223344u);
        EXPECT_EQ(m.colour, (std::array<uint8_t, 4>{1, 2, 3, 4}));
        EXPECT_EQ(m.spawn_mark, 96);
        EXPECT_EQ(m.always_active, 1);
    }
    EXPECT_EQ(r.moby(*bubble).class_id, kGadgetbotBubbleClass);
    EXPECT_NE(r.moby(*bubble).flags & 0x1000, 0);
    EXPECT_EQ(r.moby(*bubble).activation_distance, 96);
    EXPECT_EQ(r.moby(*bubble).reserved_pair[0], 0u);
    // The marker is given the link back to its bot, present mark and row, that
    // gadgetbot_marker_update follows on its ticks. The bubble gets none: its first word stays 0.
    EXPECT_EQ(r.moby(*marker).reserved_pair, (std::array<uint64_t, 2>{1, 1}));
    EXPECT_EQ(r.moby(*marker).activation_distance, 0);
    EXPECT_FALSE(gadgetbot_spawn_companion(r.ctx, 1, kGadgetbotMarkerClass)) << "no slot left";
}

// Bots 1..5: 1, 2, 4 drawn bots of group 2; 3 another class; 5 undrawn;
// the group lists them all (4 with bit 15 set) and a row past the table;
// group 0 lists bot 2 alone.
struct GlowRoom : test::BotRoom {
    GlowRoom() : BotRoom(5) {
        for (uint64_t row = 1; row <= 5; ++row) {
            bot(row, float(row), 2.5f);
            moby(row).group = 2;
            // The row number sits in the low byte, so bot 4 glows in 0x32000004. Together with
            // points whose x is also the row, this lets the expected sprites show which bot each
            // one came from.
            set_u32(row, pv::kGlowColour, 0x32000000u + uint32_t(row));
            for (uint64_t j = 0; j < 3; ++j)
                pvar_write_vec4(ctx.table, row, pv::kGlowPoints + 16 * j,
                                test::vec(float(row), float(j), 8.0f + float(j)));
        }
        // Members are matched against the class of the calling row, not a fixed one. Row 3 is
        // therefore left out when row 1 asks, and is the only bot returned when it asks itself.
        moby(3).class_id = 858;
        moby(5).always_active = 0;
        // Group numbers 0 to 3 are valid after this. Number 3 stays without a member list, which
        // is the case of a group not in use, and 4 is the first number past the table.
        game().groups.groups.resize(4);
        // 0x8004 names row 4 once bit 15 is masked off; taken as it stands it would be row 32772.
        // Row 99 has to be skipped before the table is indexed with it.
        game().groups.groups[2] = std::vector<uint16_t>{1, 2, 3, 0x8004, 5, 99};
        game().groups.groups[0] = std::vector<uint16_t>{2};
    }
};

TEST(GadgetbotGlowHook, ThreeSpritesPerDrawnBotOfTheGroup) {
    struct Case {
        const char* what;
        uint64_t row;
        int group;
        bool large;
        std::vector<uint64_t> bots;
    };
    const Case cases[] = {
        {"group 2", 1, 2, false, {1, 2, 4}},
        {"large bots", 2, 2, true, {1, 2, 4}},
        {"a caller of the other class", 3, 2, false, {3}},
        {"group 0", 2, 0, false, {2}},
        {"a group not in use", 1, 3, false, {}},
        {"a group past the table", 1, 4, false, {}},
        {"no group", 1, 255, false, {}},
        {"a negative group", 1, 130, false, {}},
        {"a row past the table", 99, 2, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GlowRoom r;
        // Row 99 has no record to write a group to, hence the guard. The group is stored as a byte
        // and read as signed, so 255 is -1 and 130 is -126.
        if (c.row < r.ctx.table.size()) r.moby(c.row).group = uint8_t(c.group);
        const std::vector<FxBillboard> got = gadgetbot_glow_items(r.ctx.table, r.game(), c.row, c.large);
        ASSERT_EQ(got.size(), 3 * c.bots.size());
        for (size_t k = 0; k < got.size(); ++k) {
            // Sprites come three to a bot in the order of the group's list: sprite 5 belongs to
            // bot entry 5 / 3 = 1 and shows its point 5 % 3 = 2.
            const uint64_t bot = c.bots[k / 3];
            const float j = float(k % 3);
            EXPECT_EQ(got[k], (FxBillboard{c.large ? 0.114f : 0.057f, 0.08f, {float(bot), j, 8.0f + j},
                                           0x32000000u + uint32_t(bot)}));
        }
    }
    // A member whose block is one byte short is left out.
    GlowRoom r;
    // Bot 4 falls out because its block ends before the last field could be read, which leaves
    // bots 1 and 2 with three sprites each.
    r.moby(4).pvars.resize(pv::kBlock - 1);
    EXPECT_EQ(gadgetbot_glow_items(r.ctx.table, r.game(), 1, false).size(), 6u);
}

}  // namespace
}  // namespace qz::game

namespace qz::game {
namespace {

using P4 = std::array<Ps2Float, 4>;
P4 p4(float x, float y, float z) { return {test::f32(x), test::f32(y), test::f32(z), test::f32(1)}; }

// Two faces of the unit square's corners: face 0 on x = -1 facing -x, face 1
// on x = +1 facing +x; texture indices 0..3 (face 0) and 4..7 (face 1), the
// table holding only six pairs.
BubbleMesh two_face_mesh() {
    BubbleMesh m;
    m.positions = {p4(-1, -1, -1), p4(-1, 1, -1), p4(-1, -1, 1), p4(-1, 1, 1),
                   p4(1, -1, -1),  p4(1, 1, -1),  p4(1, -1, 1),  p4(1, 1, 1)};
    // The second vectors are the corners' normals, pointing along local x away from the middle.
    // The hook uses them for the reflection when the eye is near.
    for (const P4& v : m.positions) m.second_positions.push_back(p4(v[0].to_host(), 0, 0));
    for (int k = 0; k < 6; ++k) m.uvs.push_back({test::f32(0.1f * float(k)), test::f32(0.05f * float(k))});
    // Each corner is a pair of indices, the first into the positions and the second into the
    // texture pairs. Corners 6 and 7 of face 1 point past the six pairs on purpose.
    m.quads = {{{{0, 0}, {1, 1}, {2, 2}, {3, 3}}}, {{{4, 4}, {5, 5}, {6, 6}, {7, 7}}}};
    // The first vector of a quad is a point on the face and the second its normal. For faces at x
    // = -1 and x = +1 the two happen to have the same numbers.
    m.quad_vectors_a = {p4(-1, 0, 0), p4(1, 0, 0)};
    m.quad_vectors_b = {p4(-1, 0, 0), p4(1, 0, 0)};
    return m;
}

struct BubbleDraw : test::BotRoom {
    BubbleMesh mesh = two_face_mesh();
    explicit BubbleDraw(float eye_x) : BotRoom(1) {
        MobyRecord& m = moby(1);
        m.class_id = kGadgetbotBubbleClass;
        m.state = 1;
        // The set-up tick is not run here, so the block is made by hand; the hook returns nothing
        // for a block below this size.
        m.pvars.assign(kGadgetbotBubbleBlock, 0);
        m.position = test::vec(100, 100, 8);
        // A quarter turn about z: local x is world y.
        m.matrix = {};
        // The rows of the matrix are the world directions of the local axes, so a point is x * row
        // 0 + y * row 1 + z * row 2. Swapping rows and columns would turn the mesh the other way
        // and show the wrong face.
        m.matrix[1] = test::f32(1);   // row 0 = (0, 1, 0)
        m.matrix[4] = test::f32(-1);  // row 1 = (-1, 0, 0)
        m.matrix[10] = test::f32(1);  // row 2 = (0, 0, 1)
        // Despite its name, eye_x goes into the world y. After the quarter turn local x is world y
        // minus 100, so 80 puts the eye at local x = -20 and 120 puts it at +20.
        pvar_write_vec4(ctx.table, 1, 0, {test::f32(100), test::f32(eye_x), test::f32(8), test::f32(1)});
    }
};

TEST(GadgetbotBubbleHook, OnlyTheFacesTowardTheEyeInTheWorld) {
    // The eye 20 along world -y (local -x): face 0 shows, with the mesh's
    // own coordinates (the eye is 16 or more away).
    BubbleDraw r(80);
    const std::optional<FxPrimBatch> got = gadgetbot_bubble_batch(r.ctx.table, 1, &r.mesh);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->texture, 41u);
    EXPECT_EQ(got->flag_a, 0);
    EXPECT_EQ(got->flag_b, 0);
    // Face 0 lies at world y = 99 with its normal along -y: from the eye at 80 the product is (99
    // - 80) * -1 = -19, not above 0, so it shows. Face 1 gives (101 - 80) * 1 = 21 and is dropped.
    ASSERT_EQ(got->prims.size(), 1u);
    const FxPrim& q = got->prims[0];
    // Local (-1, -1, -1) is world (100 + 1, 100 - 1, 7).
    EXPECT_EQ(q.corners[0], (std::array<float, 3>{101, 99, 7}));
    EXPECT_EQ(q.corners[3], (std::array<float, 3>{99, 99, 9}));
    EXPECT_EQ(q.uv[3], (std::array<float, 2>{0.3f, 0.15f}));
    EXPECT_EQ(q.colours, (std::array<uint32_t, 4>{0x20808080u, 0x20808080u, 0x20808080u, 0x20808080u}));
    // From the other side face 1 shows; its indices 6 and 7 pass the table's end.
    BubbleDraw back(120);
    const std::optional<FxPrimBatch> other = gadgetbot_bubble_batch(back.ctx.table, 1, &back.mesh);
    ASSERT_TRUE(other);
    ASSERT_EQ(other->prims.size(), 1u);
    EXPECT_EQ(other->prims[0].corners[0], (std::array<float, 3>{101, 101, 7}));
    // A texture index past the table gives (0, 0) and the quad is still drawn. Index 5, checked
    // next, is the last one with an entry.
    EXPECT_EQ(other->prims[0].uv[2], (std::array<float, 2>{0, 0}));
    EXPECT_EQ(other->prims[0].uv[1], (std::array<float, 2>{0.5f, 0.25f}));
}

TEST(GadgetbotBubbleHook, NearTheEyeTheCornersAreSphereMapped) {
    // The eye 10 along world -y, level with the middle: the reflection of a
    // corner's view ray about its normal (world -y) heads back toward the
    // eye's side.
    BubbleDraw r(90);
    const std::optional<FxPrimBatch> got = gadgetbot_bubble_batch(r.ctx.table, 1, &r.mesh);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->prims.size(), 1u);
    for (const auto& uv : got->prims[0].uv) {
        // For the corner (101, 99, 7) the ray from the eye is (1, 9, -1), reflected about -y to
        // (1, -9, -1). Scaled to length 1, the usual sphere map formula gives about (0.54, 0.13),
        // well inside these bounds.
        EXPECT_GT(uv[0], 0.3f);
        EXPECT_LT(uv[0], 0.7f);
        EXPECT_LT(uv[1], 0.5f) << "reflected toward -y";
    }
    // The step itself: a reflection straight back along -x, along +z, and none.
    const std::array<float, 2> back = bubble_sphere_map_step({-1, 0, 0});
    // The root of 2 comes from x * x + y * y + (z + 1) * (z + 1) = 1 + 0 + 1, so the result is
    // about 0.146.
    EXPECT_FLOAT_EQ(back[0], 0.5f - 1.0f / (2.0f * std::sqrt(2.0f)));
    EXPECT_FLOAT_EQ(back[1], 0.5f);
    EXPECT_EQ(bubble_sphere_map_step({0, 0, 1}), (std::array<float, 2>{0.5f, 0.5f}));
    // A reflection of length zero must land in the middle of the map and not turn into a division
    // by zero.
    EXPECT_EQ(bubble_sphere_map_step({0, 0, 0}), (std::array<float, 2>{0.5f, 0.5f}));
}

TEST(GadgetbotBubbleHook, NothingWithoutAMeshARowOrABlock) {
    BubbleDraw r(80);
    EXPECT_FALSE(gadgetbot_bubble_batch(r.ctx.table, 1, nullptr));
    // The table's size is the first row number that does not exist, the tightest case for the
    // bounds check.
    EXPECT_FALSE(gadgetbot_bubble_batch(r.ctx.table, r.ctx.table.size(), &r.mesh));
    r.moby(1).pvars.resize(kGadgetbotBubbleBlock - 1);
    EXPECT_FALSE(gadgetbot_bubble_batch(r.ctx.table, 1, &r.mesh));
    // An eye on the face's plane sees it (a dot product of 0 is not away).
    BubbleDraw edge(80);
    // World y = 99 is exactly the plane of face 0, so its product is 0 and it shows. Face 1 gives
    // (101 - 99) * 1 = 2 and stays hidden, which leaves one.
    pvar_write_vec4(edge.ctx.table, 1, 0, {test::f32(90), test::f32(99), test::f32(8), test::f32(1)});
    EXPECT_EQ(gadgetbot_bubble_batch(edge.ctx.table, 1, &edge.mesh)->prims.size(), 1u);
}

TEST(GadgetbotBubbleHook, TheFaceTestAgreesWithAPlainModel) {
    std::mt19937 gen(302);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f), far(-30.0f, 30.0f);
    for (int trial = 0; trial < 40; ++trial) {
        BubbleDraw r(80);
        BubbleMesh mesh;
        // The corners can be anything, as the face test looks at the quad's point and normal
        // alone. They merely have to exist so that the indices below, taken modulo 12, stay in
        // range.
        for (int k = 0; k < 12; ++k) {
            mesh.positions.push_back(p4(u(gen), u(gen), u(gen)));
            mesh.second_positions.push_back(p4(u(gen), u(gen), u(gen)));
        }
        std::vector<bool> shows;
        const std::array<double, 3> eye{100.0 + far(gen), 100.0 + far(gen), 8.0 + far(gen)};
        pvar_write_vec4(r.ctx.table, 1, 0,
                        {test::f32(float(eye[0])), test::f32(float(eye[1])), test::f32(float(eye[2])), test::f32(1)});
        for (int q = 0; q < 30; ++q) {
            mesh.quads.push_back({{{uint16_t(q % 12), 0}, {uint16_t((q + 1) % 12), 0}, {0, 0}, {1, 0}}});
            const P4 point = p4(u(gen), u(gen), u(gen)), normal = p4(u(gen), u(gen), u(gen));
            mesh.quad_vectors_a.push_back(point);
            mesh.quad_vectors_b.push_back(normal);
            // World: (x, y, z) local is (100 - y, 100 + x, 8 + z).
            const double px = 100.0 - point[1].to_host(), py = 100.0 + point[0].to_host(), pz = 8.0 + point[2].to_host();
            const double nx = -normal[1].to_host(), ny = normal[0].to_host(), nz = normal[2].to_host();
            // Worked out in double while the hook works in single precision. The sign is what
            // matters: zero or less means the face looks at the eye.
            const double d = (px - eye[0]) * nx + (py - eye[1]) * ny + (pz - eye[2]) * nz;
            shows.push_back(d <= 0.0);
            // Near zero the two precisions may disagree on the sign, so such a quad is taken out
            // again. The commas make one statement of the four pops; all must happen together or
            // the arrays would no longer line up.
            if (std::fabs(d) < 1e-3) mesh.quads.pop_back(), mesh.quad_vectors_a.pop_back(),
                                     mesh.quad_vectors_b.pop_back(), shows.pop_back();
        }
        const std::optional<FxPrimBatch> got = gadgetbot_bubble_batch(r.ctx.table, 1, &mesh);
        ASSERT_TRUE(got);
        size_t expected = 0;
        for (const bool s : shows) expected += s ? 1 : 0;
        EXPECT_EQ(got->prims.size(), expected) << "trial " << trial;
    }
}

}  // namespace
}  // namespace qz::game

namespace qz::game {
namespace {

TEST(GadgetbotCompanions, AreTheRoutinesOfTheirRows) {
    struct Row {
        size_t index;
        std::string_view name;
        UnitRoutine routine;
    };
    // Row 542 updates the bubble and row 544 the marker. Number 543 between them is the bubble's
    // drawing record, found by its address below.
    const Row rows[] = {{542, "U224 302", &gadgetbot_bubble_update}, {544, "U224 303", &gadgetbot_marker_update}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(kUnitRows[row.index].name, row.name);
        EXPECT_EQ(kUnitRows[row.index].level, 6u);
        EXPECT_EQ(unit_routines()[row.index], row.routine);
    }
    EXPECT_EQ(unit_record_at(6, kGadgetbotBubbleAddress), std::optional<uint16_t>{543});
}

}  // namespace
}  // namespace qz::game

namespace qz::game {
namespace {

TEST(GadgetbotGlowHook, TheEffectDrawingReachesItByTheGlowRecord) {
    GlowRoom r;
    // 541 is the glow's record and 1 the calling bot's row, the same pair that
    // gadgetbot_glow_update puts in the deferred queue.
    const FxBillboards got = unit_fx_hooks_a(r.ctx.table, r.game(), 541, 1);
    EXPECT_EQ(got, gadgetbot_glow_items(r.ctx.table, r.game(), 1, false));
    EXPECT_EQ(got.size(), 9u);
    // The game state's large-bot switch doubles every sprite.
    r.game().bots.large_bots = 1;
    const FxBillboards large = unit_fx_hooks_a(r.ctx.table, r.game(), 541, 1);
    ASSERT_EQ(large.size(), 9u);
    for (const FxBillboard& b : large) EXPECT_EQ(b.half_size, 0.114f);
}

// The bubble's record reaches its hook through both batch dispatchers, with
// the mesh the level start handed to the game state; without one it draws
// nothing.
TEST(GadgetbotBubbleHook, TheEffectDrawingReachesItWithTheGameStatesMesh) {
    BubbleDraw r(80);
    // Both dispatchers must cope with a level that set no mesh: one returns an empty optional, the
    // other an empty list.
    EXPECT_FALSE(unit_fx_hooks_b2(r.ctx.table, r.game(), 543, 1));
    EXPECT_TRUE(unit_fx_hooks_b(r.ctx.table, r.game(), 543, 1).empty());
    // The game state gets its own copy of the mesh, so the comparison with r.mesh below holds by
    // value and not because both point at the same object.
    r.game().bots.bubble_mesh = std::make_shared<const BubbleMesh>(r.mesh);
    const FxBatch got = unit_fx_hooks_b2(r.ctx.table, r.game(), 543, 1);
    ASSERT_TRUE(got);
    EXPECT_EQ(got, gadgetbot_bubble_batch(r.ctx.table, 1, &r.mesh));
    EXPECT_EQ(got->prims.size(), 1u) << "only the face toward the eye";
    const FxBatches all = unit_fx_hooks_b(r.ctx.table, r.game(), 543, 1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0], *got);
}

}  // namespace
}  // namespace qz::game

namespace qz::game {
namespace {

// A bubble spawned at run time takes its routine from its class's spawn
// template, as a placed one does: with the level's program binding its class
// to the bubble's row, the spawn's first update runs the bubble's set-up
// (sealed, state 1); a class the program binds to nothing spawns without an
// update and stays as spawned.
TEST(GadgetbotCompanions, ASpawnedBubbleRunsItsRoutineOnTheNextTick) {
    constexpr uint16_t kUnbound = 1999;
    // The row number 542 is written out by hand below. If the table's rows ever move, this stops
    // the test before it binds the class to some other routine.
    ASSERT_EQ(kUnitRows[542].name, "U224 302");
    RegistryMaps maps = registry_maps_empty();
    maps.class_codes[kGadgetbotBubbleClass] = {unit_code(542), 0x2be000};
    maps.class_codes[kUnbound] = {kNoUpdateCode, 0x2be100};
    const LevelClassSource classes[] = {{.class_id = kGadgetbotBubbleClass, .scale = test::f32(1.0f)},
                                        {.class_id = kUnbound, .scale = test::f32(1.0f)}};
    const TemplateClassProvider provider(
        std::make_shared<const ClassTemplateTable>(build_class_templates(classes, {}, maps)));
    struct Case {
        uint16_t class_id;
        uint32_t has_update;
        uint8_t state_after;
    };
    for (const Case& c : {Case{kGadgetbotBubbleClass, 1, 1}, Case{kUnbound, 0, 0}}) {
        SCOPED_TRACE(c.class_id);
        MobyArray table;
        table.records.resize(4);
        table.records[0].state = 1;
        table.records[0].always_active = 1;
        // Row 0 is taken, so spawning may use rows 1 to 3.
        table.first_dynamic = 1;
        HeroRecord hero;
        uint32_t seed = 7;
        GameState game = game_state_new();
        ServicesContext ctx = services_context_new(table, hero, seed, provider, game, 10);
        const SlotSpawn s = spawn_moby(ctx, c.class_id);
        ASSERT_TRUE(s.taken);
        ctx.table[s.slot].always_active = 1;
        // Spawning alone runs nothing: the state is still 0 here, and has_update merely records
        // whether the template brought a routine along.
        EXPECT_EQ(ctx.table[s.slot].state, 0);
        EXPECT_EQ(ctx.table[s.slot].has_update, c.has_update);
        MobyRunHolder holder;
        // One past the frame 10 the context was made with, so this is the tick after the spawn.
        // The bubble's first update then moves it from 0 to 1, while the unbound class stays at 0.
        ctx.frame = 11;
        moby_frame_run(holder, ctx);
        EXPECT_EQ(ctx.table[s.slot].state, c.state_after);
    }
}

}  // namespace
}  // namespace qz::game
