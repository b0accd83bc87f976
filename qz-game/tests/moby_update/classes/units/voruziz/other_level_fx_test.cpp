// The effect hooks kept with the level-14 units for other levels' units: the
// force-field beams (one set per linked pair, the guards on members and
// groups), the searchlight's two-layer beam (its widths and colours against
// a plain model, none without a frame) and the fighters' contrails (the
// segments and their colours against a plain model, the count held to the
// ring's 16, the guards), through the dispatcher as the effect pass calls
// them.
#include "qz-game/src/moby_update/classes/units/voruziz/other_level_fx.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/ship_fighter.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/force_field.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

// Record numbers handed to the dispatcher, which chooses the effect hook by record while the row
// says which moby is calling. 587 and 589 are both contrail records, one for each fighter class
// used below.
constexpr uint16_t kOlfBeamsRecord = 76, kOlfSearchlightRecord = 91, kOlfTrailsRecord = 587, kOlfFleetTrails = 589;
constexpr uint8_t kOlfGroup = 3;

// Overwrites four bytes in place and grows nothing, so pvars must already reach at + 4. That is
// why the rigs assign the block before they write fields.
void olf_put_f(MobyRecord& m, size_t at, float v) {
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    std::memcpy(m.pvars.data() + at, &bits, 4);
}
void olf_put_i(MobyRecord& m, size_t at, int32_t v) { std::memcpy(m.pvars.data() + at, &v, 4); }
Ps2Vec olf_at(float x, float y, float z) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(1.0f)};
}
// Packs red into the low byte and alpha into the high one without masking, so a channel above 255
// would spill into its neighbour. The beam colour (32, 32, 208, 96) becomes 0x60D02020.
uint32_t olf_rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

// Checks a batch that exists, even one with no quads. Passing 0 for prims means "a batch, but
// empty", which the tests keep apart from "no batch", checked with has_value() instead.
void olf_expect_batch(const FxBatch& b, size_t prims, const char* what) {
    ASSERT_TRUE(b.has_value()) << what;
    EXPECT_EQ(b->texture, 19u) << what;
    EXPECT_EQ(b->flag_a, 1) << what;
    EXPECT_EQ(b->flag_b, 0) << what;
    EXPECT_EQ(b->prims.size(), prims) << what;
}

// ---- Force-field beams ------------------------------------------------------

// Emitters (class 552, 16-byte blocks) in rows 1..4 of group 3: 1 and 2
// linked to each other (2 stands 1.5 higher), 3 linked to none, 4 linked
// past the table; row 5 an emitter of group 3 with a short block, row 6 a
// moby of another class linked to 1.
struct OlfBeamsRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(8, 0);
    OlfBeamsRig() {
        // Entry 0 is a filler so that spots can be indexed by the row number itself.
        const float spots[][3] = {{0, 0, 0}, {10, 20, 3}, {14, 17, 4.5f}, {30, 30, 3}, {40, 40, 3}, {50, 50, 3},
                                  {60, 60, 3}};
        for (uint64_t r = 1; r <= 6; ++r) {
            MobyRecord& m = level.table.records[r];
            m.class_id = r == 6 ? 551 : kVazidaFieldEmitterClass;
            m.group = kOlfGroup;
            // Row 5 gets 15 bytes, one short of the 16-byte block, to sit just below the size
            // guard.
            m.pvars.assign(r == 5 ? 15 : 16, 0);
            m.position = olf_at(spots[r][0], spots[r][1], spots[r][2]);
        }
        // A link holds the target row plus one, with 0 for none: 3 in row 1 names row 2, and 2 in
        // row 2 names row 1. Row 4's value, the table size plus one, therefore names the first row
        // past the end.
        link(1, 3);
        link(2, 2);
        link(4, int32_t(level.table.size()) + 1);
        link(6, 2);
        // Gives lists 0 to 4 but fills list 3 alone, which leaves group 4 present but not in use
        // and group 5 past the lists. The missing-group test depends on both.
        level.game.groups.groups.resize(5);
        level.game.groups.groups[kOlfGroup] = std::vector<uint16_t>{1, 2, 3, 4, 5, 6};
    }
    void link(uint64_t r, int32_t v) { olf_put_i(level.table.records[r], 0, v); }
    // The row passed here supplies the group whose members are drawn; the beams need not start at
    // that row.
    FxBatch draw(uint64_t row = 1) { return unit_fx_hooks_b2(level.table, level.game, kOlfBeamsRecord, row); }
};

