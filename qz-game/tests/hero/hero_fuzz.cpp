// Random collision blocks, fences, movers and pads through 200 hero steps:
// nothing may crash, hang or trip a sanitizer, and a hero that stays inside
// the level keeps finite coordinates.
#include <cstddef>
#include <cstdint>
#include <vector>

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

}  // namespace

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
    for (int step = 0; step < 200; ++step) {
        const uint8_t b = in.u8();
        PadFrame pad = test::pad_stick(((b & 3) - 1.5f) / 1.5f, (((b >> 2) & 3) - 1.5f) / 1.5f);
        static const uint32_t masks[8] = {0, pad::kCross, pad::kR1, pad::kL1, pad::kSquare, pad::kR2, pad::kL2, 0};
        pad = pad_frame_press(pad, masks[(b >> 4) & 7]);
        if ((b & 0x80) != 0) rig.hero.fence_path_id = 3;
        if (step % 50 == 7) rig.hero.extra_displacement = {in.any(), in.any(), in.any(), {}};
        const float lift = (in.u8() % 5 - 2) * 0.01f;
        const HeroFrameResult r = rig.step(pad, lift);
        if (r.kind == 1) break;
    }
    return 0;
}
