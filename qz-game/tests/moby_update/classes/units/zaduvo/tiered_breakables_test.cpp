// Level 9's tiered breakables: which hits count, the cooldown, the next
// tier in place of the old, a tier that cannot be spawned, the group check,
// the flag of "U310 1285" (and a flag id of none), the ring of 40 or 30
// pieces and the last tier's chunks, the 1299 -> 1300 step of "U302 276"
// (recorded destroyed, the 0x8000 parity), the chunk itself against a plain
// model, and both chains broken to their ends in a headless run, pinned.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/tiered_breakables.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace tc = tier_chunk_pvar;

// The hero stands in slot 0 and lends its look to each new tier, so the objects under test begin
// at slot 1.
constexpr uint64_t kObject = 1;
constexpr uint64_t kSecond = 2;

// A level with one breakable in slot 1 and a spare record in slot 2. A test places a class, runs
// one tick for the first run, submits a hit and ticks again, since a hit only takes effect in the
// target's next update.
struct TierRig {
    test::MobyRunLevel level;
    // The level's groups, none of them done (the neutral table counts every
    // group as done, and a spawned tier belongs to group 0).
    LevelGroupRecords groups;
    uint64_t frame = 1;
    // The argument is the number of slots free for spawns. The default of 200 holds a tier with
    // all its pieces, and 0 makes every spawn fail.
    explicit TierRig(uint64_t dynamic = 200) : level(test::MobyRunLevel::plain(2, dynamic)) {
        level.with_providers = false;
        level.game.current_level = 9;
        groups.level = 9;
        for (uint16_t c : {uint16_t{320}, uint16_t{321}}) level.classes->templates[c] = {.scale = f(0.5f)};
        place(kObject, 1285);
        // Slot 2 stays out of live() until a test calls place() on it, which sets its state back
        // to 0.
        level.table.records[kSecond].state = moby_state::kDormant;
    }
    // Writes the fields listed here and no others: rotation, damage_slot and scene_state keep what
    // the slot held, so this is meant for a fresh rig. Changes to the group or the matrix must
    // come after the call, which overwrites both. The default flag id 5 lands in level byte 72.
    void place(uint64_t slot, uint16_t cls, int32_t flag_id = 5) {
        MobyRecord& m = level.table.records[slot];
        m.class_id = cls;
        m.state = 0;
        m.respawn_group = 255;
        m.position = {f(100.0f), f(200.0f), f(30.0f), f(0.0f)};
        // No other scale in the rig is 0.75, so a new tier that has it must have copied it.
        m.scale = f(0.75f);
        m.flags = 0x4000;
        m.matrix = {};
        m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = f(1.0f);
        m.pvars.assign(4, 0);
        // The cast keeps the bits of a negative id: -67 is stored as 0xFFFFFFBD and reads back as
        // -67.
        pvar_write_u32(level.table, slot, 0, static_cast<uint32_t>(flag_id));
    }
    MobyRecord& m(uint64_t slot = kObject) { return level.table.records[slot]; }
    // The defaults are a hit that breaks: bit 0x04 set and source kind 1. The zero direction adds
    // no push, so pieces then fly straight out from the centre.
    void hit(uint64_t target, int32_t kind = 0x04, uint64_t source_kind = 1,
             std::array<float, 4> dir = {0, 0, 0, 0}) {
        HitTemplate h;
        h.source_kind = source_kind;
        h.source = 0;
        h.hit_kind = kind;
        h.strength = f(1.0f);
        h.direction = {f(dir[0]), f(dir[1]), f(dir[2]), f(dir[3])};
        damage_submit(level.table, level.game.damage_table, target, h);
    }
    ServicesContext context(uint64_t at) {
        ServicesContext ctx = level.context(at);
        // Set anew for each context, so the pointer always leads to this rig's own groups. The
        // context must not outlive the rig.
        ctx.level_groups = &groups;
        return ctx;
    }
    // Runs one object's routine for one frame. Spawned tiers and chunks stand still unless their
    // own slot is passed, which lets a test read them just as they were spawned.
    void tick(uint64_t slot = kObject) {
        ServicesContext ctx = context(frame++);
        const uint16_t c = level.table.records[slot].class_id;
        // The class is read before the update. 1285 to 1288 are the first chain, and whatever else
        // is passed goes to the second unit's routine.
        if (c >= 1285 && c <= 1288) tiered_breakable_update(ctx, slot);
        else tiered_breakable_b_update(ctx, slot);
    }
    // Live mobys of a class.
    std::vector<uint64_t> live(uint16_t cls) const {
        // Slots come out in ascending order, which tests rely on when they take the first entry or
        // compare pieces of two runs by index.
        std::vector<uint64_t> out;
        for (uint64_t s = 0; s < level.table.size(); ++s) {
            const MobyRecord& r = level.table.records[s];
            if (r.class_id == cls && r.state < moby_state::kDormant) out.push_back(s);
        }
        return out;
    }
    // A removed record keeps its fields in the table, so tests can still read the old object's
    // position after the break.
    bool removed(uint64_t slot = kObject) const { return level.table.records[slot].state >= 253; }
};

