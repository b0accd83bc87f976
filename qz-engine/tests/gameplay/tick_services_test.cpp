// The engine's tick services as the gameplay plug-in installs them: a
// headless app starts a level and each fixed step runs the game logic's own
// tick through them.
#include "qz-engine/src/gameplay/tick_steps.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <set>
#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qz-engine/src/level/class_routine_maps.hpp"
#include "qz-engine/src/level/start_level.hpp"
#include "qz-engine/src/gameplay/gameplay_plugin.hpp"
#include "qz-engine/src/gameplay/level_start.hpp"
#include "qz-engine/src/gameplay/tick_system.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/tests/support/audio_tick_steps_fakes.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/placed_mobys.hpp"

namespace qz::engine::gameplay {
namespace {

using namespace qz::platform;
using namespace std::chrono_literals;
using test_support::ScopedEnv;

formats::MobyInstanceRecord placed(int32_t class_id) {
    formats::MobyInstanceRecord r;
    r.bytes[0] = 120;
    for (size_t k = 0; k < 4; ++k) r.bytes[24 + k] = uint8_t(uint32_t(class_id) >> (8 * k));
    for (size_t k = 0; k < 4; ++k) r.bytes[88 + k] = 0xff;  // no private variables
    return r;
}

// A level of a hero between two other mobys, all passing the spawn test.
LevelData hero_level() {
    LevelData level;
    level.level = 1;
    level.collision.emplace();
    level.mobys.class_count = 2;
    level.moby_class_ids = {0, 5};
    for (const int32_t cls : {5, 0, 5}) {
        level.moby_instances.push_back(placed(cls));
        level.spawn_records.push_back(SpawnedInstance{0, 1.0f});
    }
    level.gameplay = game::test::gameplay_of(level.moby_instances, 2);
    return level;
}

// The hero level with the hero inside the world's bounds and, when
// `sequences` is not 0, his class (slot 0) holding a record of that many
// sequences of five frames each.
LevelData hero_level_with_sequences(size_t sequences) {
    LevelData level = hero_level();
    formats::MobyInstanceRecord& hero = level.moby_instances[1];
    for (const size_t at : {48u, 52u})
        for (size_t k = 0; k < 4; ++k) hero.bytes[at + k] = uint8_t(std::bit_cast<uint32_t>(100.0f) >> (8 * k));
    level.gameplay = game::test::gameplay_of(level.moby_instances, 2);
    if (sequences == 0) return level;
    level.mobys.classes = {formats::LevelMobyClass{{}, {}, 0}, formats::LevelMobyClass{{}, {}, 5}};
    auto record = std::make_shared<formats::MobyBindPose>();
    for (size_t s = 0; s < sequences; ++s) {
        formats::MobySequence seq;
        for (int16_t k = 0; k < 5; ++k) {
            formats::test::FrameSpec f;
            f.word4 = static_cast<uint16_t>(16 * k);
            seq.frames.push_back(*formats::read_moby_frame(formats::test::encode_frame(f), 0));
        }
        seq.header[16] = 5;
        seq.header[17] = 255;
        record->sequences.push_back(std::move(seq));
    }
    level.class_data = {record, nullptr};
    return level;
}

// The audio side's steps of each tick, in words.
std::vector<std::string> audio_lines(const RecordingAudioTickSteps& steps) {
    std::vector<std::string> out;
    for (const RecordingAudioTickSteps::Step& s : steps.steps) {
        switch (s.kind) {
            case RecordingAudioTickSteps::Kind::kFrameUpdate:
                out.push_back(fmt::format("audio tick {} mobys {}", s.tick, s.mobys));
                break;
            case RecordingAudioTickSteps::Kind::kMix:
                out.push_back(fmt::format("mix {}", s.samples));
                break;
            case RecordingAudioTickSteps::Kind::kSubmit:
                out.push_back("submit");
                break;
        }
    }
    return out;
}

struct Rig {
    ScopedEnv env{{"QZ_PLAY", std::nullopt},     {"QZ_PLAY_SCRIPT", std::nullopt}, {"QZ_PLAY_FLY", std::nullopt},
                  {"QZ_HUD_HELP", std::nullopt}, {"QZ_DEBUG_HIT", std::nullopt},   {"QZ_PLAY_TRACE", std::nullopt},
                  {"QZ_UNPORTED", std::nullopt}};
    ManualClock clock;
    App app;
    std::shared_ptr<RecordingAudioTickSteps> audio = std::make_shared<RecordingAudioTickSteps>();

