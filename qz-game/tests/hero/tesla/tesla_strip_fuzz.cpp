// Random polylines through the strip builder: points from tiny to level-sized
// coordinates, repeated points and points on the eye. From finite points,
// widths and eye no corner may come out infinite or not a number, and the
// number of quads follows the number of points.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "qz-formats/tests/support/fuzz_seeds.hpp"
#include "qz-game/src/hero_state/tesla_mesh.hpp"

namespace {

using qz::game::TeslaVec;

class StripStream {
public:
    StripStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    // A coordinate of 16 bits, scaled down by 0 to 15 halvings.
    float coordinate() {
        const auto raw = static_cast<int16_t>(u8() | u8() << 8);
        return std::ldexp(static_cast<float>(raw), -static_cast<int>(u8() % 16));
    }
    TeslaVec point() { return {coordinate(), coordinate(), coordinate()}; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

bool strip_finite(const TeslaVec& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

qz::formats::testing::FuzzSeeds strip_seeds() {
    // Six points along x seen from (0, 0, 10); the rest repeat the last.
    std::vector<uint8_t> line{6, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0};
    for (uint8_t i = 0; i < 6; ++i)
        for (uint8_t c : {uint8_t{2}, i, uint8_t{0}, uint8_t{0}, uint8_t{0}, uint8_t{0}, uint8_t{0}, uint8_t{0},
                          uint8_t{0}, uint8_t{0}})
            line.push_back(c);
    return {{"line", line}, {"on_the_eye", {4, 1, 0, 0, 5, 5, 5, 5, 5, 5, 5, 5, 5, 1, 1, 1, 1}}, {"empty", {}}};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qz::formats::testing::add_fuzz_seeds(argc, argv, strip_seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StripStream in(data, size);
    const size_t count = in.u8() % 24;
    const uint8_t style_pick = in.u8();
    const qz::game::StripStyle styles[] = {{0.05f, 0.4f, 0.9f}, {0.05f, 0.3f, 0.1f}, {0.05f, 0.3f, 0.2f}};
    const qz::game::StripStyle style = styles[style_pick % 3];
    const float u_start = static_cast<float>(in.u8()) / 32.0f - 4.0f;
    const TeslaVec eye = in.point();
    // Each point: 0 repeats the one before, 1 lies on the eye, else a new one.
    std::vector<TeslaVec> points;
    for (size_t i = 0; i < 20; ++i) {
        const uint8_t how = in.u8() % 4;
        if (how == 0 && !points.empty())
            points.push_back(points.back());
        else if (how == 1)
            points.push_back(eye);
        else
            points.push_back(in.point());
    }
    std::vector<qz::game::FxKeyedQuad> out;
    qz::game::fx_strip_prims(out, points, count, style, {128, 64}, {0x7f7f7fu, 0x7f2020u}, u_start, eye);
    const size_t n = count < points.size() ? count : points.size();
    const size_t want = n < 2 ? 0 : (n - 2) + (n - 1);
    if (out.size() != want) std::abort();
    for (const qz::game::FxKeyedQuad& q : out)
        for (const TeslaVec& corner : q.prim.corners)
            if (!strip_finite(corner)) std::abort();
    return 0;
}