// ---- Hits and cooldown -----------------------------------------------------------------

TEST(TieredBreakable, OnlyABreakingHitOfItsOwnCounts) {
    struct Case {
        const char* what;
        int32_t kind;
        uint64_t source_kind;
        bool other_target;
        bool breaks;
        uint8_t slot_after;  // 255 cleared, 0 kept
    };
    const Case cases[] = {
        {"bit 0x04", 0x04, 1, false, true, 255},
        {"bit 0x04 among others", 0x210004, 1, false, true, 255},
        {"no bit 0x04: dropped", 0x210000, 1, false, false, 255},
        {"kind 2: kept, no break", 0x04, 2, false, false, 0},
        {"another moby's entry", 0x04, 1, true, false, 0},
    };
    for (const Case& c : cases) {
        TierRig r;
        // This tick is the object's first run. The hit comes after it, so the second tick is the
        // one that judges the hit.
        r.tick();
        r.hit(c.other_target ? kSecond : kObject, c.kind, c.source_kind);
        // The entry was submitted for the second moby. Copying its index gives the object a valid
        // entry whose target is someone else, which must neither break it nor be cleared.
        if (c.other_target) r.m().damage_slot = r.m(kSecond).damage_slot;
        r.tick();
        EXPECT_EQ(r.live(1286).size(), c.breaks ? 1u : 0u) << c.what;
        EXPECT_EQ(r.removed(), c.breaks) << c.what;
        if (!c.breaks) {
            // Every index but 255 is folded to 0, so this tells a kept entry from a cleared one
            // and not which entry it was.
            EXPECT_EQ(r.m().damage_slot == 255 ? 255 : 0, c.slot_after) << c.what;
        }
    }
}