    // The plug-in's own services, or the same with a recording audio side.
    Rig(bool with_audio, bool recording_audio, LevelData level = hero_level()) {
        app.set_clock(clock.clock());
        // The class-routine maps are built once per process, with their
        // notice of a missing overlay on the first build only: built here.
        testing::internal::CaptureStderr();
        level_class_routine_maps(start_level_from_env());
        testing::internal::GetCapturedStderr();
        testing::internal::CaptureStdout();
        GameplayPlugin plugin;
        plugin.build(app);
        testing::internal::GetCapturedStdout();
        World& w = app.world();
        EXPECT_TRUE(w.has_resource<TickServicesSlot>()) << "the plug-in fills the slot";
        // The start's own steps read the data folder; the level here has none.
        w.insert_resource(LevelStartStepsSlot{std::make_shared<NoLevelStartSteps>()});
        if (recording_audio) {
            TickServiceParts parts;
            parts.audio = audio;
            w.insert_resource(engine_tick_services(std::move(parts)));
        }
        w.insert_resource(std::move(level));
        w.insert_resource(LevelGeneration{0});
        w.insert_resource(MobyOcclusion{});
        w.insert_resource(ParticleSim{});
        if (with_audio) w.insert_resource(AudioState{});
    }

    std::string frame() {
        clock.advance(16'667us);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        app.update();
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        World& w = app.world();
        if (!w.has_resource<Play>()) return fmt::format("no play | {}{}", out, err);
        const Play& play = w.res<Play>();
        game::Digest d;
        game::digest_fields(d, play.game);
        return fmt::format("counter {} budget {} run frame {} digest {:016x} | {}{}", play.tick(),
                           w.res<TickBudget>().count, play.game.game.run_frame, d.finish(), out, err);
    }
};

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const game::test::GoldenDigests kServicesRunGoldens[] = {
    {"TickServices.TheFilledSlot", 12, 0x508efb74bddb9705,
     {0xab6761b119cec61c, 0x857a128f09957460}},
    {"TickServices.TheAnimEntry", 24, 0x458496dddbbbcbd9,
     {0x281b41a031e411a9, 0x3d99d6b67676cd5b}},
    {"TickServices.TheHeroSequences", 24, 0x6e15c06e1c020c06,
     {0xa42400c1b66dc1f7, 0x302044aebaa0c7ae}},
};

TEST(TickServices, TheFilledSlotRunsTheGameTickEveryFrame) {
    auto run = [] {
        Rig rig(true, false);
        std::vector<std::string> digest;
        for (int i = 0; i < 12; ++i) digest.push_back(rig.frame());
        return digest;
    };
    const std::vector<std::string> first = run();
    EXPECT_EQ(first, run()) << "two runs agree frame by frame";
    EXPECT_TRUE(game::test::matches_golden(kServicesRunGoldens, "TickServices.TheFilledSlot", game::test::line_digests(first)));
    // The first frame starts the level; from the next frame on one tick a frame.
    EXPECT_EQ(first[0].substr(0, 10), "counter 0 ");
    for (size_t i = 1; i < first.size(); ++i)
        EXPECT_EQ(first[i].substr(0, first[i].find(" budget")), fmt::format("counter {}", i)) << first[i];
    // The moby run of each tick set the game state's run frame to its tick + 1.
    EXPECT_NE(first.back().find(" run frame 11 "), std::string::npos) << first.back();
}

TEST(TickServices, TheAudioHookComesOnlyWithAnAudioState) {
    Rig with(true, true);
    for (int i = 0; i < 4; ++i) with.frame();
    const uint64_t ticks = with.app.world().res<Play>().tick();
    ASSERT_GE(ticks, 2u);
    std::vector<std::string> want;
    for (uint64_t t = 0; t < ticks; ++t) {
        want.push_back(fmt::format("audio tick {} mobys {}", t, with.app.world().res<Play>().game.tick.mobys.size()));
        want.push_back("mix 800");
        want.push_back("submit");
    }
    EXPECT_EQ(audio_lines(*with.audio), want) << "each tick's counter before it rises";

    Rig without(false, true);
    for (int i = 0; i < 4; ++i) without.frame();
    EXPECT_GE(without.app.world().res<Play>().tick(), 2u);
    EXPECT_EQ(audio_lines(*without.audio), std::vector<std::string>{});
}

TEST(TickServices, TheHeroPlaysTheSequencesOfHisClass) {
    // (active sequence, target sequence, frame shown, end flag) tick by tick.
    using Shown = std::array<uint32_t, 4>;
    const auto run = [](LevelData level) {
        Rig rig(false, false, std::move(level));
        std::vector<Shown> shown;
        for (int i = 0; i < 24; ++i) {
            rig.frame();
            const game::HeroAnimState& a = rig.app.world().res<Play>().hero_anim;
            shown.push_back({a.active_seq, a.target_seq, a.to_frame, (a.flags & game::anim_flag::kEnded) != 0u});
        }
        return shown;
    };
    // Out of the world's ground the hero falls into state 119, whose
    // sequence 11 blends in over 12 ticks and then plays frame by frame.
    const std::vector<Shown> with = run(hero_level_with_sequences(140));
    EXPECT_EQ(with, run(hero_level_with_sequences(140))) << "two runs agree tick by tick";
    std::vector<std::string> lines;
    for (const Shown& s : with) lines.push_back(fmt::format("{} {} {} {}", s[0], s[1], s[2], s[3]));
    EXPECT_TRUE(game::test::matches_golden(kServicesRunGoldens, "TickServices.TheHeroSequences", game::test::line_digests(lines)));
    const auto played = std::find_if(with.begin(), with.end(), [](const Shown& s) { return s[0] == 11; });
    ASSERT_NE(played, with.end());
    EXPECT_EQ(played - with.begin(), 13);
    for (auto it = played; it != with.end(); ++it) {
        const auto k = static_cast<uint32_t>(it - played);
        // The sequence's five frames in turn; its end only at the wrap.
        EXPECT_EQ(*it, (Shown{11, 11, (k + 1) % 5, (k + 1) % 5 == 0 ? 1u : 0u})) << "tick " << (it - with.begin());
    }
    // Without a record for his class every sequence is missing: it ends on
    // every tick at frame 0.
    const std::vector<Shown> without = run(hero_level_with_sequences(0));
    for (size_t i = 13; i < without.size(); ++i) EXPECT_EQ(without[i], (Shown{11, 11, 0, 1})) << "tick " << i;
}

// After level start and after every tick the hero's entry of the animation
// cache holds his own animation state's core, his mark and his blend pose.
TEST(TickServices, TheHerosAnimationEntryFollowsHisStateEveryTick) {
    const auto run = [] {
        Rig rig(false, false, hero_level_with_sequences(140));
        MobyAnim cache = moby_anim_new(std::vector<MobyAnimSeed>(3), std::vector<std::optional<uint64_t>>{0, 1, 2}, 0, {}, true);
        rig.app.world().insert_resource(std::move(cache));
        std::vector<uint64_t> digests;
        for (int i = 0; i < 24; ++i) {
            rig.frame();
            const World& w = rig.app.world();
            const Play& play = w.res<Play>();
            const MobyAnim& anim = w.res<MobyAnim>();
            EXPECT_EQ(play.hero_anim_entry, std::optional<uint64_t>(1)) << "his placed instance's entry";
            const formats::MobyAnimState& e = anim.instances.at(1).state;
            const MobyAnimEntryData& data = anim.entry_data.at(1);
            formats::MobyAnimState driven = game::hero_anim_core(play.hero_anim);
            driven.hold = 1;
            EXPECT_EQ(e, driven) << "frame " << i;
            EXPECT_EQ(data.hero, 1) << "frame " << i;
            EXPECT_EQ(data.pose, play.hero_anim.blend_snapshot) << "frame " << i;
            game::Digest d;
            d.add(e.phase, e.speed, e.step, e.current_sequence, e.current_frame, e.target_sequence, e.next_frame,
                  e.advance_flags, e.hold, data.hero, data.hero_extra, data.pose.has_value());
            digests.push_back(d.finish());
        }
        return digests;
    };
    const std::vector<uint64_t> first = run();
    EXPECT_EQ(first, run()) << "two runs agree frame by frame";
    EXPECT_TRUE(game::test::matches_golden(kServicesRunGoldens, "TickServices.TheAnimEntry", first));
    // The entry moves with him: the blend into sequence 11, then its frames.
    const std::set<uint64_t> distinct(first.begin(), first.end());
    EXPECT_GE(distinct.size(), 10u);
}

// An emitter moby of the running level steps with the emitter mode of the
// particle resource, the one the engine's own emitter step hands over too,
// not with the level number.
TEST(TickServices, TheEmitterMobysStepWithTheParticleResourcesMode) {
    for (const int32_t mode : {0, 1, 5}) {
        Rig rig(false, false);
        std::vector<uint32_t> seen;
        TickServiceParts parts;
        parts.type6 = [&seen](game::ParticleSystem&, uint32_t&, uint64_t record, const ViewRecordBytes*,
                              uint32_t emitter_mode, const game::MobyRecord&) {
            EXPECT_EQ(record, 0u);
            seen.push_back(emitter_mode);
        };
        // Each tick's moby run meets the unported routine on row 1.
        parts.run_moby = [](game::MobyRunHolder&, game::ServicesContext& ctx) -> uint64_t {
            if (ctx.unported)
                ctx.unported->run(game::kUnportedRoutine, 1, ctx.table, ctx.seed, ctx.view_position, 0, ctx.particles);
            return 0;
        };
        World& w = rig.app.world();
        w.insert_resource(engine_tick_services(std::move(parts)));
        w.res_mut<ParticleSim>().emitter_mode = mode;
        rig.frame();
        ASSERT_TRUE(w.has_resource<Play>());
        ASSERT_EQ(w.res<Play>().level, 1u);
        w.res_mut<Play>().unported_routines = {{1, 0}};
        for (int i = 0; i < 3; ++i) rig.frame();
        ASSERT_FALSE(seen.empty()) << mode;
        for (const uint32_t m : seen) EXPECT_EQ(m, static_cast<uint32_t>(mode));
    }
}

}  // namespace
}  // namespace qz::engine::gameplay
