// What a broken crate hands out and how it breaks: ammo pickups or bolts,
// smoke, debris and, for the explosive crate, its fire burst and flashes.
// Console arithmetic throughout.
#include <bit>
#include <cmath>
#include <optional>
#include <vector>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/bolt.hpp"
#include "qz-game/src/moby_update/classes/crate_.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/creature/ammo_pickups.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

namespace {

Ps2Float cfx_f(float v) { return Ps2Float::from_host(v); }
Ps2Float cfx_bits(uint32_t b) { return Ps2Float::from_bits(b); }
// The factor stretches a count of frames to the console's current frame time, so the lives and
// timers below last about as long at any frame rate.
int32_t cfx_scaled(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}
int32_t cfx_i32(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, offset));
}
int16_t cfx_i16(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return wrapping_cast<int16_t>(pvar_read_u16(t, slot, offset));
}

// The slot a stack link names (row + 1), when it lies in the table.
std::optional<uint64_t> cfx_link(const MobyArray& t, int32_t link) {
    // Zero and negative links mean no neighbour. The sign is tested first, so the cast below never
    // turns a negative link into a huge index. Link 1 names row 0, and a link equal to the table
    // size still names the last row.
    if (link <= 0 || static_cast<uint64_t>(link - 1) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(link - 1);
}

// The offset is in the crate's own frame and is turned before use. The turn is also added to the
// third angle, so place and heading of a piece stay in step.
struct CrateBigPiece {
    std::array<float, 3> offset;
    std::array<float, 3> angles;
};
constexpr std::array<CrateBigPiece, 4> kCrateBigPieces{{
    {{-0.251f, -0.165f, 0.836f}, {3.141f, 3.141f, -1.57f}},
    {{-0.335f, -0.254f, 0.67f}, {1.57f, 1.57f, -1.57f}},
    {{-0.171f, -0.338f, 0.748f}, {1.57f, 0.0f, 0.0f}},
    {{0.25f, 0.163f, 0.836f}, {3.141f, 3.141f, 1.57f}},
}};

constexpr EffectMobyTemplate kCrateFlash{4, kBlastShellClass};

// The ammunition the hero has of an item: the snapshot's while it is this
// frame's, else the inventory's; none above item 36.
int32_t cfx_ammo(const ServicesContext& ctx, uint32_t item) {
    if (item > 36) return 0;
    const auto& cache = ctx.game.hero_snapshot_cache;
    // The snapshot counts only if it was taken in this very frame and its state word is not 2. An
    // older one could miss ammunition gained or spent since.
    if (cache && cache->second.state_word != 2 && cache->first == ctx.frame) return snapshot_ammo(cache->second, item);
    return ctx.inventory->item_value(item);
}

// Throws out the first count entries of kCrateBigPieces, so count must not exceed four. last_y
// returns the y angle of the last piece tried, which the small pieces then share: 1.57 for a count
// of 2, 3.141 for a count of 4. With a count of 0 it is left untouched.
void cfx_big_pieces(ServicesContext& ctx, uint64_t slot, int32_t count, const Ps2Mat34& r, Ps2Float turn,
                    uint16_t cls, Ps2Float& last_y) {
    for (int32_t k = 0; k < count; ++k) {
        const CrateBigPiece& piece = at(kCrateBigPieces, static_cast<size_t>(k));
        const Ps2Vec pos = ctx.table[slot].position;
        const Ps2Vec off{cfx_f(piece.offset[0]), cfx_f(piece.offset[1]), cfx_f(piece.offset[2]), ps2::kZero};
        Ps2Vec turned;
        // Row-vector product: the offset's x, y and z weight rows 0, 1 and 2 of the matrix.
        // Swapping the indices would turn the pieces the opposite way.
        for (int i = 0; i < 4; ++i) turned[i] = off.x * r[0][i] + off.y * r[1][i] + off.z * r[2][i];
        const Ps2Vec point{pos.x + turned.x, pos.y + turned.y, pos.z + turned.z, pos.w};
        // Speeds are drawn in units per second and divided by 60 to give units per frame, here 1
        // to 5 per second.
        const Ps2Float speed = ps2_rand_float(ctx.seed, ps2::kOne, cfx_f(5.0f)) / cfx_f(60.0f);
        // The direction runs level from the crate's position to the piece's own starting point, so
        // the pieces fly apart and do not cross through the middle.
        const Ps2Vec flat = formats::vec3_set_length({point.x - pos.x, point.y - pos.y, ps2::kZero, ps2::kZero}, speed);
        const Ps2Float vz = ps2_rand_float(ctx.seed, cfx_f(4.0f), cfx_f(9.0f)) / cfx_f(60.0f);
        const uint32_t s = rand_next(ctx.seed);
        const Ps2Vec velocity{flat.x, flat.y, vz, ps2::kZero};
        const Ps2Vec angles{cfx_f(piece.angles[0]), cfx_f(piece.angles[1]), cfx_f(piece.angles[2]) + turn, ps2::kZero};
        last_y = angles.y;
        const SpreadSpawn child = spawn_child_moby(ctx, 1.0f, 1.0f, slot, velocity, point, angles, cls,
                                                   rand_bit16(s) ? int16_t{1} : int16_t{0});
        // A failed spawn costs only this piece. Its slot must not be used, and the loop goes on
        // with the next piece.
        if (!child.spawned) continue;
        // The rotation is written once more after the spawn, and the grid entry is refreshed after
        // that so that it reflects the final rotation.
        ctx.table[child.slot].rotation = angles;
        moby_refresh_grid(ctx.game, ctx.table, ctx.classes, child.slot);
    }
}

// Scatters pieces from random points in a box one unit wide and one unit high standing on the
// crate's position. They differ in x and z angle but share y_angle. A failed spawn is ignored.
void cfx_small_pieces(ServicesContext& ctx, uint64_t slot, int32_t count, uint16_t cls, Ps2Float y_angle) {
    const Ps2Float half = ps2::kHalf;
    for (int32_t k = 0; k < count; ++k) {
        const Ps2Vec pos = ctx.table[slot].position;
        const Ps2Float dx = ps2_rand_float(ctx.seed, -half, half);
        const Ps2Float dy = ps2_rand_float(ctx.seed, -half, half);
        const Ps2Float dz = ps2_rand_float(ctx.seed, ps2::kZero, ps2::kOne);
        const Ps2Vec point{pos.x + dx, pos.y + dy, pos.z + dz, pos.w};
        const Ps2Float speed = ps2_rand_float(ctx.seed, cfx_f(6.0f), cfx_f(12.0f)) / cfx_f(60.0f);
        Ps2Vec velocity{};
        ps2_rand_direction(ctx.seed, speed, speed, velocity);
        // The random direction may point down. Taking the magnitude of z sends such a piece upward
        // and keeps its speed.
        velocity.z = formats::ps2_abs(velocity.z);
        const Ps2Float ax = ps2_rand_angle(ctx.seed);
        const Ps2Float az = ps2_rand_angle(ctx.seed);
        int16_t spin = 1;
        // About one piece in six gets a larger last argument, a draw from 3 to 6 cut to a whole
        // number. The others keep 1.
        if (rand_field15(rand_next(ctx.seed)) % 6 == 0)
            spin = narrow<int16_t>(formats::ps2_float_to_int(ps2_rand_float(ctx.seed, cfx_f(3.0f), cfx_f(6.0f))));
        spawn_child_moby(ctx, 0.25f, 0.5f, slot, velocity, point, {ax, y_angle, az, ps2::kZero}, cls, spin);
    }
}

// since_burst is the gap in frames to the last recorded crate break, measured before this break
// was recorded. A gap of 0 or 1 means crates are going off together, and the burst is then
// thinned.
void cfx_burst(ServicesContext& ctx, uint64_t slot, int32_t since_burst) {
    MobyRecord& m = ctx.table[slot];
    pvar_write_u8(ctx.table, slot, crate_pvar::kBlastStep,
                  ctx.hero.state_kind == 22 ? narrow<uint8_t>(cfx_scaled(ctx, 5)) : uint8_t{1});
    // The third matrix row is the crate's own up axis, so the burst sits half a unit along it even
    // when the crate is tilted.
    const Ps2Vec up{m.matrix[8], m.matrix[9], m.matrix[10], m.matrix[11]};
    const Ps2Vec lift = formats::vec3_set_length(up, ps2::kHalf);
    const Ps2Vec centre{m.position.x + lift.x, m.position.y + lift.y, m.position.z + lift.z, m.position.w};
    const Ps2Vec hero = console_form(ctx.hero.position);
    const Ps2Float dist =
        formats::vec3_length({hero.x - m.position.x, hero.y - m.position.y, hero.z - m.position.z, ps2::kZero});
    int32_t n = 10;
    Ps2Float f = ps2::kZero;
    // A near hero gets fewer and slower particles. At distance 0.5 there are 2, at 3.4 there are 3
    // + 2 = 5, at 7.5 there are 9, and from 8 on there are 10. Below 7 the shortfall is also taken
    // off the speed: at distance 3 the range 8 to 10 becomes 4 to 6 units per second. At distance
    // 0 it is still 1 to 3, so the speed never turns negative.
    if (dist < cfx_f(8.0f)) {
        n = dist < ps2::kOne ? 2 : strict_add(formats::ps2_float_to_int(dist), 2);
        if (dist < cfx_f(7.0f)) f = cfx_f(7.0f) - dist;
    }
    if (since_burst < 2 && n > 6) n = 6;
    const Ps2Vec still{};
    for (int32_t k = 0; k < n; ++k) {
        const Ps2Float speed = ps2_rand_float(ctx.seed, cfx_f(8.0f), cfx_f(10.0f)) / cfx_f(60.0f) - f / cfx_f(60.0f);
        const uint32_t a = at(at(kFireColours, 0), static_cast<size_t>(ps2_randi(ctx.seed, 6)));
        const uint32_t b = at(at(kFireColours, 1), static_cast<size_t>(ps2_randi(ctx.seed, 6)));
        const int32_t life_a = ps2_rand_range(ctx.seed, cfx_scaled(ctx, 15), cfx_scaled(ctx, 20));
        const int32_t life_b = ps2_rand_range(ctx.seed, cfx_scaled(ctx, 25), cfx_scaled(ctx, 30));
        spawn_particle_type11(ctx, cfx_f(400000.0f), speed, centre, still,
                              {wrapping_cast<int32_t>(a), wrapping_cast<int32_t>(b), life_a, life_b, 0, 0});
    }
    // The three extra flashes are for a lone burst, more than 9 units from the hero, while the
    // load factor is at most about 0.95. The two flashes after this block are spawned in any case.
    if (since_burst > 1 && dist > cfx_f(9.0f) && ctx.game.load_factor <= cfx_bits(0x3F733332u)) {
        spawn_effect_moby(ctx, kCrateFlash, 4.0f, slot, centre, still, cfx_scaled(ctx, 15), 127, 127, 127, 32);
        spawn_effect_moby(ctx, kCrateFlash, 4.0f, slot, centre, still, cfx_scaled(ctx, 24), 127, 32, 0, 32);
        spawn_effect_moby(ctx, kCrateFlash, 4.0f, slot, centre, still, cfx_scaled(ctx, 20), 127, 64, 0, 48);
    }
    spawn_effect_moby(ctx, kCrateFlash, 3.5f, slot, centre, still, cfx_scaled(ctx, 27), 96, 16, 0, 64);
    spawn_effect_moby(ctx, kCrateFlash, 3.0f, slot, centre, still, cfx_scaled(ctx, 29), 32, 0, 0, 32);
}

}  // namespace

