// The chains of level 9: the search for a link's neighbours and its two
// named counters, the aim against a plain model, the spacing and the end
// links that never move, the release that waits for a working tick, the
// fall and the release passed both ways, the anchor's hum, its death by a
// hit and its outside release, short blocks; and a headless run of a chain
// of six links over a platform, released from the anchor, pinned.
#include "qz-game/src/moby_update/classes/units/zaduvo/chain_link.hpp"

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/platform.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/unit_registry.hpp"
#include "qz-game/src/spline/spline.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace zclh = creature_host;
namespace zclp = zaduvo_chain_link_pvar;
namespace zcap = zaduvo_chain_anchor_pvar;
namespace zcpp = zaduvo_platform_pvar;

// Indices into unit_routines() and unit_registry(), not rows of the moby table. step() takes one
// of each, so the two must not be swapped.
constexpr uint64_t kChainLinkRowU = 1, kChainAnchorRowU = 81, kChainPlatformRowU = 3;
constexpr uint64_t kChainAnchor = 1, kChainHub = 8;

// The anchor in row 1 at (120, 120, 80); links in rows 2..7, each 1.3
// below the one above, chained by index (link 2 under the anchor, link 7
// over the hub); the hub (class 1184) in row 8 and the platform's seven
// pieces in rows 9..15 round it. The camera beside the chain; every link
// active. The hero at (100, 100, 8).
struct ChainRig : test::UnitArena {
    // The frame the next step will run on. step() copies it into the context and leaves it alone,
    // so tests set it directly to choose which ticks count as working ones.
    uint64_t frame = 1;
    ChainRig() : UnitArena(16) {
        game().current_level = 9;
        game().level_bytes.assign(128, 0);
        moby(kChainAnchor).class_id = kZaduvoChainAnchorClass;
        // Every piece starts in state 0, so its first step is the placement tick. Tests that need
        // working links step rows 2 to 7 once before anything else.
        moby(kChainAnchor).state = 0;
        moby(kChainAnchor).pvars.assign(zcap::kBlock, 0);
        zclh::set_pvar_f32(ctx.table, kChainAnchor, zcap::kHealth, 2.0f);
        moby(kChainAnchor).pvars[zcap::kHit + 8] = 3;  // heavy: a light hit only wounds it
        word(kChainAnchor, zcap::kFirstLink, 2);
        word(kChainAnchor, zcap::kPasses, -1);
        // The removal index is kept at a different width in each kind of piece: 16 bits here, a
        // single signed byte in a link, a full word in the platform. All ones reads as -1, no
        // index.
        pvar_write_u16(ctx.table, kChainAnchor, zcap::kRemoval, 0xFFFF);
        place(kChainAnchor, 120, 120, 80);
        for (uint64_t r = 2; r <= 7; ++r) {
            // Link 2 lands at 78.7 and link 7 at 72.2, which leaves the hub at 70.9 one more
            // spacing of 1.3 below.
            link(r, 80.0f - 1.3f * float(r - 1));
            word(r, zclp::kPrevious, int32_t(r - 1));
            word(r, zclp::kNext, int32_t(r + 1));
        }
        moby(kChainHub).class_id = kZaduvoPlatformHubClass;
        moby(kChainHub).state = 0;
        moby(kChainHub).pvars.assign(144, 0);
        word(kChainHub, zcpp::kRemoval, -1);
        place(kChainHub, 120, 120, 80.0f - 1.3f * 7.0f);
        const uint16_t classes[] = {1182, 1183, 1185, 1186, 1187, 1188, 1189};
        for (uint64_t k = 0; k < 7; ++k) {
            const uint64_t r = 9 + k;
            moby(r).class_id = classes[k];
            moby(r).state = 0;
            moby(r).pvars.assign(zcpp::kMinBlock, 0);
            // Each piece uses its own row as removal index, so the headless run can look for the
            // byte of row 9 at kZaduvoPlatformRemovalBase + 9.
            word(r, zcpp::kRemoval, int32_t(r));
            // Seven steps of 0.9 radians make 6.3, just over a full turn, so the pieces spread
            // almost evenly round the hub.
            const float a = float(k) * 0.9f;
            place(r, 120 + 2.5f * std::cos(a), 120 + 2.5f * std::sin(a), 80.0f - 1.3f * 7.0f);
        }
        hero_at(100, 100, 8);
        ctx.view_position = zclh::point(118, 118, 75, 1);
    }
    void link(uint64_t r, float z) {
        moby(r).class_id = kZaduvoChainLinkClass;
        moby(r).state = 0;
        moby(r).always_active = 1;
        moby(r).spawn_id = int16_t(r);
        // Must come before the writes below, since assigning the block zeroes it. A zeroed
        // kRemoval or kPasses would read as 0 rather than -1.
        moby(r).pvars.assign(zclp::kBlock, 0);
        moby(r).pvars[zclp::kRemoval] = uint8_t(int8_t(-1));
        word(r, zclp::kPasses, -1);
        place(r, 120, 120, z);
    }
    void word(uint64_t r, uint64_t at, int32_t v) { pvar_write_u32(ctx.table, r, at, uint32_t(v)); }
    int32_t read(uint64_t r, uint64_t at) const { return int32_t(pvar_read_u32(ctx.table, r, at)); }
    // Runs one routine on one row whatever the row's class is, and does not advance the frame, so
    // several rows can share a tick.
    void step(uint64_t unit_row, uint64_t r) {
        ctx.frame = frame;
        unit_routines()[unit_row](ctx, r);
    }
    // Runs the table in rising row order. What a piece writes into a higher row is seen in the
    // same tick, what it writes into a lower row only in the next. A release therefore travels
    // down and up the chain with different delays, and changing the order would change the pinned
    // digests.
    void tick_all() {
        for (uint64_t r = 1; r < ctx.table.size(); ++r) {
            // Asked again for each row as the loop reaches it, so a piece removed by a lower row
            // during this tick no longer runs.
            if (gone(r)) continue;
            const uint16_t c = ctx.table[r].class_id;
            if (c == kZaduvoChainAnchorClass) step(kChainAnchorRowU, r);
            else if (c == kZaduvoChainLinkClass) step(kChainLinkRowU, r);
            else if (c >= kZaduvoPlatformFirstClass && c <= kZaduvoPlatformLastClass) step(kChainPlatformRowU, r);
        }
        ++frame;
    }
    // A counter that was never raised has no entry and reads as 0, so a test can check that a miss
    // did not happen.
    uint64_t counted(std::string_view text) {
        auto it = game().named_counters.find(std::string(text));
        return it == game().named_counters.end() ? 0 : it->second;
    }
};

