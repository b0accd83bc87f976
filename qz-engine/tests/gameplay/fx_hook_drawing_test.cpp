// The effect drawing's hook calls: once per frame, after the frame's ticks,
// the billboard and batch calls of the play state's deferred block go
// through the engine's unit hooks to the effect drawing's sink.
#include "qz-engine/src/gameplay/fx_hook_drawing.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/services/moby_routines.hpp"
#include "qz-game/tests/support/call_log.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"

namespace qz::engine::gameplay {
namespace {

using ::testing::ElementsAre;

struct FxRig {
    platform::World w;
    game::test::CallLog log;
    game::test::RecordingUnitHooks hooks;
    std::shared_ptr<game::test::RecordingFxSink> sink = std::make_shared<game::test::RecordingFxSink>();
    FxRig() {
        hooks.log = &log;
        Play play;
        play.game.tick.mobys.records.resize(8);
        // A billboard call (registry index 17), a batch call (50) and a call
        // of another kind in the call queue; a batch call in the second
        // queue; the third queue never reaches the effect drawing.
        play.game.game.deferred.calls = {{8, 0, 17, 0, 1}, {9, 0, 50, 0, 2}, {12, 0, 547, 0, 3}};
        play.game.game.deferred.second = {{9, 0, 50, 0, 5}};
        play.game.game.deferred.third = {{8, 0, 17, 0, 6}};
        w.insert_resource(std::move(play));
        EngineMobyRoutines set;
        set.routines.unit_hooks = &hooks;
        w.insert_resource(set);
        w.insert_resource(FxDrawSinkSlot{sink});
    }
};

TEST(FxHookDrawing, TheQueuedCallsReachTheSinkThroughTheEnginesUnitHooks) {
    FxRig rig;
    fx_hook_drawing_system(rig.w);
    EXPECT_THAT(rig.log.calls(), ElementsAre("vuduza_u27_billboard_hook(1)", "rorive_u183_batch_hook(2)",
                                             "rorive_u183_batch_hook(5)"));
    EXPECT_EQ(rig.sink->billboards.size(), 1u);
    ASSERT_EQ(rig.sink->batches.size(), 2u);
    EXPECT_EQ(rig.sink->batches[1].texture, 5u);
    // The calls stay for the next moby run to clear; the drawing only reads them.
    EXPECT_EQ(rig.w.res<Play>().game.game.deferred.calls.size(), 3u);
}

TEST(FxHookDrawing, NothingWithoutAPlayStateOrUnitHooks) {
    FxRig without_hooks;
    without_hooks.w.res_mut<EngineMobyRoutines>().routines.unit_hooks = nullptr;
    fx_hook_drawing_system(without_hooks.w);
    EXPECT_TRUE(without_hooks.sink->billboards.empty());
    FxRig without_play;
    without_play.w.remove_resource<Play>();
    fx_hook_drawing_system(without_play.w);
    EXPECT_TRUE(without_play.log.calls().empty());
}

}  // namespace
}  // namespace qz::engine::gameplay