// Kinds 1 to 11 index the table from zero: kind 1 gives item 10 and kind 11 gives item 23. Any
// other kind gives -1, which choose_crate_ammo takes as no fixed item and replaces. The range test
// comes first because kind 0 would wrap in the subtraction.
int32_t crate_ammo_item(uint8_t kind) {
    static constexpr std::array<int32_t, 11> kItems{10, 16, 15, 20, 17, 11, 24, 13, 25, 19, 23};
    if (kind < 1 || kind > 11) return -1;
    return at(kItems, kind - 1u);
}

// Returns the class of the big pieces. crate_break_fx adds 1 for the small ones, so a new entry
// needs two neighbouring classes: 500 gives 357 and 358, and an unlisted class gives 149 and 150.
uint16_t crate_debris_class(uint16_t c) {
    switch (c) {
        case 500: return 357;
        case 501: return 348;
        case 502: return 354;
        case 503: return 351;
        case 504: return 360;
        case 505: return 363;
        case 506: return 366;
        case 507: case 508: case 509: case 510: return 369;
        case 511: return 357;
        default: return 149;
    }
}

// Fewer free table rows mean less debris, so breaking many crates does not use up the table. The
// bounds are strict: 201 free rows give {4, 4}, but 200 give {2, 2}.
CratePieceCounts crate_piece_counts(uint32_t f) {
    if (f > 200) return {4, 4};
    if (f > 150) return {2, 2};
    if (f > 100) return {2, 1};
    return {1, 0};
}

