/*
 * Runs three characters that talk with the hero: one leads into a cinematic, one hands over an
 * item and one moves him between two fixed places and counts his flips. Each update grows the
 * character's block and takes up the end of a conversation, then runs a small state machine that
 * steps the interaction and acts on the number of the entry finished last. The joints turn towards
 * the hero after that. The first two characters are removed once their outcome is given, and their
 * updates return at once. The third is also driven by its scene byte, and shares its flip count
 * through a global word that swells and sways two of its joints, on its doubles in a scene too.
 */
#include "qz-game/src/moby_update/classes/units/rorive/talkers.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/cinematic/cinematic.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/idle_rules.hpp"
#include "qz-game/src/moby_update/creature/look_at.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/interact/conversation_end.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace rtp = rorive_talker_pvar;
using formats::Ps2Float;
using formats::Ps2Vec;

constexpr float kRoriveTalkerPi = 3.1415927f;
// Both the index of the seen flag tested at start-up and the cinematic that is played.
constexpr uint8_t kRoriveTalkerCinematic = 7;
// The index tested in the owned items and the item granted.
constexpr uint32_t kRoriveTalkerGift = 23;
constexpr uint16_t kRoriveTalkerNoEntry = 0xFFFF;

constexpr std::array<uint16_t, 1> kRoriveTalker919Heads = {kRoriveCinematicTalkerClass};
constexpr std::array<uint16_t, 1> kRoriveTalker925Heads = {kRoriveGiftTalkerClass};
constexpr std::array<uint16_t, 1> kRoriveTalker918Heads = {kRoriveWarpTalkerClass};

// The head (joint 0) and body (joint 1) records at 0x40 and 0xc0, looking
// only while the next sequence is one of two, with 32-bit countdowns.
constexpr LookConfig rorive_talker_look_record(uint64_t wander, uint64_t look_countdown, uint64_t wander_countdown,
                                        float head_yaw, float body_yaw, float rate, uint8_t seq_b) {
    LookConfig c;
    c.head_block = 0x40;
    c.head_joint = 0;
    c.body_block = 0xc0;
    c.body_joint = 1;
    c.glance_point = wander;
    c.watch_timer = look_countdown;
    c.glance_timer = wander_countdown;
    c.eye_height = 1.0f;
    c.head_pitch_gain = 1.0f;
    c.head_yaw_gain = head_yaw;
    c.body_yaw_gain = body_yaw;
    c.watch_gain = rate;
    c.gate_seq_a = 0;
    c.gate_seq_b = seq_b;
    c.seq_gate = 1;
    c.short_timers = 0;
    return c;
}

// In each of the three records the head and body yaw gains add up to 1, so the two joints share
// the turn: half each here, 0.6 and 0.4 for the others.
constexpr LookConfig kRoriveTalkerLook919 = rorive_talker_look_record(0x150, 0x148, 0x14c, 0.5f, 0.5f, 0.04f, 255);
constexpr LookConfig kRoriveTalkerLook925 = rorive_talker_look_record(0x140, 0x158, 0x15c, 0.6f, 0.4f, 0.04f, 255);
// Sequence 2 opens the look gate beside 0, the same pair rorive_talker_idle_918 counts as idle.
constexpr LookConfig kRoriveTalkerLook918 = rorive_talker_look_record(0x250, 0x248, 0x24c, 0.6f, 0.4f, 0.03f, 2);

constexpr uint64_t kRoriveTalkerIdle918 = 0x244;

Ps2Float rorive_talker_w(float v) { return Ps2Float::from_host(v); }

int32_t rorive_talker_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

uint16_t rorive_talker_finished(const ServicesContext& ctx, uint64_t row) {
    return pvar_read_u16(ctx.table, row, rtp::kFinished);
}

// Into [-pi, pi): pi taken twice at pi or above (or for NaN), added twice
// below -pi.
float rorive_talker_wrap(float a) {
    // The test is negated so that NaN lands here as well. A single turn is taken off, which
    // suffices for a heading plus pi: 2 + pi = 5.14 comes back as -1.14.
    if (!(a < kRoriveTalkerPi)) {
        a -= kRoriveTalkerPi;
        a -= kRoriveTalkerPi;
    } else if (a < -kRoriveTalkerPi) {
        a += kRoriveTalkerPi;
        a += kRoriveTalkerPi;
    }
    return a;
}