// The four beams from m to p as written: heights (m.z + 0.25) + k 0.666,
// 0.05 either side, the far end raised by the height difference.
std::vector<FxPrim> olf_beams_model(const std::array<float, 3>& m, const std::array<float, 3>& p) {
    std::vector<FxPrim> out;
    for (int k = 0; k < 4; ++k) {
        // The quads are compared for exact equality, so the float operations must keep this order.
        // With m at height 3 the four beams lie at about 3.25, 3.916, 4.582 and 5.248.
        const float h = (m[2] + 0.25f) + float(k) * 0.666f;
        // The far end is rebuilt as m plus the difference instead of taken from p, since the
        // rounding of that sum has to match as well.
        const float dx = p[0] - m[0], dy = p[1] - m[1], dz = p[2] - m[2];
        FxPrim q;
        // Corners run near low, near high, far low, far high.
        q.corners = {{{m[0], m[1], h - 0.05f}, {m[0], m[1], h + 0.05f}, {m[0] + dx, m[1] + dy, (h + dz) - 0.05f},
                      {m[0] + dx, m[1] + dy, (h + dz) + 0.05f}}};
        q.uv = {{{0.5f, 0}, {0.5f, 1}, {0.5f, 0}, {0.5f, 1}}};
        const uint32_t c = olf_rgba(32, 32, 208, 96);
        q.colours = {c, c, c, c};
        out.push_back(q);
    }
    return out;
}

// Rows 1 and 2 link to each other, yet four quads are expected and not eight: a pair already drawn
// from one member is not drawn again from the other. Rows 3 to 6, also in the list, add nothing.
TEST(VazidaBeamsHook, ALinkedPairGivesOneSetOfFourBeamsFollowingItsHeights) {
    OlfBeamsRig r;
    const FxBatch b = r.draw();
    olf_expect_batch(b, 4, "only the pair 1-2");
    EXPECT_EQ(b->prims, olf_beams_model({10, 20, 3}, {14, 17, 4.5f}));
    // The upper far corner of the top beam: 3 + 0.25 + 1.998 + 1.5 + 0.05 = 6.798, where 1.5 is
    // how much higher row 2 stands.
    EXPECT_NEAR(b->prims[3].corners[3][2], 3.0f + 0.25f + 3 * 0.666f + 1.5f + 0.05f, 1e-5f);
    // The pair comes out the same from whichever member the list meets first.
    r.level.game.groups.groups[kOlfGroup] = std::vector<uint16_t>{2, 1, 3};
    const FxBatch back = r.draw();
    olf_expect_batch(back, 4, "2 first");
    // The corners now start at row 2. Its lowest beam is at 4.5 + 0.25 = 4.75 there and at 4.75 -
    // 1.5 = 3.25 by row 1, the same line as before with its ends exchanged.
    EXPECT_EQ(back->prims, olf_beams_model({14, 17, 4.5f}, {10, 20, 3}));
    // A member named with the top bit set is its low 15 bits.
    r.level.game.groups.groups[kOlfGroup] = std::vector<uint16_t>{uint16_t(0x8000 | 1), 40000, 0xFFFF};
    // 40000 and 0xFFFF lose their top bit too and become 7232 and 32767, rows past the table that
    // are skipped. Row 2 is not listed here, but row 1's link still reaches it.
    const FxBatch high = r.draw();
    olf_expect_batch(high, 4, "0x8001");
    EXPECT_EQ(high->prims, olf_beams_model({10, 20, 3}, {14, 17, 4.5f}));
}