// Cuts the angle between a and the crate's heading down to a multiple of 1.57, then brings it back
// to within about pi of zero. A difference of -1 gives 2.14 / 1.57, cut to 1, so 1.57. A
// difference of 1.6 gives 3 steps or 4.71, which wraps to about -1.57.
Ps2Float crate_quarter_turn(Ps2Float a, Ps2Float heading) {
    const Ps2Float step = cfx_bits(0x3FC8F5C3u);  // 1.57
    const int32_t k = formats::ps2_float_to_int((a - heading + cfx_bits(0x40490FDAu)) / step);
    Ps2Float turn = ps2_int_to_float(k) * step;
    const uint32_t limit = 0x40490FDAu;
    // The console subtracts (adds) pi twice while the angle stays outside;
    // a step that no longer moves the angle (2^26 and more, or exponent 255)
    // would repeat for ever, so such an angle is reduced on the host instead.
    bool stuck = false;
    // For non-negative floats the bit patterns sort like the values, so an integer compare is
    // enough.
    while (!turn.negative() && turn.bits > limit) {
        const Ps2Float next = turn - ps2::kPi - ps2::kPi;
        if (next.bits == turn.bits) {
            stuck = true;
            break;
        }
        turn = next;
    }
    // The two lowest bits are dropped on this side only, so a negative angle a bit or so past the
    // limit is left alone and does not jump to the other end.
    while (!stuck && turn.negative() && ((turn.bits & ps2::kMagnitude) & ~uint32_t{3}) > limit) {
        const Ps2Float next = turn + ps2::kPi + ps2::kPi;
        if (next.bits == turn.bits) {
            stuck = true;
            break;
        }
        turn = next;
    }
    if (!stuck) return turn;
    const double two_pi = 6.283185307179586;
    const double pi = 3.141592653589793;
    const double x = static_cast<double>(console_form(turn).to_host());
    double r = x - two_pi * std::floor((x + pi) / two_pi);
    // Written as a negated range test so that NaN also fails it. NaN, or a result rounded up to
    // pi, becomes -pi.
    if (!(r >= -pi && r < pi)) r = -pi;
    return cfx_f(static_cast<float>(r));
}

