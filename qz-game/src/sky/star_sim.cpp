/*
 * Builds a sky's star records once and then animates them in place, one tick per call.
 * star_sim_step generates the list when it is empty and then runs the frame update, so the first
 * call does both. Generation writes a kind byte into each record, and the update picks drift,
 * twinkle or pulse from that byte and the sky's texture set. One seed is passed by reference
 * through all of it, so the number and order of draws are part of the result: a draw added or
 * moved changes what follows.
 */
#include "qz-game/src/sky/star_sim.hpp"

#include <algorithm>
#include <cmath>

#include "core/src/checked.hpp"
#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

// Record offsets: kind, a zero byte, variant, the byte 72, colour, angle,
// the four-byte field (base colour, two drift angles, or pulse slot,
// parity and counter), x, y, z, size.
constexpr size_t kStarKind = 0, kStarVariant = 2, kStarMark = 3, kStarColour = 4, kStarAngle = 8, kStarField = 12,
                 kStarX = 16, kStarY = 20, kStarZ = 24, kStarSize = 28;
constexpr uint8_t kStarMarkByte = 72;

constexpr Ps2Float kStarRadius = Ps2Float::from_bits(0x42480000u);       // 50
constexpr Ps2Float kStar2048 = Ps2Float::from_bits(0x45000000u);         // 2048
constexpr Ps2Float kStar256 = Ps2Float::from_bits(0x43800000u);          // 256
constexpr Ps2Float kStarPiBy2048 = Ps2Float::from_bits(0x3AC90FDBu);     // π / 2048
constexpr Ps2Float kStarPiBy128 = Ps2Float::from_bits(0x3CC90FDBu);      // π / 128
constexpr Ps2Float kStarUpperScale = Ps2Float::from_bits(0x42100000u);   // 36
constexpr Ps2Float kStarUpperFloor = Ps2Float::from_bits(0x41800000u);   // 16
constexpr Ps2Float kStarDriftSize = Ps2Float::from_bits(0x3E23D70Au);    // 0.16
constexpr Ps2Float kStarPaletteSize = Ps2Float::from_bits(0x3E3851ECu);  // 0.18
constexpr Ps2Float kTitleLongScale = Ps2Float::from_bits(0x3E4CCCCDu);   // 0.2
constexpr Ps2Float kTitleLatScale = Ps2Float::from_bits(0x3DB851ECu);    // 0.09
constexpr Ps2Float kTitleLatBase = Ps2Float::from_bits(0x3F99999Au);     // 1.2

void put_word(SkyStarRecord& r, size_t at, uint32_t w) { formats::store_le32(&r.bytes[at], w); }
uint32_t word_at(const SkyStarRecord& r, size_t at) { return formats::load_le32(&r.bytes[at]); }
void put_float(SkyStarRecord& r, size_t at, Ps2Float f) { put_word(r, at, f.bits); }
uint16_t half_at(const SkyStarRecord& r, size_t at) {
    return static_cast<uint16_t>(r.bytes[at] | (static_cast<uint32_t>(r.bytes[at + 1]) << 8));
}
void put_half(SkyStarRecord& r, size_t at, uint16_t h) {
    r.bytes[at] = static_cast<uint8_t>(h & 0xff);
    r.bytes[at + 1] = static_cast<uint8_t>(h >> 8);
}

// Byte 1 is not written, so it keeps what the scratch record held. The mark 72 is the 0x48 that
// SkyStarRecord::flagged() tests.
void mark_star(SkyStarRecord& r, uint8_t kind, uint8_t variant) {
    r.bytes[kStarKind] = kind;
    r.bytes[kStarVariant] = variant;
    r.bytes[kStarMark] = kStarMarkByte;
}

// The 12-bit field of a stepped value as an angle in [−π, π).
Ps2Float star_angle_of(uint32_t s) {
    // A field of 0 gives −π, 2048 gives 0 and 3072 gives π/2.
    const int32_t n = static_cast<int32_t>(rand_field12(s)) - 2048;
    return ps2_div(ps2_mul(ps2_int_to_float(n), ps2::kPi), kStar2048);
}

// The low 12 bits of a drift angle as an angle in [−π, π).
Ps2Float star_drift_angle(uint16_t w) {
    // The mask lets the stored angle count on past 4095 and start a new turn. This scales by a
    // ready-made π/2048 where star_angle_of multiplies and then divides, so the two may round
    // differently and are not interchangeable.
    return ps2_mul(ps2_int_to_float(static_cast<int32_t>(w & 0xfffu) - 2048), kStarPiBy2048);
}