TEST(VazidaBeamsHook, MembersWithoutAPartnerOrOfAnotherClassOrShortDrawNothing) {
    struct Case {
        const char* what;
        std::vector<uint16_t> members;
        size_t prims;
    };
    const Case cases[] = {
        {"link 0", {3}, 0},
        {"a link past the table", {4}, 0},
        {"a short block", {5}, 0},
        {"another class linked to 1", {6}, 0},
        {"rows past the table", {200, 0x7FFF}, 0},
        {"an empty group", {}, 0},
        {"a lone member linked to one outside the group", {1}, 4},
    };
    // The calling row stays 1 in every case, and just the member list changes. The result is an
    // existing batch even when nothing is drawn, because the group itself is in use.
    for (const Case& c : cases) {
        OlfBeamsRig r;
        r.level.game.groups.groups[kOlfGroup] = c.members;
        olf_expect_batch(r.draw(), c.prims, c.what);
    }
    // A link to the row just inside the table is drawn; just past is not.
    OlfBeamsRig edge;
    // As links are one-based, last + 1 names the last row and last + 2 names the first row past
    // the end. An off-by-one in the bound would flip one of the two counts.
    const int32_t last = int32_t(edge.level.table.size()) - 1;
    for (const int32_t link : {last + 1, last + 2}) {
        edge.link(3, link);
        edge.level.game.groups.groups[kOlfGroup] = std::vector<uint16_t>{3};
        olf_expect_batch(edge.draw(), link == last + 1 ? 4u : 0u, "edge");
    }
}

TEST(VazidaBeamsHook, NoneForARowPastTheTableOrAMissingGroup) {
    OlfBeamsRig r;
    // The table size used as a row is the first one out of range.
    EXPECT_FALSE(r.draw(r.level.table.size()).has_value());
    r.level.table.records[1].group = 5;
    EXPECT_FALSE(r.draw().has_value()) << "past the group lists";
    r.level.table.records[1].group = 4;
    EXPECT_FALSE(r.draw().has_value()) << "a group not in use";
    // Giving group 4 a list, though an empty one, is enough to turn "no batch" into a batch of
    // zero quads.
    r.level.game.groups.groups[4] = std::vector<uint16_t>{};
    olf_expect_batch(r.draw(), 0, "in use and empty");
}

// ---- Searchlight beam -------------------------------------------------------

struct OlfFrameRows {
    // r0 is the direction across the beam, r2 the direction along it and o its origin. r1 takes no
    // part in the beam, and its values are non-zero so that mixing it in would move the corners
    // and fail the comparison.
    std::array<float, 3> r0{0.6f, 0.8f, 0.0f}, r1{0.3f, -0.2f, 0.9f}, r2{-0.8f, 0.6f, 0.1f}, o{5.5f, -7.25f, 12.0f};
};

MobyTransform olf_transform(const OlfFrameRows& f) {
    MobyTransform m{};
    const std::array<float, 3>* rows[] = {&f.r0, &f.r1, &f.r2, &f.o};
    // Each row takes four elements: the axes start at 0, 4 and 8, and the origin fills 12 to 14.
    // The fourth element of a row stays 0 except for the origin's, set to 1 below.
    for (size_t r = 0; r < 4; ++r)
        for (size_t c = 0; c < 3; ++c) m[4 * r + c] = Ps2Float::from_host((*rows[r])[c]);
    m[15] = Ps2Float::from_host(1.0f);
    return m;
}

// The colour of step k as written: v = 112 - (k 0.1) 48, alpha = 64 - (k
// 0.1) 64, truncated.
uint32_t olf_beam_colour_model(int k) {
    const float s = float(k) * 0.1f;
    // The conversion to int cuts the fraction off and does not round. Step 3 gives 112 - 14.4 =
    // 97.6, so 97, and 64 - 19.2 = 44.8, so 44.
    const int v = int(112.0f - s * 48.0f), a = int(64.0f - s * 64.0f);
    return olf_rgba(uint32_t(v), uint32_t(v), 128, uint32_t(a));
}

