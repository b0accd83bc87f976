// The level-18 boss's aura and flash: the aura's three-frame life, its hit on
// a hero within reach, its area hit on its owner's behalf on the frames with
// bit 2 clear, its bands' request and hook; the flash's growth, colour and
// end against a plain model, the frame's list of flashes, and a headless run.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/shots.hpp"
#include "qz-game/src/moby_update/creature/shots.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/unit_registry.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/zideva2_arena.hpp"

namespace qz::game {
namespace {

namespace vap = vuduza_aura_pvar;
namespace vfp = vuduza_flash_pvar;

constexpr uint64_t kShotRow = 14;  // a dynamic-free level slot of the arena
// Rows in the routine registry and the hook dispatcher, not class ids: row 288 is the one named
// "628 aura" and row 293 the one named "1898 flash". The bands row 289 also forms the upper half
// of the deferred call word checked below.
constexpr uint16_t kAuraBandsRow = 289, kAuraRow = 288, kFlashRow = 293;

Ps2Float shot_word(float v) { return Ps2Float::from_host(v); }
Ps2Vec shot_point(float x, float y, float z) { return {shot_word(x), shot_word(y), shot_word(z), shot_word(1.0f)}; }

// An arena with one shot under test in kShotRow. The word helpers and tick work on that row, so a
// shot has to be put there with place or aura before set, set_f or tick mean anything.
struct VuduzaShotsRig {
    test::Zideva2Arena arena;
    MobyArray& t() { return arena.level.table; }
    MobyRecord& m(uint64_t row = kShotRow) { return arena.m(row); }
    GameState& game() { return arena.level.game; }
    // Replaces the whole block with zeros, so pvar words must be written after this call, as aura
    // does. Anything set earlier is lost.
    void place(uint16_t class_id, uint8_t state, size_t block, const Ps2Vec& at) {
        MobyRecord& s = m();
        s.class_id = class_id;
        s.state = state;
        s.pvars.assign(block, 0);
        s.position = at;
    }
    void set(uint64_t at, uint32_t v) { pvar_write_u32(t(), kShotRow, at, v); }
    void set_f(uint64_t at, float v) { pvar_write_f32(t(), kShotRow, at, shot_word(v)); }
    float f32(uint64_t at) { return pvar_read_word(t(), kShotRow, at).to_host(); }
    // The context is taken before the frame counter moves on, so the update sees the old number:
    // with arena.frame at 8 it runs as frame 8 and leaves the counter at 9.
    void tick(void (*update)(ServicesContext&, uint64_t)) {
        ServicesContext ctx = arena.context();
        ++arena.frame;
        update(ctx, kShotRow);
    }
    // The owner word is a row plus one, and 0 means no owner. The count of frames left is signed
    // but goes into the block as a raw 32-bit word, hence the cast.
    void aura(float radius, int32_t left, uint32_t owner, const Ps2Vec& at) {
        place(kVuduzaAuraClass, 0, vap::kBlock, at);
        set_f(vap::kRadius, radius);
        set(vap::kFramesLeft, static_cast<uint32_t>(left));
        set(vap::kOwner, owner);
    }
};

// ---- Aura --------------------------------------------------------------------------------

TEST(VuduzaShotsAura, LivesTwoUpdatesFromThreeAndIsRemovedOnItsThird) {
    VuduzaShotsRig r;
    r.aura(1.0f, 3, 0, shot_point(50, 50, 20));
    r.tick(&vuduza_shots_aura_update);
    EXPECT_EQ(r.m().state, 0);
    EXPECT_EQ(pvar_read_u32(r.t(), kShotRow, vap::kFramesLeft), 2u);
    r.tick(&vuduza_shots_aura_update);
    EXPECT_EQ(pvar_read_u32(r.t(), kShotRow, vap::kFramesLeft), 1u);
    EXPECT_NEAR(r.f32(vap::kPhase), 2.0f / 30.0f, 1e-7f) << "the band phase on by 1/30 a frame";
    ASSERT_EQ(r.game().deferred.calls.size(), 2u);
    // Nothing runs the deferred calls here, so they pile up over the ticks: two live updates leave
    // two requests, and the first is compared in full.
    EXPECT_EQ(r.game().deferred.calls[0], deferred_call_of(uint32_t{kAuraBandsRow} << 16 | 9, kShotRow));
    r.tick(&vuduza_shots_aura_update);
    EXPECT_TRUE(moby_state::is_removed(r.m().state));
    EXPECT_EQ(pvar_read_u32(r.t(), kShotRow, vap::kFramesLeft), 0u);
    EXPECT_EQ(r.game().deferred.calls.size(), 2u) << "no request on the frame it goes";

    // A count that starts at 1, 0 or below ends the aura on its first update. The -5 case shows
    // that the count is tested as a signed number and not just for equality with zero.
    for (const int32_t left : {1, 0, -5}) {
        VuduzaShotsRig q;
        q.aura(1.0f, left, 0, shot_point(50, 50, 20));
        q.tick(&vuduza_shots_aura_update);
        EXPECT_TRUE(moby_state::is_removed(q.m().state)) << left;
    }
    VuduzaShotsRig short_block;
    short_block.aura(1.0f, 3, 0, shot_point(50, 50, 20));
    // With the block cut to 15 the update does nothing: the aura is not removed and no bands are
    // requested, although three frames were left.
    short_block.m().pvars.resize(15);
    short_block.tick(&vuduza_shots_aura_update);
    EXPECT_EQ(short_block.m().state, 0);
    EXPECT_TRUE(short_block.game().deferred.calls.empty());
    EXPECT_EQ(unit_registry()[kAuraRow].name, "628 aura");
}

TEST(VuduzaShotsAura, HitsAHeroWithinHalfAUnitOfItsRadius) {
    struct Case {
        float hero_x, hero_y, hero_z;
        bool hit;
    };
    // The aura at (100, 130, 20), radius 2: reach 2.5 in the ground plane.
    const Case cases[] = {
        {102.4f, 130, 20, true}, {100, 127.6f, 90, true}, {102.6f, 130, 20, false}, {100, 130, 20, true}};
    // Heroes at 2.4 from the centre are hit and the one at 2.6 is not. The second hero stands 70
    // units higher and is still hit, so height plays no part. The last stands right on the centre
    // and tests a zero-length direction.
    for (const Case& c : cases) {
        VuduzaShotsRig r;
        r.arena.hero_at(c.hero_x, c.hero_y, c.hero_z);
        r.aura(2.0f, 3, 0, shot_point(100, 130, 20));
        r.tick(&vuduza_shots_aura_update);
        // A damage slot of 255 means no hit was recorded; any other value indexes the damage
        // table. The hero is row 0.
        const uint8_t slot = r.m(0).damage_slot;
        EXPECT_EQ(slot != 255, c.hit) << c.hero_x << " " << c.hero_y;
        if (!c.hit) continue;
        const DamageRecord& d = r.game().damage_table.records.at(slot);
        EXPECT_EQ(d.source, kShotRow);
        EXPECT_EQ(d.hit_kind, 0x00010001);
        EXPECT_EQ(d.strength.to_host(), 1.0f);
        EXPECT_EQ(d.direction_present, 1u);
        const float dx = c.hero_x - 100.0f, dy = c.hero_y - 130.0f;
        const float len = std::sqrt(dx * dx + dy * dy);
        // The push is the unit vector from aura to hero divided by 15, plus a fixed 1/15 upwards.
        // For the hero at 102.4 that gives x = 2.4 / 2.4 / 15, about 0.0667. On the centre, x and
        // y must come out as 0 and not as the result of a division by zero.
        EXPECT_NEAR(d.direction.x.to_host(), len == 0.0f ? 0.0f : dx / len / 15.0f, 1e-6f);
        EXPECT_NEAR(d.direction.y.to_host(), len == 0.0f ? 0.0f : dy / len / 15.0f, 1e-6f);
        EXPECT_NEAR(d.direction.z.to_host(), 1.0f / 15.0f, 1e-7f);
    }
}

TEST(VuduzaShotsAura, AreaHitForItsOwnerOnFramesWithBitTwoClear) {
    struct Case {
        uint64_t frame;
        uint32_t owner;
        bool hits;
    };
    // The boss owns the aura; the area query is asked on its behalf.
    const Case cases[] = {{8, test::kZideva2BossRow + 1, true}, {3, test::kZideva2BossRow + 1, true},
                          {4, test::kZideva2BossRow + 1, false}, {13, test::kZideva2BossRow + 1, false},
                          {8, 0, false}, {8, 200, false}};
    // Frames 8 (binary 1000) and 3 (0011) have bit 2 clear and ask the query; 4 (0100) and 13
    // (1101) have it set and don't. Owners 0 and 200 ask nothing, even on frame 8.
    for (const Case& c : cases) {
        VuduzaShotsRig r;
        // Puts the hero about 85 units from the aura, far beyond its reach of 3.5, so the drone's
        // hit is the only one in play.
        r.arena.hero_at(0, 0, 0);
        auto& query = r.arena.level.rig->neighbours;
        query.sphere_answer = {test::kZideva2FirstDrone};
        r.m(test::kZideva2FirstDrone).flags |= 0x4000;  // takes hits
        r.aura(3.0f, 3, c.owner, shot_point(60, 60, 20));
        r.arena.frame = c.frame;
        r.tick(&vuduza_shots_aura_update);
        // Counts the queries themselves, not just the hits, so a skipped frame or an unusable
        // owner must stop before the neighbour search.
        ASSERT_EQ(query.sphere_asked.size(), c.hits ? 1u : 0u) << c.frame << " " << c.owner;
        if (!c.hits) continue;
        EXPECT_EQ(query.sphere_asked[0].radius.to_host(), 3.0f) << "the aura's radius";
        EXPECT_EQ(query.sphere_asked[0].centre.x.to_host(), 60.0f);
        EXPECT_EQ(query.sphere_asked[0].ignore_index, test::kZideva2BossRow) << "on the owner's behalf";
        const MobyRecord& drone = r.m(test::kZideva2FirstDrone);
        ASSERT_NE(drone.damage_slot, 255);
        const DamageRecord& d = r.game().damage_table.records.at(drone.damage_slot);
        // The area hit names the boss as its source, while the direct hit on the hero names the
        // aura's own row. The hit kinds differ too: 0x10000 here, 0x00010001 there.
        EXPECT_EQ(d.source, test::kZideva2BossRow);
        EXPECT_EQ(d.strength.to_host(), 1.0f);
        EXPECT_EQ(d.hit_kind, 0x10000);
    }
}

TEST(VuduzaShotsAura, BandsHookDrawsTwelveSegmentsFadingWithTheFramesLeft) {
    VuduzaShotsRig r;
    r.aura(4.0f, 20, 0, shot_point(10, 20, 5));
    r.set_f(vap::kPhase, 0.1f);
    const auto full = vuduza_shots_aura_bands_hook(r.t(), r.game(), kShotRow);
    ASSERT_TRUE(full.has_value());
    // Twelve segments at four prims each.
    EXPECT_EQ(full->prims.size(), 48u);
    EXPECT_EQ(full->texture, 14u);
    EXPECT_EQ(full->flag_a, 1);
    EXPECT_EQ(full->flag_b, 0);
    // Distance of the first corner from the aura's centre at (10, 20) in the ground plane, which
    // must equal the radius of 4.
    const float r0 = std::hypot(full->prims[0].corners[0][0] - 10.0f, full->prims[0].corners[0][1] - 20.0f);
    EXPECT_NEAR(r0, 4.0f, 1e-4f) << "band 0 on the radius";
    r.set(vap::kFramesLeft, 10);
    const auto half = vuduza_shots_aura_bands_hook(r.t(), r.game(), kShotRow);
    ASSERT_TRUE(half.has_value());
    // Alpha is the top byte of the colour. It scales with frames left over 20, and the tolerance
    // of 1 covers rounding to a whole byte.
    const uint32_t a_full = full->prims[0].colours[0] >> 24, a_half = half->prims[0].colours[0] >> 24;
    EXPECT_NEAR(double(a_half), a_full / 2.0, 1.0) << "10 of 20 frames left: half the alpha";
    r.set(vap::kFramesLeft, 0);
    const auto none_left = vuduza_shots_aura_bands_hook(r.t(), r.game(), kShotRow);
    // With no frames left the hook still returns a batch, only with zero alpha. An empty result is
    // kept for rows it can't draw, as tested at the end.
    ASSERT_TRUE(none_left.has_value());
    for (const FxPrim& q : none_left->prims) EXPECT_EQ(q.colours[0] >> 24, 0u);
    // Through the dispatcher, the same batch.
    r.set(vap::kFramesLeft, 20);
    // The frames left are back at 20 and the phase was never touched, so the dispatcher's batch
    // must equal the first one exactly.
    const FxBatches via = unit_fx_hooks_b(r.t(), r.game(), kAuraBandsRow, kShotRow);
    ASSERT_EQ(via.size(), 1u);
    EXPECT_EQ(via[0], *full);

    VuduzaShotsRig other;
    other.aura(4.0f, 20, 0, shot_point(10, 20, 5));
    // Three ways to get no batch: a foreign class, a short block and a row past the table. The
    // class is put back before the block is cut, so each check fails for its own reason.
    other.m().class_id = 624;
    EXPECT_FALSE(vuduza_shots_aura_bands_hook(other.t(), other.game(), kShotRow).has_value());
    other.m().class_id = kVuduzaAuraClass;
    other.m().pvars.resize(15);
    EXPECT_FALSE(vuduza_shots_aura_bands_hook(other.t(), other.game(), kShotRow).has_value());
    EXPECT_FALSE(vuduza_shots_aura_bands_hook(other.t(), other.game(), other.t().size()).has_value());
}

// ---- Flash -------------------------------------------------------------------------------

// The model: per channel a + (b - a) k, k = clamp(p - 1, 0, 1), truncated.
uint32_t flash_colour_model(uint32_t a, uint32_t b, float p) {
    // The blend stays at 0 until progress passes 1, then runs to 1 at progress 2: 0.8 gives k = 0,
    // 1.2 gives 0.2 and 1.6 gives 0.6.
    const float k = std::fmin(1.0f, std::fmax(0.0f, p - 1.0f));
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) {
        const float ca = float((a >> s) & 255), cb = float((b >> s) & 255);
        // The cast drops the fraction. From 0x80406020 to 0x10FF0080 at k = 0.2, the top byte goes
        // from 128 towards 16, reaching 105.6 and so 105; the whole word becomes 0x69664C33.
        out |= uint32_t(int(ca + (cb - ca) * k)) << s;
    }
    return out;
}

TEST(VuduzaShotsFlash, GrowsThenTurnsToItsSecondColourAndEndsPastTwo) {
    constexpr uint32_t kA = 0x80406020u, kB = 0x10FF0080u;
    VuduzaShotsRig r;
    ServicesContext ctx = r.arena.context();
    ASSERT_EQ(spawn_class1898(ctx, shot_point(3, 4, 5), 5, static_cast<int32_t>(kA), static_cast<int32_t>(kB)), 1);
    // The spawn's result is not a row, so the flash is searched for by class and state. The table
    // size stands for "not found" and fails the assertion below.
    uint64_t row = r.t().size();
    for (uint64_t s = 0; s < r.t().size(); ++s)
        if (r.t()[s].class_id == kVuduzaFlashClass && r.t()[s].state == 1) row = s;
    ASSERT_LT(row, r.t().size());
    EXPECT_EQ(pvar_read_word(r.t(), row, vfp::kRate).to_host(), 0.4f) << "2 / 5 frames";
    // Size is 800 times progress, capped at 800: 0.4 gives 320 and 0.8 gives 640. From 1.2 on the
    // size holds and only the colour changes.
    const struct {
        float progress;
        float size;
    } steps[] = {{0.4f, 320.0f}, {0.8f, 640.0f}, {1.2f, 800.0f}, {1.6f, 800.0f}, {2.0f, 800.0f}};
    for (const auto& s : steps) {
        ServicesContext c = r.arena.context();
        ++r.arena.frame;
        vuduza_shots_flash_update(c, row);
        // The colour model is fed the stored progress and not the table's rounded figure, since a
        // tiny difference in the sum could move a truncated channel by one.
        const float p = pvar_read_word(r.t(), row, vfp::kProgress).to_host();
        EXPECT_NEAR(p, s.progress, 1e-5f);
        ASSERT_EQ(r.game().flash_sprites.size(), 1u) << s.progress << ": this frame's only";
        const FlashSprite& f = r.game().flash_sprites[0];
        // The record carries the context's frame, which was taken before the counter was advanced,
        // hence the minus one.
        EXPECT_EQ(f.frame, r.arena.frame - 1);
        EXPECT_EQ(f.size, s.size) << s.progress;
        EXPECT_EQ(f.colour, flash_colour_model(kA, kB, p)) << s.progress;
        EXPECT_EQ(f.position, (std::array<float, 3>{3, 4, 5}));
        EXPECT_EQ(f.texture, 11u);
        EXPECT_EQ(f.texels, (std::array<std::array<int32_t, 2>, 4>{{{0, 0}, {0, 64}, {64, 0}, {64, 64}}}));
    }
    ServicesContext c = r.arena.context();
    // The fifth update reached 2.0 and was still drawn. This sixth one takes progress to about
    // 2.4, past the limit, and removes the flash.
    vuduza_shots_flash_update(c, row);
    EXPECT_TRUE(moby_state::is_removed(r.t()[row].state)) << "past 2";
    EXPECT_EQ(unit_registry()[kFlashRow].name, "1898 flash");
}

TEST(VuduzaShotsFlash, SizeStepsBySixteenthsUpTo800) {
    const struct {
        float progress;
        float size;
    } cases[] = {{0.0f, 0.0f}, {0.00001f, 0.0f}, {0.0001f, 0.0625f}, {0.5f, 400.0f}, {1.0f, 800.0f},
                 {1.7f, 800.0f}, {-0.5f, -400.0f}};
    // Progress 0.0001 gives 0.08, which drops to one sixteenth, 0.0625; 0.00001 gives 0.008, less
    // than a step, so 0. Only the upper end is capped: -0.5 gives -400.
    for (const auto& c : cases) {
        VuduzaShotsRig r;
        r.place(kVuduzaFlashClass, 1, vfp::kBlock, shot_point(0, 0, 0));
        r.set_f(vfp::kProgress, c.progress);
        ServicesContext ctx = r.arena.context();
        // Builds the record directly, without an update, so progress is exactly the value set
        // above.
        EXPECT_EQ(vuduza_shots_flash_record(ctx, kShotRow).size, c.size) << c.progress;
    }
}

TEST(VuduzaShotsFlash, TwoFlashesOfAFrameStayAndTheNextFrameClearsThem) {
    VuduzaShotsRig r;
    for (const uint64_t row : {kShotRow, kShotRow + 1}) {
        MobyRecord& s = r.m(row);
        s.class_id = kVuduzaFlashClass;
        s.state = 1;
        s.pvars.assign(vfp::kBlock, 0);
        pvar_write_f32(r.t(), row, vfp::kRate, shot_word(0.1f));
    }
    r.m(kShotRow + 1).pvars.resize(vfp::kBlock);
    ServicesContext ctx = r.arena.context();
    vuduza_shots_flash_update(ctx, kShotRow);
    vuduza_shots_flash_update(ctx, kShotRow + 1);
    EXPECT_EQ(r.game().flash_sprites.size(), 2u);
    // Without a new frame number the third update would add to the same list. With it, the first
    // flash of the new frame drops both old records before its own is kept.
    ++r.arena.frame;
    ServicesContext next = r.arena.context();
    vuduza_shots_flash_update(next, kShotRow);
    ASSERT_EQ(r.game().flash_sprites.size(), 1u);
    EXPECT_EQ(r.game().flash_sprites[0].frame, next.frame);
}

TEST(VuduzaShotsFlash, StatesAndShortBlocks) {
    const struct {
        uint8_t state;
        size_t block;
        bool removed;
        size_t sprites;
    } cases[] = {{0, 16, true, 0}, {1, 16, false, 1}, {2, 16, false, 0}, {1, 15, false, 0}, {0, 15, false, 0}};
    // State 0 is removed, state 1 draws and state 2 is left alone. The length check comes before
    // the state: a state 0 flash with a block of 15 is not removed.
    for (const auto& c : cases) {
        VuduzaShotsRig r;
        r.place(kVuduzaFlashClass, c.state, c.block, shot_point(0, 0, 0));
        // At a rate of 0.5 one update stays well short of 2, so the removal in the first case
        // comes from the state and not from the flash running out.
        if (c.block >= 8) r.set_f(vfp::kRate, 0.5f);
        r.tick(&vuduza_shots_flash_update);
        EXPECT_EQ(moby_state::is_removed(r.m().state), c.removed) << int(c.state) << " " << c.block;
        EXPECT_EQ(r.game().flash_sprites.size(), c.sprites) << int(c.state) << " " << c.block;
    }
}

// ---- Headless --------------------------------------------------------------------------------

// 600 ticks: every 40 ticks the boss's spot gets an aura of three frames and
// a flash of 25 frames; the hero walks through them; the routines come from
// the routine table.
struct VuduzaShotsRun {
    test::Zideva2Arena arena;
    // The last tick's deferred calls, kept for the digest because tick empties the level's own
    // list.
    std::vector<DeferredCall> queued;
    void tick(uint64_t t) {
        MobyArray& tab = arena.level.table;
        // The hero circles the spot at a distance of 3, turning 0.05 radians a tick.
        const float a = static_cast<float>(t) * 0.05f;
        arena.hero_at(100.0f + 3.0f * std::cos(a), 100.0f + 3.0f * std::sin(a), 20.0f);
        ServicesContext ctx = arena.context();
        ++arena.frame;
        // Updated on the tick it is placed, the aura is gone on its third tick, and the 25-frame
        // flash also ends before the next pair comes 40 ticks later. Row kShotRow is therefore
        // free to be reused.
        if (t % 40 == 1) {
            MobyRecord& aura = tab.records[kShotRow];
            aura.class_id = kVuduzaAuraClass;
            aura.state = 0;
            aura.pvars.assign(vap::kBlock, 0);
            aura.position = shot_point(100, 100, 20);
            // The radius cycles through 1, 2 and 3. With the extra half unit of reach only radius
            // 3 gets to the hero: tick 1 gives 2 and misses, tick 41 gives 3 and hits, tick 81
            // gives 1 and misses.
            pvar_write_f32(tab, kShotRow, vap::kRadius, shot_word(1.0f + static_cast<float>(t % 3)));
            pvar_write_u32(tab, kShotRow, vap::kFramesLeft, 3);
            pvar_write_u32(tab, kShotRow, vap::kOwner, test::kZideva2BossRow + 1);
            spawn_class1898(ctx, shot_point(100, 100, 25 + static_cast<float>(t % 7)), 25, 0x80406020, 0x10ff0080);
        }
        const auto routines = unit_routines();
        // Runs after the spawns, so a new aura or flash gets its first update on the same tick.
        // Rows in state 128 or above are skipped.
        for (uint64_t s = 0; s < tab.size(); ++s) {
            const uint16_t c = tab[s].class_id;
            if (tab[s].state >= 128) continue;
            if (c == kVuduzaAuraClass) routines[kAuraRow](ctx, s);
            if (c == kVuduzaFlashClass) routines[kFlashRow](ctx, s);
        }
        // Copy first, then clear: the digest then covers this tick's requests alone, and the list
        // does not grow over the run.
        queued = arena.level.game.deferred.calls;
        arena.level.game.deferred.calls.clear();
    }
};

// The order and choice of fields are part of the pinned result. Adding, dropping or reordering one
// changes the digests, even if the shots behave the same.
void vuduza_shots_digest(Digest& d, const std::unique_ptr<VuduzaShotsRun>& r) {
    const test::MobyRunLevel& l = r->arena.level;
    for (const MobyRecord& m : l.table.records) d.add(m.state, m.class_id, m.position, m.damage_slot, m.pvars);
    for (const DeferredCall& c : r->queued) d.add(c.kind, c.byte, c.value, c.argument);
    for (const FlashSprite& f : l.game.flash_sprites) d.add(f.frame, f.position, f.size, f.colour);
    for (const DamageRecord& e : l.game.damage_table.records) d.add(e.source, e.target, e.direction, e.strength);
    d.add(l.seed);
}

// These values belong to the script in VuduzaShotsRun::tick, the fields in vuduza_shots_digest and
// a run of 600 ticks; a change to any of them alters what is compared here.
const test::GoldenDigests kVuduzaShotsGoldens[] = {
    {"VuduzaShotsAuraFlash", 600, 0x6c311be00f290e52,
     {0x760cdfd989c8d5ce, 0xdff5b9b894d6657f, 0xcc48a9b399b9fb91, 0x662c5ff518097b07, 0x84cd92d99111d882,
      0x1564d8fe50561f8f, 0x535e35a2ae14e1f6, 0x916b211e70495169, 0xd0b70d62918fd75f, 0x8cc8af2475ca665c,
      0x978ca23ea70866a6}},
};

TEST(VuduzaShotsHeadless, AuraAndFlashRunRepeatablyAndAsPinned) {
    // Each run builds its own arena, so the second starts from the same state as the first, and a
    // difference between them points to something carried over outside the run.
    const auto build = [] { return std::make_unique<VuduzaShotsRun>(); };
    const auto tick = [](std::unique_ptr<VuduzaShotsRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vuduza_shots_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vuduza_shots_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kVuduzaShotsGoldens, "VuduzaShotsAuraFlash", digests));
    // Guards against a run that repeats perfectly because little happens in it: more than 400
    // digests must differ.
    EXPECT_GT(test::distinct_digests(digests), 400u);
}

}  // namespace
}  // namespace qz::game
