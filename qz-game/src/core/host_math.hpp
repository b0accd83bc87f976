// The host maths of the game logic: the one place where the routines that
// compute in host IEEE floats (steering, effects, splines, trigger frames)
// get a sine, a square root or a power. Every routine is the platform maths
// library's own function, called out of line through a value the optimiser
// cannot see into, so a constant argument is never folded at compile time
// (the compiler's folding rounds differently from the library): the bits are
// the same in every build type and at every call site.
//
// The _f32 forms are the single-precision functions (sinf, atan2f, ...), the
// _f64 forms the double-precision ones. Arguments must have the form's type
// exactly: sin_f32(0.5) does not compile (0.5 is a double), and sin_f64(x)
// with a float x neither; write the conversion where the routine makes it.
//
// Console floats never come here; they have their own operations
// (qz-formats/src/numerics/ps2_float.hpp).
#pragma once

#include <concepts>
#include <span>

namespace qz::game::host {

// An argument of exactly type T: no conversion from another arithmetic type.
template <class T>
struct Exactly {
    T value;
    template <class U>
        requires std::same_as<U, T>
    Exactly(U v) : value(v) {}
};

// The angle x in radians.
[[gnu::noinline]] float sin_f32(Exactly<float> x);
[[gnu::noinline]] double sin_f64(Exactly<double> x);

// The angle x in radians.
[[gnu::noinline]] float cos_f32(Exactly<float> x);
[[gnu::noinline]] double cos_f64(Exactly<double> x);

// The angle in [-pi/2, pi/2]; NaN outside [-1, 1].
[[gnu::noinline]] float asin_f32(Exactly<float> x);
[[gnu::noinline]] double asin_f64(Exactly<double> x);

// The angle in [0, pi]; NaN outside [-1, 1].
[[gnu::noinline]] float acos_f32(Exactly<float> x);
[[gnu::noinline]] double acos_f64(Exactly<double> x);

// The tangent of an angle in radians.
[[gnu::noinline]] float tan_f32(Exactly<float> x);

// The angle in (-pi/2, pi/2).
[[gnu::noinline]] float atan_f32(Exactly<float> x);
[[gnu::noinline]] double atan_f64(Exactly<double> x);

// The angle of the point (x, y) in [-pi, pi], by the signs of both.
[[gnu::noinline]] float atan2_f32(Exactly<float> y, Exactly<float> x);
[[gnu::noinline]] double atan2_f64(Exactly<double> y, Exactly<double> x);

[[gnu::noinline]] float sqrt_f32(Exactly<float> x);
// Every value of xs replaced by its square root, each the same bits as
// sqrt_f32 of it (the square root is correctly rounded however it is made).
[[gnu::noinline]] void sqrt_f32_each(std::span<float> xs);
[[gnu::noinline]] double sqrt_f64(Exactly<double> x);

// x to the power y.
[[gnu::noinline]] float pow_f32(Exactly<float> x, Exactly<float> y);
[[gnu::noinline]] double pow_f64(Exactly<double> x, Exactly<double> y);

// x - trunc(x / y) * y, exact; the sign of x.
[[gnu::noinline]] float fmod_f32(Exactly<float> x, Exactly<float> y);
[[gnu::noinline]] double fmod_f64(Exactly<double> x, Exactly<double> y);

[[gnu::noinline]] float floor_f32(Exactly<float> x);
[[gnu::noinline]] double floor_f64(Exactly<double> x);

[[gnu::noinline]] float ceil_f32(Exactly<float> x);
[[gnu::noinline]] double ceil_f64(Exactly<double> x);

// Toward zero, staying a float (no integer conversion).
[[gnu::noinline]] float trunc_f32(Exactly<float> x);
[[gnu::noinline]] double trunc_f64(Exactly<double> x);

}  // namespace qz::game::host