TEST(ZaduvoChainLink, RowsAndTheNeighbourSearch) {
    EXPECT_EQ(unit_registry()[kChainLinkRowU].name, std::string_view("U303"));
    EXPECT_EQ(unit_registry()[kChainAnchorRowU].name, std::string_view("U307 1172"));
    struct Case {
        const char* what;
        std::array<float, 3> a, b;  // rows 2 and 3 moved there
        uint16_t b_class;
        uint8_t b_state;
        ZaduvoChainFound expect;
    };
    // Searched from (50, 50, 50) on behalf of row 4.
    const Case cases[] = {
        {"within 0.5", {50.3f, 50, 50}, {60, 60, 60}, kZaduvoChainLinkClass, 1, {true, 2}},
        {"the nearer", {50.4f, 50, 50}, {50, 50.2f, 50}, kZaduvoChainLinkClass, 1, {true, 3}},
        {"ties: the earlier", {50.2f, 50, 50}, {50, 50.2f, 50}, kZaduvoChainLinkClass, 1, {true, 2}},
        {"0.6: too far", {50.6f, 50, 50}, {60, 60, 60}, kZaduvoChainLinkClass, 1, {false, 2}},
        {"the hung object within 10", {70, 50, 50}, {50, 50, 59.9f}, kZaduvoChainHungClass, 1, {true, 3}},
        {"the hung object at 10", {70, 50, 50}, {50, 50, 60}, kZaduvoChainHungClass, 1, {false, 3}},
        {"a removed piece is passed over", {50.4f, 50, 50}, {50, 50.1f, 50}, kZaduvoChainLinkClass, 253, {true, 2}},
        {"not a chain class", {50.4f, 50, 50}, {50, 50.1f, 50}, 900, 1, {true, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChainRig r;
        // Removes every row first, so that only rows 2, 3 and 4 can be found and the rig's own
        // chain cannot win a case.
        for (uint64_t k = 1; k < r.ctx.table.size(); ++k) r.moby(k).state = moby_state::kRemoved;
        r.moby(2).state = 1;
        r.place(2, c.a[0], c.a[1], c.a[2]);
        r.moby(3).class_id = c.b_class;
        r.moby(3).state = c.b_state;
        r.place(3, c.b[0], c.b[1], c.b[2]);
        r.moby(4).state = 1;
        // The searching link sits exactly on the searched point. No case expects row 4, so the
        // search has to pass over its own row although its distance is 0.
        r.place(4, 50, 50, 50);
        const ZaduvoChainFound got = zaduvo_chain_link_find(r.ctx, 4, zclh::point(50, 50, 50, 1), false, 0);
        EXPECT_EQ(got.found, c.expect.found);
        // The index means nothing when the search fails. The rows written in the two failing cases
        // are there only to fill the field.
        if (c.expect.found) {
            EXPECT_EQ(got.index, c.expect.index);
        }
    }
}

TEST(ZaduvoChainLink, ALinkWithoutNeighboursCountsBothMisses) {
    ChainRig r;
    // With both rows set to -1 the placement tick searches by position. The nearest links are 1.3
    // away, beyond the 0.5 limit, so both searches fail and the link still goes on to state 1.
    r.word(4, zclp::kPrevious, -1);
    r.word(4, zclp::kNext, -1);
    r.step(kChainLinkRowU, 4);
    EXPECT_EQ(r.moby(4).state, 1);
    EXPECT_EQ(r.read(4, zclp::kPrevious), -1);
    EXPECT_EQ(r.read(4, zclp::kNext), -1);
    // The counter's text is spelled out here rather than taken from the constant, so rewording it
    // makes this test fail.
    EXPECT_EQ(r.counted("1181 chain link: no previous link (the game's debug print)"), 1u);
    EXPECT_EQ(r.counted("1181 chain link: no next link (the game's debug print)"), 1u);
    // Links 0.25 above and below: the earlier wins both searches.
    ChainRig s;
    s.word(4, zclp::kPrevious, -1);
    s.word(4, zclp::kNext, -1);
    // The three heights are exact in binary, so both distances are exactly 0.25 and the tie is
    // real. Row 3 wins it for being the lower row.
    s.place(3, 130, 120, 76.25f);
    s.place(4, 130, 120, 76.0f);
    s.place(5, 130, 120, 75.75f);
    s.step(kChainLinkRowU, 4);
    EXPECT_EQ(s.read(4, zclp::kPrevious), 3);
    EXPECT_EQ(s.read(4, zclp::kNext), 3) << "the earlier of two at 0.25";
    EXPECT_EQ(s.counted(kZaduvoChainNoPrevious), 0u);
}

// The aim as plainly written: the wrapped error of each angle, a fraction of
// it added, the result wrapped.
Ps2Vec chain_model_aim(const Ps2Vec& at, const Ps2Vec& rot, const Ps2Vec& p, Ps2Float k) {
    using formats::ps2_add;
    using formats::ps2_mul;
    using formats::ps2_sub;
    // The results are compared bit for bit, so the order of these operations matters. A rewrite
    // that is equal on paper can round differently and fail.
    const Ps2Float dx = ps2_sub(p.x, at.x), dy = ps2_sub(p.y, at.y), dz = ps2_sub(p.z, at.z);
    const Ps2Float flat = formats::ps2_sqrt(ps2_add(ps2_mul(dx, dx), ps2_mul(dy, dy)));
    const Ps2Float want_pitch = formats::ps2_neg(ps2_atan2(flat, dz));
    const Ps2Float want_heading = ps2_atan2(dx, dy);
    // Starting from the old rotation keeps x and w as they were, since only pitch and heading are
    // aimed.
    Ps2Vec out = rot;
    // The inner wrap makes the turn take the short way. From 3.1 toward -3.1 the raw difference is
    // -6.2, which wraps to about 0.083. With k = 1 the sum is 3.183, and the outer wrap brings it
    // back to -3.1.
    out.y = wrap_angle_pi(ps2_add(rot.y, ps2_mul(k, wrap_angle_pi(ps2_sub(want_pitch, rot.y)))));
    out.z = wrap_angle_pi(ps2_add(rot.z, ps2_mul(k, wrap_angle_pi(ps2_sub(want_heading, rot.z)))));
    return out;
}

TEST(ZaduvoChainLink, TheAimMatchesThePlainModelBitForBit) {
    // Link 4 hangs at (120, 120, 76.1), so the second point is straight above it, where the flat
    // distance is 0 and the heading has no direction. The last point is only just off that line.
    const std::array<float, 3> points[] = {{121, 120, 81.3f}, {120, 120, 80}, {119, 121, 79}, {100, 140, 90},
                                           {120.001f, 119.999f, 78.7f}};
    // The angles close to plus and minus pi drive both wraps.
    const std::array<float, 2> rotations[] = {{0, 0}, {-1.2f, 3.1f}, {0.4f, -3.1415927f}, {3.1f, 1.0f}};
    for (const float k : {0.1f, 0.5f, 1.0f})
        for (const auto& p : points)
            for (const auto& rot : rotations) {
                ChainRig r;
                r.moby(4).rotation = zclh::point(0.25f, rot[0], rot[1], 0);
                const Ps2Vec at = r.moby(4).position;
                // Taken before the call, because the aim overwrites the rotation the model starts
                // from.
                const Ps2Vec want =
                    chain_model_aim(at, r.moby(4).rotation, zclh::point(p[0], p[1], p[2], 1), zclh::w(k));
                zaduvo_chain_link_aim(r.ctx.table, 4, zclh::point(p[0], p[1], p[2], 1), zclh::w(k));
                EXPECT_EQ(r.moby(4).rotation.y.bits, want.y.bits) << p[0] << " " << p[2] << " " << rot[0] << " " << k;
                EXPECT_EQ(r.moby(4).rotation.z.bits, want.z.bits) << p[1] << " " << rot[1] << " " << k;
                EXPECT_EQ(r.moby(4).rotation.x.bits, zclh::w(0.25f).bits);
                EXPECT_EQ(r.moby(4).position, at);
            }
}

TEST(ZaduvoChainLink, HangingLinksKeepTheirSpacingAndTheEndLinksStayPut) {
    struct Case {
        const char* what;
        uint16_t hung_class;
    };
    // Either class under link 7 makes it an end link, so the hub row is turned into each in turn.
    for (const Case c : {Case{"over the hung object", kZaduvoChainHungClass},
                         Case{"over an anchor", kZaduvoChainAnchorClass}}) {
        SCOPED_TRACE(c.what);
        ChainRig r;
        r.moby(kChainHub).class_id = c.hung_class;
        r.moby(kChainHub).pvars.assign(zcap::kBlock, 0);
        // Moved 0.6 sideways, link 4 is about 1.432 from link 3, which is 0.132 more than the
        // spacing. The last check asks for a smaller error than that after the run.
        r.place(4, 120.6f, 120, 80.0f - 1.3f * 3.0f);  // pulled out of line
        // The first round places the links and the next two let them settle, so the positions kept
        // below are those of a working chain.
        for (int t = 0; t < 3; ++t)
            for (uint64_t k = 2; k <= 7; ++k) r.step(kChainLinkRowU, k);
        const Ps2Vec end_before = r.moby(7).position, above_before = r.moby(6).position;
        const Ps2Vec r6 = r.moby(6).rotation;
        for (int t = 0; t < 30; ++t) {
            ++r.frame;
            for (uint64_t k = 2; k <= 7; ++k) r.step(kChainLinkRowU, k);
        }
        EXPECT_EQ(r.moby(7).pvars[zclp::kEnd], 1);
        EXPECT_EQ(r.moby(7).position, end_before) << "the last link never moves";
        EXPECT_EQ(r.moby(6).position, above_before) << "the link above it only turns";
        EXPECT_EQ(r.moby(6).pvars[zclp::kEnd], 0);
        EXPECT_NE(r.moby(6).rotation, r6);
        const Ps2Vec p4 = r.moby(4).position, p3 = r.moby(3).position;
        const float gap = std::hypot(p4.x.to_host() - p3.x.to_host(), p4.y.to_host() - p3.y.to_host(),
                                     p4.z.to_host() - p3.z.to_host());
        EXPECT_LT(std::fabs(gap - 1.3f), std::hypot(0.6f, 1.3f) - 1.3f) << "pulled toward the spacing";
    }
}

TEST(ZaduvoChainLink, AReleaseWaitsForAWorkingTick) {
    ChainRig r;
    for (uint64_t k = 2; k <= 7; ++k) r.step(kChainLinkRowU, k);
    // Without always_active a link works on one tick in eight. From frame 8 the first frame whose
    // remainder is 5 is 13, and that is the only tick on which the release may be noticed.
    r.moby(4).always_active = 0;
    r.moby(4).spawn_id = 5;  // works when frame % 8 == 5
    // scene_state 1 is the request to let go. Tests, neighbours and the anchor all use it, and the
    // link answers by going to state 2.
    r.moby(4).scene_state = 1;
    r.frame = 8;
    std::vector<uint64_t> noticed;
    // Stops once the link leaves state 1. Sixteen ticks cover two turns of eight, so a link that
    // misses its first chance is recorded with a later frame.
    for (int t = 0; t < 16 && r.moby(4).state == 1; ++t) {
        r.step(kChainLinkRowU, 4);
        if (r.moby(4).state == 2) noticed.push_back(r.frame);
        ++r.frame;
    }
    EXPECT_EQ(noticed, (std::vector<uint64_t>{13}));
    EXPECT_EQ(pvar_read_u16(r.ctx.table, 4, zclp::kFall), 10u);
    EXPECT_EQ(r.moby(4).activation_distance, 255);
    // Active but beyond 32 of the camera: the same wait.
    ChainRig s;
    for (uint64_t k = 2; k <= 7; ++k) s.step(kChainLinkRowU, k);
    // About 113 from the link, far beyond 32, so even an always active link waits for its turn.
    s.ctx.view_position = zclh::point(200, 200, 80, 1);
    s.moby(4).spawn_id = 5;
    s.moby(4).scene_state = 1;
    // 9 leaves remainder 1, not 5, so the request must still be unanswered after this step.
    s.frame = 9;
    s.step(kChainLinkRowU, 4);
    EXPECT_EQ(s.moby(4).state, 1);
}

TEST(ZaduvoChainLink, AFallingLinkHangsUnderItsNeighbourThenPassesTheReleaseBothWays) {
    ChainRig r;
    for (uint64_t k = 2; k <= 7; ++k) r.step(kChainLinkRowU, k);
    r.moby(4).state = 2;
    pvar_write_u16(r.ctx.table, 4, zclp::kFall, 10);
    // Only link 4 is stepped from here on, so link 3 stays where it is put and serves as a fixed
    // point to hang from.
    r.place(3, 121, 120, 77.4f);
    r.step(kChainLinkRowU, 4);
    // 1.3 from link 3 along their difference, then 0.005444445 x 3 lower.
    const float dx = 120.0f - 121.0f, dz = (80.0f - 3.9f) - 77.4f;
    // The length is about 1.640, so link 4 is drawn in to x 120.207 and z 76.370, and the fall
    // then takes 0.0163 off the height, leaving 76.353.
    const float len = std::hypot(dx, dz);
    EXPECT_NEAR(r.moby(4).position.x.to_host(), 121.0f + dx * 1.3f / len, 1e-5f);
    EXPECT_NEAR(r.moby(4).position.z.to_host(), 77.4f + dz * 1.3f / len - 0.005444445f * 3.0f, 1e-5f);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, 4, zclp::kFall), 9u);
    // The count stands at 9, so nine more steps bring it to 0. By then the link is in state 3 and
    // has asked both neighbours to let go.
    for (int t = 0; t < 9; ++t) r.step(kChainLinkRowU, 4);
    EXPECT_EQ(r.moby(4).state, 3);
    EXPECT_EQ(r.moby(3).scene_state, 1);
    EXPECT_EQ(r.moby(5).scene_state, 1);
    EXPECT_EQ(r.moby(5).activation_distance, 255);
    // State 3 lasts until the next step, which removes the link.
    r.step(kChainLinkRowU, 4);
    EXPECT_TRUE(r.gone(4)) << "exploded";
}

