/*
 * Drives the unported routine hook with a fake runner that writes down the runs it is given, so a
 * test can compare them as strings. A run is served when the address is the unported routine's,
 * the row has a registered record and a particle state is passed; the cases take these away one at
 * a time. The last test gives no runner and so exercises the hook's own run on a particle system.
 * The fixture holds the maps, table, particles and seed, and must outlive the hooks made from it.
 */
#include "qz-engine/src/gameplay/services/unported_hook.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/particles/particles.hpp"

namespace qz::engine::gameplay {
namespace {

// A level whose class 40 runs the unported routine, class 41 another
// routine, and whose rows 1 and 3 were registered with records 7 and 9.
struct HookFixture {
    game::RegistryMaps maps;
    // Keys are moby rows and values are the emitter records registered for them, so row 1 is
    // served with record 7.
    std::unordered_map<uint64_t, uint64_t> routines{{1, 7}, {3, 9}};
    ViewRecordBytes view{};
    game::MobyArray table;
    game::ParticleSystem particles;
    uint32_t seed = 55;
    std::vector<std::string> runs;

    HookFixture() {
        maps.class_routines = {{40, game::kUnportedRoutine}, {41, 0x2bd104}};
        std::vector<game::MobyRecord> placed(4);
        for (uint16_t i = 0; i < 4; ++i) placed[i].class_id = uint16_t(40 + i);
        table = game::append_dynamic_slots(std::move(placed), 1);
        // The runner prints the first view byte as a number, so 0xab shows up as 171 in the
        // expected strings and proves that this view arrived.
        view[0] = 0xab;
    }