// Uses eight bytes of pvars: the render word, then the four colour bytes from offset 4.
// crate_restore_colour reads the same layout, so the two must change together and the save has to
// run first.
void crate_save_colour(MobyArray& table, uint64_t slot) {
    MobyRecord& m = table[slot];
    pvar_write_u32(table, slot, crate_pvar::kSavedColour, m.render_word);
    for (uint64_t i = 0; i < 4; ++i) pvar_write_u8(table, slot, crate_pvar::kSavedColour + 4 + i, m.colour[i]);
}

void crate_restore_colour(MobyArray& table, uint64_t slot) {
    const uint32_t word = pvar_read_u32(table, slot, crate_pvar::kSavedColour);
    MobyRecord& m = table[slot];
    m.render_word = word;
    for (uint64_t i = 0; i < 4; ++i) m.colour[i] = at(m.pvars, crate_pvar::kSavedColour + 4 + i);
}

// Returns how many pickups to give and may replace item. A given item of 1 or more stands, unless
// history is checked and this spawn id is already listed as destroyed on the current level.
// Otherwise the hero's needs decide.
int32_t choose_crate_ammo(ServicesContext& ctx, bool check_history, uint64_t slot, int32_t& item) {
    const GameState& g = ctx.game;
    const bool seen = g.destroyed_ids.contains({wrapping_cast<int32_t>(g.current_level), ctx.table[slot].spawn_id});
    if (!(item >= 1 && (!check_history || !seen))) {
        const std::array<uint8_t, 12> list = ctx.inventory->weapon_list();
        std::vector<int32_t> short_of, with_max;
        for (uint8_t entry : list) {
            if (entry == 255) break;
            // The low six bits are the item number, and the upper two are ignored. An item above
            // 36 has both stock and maximum 0, so it enters neither list.
            const uint32_t held = entry & 0x3Fu;
            const int32_t have = cfx_ammo(ctx, held);
            const int32_t max = held > 36 ? 0 : ctx.inventory->item_first_word(held);
            if (have < max) short_of.push_back(static_cast<int32_t>(held));
            if (max != 0) with_max.push_back(static_cast<int32_t>(held));
        }
        const bool any_held = list[0] != 255;
        // Weapons below their maximum come first. With 20 of 20 and 5 of 10 held, only the second
        // can be drawn. If all are full, any weapon with a maximum may be drawn.
        if (!short_of.empty()) {
            item = at(short_of, static_cast<size_t>(ps2_randi(ctx.seed, static_cast<int32_t>(short_of.size()))));
        } else if (any_held && !with_max.empty()) {
            item = at(with_max, static_cast<size_t>(ps2_randi(ctx.seed, static_cast<int32_t>(with_max.size()))));
        } else {
            // Held weapons none of which has a maximum give what an empty
            // hand gives: item 10.
            item = 10;
        }
    }
    return ps2_randi(ctx.seed, 5) != 0 ? 1 : 2;
}

