/*
 * Passes each scalar argument through an opaque copy, then calls the std overload its type
 * selects, so a float is computed in single precision and a double in double. The array square
 * root hides the memory behind the span instead and works in place. No state is kept here, and a
 * domain error comes back as the library's own NaN or infinity.
 */
#include "qz-game/src/core/host_math.hpp"

#include <cmath>

namespace qz::game::host {

namespace {
// The value passes through memory the optimiser must assume changed, so the
// library call is made at run time even where a caller passes a constant and
// the call has been inlined or cloned for it.
template <class T>
T opaque(Exactly<T> a) {
    T v = a.value;
    // The "+m" constraint makes v both read and written by the empty asm, so v must be stored
    // before it and loaded again after it. Volatile keeps the statement from being dropped.
    asm volatile("" : "+m"(v));
    return v;
}
}  // namespace

float sin_f32(Exactly<float> x) { return std::sin(opaque(x)); }
double sin_f64(Exactly<double> x) { return std::sin(opaque(x)); }

float cos_f32(Exactly<float> x) { return std::cos(opaque(x)); }
double cos_f64(Exactly<double> x) { return std::cos(opaque(x)); }

float asin_f32(Exactly<float> x) { return std::asin(opaque(x)); }
double asin_f64(Exactly<double> x) { return std::asin(opaque(x)); }

float acos_f32(Exactly<float> x) { return std::acos(opaque(x)); }
double acos_f64(Exactly<double> x) { return std::acos(opaque(x)); }

float tan_f32(Exactly<float> x) { return std::tan(opaque(x)); }

float atan_f32(Exactly<float> x) { return std::atan(opaque(x)); }
double atan_f64(Exactly<double> x) { return std::atan(opaque(x)); }

// y comes first, as in the library: (1, 0) gives about pi/2, while swapped arguments would give 0.
float atan2_f32(Exactly<float> y, Exactly<float> x) { return std::atan2(opaque(y), opaque(x)); }
double atan2_f64(Exactly<double> y, Exactly<double> x) { return std::atan2(opaque(y), opaque(x)); }

float sqrt_f32(Exactly<float> x) { return std::sqrt(opaque(x)); }
double sqrt_f64(Exactly<double> x) { return std::sqrt(opaque(x)); }
void sqrt_f32_each(std::span<float> xs) {
    float* data = xs.data();
    // One barrier serves the whole array: the pointer goes in and "memory" is clobbered, so values
    // known to the caller cannot be folded, yet the loop can still be vectorised.
    asm volatile("" : : "r"(data) : "memory");
    for (float& x : xs) x = std::sqrt(x);
}

float pow_f32(Exactly<float> x, Exactly<float> y) { return std::pow(opaque(x), opaque(y)); }
double pow_f64(Exactly<double> x, Exactly<double> y) { return std::pow(opaque(x), opaque(y)); }

// The quotient is truncated: for -5.5 and 2 it is -2, leaving -1.5. A zero y gives NaN.
float fmod_f32(Exactly<float> x, Exactly<float> y) { return std::fmod(opaque(x), opaque(y)); }
double fmod_f64(Exactly<double> x, Exactly<double> y) { return std::fmod(opaque(x), opaque(y)); }

float floor_f32(Exactly<float> x) { return std::floor(opaque(x)); }
double floor_f64(Exactly<double> x) { return std::floor(opaque(x)); }

float ceil_f32(Exactly<float> x) { return std::ceil(opaque(x)); }
double ceil_f64(Exactly<double> x) { return std::ceil(opaque(x)); }

float trunc_f32(Exactly<float> x) { return std::trunc(opaque(x)); }
double trunc_f64(Exactly<double> x) { return std::trunc(opaque(x)); }

}  // namespace qz::game::host