// w is the signed offset across the beam and d the distance along it from the origin.
std::array<float, 3> olf_beam_point_model(const OlfFrameRows& f, float w, float d) {
    std::array<float, 3> p{};
    for (size_t c = 0; c < 3; ++c) p[c] = f.o[c] + w * f.r0[c] + 0.0f * f.r1[c] + d * f.r2[c];
    return p;
}

TEST(RoriveBeamHook, TwentyQuadsOfTwoLayersAgainstThePlainModel) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 0);
    const OlfFrameRows rows;
    level.game.deferred.transforms[3] = olf_transform(rows);
    // Frames are keyed by row. A second row's frame is present here, and the batch must still hold
    // row 3's 20 quads and no more.
    level.game.deferred.transforms[4] = olf_transform(OlfFrameRows{});
    const FxBatch b = unit_fx_hooks_b2(level.table, level.game, kOlfSearchlightRecord, 3);
    olf_expect_batch(b, 20, "the beam");
    for (int i = 0; i < 10; ++i) {
        struct Layer {
            float gain, base, length;
        };
        // The half-width grows from base by gain / 10 per step, and each step covers length units.
        // The outer layer comes first and the inner, narrower but longer one second.
        for (const Layer& l : {Layer{8.0f, 0.8f, 10.0f}, Layer{6.0f, 0.4f, 12.0f}}) {
            const float w0 = (float(i) * 0.1f) * l.gain + l.base, w1 = (float(i + 1) * 0.1f) * l.gain + l.base;
            const float d0 = l.length * float(i), d1 = l.length * float(i) + l.length;
            FxPrim want;
            // Corners go near and far on the +w side, then near and far on the -w side. The
            // texture's second coordinate is 1 on the first side and 0 on the other.
            want.corners = {olf_beam_point_model(rows, w0, d0), olf_beam_point_model(rows, w1, d1),
                            olf_beam_point_model(rows, -w0, d0), olf_beam_point_model(rows, -w1, d1)};
            want.uv = {{{0.5f, 1}, {0.5f, 1}, {0.5f, 0}, {0.5f, 0}}};
            // Step i's far edge takes the colour of step i + 1, so neighbouring quads meet in the
            // same colour and the fade shows no seams.
            const uint32_t near = olf_beam_colour_model(i), far = olf_beam_colour_model(i + 1);
            want.colours = {near, far, near, far};
            // The layers alternate in the batch: the outer quad of step i is at 2i and the inner
            // one at 2i + 1. The length of 12 serves to tell the inner layer.
            const size_t at = size_t(2 * i) + (l.length == 12.0f ? 1 : 0);
            EXPECT_EQ(b->prims[at], want) << "step " << i << " layer " << at % 2;
        }
    }
    // The figures: 0.8 and 8.8 either side over 100 (outer), 0.4 and 6.4
    // over 120 (inner), fading out to a transparent far edge.
    EXPECT_NEAR(b->prims[0].corners[0][0], 5.5f + 0.8f * 0.6f, 1e-5f);
    // Quad 18 is the outer layer of step 9, and its corner 3 is the far one on the -w side: -7.25
    // - 7.04 + 60 = 45.71.
    EXPECT_NEAR(b->prims[18].corners[3][1], -7.25f - 8.8f * 0.8f + 100.0f * 0.6f, 1e-3f);
    EXPECT_NEAR(b->prims[19].corners[3][1], -7.25f - 6.4f * 0.8f + 120.0f * 0.6f, 1e-3f);
    EXPECT_EQ(b->prims[0].colours[0], olf_rgba(112, 112, 128, 64));
    EXPECT_EQ(b->prims[18].colours[1], olf_rgba(64, 64, 128, 0));
    EXPECT_EQ(b->prims[19].colours[3], olf_rgba(64, 64, 128, 0));
    EXPECT_EQ(b->prims[10].colours[0], olf_rgba(88, 88, 128, 32)) << "step 5";
    EXPECT_EQ(b->prims[6].colours[0], olf_rgba(97, 97, 128, 44)) << "step 3";
    // Quad 7 belongs to step 3, but colours[1] is its far edge and so shows step 4: 92.8 is cut to
    // 92 and 38.4 to 38.
    EXPECT_EQ(b->prims[7].colours[1], olf_rgba(92, 92, 128, 38)) << "step 4";
}

