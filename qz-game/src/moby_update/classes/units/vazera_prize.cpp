/*
 * Runs a collectable prize as a five-state machine that vazera_prize_update steps once a tick. The
 * prize settles above the floor, spins and glows until the hero touches it, then marks its item as
 * owned. Any class other than kVazeraPrizeClass is removed straight after that, while
 * kVazeraPrizeClass first plays a camera move and a fade. The state lives in the moby record and
 * the camera progress in its pvars, but the fade level and the timed text belong to the shared
 * game state. The paths that finish a collected prize go through prize_end.
 */
#include "qz-game/src/moby_update/classes/units/vazera_prize.hpp"

#include <array>
#include <cmath>
#include <cstring>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace prize_pv = vazera_prize_pvar;
namespace vazera_prize_st = vazera_prize_state;
using creature_host::finite_or_limit;

constexpr float kPrizePi = 3.1415927f;
// One fifteenth a tick, so a full fade between 0 and 1 takes about fifteen calls. The step is not
// scaled by the frame time factor.
constexpr float kPrizeFadeStep = 0.06666667f;
constexpr uint32_t kPrizeGlowA = 0x4040FFFFu, kPrizeGlowB = 0x1040FFFFu;  // R, G, B, A from the low byte
constexpr uint16_t kPrizeRewardOwn = 262, kPrizeRewardInBody = 6;
constexpr uint32_t kPrizeMoveText = 2015, kPrizeHelpText = 2009, kPrizeHelpSlot = 19;
constexpr uint32_t kPrizeHeroHeld = 114;

float prize_h(Ps2Float v) { return v.to_host(); }
Ps2Float prize_f(float v) { return Ps2Float::from_host(v); }

// Into [-pi, pi): pi taken twice at pi or above (or for NaN), added twice
// below -pi.
float prize_wrap(float a) {
    // At most one full turn is corrected, so the input must lie within a turn of the range: 3.2
    // becomes about -3.083, but 10 becomes about 3.717 and stays outside. The negated test is what
    // sends NaN down this branch.
    if (!(a < kPrizePi)) {
        a -= kPrizePi;
        a -= kPrizePi;
    } else if (a < -kPrizePi) {
        a += kPrizePi;
        a += kPrizePi;
    }
    return a;
}

bool prize_is_large(const MobyRecord& m) { return m.class_id == kVazeraPrizeClass; }

// An item number beyond the table counts as not taken, so such a prize would still appear.
bool prize_taken(const GameState& g, uint32_t item) { return item < g.owned_items.size() && at(g.owned_items, item) != 0; }

int32_t prize_frames(const GameState& g, int32_t n) { return formats::ps2_scale_frames(g.frame_time_factor, n); }

// A new voice line: its serial raised, its id and its frames.
void prize_voice(GameState& g, uint32_t id, int32_t frames) {
    g.timed_text.serial = strict_add(g.timed_text.serial, 1u);
    g.timed_text.text_id = id;
    g.timed_text.frames = wrapping_cast<uint32_t>(frames);
}

// The hero's own place and yaw, non-finite values at the limit of their sign.
void prize_place_hero(ServicesContext& ctx, uint32_t state, bool scene) {
    const Ps2Vec& p = ctx.hero.position;
    const std::array<Ps2Float, 3> at_p{prize_f(finite_or_limit(prize_h(p.x))), prize_f(finite_or_limit(prize_h(p.y))),
                                       prize_f(finite_or_limit(prize_h(p.z)))};
    const Ps2Float yaw = prize_f(finite_or_limit(prize_h(ctx.hero.rotation.z)));
    hero_snapshot_place(ctx, at_p, Ps2Vec{Ps2Float{}, Ps2Float{}, yaw, Ps2Float{}}, state, scene);
}

void prize_end(ServicesContext& ctx, uint64_t row) {
    // The level request goes out while the row still holds the prize. Callers return straight
    // after prize_end, because the row must not be used once the moby is gone.
    level_request_5(ctx);
    despawn_moby(ctx, row);
}

void prize_start(ServicesContext& ctx, uint64_t row) {
    pulse4_init(ctx, row, prize_pv::kPulse, {prize_f(-1.0f), prize_f(-2.25f), prize_f(1.25f), prize_f(2.5f)},
                {prize_f(2.5f), prize_f(3.0f), prize_f(3.0f), prize_f(2.5f)});
    if (prize_taken(ctx.game, vazera_prize_item(ctx.table[row].class_id))) {
        despawn_moby(ctx, row);
        return;
    }
    const Ps2Vec p = ctx.table[row].position;
    const Ps2Float x = formats::ps2_flush_zero(p.x), y = formats::ps2_flush_zero(p.y);
    // The probe starts 0.5 above the placed height, so a prize set slightly into the floor still
    // finds it, and runs down to height 0.01. A miss counts as floor 0, which leaves the prize at
    // 0.2.
    const Ps2Vec from{x, y, formats::ps2_add(p.z, prize_f(0.5f)), Ps2Float{}};
    const Ps2Vec to{x, y, prize_f(0.01f), Ps2Float{}};
    const CollisionResult hit = collision_segment_query(ctx, from, to, 2, 0, 0);
    const float floor = hit.kind == kHitNone ? 0.0f : finite_or_limit(prize_h(hit.point.z));
    MobyRecord& m = ctx.table[row];
    m.rotation.x = prize_f(kPrizePi / 2.0f);
    m.rotation.y = prize_f(kPrizePi);
    m.state = vazera_prize_st::kWaiting;
    m.position.z = prize_f(floor + 0.2f);
}

