/*
 * Runs an ember through up to three stages, steered by the flag byte at +57: 2 marks a first stage
 * with a second to follow, 4 the second stage, 1 the dying stage, and 8 lengthens the dying stage.
 * The frame count and the stage total at +59 are set together at each change, and age, colour and
 * burst time come from the two. In its opening stage an ember may burst into children, which go
 * through the same spawn and its load test.
 */
#include "qz-game/src/particles/type11.hpp"

#include <bit>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

constexpr uint8_t kType11Ember = 11;

constexpr Ps2Float ember11_w(float v) { return Ps2Float::from_host(v); }

// Whether the load drops this ember: the draws of the three thresholds in
// turn, each made only while the ember still stands.
bool ember11_dropped(const ParticleSystem& ps, uint32_t& seed) {
    // Either load figure can pass a threshold. At 0.87 about a third of the embers are dropped, at
    // 0.95 about two thirds, and above 1 all of them.
    const Ps2Float l1 = at(ps.frame_load, 0), l2 = at(ps.frame_load, 1);
    auto above = [&](float limit) { return l1 > ember11_w(limit) || l2 > ember11_w(limit); };
    if (!above(0.85f)) return false;
    if (rand_field15(rand_next(seed)) % 3 == 0) return true;
    if (!above(0.9f)) return false;
    if (!rand_bit16(rand_next(seed))) return true;
    if (!above(1.0f)) return false;
    // The value is not used, since the ember is dropped either way; the draw still moves the seed
    // on.
    rand_next(seed);
    return true;
}

void ember11_release(ParticleSystem& ps, uint32_t slot) {
    at(ps.particles, slot).set_frames(0);
    particle_free(ps, slot);
    ps.killed_count = strict_add(ps.killed_count, uint64_t{1});
}

// One step of the frame count; false when it ran out (the count left at 0).
bool ember11_count_down(Particle& p) { return !p.count_down_frames(); }

std::array<Ps2Float, 3> ember11_velocity(const Particle& p) { return p.vec3_at(32); }

void ember11_move(Particle& p) {
    const std::array<Ps2Float, 3> v = ember11_velocity(p);
    for (uint32_t c = 0; c < 3; ++c) p.set_f32(16 + 4 * c, ps2_add(p.f32(16 + 4 * c), at(v, c)));
}

// Acts on all three components, so speed gained by falling is damped as well.
void ember11_drag(Particle& p, Ps2Float k) {
    for (uint32_t c = 0; c < 3; ++c) p.set_f32(32 + 4 * c, ps2_mul(p.f32(32 + 4 * c), k));
}

// The dying stage: it falls, slows and fades, then is released.
void ember11_dying(ParticleSystem& ps, uint32_t slot) {
    Particle& p = at(ps.particles, slot);
    const int32_t total = p.u8(59);
    // Splits the stage: roughly the first quarter blends the colour and the rest fades the alpha.
    // A total of 42 gives h = 31 and q = 10.
    const int32_t h = ps2_float_to_int(ps2_mul(ember11_w(0.75f), ps2_int_to_float(total)));
    const int32_t q = total / 4;
    p.set_f32(40, ps2_add(p.f32(40), ps2_mul(ember11_w(3.0f), ps.step_squared)));
    ember11_move(p);
    ember11_drag(p, ember11_w(0.98f));
    const int32_t m = p.frames();
    if (h + 1 < m) {
        // With a total of 42, t goes from 10/11 at 42 frames left to 1/11 at 33, leading from the
        // colour at +48 to the one at +52.
        const Ps2Float t = ps2_div(ps2_int_to_float(m - h - 1), ps2_int_to_float(q + 1));
        p.set_u32(4, rgba_lerp_ps2(t, p.u32(52), p.u32(48)));
    } else if (p.blend() == 72) {
        // Blend 72 has reached a colour of 0 by now, so the ember is ended early by the count-down
        // below.
        p.set_frames(0);
    } else {
        // Carries on from the alpha of 15 in the blend's end colour: for h = 31 it is 15 at 32
        // frames left and 7 at 16.
        p.set_u8(7, wrapping_cast<uint8_t>(m * 15 / (h + 1)));
    }
    // Under a load above 1 the stage runs at double speed, with two steps of the count per update.
    // If the first step ends it, the return keeps the slot from being released twice.
    if (at(ps.frame_load, 0) > ps2::kOne && !ember11_count_down(p)) {
        ember11_release(ps, slot);
        return;
    }
    if (!ember11_count_down(p)) ember11_release(ps, slot);
}