// The steps every tick starts with: the block grown, the conversation's end
// taken, the scene's big head.
void rorive_talker_begin(ServicesContext& ctx, uint64_t row, uint64_t size, std::span<const uint16_t> heads,
                         float head_scale) {
    // The block must have its full size before the steps below and the state switch use its
    // fields.
    pvar_extend(ctx.table, row, size);
    conversation_end(ctx, row, 0);
    scene_big_head_manip(ctx, heads, 0, rorive_talker_w(head_scale));
}

// The hero's place in the conversation: d ahead of the character, facing it.
void rorive_talker_spot(ServicesContext& ctx, uint64_t row, float d) {
    const MobyRecord& m = ctx.table[row];
    const float h = m.rotation.z.to_host();
    InteractionSpot& spot = ctx.game.interaction_spot;
    spot.flag = 1;
    // A character at (10, 5) with heading 0 and d = 2 puts the hero at (12, 5) with heading -pi,
    // looking back at it. The height is the character's own; the ground at the spot is not tested.
    spot.position = {rorive_talker_w(m.position.x.to_host() + d * host::cos_f32(h)),
                     rorive_talker_w(m.position.y.to_host() + d * host::sin_f32(h)), m.position.z};
    spot.heading = rorive_talker_w(rorive_talker_wrap(h + kRoriveTalkerPi));
}

// Taken from the height at the time of the call, so a caller that drops the character to the
// ground must do that first.
void rorive_talker_band(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    const float z = m.position.z.to_host();
    m.ground_band = {rorive_talker_w(z - 0.2f), rorive_talker_w(z + 0.2f)};
}

// The height of the ground below (x, y) from `from_z` + 0.5 (the console's
// sum) down to 0.01; 0 without a hit, an overflowed height at the limit of
// its sign.
Ps2Float rorive_talker_ground(ServicesContext& ctx, uint64_t row, Ps2Float from_z) {
    const MobyRecord& m = ctx.table[row];
    const Ps2Float x = formats::ps2_flush_zero(m.position.x), y = formats::ps2_flush_zero(m.position.y);
    // From height 12 the segment runs from 12.5 down to 0.01, so ground slightly above the
    // character's feet is still found.
    const Ps2Vec from{x, y, formats::ps2_add(from_z, formats::ps2::kHalf), m.position.w};
    const Ps2Vec to{x, y, rorive_talker_w(0.01f), m.position.w};
    const CollisionResult hit = collision_segment_query(ctx, from, to, 2, 0, 0);
    // Callers store the result as the character's height, so one with no ground beneath it is set
    // at 0.
    if (hit.kind == kHitNone) return Ps2Float{};
    return formats::ps2_to_ieee(hit.point.z);
}

// Works out the turn and applies it in one go. warp_talker_update makes the two calls apart, to
// count flips and move its other joints between them.
void rorive_talker_look(ServicesContext& ctx, uint64_t row, const LookConfig& look) {
    const auto [rate, weight] = look_at_hero_step(ctx, row, look);
    look_joints_update(ctx, row, look, rate, weight);
}

void rorive_talker_message(GameState& g, int32_t text, int32_t frames) {
    // The counter rises even when the same text is asked for again, so a repeat still differs from
    // the request before.
    g.message_seq = strict_add(g.message_seq, 1);
    g.message_id = text;
    g.message_frames = wrapping_cast<uint32_t>(formats::ps2_scale_frames(g.frame_time_factor, frames));
}

// Idle in sequence 0 or 2; the countdown's expiry starts 1; at the end of
// any sequence one draw picks 2 (bit 16 clear) or 0.
TimedAnim rorive_talker_idle_918(ServicesContext& ctx) {
    TimedAnim r;
    r.is_idle = [](uint8_t s) { return s == 0 || s == 2; };
    r.next_idle = [] { return uint8_t{1}; };
    // Keeps a reference to ctx, so the rule must not outlive the call it is built for. The
    // sequence that ended is ignored, and each call takes exactly one draw from the seed.
    r.follow_up = [&ctx](uint8_t) -> std::optional<uint8_t> {
        return (rand_next(ctx.seed) & 0x10000u) == 0 ? uint8_t{2} : uint8_t{0};
    };
    r.countdown_offset = kRoriveTalkerIdle918;
    r.countdown_16 = false;
    return r;
}

