// The water's costs: one frame of the per-frame systems with 16 visible,
// rippling surfaces and 60 strips (budget 0.5 ms a frame), and the level
// load step on a 400 KB overlay that carries the water modules (budget
// 50 ms a load).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "platform/src/camera.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/water_render/level_water.hpp"
#include "qz-engine/src/water_render/water_buffers.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/mips_overlay.hpp"
#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-game/src/water/surface_mesh.hpp"

namespace qz::engine::water_benches {
namespace {

namespace fs = std::filesystem;

Ps2Float wbf(float v) { return Ps2Float::from_host(v); }

// Sixteen bodies in a 4 x 4 block 40 to 100 units ahead of the camera, and
// six groups of ten two-layer strips (the patches drawn after group 3).
struct WaterFrameWorld {
    // Everything is built once by the constructor. The systems then change this one world on each
    // pass, so levels, scroll and phases carry on from frame to frame.
    platform::World w;
    WaterFrameWorld() {
        WaterState s;
        game::WaterBodies bodies;
        for (size_t i = 0; i < 16; ++i) {
            game::WaterBody b;
            using namespace game::water_word;
            // The mask must not be zero: a body with a zero mask keeps its patch hidden, and the
            // benchmark ends by checking that all 16 were drawn.
            b.words[kBlockMask] = 0xFFFF;
            // Body words hold raw float bits, hence .bits. Columns lie at x -24, -8, 8 and 24,
            // rows at y 40, 56, 72 and 88; body 6, for example, is at x 8, y 56.
            b.words[kOriginX] = wbf(-24.0f + 16.0f * float(i % 4)).bits;
            b.words[kOriginY] = wbf(40.0f + 16.0f * float(i / 4)).bits;
            b.words[kBaseHeight] = wbf(-2.0f).bits;
            b.words[kScrollSpeedU] = wbf(0.01f).bits;
            b.words[kPhaseSpeedA] = wbf(0.05f).bits;
            b.words[kWobble] = wbf(0.02f).bits;
            for (uint64_t k = 0; k < 3; ++k) {
                auto h = b.heights(k);
                // Heights run from -0.25 to 0.25 in steps of 0.05. For body 0, point 3 gives 21 %
                // 11 = 10, so 0.25. The body index shifts the pattern, and the three buffers of
                // one body are alike.
                for (size_t p = 0; p < h.size(); ++p) h[p] = wbf(0.05f * float((p * 7 + i) % 11) - 0.25f).bits;
            }
            bodies.bodies.push_back(b);
        }
        for (size_t i = 0; i < game::kWaterTexturePoints; ++i) {
            bodies.uv_points.push_back({wbf(0.02f * float(i)), wbf(0.5f)});
            bodies.uv_point_flags.push_back(int32_t(i & 1));
        }
        s.bodies = std::move(bodies);
        // Next free draw index, shared by strips and patches so that no two layers use the same
        // record. The 60 strips take 0 to 119, the 16 patches 120 to 151.
        uint32_t d = 0;
        for (uint8_t g = 0; g < 6; ++g) {
            WaterGroupDraw group;
            // Each wave number gets two groups. Wave 1 moves its level in the simulation step,
            // wave 2 in the buffer update, and wave 0 holds still, so both systems have levels to
            // move.
            group.wave = uint8_t(g % 3);
            group.level = wbf(1.0f);
            for (int n = 0; n < 10; ++n) {
                WaterStripDraw sd;
                sd.draws = {d, d + 1};
                d += 2;
                // The block holds the u and v scroll speeds of layer a, then of layer b. The
                // fields below are the two layer scales, the counter step and the radius of the
                // colour ring.
                sd.strip.block = {wbf(0.01f), wbf(0.02f), wbf(-0.01f), wbf(0.03f)};
                sd.strip.float_32 = wbf(1.0f);
                sd.strip.float_36 = wbf(0.5f);
                sd.strip.word_40 = 3;
                sd.strip.float_24 = wbf(2.0f);
                group.strips.push_back(sd);
            }
            s.groups.push_back(std::move(group));
        }
        for (size_t i = 0; i < 16; ++i) {
            RipplePatchDraw p;
            p.water_entity = w.spawn();
            p.env_entity = w.spawn();
            // Both layers start hidden; the buffer update shows them once the patch passes the
            // culling and its body is active.
            w.insert(p.water_entity, platform::Visibility::Hidden);
            w.insert(p.env_entity, platform::Visibility::Hidden);
            p.draws = {d, d + 1};
            d += 2;
            s.patches.push_back(p);
        }
        s.patch_slot = 3;
        // Sized only now, when d has reached its final count of 152 records.
        s.draw_bytes.assign(size_t{d} * kWaterDrawRecordBytes, 0);
        s.ripple_bytes.assign(16 * kRippleRecordBytes, 0);
        platform::StorageBuffers buffers;
        // The handles have to be stored in s before s is moved into the world below.
        s.draw_buffer = buffers.add(platform::StorageBuffer{s.draw_bytes, "water draw records"});
        s.ripple_buffer = buffers.add(platform::StorageBuffer{s.ripple_bytes, "water ripples"});
        w.insert_resource(std::move(buffers));
        w.insert_resource(std::move(s));
        const platform::Entity camera = w.spawn();
        w.insert(camera, platform::Camera{});
        // The unrotated camera looks along render -z, which is console +y, the side where the
        // bodies lie.
        w.insert(camera, platform::Transform::from_translation({0, 6, 0}));
    }
};

void BM_WaterFrame16Surfaces60Strips(benchmark::State& state) {
    WaterFrameWorld f;
    size_t shown = 0;
    for (auto _ : state) {
        // Both systems belong in the timed loop: without a new simulation step the buffer update
        // finds no new frame and leaves everything as it was.
        step_water_simulation(f.w);
        update_water_buffers(f.w, [](const std::string&) {});
        benchmark::ClobberMemory();
    }
    // The flags are 0 or 1 and describe the last frame only. The sum guards against timing a scene
    // in which patches were culled.
    for (const RipplePatchDraw& p : f.w.res<WaterState>().patches) shown += p.visible;
    if (shown != 16) state.SkipWithError("not every patch was drawn");
    state.SetLabel("target: 0.5 ms a frame");
}
BENCHMARK(BM_WaterFrame16Surfaces60Strips)->Unit(benchmark::kMicrosecond);

// Level 1 of a folder whose overlay is the water modules' program with its
// strip records and fire field (grown to 400 KB by a data section of its
// own when it is smaller); a gameplay file with a light and the ripple-zone
// moby.
// Each run has a folder of its own (removed at its end), so that runs side
// by side neither share nor remove one another's files.
fs::path water_bench_own_folder() {
    std::string pattern = (fs::temp_directory_path() / "quelm_level_water_bench.XXXXXX").string();
    // mkdtemp writes the unique name over the X's in place, so pattern is the finished path
    // afterwards. An empty path tells the caller that it failed.
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

struct WaterLoadFolder {
    fs::path root = water_bench_own_folder();
    std::vector<uint8_t> gameplay;
    // Stays 0 until the overlay is complete; the benchmark takes 0 as a failed setup and reports
    // the error text.
    size_t overlay_bytes = 0;
    std::string error;

    // The destructor removes the folder, so a copy would delete files that the other object still
    // uses.
    WaterLoadFolder(const WaterLoadFolder&) = delete;
    WaterLoadFolder& operator=(const WaterLoadFolder&) = delete;
    ~WaterLoadFolder() {
        // With an error code, remove_all reports a failed removal without throwing a filesystem
        // error out of the destructor.
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }

    WaterLoadFolder() {
        if (root.empty()) {
            error = "no temporary folder for the load";
            return;
        }
        fs::create_directories(root / "build");
        auto program = formats::testing::build_overlay_program(root / "build", "water_level",
                                                               formats::testing::water_level_layout(), error);
        if (!program) return;
        std::vector<uint8_t> overlay = program->overlay;
        // 16 bytes are set aside besides the filler. The test also keeps the subtraction from
        // wrapping: an overlay of 100000 bytes gets 309584 filler bytes, and one of 409584 or more
        // gets none.
        if (overlay.size() + 16 < 400 * 1024) {
            const std::vector<formats::testing::OverlaySectionSpec> more = {
                {0x100000, std::vector<uint8_t>(400 * 1024 - 16 - overlay.size(), 0x11), 1}};
            const std::vector<uint8_t> tail = formats::testing::overlay_file(more);
            overlay.insert(overlay.end(), tail.begin(), tail.end());
        }
        overlay_bytes = overlay.size();
        fs::create_directories(root / "levels/01");
        // The unnamed stream closes at the end of this statement, so the file is flushed before a
        // load reads it.
        std::ofstream(root / "levels/01/overlay.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(overlay.data()), std::streamsize(overlay.size()));
        formats::testing::GameplayWriter gw;
        std::vector<uint8_t> light(16 + 64, 0);
        light[0] = 1;
        gw.set_section("directional_lights", light);
        std::vector<formats::testing::MobyInstanceFields> mobys(2);
        mobys[0].class_id = 5;
        mobys[1].class_id = 751;
        // Index 0 is the single pvar block built below.
        mobys[1].pvar_index = 0;
        gw.set_section("moby_instances", formats::testing::moby_instances_section(mobys));
        std::vector<uint8_t> block;
        // Each value becomes four bytes, lowest first: 99 gives 63 00 00 00 in hex and -1 gives
        // four FF bytes, 32 bytes in all.
        for (int32_t v : {3, -1, 0, 1, 2, 4, 5, 99})
            for (int k = 0; k < 4; ++k) block.push_back(uint8_t(uint32_t(v) >> (8 * k)));
        const std::vector<std::vector<uint8_t>> blocks = {block};
        formats::testing::set_pvar_sections(gw, blocks);
        gameplay = gw.bytes();
    }
};

// The step prints its lines (the sea records that do not read) on standard
// error; the loop keeps them off the report.
struct QuietStderr {
    // Initialised before the constructor body runs, so it still refers to the real standard error.
    int saved = ::dup(2);
    QuietStderr() {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 2);
            ::close(null);
        }
    }
    ~QuietStderr() {
        if (saved >= 0) {
            ::dup2(saved, 2);
            ::close(saved);
        }
    }
};

void BM_LoadLevelWater400K(benchmark::State& state) {
    // Static because the library may call this function several times while it settles the
    // iteration count; the program is built once and its folder stays until exit.
    static const WaterLoadFolder f;
    if (f.overlay_bytes == 0) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    // A failed load is only noted inside the block and reported after it, when quiet has already
    // restored standard error.
    bool failed = false;
    size_t classes = 0;
    {
        const QuietStderr quiet;
        for (auto _ : state) {
            auto r = load_level_water(f.root, 1, f.gameplay);
            if (!r.ok()) {
                failed = true;
                break;
            }
            classes = r->water_classes.size();
            benchmark::DoNotOptimize(r->strip_groups.size());
        }
    }
    if (failed) {
        state.SkipWithError("the load step failed");
        return;
    }
    state.SetLabel(fmt::format("target: 50 ms a load; {} KB overlay, {} water classes", f.overlay_bytes / 1024, classes));
}
BENCHMARK(BM_LoadLevelWater400K)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz::engine::water_benches
