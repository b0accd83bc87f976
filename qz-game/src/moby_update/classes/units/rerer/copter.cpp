// The level-12 copter (see copter.hpp).
#include "qz-game/src/moby_update/classes/units/rerer/copter.hpp"

#include <bit>
#include <optional>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/flyer.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/story/story_flags.hpp"

namespace qz::game {

namespace {

namespace copter_pv = rerer_copter_pvar;
using host_words::f;
using host_words::h;

// Runs a path flyer whose being shot down is a countdown in its block and not a state: while
// hidden it goes on flying its path. Each update takes the view test first, then the damage slot,
// then the countdown and the flags, and last the state's own step. State 0 has to succeed once
// before the flight, because it picks the start point, places the copter there and measures the
// path. The kill count lives in a console word outside the block, so it outlasts a single copter.
constexpr uint32_t kCopterKillKinds = 0xA30000u;
constexpr uint64_t kCopterBlastSource = 2;  // hits of this source do not bring it down
constexpr uint8_t kCopterMountedHero = 50;
constexpr int32_t kCopterHiddenTicks = 500;
constexpr int32_t kCopterKillsToTell = 4;  // the fifth kill tells
constexpr float kCopterStep = 0.5f;
constexpr float kCopterReach = 0.5f;
constexpr float kCopterBankGain = 20.0f;
constexpr float kCopterTurnShare = 20.0f;
constexpr float kCopterPitch = 0.52359879f;  // 30 degrees
constexpr uint16_t kCopterDrawDistance = 170;
// The kept mask is the complement of 0x1041, so hiding and showing both clear the two sets of bits
// first and then set their own; neither leaves the copter marked as hidden and shown at once.
constexpr uint16_t kCopterHiddenFlags = 0x41, kCopterShownFlag = 0x1000, kCopterKeptFlags = 0xEFBE;

int32_t cop_i32(const MobyArray& t, uint64_t row, uint64_t offset) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, offset));
}

const PathPoints* cop_path(const GameState& game, int32_t path) {
    if (path < 0 || static_cast<uint64_t>(path) >= game.path_table.size()) return nullptr;
    return &at(game.path_table, static_cast<uint64_t>(path));
}

float cop_length(float dx, float dy, float dz) { return host::sqrt_f32((dx * dx + dy * dy) + dz * dz); }

float cop_heading(const Ps2Vec& from, const Ps2Vec& to) {
    return host::angle_of(h(to.y) - h(from.y), h(to.x) - h(from.x));
}

float cop_distance(const Ps2Vec& a, const Ps2Vec& b) {
    return cop_length(h(b.x) - h(a.x), h(b.y) - h(a.y), h(b.z) - h(a.z));
}

// Out of view (or no view data): true.
bool cop_outside_view(const ServicesContext& ctx, const MobyRecord& m) {
    if (ctx.view == nullptr) return true;
    const Ps2Float scale = f(1.0f / 1024.0f);
    // The bounds, radius included, are scaled by 1/1024 before the test against the view.
    const Ps2Vec sphere{formats::ps2_mul(m.bounds.x, scale), formats::ps2_mul(m.bounds.y, scale),
                        formats::ps2_mul(m.bounds.z, scale), formats::ps2_mul(m.bounds.w, scale)};
    // The draw distance is the signed reading of spawn_mark, which the start state sets to 170.
    const float far = static_cast<float>(std::bit_cast<int16_t>(m.spawn_mark));
    return sphere_outside_view(*ctx.view, f(far), sphere);
}

// Whether this tick's hit brings the copter down; the damage slot is
// cleared whatever it held.
bool cop_shot_down(ServicesContext& ctx, uint64_t row) {
    // The entry is fetched before the slot is reset to 255; the other way round the hit would be
    // lost. A hit that does not bring the copter down is used up here too.
    const std::optional<uint8_t> entry = damage_current_entry(ctx.table, ctx.game.damage_table, row);
    ctx.table[row].damage_slot = 255;
    if (!entry) return false;
    const DamageRecord& r = at(ctx.game.damage_table.records, *entry);
    return (wrapping_cast<uint32_t>(r.hit_kind) & kCopterKillKinds) != 0 && r.source_kind != kCopterBlastSource;
}