// The hero put at the spot with its rotation.
void rorive_talker_warp(ServicesContext& ctx, const std::array<float, 3>& spot, const std::array<float, 3>& turn) {
    hero_snapshot_place(ctx, {rorive_talker_w(spot[0]), rorive_talker_w(spot[1]), rorive_talker_w(spot[2])},
                        Ps2Vec{rorive_talker_w(turn[0]), rorive_talker_w(turn[1]), rorive_talker_w(turn[2]), Ps2Float{}},
                        0, true);
}

// Warp A, then the saved placement pointed at spot B so that a restart
// comes back there.
void rorive_talker_warp_a(ServicesContext& ctx) {
    rorive_talker_warp(ctx, kRoriveWarpSpotA, kRoriveWarpTurnA);
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    s.flag_word = 1;
    const uint32_t x = rorive_talker_w(kRoriveWarpSpotB[0]).bits, y = rorive_talker_w(kRoriveWarpSpotB[1]).bits;
    // Stores the bits of x and then y lowest byte first: 1.0, or 0x3f800000, becomes 00 00 80 3f.
    for (size_t k = 0; k < 4; ++k) {
        s.flag_extra[k] = static_cast<uint8_t>(x >> (8 * k));
        s.flag_extra[4 + k] = static_cast<uint8_t>(y >> (8 * k));
    }
    // Carries on where the bytes stop: z of spot B, a zero, then the second and third angles of
    // its turn.
    s.copied_vector = {rorive_talker_w(kRoriveWarpSpotB[2]), Ps2Float{}, rorive_talker_w(kRoriveWarpTurnB[1]),
                       rorive_talker_w(kRoriveWarpTurnB[2])};
}

void rorive_talker_warp_b(ServicesContext& ctx) { rorive_talker_warp(ctx, kRoriveWarpSpotB, kRoriveWarpTurnB); }

void rorive_talker_music(ServicesContext& ctx, uint32_t id, uint32_t value) {
    // Without a sound service the request is dropped and the warp goes on.
    if (ctx.sound != nullptr) ctx.sound->set_value(id, value);
}

// The count is kept twice: the block's copy is the one counted up and down, the global word is
// what the swelling joints read. Writing both here keeps them equal.
void rorive_talker_publish_flips(ServicesContext& ctx, uint64_t row, int32_t count) {
    pvar_write_u32(ctx.table, row, rtp::kFlips, wrapping_cast<uint32_t>(count));
    ctx.game.console_words_b[kRoriveFlipWord] = wrapping_cast<uint32_t>(count);
}

// The flips the hero does in front of the character (within 15 and 70
// degrees of its heading): a side or back flip at its 15th frame counts one
// up to 20; crouching past 20 scaled frames counts one down every tenth frame.
void rorive_talker_count_flips(ServicesContext& ctx, uint64_t row) {
    const MobyRecord& m = ctx.table[row];
    const float dx = ctx.hero.position.x.to_host() - m.position.x.to_host();
    const float dy = ctx.hero.position.y.to_host() - m.position.y.to_host();
    // Distance is measured on the ground plane only. The negated test also turns away NaN.
    if (!(host::sqrt_f32(dx * dx + dy * dy) < 15.0f)) return;
    const float toward = dx == 0.0f && dy == 0.0f ? 0.0f : host::atan2_f32(dy, dx);
    // The remainder keeps the sign of the difference, so it is made positive and then folded to
    // the short way round. A bearing of 3 against a heading of -3 gives 6, folded to 0.28 or about
    // 16 degrees, which counts as in front.
    float e = host::fmod_f32(toward - m.rotation.z.to_host(), 2.0f * kRoriveTalkerPi);
    if (e < 0.0f) e = -e;
    if (e > kRoriveTalkerPi) e = 2.0f * kRoriveTalkerPi - e;
    if (!(e <= 1.2217305f)) return;
    const int32_t count = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, row, rtp::kFlips));
    // Testing for exactly one frame makes a flip count once, though its state lasts longer.
    if (ctx.hero.state == 11 && ctx.hero.state_frames == 15)
        rorive_talker_publish_flips(ctx, row, std::min(count + 1, kRoriveFlipLimit));
    // The beat of ten follows the global frame number and is not scaled, unlike the 20 before it.
    // A full count of 20 takes about 200 frames of crouching to run down.
    if (ctx.hero.state == 4 && ctx.hero.state_frames > rorive_talker_frames(ctx, 20) && ctx.frame % 10 == 0) {
        const int32_t now = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, row, rtp::kFlips));
        rorive_talker_publish_flips(ctx, row, std::max(now - 1, 0));
    }
}