TEST(TieredBreakable, TheNextTierTakesThePlaceAndWaitsOutItsCooldown) {
    TierRig r;
    r.m().rotation = {f(0.0f), f(0.0f), f(1.5f), f(0.0f)};
    r.m(0).render_word = 0x11223344;
    r.m(0).colour = {1, 2, 3, 4};
    r.tick();
    r.hit(kObject);
    r.tick();
    ASSERT_EQ(r.live(1286).size(), 1u);
    const uint64_t n = r.live(1286)[0];
    const MobyRecord& t = r.m(n);
    EXPECT_EQ(t.position, r.m().position);
    EXPECT_EQ(t.rotation.z.to_host(), 1.5f);
    EXPECT_EQ(t.flags & 0x4000, 0x4000);
    EXPECT_EQ(t.scale.to_host(), 0.75f) << "the first unit copies the scale";
    EXPECT_EQ(pvar_read_u32(r.level.table, n, 0), 5u) << "and the flag id";
    EXPECT_EQ(t.state, 0);
    EXPECT_EQ(t.scene_state, 10) << "ten frames of cooldown";
    EXPECT_EQ(t.spawn_mark, 255);
    EXPECT_EQ(t.activation_distance, 255);
    EXPECT_EQ(t.always_active, 1);
    EXPECT_EQ(t.render_word, 0x11223344u) << "the hero's look";
    EXPECT_EQ(t.colour, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    // An assertion, because the next line would index an empty vector if no sound had been queued.
    ASSERT_FALSE(r.level.game.moby_events.empty());
    EXPECT_EQ(r.level.game.moby_events[0].slot, kObject) << "the break sound on the old object";

    // A hit during the cooldown only waits: ten ticks run it down, and the
    // entry still standing breaks the tier at a cooldown of 1.
    r.hit(n);
    int ticks = 0;
    // The cap of 20 turns a tier that never breaks into a failed count below instead of an endless
    // loop.
    while (r.live(1287).empty() && ticks < 20) {
        r.tick(n);
        ++ticks;
    }
    EXPECT_EQ(ticks, 10);
    EXPECT_TRUE(r.removed(n));
}

TEST(TieredBreakable, AnObjectWithoutASlotForItsNextTierStaysAndBreaksAgain) {
    // With no free slot the next tier cannot be spawned. The object must then stay in place under
    // its old class, with the hit used up and the cooldown running, or the chain would end with
    // nothing standing.
    TierRig r(0);  // no dynamic slot
    r.tick();
    r.hit(kObject);
    r.tick();
    EXPECT_FALSE(r.removed());
    EXPECT_EQ(r.m().class_id, 1285);
    EXPECT_EQ(r.m().scene_state, 10) << "the cooldown restarts";
    EXPECT_EQ(r.m().damage_slot, 255);
    EXPECT_EQ(r.level.game.moby_events.size(), 1u) << "the sound all the same";
    // Nine ticks take the cooldown from 10 to 1 and not to 0, because a hit already counts at 1:
    // the tenth tick breaks the object again.
    for (int i = 0; i < 9; ++i) r.tick();
    EXPECT_EQ(r.m().scene_state, 1);
    r.hit(kObject);
    r.tick();
    EXPECT_EQ(r.level.game.moby_events.size(), 2u) << "broken again once cooled down";
}

// ---- Group and flag --------------------------------------------------------------------

TEST(TieredBreakable, FlagClearedAtFirstRunRaisedWhenTheObjectGoes) {
    struct Case {
        const char* what;
        int32_t flag_id;
        bool group_done;
        std::vector<uint8_t> logged;  // the change log's values in order
        int64_t index;
    };
    // The byte index is the flag id plus 67: 5 gives 72 and -67 gives 0, while -68 would give -1
    // and is dropped. The id -1 would give 66, inside the table, but means no flag and is left out
    // as well. The first run logs a 0, and removal through the group logs a 1 in the same tick.
    const Case cases[] = {
        {"first run, then the group is done", 5, true, {0, 1}, 72},
        {"-1: no flag", -1, true, {}, 0},
        {"-68: below the table, none", -68, true, {}, 0},
        {"-67: flag 0", -67, false, {0}, 0},
    };
    for (const Case& c : cases) {
        TierRig r;
        r.place(kObject, 1285, c.flag_id);
        // Set after place(), which writes 255. The request below names the same number, 3, and
        // that match is what makes the group done for this object.
        r.m().respawn_group = 3;
        if (c.group_done) r.level.game.flow_requests.push_back({.kind = 2, .value = 3});
        r.tick();
        EXPECT_EQ(r.removed(), c.group_done) << c.what;
        std::vector<uint8_t> logged;
        for (const ProgressChange& ch : r.level.game.change_log) {
            logged.push_back(static_cast<uint8_t>(ch.small));
            EXPECT_EQ(static_cast<int64_t>(ch.index), c.index) << c.what;
        }
        EXPECT_EQ(logged, c.logged) << c.what;
        if (!c.logged.empty()) {
            EXPECT_EQ(r.level.game.level_bytes.size(), 128u) << c.what;
        }
    }
    // The second unit obeys the same group check, but place() has put flag id 5 in its variables
    // too, so the empty log shows that this routine does not use the word as a flag.
    TierRig b;
    b.place(kObject, 276);
    b.m().respawn_group = 3;
    b.level.game.flow_requests.push_back({.kind = 2, .value = 3});
    b.tick();
    EXPECT_TRUE(b.removed());
    EXPECT_TRUE(b.level.game.change_log.empty()) << "the second unit has no flag";
}

// ---- Pieces and chunks ----------------------------------------------------------------

TEST(TieredBreakable, TheLastTierThrowsOneChunkAPieceOnItsRingAndRaisesItsFlag) {
    struct Case {
        const char* what;
        float load, extra;
        size_t pieces;
    };
    // The limit itself still gives 40 pieces, so the comparison is strict. Either factor alone is
    // enough to drop the count to 30.
    const Case cases[] = {
        {"light load", 0.85f, 0.0f, 40},
        {"first factor above 0.85", 0.86f, 0.0f, 30},
        {"second factor above 0.85", 0.0f, 0.9f, 30},
    };
    for (const Case& c : cases) {
        TierRig r;
        r.place(kObject, 1288);
        r.level.game.load_factor = f(c.load);
        r.level.game.load_extra = f(c.extra);
        r.tick();
        r.hit(kObject);
        r.tick();
        EXPECT_TRUE(r.removed()) << c.what;
        // Pieces alternate between the two chunk classes, so each class holds exactly half: 20 and
        // 20, or 15 and 15.
        const std::vector<uint64_t> even = r.live(320), odd = r.live(321);
        EXPECT_EQ(even.size(), c.pieces / 2) << c.what;
        EXPECT_EQ(odd.size(), c.pieces / 2) << c.what;
        ASSERT_FALSE(r.level.game.level_bytes.empty());
        // Byte 72 is flag id 5 plus 67. The first tick cleared it, so a 1 here comes from the
        // break.
        EXPECT_EQ(r.level.game.level_bytes[72], 1) << c.what;
        // The pieces lie on a ring about the object: radius r + up to 0.4
        // either way, height within 0.6; each flies outward at m x s / 60
        // (no hit, so straight from the centre) with s in 5..8.
        std::vector<uint64_t> chunks = even;
        chunks.insert(chunks.end(), odd.begin(), odd.end());
        for (uint64_t s : chunks) {
            const MobyRecord& k = r.m(s);
            const float dx = k.position.x.to_host() - 100.0f, dy = k.position.y.to_host() - 200.0f;
            const float dz = k.position.z.to_host() - 30.0f;
            // With the identity matrix the ring lies in the x-z plane and y is the height across
            // it. The margin of 0.57 is the diagonal of 0.4 along both axes, 0.4 x 1.414 = 0.566.
            const float ring = std::sqrt(dx * dx + dz * dz);
            EXPECT_LE(std::fabs(dy), 0.6f) << c.what;
            EXPECT_GE(ring, 0.3f - 0.57f) << c.what;
            EXPECT_LE(ring, 2.6f + 0.57f) << c.what;
            const Ps2Vec v = pvar_read_vec4(r.level.table, s, tc::kVelocity);
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            // The factor falls with the distance from the centre. A piece 3 units out has m = 0.5
            // and so flies at 0.5 x 5 / 60 = 0.042 to 0.5 x 8 / 60 = 0.067 a frame. The 0.999 and
            // 1.001 below allow for float rounding.
            const float m = std::fabs(6.0f - d) / 6.0f;
            const float speed = std::sqrt(v.x.to_host() * v.x.to_host() + v.y.to_host() * v.y.to_host() +
                                          v.z.to_host() * v.z.to_host());
            EXPECT_GE(speed, m * 5.0f / 60.0f * 0.999f) << c.what;
            EXPECT_LT(speed, m * 8.0f / 60.0f * 1.001f) << c.what;
            // A positive dot product of velocity and offset means the piece moves away from the
            // centre.
            EXPECT_GT(v.x.to_host() * dx + v.y.to_host() * dy + v.z.to_host() * dz, 0.0f) << c.what << ": outward";
            // The owner is stored as its slot plus 1, so slot 1 reads as 2.
            EXPECT_EQ(pvar_read_u32(r.level.table, s, tc::kOwner), kObject + 1) << c.what;
        }
    }
}

// Turned a quarter about z (row 0 along +y, row 1 along -x), each piece
// lies where the unturned object's would, turned: its offset (x, y, z)
// becomes (-y, x, z).
TEST(TieredBreakable, TheRingTurnsWithTheWorldMatrix) {
    // 0 unturned; 1 a quarter about z; 2 a quarter about y (row 0 along -z,
    // row 2 along +x): (x, y, z) becomes (z, y, -x).
    const auto offsets = [](int turn) {
        // Each turn gets its own fresh rig with the same starting seed, so all three runs make the
        // same draws and differ only in the matrix.
        TierRig r;
        r.place(kObject, 1288);
        if (turn == 1) {
            // Rows are four entries long, so entry 1 is the y of row 0 and entry 4 the x of row 1.
            // An offset is x times row 0 plus y times row 1 plus z times row 2: (2, 0, 1) becomes
            // (0, 2, 1).
            r.m().matrix = {};
            r.m().matrix[1] = f(1.0f);
            r.m().matrix[4] = f(-1.0f);
            r.m().matrix[10] = f(1.0f);
            r.m().matrix[15] = f(1.0f);
        } else if (turn == 2) {
            // Here row 0 is (0, 0, -1) and row 2 is (1, 0, 0), so the offset (2, 0, 1) becomes (1,
            // 0, -2).
            r.m().matrix = {};
            r.m().matrix[2] = f(-1.0f);
            r.m().matrix[5] = f(1.0f);
            r.m().matrix[8] = f(1.0f);
            r.m().matrix[15] = f(1.0f);
        }
        r.tick();
        r.hit(kObject);
        r.tick();
        std::vector<std::array<float, 3>> out;
        // All of 320 first, then all of 321, each in slot order. Index k is therefore the same
        // piece in every run, which the comparison below depends on.
        for (uint16_t c : {uint16_t{320}, uint16_t{321}})
            for (uint64_t s : r.live(c)) {
                const MobyRecord& k = r.m(s);
                out.push_back({k.position.x.to_host() - 100.0f, k.position.y.to_host() - 200.0f,
                               k.position.z.to_host() - 30.0f});
            }
        return out;
    };
    const std::vector<std::array<float, 3>> plain = offsets(0), turned = offsets(1), tipped = offsets(2);
    // The sizes are asserted first because the loop indexes all three lists by the length of one.
    ASSERT_EQ(plain.size(), 40u);
    ASSERT_EQ(turned.size(), 40u);
    ASSERT_EQ(tipped.size(), 40u);
    for (size_t k = 0; k < plain.size(); ++k) {
        // The offsets come from positions near 200, where neighbouring floats are about 0.000015
        // apart, so the turned values can only agree to within a small tolerance.
        EXPECT_NEAR(turned[k][0], -plain[k][1], 1e-4f) << k;
        EXPECT_NEAR(turned[k][1], plain[k][0], 1e-4f) << k;
        EXPECT_NEAR(turned[k][2], plain[k][2], 1e-4f) << k;
        EXPECT_NEAR(tipped[k][0], plain[k][2], 1e-4f) << k;
        EXPECT_NEAR(tipped[k][1], plain[k][1], 1e-4f) << k;
        EXPECT_NEAR(tipped[k][2], -plain[k][0], 1e-4f) << k;
    }
}

TEST(TieredBreakable, AHitDirectionPushesThePiecesAlongIt) {
    TierRig r;
    r.place(kObject, 1288);
    r.tick();
    r.hit(kObject, 0x04, 1, {0.0f, 0.0f, 5.0f, 0.25f});
    r.tick();
    for (uint16_t c : {uint16_t{320}, uint16_t{321}})
        for (uint64_t s : r.live(c)) {
            const Ps2Vec v = pvar_read_vec4(r.level.table, s, tc::kVelocity);
            // Pieces on the lower half of the ring would fly down without a push. That every one
            // rises shows the push outweighs the outward speed.
            EXPECT_GT(v.z.to_host(), 0.0f) << "pushed up by m x m x 8 / 5 along the hit";
            EXPECT_EQ(v.w.to_host(), 0.25f) << "w: the hit's fourth value";
        }
}

// The chunk against a plain model of its draws: three angles
// (field12 - 2048) x pi / 2048 as the console multiplies (truncating), two
// spins, a life of 90 + field15 mod 21 frames.
float truncated(double exact) {
    const float near = static_cast<float>(exact);
    // The cast rounds to nearest, which may move away from zero; one step back towards zero then
    // gives the truncated value for either sign. For 0.1 the cast gives 0.1000000015, so the
    // result is 0.0999999940.
    if (std::fabs(static_cast<double>(near)) > std::fabs(exact)) return std::nextafter(near, 0.0f);
    return near;
}

TEST(TieredBreakable, TheChunkMatchesAPlainModel) {
    for (uint32_t seed : {1u, 77u, 0xdeadbeefu, 0x80000000u}) {
        TierRig r;
        // Set on the owner and not on slot 0: a chunk takes the look of the object it came from,
        // unlike a new tier, which takes the hero's.
        r.m().render_word = 0x55;
        r.m().colour = {9, 8, 7, 6};
        r.level.seed = seed;
        ServicesContext ctx = r.context(5);
        const Ps2Vec at{f(1.0f), f(2.0f), f(3.0f), f(0.0f)};
        const Ps2Vec v{f(0.1f), f(0.2f), f(0.3f), f(0.4f)};
        // The last argument picks the chunk class: 1 gives 321.
        ASSERT_TRUE(spawn_tier_chunk(ctx, 1.25f, kObject, at, v, 1));
        const std::vector<uint64_t> got = r.live(321);
        ASSERT_EQ(got.size(), 1u);
        const MobyRecord& c = r.m(got[0]);
        uint32_t s = seed;
        const float pi = 3.14159274f;
        for (const Ps2Float& a : {c.rotation.x, c.rotation.y, c.rotation.z}) {
            s = s * 1103515245u + 12345u;
            // The field runs from -2048 to 2047, so the angle covers -pi up to just under pi. Seed
            // 1 steps to 1103527590, whose upper bits give 16838 and then 454, so the field is
            // -1594 and the angle about -2.445.
            const int field = static_cast<int>((s >> 16) & 0xFFF) - 2048;
            EXPECT_EQ(a.to_host(), truncated(static_cast<double>(field) * pi / 2048.0)) << seed;
        }
        s = s * 1103515245u + 12345u;
        const float spin_a = pvar_read_word(r.level.table, got[0], tc::kSpinA).to_host();
        EXPECT_NEAR(spin_a, -0.15126188f + 0.30252376f * static_cast<float>((s >> 16) & 0x7FFF) / 32768.0f, 1e-6f);
        // This step is the second spin, drawn but not compared. It must still be counted, or the
        // life below would be read from the wrong draw.
        s = s * 1103515245u + 12345u;
        s = s * 1103515245u + 12345u;
        // The remainder is 0 to 20, so a life is 90 to 110 frames: a draw of 25 leaves 4 and gives
        // 94.
        EXPECT_EQ(pvar_read_u32(r.level.table, got[0], tc::kLife), 90u + ((s >> 16) & 0x7FFF) % 21u) << seed;
        // The seed is shared by the whole level, so one draw more or less here would change
        // everything drawn afterwards.
        EXPECT_EQ(r.level.seed, s) << "six steps";
        EXPECT_EQ(pvar_read_vec4(r.level.table, got[0], tc::kVelocity), v);
        EXPECT_EQ(pvar_read_u32(r.level.table, got[0], tc::kOwner), kObject + 1);
        EXPECT_EQ(c.position, at);
        EXPECT_EQ(c.scale.to_host(), 0.625f) << "1.25 x the template's 0.5";
        EXPECT_EQ(c.render_word, 0x55u);
        EXPECT_EQ(c.colour, (std::array<uint8_t, 4>{9, 8, 7, 6}));
        EXPECT_EQ(c.spawn_mark, 127);
        EXPECT_EQ(c.activation_distance, 127);
        EXPECT_EQ(c.always_active, 1);
    }
    // A failed spawn must leave the seed alone, which means the slot is claimed before the first
    // draw.
    TierRig full(0);
    full.level.seed = 99;
    ServicesContext ctx = full.context(5);
    EXPECT_FALSE(spawn_tier_chunk(ctx, 1.0f, kObject, {}, {}, 0));
    EXPECT_EQ(full.level.seed, 99u) << "no slot: no draw";
}

// ---- The second unit --------------------------------------------------------------------

TEST(TieredBreakableB, Tier1299IsRecordedDestroyedFromHigherAndIts1300MirrorsOnAnOddSeed) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        TierRig r;
        r.place(kObject, 1299);
        r.m().reward_slot = -2;  // no destroyed bookkeeping: no draws before the parity step
        r.tick();
        r.hit(kObject);
        // Set after the first run and the hit, so that only draws made by the break itself count
        // from this seed.
        r.level.seed = seed;
        r.tick();
        ASSERT_EQ(r.live(1300).size(), 1u) << seed;
        const MobyRecord& fin = r.m(r.live(1300)[0]);
        // The centre's three draws, then the parity step.
        EXPECT_EQ((fin.flags & 0x8000) != 0, (rand_steps(seed, 4) & 1u) != 0) << seed << ": odd after the step";
        // Multiplier and increment are both odd, so each step flips the lowest bit, and after four
        // steps it is back where it began. Seed 1 ends odd and sets the flag, seed 2 ends even and
        // does not.
        EXPECT_EQ((fin.flags & 0x8000) != 0, seed % 2 == 1) << seed << ": so it alternates with the draws";
        EXPECT_EQ(r.m().position.z.to_host(), 30.0f) << "the height restored";
        EXPECT_EQ(r.live(320).size() + r.live(321).size(), 20u) << "the last step: a chunk with every piece";
    }
    // A second rig with a real spawn id and reward slot 0, where the loop above used -2 to keep
    // the bookkeeping out. The id must then be found in the set kept for level 9.
    TierRig d;
    d.place(kObject, 1299);
    d.m().spawn_id = 41;
    d.m().reward_slot = 0;
    d.tick();
    d.hit(kObject);
    d.tick();
    EXPECT_EQ(key_set_find(d.level.game, static_cast<int32_t>(d.level.game.current_level), 41) != 0, true)
        << "recorded destroyed";
}

