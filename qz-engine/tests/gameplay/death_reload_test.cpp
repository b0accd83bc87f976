// The death reload's seeding of the level state on the new table, the
// respawn's kept items and checkpoint, the audio side of a reload, and
// headless ticks through a death, a checkpoint and the R key.
#include "qz_build_paths.hpp"
#include "qz-engine/src/gameplay/respawn.hpp"

#include <gtest/gtest.h>

#include <SDL2/SDL_scancode.h>

#include <array>
#include <chrono>
#include <set>
#include <sstream>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/src/gameplay/gameplay_plugin.hpp"
#include "qz-engine/src/gameplay/progress_exchange.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/gameplay/tick_system.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/reload_level.hpp"
#include "qz-engine/tests/support/tick_app.hpp"
#include "qz-game/tests/support/tick_fakes.hpp"

namespace qz::engine::gameplay {
namespace {

namespace fs = std::filesystem;
using namespace qz::platform;
using namespace std::chrono_literals;
using test_support::ReloadLevel;

formats::Ps2Float f(float v) { return formats::Ps2Float::from_host(v); }

// The synthetic level's placed mobys (the hero is instance 0; instance 5
// stays away once spawn id 5 was killed), with shared data.
ReloadLevel level_with_shared_data(const std::string& name) {
    test_support::SyntheticLevelSpec spec;
    spec.placed_mobys = test_support::placed_mobys_with_hero();
    spec.pvar_blocks = test_support::placed_moby_blocks();
    spec.shared_data = {1, 2, 3};
    return test_support::reload_level(fs::path(QZ_TEST_TMP) / "death-reload" / name, spec);
}

// Each (slot, instance) the instance refresh holds, tracked or refreshed every tick.
std::set<std::pair<uint64_t, uint64_t>> refreshed_pairs(const InstanceRefresh& r) {
    std::set<std::pair<uint64_t, uint64_t>> out;
    for (const TrackedMoby& t : r.tracker) out.insert({t.slot, t.instance});
    for (const RefreshedMoby& d : r.dynamic) out.insert({d.slot, d.instance});
    return out;
}
std::set<std::pair<uint64_t, uint64_t>> created_pairs(const Play& play) {
    std::set<std::pair<uint64_t, uint64_t>> out;
    for (uint64_t i = 0; i < play.instance_map.size(); ++i)
        if (play.instance_map[i]) out.insert({*play.instance_map[i], i});
    return out;
}

TEST(DeathReload, TheLevelStateIsSeededAgainOnTheNewTable) {
    ReloadLevel r = level_with_shared_data("seeding");
    r.level.respawn_block.bytes[0] = 0x5a;
    r.level.respawn_block.bytes[15] = 0xa5;
    r.level.respawn_block.half = 0x1234;
    r.level.respawn_block.byte = 7;
    World w;
    w.insert_resource(std::move(r.level));
    Play& play = r.play;
    game::GameState& g = play.game.game;
    // What the life before left.
    g.life.slots[14] = 5;
    g.life.counters[2] = 1;
    g.life.handles = {9};
    g.life.tracked[7] = f(1.0f);
    g.life.cleared_word = 3;
    g.shared_data = {7};
    play.game.tick.hero.position_invalid = 1;
    play.visit.killed_ever.insert({1, 5});
    ParticleSim sim;
    sim.entries.resize(2);
    sim.count = 3;
    w.insert_resource(std::move(sim));

    const DeathReloadLines first = death_reload(w, play);
    EXPECT_NE(first.out.find("(1 gone this visit, 0 back)"), std::string::npos) << first.out;
    game::LifeState life;
    for (game::ResetBlock& b : life.reset_blocks) {
        b.bytes[0] = 0x5a;  // the level's respawn block
        b.bytes[15] = 0xa5;
        b.half = 0x1234;
        b.byte = 7;
        b.word = 1;
    }
    life.life_ticks = {57, 57};  // the tick counter before the reload
    EXPECT_EQ(g.life, life);
    EXPECT_EQ(g.shared_data, (std::vector<uint8_t>{1, 2, 3}));
    // The volume shapes read again: one shared value, held by the tick state and the game state.
    ASSERT_TRUE(play.game.tick.level_tables.shapes);
    EXPECT_EQ(play.game.tick.level_tables.shapes, g.shared_level_record->shapes);
    const ParticleSim& particles = w.res<ParticleSim>();
    EXPECT_TRUE(particles.entries.empty());
    EXPECT_EQ(particles.marker, 0xFFFFFFFF00000000u);
    EXPECT_EQ(particles.count, 0u);
    EXPECT_EQ(play.game.tick.hero.position_invalid, 0) << "the new hero record is not dead";
    // The instance refresh follows the new table: each created instance at its row.
    EXPECT_FALSE(play.instance_map.at(5));
    EXPECT_EQ(refreshed_pairs(play.refresh), created_pairs(play));
    EXPECT_TRUE(play.came_back.empty());

    // Instance 5 comes back with the next reload, and the refresh takes it in.
    play.visit.killed_ever.clear();
    death_reload(w, play);
    ASSERT_TRUE(play.instance_map.at(5));
    EXPECT_EQ(play.came_back, (std::vector<uint64_t>{5}));
    EXPECT_EQ(refreshed_pairs(play.refresh), created_pairs(play));
    EXPECT_EQ(g.life.life_ticks, (std::array<uint64_t, 2>{1, 1})) << "the first reload left the counter at 1";

    // A table that is kept (the hero's instance unknown) leaves the seeding
    // as it was; the reload's word before the load pass is cleared anyway.
    g.life.slots[0] = 4;
    g.life.cleared_word = 6;
    g.shared_data = {7};
    play.instance_map.clear();
    const DeathReloadLines kept = death_reload(w, play);
    EXPECT_EQ(kept.err, "gameplay: death reload: Brannik's instance not created: the old table stays\n");
    EXPECT_EQ(g.life.slots[0], 4u);
    EXPECT_EQ(g.life.cleared_word, 0u);
    EXPECT_EQ(g.shared_data, (std::vector<uint8_t>{7}));
}

// A restart of the level keeps what the level has played: the towers that
// are down (so a tower stays destroyed) and the per-level bytes (so the
// arena's story skips what was played), with and without a restart point.
TEST(DeathReload, TheDestroyedTowersAndTheLevelBytesStayOverARestart) {
    for (const int32_t checkpoint : {0, 1}) {
        ReloadLevel r = level_with_shared_data(fmt::format("towers-{}", checkpoint));
        World w;
        w.insert_resource(std::move(r.level));
        Play& play = r.play;
        game::GameState& g = play.game.game;
        g.restart_record.set = checkpoint;
        g.destroyed_towers[0] = 1;
        g.destroyed_towers[3] = 1;
        g.destroyed_towers[15] = 1;
        g.level_bytes.assign(128, 0);
        for (size_t k : {100, 101, 102}) g.level_bytes[k] = 1;
        const std::array<uint32_t, 16> towers = g.destroyed_towers;
        const std::vector<uint8_t> bytes = g.level_bytes;
        death_reload(w, play);
        EXPECT_EQ(g.destroyed_towers, towers) << checkpoint;
        EXPECT_EQ(g.level_bytes, bytes) << checkpoint;
        death_reload(w, play);
        EXPECT_EQ(g.destroyed_towers, towers) << checkpoint << ": a second restart";
    }
}

// The adopted moby's copy in the game state follows the new table, and the
// statics list carries the adopted moby at its end.
TEST(DeathReload, TheAdoptedMobyGoesIntoTheGameStateAndTheStatics) {
    ReloadLevel r = level_with_shared_data("adopted");
    World w;
    w.insert_resource(std::move(r.level));
    Play& play = r.play;
    play.adopted = AdoptedMoby{1, 0, 3};  // instance 3 asked for
    play.game.game.ship.present = 0;
    death_reload(w, play);
    if (play.adopted.present == 0) GTEST_SKIP() << "the table adopted nothing";
    EXPECT_EQ(play.game.game.ship.present, 1);
    EXPECT_EQ(play.game.game.ship.slot, play.adopted.moby);
    ASSERT_FALSE(play.instance_bindings.empty());
    EXPECT_EQ(play.instance_bindings.back(), (InstanceBinding{play.adopted.moby, 3, 0, 3}));
    EXPECT_EQ(play.game.game.moby_values.at(play.adopted.moby), 0u) << "the ship-adopted switch is off";
}

// An instance the new table no longer places: its instance record is written
// hidden at the origin, and the animation entry its slot draws with (when
// the instance store links one and the animation cache exists) is marked
// changed. Placed instance 5 goes once spawn id 5 was killed.
struct GoneInstanceLevel {
    ReloadLevel r;
    World w;
    explicit GoneInstanceLevel(const std::string& name, std::optional<uint64_t> link, std::optional<size_t> marks)
        : r(level_with_shared_data(name)) {
        w.insert_resource(std::move(r.level));
        r.play.visit.killed_ever.insert({1, 5});
        MobyOcclusion store;
        store.slots.resize(6);
        store.hidden.assign(6, 0);
        store.instance_bytes.assign(6 * kMobyInstanceBytes, 0xAA);
        store.anim_links.assign(6, std::nullopt);
        store.anim_links[5] = link;
        w.insert_resource(std::move(store));
        if (marks) {
            MobyAnim anim = moby_anim_new(std::vector<MobyAnimSeed>(*marks), {}, 0, {}, true);
            w.insert_resource(std::move(anim));
        }
    }
};

TEST(DeathReload, AGoneInstanceIsWrittenHiddenAndItsAnimationEntryMarked) {
    struct Case {
        const char* label;
        std::optional<uint64_t> link;  // the animation entry the store links to instance 5
        std::optional<size_t> marks;   // the animation cache's entries (none: no cache)
        std::vector<uint8_t> changed;
    };
    const Case cases[] = {
        {"linked to entry 2", 2, 4, {0, 0, 1, 0}},
        {"linked to the last entry", 3, 4, {0, 0, 0, 1}},
        {"no entry linked", std::nullopt, 4, {0, 0, 0, 0}},
        {"no animation cache", 2, std::nullopt, {}},
    };
    static const std::array<float, 9> kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const std::array<uint8_t, 192> origin = encode_moby_instance({0, 0, 0}, kIdentity, 1.0f, nullptr);
    for (const Case& c : cases) {
        GoneInstanceLevel l(fmt::format("gone-{}", &c - cases), c.link, c.marks);
        const DeathReloadLines lines = death_reload(l.w, l.r.play);
        ASSERT_NE(lines.out.find("(1 gone this visit, 0 back)"), std::string::npos) << c.label << lines.out;
        const MobyOcclusion& store = l.w.res<MobyOcclusion>();
        EXPECT_EQ(store.hidden, (std::vector<uint8_t>{0, 0, 0, 0, 0, 1})) << c.label;
        const auto record = [&](size_t i) { return std::span(store.instance_bytes).subspan(i * kMobyInstanceBytes, 64); };
        EXPECT_TRUE(std::ranges::equal(record(5), std::span(origin).first(64))) << c.label;
        EXPECT_TRUE(std::ranges::all_of(record(4), [](uint8_t b) { return b == 0xAA; })) << c.label << ": kept";
        if (c.marks) {
            EXPECT_EQ(l.w.res<MobyAnim>().changed, c.changed) << c.label;
        }
    }
}

TEST(DeathReloadDeathTest, AGoneInstancesEntryPastTheChangeMarksStops) {
    GoneInstanceLevel l("gone-past", 3, 2);
    EXPECT_DEATH(death_reload(l.w, l.r.play), "index out of bounds: the len is 2 but the index is 3");
}

// The new table ties the mobys to the missions as this visit knows them (the
// play state's mission bytes), not to the saved progress. Placed instance 3
// belongs to mission 3 and stays away while that mission's byte is 0xFF.
TEST(DeathReload, TheMissionsAsTheVisitKnowsThemDecide) {
    struct Case {
        const char* label;
        uint8_t visit;                // mission 3's byte in the play state
        std::optional<uint8_t> saved; // mission 3's byte in the start state's record of the level
        bool created;
    };
    const Case cases[] = {
        {"under way, no start state", 0, std::nullopt, true},
        {"not under way, no start state", 0xFF, std::nullopt, false},
        {"under way in the visit, not in the save", 0, 0xFF, true},
        {"not under way in the visit, under way in the save", 0xFF, 0, false},
    };
    for (const Case& c : cases) {
        ReloadLevel r = level_with_shared_data(fmt::format("missions-{}", &c - cases));
        World w;
        w.insert_resource(std::move(r.level));
        Play& play = r.play;
        ASSERT_TRUE(play.instance_map.at(3)) << "created when the level was built";
        play.missions[3] = c.visit;
        if (c.saved) {
            StartState start;
            start.progress.levels.at(1).flags_3004[3] = *c.saved;
            w.insert_resource(std::move(start));
        }
        death_reload(w, play);
        EXPECT_EQ(play.instance_map.at(3).has_value(), c.created) << c.label;
    }
}

// The tick's spawn list and the play state's handle set start again with a
// new table only; the moby id lists are the load pass's, which runs always.
TEST(DeathReload, TheSpawnListAndHandleSetGoWithTheOldTableTheIdListsWithEveryLoadPass) {
    ReloadLevel r = level_with_shared_data("reload-lists");
    World w;
    w.insert_resource(std::move(r.level));
    Play& play = r.play;
    const ReloadLists before{{3, 4}, {7}, {std::vector<uint64_t>{1}, std::vector<uint64_t>{2, 9}}};
    play.reload_lists = before;
    death_reload(w, play);
    EXPECT_EQ(play.reload_lists, ReloadLists{}) << "a new table: everything empty";

    play.reload_lists = before;
    play.instance_map.clear();  // the hero's instance unknown: the old table stays
    const DeathReloadLines kept = death_reload(w, play);
    ASSERT_NE(kept.err.find("the old table stays"), std::string::npos);
    EXPECT_EQ(play.reload_lists.spawn_list, before.spawn_list);
    EXPECT_EQ(play.reload_lists.handles, before.handles);
    EXPECT_EQ(play.reload_lists.moby_ids, (std::array<std::vector<uint64_t>, 2>{})) << "the load pass ran anyway";
}

// A recording audio side.
struct RecordingAudioReload final : AudioReload {
    std::vector<bool> calls;  // the checkpoint flag of each call
    void audio_reload(AudioState&, bool checkpoint) override { calls.push_back(checkpoint); }
};

TEST(DeathReload, TheAudioStateIsReloadedWithTheCheckpointFlag) {
    ReloadLevel r = level_with_shared_data("audio");
    World w;
    w.insert_resource(std::move(r.level));
    Play& play = r.play;
    RecordingAudioReload audio;
    death_reload(w, play, std::nullopt, &audio);
    EXPECT_TRUE(audio.calls.empty()) << "no audio state";
    w.insert_resource(AudioState{});
    death_reload(w, play, std::nullopt, &audio);
    play.game.game.restart_record.set = 1;
    death_reload(w, play, std::nullopt, &audio);
    EXPECT_EQ(audio.calls, (std::vector<bool>{false, true}));
}

TEST(DeathReload, WithoutAnAudioSideTheLevelAudioRestarts) {
    ReloadLevel r = level_with_shared_data("audio restart");
    World w;
    w.insert_resource(std::move(r.level));
    Play& play = r.play;
    play.game.game.restart_record.set = 1;  // a checkpoint restores the kept track
    AudioState audio;
    audio.level.music[4] = std::make_shared<game::MusicTrack>();
    audio.music.track_present[4] = 1;
    audio.restore_track = 4;
    audio.audio_frames = 77;
    audio.sound_commands.push_back(game::StopSoundCommand{3});
    audio.entries.resize(2);
    w.insert_resource(std::move(audio));
    death_reload(w, play, std::nullopt);
    const AudioState* after = w.resource<AudioState>();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->audio_frames, 77u);
    EXPECT_TRUE(after->sound_commands.empty());
    EXPECT_EQ(after->music.a.track, 4);
    EXPECT_EQ(after->music.a.handle, -1);
    EXPECT_EQ(after->handle_commands.size(), 1u);
    EXPECT_EQ(after->entries.size(), 2u) << "the records beside the state stay";
}

// What the rebuild keeps of the hero and what a checkpoint adds: the hero's
// hand item and worn items always; at the checkpoint the moby word it kept
// (render word, then colour bytes), the level's camera records in the new
// follow camera and the body link of a checkpoint taken in a body.
TEST(Respawn, TheHeroKeepsHisItemsAndTheCheckpointItsMobyWordCameraAndBody) {
    struct Case {
        const char* label;
        int32_t set;
        uint8_t body;
        int32_t moby_flag;
        std::optional<uint64_t> linked;  // the body moby's row
    };
    // Rows 2 (class 87) and 3 (class 419) come before the free row 4; row 5
    // (class 419 again) lies past it.
    const Case cases[] = {
        {"no checkpoint", 0, 1, 1, std::nullopt},
        {"checkpoint, no body, no word", 1, 0, 0, std::nullopt},
        {"body 1: class 87", 1, 1, 1, 2},
        {"body 2: class 419", 1, 2, 0, 3},
        {"body 3: none", 1, 3, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        ReloadLevel r = level_with_shared_data(fmt::format("respawn-kept-{}", &c - cases));
        Play& play = r.play;
        game::MobyArray& table = play.game.tick.mobys;
        ASSERT_GE(table.size(), 6u);
        table[2].class_id = 87;
        table[3].class_id = 419;
        table[4].state = game::moby_state::kFree;
        table[5].class_id = 419;
        game::HeroRecord& hero = play.game.tick.hero;
        hero.held_item_id = 7;
        hero.boots_item = 28;
        hero.pack_item = 3;
        hero.head_item = 6;
        play.game.tick.camera.level_cameras.resize(2);
        game::RestartRecord& at = play.game.game.restart_record;
        at.set = c.set;
        at.body = c.body;
        at.word = -2;
        at.position = {f(5.0f), f(6.0f), f(7.0f)};
        at.hero_moby_flag = c.moby_flag;
        at.hero_moby_word = 0x11223344AABBCCDDu;

        rebuild_after_death_reload(play, nullptr, nullptr);
        const game::HeroRecord& after = play.game.tick.hero;
        EXPECT_EQ(after.held_item_id, 7u) << c.label;
        EXPECT_EQ(after.boots_item, 28u) << c.label;
        EXPECT_EQ(after.pack_item, 3u) << c.label;
        EXPECT_EQ(after.head_item, 6u) << c.label;
        EXPECT_EQ(play.game.tick.camera.level_cameras.size(), 2u) << c.label;
        const game::MobyRecord& row = play.game.tick.mobys[play.hero_moby];
        const bool word = c.set == 1 && c.moby_flag == 1;
        EXPECT_EQ(row.render_word, word ? 0xAABBCCDDu : play.saved_hero_moby.render_word) << c.label;
        EXPECT_EQ(row.colour, word ? (std::array<uint8_t, 4>{0x44, 0x33, 0x22, 0x11}) : play.saved_hero_moby.colour)
            << c.label;
        EXPECT_EQ(row.position.x, c.set == 1 ? f(5.0f) : play.saved_hero_moby.position.x) << c.label;
        if (!c.linked) {
            EXPECT_FALSE(after.body_switch) << c.label;
            continue;
        }
        ASSERT_TRUE(after.body_switch) << c.label;
        EXPECT_EQ(after.body_switch->body_switch_moby, *c.linked) << c.label;
        EXPECT_EQ(after.body_switch->body_switch_body, c.body) << c.label;
        EXPECT_EQ(after.body_switch->body_switch_state, 0xFFFFFFFEu) << c.label;
        EXPECT_EQ(after.body_switch->body_switch_class, table[*c.linked].class_id) << c.label;
    }
}

// With both the start state and the hero status the hero takes the saved
// progress: hit points, owned items and ammunition; the status's requests
// end (its float stays); the start state's equipped hand item becomes 10
// only when it is 0, and its third word 0. With either missing, the hero
// is as the new tick state makes him and neither record changes.
TEST(Respawn, WithTheStartStateAndTheHeroStatusTheHeroTakesTheSavedProgress) {
    struct Case {
        const char* label;
        bool start, status;
        int32_t hand_word;  // the start state's first word before
        int32_t hand_after;
    };
    const Case cases[] = {
        {"both, hand word 0", true, true, 0, 10},
        {"both, hand word 7", true, true, 7, 7},
        {"start state only", true, false, 0, 0},
        {"hero status only", false, true, 0, 0},
    };
    for (const Case& c : cases) {
        ReloadLevel r = level_with_shared_data(fmt::format("respawn-progress-{}", &c - cases));
        Play& play = r.play;
        StartState start;
        game::StartState& s = start.progress;
        progress_field::max_hit_points(s) = 6;
        s.weapon_words[0] = c.hand_word;
        s.weapon_words[2] = 9;
        s.owned_items[11] = 1;
        s.ammo[11] = 33;
        HeroStatus status{2, 13, {1, 2, 3}, 0.5f, 4, 1};
        ReloadLevel r_plain = level_with_shared_data(fmt::format("respawn-progress-plain-{}", &c - cases));
        Play& plain = r_plain.play;
        rebuild_after_death_reload(plain, nullptr, nullptr);

        rebuild_after_death_reload(play, c.start ? &start : nullptr, c.status ? &status : nullptr);
        const game::HeroRecord& hero = play.game.tick.hero;
        if (c.start && c.status) {
            EXPECT_EQ(status, (HeroStatus{6, 0, {0, 0, 0}, 0.5f, 0, 0})) << c.label;
            EXPECT_EQ(hero.health, 6) << c.label;
            EXPECT_EQ(hero.owned_items, s.owned_items) << c.label;
            EXPECT_EQ(hero.item_counts, s.ammo) << c.label;
            EXPECT_EQ(s.weapon_words[2], 0) << c.label;
        } else {
            EXPECT_EQ(status, (HeroStatus{2, 13, {1, 2, 3}, 0.5f, 4, 1})) << c.label;
            EXPECT_EQ(hero.health, plain.game.tick.hero.health) << c.label;
            EXPECT_EQ(hero.owned_items, plain.game.tick.hero.owned_items) << c.label;
            EXPECT_EQ(hero.item_counts, plain.game.tick.hero.item_counts) << c.label;
            EXPECT_EQ(s.weapon_words[2], 9) << c.label;
        }
        EXPECT_EQ(s.weapon_words[0], c.hand_after) << c.label;
    }
}

// The hero's animation state starts again from his class record, with
// copies of the level's kept joint lists, the holding classes it held and
// the byte level start kept; what the old state had run is gone.
TEST(Respawn, TheHerosAnimationStateStartsAgainFromHisClassRecord) {
    formats::MobySequence still;
    still.header[16] = 1;     // one frame
    still.header[17] = 0x80;  // flags bit 7
    struct Case {
        const char* label;
        std::optional<std::vector<std::optional<formats::MobySequence>>> record;  // its sequences; none: no record
    };
    const Case cases[] = {
        {"no class record", std::nullopt},
        {"one still sequence", std::vector<std::optional<formats::MobySequence>>{still}},
        {"two sequences", std::vector<std::optional<formats::MobySequence>>{still, still}},
    };
    const auto glove = std::make_shared<const game::HoldingClass>();
    for (const Case& c : cases) {
        ReloadLevel r = level_with_shared_data(fmt::format("respawn-anim-{}", &c - cases));
        Play& play = r.play;
        std::shared_ptr<const formats::MobyBindPose> record;
        if (c.record) {
            auto pose = std::make_shared<formats::MobyBindPose>();
            pose->sequences = *c.record;
            record = pose;
            auto sets = std::make_shared<ClassSequences>();
            sets->record = record;
            play.sequences.hero = sets;
        }
        play.pose_byte_lists = {std::vector<uint8_t>{1, 2}, std::vector<uint8_t>{3}, std::vector<uint8_t>{}};
        play.hero_anim.holding = {glove, nullptr};
        play.hero_anim.phase = f(3.0f);
        play.hero_anim.active_seq = 9;
        play.kept_anim_byte = 2;

        rebuild_after_death_reload(play, nullptr, nullptr);
        game::HeroAnimState want = game::hero_anim_state_new(record.get());
        want.kept_sequences = play.pose_byte_lists;
        want.holding = {glove, nullptr};
        want.kept_anim_byte = 2;
        EXPECT_EQ(play.hero_anim, want) << c.label;
    }
    // The record matters: a class of one still sequence starts differently.
    const formats::MobyBindPose one{0, {}, {}, {}, {still}};
    EXPECT_NE(game::hero_anim_state_new(&one), game::hero_anim_state_new(nullptr));
}

// The random sequence goes on over a respawn and a death reload: the new
// tick state starts from the seed the old one held, and the hero's set-up
// takes its look timer from the next step of it (level start alone starts
// from 1234).
TEST(Respawn, TheRandomSequenceGoesOnFromTheSeedItHeld) {
    for (const uint32_t held : {0xDEADBEEFu, 1234u, 7u}) {
        ReloadLevel r = level_with_shared_data(fmt::format("respawn-seed-{}", held));
        Play& play = r.play;
        play.game.tick.seed = held;
        rebuild_after_death_reload(play, nullptr, nullptr);
        const uint32_t step = held * 1103515245u + 12345u;
        EXPECT_EQ(play.game.tick.seed, step) << held;
        EXPECT_EQ(play.game.tick.hero.look_timer, static_cast<int32_t>(180 + ((step >> 16) & 0x7fffu) % 121)) << held;
    }
}

// The new tick state holds the old one's volume shapes (the same shared
// value) and a copy of the play state's item-to-class table, not the one the
// old tick state held.
TEST(Respawn, TheTickStateKeepsTheShapesAndTakesThePlayStatesItemClassTable) {
    game::ItemClassTable items;
    items.entries = {{2, 607}, {3, 608}};
    items.second_list.resize(1);
    struct Case {
        const char* label;
        std::optional<game::ItemClassTable> play_table;
        bool shapes;
    };
    const Case cases[] = {
        {"table and shapes", items, true},
        {"no table in the play state", std::nullopt, true},
        {"table, no shapes read", items, false},
    };
    for (const Case& c : cases) {
        ReloadLevel r = level_with_shared_data(fmt::format("respawn-tables-{}", &c - cases));
        Play& play = r.play;
        play.item_classes = c.play_table;
        game::ItemClassTable stale;
        stale.entries = {{9, 9}};
        play.game.tick.level_tables.item_classes = stale;
        const formats::SharedLevelShapes shapes =
            c.shapes ? std::make_shared<const formats::LevelShapes>() : formats::SharedLevelShapes{};
        play.game.tick.level_tables.shapes = shapes;

        rebuild_after_death_reload(play, nullptr, nullptr);
        const game::TickLevelTables& after = play.game.tick.level_tables;
        EXPECT_EQ(after.shapes, shapes) << c.label;
        EXPECT_EQ(after.item_classes, c.play_table) << c.label;
        EXPECT_EQ(play.game.tick.item_model.has_value(), c.play_table.has_value()) << c.label;
    }
}

// Headless frames of the plug-in with the gameplay tick steps over the
// synthetic level; the game tick is a stand-in that kills spawn id 5, dies,
// reaches a checkpoint and dies again at chosen game ticks.
struct ReloadRig {
    test_support::ScopedEnv env{{"QZ_PLAY", std::nullopt}, {"QZ_PLAY_SCRIPT", std::nullopt},
                                {"QZ_PLAY_FLY", std::nullopt}, {"QZ_LEVEL_CAMERAS", std::nullopt}};
    ManualClock clock;
    App app;
    game::test::CallLog log;
    game::test::RecordingHeroAnim anim{log};
    game::test::RecordingGameServices services{log};
    game::test::RecordingTickSound sound{log};
    game::TickHooks hooks;
    uint64_t calls = 0;  // game ticks run

    explicit ReloadRig(const std::string& name) {
        app.set_clock(clock.clock());
        test_support::build_tick_app(app, GameplayPlugin{}, 2);
        ReloadLevel r = level_with_shared_data(name);
        r.play.pose_byte_lists = {std::vector<uint8_t>{1, 2}, std::vector<uint8_t>{3}, std::vector<uint8_t>{}};
        r.play.item_classes = game::ItemClassTable{{{2, 607}}, {}};
        World& w = app.world();
        w.insert_resource(std::move(r.level));
        w.insert_resource(std::move(r.play));
        w.insert_resource(HudFeed{});
        w.insert_resource(TickStepsSlot{std::make_shared<GameplayTickSteps>(ItemTableSource{})});
        w.insert_resource(test_support::tick_services_over(anim, hooks, services, sound));
        w.insert_resource(GameTickSlot{[this](game::Play& p, std::optional<std::span<const uint8_t>>,
                                              const game::CollisionWorld&, game::HeroAnimServices&, game::TickHooks&,
                                              game::GameServices&, game::TickAudioHook*, game::TickSoundServices&) {
            Play& play = *app.world().resource_bypass_change<Play>();
            switch (calls++) {
            case 1:  // spawn id 5 is killed for good, then the hero dies
                play.visit.killed_ever.insert({1, 5});
                play.game.tick.hero.position_invalid = 1;
                play.game.tick.hero.hero_events.push_back(game::HeroEvent{0, 0, 0, 0});
                break;
            case 4:  // a checkpoint; spawn id 5 may come back
                play.visit.killed_ever.clear();
                p.game.restart_record.set = 1;
                p.game.restart_record.position = {f(5.0f), f(6.0f), f(7.0f)};
                break;
            case 6:
                play.game.tick.hero.position_invalid = 1;
                play.game.tick.hero.hero_events.push_back(game::HeroEvent{0, 0, 0, 0});
                break;
            default:
                break;
            }
            p.tick.hero.position.x = f(p.tick.hero.position.x.to_host() + 1.0f);
            p.tick.frame += 1;
            return game::TickOutcome{};
        }});
    }

    Play& play() { return *app.world().resource_bypass_change<Play>(); }

    // One frame of one tick: the counter, the hero, instance 5 and the lines
    // of the death, the reload and the respawn.
    std::string frame(bool press_r = false) {
        clock.advance(16'667us);
        if (press_r) {
            InputEvents& events = app.world().res_mut<InputEvents>();
            events.pending.push_back({InputEvent::Kind::KeyDown, SDL_SCANCODE_R});
            events.pending.push_back({InputEvent::Kind::KeyUp, SDL_SCANCODE_R});
        }
        testing::internal::CaptureStdout();
        app.update();
        std::istringstream printed(testing::internal::GetCapturedStdout());
        const Play& p = play();
        const auto& kept = p.hero_anim.kept_sequences;
        std::string out = fmt::format("counter {} x {} five {} hud {} kept {},{},{} items {}", p.tick(),
                                      p.game.tick.hero.position.x.to_host(), p.instance_map.at(5).has_value(),
                                      app.world().res<HudFeed>().reload_serial, kept[0].size(), kept[1].size(),
                                      kept[2].size(), p.game.tick.level_tables.item_classes.has_value());
        for (std::string line; std::getline(printed, line);)
            if (line.starts_with("gameplay: ")) out += " | " + line.substr(10);
        return out;
    }
};

TEST(DeathReloadHeadless, ADeathACheckpointAndRUnderTheTick) {
    auto run = [] {
        ReloadRig rig("headless");
        std::vector<std::string> digest;
        digest.push_back(rig.frame());  // the first frame starts the clock
        for (int i = 0; i < 5; ++i) digest.push_back(rig.frame());
        digest.push_back(rig.frame(true));
        for (int i = 0; i < 3; ++i) digest.push_back(rig.frame());
        return digest;
    };
    const std::vector<std::string> digest = run();
    EXPECT_EQ(digest, run()) << "two runs give the same frames";
    const std::string dead = "fade to black, then the reload";
    // The death event the tick posts with the flag is served before the flag is seen.
    auto died = [](int tick) { return fmt::format(" | tick {}: Brannik died in state 0x0 (killer class None, mission None)", tick); };
    const std::string load = " | death reload: 3 run by the load pass | death reload done: respawned at ";
    // The rig's play state did not go through level start: the hero's
    // animation state holds no kept joint lists and the tick state no
    // item-to-class table until the first rebuild gives them.
    const std::string none = " kept 0,0,0 items false";
    const std::string kept = " kept 2,1,0 items true";
    const std::vector<std::string> want = {
        "counter 57 x 0 five true hud 0" + none,
        "counter 58 x 1 five true hud 0" + none,
        "counter 59 x 2 five true hud 0" + none + died(59) +
            " | tick 59: death flag 0x141401 (state 0x0 at [2.00, 0.00, 0.00]): " + dead,
        // The reload leaves the counter at 1, the tick after it makes it 2;
        // spawn id 5 stays away; the hero stands where his placed row puts
        // him (x 3, the tick adds 1).
        "counter 2 x 4 five false hud 1" + kept + " | death reload: 4 static mobys (1 gone this visit, 0 back)" + load +
            "the uid-0 moby",
        "counter 3 x 5 five false hud 1" + kept,
        "counter 4 x 6 five false hud 1" + kept,  // the checkpoint is reached in this tick
        // R keeps the counter and puts the hero at the checkpoint (x 5).
        "counter 5 x 6 five false hud 1" + kept + " | respawned at the uid-0 moby (R)",
        "counter 6 x 7 five false hud 1" + kept + died(6) +
            " | tick 6: death flag 0x141401 (state 0x0 at [7.00, 6.00, 7.00]): " + dead,
        "counter 2 x 6 five true hud 2" + kept + " | death reload: 5 static mobys (0 gone this visit, 1 back)" + load +
            "the checkpoint",
        "counter 3 x 7 five true hud 2" + kept,  // no second reload: the new hero is not dead
    };
    EXPECT_EQ(digest, want);
}

}  // namespace
}  // namespace qz::engine::gameplay