// The one burst: five children at the ember, one generation on.
void ember11_burst(ParticleSystem& ps, uint32_t slot, uint32_t& seed) {
    const Particle& p = at(ps.particles, slot);
    const Ps2Float total = ps2_int_to_float(p.u8(59));
    for (int k = 0; k < 5; ++k) {
        const Ps2Float stretch = ps2_rand_float(seed, ember11_w(0.9f), ember11_w(1.1f));
        const int32_t frames = ps2_float_to_int(ps2_mul(total, stretch));
        // +44 already holds 0.75 of the parent's spawn speed, so a child gets about 0.64 to 0.75
        // of it.
        const Ps2Float speed = ps2_mul(p.f32(44), ps2_rand_float(seed, ember11_w(0.85f), ps2::kOne));
        Type11Args child;
        child.f_bits = p.i32(60);
        child.speed = speed;
        child.position = p.position();
        child.base_velocity = ember11_velocity(p);
        child.colour_a = p.u32(48);
        child.colour_b = p.u32(52);
        child.frames = frames;
        child.countdown = p.u8(56);
        // Embers of generation 2 and up do not burst, so one of generation 0 leads to at most 5 +
        // 25 others.
        child.generation = wrapping_cast<uint8_t>(p.u8(58) + 1);
        child.flags = p.u8(57);
        // The result is not needed: a child lost to the load or to a full pool is left out, though
        // its two draws above have been made.
        particle_type11_spawn(ps, seed, child);
    }
}

// The size from the age: the root of larger magnitude of the ember's
// growth curve, shrunk near the view.
Ps2Float ember11_size(const ParticleSystem& ps, const Particle& p) {
    // Solves m s^2 + l s + g / 2 = 0 for the size s, where g is the age in frames and l and m come
    // from the stage total a and the factor f at +60. For a = 16 and f = 1, l is 5 and m is -11,
    // and the size goes from about 0.45 at age 0 to 1.11 at age 16.
    const Ps2Float a = ps2_int_to_float(p.u8(59));
    const Ps2Float g = ps2_int_to_float(p.u8(59) - p.frames());
    const Ps2Float f = p.f32(60);
    const Ps2Float eight = ember11_w(8.0f), three = ember11_w(3.0f), two = ps2::kTwo;
    const Ps2Float eight_f = ps2_mul(eight, f);
    const Ps2Float l =
        ps2_div(ps2_sub(ps2_mul(eight, a), ps2_mul(ps2_mul(three, a), f)), ps2_add(ps2_mul(eight_f, f), eight_f));
    const Ps2Float m = ps2_div(ps2_add(ps2_mul(three, a), ps2_mul(eight_f, l)), ps2_neg(eight_f));
    const Ps2Float r = ps2_sqrt(ps2_sub(ps2_mul(l, l), ps2_mul(ps2_mul(two, m), g)));
    const Ps2Float two_m = ps2_mul(two, m);
    const Ps2Float low = ps2_div(ps2_sub(ps2_neg(l), r), two_m);
    const Ps2Float high = ps2_div(ps2_add(ps2_neg(l), r), two_m);
    Ps2Float size = formats::ps2_abs(high) > formats::ps2_abs(low) ? high : low;
    const Ps2Vec offset{ps2_sub(p.f32(16), at(ps.view_position, 0)), ps2_sub(p.f32(20), at(ps.view_position, 1)),
                        ps2_sub(p.f32(24), at(ps.view_position, 2)), ps2::kZero};
    const Ps2Float distance = vec3_length(offset);
    // The factor is 0.25 at the view and 0.55 at a distance of 4, and meets 1 at 10, so the size
    // does not jump at the edge.
    if (distance <= ember11_w(9.999999f))
        size = ps2_mul(size, ps2_add(ps2_mul(ember11_w(0.075f), distance), ps2::kQuarter));
    return size;
}