// Entry 0 of this character's script asks for message 13 until interaction
// values 16 and 17 are both set (the tables copied before the write).
void rorive_talker_first_message(ServicesContext& ctx, uint64_t row) {
    const std::vector<int32_t>& values = ctx.game.interaction_values;
    // A list too short to hold value 17 counts as not yet set, so the message is still asked for.
    if (values.size() > 17 && at(values, 16) != 0 && at(values, 17) != 0) return;
    const int32_t slot = interact_slot_of(ctx, row);
    const TalkTables& shared = *ctx.game.level_tables;
    if (slot < 0 || static_cast<size_t>(slot) >= shared.node_lists.size() ||
        at(shared.node_lists, static_cast<size_t>(slot)).empty())
        return;
    // The tables are held by shared pointer, so the change is made in a copy that then replaces
    // them; another holder of the old pointer sees no change. The reference named shared must not
    // be used after the swap.
    auto copy = std::make_shared<TalkTables>(shared);
    at(at(copy->node_lists, static_cast<size_t>(slot)), 0).start_message = 13;
    ctx.game.level_tables = std::move(copy);
}

// The class-918 actors of the scene playing, in list order.
std::vector<uint64_t> rorive_talker_scene_actors(const ServicesContext& ctx) {
    std::vector<uint64_t> rows;
    if (!ctx.game.pending_scene) return rows;
    for (const SceneActor& a : ctx.game.pending_scene->actors) {
        // Actors without a moby, or with a row past the table, are passed over before the table is
        // read.
        if (!a.moby || *a.moby >= ctx.table.size()) continue;
        if (ctx.table[*a.moby].class_id == kRoriveWarpTalkerClass) rows.push_back(*a.moby);
    }
    return rows;
}

// Returns false and leaves value untouched when no count was ever published, so callers start it
// at 0.
bool rorive_talker_flip_word(const GameState& g, uint32_t& value) {
    const auto it = g.console_words_b.find(kRoriveFlipWord);
    if (it == g.console_words_b.end()) return false;
    value = it->second;
    return true;
}

void rorive_talker_warp_state(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    GameState& g = ctx.game;
    switch (t[row].state) {
        case 0: {
            // Started only when another sequence is playing, so an idle already running is not
            // restarted.
            if (t[row].anim.current_sequence != 0) moby_play_anim(ctx, row, 0, 0, rorive_talker_frames(ctx, 20));
            t[row].position.z = rorive_talker_ground(ctx, row, t[row].position.z);
            // Must precede the script fetch below, so that the fetch finds the tables with the
            // first message already changed.
            rorive_talker_first_message(ctx, row);
            t[row].state = 1;
            (void)interact_script_fetch(ctx, row, 0);
            rorive_talker_band(ctx, row);
            break;
        }
        case 1: {
            // The rest of this case still runs on the tick a conversation starts; the wait in
            // state 3 begins on the next.
            if (moby_interact_step(ctx, row, 0).started) {
                rorive_talker_spot(ctx, row, 2.0f);
                t[row].state = 3;
            }
            // Moving the entry from 3 to 2 makes this warp happen once and leaves 3 as the
            // finished entry. The scene byte is cleared too, so none of the tests below sends the
            // hero elsewhere in the same tick.
            if (pvar_read_u16(t, row, rtp::kEntry) == 3) {
                warp_talker_set_entry(ctx, row, 2);
                t[row].scene_state = 0;
                rorive_talker_warp_a(ctx);
                rorive_talker_music(ctx, 2, 6);
            }
            // Each scene value is cleared where it is handled, so it acts once and at most one of
            // these three branches runs in a tick.
            if (t[row].scene_state == 1) {
                rorive_talker_warp_b(ctx);
                rorive_talker_music(ctx, 0, 8);
                // Level byte 0 is set when entry 4 has been finished, so that entry is brought up
                // only until then.
                if (g.level_bytes.empty() || at(g.level_bytes, 0) == 0) warp_talker_set_entry(ctx, row, 4);
                pvar_write_u8(t, row, rtp::kNoFacing, 1);
                t[row].scene_state = 0;
            }
            // Like value 1 it leads to spot B, but the script entry and the facing flag stay as
            // they are.
            if (t[row].scene_state == 2) {
                rorive_talker_music(ctx, 0, 8);
                rorive_talker_warp_b(ctx);
                t[row].scene_state = 0;
            }
            if (t[row].scene_state == 3) {
                t[row].scene_state = 0;
                rorive_talker_warp_a(ctx);
            }
            creature_timed_anim(ctx, row, rorive_talker_idle_918(ctx));
            break;
        }
        case 3:
            // Waits until the flow has left mode 2 and this character no longer holds the
            // conversation; only then is the finished entry looked at.
            if (g.flow_mode == 2 || conversation_held_by(g, row)) break;
            t[row].state = 1;
            if (rorive_talker_finished(ctx, row) == 4) {
                set_level_byte(ctx, 0, 1);
                rorive_talker_message(g, 5013, 300);
                level_request_5(ctx);
            }
            break;
        default:
            // In any state besides 0, 1 and 3, a nonzero scene byte of whatever value leads to
            // spot B.
            if (t[row].scene_state != 0) {
                rorive_talker_warp_b(ctx);
                t[row].scene_state = 0;
            }
            break;
    }
}

}  // namespace

