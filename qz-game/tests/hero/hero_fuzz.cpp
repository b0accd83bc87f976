// Random collision blocks, fences, movers and pads through 200 hero steps:
// nothing may crash, hang or trip a sanitizer, and a hero that stays inside
// the level keeps finite coordinates. The run starts from whole plays (a
// level, a fence or a mover, and all 200 steps of the pad) written by
// `Play` below in the order `Stream` reads them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qz-formats/tests/support/fuzz_seeds.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace {

using namespace qz::game;
using qz::formats::Ps2Float;

class Stream {
public:
    Stream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) | static_cast<uint32_t>(u16()) << 16; }
    // A point near the start, on the packed grid of its cell.
    test::WorldPoint point() {
        return {96.0 + (u8() % 128) / 16.0, 96.0 + (u8() % 128) / 16.0, 8.0 + (u8() % 128) / 64.0};
    }
    Ps2Float any() { return Ps2Float{u32()}; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

qz::formats::LevelCollision random_level(Stream& in) {
    test::LevelBuilder b;
    b.floor(24, 25, 24, 25, 8.0 + (in.u8() % 16) / 64.0, static_cast<uint8_t>(in.u8() % 16));
    const int faces = in.u8() % 12;
    for (int i = 0; i < faces; ++i) {
        const test::WorldPoint a = in.point(), c = in.point(), d = in.point();
        const test::Cell cell{static_cast<int16_t>(a[0] / 4), static_cast<int16_t>(a[1] / 4), 2};
        b.triangle(cell, a, c, d, static_cast<uint8_t>(in.u8() % 16));
    }
    return b.build();
}

constexpr int kSteps = 200;
// The buttons a step's bits 4-6 pick.
constexpr uint32_t kStepButtons[8] = {0, pad::kCross, pad::kR1, pad::kL1, pad::kSquare, pad::kR2, pad::kL2, 0};

// Writes an input that Stream reads back as the play described.
struct Play {
    std::vector<uint8_t> bytes;
    void u8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) u8(v >> (8 * i));
    }
    // A point at (96 + x/16, 96 + y/16, 8 + z/64), each of x, y, z below 128.
    void point(uint32_t x, uint32_t y, uint32_t z) { u8(x), u8(y), u8(z); }
};

struct Face {
    uint32_t a[3], b[3], c[3], surface;
};
struct Step {
    int x, y;  // stick: 0 full left/up .. 3 full right/down
    int button;
    bool fence = false;
};

std::vector<uint8_t> play(uint32_t floor, const std::vector<Face>& faces, uint32_t seed,
                          const std::vector<std::array<uint32_t, 4>>& fence, bool mover, auto&& step_at) {
    Play p;
    p.u8(floor), p.u8(floor / 3);
    p.u8(static_cast<uint32_t>(faces.size()));
    for (const Face& f : faces) {
        p.point(f.a[0], f.a[1], f.a[2]), p.point(f.b[0], f.b[1], f.b[2]), p.point(f.c[0], f.c[1], f.c[2]);
        p.u8(f.surface);
    }
    p.u32(seed);
    p.u8(fence.empty() ? 1 : 0);
    if (!fence.empty()) {
        p.u8(static_cast<uint32_t>(fence.size()));
        for (const auto& q : fence) p.point(q[0], q[1], q[2]), p.u8(q[3]);
    }
    p.u8(mover ? 0 : 1);
    for (int i = 0; i < kSteps; ++i) {
        const Step s = step_at(i);
        p.u8(static_cast<uint32_t>(s.x | s.y << 2 | s.button << 4 | (s.fence ? 0x80 : 0)));
        if (i % 50 == 7) p.u32(0), p.u32(0), p.u32(0);  // no extra displacement
        p.u8(mover ? (i / 40) % 2 * 4 : 2);                 // the mover up and down, or still
    }
    return p.bytes;
}