void prize_wait(ServicesContext& ctx, uint64_t row) {
    const int32_t n = prize_frames(ctx.game, 60);
    {
        MobyRecord& m = ctx.table[row];
        // Half a turn in 60 scaled frames: when n is 60 this adds 3.1415927 / 60, about 0.0524
        // radians or 3 degrees, on each tick.
        m.rotation.z = prize_f(prize_wrap(prize_h(m.rotation.z) + kPrizePi / static_cast<float>(n)));
    }
    const MobyRecord& m = ctx.table[row];
    const float x = prize_h(m.position.x), y = prize_h(m.position.y), z = prize_h(m.position.z);
    pulse_glow_emit(ctx, row, prize_pv::kPulse, {x, y, z + 0.5f}, 1.0f, true, kPrizeGlowA, kPrizeGlowB);
    // The touch is tested on every tenth frame only.
    if (ctx.frame % 10 != 0) return;
    const Ps2Vec& hero = ctx.hero.position;
    const float dx = x - prize_h(hero.x), dy = y - prize_h(hero.y);
    // The touch volume is an upright cylinder of radius 1 reaching 2 up and down from the prize.
    // Both tests are written negated so that a NaN distance counts as no touch.
    if (!(host::sqrt_f32(dx * dx + dy * dy) < 1.0f) || !(std::abs(z - prize_h(hero.z)) < 2.0f)) return;
    const bool large = prize_is_large(m);
    ctx.table[row].state = vazera_prize_st::kCollected;
    moby_clear_active(ctx.table, row);
    level_request_0(ctx, large ? 4 : 2, 0);
}

void prize_collect(ServicesContext& ctx, uint64_t row) {
    GameState& g = ctx.game;
    // Collection waits here, tick after tick, while the flow mode is 2. Nothing has been granted
    // yet, so the steps below run exactly once, when the mode changes.
    if (g.flow_mode == 2) return;
    const uint16_t class_id = ctx.table[row].class_id;
    const bool large = class_id == kVazeraPrizeClass;
    const uint8_t body = hero_body_override(ctx);
    const uint32_t item = vazera_prize_item(class_id);
    const uint32_t voice = vazera_prize_voice_index(ctx.hero, class_id);
    // An entry of -1 means the item has no line, and the current timed text is then left as it is.
    if (voice < g.item_texts.size() && at(g.item_texts, voice) != -1)
        prize_voice(g, wrapping_cast<uint32_t>(at(g.item_texts, voice)), prize_frames(g, 300));
    if (item < g.owned_items.size()) at(g.owned_items, item) = 1;
    // The flag lives on in the progress: the prize is collected once a game.
    g.change_log.push_back({ProgressKind::Acquired, 1, 0, item, 0});
    g.item_events.push_back({body != 0 ? kPrizeRewardInBody : kPrizeRewardOwn, item});
    if (!large) {
        // With a body override in force the line set a moment ago is cut to zero frames. Its
        // serial stays raised.
        if (body != 0) g.timed_text.frames = 0;
        prize_end(ctx, row);
        return;
    }
    // This replaces the item line set above within the same tick, so the serial rises a second
    // time when both are set.
    prize_voice(g, kPrizeMoveText, prize_frames(g, 180));
    flow_close_help(g.help_state);
    help_request(g, kPrizeHelpText, kPrizeHelpSlot);
    // The level starts at full and prize_move brings it down from here.
    g.fade_level = prize_f(1.0f);
    ctx.table[row].state = vazera_prize_st::kCameraMove;
    prize_place_hero(ctx, kPrizeHeroHeld, true);
}

// Packs sixteen bytes: a leading word of 1, then the bit patterns of the three floats. The camera
// position and its angles are both sent in this layout.
std::array<uint8_t, 16> prize_record(float a, float b, float c) {
    std::array<uint8_t, 16> r{};
    const uint32_t words[4] = {1u, prize_f(a).bits, prize_f(b).bits, prize_f(c).bits};
    std::memcpy(r.data(), words, sizeof(words));
    return r;
}