void cinematic_talker_update(ServicesContext& ctx, uint64_t row) {
    rorive_talker_begin(ctx, row, rtp::kSize919, kRoriveTalker919Heads, 2.3f);
    MobyArray& t = ctx.table;
    const GameState& g = ctx.game;
    switch (t[row].state) {
        case 0:
            // A list too short for the index counts as not seen. Returning right after the removal
            // keeps the look step off a row that has been given up.
            if (g.cinematic_seen.size() > kRoriveTalkerCinematic && at(g.cinematic_seen, kRoriveTalkerCinematic) != 0) {
                despawn_moby(ctx, row);
                return;
            }
            t[row].state = 1;
            (void)interact_script_fetch(ctx, row, 0);
            // Written after the script fetch, so 3.7 stands whatever the fetch leaves in the
            // field.
            pvar_write_f32(t, row, rtp::kRadius, rorive_talker_w(3.7f));
            rorive_talker_band(ctx, row);
            break;
        case 1:
            if (moby_interact_step(ctx, row, 0).started) rorive_talker_spot(ctx, row, 2.5f);
            // Entry 5 is the one that leads into the cinematic; ending on another entry leaves the
            // character idling and ready to talk.
            if (rorive_talker_finished(ctx, row) == 5) {
                play_cinematic(ctx, kRoriveTalkerCinematic);
                level_request_5(ctx);
                despawn_moby(ctx, row);
                return;
            }
            creature_timed_anim(ctx, row, idle_rule_two_variations_u32(ctx));
            break;
        default: break;
    }
    rorive_talker_look(ctx, row, kRoriveTalkerLook919);
}

void gift_talker_update(ServicesContext& ctx, uint64_t row) {
    rorive_talker_begin(ctx, row, rtp::kSize925, kRoriveTalker925Heads, 2.75f);
    MobyArray& t = ctx.table;
    GameState& g = ctx.game;
    // The band and shadow are refreshed only within 40 units of the camera, not the hero, with
    // height counted in. Farther off they keep their last values.
    if (t[row].always_active != 0) {
        const float dx = ctx.view_position.x.to_host() - t[row].position.x.to_host();
        const float dy = ctx.view_position.y.to_host() - t[row].position.y.to_host();
        const float dz = ctx.view_position.z.to_host() - t[row].position.z.to_host();
        if (host::sqrt_f32(dx * dx + dy * dy + dz * dz) < 40.0f) {
            moby_ground_band(ctx, row);
            t[row].shadow_byte = 32;
        }
    }
    switch (t[row].state) {
        case 0: {
            // Checked only at start-up: a hero who already owns the item finds nobody here.
            if (g.owned_items.size() > kRoriveTalkerGift && at(g.owned_items, kRoriveTalkerGift) != 0) {
                despawn_moby(ctx, row);
                return;
            }
            // The ground search adds another half unit, so a character placed at height 10 is
            // tested from 11 downwards.
            const Ps2Float raised = rorive_talker_w(t[row].position.z.to_host() + 0.5f);
            t[row].position.z = raised;
            t[row].position.z = rorive_talker_ground(ctx, row, raised);
            t[row].state = 1;
            (void)interact_script_fetch(ctx, row, 0);
            break;
        }
        case 1: {
            if (moby_interact_step(ctx, row, 0).started) rorive_talker_spot(ctx, row, 2.0f);
            const uint16_t finished = rorive_talker_finished(ctx, row);
            // Either ending gives the item. The character goes in the same tick, so it cannot be
            // given twice by this row.
            if (finished == 3 || finished == 4) {
                grant_item(ctx, kRoriveTalkerGift, 1);
                rorive_talker_message(g, 5014, 180);
                level_request_5(ctx);
                despawn_moby(ctx, row);
                return;
            }
            creature_timed_anim(ctx, row, idle_rule_one_variation_u32(ctx));
            break;
        }
        default: break;
    }
    rorive_talker_look(ctx, row, kRoriveTalkerLook925);
}

