/*
 * Answers whether the map test known by a console routine address holds for the hero's place,
 * height, movement and progress. GameMapConditions::map_condition takes the address and the map
 * step's query, map_condition_input flattens that query into plain host values, and the free
 * map_condition picks one expression in a switch. The expressions are built from half-planes on
 * the map pixel, height bands, event-flag bytes and map words. Nothing is kept between calls.
 */
#include "qz-game/src/map/map_condition.hpp"

#include <bit>

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

// a·cx + b·cy + c in 32-bit words that wrap as the console's.
int32_t map_line(const MapConditionInput& in, int32_t a, int32_t b, int32_t c) {
    // The sign tells on which side of a slanted border the pixel lies. For (-30, 86, -12504),
    // pixel (100, 100) gives -3000 + 8600 - 12504 = -6904 and pixel (100, 200) gives 1696, so they
    // lie on opposite sides; zero goes with the non-negative side.
    return wrapping_add(wrapping_add(wrapping_mul(a, in.cell[0]), wrapping_mul(b, in.cell[1])), c);
}

// A byte past the end counts as unset, so with an empty span each flag test is false.
bool map_flag_byte(const MapConditionInput& in, size_t n) {
    return n < in.event_flags.size() && in.event_flags[n] != 0;
}

bool map_word_set(const MapConditionInput& in, size_t n) { return at(in.map_words, n) != 0; }

bool map_swimming(const MapConditionInput& in) { return in.mode == 17 || in.mode == 18 || in.mode_flag == 1; }

// The rim belongs to the circle: with centre (337.5, 250) and radius 7, the point (337.5, 257)
// still holds.
bool map_within(float x, float y, float cx, float cy, float r) {
    const float dx = x - cx, dy = y - cy;
    return host::sqrt_f32(dx * dx + dy * dy) <= r;
}

bool map_between(float z, float low, float high) { return low <= z && z <= high; }

}  // namespace