TEST(RoriveBeamHook, NoneWithoutAFrameForTheRow) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 0);
    EXPECT_FALSE(unit_fx_hooks_b2(level.table, level.game, kOlfSearchlightRecord, 3).has_value()) << "no frames";
    // A frame under row 2 must not serve row 3.
    level.game.deferred.transforms[2] = olf_transform(OlfFrameRows{});
    EXPECT_FALSE(unit_fx_hooks_b2(level.table, level.game, kOlfSearchlightRecord, 3).has_value()) << "another row's";
    // A frame is stored under the out-of-range row itself, so the refusal has to come from the row
    // check and not from a failed frame lookup. The hook is called directly here.
    level.game.deferred.transforms[level.table.size()] = olf_transform(OlfFrameRows{});
    EXPECT_FALSE(rorive_beam_fx_hook(level.table, level.game, level.table.size()).has_value()) << "past the table";
}

// ---- Fighter contrails ------------------------------------------------------

namespace olf_sp = ship_fighter_pvar;

// Fighters of class 1319 (720-byte blocks, visible) in rows 1..3 of group
// 3: ring A's slot s at (s, 100 + s, 10 + 0.5 s), ring B's at (-s, -100 - s,
// 20 - 0.5 s); head 5 (row 1), 12 (row 2), 0 (row 3); row 1 the calling
// unit with tick phase 6.
struct OlfTrailsRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(8, 0);
    OlfTrailsRig() {
        // Indexed by row, with an unused entry for row 0.
        const int32_t heads[] = {0, 5, 12, 0};
        for (uint64_t r = 1; r <= 3; ++r) {
            MobyRecord& m = level.table.records[r];
            m.class_id = kShipFighterClass;
            m.group = kOlfGroup;
            m.always_active = 1;
            m.pvars.assign(olf_sp::kBlock, 0);
            for (int s = 0; s < 16; ++s) {
                // Each row's points are shifted by an eighth of its number, so one fighter's
                // points cannot pass for another's. Eighths are exact in binary, which lets later
                // checks compare coordinates with plain equality: row 1's slot 4 has x = 4.125.
                const float fs = float(s) + float(r) * 0.125f;
                for (const auto& [base, sign, z] : {std::tuple{olf_sp::kRingA, 1.0f, 10.0f}, std::tuple{olf_sp::kRingB, -1.0f, 20.0f}}) {
                    olf_put_f(m, base + 16 * s, sign * fs);
                    olf_put_f(m, base + 16 * s + 4, sign * (100.0f + fs));
                    olf_put_f(m, base + 16 * s + 8, z + sign * 0.5f * fs);
                    // The slot's fourth word is no coordinate. A conspicuous 777 would stand out
                    // if it were read as one.
                    olf_put_f(m, base + 16 * s + 12, 777.0f);
                }
            }
            // With no samples a fighter adds no quads, so a test gives counts just to the fighters
            // it wants drawn.
            olf_put_i(m, olf_sp::kSamples, 0);
            olf_put_i(m, olf_sp::kRingIndex, heads[r]);
        }
        olf_put_i(level.table.records[1], olf_sp::kHookFrame, 6);
        // Lists 0 to 3 exist, which makes group 4 the first one past them.
        level.game.groups.groups.resize(4);
        level.game.groups.groups[kOlfGroup] = std::vector<uint16_t>{1, 2, 3};
    }
    void count(uint64_t r, int32_t n) { olf_put_i(level.table.records[r], olf_sp::kSamples, n); }
    FxBatch draw(uint64_t row = 1, uint16_t record = kOlfTrailsRecord) {
        return unit_fx_hooks_b2(level.table, level.game, record, row);
    }
};