void chain_anchor_idle(ChainRig& r) {
    // Advanced before the step, so the anchor sees a new frame each time and r.frame still names
    // the frame just run.
    ++r.frame;
    r.step(kChainAnchorRowU, kChainAnchor);
}

TEST(ZaduvoChainAnchor, ItHumsAndAHitThatKillsItReleasesItsFirstLinkAtOnce) {
    ChainRig r;
    // The placement tick sets the voice to -1, meaning no hum is playing. The zeroed block would
    // otherwise read as voice 0, which counts as a valid one.
    r.step(kChainAnchorRowU, kChainAnchor);
    ASSERT_EQ(r.moby(kChainAnchor).state, 1);
    EXPECT_EQ(r.read(kChainAnchor, zcap::kVoice), -1);
    r.frame = 3;  // not (row - 1) mod 8
    r.step(kChainAnchorRowU, kChainAnchor);
    EXPECT_EQ(r.read(kChainAnchor, zcap::kVoice), -1);
    // The anchor is in row 1, so its turn comes when the frame divides by 8. Frame 8 is the first
    // such frame after placement, and the hum starts there.
    r.frame = 8;
    r.step(kChainAnchorRowU, kChainAnchor);
    const int32_t voice = r.read(kChainAnchor, zcap::kVoice);
    EXPECT_GE(voice, 0);
    // An assertion rather than an expectation, because back() on an empty vector is undefined.
    ASSERT_FALSE(r.game().moby_events.empty());
    EXPECT_EQ(r.game().moby_events.back().sound, 1);
    EXPECT_EQ(r.game().moby_events.back().kind, 4u);

    r.hit(kChainAnchor, 0.5f, false);
    r.frame = 9;
    r.step(kChainAnchorRowU, kChainAnchor);
    EXPECT_EQ(r.moby(kChainAnchor).state, 1) << "wounded only";
    EXPECT_LT(zclh::pvar_f32(r.ctx.table, kChainAnchor, zcap::kHealth), 2.0f);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kChainAnchor, zcap::kStagger), 60u);
    for (int t = 0; t < 70; ++t) chain_anchor_idle(r);  // the hit's cool-down runs out
    // This hit must come after the 70 idle ticks, as the cool-down of the first one has to be over
    // for it to count.
    r.hit(kChainAnchor, 50.0f, false);
    r.step(kChainAnchorRowU, kChainAnchor);
    // A killing hit goes straight to state 3, without the ten ticks in state 2 that an outside
    // release takes.
    EXPECT_EQ(r.moby(kChainAnchor).state, 3);
    EXPECT_EQ(r.moby(2).scene_state, 1) << "released on the same tick";
    // Reads exactly 0, not the negative remainder of a 50 point hit on less than 2 of health.
    EXPECT_FLOAT_EQ(zclh::pvar_f32(r.ctx.table, kChainAnchor, zcap::kHealth), 0.0f);
    r.step(kChainAnchorRowU, kChainAnchor);
    EXPECT_TRUE(r.gone(kChainAnchor));
}