// The end of a stage that does not release: into the second stage, or into
// the dying one.
void ember11_next_stage(Particle& p, uint32_t& seed) {
    const uint8_t flags = p.u8(57);
    const int32_t total = p.u8(59);
    if ((flags & 2) != 0) {
        const int32_t tripled = 3 * total;
        p.set_frames(narrow<int16_t>(tripled));
        // The total is held in one byte, so tripled values up to 255 fit, from a total of 85 or
        // less.
        p.set_u8(59, wrapping_cast<uint8_t>(tripled));
        // Clears 2 and sets 4, so the end of the next stage goes on to the dying one; 1 and 8 are
        // kept.
        p.set_u8(57, wrapping_cast<uint8_t>((flags & 0xF9) | 4));
        // The ember is kicked again along its present direction, to 1.2 to 1.5 times its spawn
        // speed, whatever the drag has left of it.
        const Ps2Float length = ps2_mul(p.f32(44), ps2_rand_float(seed, ember11_w(1.6f), ps2::kTwo));
        const std::array<Ps2Float, 3> v = ember11_velocity(p);
        const Ps2Vec scaled = vec3_set_length({v[0], v[1], v[2], ps2::kZero}, length);
        p.set_vec3(32, {scaled.x, scaled.y, scaled.z});
        return;
    }
    // The old end colour must be moved before +52 is overwritten, so that the dying blend starts
    // from the colour last reached.
    p.set_u32(48, p.u32(52));
    p.set_u8(57, wrapping_cast<uint8_t>(flags | 1));
    p.set_u32(52, p.blend() == 72 ? 0u : 0x0F2F3F3Fu);
    // Two to three times the old total, both ends included: 40 to 60 for a total of 20.
    const int32_t q = 2 * total + narrow<int32_t>(rand_field15(rand_next(seed)) % narrow<uint32_t>(total + 1));
    const auto frames = wrapping_cast<uint8_t>((flags & 8) != 0 ? q * 5 : q);
    // Count and total take the same wrapped byte, so they agree at the start of the stage.
    p.set_frames(frames);
    p.set_u8(59, frames);
}

}  // namespace

std::pair<bool, uint32_t> particle_type11_spawn(ParticleSystem& ps, uint32_t& seed, const Type11Args& args) {
    // Comes before the load test, so a request for no frames leaves the seed as it was. The pool
    // size stands for no slot in the failed results.
    if (args.frames == 0) return {false, kParticlePoolSize};
    if (ember11_dropped(ps, seed)) return {false, kParticlePoolSize};
    const auto [taken, slot] = particle_alloc(ps, kType11Ember);
    if (!taken) {
        ps.pool_full_count = strict_add(ps.pool_full_count, uint64_t{1});
        return {false, kParticlePoolSize};
    }
    ps.created_count = strict_add(ps.created_count, uint64_t{1});
    const uint32_t first = rand_next(seed);
    const uint32_t second = rand_next(seed);
    std::array<Ps2Float, 3> direction{};
    for (Ps2Float& d : direction) d = ps2_rand_float(seed, ps2_neg(ps2::kOne), ps2::kOne);
    // The random direction is brought to the asked speed; the base velocity is added afterwards,
    // so the final speed can differ.
    const Ps2Vec scaled = vec3_set_length({direction[0], direction[1], direction[2], ps2::kZero}, args.speed);

    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 0);
    p.set_u8(2, particle_texture_slot(ps, kType11Ember));
    // About one ember in five gets blend 68, which also gives it the longer fade in the dying
    // stage.
    p.set_blend(rand_field15(first) % 100 < 20 ? 68 : 72);
    p.set_u32(4, args.colour_a);
    p.set_angle(wrapping_cast<uint8_t>(second));
    p.set_depth_window(164);
    p.set_frames(wrapping_cast<int16_t>(args.frames));
    p.set_f32(12, ps2::kZero);
    p.set_vec4(16, args.position);
    p.set_vec3(32, {ps2_add(args.base_velocity[0], scaled.x), ps2_add(args.base_velocity[1], scaled.y),
                    ps2_add(args.base_velocity[2], scaled.z)});
    p.set_f32(44, ps2_mul(args.speed, ember11_w(0.75f)));
    p.set_u32(48, args.colour_a);
    p.set_u32(52, args.colour_b);
    p.set_u8(56, args.countdown);
    p.set_u8(57, args.flags);
    p.set_u8(58, args.generation);
    p.set_u8(59, wrapping_cast<uint8_t>(args.frames));
    p.set_i32(60, args.f_bits);
    return {true, slot};
}

