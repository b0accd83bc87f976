// The carriers: the carrier's conversation (flag 25, the respawn placement,
// the checkpoint of a mode-2 carrier after the level change), the second
// visit, the hits that wreck it and those that do not, the wreck found at
// set-up, the hero gate, the smoke's draws against a plainly written model,
// the train car's own tick, and a headless run of both, pinned.
#include "qz-game/src/moby_update/classes/units/ravazi/carriers.hpp"

#include <bit>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/train.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moved_joint_class.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace cf = carriers_field;
namespace cs = carriers_state;
namespace ch = creature_host;
namespace trf = ravazi_train_field;

// Rows in the arena's moby table. Row 0 is taken as the hero's moby, since the second-visit test
// compares the carrier's colour with that row.
constexpr uint64_t kCarrierRow = 2, kCarRow = 3;
constexpr int32_t kCarrierCuboid = 5;
constexpr int16_t kCarrierSpawnId = 21;

// The carrier at (110, 110, 8) facing +x on level 3 with talk slot 0, its
// checkpoint cuboid 5 round (100, 120, 8); flag 25 among 128 level flags.
// The car (class 1210) at (130, 100, 8) with a joint moved off its origin.
struct CarrierRig : test::UnitArena {
    // Shared by update() and car(), so a run that calls both in one tick moves the frame counter
    // on by two.
    uint64_t frame = 0;
    CarrierRig() : UnitArena(6) {
        game().current_level = 3;
        // 128 bytes put flag 25 well inside the range. A test that wants the flag out of reach
        // shrinks this vector before its first update.
        game().level_bytes.assign(128, 0);
        MobyRecord& m = moby(kCarrierRow);
        m.class_id = kCarrierClass;
        m.state = 0;
        m.spawn_id = kCarrierSpawnId;
        m.always_active = 1;
        // The block is sized and zeroed before the cuboid index and the interaction go into it.
        // Assigning it later would wipe both.
        m.pvars.assign(cf::kCarrierBlock, 0);
        animated(kCarrierClass, 2, 4);
        place(kCarrierRow, 110, 110, 8);
        pvar_write_u32(ctx.table, kCarrierRow, cf::kCheckpointCuboid, kCarrierCuboid);
        talker(kCarrierRow, cf::kInteraction);
        // The shared record and its shapes are copied, extended and then swapped in, so another
        // holder of the old pointers sees no change. The carrier names the new cuboid by
        // kCarrierCuboid, so appending a different cuboid first would break that match.
        auto record = std::make_shared<SharedLevelRecord>(*game().shared_level_record);
        auto shapes = std::make_shared<formats::LevelShapes>(*record->shapes);
        shapes->cuboids.push_back(test::cuboid_at(100, 120, 8));
        record->shapes = shapes;
        game().shared_level_record = record;
        MobyRecord& c = moby(kCarRow);
        c.class_id = kRavaziTrainCarClass;
        c.state = 0;
        c.pvars.assign(trf::kCarBlock, 0);
        level.level.classes->data[kRavaziTrainCarClass] = test::moved_joint_class();
        game().class_joints[kRavaziTrainCarClass] = {{0}};
        solid(kCarRow, 0.5f);
        place(kCarRow, 130, 100, 8);
        // The hero starts about 51 units from the carrier: out of reach for talking, and beyond
        // the shadow distance of 26.
        hero_at(160, 100);
    }
    void update() {
        ctx.frame = frame++;
        carriers_update(ctx, kCarrierRow);
    }
    void car() {
        ctx.frame = frame++;
        carriers_car_update(ctx, kCarRow);
    }
    uint8_t state() { return moby(kCarrierRow).state; }
    // The hero walks up and takes the interaction; the dialog then ends.
    void talk() {
        // Needs a carrier that has had its set-up tick and is waiting. The hero stands 2 units in
        // front of it, along +x, and a single update must reach kTalked. The lock raised at the
        // end is what the next update has to clear. A failed ASSERT here returns from talk() but
        // not from the calling test.
        hero_at(112, 110);
        update();
        ASSERT_EQ(state(), cs::kTalked);
        hero_at(160, 100);
        game().interaction_lock = 1;
    }
    // A hit on the carrier with the entry's kind, flags, byte 74 and hit type.
    void hit(uint64_t kind, int32_t flags, uint8_t byte74, uint8_t type) {
        // Record 7 is reset first, so nothing from an earlier hit survives in the fields not set
        // here. The hit takes effect at the next update, when the carrier looks up its damage
        // slot; afterwards the slot reads 255.
        DamageRecord& r = game().damage_table.records[7];
        r = DamageRecord{};
        r.source_kind = kind;
        r.target = kCarrierRow;
        r.hit_kind = flags;
        r.byte_a = byte74;
        r.byte_b = type;
        moby(kCarrierRow).damage_slot = 7;
    }
    // Destroyed ids are keyed by level and spawn id together. The 3 must agree with current_level
    // as the constructor sets it.
    bool recorded() { return game().destroyed_ids.contains({3, kCarrierSpawnId}); }
};