TEST(TieredBreakableB, TheFirstTiersThrowChunksOnlyOnClearSeedBits) {
    struct Case {
        uint16_t from, to;
    };
    for (const Case c : {Case{276, 1298}, Case{1298, 1299}}) {
        size_t total = 0;
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            TierRig r;
            r.place(kObject, c.from);
            r.tick();
            r.hit(kObject);
            r.level.seed = seed * 7919u;
            r.tick();
            EXPECT_TRUE(r.removed()) << c.from;
            EXPECT_EQ(r.live(c.to).size(), 1u) << c.from;
            const size_t n = r.live(320).size() + r.live(321).size();
            EXPECT_LT(n, 20u) << c.from;
            // Summed over eight seeds because a single break of 20 pieces varies too much to judge
            // the rate. A quarter of 160 is 40, and the limits of 20 and 70 leave room on both
            // sides.
            total += n;
        }
        // About a quarter of 8 x 20 pieces.
        EXPECT_GT(total, 20u) << c.from;
        EXPECT_LT(total, 70u) << c.from;
    }
}

TEST(TieredBreakable, TheRegistryRowsRunTheBreakables) {
    // Counts the rows met, since a renamed or missing row would otherwise skip both checks and let
    // the test pass. The two tables run in parallel, row k with routine k.
    int found = 0;
    for (size_t k = 0; k < kUnitCount; ++k) {
        if (kUnitRows[k].name == "U310 1285") {
            EXPECT_EQ(unit_routines()[k], &tiered_breakable_update);
            ++found;
        }
        if (kUnitRows[k].name == "U302 276") {
            EXPECT_EQ(unit_routines()[k], &tiered_breakable_b_update);
            ++found;
        }
    }
    EXPECT_EQ(found, 2);
}