bool map_condition(uint32_t address, const MapConditionInput& in) {
    const int32_t cx = in.cell[0], cy = in.cell[1];
    const float z = in.height;
    const uint32_t m = in.mode;
    const bool s = map_swimming(in);
    const auto b = [&](size_t n) { return map_flag_byte(in, n); };
    const auto w = [&](size_t n) { return map_word_set(in, n); };
    const auto neg = [&](int32_t a, int32_t bb, int32_t c) { return map_line(in, a, bb, c) < 0; };
    const auto nonneg = [&](int32_t a, int32_t bb, int32_t c) { return map_line(in, a, bb, c) >= 0; };
    switch (address) {
        case 0x25CC08: return neg(-30, 86, -12504);
        case 0x25CC30: return b(12);
        case 0x25CC40: return b(13);
        case 0x25CC50: return b(21);
        case 0x25CC60:
            if (cy > 199) return z >= 87.0f && m != 16;
            return map_between(z, 39.5f, 42.5f) && in.mode_flag != 1 && m != 17 && m != 18;
        case 0x25CD20:
            if (cx > 255) return map_between(z, 58.0f, 86.0f) && m != 16;
            return b(14);
        case 0x25CDA0:
            if (cx > 255) return z >= 95.0f;
            return s;
        case 0x25CE08: return in.word == 0;
        case 0x25CE18: return b(28);
        case 0x25CE28: return b(29);
        case 0x25CE38: return b(30);
        case 0x25CE48: return b(31);
        case 0x25CE58: return b(37);
        case 0x25CE68:
            // This border is tried first, and a pixel on its negative side is settled here without
            // reaching the tests below. Since 145 * 304 = 44080, the middle term needs cy of 305
            // or more.
            if (neg(130, -258, 43596)) return neg(-134, 278, -74950) && neg(0, -145, 44080) && z >= 43.9f;
            if (nonneg(-110, -191, 83265))
                return s && neg(-58, 15, 14582) && neg(34, 53, -22897) && neg(44, -38, -7172) &&
                       nonneg(41, 61, -24271);
            // The circle is measured on the hero's own position, while the half-plane beside it
            // uses the map pixel.
            return map_within(in.point[0], in.point[1], 337.5f, 250.0f, 7.0f) || (neg(46, 49, -29414) && w(2));
        case 0x25D0A8:
            // 239 * 360 = 86040, so together with cy > 308 this half takes rows 309 to 359.
            return (cy > 308 && neg(0, 239, -86040) && w(0) && z >= 47.7f) ||
                   (s && neg(-71, 119, -4339) && neg(-2, 129, -24727) && neg(58, 106, -38362));
        case 0x25D1E0:
            if (cy > 232)
                return (neg(-54, 185, -43523) || neg(-92, 64, 4356)) && (neg(81, 103, -55350) || neg(-28, 205, -56759)) &&
                       (neg(151, 15, -51531) || neg(-38, 222, -51236));
            return neg(-56, 45, 9936) && neg(62, 52, -31878) && neg(33, -75, 762) && nonneg(30, 39, -15751);
        case 0x25D390:
            if (cy > 186) return map_between(z, 51.5f, 54.0f) && neg(-20, 26, -634);
            return !s && w(5);
        case 0x25D450: return w(3) && (neg(-42, 199, -40737) || nonneg(34, -47, 2428));
        case 0x25D4E0:
            if (cy > 156) return map_between(z, 51.5f, 54.0f) && w(4);
            return map_between(z, 73.5f, 80.0f) && w(6);
        case 0x25D590:
            // Three bands of rows: below 193, 193 to 260, and 261 on. Height counts only in the
            // last, and the order of the two checks is what gives the middle band its lower end.
            if (cy < 193) return s;
            if (cy < 261) return s && nonneg(-26, 125, -17358);
            return w(1) && z >= 47.7f;
        case 0x25D648: return !s && z >= 71.5f && nonneg(79, -107, 87) && nonneg(-114, -191, 71767);
        case 0x25D710:
            if (cy > 256) return m == 15;
            return b(53);
        case 0x25D740: return cx > 223 ? z < 29.0f : z >= 47.75f;
        case 0x25D798: return cx > 223 ? z >= 37.0f : map_between(z, 44.0f, 45.0f);
        case 0x25D810: return cx > 223 ? z >= 39.0f : map_between(z, 42.0f, 43.0f);
        case 0x25D888: return cx <= 223 && z <= 38.0f;
        case 0x25D8C0: return b(48);
        case 0x25D8D0: return b(49);
        case 0x25D8E0: return b(50);
        case 0x25D8F0: return b(67);
        case 0x25D900: return b(68);
        case 0x25D910: return b(69);
        case 0x25D920: return cx < 190 ? z >= 58.5f : b(80);
        case 0x25D960: return b(76);
        case 0x25D970: return b(77);
        case 0x25D980: return b(78);
        case 0x25D990: return b(79);
        case 0x25D9A0: return b(81);
        // && binds tighter than ?:, so flag 86 matters only where cx is 220 or less; at cx = 300
        // the height alone decides.
        case 0x25D9B0: return cx > 220 ? z <= 180.0f : map_between(z, 232.0f, 235.0f) && b(86);
        case 0x25DA30: return cx < 221 ? z >= 242.0f : z <= 180.0f && b(87);
        case 0x25DA90: return cx > 220 ? z <= 180.0f && b(88) : map_between(z, 238.0f, 241.0f);
        case 0x25DB10: return cx > 350 ? map_between(z, 233.0f, 235.0f) && b(90) : z >= 200.0f && s;
        case 0x25DBC0: return cx > 350 ? map_between(z, 233.0f, 235.0f) && b(91) : map_between(z, 228.0f, 230.0f);
        case 0x25DC58: return b(89);
        case 0x25DC68: return cy > 320 || z >= 63.5f;
        case 0x25DCA8: return w(0) || map_within(static_cast<float>(cx), static_cast<float>(cy), 161.5f, 249.0f, 35.0f);
        case 0x25DD48: return b(114);
        case 0x25DD58: return b(115);
        case 0x25DD68: return b(116);
        case 0x25DD78: return b(117);
        case 0x25DD88: return b(127);
        // 0x25DC98 and 0x25DCA0, which map_predicates lists for level 12, have no case and end
        // here.
        default: return true;
    }
}

MapConditionInput map_condition_input(const MapConditionQuery& query) {
    MapConditionInput in;
    // The span is borrowed, so the input must not outlive the caller's flag bytes.
    in.event_flags = query.event_flags;
    for (size_t k = 0; k < in.map_words.size(); ++k) in.map_words[k] = std::bit_cast<int32_t>(at(query.map.map_flags, k));
    in.point = {query.hero.x.to_host(), query.hero.y.to_host()};
    in.height = query.hero.z.to_host();
    // Through map_reveal these run from 0 to 511, because it turns away pixels outside -1 to 510
    // before adding one.
    in.cell = {query.pixel_x1, query.pixel_y1};
    in.mode = query.state_kind;
    in.word = std::bit_cast<int32_t>(query.condition_word);
    in.mode_flag = query.map_flag;
    return in;
}

bool GameMapConditions::map_condition(uint32_t address, const MapConditionQuery& query) {
    // The qualifier is needed: inside the class the member's name hides the free function.
    return game::map_condition(address, map_condition_input(query));
}

}  // namespace qz::game