void particle_type11_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed) {
    {
        Particle& p = at(ps.particles, slot);
        p.set_angle(wrapping_cast<uint8_t>(p.angle() + 1));
        // The dying stage does its own moving and counting and may release the slot, so nothing
        // here may follow it.
        if ((p.u8(57) & 1) != 0) {
            ember11_dying(ps, slot);
            return;
        }
        const uint8_t flags = p.u8(57);
        ember11_move(p);
        // Added after the move, so the pull acts on the position from the next update.
        if ((flags & 4) != 0) p.set_f32(40, ps2_add(p.f32(40), ps2_mul(ember11_w(9.8f), ps.step_squared)));
        ember11_drag(p, (flags & 2) != 0 ? ember11_w(0.6f) : ember11_w(0.8f));
        // A total of 30 gives 25, met on the sixth update. The count passes each value once in a
        // stage, so the burst happens once.
        const int32_t burst_at = ps2_float_to_int(ps2_mul(ember11_w(0.85f), ps2_int_to_float(p.u8(59))));
        if (p.frames() == burst_at && p.u8(58) < 2 && (flags & 4) == 0) ember11_burst(ps, slot, seed);
    }
    // Looked up again after the burst, which may have spawned into the same pool.
    Particle& p = at(ps.particles, slot);
    const uint8_t flags = p.u8(57);
    // In the second stage the size stays as the first stage left it.
    if ((flags & 4) == 0) p.set_f32(12, ember11_size(ps, p));
    const Ps2Float t = ps2_div(ps2_int_to_float(p.frames()), ps2_int_to_float(p.u8(59)));
    // t falls from 1 towards 0. With flag 2 the colour goes from a faint white to colour A;
    // without it, from colour A to colour B.
    p.set_u32(4, (flags & 2) != 0 ? rgba_lerp_ps2(t, p.u32(48), 0x0FFFFFFFu) : rgba_lerp_ps2(t, p.u32(52), p.u32(48)));
    // Stops at 0; a burst hands the children what is left of it.
    if (p.u8(56) != 0) p.set_u8(56, wrapping_cast<uint8_t>(p.u8(56) - 1));
    if (!ember11_count_down(p)) ember11_next_stage(p, seed);
}

}  // namespace qz::game

namespace qz::game {

bool GameParticleRoutines::particle_type11_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float a, Ps2Float b,
                                                    const Ps2Vec& position, const Ps2Vec& vector,
                                                    const std::array<int32_t, 6>& ints) {
    Type11Args args;
    // The float travels as raw bits in an integer field and is read back as a float for the size.
    args.f_bits = std::bit_cast<int32_t>(a.bits);
    args.speed = b;
    args.position = position;
    args.base_velocity = {vector.x, vector.y, vector.z};
    args.colour_a = wrapping_cast<uint32_t>(ints[0]);
    args.colour_b = wrapping_cast<uint32_t>(ints[1]);
    args.frames = ints[2];
    args.countdown = wrapping_cast<uint8_t>(ints[3]);
    args.generation = wrapping_cast<uint8_t>(ints[4]);
    args.flags = wrapping_cast<uint8_t>(ints[5]);
    return qz::game::particle_type11_spawn(ps, seed, args).first;
}

}  // namespace qz::game