// ---- Headless ----------------------------------------------------------------------

// Both chains on one level: every 90 ticks the standing tier of each is hit
// (the first chain from above and aside, the second plainly), until "U310
// 1285" is gone and "U302 276" stands as 1300, the later breaks under a heavy
// effect load (30 pieces); 600 ticks. The chunks and shells only stand in
// the table.
struct TierRun {
    TierRig rig;
    // Nothing in this run updates the chunks, so they keep their slots to the end and the pool
    // must hold the pieces of all breaks together.
    TierRun() : rig(300) {
        rig.place(kSecond, 276);
        rig.m(kSecond).rotation = {f(0.0f), f(0.0f), f(0.7f), f(0.0f)};
        rig.level.view_position = {f(90.0f), f(190.0f), f(40.0f), f(0.0f)};
        rig.level.game.load_factor = f(0.5f);
    }
    void tick(uint64_t t) {
        if (t == 200) rig.level.game.load_factor = f(0.9f);
        // The loop runs on past the slot just broken, so a tier spawned in a higher slot gets its
        // first update in the same tick, and on a hit tick is hit as well.
        for (uint64_t s = 1; s < rig.level.table.size(); ++s) {
            const uint16_t c = rig.m(s).class_id;
            const bool first = c >= 1285 && c <= 1288, second = c == 276 || c == 1298 || c == 1299;
            // Chunks, removed tiers and 1300, the end of the second chain, are passed over.
            if ((!first && !second) || rig.m(s).state >= moby_state::kDormant) continue;
            // Hits fall at ticks 45, 135, 225 and so on, far enough apart for a cooldown of ten to
            // run out in between.
            if (t % 90 == 45) rig.hit(s, 0x04, 1, first ? std::array<float, 4>{1.0f, 0.0f, 2.0f, 0.0f}
                                                          : std::array<float, 4>{0, 0, 0, 0});
            // The frame is passed without advancing it, so both chains see the same one within a
            // tick. The rig's own tick() would advance it once per object.
            ServicesContext ctx = rig.context(rig.frame);
            if (first) tiered_breakable_update(ctx, s);
            else tiered_breakable_b_update(ctx, s);
        }
        ++rig.frame;
    }
};