// The quads of one fighter as written: for each kept segment h the two
// rings' older point (head - h - 1) and newer point (head - h), colours at
// t = min((h + 1) / c + e, 1) and min(h / c + e, 1).
std::vector<FxPrim> olf_trails_model(const MobyRecord& m, int32_t count, float c, float e) {
    std::vector<FxPrim> out;
    int32_t head = 0;
    std::memcpy(&head, m.pvars.data() + olf_sp::kRingIndex, 4);
    const auto point = [&m](uint64_t base, int32_t slot) {
        std::array<float, 3> p{};
        // Masking with 15 wraps slots below zero round the ring: with head 5, segment 5's older
        // point is slot -1, which becomes 15. Twelve of the slot's sixteen bytes are copied,
        // leaving out the fourth word.
        std::memcpy(p.data(), m.pvars.data() + base + 16 * uint64_t(slot & 15), 12);
        return p;
    };
    for (int32_t h = 0; h < count; ++h) {
        // Age runs from 0 at the head towards 1 at the tail. With c = 5 and e = 0.05, segment 4
        // has 5/5 + 0.05 = 1.05 at its older end, held to 1, and 0.85 at its newer end.
        float t_old = float(h + 1) / c + e, t_new = float(h) / c + e;
        if (t_old > 1.0f) t_old = 1.0f;
        if (t_new > 1.0f) t_new = 1.0f;
        // The blend goes through the game's own rgba_lerp_ps2, so this model checks the end
        // colours and the parameter, not the blending arithmetic.
        const uint32_t co = rgba_lerp_ps2(Ps2Float::from_host(t_old), olf_rgba(40, 170, 40, 140), olf_rgba(70, 70, 20, 0));
        const uint32_t cn = rgba_lerp_ps2(Ps2Float::from_host(t_new), olf_rgba(40, 170, 40, 140), olf_rgba(70, 70, 20, 0));
        // Ring A's quad comes before ring B's within each segment, which puts segment h at quads
        // 2h and 2h + 1.
        for (const uint64_t base : {olf_sp::kRingA, olf_sp::kRingB}) {
            const auto a = point(base, head - h - 1), b = point(base, head - h);
            FxPrim q;
            q.corners = {{{a[0], a[1], a[2] + 0.25f}, {a[0], a[1], a[2] - 0.25f}, {b[0], b[1], b[2] + 0.25f},
                          {b[0], b[1], b[2] - 0.25f}}};
            q.uv = {{{0, 0.5f}, {1, 0.5f}, {0, 0.5f}, {1, 0.5f}}};
            q.colours = {co, co, cn, cn};
            out.push_back(q);
        }
    }
    return out;
}