// ---- The conversation --------------------------------------------------------------------

TEST(Carriers, AConversationSetsFlag25AndThePlacementAndAModeTwoCarrierCommitsItsCheckpoint) {
    CarrierRig r;
    r.update();
    ASSERT_EQ(r.state(), cs::kWaiting);
    r.talk();
    EXPECT_EQ(r.game().level_bytes[kCarrierVisitFlag], 1);
    ASSERT_FALSE(r.game().change_log.empty());
    EXPECT_EQ(r.game().change_log.back(), (ProgressChange{ProgressKind::Flag, 1, 0, kCarrierVisitFlag, 0}));
    const InteractionSpot& spot = r.game().interaction_spot;
    // The placement lies 2.7 units out along the carrier's facing. With heading 0 at (110, 110,
    // 8), that gives (112.7, 110, 8).
    EXPECT_EQ(spot.flag, 1);
    EXPECT_EQ(spot.position[0].to_host(), 110.0f + 2.7f);
    EXPECT_EQ(spot.position[1].to_host(), 110.0f);
    EXPECT_EQ(spot.position[2].to_host(), 8.0f);
    EXPECT_EQ(spot.heading.to_host(), 3.1415927f - 6.2831855f) << "pi wraps to -pi";
    // The level change holds the carrier in state 2; then it waits again.
    r.game().flow_mode = 2;
    r.update();
    EXPECT_EQ(r.game().interaction_lock, 0) << "the dialog closed first";
    EXPECT_EQ(r.state(), cs::kTalked);
    EXPECT_EQ(r.game().restart_record.set, 0);
    pvar_write_u16(r.ctx.table, kCarrierRow, cf::kMode, 2);  // the dialog ended at entry 2
    // Releasing the level change lets one update do two things: return the carrier to waiting and
    // commit the restart record. The position expected below is that of the cuboid, (100, 120),
    // not that of the carrier or the hero.
    r.game().flow_mode = 0;
    r.update();
    EXPECT_EQ(r.state(), cs::kWaiting);
    EXPECT_EQ(r.game().restart_record.set, 1);
    EXPECT_EQ(r.game().restart_record.position[0].to_host(), 100.0f);
    EXPECT_EQ(r.game().restart_record.position[1].to_host(), 120.0f);
}