// The armour byte of the hit record decides the reaction: a light anchor's
// reaction to any hit zeroes its health, so even a light hit destroys it.
TEST(ZaduvoChainAnchor, ALightAnchorFallsToALightHit) {
    struct Case {
        uint8_t armour;
        uint8_t state;
    };
    // The same hit of 0.5 is used for both. With armour 0 the anchor goes to state 3 and releases
    // link 2, with armour 3 it stays in state 1 and the link is left alone.
    for (const Case c : {Case{0, 3}, Case{3, 1}}) {
        ChainRig r;
        r.moby(kChainAnchor).pvars[zcap::kHit + 8] = c.armour;
        r.step(kChainAnchorRowU, kChainAnchor);
        r.hit(kChainAnchor, 0.5f, false);
        r.step(kChainAnchorRowU, kChainAnchor);
        EXPECT_EQ(r.moby(kChainAnchor).state, c.state) << int(c.armour);
        EXPECT_EQ(r.moby(2).scene_state, c.state == 3 ? 1 : 0) << int(c.armour);
    }
}

TEST(ZaduvoChainAnchor, ReleasedFromOutsideItStopsItsHumAndLetsGoTenTicksLater) {
    ChainRig r;
    r.step(kChainAnchorRowU, kChainAnchor);
    // Frame 0 also divides by 8, so the hum starts on this step and there is a voice to stop
    // later.
    r.frame = 0;
    r.step(kChainAnchorRowU, kChainAnchor);
    const int32_t voice = r.read(kChainAnchor, zcap::kVoice);
    ASSERT_GE(voice, 0);
    r.moby(kChainAnchor).scene_state = 1;
    r.frame = 1;
    r.step(kChainAnchorRowU, kChainAnchor);
    EXPECT_EQ(r.moby(kChainAnchor).state, 2);
    EXPECT_EQ(r.read(kChainAnchor, zcap::kVoice), -1);
    ASSERT_EQ(r.CreatureRig::run.sound.releases.size(), 1u);
    // The voice is released together with the row that owns it, and the anchor's own field goes
    // back to -1.
    EXPECT_EQ(r.CreatureRig::run.sound.releases[0], (std::pair<uint32_t, uint32_t>{uint32_t(voice), uint32_t(kChainAnchor)}));
    int ticks = 0;
    // The frame stays at 1 through the loop, so the ten ticks are counted in steps and not worked
    // out from the frame number. The limit of 30 ends the loop if the release never comes.
    while (r.moby(2).scene_state == 0 && ticks < 30) {
        r.step(kChainAnchorRowU, kChainAnchor);
        ++ticks;
    }
    EXPECT_EQ(ticks, 10);
    EXPECT_EQ(r.moby(kChainAnchor).state, 3);
}