// The whole quad list is compared in order, so the parts must be given in the order the group
// lists its fighters.
std::vector<FxPrim> olf_joined(std::initializer_list<std::vector<FxPrim>> parts) {
    std::vector<FxPrim> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(ShipFighterTrailsHook, EachVisibleFighterOfTheGroupAgainstThePlainModel) {
    struct Case {
        const char* what;
        uint8_t long_trails;
        int32_t phase;
        // c is the number of segments over which the colour fades, 16 for long trails and 5 for
        // short. For e, phase 6 gives 5 & 3 = 1 and phase 0 gives -1 & 3 = 3. The lowest phase
        // wraps on subtraction to the highest int32, whose low two bits are also 3.
        float c, e;
    };
    // e = ((phase - 1) & 3) / (4 c).
    const Case cases[] = {{"long, phase 6", 1, 6, 16.0f, 1.0f / 64.0f},
                          {"short, phase 6", 0, 6, 5.0f, 1.0f / 20.0f},
                          {"long, phase 0", 1, 0, 16.0f, 3.0f / 64.0f},
                          {"short, phase 1", 0, 1, 5.0f, 0.0f},
                          {"long, the lowest phase", 1, std::numeric_limits<int32_t>::min(), 16.0f, 3.0f / 64.0f}};
    for (const Case& c : cases) {
        OlfTrailsRig r;
        r.level.game.trail_length_switch = c.long_trails;
        olf_put_i(r.level.table.records[1], olf_sp::kHookFrame, c.phase);
        olf_put_i(r.level.table.records[2], olf_sp::kHookFrame, 3);  // another fighter's phase is not read
        r.count(1, 5);
        r.count(2, 16);
        r.count(3, 0);
        const FxBatch b = r.draw();
        // Two quads per segment, 5 segments for row 1 and 16 for row 2, none for row 3. The short
        // setting does not cut the count: segments beyond the fade are still emitted, held at t =
        // 1 with alpha 0.
        olf_expect_batch(b, 2 * (5 + 16), c.what);
        const auto& t = r.level.table.records;
        EXPECT_EQ(b->prims, olf_joined({olf_trails_model(t[1], 5, c.c, c.e), olf_trails_model(t[2], 16, c.c, c.e)}))
            << c.what;
    }
}

TEST(ShipFighterTrailsHook, TheLastLongSegmentJoinsTheNewestPointToTheOldest) {
    OlfTrailsRig r;
    r.level.game.trail_length_switch = 1;
    r.count(1, 16);
    r.level.game.groups.groups[kOlfGroup] = std::vector<uint16_t>{1};
    const FxBatch b = r.draw();
    olf_expect_batch(b, 32, "16 segments");
    // Head 5: segment 0 from slot 4 to slot 5; segment 15 from slot 5 (the
    // newest) to slot 6 (the oldest), at t = 1 and 15/16 + 1/64.
    const FxPrim& first = b->prims[0];
    EXPECT_EQ(first.corners[0][0], 4.125f);
    EXPECT_EQ(first.corners[2][0], 5.125f);
    // Slot 5's height is 10 + 2.5625, and the quad reaches 0.25 above and below it: 12.8125 and
    // 12.3125.
    EXPECT_EQ(first.corners[2][2], 10.0f + 0.5f * 5.125f + 0.25f);
    EXPECT_EQ(first.corners[3][2], 10.0f + 0.5f * 5.125f - 0.25f);
    EXPECT_EQ(b->prims[1].corners[0][0], -4.125f) << "then ring B";
    // Quad 30 is ring A of segment 15. Its older slot is 5 - 15 - 1 = -11, which wraps to 5, and
    // its newer slot is -10, which wraps to 6.
    const FxPrim& last = b->prims[30];
    EXPECT_EQ(last.corners[0][0], 5.125f);
    EXPECT_EQ(last.corners[2][0], 6.125f);
    EXPECT_EQ(last.colours[0], olf_rgba(70, 70, 20, 0)) << "t = 1";
    EXPECT_EQ(last.colours[2], rgba_lerp_ps2(Ps2Float::from_host(15.0f / 16.0f + 1.0f / 64.0f),
                                             olf_rgba(40, 170, 40, 140), olf_rgba(70, 70, 20, 0)));
    // Phase 1 (e = 0): segment 0's newer end takes the near colour itself.
    olf_put_i(r.level.table.records[1], olf_sp::kHookFrame, 1);
    const FxBatch z = r.draw();
    ASSERT_TRUE(z.has_value());
    EXPECT_EQ(z->prims[0].colours[2], olf_rgba(40, 170, 40, 140));
}

// A count past the ring's 16 points draws the 16 it holds, once each.
TEST(ShipFighterTrailsHook, ACountPastTheRingIsHeldToItsSixteenSlots) {
    struct Case {
        int32_t count;
        size_t prims;
    };
    // Negative counts give an empty batch, not a missing one. 17 and the largest int32 must draw
    // exactly what 16 does.
    for (const Case& c : {Case{16, 32}, Case{17, 32}, Case{std::numeric_limits<int32_t>::max(), 32}, Case{15, 30},
                          Case{-1, 0}, Case{std::numeric_limits<int32_t>::min(), 0}}) {
        OlfTrailsRig r;
        r.level.game.trail_length_switch = 1;
        r.count(1, c.count);
        r.level.game.groups.groups[kOlfGroup] = std::vector<uint16_t>{1};
        const FxBatch b = r.draw();
        olf_expect_batch(b, c.prims, "count");
        if (c.prims == 32) {
            EXPECT_EQ(b->prims, olf_trails_model(r.level.table.records[1], 16, 16.0f, 1.0f / 64.0f));
        }
    }
}

TEST(ShipFighterTrailsHook, FightersHiddenOfAnotherClassShortOrPastTheTableAreSkipped) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing; each one
        // changes the rig it is handed.
        void (*spoil)(OlfTrailsRig&);
    };
    const Case cases[] = {
        {"hidden", [](OlfTrailsRig& r) { r.level.table.records[2].always_active = 0; }},
        {"the fleet's class", [](OlfTrailsRig& r) { r.level.table.records[2].class_id = kShipFighterFleetClass; }},
        {"a 719-byte block", [](OlfTrailsRig& r) { r.level.table.records[2].pvars.resize(719); }},
        {"a row past the table", [](OlfTrailsRig& r) { r.level.game.groups.groups[kOlfGroup]->at(1) = 200; }},
    };
    for (const Case& c : cases) {
        OlfTrailsRig r;
        r.count(1, 3);
        // Row 2 would add eight quads if it were not skipped, so a total of six shows that row 1
        // alone was drawn.
        r.count(2, 4);
        c.spoil(r);
        const FxBatch b = r.draw();
        olf_expect_batch(b, 6, c.what);
        // The trail length switch is left as the rig has it, which gives the short trail: c = 5,
        // and e = 1/20 from phase 6.
        EXPECT_EQ(b->prims, olf_trails_model(r.level.table.records[1], 3, 5.0f, 1.0f / 20.0f)) << c.what;
    }
    // The calling fighter's own visibility does not matter; its class picks
    // the members: fleet fighters through the level-17 record.
    OlfTrailsRig f;
    for (uint64_t k = 1; k <= 3; ++k) f.level.table.records[k].class_id = kShipFighterFleetClass;
    f.level.table.records[1].always_active = 0;
    f.count(2, 2);
    // Row 1 is hidden and still gets its batch drawn. The four quads are row 2's two segments,
    // reached through record 589.
    olf_expect_batch(f.draw(1, kOlfFleetTrails), 4, "fleet");
    // Its own block of exactly 720 bytes is enough (its update grows it to that).
    OlfTrailsRig own;
    own.count(1, 1);
    olf_expect_batch(own.draw(), 2, "720 bytes");
}