void warp_talker_update(ServicesContext& ctx, uint64_t row) {
    rorive_talker_begin(ctx, row, rtp::kSize918, kRoriveTalker918Heads, 2.75f);
    GameState& g = ctx.game;
    uint32_t flips = 0;
    // During a scene the doubles are moved instead of the character, and only when flips have been
    // counted. All of them use the joint records in this character's block.
    if (g.flow_mode == 2 && rorive_talker_flip_word(g, flips) && flips != 0 && g.pending_scene) {
        for (uint64_t actor : rorive_talker_scene_actors(ctx)) warp_talker_bob_joints(ctx, row, actor);
    }
    rorive_talker_warp_state(ctx, row);
    // This step runs in flow mode 2 as well; only applying its result to the joints is skipped
    // there.
    const auto [rate, weight] = look_at_hero_step(ctx, row, kRoriveTalkerLook918);
    // Comes before the joints are moved, so a flip counted now already shows in their size this
    // tick.
    rorive_talker_count_flips(ctx, row);
    if (g.flow_mode == 2) return;
    warp_talker_bob_joints(ctx, row, row);
    look_joints_update(ctx, row, kRoriveTalkerLook918, rate, weight);
}

void warp_talker_set_entry(ServicesContext& ctx, uint64_t row, uint16_t entry) {
    MobyArray& t = ctx.table;
    // The outgoing entry must be read before it is replaced: going from 3 to 2 leaves 3 as
    // finished and 2 as current.
    pvar_write_u16(t, row, rtp::kFinished, pvar_read_u16(t, row, rtp::kEntry));
    pvar_write_u32(t, row, rtp::kEntryFrame, wrapping_cast<uint32_t>(ctx.frame));
    pvar_write_u16(t, row, rtp::kEntry, entry);
}

void warp_talker_bob_joints(ServicesContext& ctx, uint64_t owner, uint64_t target) {
    MobyArray& t = ctx.table;
    uint32_t word = 0;
    const bool swell = rorive_talker_flip_word(ctx.game, word) && word != 0;
    float s = 0.0f, sway = 0.0f;
    if (swell) {
        // Each flip adds 0.15: 10 flips give 2.5 and 18 reach the cap of 3.7, so the last two of
        // 20 add nothing.
        s = 1.0f + 0.15f * static_cast<float>(wrapping_cast<int32_t>(word));
        if (!(s < 3.7f)) s = 3.7f;
        // Half a sine wave over 128 frames, so the sway rises from 0 to 35 degrees at frame 64 and
        // falls back without going negative.
        const float phase = static_cast<float>(ctx.frame % 128) / 128.0f * kRoriveTalkerPi;
        sway = host::sin_f32(phase) * 0.61086524f;
    }
    const Ps2Float rate = rorive_talker_w(0.05f), weight = rorive_talker_w(0.3f);
    // The owner's block grows in two steps, each ahead of the first write to the record it makes
    // room for. Scale and sway are written only while flips are counted, but both joint updates
    // run either way.
    pvar_extend(t, owner, 448);
    if (swell) {
        pvar_write_f32(t, owner, rtp::kBobScaleA, rorive_talker_w(s));
        pvar_write_f32(t, owner, rtp::kBobSwayA, rorive_talker_w(sway));
    }
    joint_manip_update(ctx, target, owner, rtp::kBobA, 2, rate, weight);
    pvar_extend(t, owner, 576);
    if (swell) {
        pvar_write_f32(t, owner, rtp::kBobScaleB, rorive_talker_w(s));
        pvar_write_f32(t, owner, rtp::kBobSwayB, rorive_talker_w(sway));
    }
    joint_manip_update(ctx, target, owner, rtp::kBobB, 3, rate, weight);
}

}  // namespace qz::game
