// The program's transition lump, read when travel first needs it, and the
// travel outlets' audio rebuild.
#include "qz-engine/src/travel_render/transition_lump.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "qz-engine/src/menu_render/pause_watch.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/travel_render/travel_systems.hpp"
#include "qz-formats/tests/support/sound_writers.hpp"
#include "qz-formats/src/sound/sound_bank.hpp"
#include "qz-game/src/audio/audio_state.hpp"
#include "qz-game/src/audio/grain_vm.hpp"
#include "qz-game/src/audio/grains.hpp"

namespace qz::engine::travel_render {
namespace {

// Runs transition_lump_system over a small world, counting loader calls and checking which lump
// lands in the slot, then checks the plug-in's set-up and two travel outlets. The rig fills its
// world with travel state, flight view, an empty slot and a counting source; a test raises one
// need there, runs the system, then reads the count and the slot. The outlet tests do without the
// rig: they call an outlet first while the resource it works on is absent, then again once it is
// there.
struct TransitionLumpRig {
    platform::World w;
    int loads = 0;
    SharedTransitionLump given = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{1, 2, 3});
    TransitionLumpRig() {
        w.insert_resource(gameplay::TravelState{});
        w.insert_resource(FlightRender{});
        w.insert_resource(TransitionLumpSlot{});
        // The callback holds the rig's address, so the rig must stay where it was built while the
        // system can still call it. It reads `given` at call time, which lets a test swap the lump
        // after construction.
        w.insert_resource(TransitionLumpSource{[this] {
            ++loads;
            return given;
        }});
    }
};

TEST(TransitionLump, ReadOnceWhenTravelFirstNeedsIt) {
    enum class Need { Nothing, Transition, Hud, Flight, FlightView };
    const struct {
        Need need;
        bool wanted;
    } cases[] = {{Need::Nothing, false}, {Need::Transition, true}, {Need::Hud, true}, {Need::Flight, true},
                 {Need::FlightView, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.need));
        // A new rig for each case, since a filled slot or a request already made would carry over
        // and hide the next case's load.
        TransitionLumpRig rig;
        auto& travel = rig.w.res_mut<gameplay::TravelState>();
        switch (c.need) {
        case Need::Nothing: break;
        case Need::Transition: travel.transition.emplace(); break;
        case Need::Hud: travel.hud_claimed = true; break;
        case Need::Flight: travel.flight = true; break;
        case Need::FlightView: rig.w.res_mut<FlightRender>().active = 1; break;
        }
        EXPECT_EQ(transition_lump_wanted(&travel, &rig.w.res<FlightRender>()), c.wanted);
        // The need stays raised over three frames, so a system that loaded on each call would
        // count 3 instead of 1.
        for (int frame = 0; frame < 3; ++frame) transition_lump_system(rig.w);
        EXPECT_EQ(rig.loads, c.wanted ? 1 : 0);
        // Shared pointers compare by address: the slot must hold the very buffer the loader
        // returned, not an equal copy.
        EXPECT_EQ(rig.w.res<TransitionLumpSlot>().lump, c.wanted ? rig.given : nullptr);
    }
    // Null for both states counts as no need.
    EXPECT_FALSE(transition_lump_wanted(nullptr, nullptr));
}

// A lump that could not be read is not asked for again; a slot someone
// filled is kept; without a slot the system makes one.
TEST(TransitionLump, AMissingLumpIsAskedForOnceAndAFilledSlotIsKept) {
    {
        TransitionLumpRig rig;
        rig.given = nullptr;
        rig.w.res_mut<gameplay::TravelState>().hud_claimed = true;
        for (int frame = 0; frame < 3; ++frame) transition_lump_system(rig.w);
        // The slot is null both before and after a failed load, so only the count shows that the
        // loader ran, and that frames two and three did not retry.
        EXPECT_EQ(rig.loads, 1);
        EXPECT_EQ(rig.w.res<TransitionLumpSlot>().lump, nullptr);
    }
    {
        TransitionLumpRig rig;
        const auto own = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{9});
        rig.w.res_mut<TransitionLumpSlot>().lump = own;
        rig.w.res_mut<gameplay::TravelState>().hud_claimed = true;
        transition_lump_system(rig.w);
        EXPECT_EQ(rig.loads, 0);
        EXPECT_EQ(rig.w.res<TransitionLumpSlot>().lump, own);
    }
    {
        TransitionLumpRig rig;
        rig.w.remove_resource<TransitionLumpSlot>();
        rig.w.res_mut<gameplay::TravelState>().hud_claimed = true;
        transition_lump_system(rig.w);
        ASSERT_NE(rig.w.resource<TransitionLumpSlot>(), nullptr);
        EXPECT_EQ(rig.w.res<TransitionLumpSlot>().lump, rig.given);
    }
}