TEST(ShipFighterTrailsHook, NoneForARowPastTheTableAnotherClassAShortBlockOrNoGroup) {
    struct Case {
        const char* what;
        void (*spoil)(OlfTrailsRig&);
    };
    // The group is read as a signed byte, so 255 is -1 and 128 is -128, and both are refused
    // before they can index the lists. Group 5 is within the resized lists but has no member list.
    const Case cases[] = {
        {"another class", [](OlfTrailsRig& r) { r.level.table.records[1].class_id = 1320; }},
        {"a 719-byte block", [](OlfTrailsRig& r) { r.level.table.records[1].pvars.resize(719); }},
        {"group 255 (negative)", [](OlfTrailsRig& r) { r.level.table.records[1].group = 255; }},
        {"group 128 (negative)", [](OlfTrailsRig& r) { r.level.table.records[1].group = 128; }},
        {"past the group lists", [](OlfTrailsRig& r) { r.level.table.records[1].group = 4; }},
        {"a group not in use", [](OlfTrailsRig& r) {
             r.level.game.groups.groups.resize(6);
             r.level.table.records[1].group = 5;
         }},
    };
    for (const Case& c : cases) {
        OlfTrailsRig r;
        r.count(1, 3);
        c.spoil(r);
        EXPECT_FALSE(r.draw().has_value()) << c.what;
    }
    OlfTrailsRig r;
    // The row bound is checked on the hook itself, without the dispatcher.
    EXPECT_FALSE(ship_fighter_trails_fx_hook(r.level.table, r.level.game, r.level.table.size()).has_value());
    // 127 is the largest group a signed byte can hold. With 128 lists it is accepted, and its one
    // fighter with no samples leaves the batch empty.
    r.level.game.groups.groups.resize(128);
    r.level.game.groups.groups[127] = std::vector<uint16_t>{1};
    r.level.table.records[1].group = 127;
    olf_expect_batch(r.draw(), 0, "group 127, count 0");
}

}  // namespace
}  // namespace qz::game
