#include "qz-engine/src/gameplay/services/unported_hook.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::engine::gameplay {
namespace {

// A level whose class 40 runs the unported routine, class 41 another
// routine, and whose rows 1 and 3 were registered with records 7 and 9.
struct HookFixture {
    game::RegistryMaps maps;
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
        view[0] = 0xab;
    }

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
    f.routines.emplace(12, 1);
    EngineUnportedRoutineHook h = f.hook(&f.view);
    EXPECT_DEATH(h.run(game::kUnportedRoutine, 12, f.table, f.seed, {}, 0, &f.particles), "index out of bounds");
}

}  // namespace
}  // namespace qz::engine::gameplay