// The plug-in brings an empty slot and the process-wide source unless the
// application holds its own.
TEST(TransitionLump, ThePluginKeepsASlotAndASourceAlreadyThere) {
    {
        platform::App app;
        app.add_plugin<TransitionLumpPlugin>();
        ASSERT_NE(app.world().resource<TransitionLumpSlot>(), nullptr);
        EXPECT_EQ(app.world().res<TransitionLumpSlot>().lump, nullptr);
        ASSERT_NE(app.world().resource<TransitionLumpSource>(), nullptr);
        // Checks only that a loader is set; it is not called here.
        EXPECT_TRUE(app.world().res<TransitionLumpSource>().load);
        EXPECT_FALSE(app.world().res<TransitionLumpSource>().asked);
    }
    {
        platform::App app;
        const auto own = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{7});
        app.insert_resource(TransitionLumpSlot{own});
        // A null loader with `asked` already true is the reverse of what the plug-in brings, so
        // replacing the source would fail both checks below.
        app.insert_resource(TransitionLumpSource{nullptr, true});
        app.add_plugin<TransitionLumpPlugin>();
        EXPECT_EQ(app.world().res<TransitionLumpSlot>().lump, own);
        EXPECT_TRUE(app.world().res<TransitionLumpSource>().asked);
        EXPECT_FALSE(app.world().res<TransitionLumpSource>().load);
    }
}

// The audio state is rebuilt from its own sound data: the voices and the
// queued commands go, the volumes stay; without one nothing happens.
TEST(TravelOutlets, TheAudioRebuildDropsTheVoicesAndKeepsTheVolumes) {
    namespace ft = formats::testing;
    ft::SoundSpec tone;
    tone.grains = {ft::tone_grain(1, 0)};
    game::LevelSoundData level;
    level.bank = std::make_shared<const formats::SoundBank>(
        formats::parse_sound_bank(ft::sound_bank_bytes({tone}, ft::fixture_sample_data())).value());
    gameplay::AudioState audio;
    // Assigns only the game::AudioState base; members that gameplay::AudioState adds are left as
    // they were.
    static_cast<game::AudioState&>(audio) = game::audio_state_new(level);
    audio.effects_volume = 900;
    audio.music_volume = 300;
    game::GrainInterpreter grains;
    // Stops the test unless a sound really started; otherwise the later check for an empty playing
    // list could pass without the rebuild dropping anything.
    ASSERT_NE(game::sound_start(audio.player, *audio.level.bank, audio.spu, grains, 0, 1024, 0, 0, 0), 0);
    audio.sound_commands.push_back(game::EndCommand{});

    platform::World w;
    TravelAudioOutlets outlets;
    outlets.rebuild_audio_state(w);  // no audio state: nothing to do
    w.insert_resource(std::move(audio));
    outlets.rebuild_audio_state(w);
    const auto& rebuilt = w.res<gameplay::AudioState>();
    EXPECT_TRUE(rebuilt.player.playing.empty());
    EXPECT_TRUE(rebuilt.sound_commands.empty());
    // Same address as the bank built above, so the rebuild shares the sound data instead of
    // parsing or copying it.
    EXPECT_EQ(rebuilt.level.bank, level.bank);
    EXPECT_EQ(rebuilt.effects_volume, 900);
    EXPECT_EQ(rebuilt.music_volume, 300);
}

}  // namespace
// The take-off's end reaches the pause run's title-world queue, after what
// is queued already; without a play state or a pause run nothing is kept.
TEST(TravelOutlets, TheTitleWorldEventGoesOntoThePauseRunsQueue) {
    TravelAudioOutlets outlets;
    platform::World w;
    outlets.push_title_world_event(w, 1, 14);  // no play state
    w.insert_resource(gameplay::Play{});
    outlets.push_title_world_event(w, 1, 14);  // no pause run
    EXPECT_EQ(w.res<gameplay::Play>().pause, nullptr);
    w.res_mut<gameplay::Play>().pause = std::make_shared<gameplay::PauseRun>();
    // An entry already waiting makes the order visible: the new event has to land behind it.
    w.res_mut<gameplay::Play>().pause->title_events.push_back({0, 1});
    outlets.push_title_world_event(w, 1, 14);
    // Three pushes of {1, 14} were made but one is expected, which shows the two early ones were
    // dropped rather than held back until a pause run existed.
    const std::deque<gameplay::TitleWorldEvent> want = {{0, 1}, {1, 14}};
    EXPECT_EQ(w.res<gameplay::Play>().pause->title_events, want);
}

}  // namespace qz::engine::travel_render
