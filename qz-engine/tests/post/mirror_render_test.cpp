// The mirrored picture's component follows the play state's mirror byte on
// every world camera, and leaves with the play state.
#include "qz-engine/src/post/mirror_render.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/src/app.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"

namespace qz::engine {
namespace {

TEST(UpdateMirror, TheComponentFollowsTheMirrorByteOnEveryWorldCamera) {
    platform::World w;
    const platform::Entity a = w.spawn();
    const platform::Entity b = w.spawn();
    const platform::Entity other = w.spawn();  // not a world camera
    w.insert(a, WorldCamera{});
    w.insert(b, WorldCamera{});
    // One frame is the system followed by its queued edits, and presence is read after both. The
    // third camera has no WorldCamera and has to stay without the component.
    const auto frame = [&] {
        update_mirror(w);
        w.apply_commands();
        return std::array<bool, 3>{w.get<MirrorFlip>(a) != nullptr, w.get<MirrorFlip>(b) != nullptr,
                                   w.get<MirrorFlip>(other) != nullptr};
    };
    EXPECT_EQ(frame(), (std::array<bool, 3>{false, false, false})) << "no play state: off";
    gameplay::Play play;
    // With a play state present, a zero byte must still give no component; the state's presence
    // alone does not turn the mirror on.
    play.camera_settings.mirror = 0;
    w.insert_resource(std::move(play));
    EXPECT_EQ(frame(), (std::array<bool, 3>{false, false, false}));
    struct Step {
        uint8_t mirror;
        bool on;
    };
    // Any non-zero byte counts as on, which 7 stands for here. The repeated 1 and 0 check that a
    // frame without a change keeps the result.
    const Step steps[] = {{1, true}, {1, true}, {0, false}, {7, true}, {0, false}, {0, false}};
    for (const Step& s : steps) {
        w.res_mut<gameplay::Play>().camera_settings.mirror = s.mirror;
        EXPECT_EQ(frame(), (std::array<bool, 3>{s.on, s.on, false})) << int{s.mirror};
        if (s.on) {
            // The component holds 1 even when the byte is 7, so the byte is reduced to a flag and
            // not copied.
            EXPECT_EQ(w.get<MirrorFlip>(a)->on, 1u);
        }
    }
    // The mirror is switched on first, so that the next result can come only from removing the
    // play state.
    w.res_mut<gameplay::Play>().camera_settings.mirror = 1;
    frame();
    w.remove_resource<gameplay::Play>();
    EXPECT_EQ(frame(), (std::array<bool, 3>{false, false, false})) << "leaving play takes it off";
}

TEST(UpdateMirror, ThePluginRegistersThePassAndItsSystem) {
    platform::App app;
    app.add_plugin<MirrorRenderPlugin>();
    // Adding the one plugin has to bring in the full-screen pass for MirrorFlip as well as the
    // system that drives it.
    EXPECT_TRUE(app.has_plugin("GsPostPlugin<quelm::mirror_render::MirrorFlip>"));
    const std::vector<std::string> order = app.world().schedules().find(platform::schedule::Update)->order();
    EXPECT_NE(std::find(order.begin(), order.end(), "update_mirror"), order.end());
}

}  // namespace
}  // namespace qz::engine