// The place at longitude `lambda` and polar angle `phi` on the sphere of radius r.
void put_sky_point(SkyStarRecord& star, Ps2Float lambda, Ps2Float phi, Ps2Float r) {
    // z is the polar axis: phi 0 puts the star at z = r. A negative phi makes its sine negative,
    // which moves the star to the opposite longitude.
    const formats::Ps2SinCos l = formats::ps2_sincos(lambda);
    const formats::Ps2SinCos p = formats::ps2_sincos(phi);
    put_float(star, kStarX, ps2_mul(ps2_mul(l.cos, p.sin), r));
    put_float(star, kStarY, ps2_mul(ps2_mul(l.sin, p.sin), r));
    put_float(star, kStarZ, ps2_mul(p.cos, r));
}

// A size of (n + 32) / 256 units.
Ps2Float star_size_of(uint32_t n) { return ps2_div(ps2_int_to_float(static_cast<int32_t>(n) + 32), kStar256); }

// The colour a twinkle starts from: random grey-blue steps over 0x30505050.
uint32_t star_base_colour(uint32_t c, uint32_t top, bool high_channel) {
    // The top byte lands in 0x30 to 0x4f. Callers pass c up to 31, so no byte carries into the
    // next. The low byte takes c by OR, not by addition: c = 20 raises the second byte from 0x50
    // to 0x64 but the low byte only to 0x54.
    const uint32_t w = 0x30505050u + ((top & 0x1fu) << 24);
    return high_channel ? w + (c << 16) : (w + (c << 8)) | c;
}

// Position is left unset here, and colour too; star_drift computes the place from the two stored
// angles in the frame update that follows generation within the same star_sim_step.
void drifting_special(SkyStarRecord& star, uint32_t& seed, uint8_t variant) {
    const uint32_t s1 = rand_next(seed), s2 = rand_next(seed);
    mark_star(star, 0, variant);
    put_half(star, kStarField, static_cast<uint16_t>(rand_field15(s1)));
    put_half(star, kStarField + 2, static_cast<uint16_t>(rand_field15(s2)));
    put_float(star, kStarSize, kStarDriftSize);
}

void palette_drifter(SkyStarRecord& star, uint32_t& seed, const OverlayTables& tables) {
    drifting_special(star, seed, 1);
    const uint32_t s3 = rand_next(seed);
    put_float(star, kStarSize, kStarPaletteSize);
    // The mask keeps the index inside the four-entry table. star_drift later replaces only the top
    // byte of this colour and keeps the other three.
    put_word(star, kStarColour, qz::at(tables.moving_rgba, (s3 >> 16) & 3u));
}

void pulsing_star(SkyStarRecord& star, uint32_t& seed, const OverlayTables& tables, uint32_t j, uint32_t plain) {
    const uint32_t s1 = rand_next(seed);
    mark_star(star, 2, 2);
    put_float(star, kStarAngle, star_angle_of(s1));
    // Neighbouring slots share a table row. On level 6 plain is 234, so j = 237 gives k = 1,
    // position words 4 to 7 (x, y, z, size), parity 1 and a counter of 24, half of the 48-tick
    // cycle away from its partner.
    const uint32_t k = (j - plain) / 2;
    put_word(star, kStarColour, qz::at(tables.fixed_rgba, k));
    for (size_t w = 0; w < 4; ++w) put_word(star, kStarX + 4 * w, qz::at(tables.fixed_pos, 4 * k + w));
    star.bytes[kStarField] = static_cast<uint8_t>(k);
    star.bytes[kStarField + 1] = static_cast<uint8_t>(j & 1u);
    star.bytes[kStarField + 2] = static_cast<uint8_t>((j & 1u) * 24);
}

void title_star(SkyStarRecord& star, uint32_t& seed) {
    rand_next(seed);
    const uint32_t s2 = rand_next(seed), s3 = rand_next(seed), s4 = rand_next(seed), s5 = rand_next(seed);
    const uint32_t s6 = rand_next(seed), s7 = rand_next(seed), s8 = rand_next(seed);
    mark_star(star, 1, 1);
    put_float(star, kStarAngle, star_angle_of(s2));
    put_float(star, kStarSize, star_size_of(rand_field15(s3) % 24));
    // The longitude's offset and wrap are taken in ordinary float arithmetic.
    const float pi = ps2::kPi.to_host();
    // Longitudes fall in a band of ±0.2π around −3, so only the lower edge can need wrapping: an
    // angle of −π gives about −3.63, which becomes 2.65. Polar angles stay between about 0.92 and
    // 1.48.
    float lambda = ps2_mul(star_angle_of(s4), kTitleLongScale).to_host() - 3.0f;
    if (lambda >= pi || std::isnan(lambda))
        lambda = lambda - pi - pi;
    else if (lambda < -pi)
        lambda = lambda + pi + pi;
    const Ps2Float phi = ps2_add(ps2_mul(star_angle_of(s5), kTitleLatScale), kTitleLatBase);
    put_sky_point(star, Ps2Float::from_host(lambda), phi, kStarRadius);
    put_word(star, kStarField, star_base_colour(rand_field15(s6) % 24, s7 >> 16, rand_bit16(s8)));
}