// The placement faces back at the carrier: its heading turned half round,
// wrapped into [-pi, pi).
TEST(Carriers, ThePlacementHeadingWrapsBothWays) {
    struct Case {
        float heading, want;
    };
    const float pi = 3.1415927f, two_pi = 6.2831855f;
    // Worked through: -1 gives 2.14 and needs no wrap; -7 gives -3.86, below -pi, and becomes
    // 2.43; 1 gives 4.14 and becomes -2.14. Heading 0 lands on +pi, which is outside the range,
    // while -two_pi lands on -pi, which is inside. The wanted values repeat the float operations
    // in order because the check is for exact equality.
    for (const Case c : {Case{0.0f, pi - two_pi}, Case{-1.0f, -1.0f + pi}, Case{-7.0f, (-7.0f + pi) + two_pi},
                         Case{1.0f, (1.0f + pi) - two_pi}, Case{-two_pi, -pi}}) {
        CarrierRig r;
        r.moby(kCarrierRow).rotation.z = ch::w(c.heading);
        r.update();
        // The hero goes 2 units out along the carrier's heading and is turned to look back at it,
        // so the conversation can start at any of the tested headings.
        r.hero_at(110 + 2 * std::cos(c.heading), 110 + 2 * std::sin(c.heading));
        r.ctx.hero.rotation.z = ch::w(c.heading + pi);
        r.update();
        ASSERT_EQ(r.state(), cs::kTalked) << c.heading;
        EXPECT_EQ(r.game().interaction_spot.heading.to_host(), c.want) << c.heading;
        // The expected position uses the host cosine and sine, since it is compared exactly. The
        // std:: versions above merely place the hero, where the last bit does not matter.
        EXPECT_EQ(r.game().interaction_spot.position[0].to_host(), 110.0f + 2.7f * host::cos_f32(c.heading));
        EXPECT_EQ(r.game().interaction_spot.position[1].to_host(), 110.0f + 2.7f * host::sin_f32(c.heading));
    }
}

// The shadow: only while drawn and nearer the camera than 26.
TEST(Carriers, TheShadowIsTakenOnlyWhileDrawnAndNearerThan26) {
    struct Case {
        float away;
        uint8_t drawn;
        uint8_t shadow;
    };
    // 25.9 and 26.0 straddle the limit and show that it is strict. The third case is well within
    // range, so its missing shadow can come only from not being drawn.
    for (const Case c : {Case{25.9f, 1, 21}, Case{26.0f, 1, 0}, Case{5.0f, 0, 0}}) {
        CarrierRig r;
        r.moby(kCarrierRow).always_active = c.drawn;
        r.hero_at(110.0f + c.away, 110);
        // One update is enough, because the shadow byte is already decided on the carrier's set-up
        // tick.
        r.update();
        EXPECT_EQ(r.moby(kCarrierRow).shadow_byte, c.shadow) << c.away << " " << int(c.drawn);
    }
}

TEST(Carriers, NoCheckpointWithoutModeTwoOrAUsableCuboid) {
    struct Case {
        const char* what;
        uint16_t mode;
        int32_t cuboid;
    };
    // Each case changes one thing from the combination that does commit, mode 2 with cuboid 5.
    // Index 40 lies past the end of the level's list, and -1 is stored as its 32-bit pattern.
    const Case cases[] = {{"mode 0", 0, kCarrierCuboid}, {"no cuboid", 2, -1}, {"a cuboid the level lacks", 2, 40}};
    for (const Case& c : cases) {
        CarrierRig r;
        r.update();
        r.talk();
        r.game().flow_mode = 2;
        r.update();
        r.game().flow_mode = 0;
        // Mode and cuboid are written after the held tick and before the releasing one, which is
        // the update that reads them for the checkpoint.
        pvar_write_u16(r.ctx.table, kCarrierRow, cf::kMode, c.mode);
        pvar_write_u32(r.ctx.table, kCarrierRow, cf::kCheckpointCuboid, std::bit_cast<uint32_t>(c.cuboid));
        r.update();
        // Having no checkpoint to commit must not trap the carrier in kTalked; it goes back to
        // waiting all the same.
        EXPECT_EQ(r.state(), cs::kWaiting) << c.what;
        EXPECT_EQ(r.game().restart_record.set, 0) << c.what;
    }
}

