/*
 * Tests how the menu snapshot pipelines are requested, looked up and prepared at run time. Asking
 * for a key stores a pipeline, queues its shader program for building and returns an id; a
 * separate lookup gives the pipeline back unless its program was reported as failed. The window
 * frame step ties these together through world resources and works only after the init step has
 * added the pipeline store. No shader is built here: the tests compare queued programs and hand in
 * build reports of their own.
 */
#include "qz-engine/src/menu_render/snapshot_pipelines.hpp"

#include <gtest/gtest.h>

#include "platform/src/window.hpp"

namespace qz::engine::menu_render {
namespace {

using platform::FrameCopyProgram;
using platform::ImageFormat;
using Defines = std::vector<std::string>;

TEST(SnapshotPipelines, EachKeyIsQueuedOnceWithItsLabelEntryAndDefines) {
    struct Case {
        SnapshotPipelineKey key;
        const char* label;
        const char* entry;
        Defines defines;
    };
    // The key's second member adds SRC_SRGB, and a window copy adds COPY after it. The order
    // counts because the defines are compared as lists. The last case has the same defines as the
    // first and differs only in format, yet it must still get its own id and its own queue entry.
    const Case cases[] = {
        {{SnapshotKind::Darken, 0, ImageFormat::Rgba8}, "menu snapshot: darken", "darken", {"DARKEN=48"}},
        {{SnapshotKind::Darken, 1, ImageFormat::Rgba8}, "menu snapshot: darken", "darken", {"DARKEN=48", "SRC_SRGB"}},
        {{SnapshotKind::WindowCopy, 0, ImageFormat::Rgba8}, "menu snapshot: window copy", "copy", {"DARKEN=48", "COPY"}},
        {{SnapshotKind::WindowCopy, 1, ImageFormat::Rgba16Float},
         "menu snapshot: window copy",
         "copy",
         {"DARKEN=48", "SRC_SRGB", "COPY"}},
        {{SnapshotKind::Darken, 0, ImageFormat::Rgba16Float}, "menu snapshot: darken", "darken", {"DARKEN=48"}},
    };
    SnapshotPipelines pipelines;
    platform::FrameCopies queue;
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(k);
        // Ids are positions in the pipeline list, so they count up from 0 and can be used as an
        // index below.
        EXPECT_EQ(snapshot_pipelines(pipelines, queue, c.key), k) << "a new key, a new id";
        // Stops the test here if nothing was queued, since back() on an empty list is undefined.
        ASSERT_EQ(queue.prepare.size(), k + 1);
        EXPECT_EQ(queue.prepare.back(), (FrameCopyProgram{"menu_snapshot", c.defines}));
        const SnapshotPipeline& made = pipelines.pipelines.at(k);
        EXPECT_EQ(made.key, c.key);
        EXPECT_EQ(made.label, c.label);
        EXPECT_EQ(made.entry, c.entry);
        EXPECT_EQ(made.program, queue.prepare.back());
    }
    // Known keys keep their ids and queue nothing again.
    for (size_t k = std::size(cases); k-- > 0;) EXPECT_EQ(snapshot_pipelines(pipelines, queue, cases[k].key), k);
    // Both lists must keep their length after the second round of requests, which ran in reverse
    // so that a plain running count could not pass for the stored ids.
    EXPECT_EQ(queue.prepare.size(), std::size(cases));
    EXPECT_EQ(pipelines.pipelines.size(), std::size(cases));
    EXPECT_EQ(pipelines.layout, "menu snapshot");
    EXPECT_EQ(pipelines.vertex, "fullscreen");
}

TEST(SnapshotPipelines, TheRenderersFormatsReadBackAsWritten) {
    EXPECT_FALSE(snapshot_format_is_srgb(ImageFormat::Rgba8));
    EXPECT_FALSE(snapshot_format_is_srgb(ImageFormat::Rgba16Float));
}

TEST(SnapshotPipelines, GetGivesAQueuedPipelineUnlessItsProgramFailed) {
    const SnapshotPipelineKey plain{SnapshotKind::Darken, 0, ImageFormat::Rgba8};
    const SnapshotPipelineKey srgb{SnapshotKind::Darken, 1, ImageFormat::Rgba8};
    // This key is deliberately not requested below, so its lookup must give null whatever the
    // build report says.
    const SnapshotPipelineKey copy{SnapshotKind::WindowCopy, 0, ImageFormat::Rgba8};
    SnapshotPipelines pipelines;
    platform::FrameCopies queue;
    snapshot_pipelines(pipelines, queue, plain);
    snapshot_pipelines(pipelines, queue, srgb);
    // The programs are copied from the queue so that the reports below name exactly what was
    // requested, defines included.
    const FrameCopyProgram plain_program = queue.prepare.at(0), srgb_program = queue.prepare.at(1);
    struct Case {
        const char* what;
        std::optional<platform::FrameCopyProgramsBuilt> built;
        bool plain, srgb;
    };
    // A pipeline is withheld only when its own program is listed as failed. One missing from the
    // report is still given, as with the sRGB one in the fourth case. The last case fails a
    // program with the same name but no defines, which matches neither.
    const Case cases[] = {
        {"not reported yet", std::nullopt, true, true},
        {"both built", platform::FrameCopyProgramsBuilt{{{plain_program, true}, {srgb_program, true}}}, true, true},
        {"the sRGB one failed", platform::FrameCopyProgramsBuilt{{{plain_program, true}, {srgb_program, false}}}, true,
         false},
        {"only the plain one reported, failed", platform::FrameCopyProgramsBuilt{{{plain_program, false}}}, false, true},
        {"another program failed", platform::FrameCopyProgramsBuilt{{{FrameCopyProgram{"menu_snapshot", {}}, false}}},
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A null pointer stands for no report yet, which is different from a report that lists
        // nothing.
        const platform::FrameCopyProgramsBuilt* built = c.built ? &*c.built : nullptr;
        const SnapshotPipeline* got_plain = snapshot_pipeline_get(pipelines, built, plain);
        const SnapshotPipeline* got_srgb = snapshot_pipeline_get(pipelines, built, srgb);
        EXPECT_EQ(got_plain != nullptr, c.plain);
        EXPECT_EQ(got_srgb != nullptr, c.srgb);
        if (got_plain) {
            EXPECT_EQ(got_plain->key, plain);
        }
        if (got_srgb) {
            EXPECT_EQ(got_srgb->key, srgb);
        }
        EXPECT_EQ(snapshot_pipeline_get(pipelines, built, copy), nullptr) << "never queued";
    }
}

TEST(SnapshotPipelines, TheWindowFrameStepPreparesTheDarkenPairAndTheWindowsCopyOnce) {
    for (const bool window : {false, true}) {
        SCOPED_TRACE(window);
        platform::World w;
        w.insert_resource(platform::FrameCopies{});
        // The pipeline store is not in the world yet, so this call must leave the queue alone.
        window_frame_system(w);
        EXPECT_TRUE(w.resource<platform::FrameCopies>()->prepare.empty()) << "before start-up: nothing";
        menu_snapshot_pipeline_init(w);
        ASSERT_NE(w.resource<SnapshotPipelines>(), nullptr);
        // The init step only adds an empty store; the requests come from the frame step.
        EXPECT_TRUE(w.resource<SnapshotPipelines>()->pipelines.empty());
        if (window) w.insert_resource(platform::PrimaryWindow{});
        window_frame_system(w);
        // The second frame asks for the same keys again and must queue nothing more.
        window_frame_system(w);
        // Without a window only the darken pair is wanted. The window adds the copy as a third
        // entry, after the pair.
        std::vector<FrameCopyProgram> want{{"menu_snapshot", {"DARKEN=48"}}, {"menu_snapshot", {"DARKEN=48", "SRC_SRGB"}}};
        if (window) want.push_back({"menu_snapshot", {"DARKEN=48", "COPY"}});
        EXPECT_EQ(w.resource<platform::FrameCopies>()->prepare, want);
        const SnapshotPipelines& made = *w.resource<SnapshotPipelines>();
        // Guards the indexing below, which reads entry 2 only when a window was added.
        ASSERT_EQ(made.pipelines.size(), want.size());
        EXPECT_EQ(made.pipelines[0].key, (SnapshotPipelineKey{SnapshotKind::Darken, 0, ImageFormat::Rgba8}));
        EXPECT_EQ(made.pipelines[1].key, (SnapshotPipelineKey{SnapshotKind::Darken, 1, ImageFormat::Rgba8}));
        if (window) {
            EXPECT_EQ(made.pipelines[2].key,
                      (SnapshotPipelineKey{SnapshotKind::WindowCopy, 0, platform::kWindowPictureFormat}));
        }
    }
}

}  // namespace
}  // namespace qz::engine::menu_render