// Hands out the contents and reports the destruction exactly once on each way out. A health crate,
// and one with contents, clear the base reward before that report. The remaining crates leave it
// and so pay their normal reward.
void crate_release(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    if (m.class_id == kHealthCrateClass) {
        m.base_reward = 0;
        moby_on_destroyed(ctx, slot, 256, -1);
        return;
    }
    if (cfx_i16(ctx.table, slot, crate_pvar::kContents) != 0) {
        int32_t item = crate_ammo_item(at(m.pvars, crate_pvar::kAmmoKind));
        const int32_t n = choose_crate_ammo(ctx, true, slot, item);
        const int32_t path = cfx_i32(ctx.table, slot, crate_pvar::kDropPath);
        for (int32_t k = 0; k < n; ++k) {
            const Ps2Vec pos = ctx.table[slot].position;
            const auto [ok, pickup] = spawn_ammo_pickup(ctx, pos, item, -1, 0);
            // One failed spawn ends the hand-out, but the crate is still reported as destroyed
            // below.
            if (ok == 0) break;
            // The velocity written below fills offsets 16, 20 and 24, four bytes each, so the
            // block has to reach 28 first.
            pvar_extend(ctx.table, pickup, 28);
            pvar_write_u16(ctx.table, pickup, 4, pvar_read_u16(ctx.table, slot, crate_pvar::kPickupTag));
            const Ps2Float angle = ps2_rand_angle(ctx.seed);
            const Ps2Float r = ps2_rand_float(ctx.seed, ps2::kZero, cfx_f(2.5f)) / cfx_f(60.0f);
            const Ps2Float vz = ps2_rand_float(ctx.seed, cfx_f(4.0f), cfx_f(6.0f)) / cfx_f(60.0f);
            const formats::Ps2SinCos sc = formats::ps2_sincos(angle);
            Ps2Vec v{sc.cos * r, sc.sin * r, vz, ps2::kZero};
            // The aim comes after the random throw and before v is stored in the pickup. A
            // negative path keeps the random throw.
            if (path >= 0) aim_bolt_at_path(ctx, path, v, pos, ctx.table[pickup].position, ctx.table[pickup].position.z);
            pvar_write_f32(ctx.table, pickup, 16, v.x);
            pvar_write_f32(ctx.table, pickup, 20, v.y);
            pvar_write_f32(ctx.table, pickup, 24, v.z);
        }
        ctx.table[slot].base_reward = 0;
        moby_on_destroyed(ctx, slot, 256, -1);
        return;
    }
    if (auto platform = cfx_link(ctx.table, cfx_i32(ctx.table, slot, crate_pvar::kPlatform)))
        ctx.table[slot].reserved_7f80 = 0x7f80;
    const Ps2Vec p = ctx.table[slot].position;
    if (ctx.game.current_level == 15 && formats::ps2_abs(p.x - cfx_f(166.0f)) < cfx_f(6.0f) &&
        formats::ps2_abs(p.y - cfx_f(193.0f)) < cfx_f(6.0f)) {
        // The value is put back right after the call, so zero applies only while this one crate is
        // reported. The spot is a square reaching just under 6 units either side of (166, 193).
        const int32_t saved = ctx.game.group_unlisted;
        ctx.game.group_unlisted = 0;
        moby_on_destroyed(ctx, slot, 256, -1);
        ctx.game.group_unlisted = saved;
        return;
    }
    moby_on_destroyed(ctx, slot, 256, cfx_i32(ctx.table, slot, crate_pvar::kDropPath));
}