TEST(Carriers, ASecondVisitStartsInModeOneWithDialogTwoAndFewFlagsAreLeftAlone) {
    CarrierRig r;
    // The flag must be set before the first update, because set-up is where it picks the starting
    // mode and dialog.
    r.game().level_bytes[kCarrierVisitFlag] = 1;
    r.update();
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kCarrierRow, cf::kMode), 1);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kCarrierRow, cf::kDialog), 2);
    EXPECT_EQ(r.moby(kCarrierRow).colour, r.moby(0).colour) << "the hero moby's colour";
    CarrierRig lone;
    lone.ctx.hero_found = false;
    // The nines make the zeros below proof of a write, not of a field left at its default.
    lone.moby(kCarrierRow).colour = {9, 9, 9, 9};
    lone.moby(kCarrierRow).render_word = 9;
    lone.update();
    EXPECT_EQ(lone.moby(kCarrierRow).colour, (std::array<uint8_t, 4>{0, 0, 0, 0})) << "no hero: zeros";
    EXPECT_EQ(lone.moby(kCarrierRow).render_word, 0u);
    // A level of 25 flags: none read at set-up, none written, the change still logged.
    CarrierRig s;
    // Indices run from 0 to 24, so flag 25 is one past the end. With the bytes all 1, reading a
    // neighbouring flag by mistake would show up as mode 1, and growing the vector would fail the
    // size comparison after the talk.
    s.game().level_bytes.assign(25, 1);
    s.update();
    EXPECT_EQ(pvar_read_u16(s.ctx.table, kCarrierRow, cf::kMode), 0);
    s.talk();
    EXPECT_EQ(s.game().level_bytes, std::vector<uint8_t>(25, 1));
    EXPECT_EQ(s.game().change_log.back().index, kCarrierVisitFlag);
}

// ---- Hits and the wreck ----------------------------------------------------------------------

TEST(Carriers, OnlyAType3HitOfAnAcceptedKindWrecksIt) {
    struct Case {
        const char* what;
        uint64_t kind;
        int32_t flags;
        uint8_t byte74;
        uint8_t type;
        bool marked;
        bool wrecks;
    };
    // The first two rows are the accepted forms: kind 1 whatever byte 74 holds, and kind 0 when
    // bit 0x01 is set. A byte of 2 has a bit set, but not that one. The other refusals each spoil
    // one condition, and the last has a valid hit on a carrier already in the destroyed set.
    const Case cases[] = {
        {"class code, type 3", 1, 0x10000, 0, 3, false, true},
        {"kind 0 with bit 0x01", 0, 0x10000, 1, 3, false, true},
        {"kind 0 without it", 0, 0x10000, 2, 3, false, false},
        {"kind 2", 2, 0x10000, 1, 3, false, false},
        {"flags 0", 1, 0, 1, 3, false, false},
        {"type 2", 1, 0x10000, 1, 2, false, false},
        {"already recorded", 1, 0x10000, 1, 3, true, false},
    };
    for (const Case& c : cases) {
        CarrierRig r;
        r.update();
        // Inserted after set-up, so the carrier is still waiting when the hit arrives. It ends up
        // wrecked, but the story flag stays unset, which is why the checks below treat marked and
        // wrecks separately.
        if (c.marked) r.game().destroyed_ids.insert({3, kCarrierSpawnId});
        r.hit(c.kind, c.flags, c.byte74, c.type);
        r.update();
        // The slot is freed whether or not the hit was accepted. Otherwise a refused hit would
        // still be there on the next tick.
        EXPECT_EQ(r.moby(kCarrierRow).damage_slot, 255) << c.what;
        // The story flags may be shorter than this index, and a vector that is too short counts as
        // the flag being unset.
        const bool story = r.game().story_flags.size() > kCarrierStoryFlag && r.game().story_flags[kCarrierStoryFlag] != 0;
        EXPECT_EQ(story, c.wrecks) << c.what;
        EXPECT_EQ(r.state() == cs::kWrecked, c.wrecks || c.marked) << c.what;
        EXPECT_EQ(r.recorded(), c.wrecks || c.marked) << c.what;
        if (c.wrecks) {
            EXPECT_TRUE(r.game().active_ids.contains(kCarrierSpawnId)) << c.what;
            EXPECT_EQ(r.moby(kCarrierRow).anim.current_sequence, 1) << c.what;
            EXPECT_EQ(r.moby(kCarrierRow).anim.current_frame, 0) << c.what;
        }
    }
    // A hit entry of another moby is not taken, but the slot is freed.
    CarrierRig o;
    o.update();
    o.hit(1, 0x10000, 1, 3);
    // hit() aims the record at the carrier, so the target is redirected afterwards, while the
    // carrier's own slot still points to the entry.
    o.game().damage_table.records[7].target = kCarRow;
    o.update();
    EXPECT_EQ(o.state(), cs::kWaiting);
    EXPECT_EQ(o.moby(kCarrierRow).damage_slot, 255);
}