// Places the camera on a straight line for progress e. At 0 it stands at (91.2, 270.21, 64.85), at
// 1 at about (106.98, 273.46, 62.65), while the second angle goes from 0.33 to 0.50 and the third
// from 0.55 to 0.65. The same pose is sent both as a scene request and as packed records.
void prize_camera(ServicesContext& ctx, float e) {
    const float x = 15.780006f * e + 91.2f, y = 3.25f * e + 270.21f, z = -2.199997f * e + 64.85f;
    const float a = prize_wrap(0.0f * e + 0.07f), b = prize_wrap(0.17000002f * e + 0.33f),
                c = prize_wrap(0.099999994f * e + 0.55f);
    SceneRequest cut;
    cut.code = scene_kind::kCameraPoints;
    cut.body = ScenePoints{1, 0, {prize_f(x), prize_f(y), prize_f(z)}, {prize_f(a), prize_f(b), prize_f(c)}, 0};
    ctx.game.scene_requests.push_back(cut);
    scene_request_1(ctx, prize_record(x, y, z), prize_record(a, b, c));
}

void prize_move(ServicesContext& ctx, uint64_t row) {
    // Progress and speed are kept in pvars between ticks, and both have to be written back after
    // the seek or the camera would not advance.
    float e = prize_h(pvar_read_word(ctx.table, row, prize_pv::kMove));
    float speed = prize_h(pvar_read_word(ctx.table, row, prize_pv::kMoveSpeed));
    seek_with_braking(1.0f, 4.166667e-5f, 4.166667e-5f, 0.0025f, e, speed);
    pvar_write_f32(ctx.table, row, prize_pv::kMove, prize_f(e));
    pvar_write_f32(ctx.table, row, prize_pv::kMoveSpeed, prize_f(speed));
    prize_camera(ctx, e);

    GameState& g = ctx.game;
    const HelpState& help = g.help_state;
    // A help text showing or waiting holds the picture dark.
    const bool hold = help.open != 0 || help.reset_word != -1 || e <= 0.2f;
    // While held, the level runs down to 0; once released it climbs to 1, and reaching 1 ends the
    // move. The e <= 0.2 part of the hold matters on the first tick: the level is still 1 then,
    // and without a hold the move would end at once.
    const float f = vazera_prize_fade_step(prize_h(g.fade_level), hold ? 0.0f : 1.0f);
    g.fade_level = prize_f(f);
    // The exact comparison works because vazera_prize_fade_step returns the target itself on its
    // last step.
    if (f != 1.0f) return;
    prize_place_hero(ctx, 0, false);
    if (ctx.sound != nullptr) {
        const Ps2Vec& p = ctx.hero.position;
        ctx.sound->apply_sound_point({p.x, p.y, p.z});
    }
    scene_request_5(ctx, 0);
    ctx.table[row].state = vazera_prize_st::kFadeOut;
}

void prize_fade_out(ServicesContext& ctx, uint64_t row) {
    const float f = vazera_prize_fade_step(prize_h(ctx.game.fade_level), 0.0f);
    ctx.game.fade_level = prize_f(f);
    if (f == 0.0f) prize_end(ctx, row);
}

}  // namespace

uint32_t vazera_prize_item(uint16_t class_id) { return class_id == kVazeraPrizeClass ? 26 : 22; }

// Picks the index into the game's item texts. It is the item number itself, 26 or 22, unless the
// hero's item_other_line entry is set, which selects 63 or 59 instead.
uint32_t vazera_prize_voice_index(const HeroRecord& hero, uint16_t class_id) {
    const uint32_t item = vazera_prize_item(class_id);
    if (at(hero.item_other_line, item) == 0) return item;
    return class_id == kVazeraPrizeClass ? 63 : 59;
}

// Moves one step toward the target without passing it. From 0.05 toward 0 a whole step would give
// about -0.017, so the result is exactly 0, which callers rely on when they compare for equality.
float vazera_prize_fade_step(float level, float target) {
    if (level > target) return level - kPrizeFadeStep > target ? level - kPrizeFadeStep : target;
    if (level < target) return level + kPrizeFadeStep < target ? level + kPrizeFadeStep : target;
    return level;
}

void vazera_prize_update(ServicesContext& ctx, uint64_t row) {
    // The block is extended before the switch because the handlers read and write pvars at fixed
    // offsets inside it.
    pvar_extend(ctx.table, row, prize_pv::kBlock);
    switch (ctx.table[row].state) {
        case vazera_prize_st::kStart: prize_start(ctx, row); break;
        case vazera_prize_st::kWaiting: prize_wait(ctx, row); break;
        case vazera_prize_st::kCollected: prize_collect(ctx, row); break;
        case vazera_prize_st::kCameraMove: prize_move(ctx, row); break;
        case vazera_prize_st::kFadeOut: prize_fade_out(ctx, row); break;
        default: break;
    }
}

}  // namespace qz::game