// Runs once when a crate breaks. The stack links are mended before the debris is spawned, and the
// crate itself is put in state 3 with a short timer and is not removed here.
void crate_break_fx(ServicesContext& ctx, uint64_t slot, bool explosive) {
    GameState& g = ctx.game;
    const int32_t frame = wrapping_cast<int32_t>(ctx.frame);
    // Breaks in the same or the next frame share one sound. After a sound in frame 100, frame 101
    // is silent and 102 sounds again. The gap is taken in 64 bits so that it cannot overflow.
    if (std::abs(int64_t{frame} - int64_t{g.crate_sound_frame}) > 1) {
        const uint16_t cls = ctx.table[slot].class_id;
        push_moby_event_ex(ctx, 0, 0, slot, cls == 506 ? uint16_t{500} : cls);
        g.crate_sound_frame = frame;
    }
    // The gap is read before the frame is recorded, otherwise it would be 0 for every burst. A gap
    // of 1 leaves the old frame in place, so the grouping does not stretch on without end.
    const int64_t since = std::abs(int64_t{frame} - int64_t{g.crate_burst_frame});
    if (since > 1) g.crate_burst_frame = frame;

    const int32_t above = cfx_i32(ctx.table, slot, crate_pvar::kAbove);
    const int32_t below = cfx_i32(ctx.table, slot, crate_pvar::kBelow);
    // Takes the crate out of its stack as from a doubly linked list. If B breaks between A below
    // and C above, C's lower link becomes A and A's upper link becomes C. A zero link is passed on
    // as it is and marks an end of the stack. Both neighbours are flagged as disturbed.
    if (auto a = cfx_link(ctx.table, above)) {
        pvar_extend(ctx.table, *a, crate_pvar::kBlock);
        pvar_write_u32(ctx.table, *a, crate_pvar::kBelow, wrapping_cast<uint32_t>(below));
        pvar_write_u32(ctx.table, *a, crate_pvar::kFlags,
                       pvar_read_u32(ctx.table, *a, crate_pvar::kFlags) | crate_flag::kDisturbed);
    }
    if (auto b = cfx_link(ctx.table, below)) {
        pvar_extend(ctx.table, *b, crate_pvar::kBlock);
        pvar_write_u32(ctx.table, *b, crate_pvar::kAbove, wrapping_cast<uint32_t>(above));
        pvar_write_u32(ctx.table, *b, crate_pvar::kFlags,
                       pvar_read_u32(ctx.table, *b, crate_pvar::kFlags) | crate_flag::kDisturbed);
    }

    const Ps2Vec pos = ctx.table[slot].position;
    const Ps2Vec smoke{pos.x, pos.y, pos.z + cfx_f(0.3f), pos.w};
    for (int k = 0; k < 6; ++k)
        spawn_particle_type13(ctx, cfx_f(0.3f), cfx_f(1.01f), cfx_f(k == 0 ? 1.075f : 1.07f),
                              std::bit_cast<uint32_t>(0.05f), std::bit_cast<uint32_t>(50000.0f), smoke, ps2::kOne,
                              0x40808080u);

    const Ps2Vec hero = console_form(ctx.hero.position);
    const Ps2Float a = ps2_atan2(hero.x - pos.x, hero.y - pos.y);
    const Ps2Float turn = crate_quarter_turn(a, ctx.table[slot].rotation.z);
    const Ps2Mat34 r = formats::euler_to_matrix(ps2::kZero, ps2::kZero, turn);
    // The free rows are counted once before any piece is spawned, so the pieces themselves do not
    // change the counts.
    const CratePieceCounts counts = crate_piece_counts(ctx.table.free_count);
    const uint16_t big = crate_debris_class(ctx.table[slot].class_id);
    Ps2Float last_y{};
    cfx_big_pieces(ctx, slot, counts.big, r, turn, big, last_y);
    cfx_small_pieces(ctx, slot, counts.small, static_cast<uint16_t>(big + 1), last_y);

    MobyRecord& m = ctx.table[slot];
    m.kept_in_grid = 0;
    m.state = 3;
    m.flags |= 0x1;
    m.timer_byte = narrow<uint8_t>(cfx_scaled(ctx, 15));
    // The gap is capped at 2^30 to fit 32 bits. Nothing is lost, since cfx_burst only tells 0 and
    // 1 from larger gaps.
    if (explosive) cfx_burst(ctx, slot, static_cast<int32_t>(std::min<int64_t>(since, 1 << 30)));
}

}  // namespace qz::game