TEST(Carriers, ACarrierRecordedDestroyedStartsWreckedWithoutTheBlast) {
    CarrierRig r;
    // Recorded before the first update, so set-up itself must go straight to the wrecked state.
    // The unset story flag is the sign that the wrecking step was not run again.
    r.game().destroyed_ids.insert({3, kCarrierSpawnId});
    r.update();
    EXPECT_EQ(r.state(), cs::kWrecked);
    EXPECT_TRUE(r.game().story_flags.size() <= kCarrierStoryFlag || r.game().story_flags[kCarrierStoryFlag] == 0);
    EXPECT_EQ(r.moby(kCarrierRow).anim.current_sequence, 1) << "the wreck's sequence";
    EXPECT_EQ(r.moby(kCarrierRow).anim.current_frame, 0);
}

TEST(Carriers, TheHeroGatePausesTheTalkStatesButNotTheSmokeOrTheDialogsEnd) {
    CarrierRig r;
    r.ctx.hero.hero_gate_c = 1;
    r.update();
    EXPECT_EQ(r.state(), cs::kStart) << "paused before its set-up";
    r.ctx.hero.hero_gate_c = 0;
    r.update();
    r.talk();
    r.ctx.hero.hero_gate_c = 1;
    r.update();
    EXPECT_EQ(r.game().interaction_lock, 0) << "the end of the conversation comes before the gate";
    // With the gate closed the lock is cleared, but the step from kTalked back to waiting is held,
    // even though no level change is in progress.
    EXPECT_EQ(r.state(), cs::kTalked);
    // The state is forced while the gate is still closed. The smoke draws random numbers on each
    // wrecked tick, puff or no puff, so a changed seed is enough to show that it ran.
    r.moby(kCarrierRow).state = cs::kWrecked;
    const uint32_t before = r.ctx.seed;
    r.update();
    EXPECT_NE(r.ctx.seed, before) << "the wreck smokes";
}