void star_twinkle(SkyStarRecord& star, uint32_t& seed) {
    const uint32_t d = rand_next(seed);
    const uint32_t noise = ((d >> 10) & 0x7c00u) | ((d >> 6) & 0x7c0000u) | ((d >> 14) & 0x7cu);
    // Each of the three low bytes gains 0 to 124 in steps of 4 and loses 32. With bases of 0x50 to
    // 0x6f the bytes stay within 0x30 to 0xcb, so none carries or borrows and the top byte holds
    // still. The base itself is never rewritten, so the colour flickers around it instead of
    // wandering off.
    put_word(star, kStarColour, strict_sub(strict_add(noise, word_at(star, kStarField)), 0x202020u));
}

void star_pulse(SkyStarRecord& star, uint32_t& seed, const OverlayTables& tables) {
    const uint32_t slot = star.bytes[kStarField], parity = star.bytes[kStarField + 1];
    const uint32_t counter = (static_cast<uint32_t>(star.bytes[kStarField + 2]) + 1) % 48;
    star.bytes[kStarField + 2] = static_cast<uint8_t>(counter);
    // The angle changes only where the glow is 0. n is −8 to 7 for parity 0 and 24 to 39 for
    // parity 1, which keeps the two stars of a pair roughly π/4 apart. This draw must come before
    // the colour draw below.
    if (counter == 0) {
        const uint32_t d = rand_next(seed);
        const int32_t n = static_cast<int32_t>(((d >> 16) & 0xfu) + parity * 32) - 8;
        put_float(star, kStarAngle, ps2_mul(ps2_int_to_float(n), kStarPiBy128));
    }
    const uint32_t s = rand_next(seed);
    // Rises by 4 a tick to 96 at counter 24, then falls through 92 at 25 to 4 at 47. One star of a
    // pair peaks as the other reaches 0.
    const uint32_t glow = counter < 25 ? counter * 4 : 192 - counter * 4;
    const uint32_t noise = (glow << 24) | ((s >> 16) & 0xfu) | ((s >> 8) & 0xf0000u) | ((s >> 12) & 0xf00u);
    // Colour words add as the console adds them: a table's colour near the
    // top of the range wraps instead of stopping the program.
    put_word(star, kStarColour, wrapping_add(noise, qz::at(tables.fixed_rgba, slot)));
}

void star_drift(SkyStarRecord& star, uint32_t group) {
    // Both angles move one step a tick, a full turn in 4096 ticks. The 16-bit wrap is seamless
    // because 65536 is a multiple of both the turn and the 64-tick blink.
    const uint16_t a = static_cast<uint16_t>(half_at(star, kStarField) + 1u);
    const uint16_t b = static_cast<uint16_t>(half_at(star, kStarField + 2) + 1u);
    put_half(star, kStarField, a);
    put_half(star, kStarField + 2, b);
    put_sky_point(star, star_drift_angle(a), star_drift_angle(b), kStarRadius);
    // Bits 3 to 5 are all clear for 8 ticks in every 64, and only then is the star bright.
    const bool dim = (a & 0x38u) != 0;
    uint32_t colour;
    if (group == 2 || group == 3)
        colour = ((dim ? 0x24u : 0x70u) << 24) | (word_at(star, kStarColour) & 0xffffffu);
    else
        colour = dim ? 0x202020f0u : 0x702020f0u;
    put_word(star, kStarColour, colour);
}

}  // namespace