qz::formats::testing::FuzzSeeds hero_seeds() {
    // Upright walls round the start, a ramp and a low step.
    const std::vector<Face> room = {
        {{8, 8, 0}, {8, 8, 127}, {120, 8, 0}, 1},      {{120, 8, 0}, {8, 8, 127}, {120, 8, 127}, 1},
        {{8, 120, 0}, {120, 120, 0}, {8, 120, 127}, 1}, {{120, 120, 0}, {120, 120, 127}, {8, 120, 127}, 1},
        {{8, 8, 0}, {8, 120, 0}, {8, 8, 127}, 2},       {{120, 8, 0}, {120, 8, 127}, {120, 120, 0}, 2},
        {{64, 64, 0}, {96, 64, 0}, {96, 96, 40}, 3},    {{64, 64, 0}, {96, 96, 40}, {64, 96, 40}, 3},
        {{16, 80, 8}, {48, 80, 8}, {48, 112, 8}, 4},    {{16, 80, 8}, {48, 112, 8}, {16, 112, 8}, 4},
        {{64, 16, 0}, {64, 16, 60}, {64, 48, 0}, 5},
    };
    const std::vector<std::array<uint32_t, 4>> fence = {
        {16, 16, 0, 1}, {112, 16, 0, 1}, {112, 112, 0, 1}, {16, 112, 0, 0}};
    qz::formats::testing::FuzzSeeds seeds;
    // Running ahead with a jump now and then.
    seeds.push_back({"run-and-jump", play(0, {}, 1, {}, false, [](int i) {
                         return Step{1, 0, i % 30 < 3 ? 1 : 0};
                     })});
    // Round and round through the eight stick directions, crouching,
    // attacking and jumping, against the walls and up the ramp.
    seeds.push_back({"room", play(5, room, 7, {}, false, [](int i) {
                         static constexpr int dirs[8][2] = {{1, 0}, {3, 0}, {3, 1}, {3, 3},
                                                            {1, 3}, {0, 3}, {0, 1}, {0, 0}};
                         const int d = (i / 25) % 8, t = i % 25;
                         return Step{dirs[d][0], dirs[d][1], t == 5 ? 1 : t == 15 ? 4 : t > 20 ? 2 : 0};
                     })});
    // Along the fence, with every button in turn.
    seeds.push_back({"fence", play(9, room, 3, fence, false, [](int i) {
                         return Step{3, 1, (i / 10) % 8, i % 3 == 0};
                     })});
    // On the mover as it rises and sinks, jumping off and back.
    seeds.push_back({"mover", play(2, {}, 11, {}, true, [](int i) {
                         return Step{i % 60 < 30 ? 3 : 0, 1, i % 20 == 0 ? 1 : i % 20 == 10 ? 3 : 0};
                     })});
    return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qz::formats::testing::add_fuzz_seeds(argc, argv, hero_seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Stream in(data, size);
    test::HeroRig rig(random_level(in), Ps2Vec{test::f32(100.0f), test::f32(100.0f), test::f32(9.0f), {}}, in.u32());
    // A fence of a few points near the start, asked for now and then.
    if (in.u8() % 2 == 0) {
        std::vector<Ps2Vec> fence;
        const int n = in.u8() % 5;
        for (int i = 0; i < n; ++i) {
            const test::WorldPoint p = in.point();
            fence.push_back({test::f32(static_cast<float>(p[0])), test::f32(static_cast<float>(p[1])),
                             test::f32(static_cast<float>(p[2])), Ps2Float{in.u8() % 2 ? 0x3F800000u : 0u}});
        }
        rig.tick.path_index = 3;
        rig.tick.path = fence;
    }
    // A mover under the hero's feet for some ticks.
    if (in.u8() % 2 == 0) {
        rig.hero.ground_hit_kind = 1;
        rig.hero.ground_hit_moby = 1;
    }
    for (int step = 0; step < kSteps; ++step) {
        const uint8_t b = in.u8();
        PadFrame pad = test::pad_stick(((b & 3) - 1.5f) / 1.5f, (((b >> 2) & 3) - 1.5f) / 1.5f);
        pad = pad_frame_press(pad, kStepButtons[(b >> 4) & 7]);
        if ((b & 0x80) != 0) rig.hero.fence_path_id = 3;
        if (step % 50 == 7) rig.hero.extra_displacement = {in.any(), in.any(), in.any(), {}};
        const float lift = (in.u8() % 5 - 2) * 0.01f;
        const HeroFrameResult r = rig.step(pad, lift);
        if (r.kind == 1) break;
    }
    return 0;
}