// The smoke as written: ten draws and the chance step every tick, the life
// step on a puff, then the spawn's own step without a particle system.
struct SmokeModel {
    // Moves on with each step() and must be in line with the context's seed at the start of a tick
    // for the draws to match.
    uint32_t seed;
    uint32_t step() { return seed = rand_step(seed); }
    // Takes twelve bits of the seed, centres them on zero and scales to [-pi, pi). A raw value of
    // 0 gives -pi, and 3072 gives 1024 * pi / 2048, a quarter turn. The product goes through the
    // PS2 multiply to get that machine's rounding.
    static float angle(uint32_t s) {
        return formats::ps2_mul(Ps2Float::from_host(float(int32_t((s >> 16) & 0xFFF) - 2048)),
                                Ps2Float::from_host(3.1415927f))
                   .to_host() /
               2048.0f;
    }
    // Scales fifteen bits to the range from 0 up to, but not including, hi. A raw 16384 with hi
    // 0.25 gives 0.125.
    static float span(uint32_t s, float hi) { return float((s >> 16) & 0x7FFF) / 32768.0f * hi; }
    struct Puff {
        bool made;
        float x, y, vx, vy;
        int32_t life;
    };
    // The draw order is the point of this model. Declarators in one statement are evaluated left
    // to right, so the steps happen as written; as arguments of one call their order would be
    // unspecified. The x and y parts take separate angles, so an offset or a velocity is not a
    // single point on a circle.
    Puff tick(float px, float py) {
        const float a1 = angle(step()), m1 = span(step(), 0.25f);
        const float a2 = angle(step()), m2 = span(step(), 0.25f);
        const float a3 = angle(step()), k1 = span(step(), 0.5f), j1 = span(step(), 1.0f);
        const float a4 = angle(step()), k2 = span(step(), 0.5f), j2 = span(step(), 1.0f);
        // A tick without a puff ends here after eleven steps: the ten draws and this chance.
        if (((step() >> 16) & 0x7FFF) % 3 != 0) return {false, 0, 0, 0, 0, 0};
        // Gives a life from 60 to 120. A raw value of 100 leaves 39 after the modulo, so the life
        // is 99.
        const int32_t life = int32_t(((step() >> 16) & 0x7FFF) % 61 + 60);
        step();
        return {true, px + j1 * (std::cos(a3) * k1), py + j2 * (std::sin(a4) * k2), std::cos(a1) * (m1 / 60.0f),
                std::sin(a2) * (m2 / 60.0f), life};
    }
};

TEST(Carriers, TheWrecksSmokeFollowsItsDrawsAndPuffsAboutOneTickInThree) {
    CarrierRig r;
    ParticleSystem particles;
    r.ctx.particles = &particles;
    r.moby(kCarrierRow).state = cs::kWrecked;
    r.ctx.seed = 12345;
    // The model starts from the same seed as the context. From here the two have to agree tick by
    // tick, because one extra or lost draw would shift what follows.
    SmokeModel model{12345};
    int puffs = 0;
    for (int i = 0; i < 300; ++i) {
        const size_t before = r.creature.type22.size();
        r.update();
        const SmokeModel::Puff p = model.tick(110.0f, 110.0f);
        ASSERT_EQ(r.creature.type22.size() - before, p.made ? 1u : 0u) << i;
        if (!p.made) {
            // On a tick without a puff nothing is spawned, so the seeds must match exactly. This
            // pins the number of draws as well as their values.
            EXPECT_EQ(r.ctx.seed, model.seed) << i;
            continue;
        }
        ++puffs;
        model.seed = r.ctx.seed;  // the recording spawn takes its own step, or none
        const auto& w = r.creature.type22.back().words;
        // Position and velocity are compared with a tolerance because the model uses std::cos and
        // std::sin, whose last bits may differ from the routine's. The life is an integer and is
        // compared exactly.
        EXPECT_NEAR(std::bit_cast<float>(w[0]), p.x, 1e-4f) << i;
        EXPECT_NEAR(std::bit_cast<float>(w[1]), p.y, 1e-4f) << i;
        EXPECT_EQ(std::bit_cast<float>(w[2]), 8.0f) << i;
        EXPECT_NEAR(std::bit_cast<float>(w[4]), p.vx, 1e-6f) << i;
        EXPECT_NEAR(std::bit_cast<float>(w[5]), p.vy, 1e-6f) << i;
        EXPECT_EQ(std::bit_cast<float>(w[6]), 0.0f) << i;
        EXPECT_EQ(std::bit_cast<float>(w[7]), 0.0f) << i;
        EXPECT_EQ(std::bit_cast<float>(w[3]), 0.0f) << i << ": the carrier's fourth lane";
        EXPECT_EQ(std::bit_cast<float>(w[8]), 157500.0f);
        EXPECT_EQ(w[9], 0x20202020u);
        EXPECT_EQ(w[10], 0x007F7F7Fu);
        EXPECT_EQ(std::bit_cast<int32_t>(w[11]), p.life) << i;
    }
    // One chance in three over 300 ticks gives about 100 puffs. The seed is fixed, so the count
    // does not vary from run to run; the wide limits just confirm the rate.
    EXPECT_GT(puffs, 70);
    EXPECT_LT(puffs, 130);
}

