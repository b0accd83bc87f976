// The console's anti-alias passes: their four records, and their presence on
// the world cameras following the anti-aliasing setting, all four together.
#include "qz-engine/src/post/aa_blit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "platform/src/app.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"

namespace qz::engine {
namespace {

TEST(AaBlitWords, TheFourRecordsHoldTheConsoleBlitValues) {
    const float big = std::numeric_limits<float>::max();
    struct Row {
        const char* name;
        AaBlitWords words;
        float scale, offset, limit;
        uint32_t copy;
    };
    // CopyAcross is the one row with a stretched scale and a reachable limit; the other three
    // carry the largest float, which no ordinary coordinate exceeds. The two blits have copy 0 and
    // the two copies have 1.
    const Row rows[] = {
        {"BlitAcross", BlitAcross{}.words, 1.0f, 0.5f, big, 0},
        {"BlitDown", BlitDown{}.words, 1.0f, 0.5f, big, 0},
        {"CopyAcross", CopyAcross{}.words, 416.0f / 415.0f, 0.5f, 415.0f, 1},
        {"CopyDown", CopyDown{}.words, 1.0f, 0.0f, big, 1},
    };
    for (const Row& r : rows) {
        // Comparing bit patterns demands the exact float, with no tolerance. It also tells 0.0
        // from -0.0, which matters for the zero word below and for CopyDown's offset, where an
        // ordinary comparison would accept either.
        EXPECT_EQ(std::bit_cast<uint32_t>(r.words.scale), std::bit_cast<uint32_t>(r.scale)) << r.name;
        EXPECT_EQ(std::bit_cast<uint32_t>(r.words.offset), std::bit_cast<uint32_t>(r.offset)) << r.name;
        EXPECT_EQ(std::bit_cast<uint32_t>(r.words.limit), std::bit_cast<uint32_t>(r.limit)) << r.name;
        EXPECT_EQ(std::bit_cast<uint32_t>(r.words.zero), 0u) << r.name;
        EXPECT_EQ(r.words.copy, r.copy) << r.name;
        // The OR is zero only when the three padding words are each zero.
        EXPECT_EQ(r.words.pad[0] | r.words.pad[1] | r.words.pad[2], 0u) << r.name;
    }
    // The copy's scale is the f32 nearest 416/415 (neither neighbour is nearer).
    const float s = CopyAcross{}.words.scale;
    const double exact = 416.0 / 415.0;
    EXPECT_NE(s, 1.0f);
    // s is about 1.0024, so stepping towards 2 gives the next float up and stepping towards 0 the
    // next one down. Working in double keeps the distances from being rounded to the same value.
    EXPECT_LE(std::fabs(double{s} - exact), std::fabs(double{std::nextafter(s, 2.0f)} - exact));
    EXPECT_LE(std::fabs(double{s} - exact), std::fabs(double{std::nextafter(s, 0.0f)} - exact));
    // The limit is the largest finite float and must not turn into infinity.
    EXPECT_TRUE(std::isfinite(BlitAcross{}.words.limit));
}

// Members are initialised in the order they are declared, so the world has to stay above the
// entities that are spawned from it. The third entity gets no WorldCamera and its count must stay
// 0 throughout.
struct AaRig {
    platform::World w;
    platform::Entity a = w.spawn(), b = w.spawn(), other = w.spawn();
    AaRig() {
        w.insert(a, WorldCamera{});
        w.insert(b, WorldCamera{});
    }
    // Per entity: how many of the four passes it carries after one frame.
    std::array<int, 3> frame() {
        update_aa_blit(w);
        // The passes are counted after the queued edits have been applied, so the result is what
        // the world holds at the end of the frame. A count of 1 to 3 would mean that the passes
        // had come apart.
        w.apply_commands();
        std::array<int, 3> n{};
        const platform::Entity es[] = {a, b, other};
        for (size_t i = 0; i < 3; ++i)
            n[i] = int{w.get<BlitAcross>(es[i]) != nullptr} + int{w.get<BlitDown>(es[i]) != nullptr} +
                   int{w.get<CopyAcross>(es[i]) != nullptr} + int{w.get<CopyDown>(es[i]) != nullptr};
        return n;
    }
};

TEST(UpdateAaBlit, TheFourPassesFollowTheSettingTogetherOnEveryWorldCamera) {
    AaRig rig;
    EXPECT_EQ(rig.frame(), (std::array<int, 3>{0, 0, 0})) << "no settings: no passes";
    rig.w.insert_resource(GraphicsSettings{});
    struct Step {
        AntiAliasing aa;
        int passes;
    };
    // The repeated Original checks that a second frame keeps the passes, and the later ones that
    // they return after being taken off. The multisample settings and Off each have to give 0.
    const Step steps[] = {{AntiAliasing::Original, 4}, {AntiAliasing::Original, 4}, {AntiAliasing::X4, 0},
                          {AntiAliasing::Original, 4}, {AntiAliasing::Off, 0},      {AntiAliasing::X2, 0},
                          {AntiAliasing::X8, 0},       {AntiAliasing::Original, 4}};
    for (const Step& s : steps) {
        rig.w.res_mut<GraphicsSettings>().aa = s.aa;
        EXPECT_EQ(rig.frame(), (std::array<int, 3>{s.passes, s.passes, 0})) << variant_name(s.aa);
        if (s.passes == 4) {
            EXPECT_EQ(rig.w.get<CopyAcross>(rig.a)->words, copy_across_words());
            EXPECT_EQ(rig.w.get<CopyDown>(rig.b)->words, copy_down_words());
        }
    }
    rig.w.remove_resource<GraphicsSettings>();
    EXPECT_EQ(rig.frame(), (std::array<int, 3>{0, 0, 0})) << "settings gone: passes gone";
}

// Default settings are enough to turn the passes on here. Camera a starts with one pass holding a
// wrong offset of 9, so having a component of the right type is not enough: its words have to be
// brought back to the table's.
TEST(UpdateAaBlit, ACameraMissingSomePassesGetsAllFourWithTheTableValues) {
    AaRig rig;
    rig.w.insert_resource(GraphicsSettings{});
    BlitDown stale;
    stale.words.offset = 9.0f;
    rig.w.insert(rig.a, stale);
    EXPECT_EQ(rig.frame(), (std::array<int, 3>{4, 4, 0}));
    EXPECT_EQ(rig.w.get<BlitDown>(rig.a)->words, blit_down_words());
    rig.w.res_mut<GraphicsSettings>().aa = AntiAliasing::X4;
    // Camera b now has three passes while the setting asks for none, so removal must not depend on
    // finding the complete set.
    rig.w.remove<CopyDown>(rig.b);
    EXPECT_EQ(rig.frame(), (std::array<int, 3>{0, 0, 0})) << "a camera with some of them loses the rest";
}

TEST(UpdateAaBlit, ThePluginRegistersTheFourPassesInOrderAndItsSystem) {
    platform::App app;
    app.add_plugin<AaBlitPlugin>();
    for (const char* n : {"BlitAcross", "BlitDown", "CopyAcross", "CopyDown"})
        EXPECT_TRUE(app.has_plugin(std::string("GsPostPlugin<quelm::aa_blit::") + n + ">")) << n;
    const std::vector<std::string> order = app.world().schedules().find(platform::schedule::Update)->order();
    // The system is looked up by name in the built Update order, so renaming it in the plugin
    // breaks this check.
    EXPECT_NE(std::find(order.begin(), order.end(), "update_aa_blit"), order.end());
    EXPECT_LT(gs_post_order(BlitAcross::kPlace), gs_post_order(BlitDown::kPlace));
    EXPECT_LT(gs_post_order(BlitDown::kPlace), gs_post_order(CopyAcross::kPlace));
    EXPECT_LT(gs_post_order(CopyAcross::kPlace), gs_post_order(CopyDown::kPlace));
    // The chain of strict comparisons puts the mirror flip before the four passes, which then run
    // across before down and blits before copies.
    EXPECT_LT(gs_post_order(GsPostPlace::MirrorFlip), gs_post_order(BlitAcross::kPlace));
}

}  // namespace
}  // namespace qz::engine
