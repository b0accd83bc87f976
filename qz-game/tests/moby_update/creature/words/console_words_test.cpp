// Console words, the falling objects driven through eighteen of them, and
// the visit records one moby leaves when it reads another.
#include "qz-game/src/moby_update/creature/words/console_words.hpp"

#include <bit>
#include <cmath>

#include <gtest/gtest.h>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/visit/visit_entries.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/creature_level.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game {
namespace {

using creature_host::pvar_f32;
using creature_host::set_pvar_f32;
namespace fs = falling_slots;
// Row of the moby whose private bytes hold the speeds and turns of all the slots; the falling
// objects themselves sit in other rows.
constexpr uint64_t kOwner = 1;

// Comparing bit patterns is stricter than comparing floats: 0.0 and -0.0 differ, and a result one
// rounding step off fails.
uint32_t word_bits(float v) { return std::bit_cast<uint32_t>(v); }
float fl(Ps2Float v) { return v.to_host(); }

// A level with an owner whose private block is large enough for the slots and starts at zero, so a
// slot that a test does not set up has no speed, acceleration or turn. `ctx` works on the same
// table and game state as `level`, and so it must be declared after it.
struct WordsRig {
    test::CreatureLevel level{8};
    ServicesContext ctx = level.ctx();
    WordsRig() { level.moby(kOwner).pvars.assign(1464, 0); }
    GameState& game() { return level.game(); }
    MobyRecord& moby(uint64_t r) { return level.moby(r); }
    // Slot words are four bytes apart in the console's address space: slot 4 is at kSlotWords +
    // 16. The word is the table row of the object.
    void slot(uint32_t i, uint32_t word) { game().console_globals[fs::kSlotWords + 4 * i] = word; }
    // Goes through ps2_global_read, which gives 0 for a slot that was never written.
    uint32_t slot_word(uint32_t i) { return ps2_global_read(game().console_globals, fs::kSlotWords + 4 * i); }
    // Sets class and place only; the object does not fall until `slot` names its row.
    void object(uint64_t row, uint16_t class_id, float y, float z) {
        MobyRecord& m = moby(row);
        m.class_id = class_id;
        m.position = creature_host::point(50, y, z, 1);
        m.rotation = creature_host::point(0.1f, 0.2f, 0.3f, 0);
    }
};

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const test::GoldenDigests kFallingObjectGoldens[] = {
    {"ConsoleWords.FallingObjects", 240, 0x251b22388911e627,
     {0x1d561d03b8fe9d29, 0x277aa536c484f6b5, 0x988aa3a1fc6694c6, 0x8032e5bbc2070d12, 0x6b5a7f28881f4366}},
};

TEST(ConsoleWords, ReadsGiveZeroForAddressesNeverWritten) {
    GameState g;
    g.console_globals[0x161ABC] = 7;
    g.console_globals[0x161AC4] = 9;
    EXPECT_EQ(ps2_global_read(g.console_globals, 0x161ABC), 7u);
    EXPECT_EQ(ps2_global_read(g.console_globals, 0x161AC0), 0u);
    // The four words are at 0x161ABC, 0x161AC0, 0x161AC4 and 0x161AC8. The second and the last
    // were never written and read as 0.
    EXPECT_EQ(console_words_read4(g, 0x161ABC), (std::array<uint32_t, 4>{7, 0, 9, 0}));
}

// Each class against the rules written out: the fall (speed lowered by the
// acceleration, z raised by the new speed), the sideways drift and the
// rotations, over 30 ticks.
TEST(FallingObjects, EachClassFallsAndTurnsByItsRule) {
    struct Case {
        uint16_t class_id;
        bool drifts;
    };
    // Class 60 stands for the plain objects that take the default branch below.
    const Case cases[] = {{1274, true}, {1277, false}, {1280, false}, {60, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.class_id);
        WordsRig rig;
        const uint32_t i = 4;
        rig.object(3, c.class_id, 40.0f, 90.0f);
        rig.slot(i, 3);
        // The speed starts upwards. After 30 ticks it is 0.05 - 30 * 0.0012 = 0.014, still
        // positive, so z stays above 90 and the despawn height of 20 plays no part here.
        set_pvar_f32(rig.ctx.table, kOwner, fs::vertical_speed(i), 0.05f);
        set_pvar_f32(rig.ctx.table, kOwner, fs::fall_acceleration(i), 0.0012f);
        set_pvar_f32(rig.ctx.table, kOwner, fs::pitch(i), 0.002f);
        set_pvar_f32(rig.ctx.table, kOwner, fs::turn(i), 0.0025f);
        set_pvar_f32(rig.ctx.table, kOwner, fs::turn_rate(i), 0.004f);
        float speed = 0.05f, y = 40.0f, z = 90.0f, rx = 0.1f, ry = 0.2f;
        // The turn helper changes these two through references, so they carry over from tick to
        // tick. They start from the object's y rotation and the slot's turn value.
        Ps2Float turn_angle = Ps2Float::from_host(0.2f), turn_speed = Ps2Float::from_host(0.0025f);
        for (int t = 0; t < 30; ++t) {
            level_global_sync(rig.ctx, kOwner);
            // The speed changes before z does, so the first tick already moves by 0.0488 and not
            // by 0.05.
            speed = speed - 0.0012f;
            z = z + speed;
            if (c.drifts) y = y - 0.06666667f;
            switch (c.class_id) {
            case 1274:
                rx = rx - 0.014544412f;
                // Pi is added twice, not 2 pi once, because the check is bit for bit and the two
                // can round differently. The 30 ticks take the angle from 0.1 to about -0.336.
                if (rx < -3.1415927f) rx = (rx + 3.1415927f) + 3.1415927f;
                // This class is set to the slot's turn value each tick, whereas the default branch
                // adds that value to the angle.
                ry = 0.0025f;
                break;
            case 1277:
                rx = 0.002f;
                // Turns towards minus a quarter turn at the slot's own turn rate, 0.004.
                formats::ps2_turn_toward(Ps2Float::from_host(-1.5707964f), Ps2Float::from_host(0.004f),
                                         Ps2Float::from_host(0.3f), Ps2Float{}, turn_angle, turn_speed, 0);
                ry = fl(turn_angle);
                break;
            case 1280:
                // Class 1280 ignores the slot's pitch of 0.002 and its turn rate of 0.004: both
                // the x rotation and the rate of 0.002 used below are fixed. It also turns towards
                // plus a quarter turn, the opposite way to 1277.
                rx = 0.0058177644f;
                formats::ps2_turn_toward(Ps2Float::from_host(1.5707964f), Ps2Float::from_host(0.002f),
                                         Ps2Float::from_host(0.3f), Ps2Float{}, turn_angle, turn_speed, 0);
                ry = fl(turn_angle);
                break;
            default:
                rx = 0.002f;
                ry = ry + 0.0025f;
            }
            const MobyRecord& m = rig.moby(3);
            ASSERT_EQ(word_bits(pvar_f32(rig.ctx.table, kOwner, fs::vertical_speed(i))), word_bits(speed)) << t;
            ASSERT_EQ(word_bits(fl(m.position.z)), word_bits(z)) << t;
            ASSERT_EQ(word_bits(fl(m.position.y)), word_bits(y)) << t;
            ASSERT_EQ(word_bits(fl(m.position.x)), word_bits(50.0f)) << t;
            ASSERT_EQ(word_bits(fl(m.rotation.x)), word_bits(rx)) << t;
            ASSERT_EQ(word_bits(fl(m.rotation.y)), word_bits(ry)) << t;
            // For these two classes the slot's turn field is running state: the new turn speed is
            // written back each tick and is the start of the next one.
            if (c.class_id == 1277 || c.class_id == 1280) {
                ASSERT_EQ(pvar_read_word(rig.ctx.table, kOwner, fs::turn(i)).bits, turn_speed.bits) << t;
            }
        }
    }
}

TEST(FallingObjects, SlotWordsThatNameNoObjectAreSkipped) {
    WordsRig rig;
    rig.object(3, 60, 40, 90);
    // A full copy of the table, so the comparison catches a write to any record, the owner's
    // included.
    const MobyArray before = rig.ctx.table;
    rig.slot(0, 0);            // empty
    rig.slot(1, 0xFFFFFFFFu);  // an object gone
    rig.slot(2, 100);          // past the array
    rig.slot(3, 0x80000003u);  // negative
    level_global_sync(rig.ctx, kOwner);
    EXPECT_EQ(rig.ctx.table, before);
    // An empty table does nothing at all, even with an owner too short for the slots.
    WordsRig empty;
    // Eight bytes could not hold a slot's fields; the call gets through because it does not touch
    // them until a slot word names something.
    empty.moby(kOwner).pvars.assign(8, 0);
    level_global_sync(empty.ctx, kOwner);
    // Reading the unwritten slot words must not create entries for them.
    EXPECT_TRUE(empty.game().console_globals.empty());
}

TEST(FallingObjects, AnObjectBelowTwentyIsDespawnedOnceAndThenSkipped) {
    WordsRig rig;
    rig.object(3, 60, 40, 19.9f);
    rig.object(4, 60, 40, 20.0f);
    rig.slot(0, 3);
    rig.slot(1, 4);
    level_global_sync(rig.ctx, kOwner);
    EXPECT_EQ(rig.slot_word(0), 0xFFFFFFFFu);
    EXPECT_GE(rig.moby(3).state, moby_state::kDormant);
    // The height is tested before the object moves, so it is despawned where it was and z is still
    // 19.9.
    EXPECT_EQ(word_bits(fl(rig.moby(3).position.z)), word_bits(19.9f));
    EXPECT_EQ(rig.slot_word(1), 4u);  // 20 is not below 20: it falls
    const MobyRecord gone = rig.moby(3);
    level_global_sync(rig.ctx, kOwner);
    // The slot word is now -1, so the second tick passes over the record and does not despawn it
    // again.
    EXPECT_EQ(rig.moby(3), gone);
    EXPECT_EQ(rig.slot_word(0), 0xFFFFFFFFu);
}

TEST(FallingObjects, TheOwnerSlotKeepsItsPlaceInTheTwoBlocks) {
    WordsRig rig;
    MobyRecord& owner = rig.moby(kOwner);
    owner.class_id = 60;
    owner.position = creature_host::point(30, 31, 32, 1);
    owner.rotation = creature_host::point(0.5f, 0.6f, 0.7f, 0);
    rig.slot(fs::kOwnerSlot, 0xFFFFFFFFu);  // the owner slot runs with any word but 0
    // A first word of -1.0 marks the first block as not filled yet: the owner starts from its own
    // position this tick, and the block is written afterwards.
    rig.game().console_globals[fs::kFirstBlock] = word_bits(-1.0f);
    set_pvar_f32(rig.ctx.table, kOwner, fs::fall_acceleration(17), 0.5f);
    level_global_sync(rig.ctx, kOwner);
    // The second block holds the owner as it was; the first its new place.
    EXPECT_EQ(console_words_read4(rig.game(), fs::kSecondBlock),
              (std::array<uint32_t, 4>{word_bits(30), word_bits(31), word_bits(32), word_bits(1)}));
    // The rotation follows the position, four words or 16 bytes further on.
    EXPECT_EQ(console_words_read4(rig.game(), fs::kSecondBlock + 16),
              (std::array<uint32_t, 4>{word_bits(0.5f), word_bits(0.6f), word_bits(0.7f), word_bits(0)}));
    // Starting from rest, one tick gives a speed of -0.5, so z goes from 32 to 31.5; class 60 also
    // drifts in y.
    const float z = 32.0f - 0.5f, y = 31.0f - 0.06666667f;
    EXPECT_EQ(console_words_read4(rig.game(), fs::kFirstBlock),
              (std::array<uint32_t, 4>{word_bits(30), word_bits(y), word_bits(z), word_bits(1)}));
    EXPECT_EQ(word_bits(fl(rig.moby(kOwner).position.z)), word_bits(z));
    // Next tick the owner is placed from the first block, whatever moved it.
    rig.moby(kOwner).position = creature_host::point(0, 0, 500, 1);
    level_global_sync(rig.ctx, kOwner);
    // The speed is now -0.5 - 0.5 = -1, so z goes from 31.5 to 30.5. The 500 written just above
    // has no effect on the fall.
    EXPECT_EQ(word_bits(fl(rig.moby(kOwner).position.z)), word_bits(z + (-0.5f - 0.5f)));
    // The second block does show the 500, since it records where the moby really was when the tick
    // began.
    EXPECT_EQ(console_words_read4(rig.game(), fs::kSecondBlock)[2], word_bits(500));
    // Below 20 the owner is neither despawned nor its slot cleared.
    rig.game().console_globals[fs::kFirstBlock + 8] = word_bits(5.0f);
    level_global_sync(rig.ctx, kOwner);
    EXPECT_LT(rig.moby(kOwner).state, 128);
    EXPECT_EQ(rig.slot_word(fs::kOwnerSlot), 0xFFFFFFFFu);
}

TEST(FallingObjects, AShortOwnerBlockStops) {
    WordsRig rig;
    rig.object(3, 60, 40, 90);
    rig.slot(12, 3);
    rig.moby(kOwner).pvars.assign(1000, 0);
    // Slot 12 names an object, so its fields are really read, and they reach past byte 1000. The
    // bounds check ends the process rather than reading on.
    EXPECT_DEATH(level_global_sync(rig.ctx, kOwner), "index out of bounds: the len is 1000");
}

// The draws of a slot against a replay of the generator in the same order.
TEST(FallingObjects, SlotDrawsFollowTheirClass) {
    struct Case {
        const char* what;
        uint16_t class_id;
        uint32_t slot;
        bool named;
    };
    const Case cases[] = {
        {"a plain object", 60, 2, true},
        {"class 1277 draws its turn rate and a new fall", 1277, 2, true},
        {"class 1280 falls at a fixed rate", 1280, 2, true},
        {"the owner slot uses the owner's class", 1277, 17, false},
        {"no object: the three draws only", 1277, 5, false},
    };
    const auto f = [](float v) { return Ps2Float::from_host(v); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WordsRig rig;
        rig.object(3, c.class_id, 40, 90);
        // The owner slot takes its class from the owner's record, so this case needs no slot word.
        if (c.slot == 17) rig.moby(kOwner).class_id = c.class_id;
        if (c.named) rig.slot(c.slot, 3);
        rig.ctx.seed = 0x1234567;
        uint32_t seed = rig.ctx.seed;
        level_global_slot_random(rig.ctx, kOwner, c.slot);
        // These three draws are made for each slot, even where a later step replaces the
        // acceleration, so their order must not change.
        Ps2Float accel = ps2_rand_float(seed, f(0.0010277779f), f(0.0013888890f));
        const Ps2Float pitch = ps2_rand_signed(seed, f(0.0008726647f), f(0.0023271057f));
        const Ps2Float turn = ps2_rand_signed(seed, f(0.0008726647f), f(0.0029088822f));
        Ps2Float rate{};
        const bool applies = c.named || c.slot == 17;
        if (applies && c.class_id == 1277) {
            rate = ps2_rand_float(seed, f(0.0010f), f(0.0045f));
            // A second acceleration replaces the first for class 1277, after the turn rate has
            // been drawn. Swapping the two would change both values.
            accel = ps2_rand_float(seed, f(0.0015277780f), f(0.0025000004f));
        } else if (applies && c.class_id == 1280) {
            // A constant and no draw: the seed ends where it does for a plain object.
            accel = f(0.0036111115f);
        }
        // The stored values alone would not reveal a surplus draw at the end; the seed does.
        EXPECT_EQ(rig.ctx.seed, seed);
        const MobyArray& t = rig.ctx.table;
        EXPECT_EQ(pvar_read_word(t, kOwner, fs::fall_acceleration(c.slot)).bits, accel.bits);
        EXPECT_EQ(pvar_read_word(t, kOwner, fs::pitch(c.slot)).bits, pitch.bits);
        EXPECT_EQ(pvar_read_word(t, kOwner, fs::turn(c.slot)).bits, turn.bits);
        // Classes without a turn rate leave the field at the zero that the rig put there.
        EXPECT_EQ(pvar_read_word(t, kOwner, fs::turn_rate(c.slot)).bits, rate.bits);
    }
}

// Six falling objects and the owner, 240 ticks; the objects are despawned
// as they reach the floor.
TEST(FallingObjects, TwoHeadlessRunsGiveTheSameDigests) {
    struct Run {
        // Held by pointer so that the rig keeps its address when a Run is moved; `ctx` refers to
        // the level inside the rig.
        std::unique_ptr<WordsRig> rig = std::make_unique<WordsRig>();
    };
    const auto build = [] {
        Run run;
        WordsRig& rig = *run.rig;
        const uint16_t classes[] = {60, 1274, 1277, 1280};
        for (uint32_t i = 0; i < 6; ++i) {
            // Rows 2 to 7, starting heights 22 to 29.5 in steps of 1.5, so that the objects reach
            // the floor at different ticks.
            rig.object(2 + i, classes[i % 4], 40.0f + float(i), 22.0f + 1.5f * float(i));
            rig.slot(i, 2 + i);
            // Has to come after `slot`: the draws depend on the class of the object that the slot
            // names.
            level_global_slot_random(rig.ctx, kOwner, i);
        }
        rig.moby(kOwner).position = creature_host::point(10, 10, 60, 1);
        rig.slot(fs::kOwnerSlot, 1);
        rig.game().console_globals[fs::kFirstBlock] = word_bits(-1.0f);
        level_global_slot_random(rig.ctx, kOwner, fs::kOwnerSlot);
        return run;
    };
    const auto tick = [](Run& run, uint64_t) { level_global_sync(run.rig->ctx, kOwner); };
    // Covers the moby records and each console word with its address, so a change in the slot
    // words or the two blocks shows up too.
    const auto digest = [](Digest& d, const Run& run) {
        d.add(run.rig->level.level.play->tick.mobys);
        for (const auto& [address, word] : run.rig->level.level.play->game.console_globals) d.add(address, word);
    };
    const auto first = test::run_headless(build, tick, digest, 240);
    const auto second = test::run_headless(build, tick, digest, 240);
    // Equal runs show that the result does not depend on anything outside the rig. The pinned row
    // then tells whether it is still the same result as before, so a deliberate change to the fall
    // or the draws needs a new row.
    EXPECT_TRUE(test::same_digests(first, second));
    EXPECT_TRUE(test::matches_golden(kFallingObjectGoldens, "ConsoleWords.FallingObjects", first));
    // The objects end despawned, their slots at -1.
    Run run = build();
    // 240 ticks are enough: the highest object starts at 29.5, and even the smallest acceleration,
    // about 0.00103, brings it below 20 in some 136 ticks.
    for (int t = 0; t < 240; ++t) tick(run, 0);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(run.rig->slot_word(i), 0xFFFFFFFFu) << i;
}

// ---- Visit records ----------------------------------------------------------

struct VisitRig : WordsRig {
    static constexpr uint64_t kReader = 2, kTarget = 4;
    VisitRig() {
        moby(kReader).class_id = 500;
        moby(kReader).spawn_id = 21;
        moby(kTarget).class_id = 600;
        moby(kTarget).spawn_id = 33;
        moby(kTarget).state = 5;
        moby(kTarget).scene_state = 9;
        moby(kTarget).pvars.assign(16, 0);
        // Byte b holds 0x10 + b, so the data of a visit shows which bytes were read.
        for (uint8_t b = 0; b < 16; ++b) moby(kTarget).pvars[b] = static_cast<uint8_t>(0x10 + b);
    }
    uint64_t unmapped() { return game().named_counters[kVisitUnmapped]; }
};

TEST(VisitRecords, ReadsMappedPlacesAndCountsTheRest) {
    struct Case {
        const char* what;
        VisitPlace place;
        uint8_t count;
        bool found;
        uint32_t data;
        uint8_t kept_count;
    };
    // The fourth field of a place chooses between private bytes (1) and the record (0). Bytes are
    // packed lowest first: position 6 with count 2 reads 0x16 and 0x17 and gives 0x1716. Position
    // 14 with count 4 would end at byte 18 of a 16-byte block, so nothing is read.
    const Case cases[] = {
        {"two private bytes", {6, 600, 33, 1}, 2, true, 0x1716, 2},
        {"a count above 4 reads four", {12, 600, 33, 1}, 7, true, 0x1F1E1D1C, 4},
        {"the state byte", {32, 600, 33, 0}, 1, true, 5, 1},
        {"the scene-state byte", {188, 600, 33, 0}, 4, true, 9, 4},
        {"another record position", {40, 600, 33, 0}, 1, false, 0, 0},
        {"private bytes past the block", {14, 600, 33, 1}, 4, false, 0, 0},
        {"no moby of that spawn id", {0, 600, 34, 1}, 4, false, 0, 0},
        {"no moby of that class", {0, 601, 33, 1}, 4, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VisitRig rig;
        visit_record_read(rig.ctx, VisitRig::kReader, c.place.code(), c.count, 3);
        const auto& entries = rig.game().visit_record.entries;
        // A place that cannot be read adds one to the counter and leaves no entry.
        EXPECT_EQ(rig.unmapped(), c.found ? 0u : 1u);
        ASSERT_EQ(entries.size(), c.found ? 1u : 0u);
        if (c.found) {
            // The entry names the reader by spawn id 21 and class 500, not by its row.
            EXPECT_EQ(visit_entry_unpack(entries[0]), (VisitFields{c.place, 21, 500, 3, c.data, c.kept_count}));
        }
    }
}

TEST(VisitRecords, ThePlaceCodePacksItsFourFields) {
    const VisitPlace p{0x1234, 0x0567, 0x89AB, 0x0001};
    // Sixteen bits each, from the top: position, class, spawn id, and the private-bytes flag in
    // the lowest part.
    EXPECT_EQ(p.code(), 0x1234056789AB0001ull);
    EXPECT_EQ(VisitPlace::from_code(p.code()), p);
}

TEST(VisitRecords, AFreeSlotIsNotMatchedAndTheFirstLiveOneIs) {
    VisitRig rig;
    rig.moby(3) = rig.moby(VisitRig::kTarget);
    rig.moby(3).state = moby_state::kFree;
    rig.moby(5) = rig.moby(VisitRig::kTarget);
    rig.moby(5).state = 7;
    visit_record_read(rig.ctx, VisitRig::kReader, VisitPlace{32, 600, 33, 0}.code(), 1, 3);
    // Rows 3, 4 and 5 share class and spawn id. Row 3 is free and is passed over, and row 4 comes
    // before row 5, so the state read is 5 and not 7.
    EXPECT_EQ(visit_entry_unpack(rig.game().visit_record.entries.at(0)).data, 5u);
}

TEST(VisitRecords, SixtyFourAreKeptAndTaggedOnesAreUpdated) {
    VisitRig rig;
    for (uint16_t k = 0; k < 65; ++k) {
        // The block is always four bytes longer than the position, so none of the 65 reads fails.
        // The first pass cuts it to 4 bytes, and later ones add zeros.
        rig.moby(VisitRig::kTarget).pvars.resize(size_t{k} + 4, 0);
        visit_record_read(rig.ctx, VisitRig::kReader, VisitPlace{k, 600, 33, 1}.code(), 1, 1);
    }
    auto& entries = rig.game().visit_record.entries;
    ASSERT_EQ(entries.size(), kVisitLimit);
    // Positions 0 to 63 fill the list; the visit to position 64 is dropped and pushes nothing out.
    EXPECT_EQ(visit_entry_unpack(entries.back()).place.position, 63);
    // An update of a kept entry is still made.
    rig.moby(VisitRig::kTarget).pvars[10] = 0xEE;
    visit_record_read(rig.ctx, VisitRig::kReader, VisitPlace{10, 600, 33, 1}.code(), 1, 5);
    EXPECT_EQ(entries.size(), kVisitLimit);
    EXPECT_EQ(visit_entry_unpack(entries[10]).data, 0xEEu);
    // The match ignores the tag: this visit came with tag 5, yet it refreshed the data of the
    // entry and left its tag at 1.
    EXPECT_EQ(visit_entry_unpack(entries[10]).tag, 1u);
    // Another count or another reader is another visit.
    VisitRig other;
    visit_record_read(other.ctx, VisitRig::kReader, VisitPlace{2, 600, 33, 1}.code(), 1, 1);
    visit_record_read(other.ctx, VisitRig::kReader, VisitPlace{2, 600, 33, 1}.code(), 2, 1);
    visit_record_read(other.ctx, 3, VisitPlace{2, 600, 33, 1}.code(), 1, 1);
    // Entries of tag 0 are never updated.
    visit_record_read(other.ctx, VisitRig::kReader, VisitPlace{5, 600, 33, 1}.code(), 1, 0);
    visit_record_read(other.ctx, VisitRig::kReader, VisitPlace{5, 600, 33, 1}.code(), 1, 0);
    // Three visits that differ in count or reader, plus two identical ones of tag 0, make five.
    EXPECT_EQ(other.game().visit_record.entries.size(), 5u);
}

// What a visit records, the replay writes back on a rebuilt table.
TEST(VisitRecords, TheReplayWritesWhatWasRead) {
    VisitRig rig;
    visit_record_read(rig.ctx, VisitRig::kReader, VisitPlace{4, 600, 33, 1}.code(), 3, 1);
    visit_record_read(rig.ctx, VisitRig::kReader, VisitPlace{188, 600, 33, 0}.code(), 1, 1);
    MobyArray rebuilt = rig.ctx.table;
    rebuilt.records[VisitRig::kTarget].pvars.assign(4, 0);
    // Both places are wiped first, so the values found afterwards can only come from the entries.
    rebuilt.records[VisitRig::kTarget].scene_state = 0;
    visit_apply(rebuilt, rig.game().visit_record.entries, 2);
    const MobyRecord& t = rebuilt.records[VisitRig::kTarget];
    // The three bytes recorded from position 4 do not fit in the shortened block, so it grows to 7
    // bytes and is no longer.
    EXPECT_EQ(t.pvars, (std::vector<uint8_t>{0, 0, 0, 0, 0x14, 0x15, 0x16}));
    EXPECT_EQ(t.scene_state, 9);
}

TEST(VisitRecords, TheLinkedClass1012MobyIsMarked) {
    struct Case {
        const char* what;
        int32_t link;
        uint16_t class_id;
        bool record;
        bool marked;
    };
    const Case cases[] = {
        {"marked and recorded", 4, 1012, true, true},
        {"marked only", 4, 1012, false, true},
        {"another class", 4, 1013, true, false},
        {"past the array", 40, 1012, true, false},
        {"negative", -1, 1012, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VisitRig rig;
        rig.moby(VisitRig::kTarget).class_id = c.class_id;
        rig.moby(VisitRig::kReader).pvars.assign(128, 0);
        // The link is a row number; -1 is stored as 0xFFFFFFFF and has to be rejected, not used as
        // a huge index.
        pvar_write_u32(rig.ctx.table, VisitRig::kReader, 60, static_cast<uint32_t>(c.link));
        link_class1012_record(rig.ctx, VisitRig::kReader, 60, c.record);
        const MobyRecord& t = rig.moby(VisitRig::kTarget);
        // Marking lengthens the target's block from 16 to 164 bytes so that the word at 140
        // exists. A rejected link leaves the block as it was.
        EXPECT_EQ(t.pvars.size(), c.marked ? 164u : 16u);
        if (c.marked) {
            EXPECT_EQ(pvar_read_u32(rig.ctx.table, VisitRig::kTarget, 140), 1u);
        }
        const auto& entries = rig.game().visit_record.entries;
        ASSERT_EQ(entries.size(), c.marked && c.record ? 1u : 0u);
        if (!entries.empty()) {
            // The mark is recorded as a visit with tag 2: four bytes at private position 140,
            // holding 1.
            EXPECT_EQ(visit_entry_unpack(entries[0]), (VisitFields{{140, 1012, 33, 1}, 21, 500, 2, 1, 4}));
        }
    }
}

}  // namespace
}  // namespace qz::game