// ---- The car ---------------------------------------------------------------------------------

TEST(CarriersCar, AStandingCarKeepsItsHeaderCouplingAndAStillRecord) {
    CarrierRig r;
    r.car();
    const MobyArray& t = r.ctx.table;
    EXPECT_EQ(pvar_read_u32(t, kCarRow, cf::kCarMark), 3u);
    EXPECT_EQ(pvar_read_u32(t, kCarRow, cf::kCarHeaderA), 0u);
    EXPECT_EQ(pvar_read_u16(t, kCarRow, cf::kCarHeaderB), 0);
    EXPECT_EQ(ch::pvar_u8(t, kCarRow, cf::kCarHeaderC), 4);
    EXPECT_EQ(pvar_read_u16(t, kCarRow, cf::kCarHeaderD), 13);
    // The moved joint is at (40, 20, 60) in units of 1/1024, so the coupling is sqrt(5600) / 1024,
    // about 0.073.
    EXPECT_NEAR(ch::pvar_f32(t, kCarRow, trf::kCoupling), std::sqrt(40.0f * 40 + 20 * 20 + 60 * 60) / 1024.0f, 1e-6f)
        << "origin to joint 0";
    EXPECT_EQ(r.moby(kCarRow).activation_distance, 255);
    EXPECT_EQ(r.moby(kCarRow).spawn_mark, 255);
    EXPECT_EQ(ch::pvar_f32(t, kCarRow, trf::kCarRecord + 16), 0.0f) << "no motion after a state-0 tick";
    // Moved between two ticks: the record carries the step even outside state 0.
    r.moby(kCarRow).state = 1;
    // The first tick stored the position at x 130, so this move of one unit is the 1.0 expected in
    // the record. The stored position and rotation must then catch up, or the next tick would
    // count the same step again.
    r.place(kCarRow, 131, 100, 8);
    r.moby(kCarRow).rotation.z = ch::w(0.25f);
    r.car();
    EXPECT_EQ(ch::pvar_f32(t, kCarRow, trf::kCarRecord + 16), 1.0f);
    EXPECT_EQ(ch::pvar_f32(t, kCarRow, trf::kLastPosition), 131.0f);
    EXPECT_EQ(ch::pvar_f32(t, kCarRow, trf::kLastRotation + 8), 0.25f);
}

TEST(CarriersCar, AShortBlockOrAPulledCarIsLeftAlone) {
    for (const bool pulled : {false, true}) {
        CarrierRig r;
        if (pulled) {
            r.moby(kCarRow).flags |= moby_flag::kNoUpdate;
        } else {
            // One byte short of the full block, the nearest size that must be refused.
            r.moby(kCarRow).pvars.assign(trf::kCarBlock - 1, 0);
        }
        // Copied after the flag or the short block is in place, so the comparison covers just what
        // the tick itself changes, across the whole record.
        const MobyRecord before = r.moby(kCarRow);
        r.car();
        EXPECT_EQ(r.moby(kCarRow), before) << pulled;
    }
}

TEST(Carriers, TheRowsLeaveTheStandIn) {
    // The row table and the routine table share an index, so a row's name finds its routine. An
    // unknown name yields null, which fails the comparisons below.
    auto routine_of = [](std::string_view name) -> UnitRoutine {
        for (size_t k = 0; k < kUnitCount; ++k)
            if (kUnitRows[k].name == name) return unit_routines()[k];
        return nullptr;
    };
    EXPECT_EQ(routine_of("L03 914"), &carriers_update);
    EXPECT_EQ(routine_of("U126 1210"), &carriers_car_update);
}

// ---- A headless run ----------------------------------------------------------------------------