// The pinned values depend on exactly these fields in this order. Adding, dropping or moving one
// changes every digest even when the game behaves the same.
void tier_digest(Digest& d, const std::unique_ptr<TierRun>& r) {
    for (const MobyRecord& m : r->rig.level.table.records)
        d.add(m.state, m.class_id, m.position, m.rotation, m.scale, m.flags, m.scene_state, m.pvars);
    d.add(r->rig.level.seed, r->rig.level.game.level_bytes, static_cast<uint64_t>(r->rig.level.game.change_log.size()),
          static_cast<uint64_t>(r->rig.level.game.moby_events.size()));
}

const test::GoldenDigests kTierGoldens[] = {
    {"TieredBreakables", 600, 0xc95526aed711464a,
     {0xf3bb185b24942deb, 0x25d4aba7f7901747, 0xf8f7bb0cd0389a9d, 0xf8b3b470a3766702, 0xf0b1c9e4268abf93,
      0xf0b1c9e4268abf93, 0xf0b1c9e4268abf93, 0xf0b1c9e4268abf93, 0xf0b1c9e4268abf93, 0xf0b1c9e4268abf93,
      0xf0b1c9e4268abf93}},
};

TEST(TieredBreakableHeadless, BothChainsBreakToTheirEndsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<TierRun>(); };
    const auto tick = [](std::unique_ptr<TierRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, tier_digest, 600);
    // The second run starts from a new build, so a difference would mean that something outside
    // the rig leaks into the result.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, tier_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kTierGoldens, "TieredBreakables", digests));
    // Both ends reached.
    auto end = build();
    // run_headless hands back digests only, so the run is made once more on a rig whose final
    // table can be looked at.
    for (uint64_t t = 0; t < 600; ++t) end->tick(t);
    for (uint16_t c : {uint16_t{1285}, uint16_t{1286}, uint16_t{1287}, uint16_t{1288}, uint16_t{276},
                       uint16_t{1298}, uint16_t{1299}})
        EXPECT_TRUE(end->rig.live(c).empty()) << c;
    EXPECT_EQ(end->rig.live(1300).size(), 1u);
    EXPECT_EQ(end->rig.level.game.level_bytes.at(72), 1);
}

}  // namespace
}  // namespace qz::game
