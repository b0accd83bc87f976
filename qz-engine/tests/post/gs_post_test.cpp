// The generic full-screen pass without a window: the fixed places, the
// label, the pass kind a type gives the renderer (its record is the
// camera's component, byte for byte) and the stop for a type without a
// fragment shader.
#include "qz-engine/src/post/gs_post.hpp"
#include "qz-engine/src/post/screen_tint.hpp"

#include <gtest/gtest.h>

#include <array>

#include "qz-formats/tests/support/death_test_style.hpp"

namespace qz::engine {
namespace {

using platform::PassPlace;

// Four floats followed by four 32-bit words make 32 bytes without padding, so a byte comparison is
// well defined and words[0] starts at byte 16.
struct GsPostRecordPass {
    std::array<float, 4> colour{};
    std::array<uint32_t, 4> words{};
    static constexpr std::string_view kTypeName = "quelm::gs_post_test::GsPostRecordPass";
    static constexpr GsPostPlace kPlace = GsPostPlace::BlitDown;
    static constexpr std::string_view fragment_shader() { return "record_pass"; }
};
// Finishing an app with this type's plugin has to end the process, so it is used inside a death
// check and nowhere else.
struct GsPostShaderlessPass {
    uint32_t word = 0;
    static constexpr std::string_view kTypeName = "quelm::gs_post_test::GsPostShaderlessPass";
    static constexpr GsPostPlace kPlace = GsPostPlace::ScreenTint;
    static constexpr std::string_view fragment_shader() { return ""; }
};

TEST(GsPostPlaces, TheFixedTableOrdersThePassesAroundTheUserInterfaceLayer) {
    struct Case {
        GsPostPlace place;
        PassPlace side;
        uint32_t order;
    };
    // Order numbers start again at 0 after the user interface layer. They rank passes on one side
    // of it only: UnderwaterTint has 1 and still runs after CopyDown with 5.
    const Case cases[] = {
        {GsPostPlace::ScreenTint, PassPlace::BeforeUi, 0},
        {GsPostPlace::MirrorFlip, PassPlace::BeforeUi, 1},
        {GsPostPlace::BlitAcross, PassPlace::BeforeUi, 2},
        {GsPostPlace::BlitDown, PassPlace::BeforeUi, 3},
        {GsPostPlace::CopyAcross, PassPlace::BeforeUi, 4},
        {GsPostPlace::CopyDown, PassPlace::BeforeUi, 5},
        {GsPostPlace::MissileViewOverlay, PassPlace::AfterUi, 0},
        {GsPostPlace::UnderwaterTint, PassPlace::AfterUi, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.place));
        EXPECT_EQ(gs_post_pass_place(c.place), c.side);
        EXPECT_EQ(gs_post_order(c.place), c.order);
    }
    // Registered in any order, the kinds end in the table's.
    platform::FullscreenPasses passes;
    // The places are added out of order on purpose. Each label is the place's enum number, so the
    // joined text "01234567" shows both that the list sorts by side and then order, and that the
    // enum is declared in running order.
    for (GsPostPlace p : {GsPostPlace::UnderwaterTint, GsPostPlace::CopyDown, GsPostPlace::ScreenTint,
                          GsPostPlace::MissileViewOverlay, GsPostPlace::BlitDown, GsPostPlace::BlitAcross,
                          GsPostPlace::MirrorFlip, GsPostPlace::CopyAcross}) {
        platform::FullscreenPassKind k;
        k.label = std::to_string(int(p));
        k.place = gs_post_pass_place(p);
        k.order = gs_post_order(p);
        passes.add(std::move(k));
    }
    std::string order;
    for (const auto& k : passes.kinds) order += k.label;
    EXPECT_EQ(order, "01234567");
}

TEST(GsPostKind, TheCamerasComponentIsTheRecordByteForByte) {
    const platform::FullscreenPassKind kind = gs_post_pass_kind<GsPostRecordPass>();
    EXPECT_EQ(kind.label, "gs_post<quelm::gs_post_test::GsPostRecordPass>");
    EXPECT_EQ(kind.shader, "record_pass");
    EXPECT_EQ(kind.place, PassPlace::BeforeUi);
    EXPECT_EQ(kind.order, 3u);
    platform::World world;
    const platform::Entity with = world.spawn(), without = world.spawn();
    world.insert(with, GsPostRecordPass{{1.0f, 0.5f, 0.0f, -2.0f}, {1, 0x01020304, 0, 0xFFFFFFFF}});
    // A camera without the component yields no record, which is different from a record of zeros.
    EXPECT_FALSE(kind.record(world, without).has_value());
    const std::optional<std::vector<uint8_t>> record = kind.record(world, with);
    ASSERT_TRUE(record.has_value());
    // The bytes are little-endian: 1.0f is 0x3F800000 and comes out as 0, 0, 0x80, 0x3F, and
    // 0x01020304 comes out as 4, 3, 2, 1.
    EXPECT_EQ(*record, (std::vector<uint8_t>{0, 0, 0x80, 0x3F, 0, 0, 0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0xC0,  //
                                             1, 0, 0, 0, 4, 3, 2, 1, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    // The record follows the component from frame to frame.
    world.get_mut<GsPostRecordPass>(with)->words[0] = 7;
    // Byte 16 is the low byte of words[0], just past the four floats. Seeing 7 there means the
    // record is read from the world at each call and not kept from the first.
    EXPECT_EQ(kind.record(world, with)->at(16), 7);
}

TEST(GsPostKind, TheScreenTintsRecordLeavesThePictureOnlyWithoutATint) {
    // A type without the word draws every record.
    EXPECT_FALSE(gs_post_pass_kind<GsPostRecordPass>().leaves_picture);
    const platform::FullscreenPassKind kind = gs_post_pass_kind<ScreenTint>();
    // leaves_picture is optional for a kind, so it has to be tested before it is called.
    ASSERT_TRUE(kind.leaves_picture);
    platform::World world;
    const platform::Entity cam = world.spawn();
    struct Case {
        const char* what;
        std::vector<game::ScreenTintEntry> tints;
        bool leaves;
    };
    // The last case has colour 0 and blend 0 and still draws, so the decision rests on the number
    // of tints and not on what they hold.
    const Case cases[] = {
        {"no tint", {}, true},
        {"one tint", {{0x800000FFu, 0x44}}, false},
        {"a tint of nothing still counts", {{0, 0}}, false},
    };
    for (const Case& c : cases) {
        // Inserting again replaces the camera's earlier component, which lets one camera serve the
        // three cases. It also guarantees that the record dereferenced below exists.
        world.insert(cam, screen_tint_record(c.tints));
        EXPECT_EQ(kind.leaves_picture(*kind.record(world, cam)), c.leaves) << c.what;
    }
}

struct GsPostPluginTest : formats::test::ThreadsafeDeathTestSuite {};

TEST_F(GsPostPluginTest, RegistersItsPassWhenFinishedAndStopsWithoutAShader) {
    platform::App app;
    app.add_plugin<GsPostPlugin<GsPostRecordPass>>();
    // The pass kind is looked for after finish(), the step at which the plugin hands it over.
    app.finish();
    const auto& kinds = app.world().res<platform::FullscreenPasses>().kinds;
    ASSERT_EQ(kinds.size(), 1u);
    EXPECT_EQ(kinds[0].label, "gs_post<quelm::gs_post_test::GsPostRecordPass>");
    // The statement runs in a child process, so the second app is built inside it and its end
    // leaves this test running.
    EXPECT_DEATH(
        {
            platform::App bad;
            bad.add_plugin<GsPostPlugin<GsPostShaderlessPass>>();
            bad.finish();
        },
        "GsPostPlugin: no fragment shader");
}

}  // namespace
}  // namespace qz::engine