void star_random_fill(SkyStarRecord& star, uint32_t& seed, uint8_t value, uint8_t extra, bool high, uint32_t offset) {
    rand_next(seed);
    const uint32_t s2 = rand_next(seed), s3 = rand_next(seed), s4 = rand_next(seed), s5 = rand_next(seed);
    const uint32_t s6 = rand_next(seed), s7 = rand_next(seed), s8 = rand_next(seed), s9 = rand_next(seed);
    mark_star(star, value, static_cast<uint8_t>(extra + ((s2 >> 16) & 1u)));
    put_float(star, kStarAngle, star_angle_of(s3));
    put_float(star, kStarSize, star_size_of(rand_field15(s4) % 48));
    const Ps2Float t = star_angle_of(s5), u = star_angle_of(s6);
    put_sky_point(star, t, u, kStarRadius);
    if (!high) {
        const Ps2Float c = formats::ps2_sincos(u).cos;
        // Replaces the sphere's z with 36·cos²u + 16, between 16 and 52, so these stars stay above
        // the viewer while x and y keep their places on the sphere.
        put_float(star, kStarZ, ps2_add(ps2_mul(ps2_mul(c, c), kStarUpperScale), kStarUpperFloor));
    }
    put_word(star, kStarField, star_base_colour(rand_field15(s7) % 24 + offset, s8 >> 16, rand_bit16(s9)));
}

std::vector<SkyStarRecord> generate_stars(int32_t sky, uint32_t& seed, const OverlayTables& tables,
                                          std::span<const std::array<uint8_t, 32>> existing) {
    const std::optional<StarLevel> row = star_level(sky);
    if (!row) return {};
    std::vector<SkyStarRecord> stars(row->stars);
    // Copied before generation because the generators leave some bytes alone. Surplus scratch
    // records are ignored, and slots beyond the scratch start as zeros.
    for (size_t k = 0; k < std::min(existing.size(), stars.size()); ++k) stars[k].bytes = existing[k];
    // A sky's texture set is also its generator and update group.
    const uint32_t kind = row->texture_set, plain = row->twinkle, pulsing = row->fixed;
    for (uint32_t j = 0; j < row->stars; ++j) {
        SkyStarRecord& star = stars[j];
        if (j < plain) {
            switch (kind) {
                case 0: star_random_fill(star, seed, 1, 0, false, 0); break;
                case 1: star_random_fill(star, seed, 3, 2, false, 0); break;
                case 2: star_random_fill(star, seed, 3, 0, true, 8); break;
                case 3: star_random_fill(star, seed, 1, 0, true, 8); break;
                default: title_star(star, seed); break;
            }
            continue;
        }
        switch (kind) {
            case 0:
            case 4: drifting_special(star, seed, 1); break;
            case 1: drifting_special(star, seed, 3); break;
            case 2:
                // On level 6 slots 234 to 239 pulse and 240 to 255 drift. The pulsing count must
                // stay within the three rows of the tables.
                if (j < plain + pulsing)
                    pulsing_star(star, seed, tables, j, plain);
                else
                    palette_drifter(star, seed, tables);
                break;
            default: palette_drifter(star, seed, tables); break;
        }
    }
    return stars;
}

void stars_frame_update(int32_t sky, std::span<SkyStarRecord> stars, uint32_t& seed, const OverlayTables& tables) {
    const std::optional<StarLevel> row = star_level(sky);
    if (!row) return;
    const uint32_t group = row->texture_set;
    // Together a and b cover the skies whose generators make kind 1 stars (texture sets 0, 3 and
    // 4). A star that fails its test keeps its colour and takes no draw.
    const bool a = sky == 0 || sky == 5 || sky == 7 || sky == 13 || sky == 15;
    const bool b = sky == kTitleSky || sky == 17;
    for (SkyStarRecord& star : stars) {
        switch (star.bytes[kStarKind]) {
            case 0: star_drift(star, group); break;
            case 1:
                if (a || b) star_twinkle(star, seed);
                break;
            case 3:
                if (group == 1 || group == 2 || b) star_twinkle(star, seed);
                break;
            default:
                if (group == 3 || group == 4)
                    star_twinkle(star, seed);
                else if (group == 2 && star.bytes[kStarKind] == 2)
                    star_pulse(star, seed, tables);
                break;
        }
    }
}

void star_sim_step(StarField& field, uint32_t& seed) {
    if (!star_level(field.level)) return;
    // An empty list is the only cue to generate. Whoever changes the level must also clear the
    // records, or the old sky's stars go on under the new sky's rules.
    if (field.records.empty()) {
        // This overwrites the caller's seed, so later draws from that variable continue from the
        // title sequence as well.
        if (field.level == kTitleSky) seed = kTitleStarSeed;
        field.records = generate_stars(field.level, seed, field.tables, field.scratch);
    }
    stars_frame_update(field.level, field.records, seed, field.tables);
}

}  // namespace qz::game
