// A window and a world with the render resources, drawing from an asset
// folder made afresh for each test: the shader texts a test writes and the
// project's own shaders it names.
#pragma once

#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "platform/src/default_plugins.hpp"
#include "platform/src/renderer.hpp"
#include "platform/src/window.hpp"

namespace qz::platform::test {

using Rgba8 = std::array<uint8_t, 4>;

struct ShaderText {
    const char* file;  // name under shaders/
    const char* text;
};

class RenderWorldTest : public ::testing::Test {
protected:
    // Opens the window, makes `assets` = <tmp>/<prefix><test name> with the
    // written shaders and copies of the project's shaders named, and inserts
    // the asset folder, image, mesh, material and storage-buffer resources.
    void open_render_world(const std::string& prefix, std::initializer_list<ShaderText> written,
                           std::initializer_list<const char*> project_shaders) {
        auto opened = GlWindow::open(WindowSettings{});
        ASSERT_TRUE(opened.ok()) << opened.error().debug();
        window = std::move(opened).value();
        assets = std::filesystem::path(QZ_TEST_TMP) /
                 (prefix + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(assets);
        std::filesystem::create_directories(assets / "shaders");
        for (const ShaderText& s : written) std::ofstream(assets / "shaders" / s.file) << s.text;
        for (const char* f : project_shaders)
            std::filesystem::copy_file(std::filesystem::path(QZ_SOURCE_DIR) / "assets/shaders" / f,
                                       assets / "shaders" / f);
        world.insert_resource(AssetFolder{assets.string()});
        world.insert_resource(Images{});
        world.insert_resource(Meshes{});
        world.insert_resource(Materials{});
        world.insert_resource(StorageBuffers{});
    }

    // Draws one frame (the window's own size, or w x h drawable pixels) and
    // returns the capture of `source`.
    Picture capture_frame(RenderTarget source, std::optional<std::array<uint32_t, 2>> size = std::nullopt) {
        std::optional<Picture> got;
        Entity e = world.spawn();
        world.insert(e, Screenshot{source, [&](World&, Res<Picture> p) {
                                       ASSERT_TRUE(p.ok()) << p.error().debug();
                                       got = std::move(p).value();
                                   }});
        if (size) window->renderer().render(world, (*size)[0], (*size)[1]);
        else render_frame(world, *window);
        EXPECT_FALSE(world.alive(e)) << "a delivered capture request is despawned";
        return got.value_or(Picture{});
    }

    static Rgba8 at(const Picture& p, uint32_t x, uint32_t y) {
        const size_t i = (size_t(y) * p.width + x) * 4;
        return {p.rgba[i], p.rgba[i + 1], p.rgba[i + 2], p.rgba[i + 3]};
    }

    std::unique_ptr<GlWindow> window;
    World world;
    std::filesystem::path assets;
};

}  // namespace qz::platform::test