TEST(ZaduvoChainLink, PiecesBrokenOnAnEarlierVisitAreRemovedAtPlacement) {
    struct Case {
        const char* what;
        // The level byte is the index plus 57: 3 names byte 60 and -57 names byte 0. By that sum
        // -1 would name byte 56, which the first case sets to show that -1 means no index at all.
        int32_t removal;
        int64_t byte;  // set before placement; -1 none
        bool gone;
    };
    const Case cases[] = {
        {"no removal index", -1, 56, false},
        {"its byte set", 3, 60, true},
        {"another byte set", 3, 61, false},
        {"the lowest index names byte 0", -57, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChainRig r;
        if (c.byte >= 0) r.game().level_bytes[uint64_t(c.byte)] = 1;
        // The link keeps the index in a signed byte and the anchor in 16 signed bits, so each is
        // narrowed to its own width before it is stored.
        r.moby(4).pvars[zclp::kRemoval] = uint8_t(int8_t(c.removal));
        pvar_write_u16(r.ctx.table, kChainAnchor, zcap::kRemoval, uint16_t(int16_t(c.removal)));
        r.step(kChainLinkRowU, 4);
        r.step(kChainAnchorRowU, kChainAnchor);
        EXPECT_EQ(r.gone(4), c.gone);
        EXPECT_EQ(r.gone(kChainAnchor), c.gone);
    }
}

TEST(ZaduvoChainLink, ANextIndexOutsideTheTableMakesAnEndLink) {
    for (const int32_t next : {999, -5}) {
        ChainRig r;
        for (uint64_t k = 2; k <= 7; ++k) r.step(kChainLinkRowU, k);
        // Changed only after all links are placed, so the bad index meets a working link. 999 lies
        // past the 16 rows and -5 below them, and either must be handled before it is used as a
        // row.
        r.word(5, zclp::kNext, next);
        const Ps2Vec at = r.moby(5).position;
        r.step(kChainLinkRowU, 5);
        EXPECT_EQ(r.moby(5).pvars[zclp::kEnd], 1) << next;
        EXPECT_EQ(r.moby(5).position, at) << next;
    }
}

TEST(ZaduvoChainLink, ShortBlocksDoNothing) {
    ChainRig r;
    // With a block too short for its fields the routine must leave the whole record alone, even
    // while a release and a heavy hit are waiting.
    r.moby(4).pvars.resize(111);
    r.moby(kChainAnchor).pvars.resize(127);
    r.moby(kChainAnchor).scene_state = 1;
    r.hit(kChainAnchor, 50.0f, false);
    // Copied after the shortening, the release and the hit, so the comparison shows only what the
    // two steps change.
    const MobyRecord link = r.moby(4), anchor = r.moby(kChainAnchor);
    r.step(kChainLinkRowU, 4);
    r.step(kChainAnchorRowU, kChainAnchor);
    EXPECT_EQ(r.moby(4), link);
    EXPECT_EQ(r.moby(kChainAnchor), anchor);
}

// Feeds in every record of the table, then the shared level state. Events and named counters go in
// only as numbers of entries, so a change in their contents alone does not show. Adding, dropping
// or reordering a field changes every pinned value.
void chain_digest(Digest& d, const std::unique_ptr<ChainRig>& r) {
    for (const MobyRecord& m : r->ctx.table.records)
        d.add(m.state, m.scene_state, m.position, m.rotation, m.activation_distance, m.colour, m.pvars);
    d.add(r->ctx.game.level_bytes, r->ctx.seed, uint64_t(r->ctx.game.moby_events.size()));
    d.add(r->ctx.game.named_counters.size());
}

// The name has to match the one given to matches_golden, and 900 is the number of ticks that test
// runs.
const test::GoldenDigests kChainGoldens[] = {
    {"ZaduvoChainAndPlatformReleased", 900, 0x4bfd7fa24ea54571,
     {0x0ecb0efb40a20ba3, 0x7966ce2de501dd94, 0x75a87952dbbd0415, 0x5990d8039107bafa, 0x6beeeea2df526dea,
      0xc0885587a04c819e, 0x7c1cbf00ec2cec77, 0x60361be8ac1577db, 0xda913b4ae9136cb9, 0xae613eb9e8db4ede,
      0xc566b0a38c55a8df, 0x8ca76fc3cc3dc55b, 0xc2c2b841030a05af, 0x04270fc2f30f00b2, 0xb9f476ff34e5449e,
      0x1d382b6c78c00914}},
};

TEST(ZaduvoChainHeadless, AChainOverAPlatformReleasedFromItsAnchorRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<ChainRig>(); };
    const auto tick = [](std::unique_ptr<ChainRig>& r, uint64_t t) {
        // Asked for before the tick runs, so the anchor sees it on this same tick. The 150 ticks
        // before it pin the hanging chain, the rest the fall.
        if (t == 150) r->moby(kChainAnchor).scene_state = 1;
        r->tick_all();
    };
    const auto digests = test::run_headless(build, tick, chain_digest, 900);
    // The second run builds a new rig, so any state kept outside the rig would show as a
    // difference.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, chain_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kChainGoldens, "ZaduvoChainAndPlatformReleased", digests));
    // Guards against a run that stops changing early, which could still repeat exactly.
    EXPECT_GT(test::distinct_digests(digests), 500u);
    // run_headless gives back only digests, so the end state is checked on a third run with the
    // same ticks.
    auto r = build();
    for (uint64_t t = 0; t < 900; ++t) tick(r, t);
    // Rows 1 to 8 are the anchor, the six links and the hub, so the release has to travel the
    // whole length of the chain.
    for (uint64_t k = 1; k <= kChainHub; ++k) EXPECT_TRUE(r->gone(k)) << k;
    EXPECT_EQ(r->ctx.game.level_bytes[kZaduvoPlatformBrokenByte], 1);
    EXPECT_EQ(r->ctx.game.level_bytes[kZaduvoPlatformRemovalBase + 9], 1);
}

}  // namespace
}  // namespace qz::game