    // The runner captures the fixture's address, so the fixture must stay in place while the hook
    // is in use. It compares addresses to show that the particles and seed are the caller's own
    // objects, and prints -1 where the view pointer is null.
    EngineUnportedRoutineHook hook(const ViewRecordBytes* v) {
        return EngineUnportedRoutineHook(maps, routines, v, 6,
                                         [this](game::ParticleSystem& ps, uint32_t& s, uint64_t record,
                                                const ViewRecordBytes* vr, uint32_t level, const game::MobyRecord& m) {
                                             EXPECT_EQ(&ps, &particles);
                                             EXPECT_EQ(&s, &seed);
                                             runs.push_back(fmt::format("record {} view {} level {} class {}", record,
                                                                        vr ? int((*vr)[0]) : -1, level, m.class_id));
                                         });
    }
};

TEST(UnportedHook, ClassTestAnswersOnlyForTheUnportedRoutine) {
    HookFixture f;
    EngineUnportedRoutineHook h = f.hook(&f.view);
    struct Case {
        uint16_t class_id;
        std::pair<bool, uint32_t> want;
    };
    const Case cases[] = {
        {40, {true, game::kUnportedRoutine}},
        {41, {false, 0x2bd104}},
        {42, {false, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(h.class_test(c.class_id), c.want) << c.class_id;
}

TEST(UnportedHook, RunsOnlyForTheRoutineARegisteredRowAndAParticleState) {
    struct Case {
        const char* name;
        uint32_t address;
        uint64_t row;
        bool particles;
        bool registered;  // the table of registrations is kept, else emptied
        bool with_view;
        std::vector<std::string> want;
    };
    // The address passed to the run decides, not the class maps: row 1 has class 40 + 1 = 41,
    // which the maps send to 0x2bd104, and it is still served. Row 99 has no registration, so the
    // table is not indexed with it.
    const Case cases[] = {
        {"row 1", game::kUnportedRoutine, 1, true, true, true, {"record 7 view 171 level 6 class 41"}},
        {"row 3 without a view", game::kUnportedRoutine, 3, true, true, false, {"record 9 view -1 level 6 class 43"}},
        {"another routine", 0x2bd104, 1, true, true, true, {}},
        {"row not registered", game::kUnportedRoutine, 2, true, true, true, {}},
        {"no particle state", game::kUnportedRoutine, 1, false, true, true, {}},
        {"no registrations", game::kUnportedRoutine, 1, true, false, true, {}},
        {"unregistered row past the table", game::kUnportedRoutine, 99, true, true, true, {}},
    };
    for (const Case& c : cases) {
        HookFixture f;
        // Emptied before the hook is built, so the case holds whether the hook copies the map or
        // refers to it.
        if (!c.registered) f.routines.clear();
        EngineUnportedRoutineHook h = f.hook(c.with_view ? &f.view : nullptr);
        h.run(c.address, c.row, f.table, f.seed, {}, 0, c.particles ? &f.particles : nullptr);
        EXPECT_EQ(f.runs, c.want) << c.name;
    }
}

// Every routine the run hands over is noted once, in the order first met,
// whether the hook serves it or not; without a list nothing is noted.
TEST(UnportedHook, NotesTheRoutinesMet) {
    HookFixture f;
    std::vector<uint32_t> met;
    EngineUnportedRoutineHook h = f.hook(&f.view);
    h.note_met(&met);
    // The second call is the one with both the routine and a registration: row 2 has no record,
    // and row 3 has one but comes with another address.
    const std::pair<uint32_t, uint64_t> calls[] = {
        {0x2c0000, 2}, {game::kUnportedRoutine, 1}, {0x2c0000, 0}, {game::kUnportedRoutine, 2}, {0x2a0000, 3}};
    for (const auto& [address, row] : calls) h.run(address, row, f.table, f.seed, {}, 0, &f.particles);
    EXPECT_EQ(met, (std::vector<uint32_t>{0x2c0000, game::kUnportedRoutine, 0x2a0000}));
    EXPECT_EQ(f.runs.size(), 1u) << "only row 1 is served";

    EngineUnportedRoutineHook silent = f.hook(&f.view);
    silent.run(0x2b0000, 0, f.table, f.seed, {}, 0, &f.particles);
    EXPECT_EQ(met.size(), 3u);
}

TEST(UnportedHookDeath, ARegisteredRowPastTheTableStopsTheProgram) {
    HookFixture f;
    // Row 12 now has a registration, so the run gets past that check and goes on to index the
    // table.
    f.routines.emplace(12, 1);
    EngineUnportedRoutineHook h = f.hook(&f.view);
    EXPECT_DEATH(h.run(game::kUnportedRoutine, 12, f.table, f.seed, {}, 0, &f.particles), "index out of bounds");
}

}  // namespace
}  // namespace qz::engine::gameplay

namespace qz::engine::gameplay {
namespace {

// Without a runner of its own the hook steps the moby's emitter: the record
// takes the moby's position and throws its burst there.
TEST(UnportedHook, TheDefaultRunStepsTheMobysEmitter) {
    HookFixture f;
    // The words of the definition are written low byte first: word 48 starts at byte 192, so a
    // life of 30 puts 30 there and zeros at 193 to 195. Word 47 takes the alpha, and words 8 to 10
    // take 1000.0.
    std::vector<uint8_t> definition(224, 0);
    definition[196] = 2;  // two particles a burst, every frame
    const uint32_t life = 30, top = std::bit_cast<uint32_t>(1000.0f), alpha = std::bit_cast<uint32_t>(1.0f);
    for (uint32_t i = 0; i < 4; ++i) {
        definition[4 * 48 + i] = static_cast<uint8_t>(life >> (8 * i));
        definition[4 * 47 + i] = static_cast<uint8_t>(alpha >> (8 * i));
        for (uint32_t k = 8; k < 11; ++k) definition[4 * k + i] = static_cast<uint8_t>(top >> (8 * i));
    }
    // Ten records make both registered numbers, 7 and 9, valid indices.
    f.particles = game::particle_system_new(std::nullopt, std::vector<game::EmitterRecord>(10));
    f.particles.emitters[7].definition = definition;
    f.table[1].position = {formats::Ps2Float::from_host(5.0f), formats::Ps2Float::from_host(6.0f),
                           formats::Ps2Float::from_host(7.0f), formats::Ps2Float::from_host(1.0f)};
    EngineUnportedRoutineHook h(f.maps, f.routines, nullptr, 0);
    const uint32_t before = f.seed;
    h.run(game::kUnportedRoutine, 1, f.table, f.seed, {}, 0, &f.particles);
    EXPECT_EQ(f.particles.emitters[7].position[1].to_host(), 6.0f);
    EXPECT_EQ(f.particles.live_count, 2);
    EXPECT_EQ(f.particles.particles[0].type(), 6);
    EXPECT_EQ(f.particles.particles[0].f32(16).to_host(), 5.0f);
    EXPECT_NE(f.seed, before) << "the particle seed drawn from";
    // Row 3's record 9 has no definition: ignored.
    h.run(game::kUnportedRoutine, 3, f.table, f.seed, {}, 0, &f.particles);
    EXPECT_EQ(f.particles.live_count, 2);
}

}  // namespace
}  // namespace qz::engine::gameplay
