// Prints the host maths of a fixed table of constant arguments, one word per
// line. CMake builds it twice, at -O0 and at -O2, and a test compares the two
// outputs: a host maths routine that the compiler could fold or replace would
// make them differ. The first arguments of each function are ones where the
// compiler's folding and the library disagree in the last bit.
#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "qz-game/src/core/host_math.hpp"

using namespace qz::game::host;

namespace {

void show(const char* name, float x, float r) {
    std::printf("%s %08" PRIx32 " %08" PRIx32 "\n", name, std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(r));
}
void show(const char* name, float x, float y, float r) {
    std::printf("%s %08" PRIx32 " %08" PRIx32 " %08" PRIx32 "\n", name, std::bit_cast<uint32_t>(x),
                std::bit_cast<uint32_t>(y), std::bit_cast<uint32_t>(r));
}
void show(const char* name, double x, double r) {
    std::printf("%s %016" PRIx64 " %016" PRIx64 "\n", name, std::bit_cast<uint64_t>(x), std::bit_cast<uint64_t>(r));
}
void show(const char* name, double x, double y, double r) {
    std::printf("%s %016" PRIx64 " %016" PRIx64 " %016" PRIx64 "\n", name, std::bit_cast<uint64_t>(x),
                std::bit_cast<uint64_t>(y), std::bit_cast<uint64_t>(r));
}

}  // namespace

#define ONE(fn, x) show(#fn, x, fn(x))
#define TWO(fn, x, y) show(#fn, x, y, fn(x, y))

int main() {
    ONE(sin_f32, -0x1.192becp+3f);
    ONE(sin_f32, -0x1.7a66fp+2f);
    ONE(sin_f32, 0.5f);
    ONE(sin_f32, -0.0f);
    ONE(sin_f32, 3.14159274f);
    ONE(sin_f32, 1e6f);
    ONE(cos_f32, -0x1.9f33aep-1f);
    ONE(cos_f32, 0x1.e53c7p+2f);
    ONE(cos_f32, 1.57079637f);
    ONE(cos_f32, 100.0f);
    ONE(asin_f32, 0x1.175b58p-1f);
    ONE(asin_f32, 0x1.2105c8p-1f);
    ONE(asin_f32, 1.0f);
    ONE(asin_f32, -0.25f);
    ONE(acos_f32, -0x1.925036p-1f);
    ONE(acos_f32, -0x1.72675p-2f);
    ONE(acos_f32, 0.0f);
    ONE(acos_f32, -1.0f);
    ONE(atan_f32, 0x1.29297p+3f);
    ONE(atan_f32, 0x1.25af88p+2f);
    ONE(atan_f32, 1.0f);
    ONE(tan_f32, 0x1.3f4a4p-1f);
    ONE(tan_f32, -1.2f);
    ONE(atan_f32, -1e-3f);
    TWO(atan2_f32, -0x1.e3a8c2p+1f, 0x1.877842p+0f);
    TWO(atan2_f32, 0x1.90d406p-1f, 0x1.8f305ap+0f);
    TWO(atan2_f32, 0.0f, -1.0f);
    TWO(atan2_f32, -0.0f, -1.0f);
    TWO(atan2_f32, 1.0f, 0.0f);
    ONE(sqrt_f32, 2.0f);
    ONE(sqrt_f32, 0.0266666673f);
    TWO(pow_f32, 0.95f, 60.0f);
    TWO(pow_f32, 2.0f, 0.5f);
    TWO(pow_f32, 1.0001f, -7.25f);
    TWO(fmod_f32, 7.5f, 2.0f);
    TWO(fmod_f32, -7.5f, 6.28318548f);
    ONE(floor_f32, -2.5f);
    ONE(ceil_f32, -2.5f);
    ONE(trunc_f32, -2.5f);

    ONE(sin_f64, 0.5);
    ONE(sin_f64, -7.123456789);
    ONE(sin_f64, 1e10);
    ONE(cos_f64, 0.5);
    ONE(cos_f64, 3.0);
    ONE(asin_f64, 0.3);
    ONE(acos_f64, -0.7);
    ONE(atan_f64, 12.5);
    TWO(atan2_f64, -0.5, -0.75);
    TWO(atan2_f64, 3.0, 1e-9);
    ONE(sqrt_f64, 2.0);
    TWO(pow_f64, 0.95, 60.0);
    TWO(pow_f64, 10.0, -3.3);
    TWO(fmod_f64, -7.5, 2.0);
    ONE(floor_f64, -0.5);
    ONE(ceil_f64, -0.5);
    ONE(trunc_f64, -0.5);
    return 0;
}