// The hero talks to the carrier at ticks 40 and 200 (the dialog closing 30
// ticks later), a hit wrecks it at tick 300; the car rolls 0.05 a tick from
// tick 100 to 150. One digest a tick over both mobys and the seed.
struct CarrierRun : CarrierRig {
    // The scripted changes come before the two updates, so a change takes effect in its own tick.
    // The level change is held for five ticks, 70 to 74, and mode 2 is written together with the
    // release at 75 so that this update commits the checkpoint. The second talk repeats the
    // pattern from 230.
    void tick(uint64_t t) {
        if (t == 40 || t == 200) hero_at(112, 110);
        if (t == 70 || t == 230) {
            hero_at(160, 100);
            game().interaction_lock = 1;
            game().flow_mode = 2;
        }
        if (t == 75 || t == 235) {
            game().flow_mode = 0;
            pvar_write_u16(ctx.table, kCarrierRow, cf::kMode, 2);
        }
        if (t == 300) hit(1, 0x10000, 1, 3);
        // The position is computed from the tick, not accumulated, so rounding errors do not build
        // up. Tick 100 gives 130.05 and tick 149 gives 132.5, where the car stays.
        if (t >= 100 && t < 150) place(kCarRow, 130.0f + 0.05f * float(t - 99), 100, 8);
        if (t == 100) moby(kCarRow).state = 1;
        update();
        car();
    }
};

// The name and the 600 ticks must match the headless test below. A change to the script, the rig
// or the fields in the digest changes the pinned values, even when the carrier code is untouched.
const test::GoldenDigests kCarrierGoldens[] = {
    {"CarrierRun", 600, 0xd4a1e3131a5ce76b,
     {0x8c191c505697d847, 0xa35c3f6f128cc06c, 0xe04ba49e4bf4a228, 0x3724c8a181028246, 0x78bb8f4192cab047,
      0x886725434a76cf5f, 0x17247cb1f8583baf, 0x0cfa0ed5fc391652, 0x09e6b079ad20dc11, 0xb1b897a03b3223ae,
      0xa1401415020a4ee3}},
};

TEST(CarriersHeadless, ATalkAWreckAndARollingCarRunRepeatablyAndAsPinned) {
    // A separate run checked by plain values at the end, so that a broken script shows up as a
    // readable failure and not merely as a different digest.
    CarrierRun probe;
    for (uint64_t t = 0; t < 600; ++t) probe.tick(t);
    EXPECT_EQ(probe.state(), cs::kWrecked);
    EXPECT_EQ(probe.game().restart_record.set, 1) << "the mode-2 checkpoint";
    EXPECT_TRUE(probe.recorded());
    EXPECT_NEAR(ch::pvar_f32(probe.ctx.table, kCarRow, trf::kLastPosition), 132.5f, 1e-3f);
    // Builds a fresh rig for a run, so the second run cannot inherit state from the first.
    auto build = [] { return std::make_unique<CarrierRun>(); };
    auto tick = [](std::unique_ptr<CarrierRun>& v, uint64_t t) { v->tick(t); };
    auto digest = [](Digest& d, const std::unique_ptr<CarrierRun>& v) {
        // The damage slot, lock and log sizes are included so that a difference in bookkeeping
        // shows even when neither moby moves.
        for (uint64_t s : {kCarrierRow, kCarRow}) {
            const MobyRecord& m = v->ctx.table[s];
            d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.shadow_byte, m.damage_slot);
        }
        const GameState& g = v->game();
        d.add(v->ctx.seed, g.interaction_spot.flag, g.interaction_lock, g.restart_record.set,
              uint64_t{g.change_log.size()}, uint64_t{g.destroyed_ids.size()});
    };
    const auto digests = test::run_headless(build, tick, digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 600)));
    EXPECT_TRUE(test::matches_golden(kCarrierGoldens, "CarrierRun", digests));
    // Guards against a run that repeats but stands still. The ticks from the hit at 300 to the end
    // can supply at most 300 different digests, so passing also needs changes in the first half.
    EXPECT_GT(test::distinct_digests(digests), 300u) << test::distinct_digests(digests);
}

}  // namespace
}  // namespace qz::game