void cop_count_kill(ServicesContext& ctx) {
    GameState& g = ctx.game;
    const int32_t kills =
        strict_add(wrapping_cast<int32_t>(ps2_global_read(g.console_globals, kRererCopterKillWord)), int32_t{1});
    g.console_globals[kRererCopterKillWord] = wrapping_cast<uint32_t>(kills);
    const bool told =
        kRererCopterStoryFlag < g.story_flags.size() && at(g.story_flags, kRererCopterStoryFlag) != 0;
    // Testing for more than four instead of exactly five lets a later kill still tell the story
    // when the flag is not yet set. Once it is set, kills go on being counted without a message.
    if (kills <= kCopterKillsToTell || told) return;
    story_flag_set(ctx, kRererCopterStoryFlag);
    if (ctx.sound != nullptr) ctx.sound->play_sound(1, 0, ctx.seed);
    g.message_seq = strict_add(g.message_seq, int32_t{1});
    g.message_id = kStoryMessage;
    g.message_frames = 0xFFFFFFFFu;
}

void cop_brought_down(ServicesContext& ctx, uint64_t row) {
    // A kill made while the hero is mounted skips the count, but the bolts, the hiding and the
    // explosion follow all the same.
    if (ctx.hero.state != kCopterMountedHero) cop_count_kill(ctx);
    moby_routines(ctx).neighbours->drop_bolts(ctx, row, 31, 74, 2, -1);
    pvar_write_u32(ctx.table, row, copter_pv::kHidden,
                   wrapping_cast<uint32_t>(formats::ps2_scale_frames(ctx.game.frame_time_factor, kCopterHiddenTicks)));
    const Ps2Vec at_point = ctx.table[row].position;
    explode_at(ctx, explosion_records::kLarge, row, at_point, 0);
}

void cop_hide(MobyRecord& m) {
    m.kept_in_grid = 0;
    m.flags = static_cast<uint16_t>((m.flags & kCopterKeptFlags) | kCopterHiddenFlags);
}

void cop_show(ServicesContext& ctx, MobyRecord& m) {
    m.flags = static_cast<uint16_t>((m.flags & kCopterKeptFlags) | kCopterShownFlag);
    // Hiding has overwritten kept_in_grid with 0, so the value is taken again from the class
    // template; without a template it stays 0.
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(kRererCopterClass);
    m.kept_in_grid = tpl ? tpl->kept_in_grid : 0;
}

void cop_hide_or_show(ServicesContext& ctx, uint64_t row, bool outside) {
    MobyRecord& m = ctx.table[row];
    const bool switched = ps2_global_read(ctx.game.console_globals, kRererCopterHideWord) != 0;
    // The switch hides a copter out of view even when no countdown runs.
    const bool hidden_now = switched && outside;
    if (hidden_now) cop_hide(m);
    const uint32_t was = pvar_read_u32(ctx.table, row, copter_pv::kHidden);
    // Counts down without passing below zero: 3 gives 2, 2 gives 1, and both 1 and 0 give 0.
    const uint32_t left = was >= 2 ? was - 1 : 0;
    pvar_write_u32(ctx.table, row, copter_pv::kHidden, left);
    // A copter with no countdown and the hidden bit clear needs no change. One that the switch has
    // just hidden carries the bit and goes on to the next test.
    if (was == 0 && (m.flags & 0x1u) == 0) return;
    // The end of the countdown is not enough to show the copter: while its place is in view it
    // stays hidden, so it does not pop up before the player.
    if (hidden_now || !outside || left != 0) cop_hide(m);
    else cop_show(ctx, m);
}

void cop_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t path = cop_i32(t, row, copter_pv::kPath);
    const PathPoints* points = cop_path(ctx.game, path);
    // The state stays 0 when the path does not exist, so the start is tried again on the next
    // update.
    if (points == nullptr) return;
    pvar_write_u8(t, row, copter_pv::kByte101, 0);
    pvar_write_u32(t, row, copter_pv::kWord104, 0);
    const int32_t count = saturating_cast<int32_t>(static_cast<double>(points->size()));
    flyer_segment_lengths(ctx.game, path, count);
    int32_t start = cop_i32(t, row, copter_pv::kStart);
    // The upper limit is applied before the lower one, so an empty path (count 0) gives -1 and
    // then 0, not a negative index.
    if (start > count - 1) start = count - 1;
    if (start < 0) start = 0;
    MobyRecord& m = t[row];
    m.position = rerer_copter_path_point(ctx.game, path, start);
    pvar_write_u32(t, row, copter_pv::kFrom, wrapping_cast<uint32_t>(start));
    pvar_write_u8(t, row, copter_pv::kByte42, 16);
    pvar_write_u8(t, row, copter_pv::kByte40, 2);
    pvar_write_u8(t, row, copter_pv::kByte44, 44);
    pvar_write_f32(t, row, copter_pv::kWord48, f(1.4f));
    pvar_write_u8(t, row, copter_pv::kByte43, 1);
    m.state = kRererCopterFlying;
    m.spawn_mark = kCopterDrawDistance;
    m.flags = static_cast<uint16_t>(m.flags | kCopterShownFlag);
}

// The index i + d around a path of r points, as a non-negative remainder.
int32_t cop_around(int32_t i, int32_t r, int32_t d) {
    // Adding r keeps a step back from point 0 positive: with 5 points, (0 + 5 - 1) % 5 = 4, and
    // forward from the last, (4 + 5 + 1) % 5 = 0. The 64-bit sum cannot overflow, and r is not 0
    // because the flight returns on an empty path.
    const int64_t v = (int64_t{i} + int64_t{r} + int64_t{d}) % int64_t{r};
    return static_cast<int32_t>(v < 0 ? v + r : v);
}

void cop_fly(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t path = cop_i32(t, row, copter_pv::kPath);
    const PathPoints* points = cop_path(ctx.game, path);
    if (points == nullptr || points->empty()) return;
    const int32_t r = saturating_cast<int32_t>(static_cast<double>(points->size()));
    const int32_t s = cop_i32(t, row, copter_pv::kFrom);
    const int32_t d = static_cast<int8_t>(at(t[row].pvars, copter_pv::kDirection));
    const int32_t p = cop_around(s, r, -d), n = cop_around(s, r, d);
    const Ps2Vec previous = rerer_copter_path_point(ctx.game, path, p);
    const Ps2Vec current = rerer_copter_path_point(ctx.game, path, s < 0 ? 0 : s);
    const Ps2Vec next = rerer_copter_path_point(ctx.game, path, n);

    MobyRecord& m = t[row];
    m.rotation.x = f(rerer_copter_bank(h(m.rotation.x), previous, current, next));

    // Arrival is tested before the step and at the step's own length of 0.5. The new index takes
    // effect on the next update; the rest of this one still aims at the point just reached.
    if (cop_distance(m.position, next) < kCopterReach) {
        pvar_write_u32(t, row, copter_pv::kFrom, wrapping_cast<uint32_t>(n));
        // Reaching the last point puts the copter exactly on point 0. If the two points coincide,
        // the length below is 0 and the guard skips the division.
        if (n + 1 == r) m.position = rerer_copter_path_point(ctx.game, path, 0);
    }

    const float dx = h(next.x) - h(m.position.x), dy = h(next.y) - h(m.position.y), dz = h(next.z) - h(m.position.z);
    const float length = cop_length(dx, dy, dz);
    if (length != 0.0f) {
        // The unit direction first, then the step along it.
        m.position.x = f(h(m.position.x) + dx / length * kCopterStep);
        m.position.y = f(h(m.position.y) + dy / length * kCopterStep);
        m.position.z = f(h(m.position.z) + dz / length * kCopterStep);
    }
    m.position.w = next.w;

    const float heading = h(m.rotation.z);
    // Wrapping the difference makes the turn go the short way: from heading 3.0 to -3.0 the raw
    // difference is -6.0, the wrapped one about 0.283, and the heading moves by about 0.014.
    const float turn = wrap_angle(host::angle_of(dy, dx) - heading);
    m.rotation.z = f(wrap_angle(heading + turn / kCopterTurnShare));
    m.rotation.y = f(kCopterPitch);
}

}  // namespace

Ps2Vec rerer_copter_path_point(const GameState& game, int32_t path, int32_t point) {
    const PathPoints& points = at(game.path_table, static_cast<uint64_t>(path));
    if (point < 0 || static_cast<uint64_t>(point) >= points.size()) return Ps2Vec{};
    return at(points, static_cast<uint64_t>(point));
}

float rerer_copter_bank(float bank, const Ps2Vec& previous, const Ps2Vec& current, const Ps2Vec& next) {
    const float length = cop_distance(previous, current);
    if (length == 0.0f) return bank;
    const float turn = wrap_angle(cop_heading(previous, current) - cop_heading(current, next));
    // The same turn over a shorter leg asks for more bank. A turn of 0.1 over a length of 10 aims
    // at 20 x 0.1 / 10 = 0.2, and a level copter moves 0.2 / 20 = 0.01 toward it.
    const float error = wrap_angle(kCopterBankGain * turn / length - bank);
    return wrap_angle(bank + error / kCopterBankGain);
}

void rerer_copter_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < copter_pv::kBlock) return;
    const bool outside = cop_outside_view(ctx, t[row]);
    // Damage comes before the countdown, so the copter is hidden in the very update in which it is
    // shot down, and that update already takes one tick off the count.
    if (cop_shot_down(ctx, row)) cop_brought_down(ctx, row);
    cop_hide_or_show(ctx, row, outside);
    switch (t[row].state) {
        case 0: cop_start(ctx, row); break;
        case kRererCopterFlying: cop_fly(ctx, row); break;
        default: break;
    }
}

}  // namespace qz::game
