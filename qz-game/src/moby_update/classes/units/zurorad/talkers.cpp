/*
 * Runs three talking characters as small state machines, one update call per tick for one table
 * row. An update starts with shared steps that grow the row's variable block, close a finished
 * conversation and scale the head, then switches on the row's state and ends with the head and
 * body tracking. The conversation lives in an interaction block inside the row's variables: the
 * interaction step moves it on, and the states read its outcome and entry fields to choose what
 * follows. A constant record per character holds the offsets, distances and tracking gains, so the
 * helpers are shared. A path that removes the row returns at once, before the tracking could touch
 * it.
 */
#include "qz-game/src/moby_update/classes/units/zurorad/talkers.hpp"

#include <array>
#include <span>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/cinematic/cinematic.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/look_at.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/interact/conversation_end.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace ztp = zurorad_talker_pvar;

constexpr float kZuroradTalkerPi = 3.1415927f;
// A respawn group of 255 means the character has no group, so no group request is sent for it.
constexpr uint8_t kZuroradTalkerNoGroup = 255;

// What sets the three apart: the block, the head scaling, the ground band
// (range 0: none), the spot's distance and the head-and-body record.
struct ZuroradTalkerKind {
    // Offset of the interaction block within the row's variables; the conversation fields are
    // found by adding their own offsets to it.
    uint64_t block = 0;
    // Length the row's variables are grown to each tick. It has to cover the tracking blocks as
    // well as the interaction block.
    uint64_t size = 0;
    // Classes whose heads are scaled. The first head_count entries are used, so the 0 that fills
    // the second place is never passed on.
    std::array<uint16_t, 2> head_classes{};
    size_t head_count = 1;
    float head_scale = 0.0f;
    float band_range = 0.0f;
    uint8_t shadow = 0;
    // Distance in front of the character at which the hero is placed for the conversation.
    float spot = 0.0f;
    LookConfig look;
};

// Builds the tracking record from what differs between the characters. The yaw gains for head and
// body add up to 1 in the three uses below (0.6 + 0.4, 0.5 + 0.5, 0.7 + 0.3), so a change to one
// needs a matching change to the other to keep that sum.
constexpr LookConfig zurorad_talker_look(uint64_t body, uint64_t glance, uint64_t watch, uint64_t glance_timer,
                                         float yaw, float body_yaw, float gain, uint8_t gate_a) {
    LookConfig c;
    // The head block lies 128 bytes before the body block in both layouts: 96 for 224 and 128 for
    // 256.
    c.head_block = body == 224 ? 96 : 128;
    c.head_joint = 0;
    c.body_block = body;
    c.body_joint = 1;
    c.glance_point = glance;
    c.watch_timer = watch;
    c.glance_timer = glance_timer;
    c.eye_height = 1.0f;
    c.head_pitch_gain = 1.0f;
    c.head_yaw_gain = yaw;
    c.body_yaw_gain = body_yaw;
    c.watch_gain = gain;
    c.gate_seq_a = gate_a;
    c.gate_seq_b = 255;
    c.seq_gate = 1;
    c.short_timers = 0;
    return c;
}

constexpr ZuroradTalkerKind kZuroradTalker1130{ztp::kBlock1130, ztp::kSize1130, {kZuroradTalker1130Class, 0}, 1,
                                               2.75f, 24.0f, 19, 2.2f,
                                               zurorad_talker_look(224, 352, 392, 396, 0.6f, 0.4f, 0.04f, 0)};
constexpr ZuroradTalkerKind kZuroradTalker1144{ztp::kBlock1144, ztp::kSize1144, {kZuroradTalker1144Class, 0}, 1,
                                               2.75f, 30.0f, 24, 2.2f,
                                               zurorad_talker_look(256, 384, 404, 408, 0.5f, 0.5f, 0.04f, 1)};
// A band range of 0 turns the ground band off, so the shadow value of 0 is not written. Heads of
// class 774 are scaled together with this character's own.
constexpr ZuroradTalkerKind kZuroradTalker1283{ztp::kBlock1283, ztp::kSize1283, {kZuroradTalker1283Class, 774}, 2,
                                               2.3f, 0.0f, 0, 2.7f,
                                               zurorad_talker_look(224, 352, 372, 376, 0.7f, 0.3f, 0.03f, 0)};

Ps2Float zurorad_talker_w(float v) { return Ps2Float::from_host(v); }

int32_t zurorad_talker_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

// Read as raw bits and taken as signed, so that a stored -1 stays negative for the index tests of
// the callers.
int32_t zurorad_talker_i32(const ServicesContext& ctx, uint64_t row, uint64_t offset) {
    return wrapping_cast<int32_t>(pvar_read_u32(ctx.table, row, offset));
}

// The outcome is a signed 16-bit field: a stored 0xFFFF reads as -1 and matches none of the
// outcomes tested here.
int16_t zurorad_talker_outcome(const ServicesContext& ctx, uint64_t row, uint64_t block) {
    return wrapping_cast<int16_t>(pvar_read_u16(ctx.table, row, block + ztp::kOutcome));
}

// Brings an angle into -pi up to, but not including, pi. It takes off or adds one turn at most, so
// the input must be less than a turn outside that range. For example 6.0 becomes about -0.283, and
// pi itself becomes -pi.
float zurorad_talker_wrap(float a) {
    if (!(a < kZuroradTalkerPi)) {
        // The turn is taken off as two halves, each rounded to single precision, which can differ
        // in the last bit from subtracting two pi at once.
        a -= kZuroradTalkerPi;
        a -= kZuroradTalkerPi;
    } else if (a < -kZuroradTalkerPi) {
        a += kZuroradTalkerPi;
        a += kZuroradTalkerPi;
    }
    return a;
}

// The steps every tick starts with.
void zurorad_talker_begin(ServicesContext& ctx, uint64_t row, const ZuroradTalkerKind& k) {
    // Comes first because the calls after it work on offsets inside the variables.
    pvar_extend(ctx.table, row, k.size);
    conversation_end(ctx, row, k.block);
    scene_big_head_manip(ctx, std::span<const uint16_t>(k.head_classes.data(), k.head_count), 0,
                         zurorad_talker_w(k.head_scale));
    MobyRecord& m = ctx.table[row];
    // The remaining steps are for characters with a band that are marked always active; the others
    // are finished here.
    if (k.band_range <= 0.0f || m.always_active == 0) return;
    const float dx = ctx.view_position.x.to_host() - m.position.x.to_host();
    const float dy = ctx.view_position.y.to_host() - m.position.y.to_host();
    const float dz = ctx.view_position.z.to_host() - m.position.z.to_host();
    // The distance is to the camera, not the hero, and includes height. Written as a negated test,
    // it also leaves when the distance is not a number.
    if (!(host::sqrt_f32(dx * dx + dy * dy + dz * dz) < k.band_range)) return;
    moby_ground_band(ctx, row);
    ctx.table[row].shadow_byte = k.shadow;
}

// True when the character's group is done: it is removed.
bool zurorad_talker_removed(ServicesContext& ctx, uint64_t row) {
    // When this returns true the row has been given up, so the caller must return without using it
    // again.
    if (!level_request_pending(ctx, ctx.table[row].respawn_group)) return false;
    despawn_moby(ctx, row);
    return true;
}

// A cinematic number beyond the end of the table counts as not seen.
bool zurorad_talker_seen(const GameState& g, uint64_t cinematic) {
    return cinematic < g.cinematic_seen.size() && at(g.cinematic_seen, cinematic) != 0;
}

void zurorad_talker_group_done(ServicesContext& ctx, uint64_t row) {
    const uint8_t group = ctx.table[row].respawn_group;
    if (group != kZuroradTalkerNoGroup) level_request_2(ctx, group);
}

// At the end of its sequence it picks sequence 1 or 2; a pick of the one it
// plays draws no second time.
void zurorad_talker_idle_pick(ServicesContext& ctx, uint64_t row) {
    // Bit 2 of the advance flags marks the end of the sequence; until then no random number is
    // drawn.
    if ((ctx.table[row].anim.advance_flags & 2) == 0) return;
    const uint32_t first = (rand_next(ctx.seed) >> 16 & 1u) + 1;
    if (first == ctx.table[row].anim.target_sequence) return;
    // The second draw is independent of the first and may land on the playing sequence again. With
    // sequence 1 playing, half the ends keep it after one draw, a quarter start 2 and a quarter
    // ask for 1 anew. The number of draws matters because the seed is shared through the context.
    const uint8_t next = static_cast<uint8_t>((rand_next(ctx.seed) >> 16 & 1u) + 1);
    moby_play_anim(ctx, row, next, 0, zurorad_talker_frames(ctx, 20));
}

// The hero's place in the conversation: d ahead of the character, facing it.
void zurorad_talker_spot(ServicesContext& ctx, uint64_t row, float d) {
    const MobyRecord& m = ctx.table[row];
    const float h = m.rotation.z.to_host();
    InteractionSpot& spot = ctx.game.interaction_spot;
    spot.flag = 1;
    spot.position = {zurorad_talker_w(m.position.x.to_host() + host::cos_f32(h) * d),
                     zurorad_talker_w(m.position.y.to_host() + host::sin_f32(h) * d), m.position.z};
    spot.heading = zurorad_talker_w(zurorad_talker_wrap(h + kZuroradTalkerPi));
}

// At level matrix n (none: it stays): its translation and its angles.
void zurorad_talker_place(ServicesContext& ctx, uint64_t row, int32_t n) {
    // A negative number, an absent level record or an unknown cuboid leaves the character where it
    // is. The fourth lanes of position and rotation are kept in any case.
    const GameState& g = ctx.game;
    if (n < 0 || g.shared_level_record == nullptr) return;
    const formats::LevelShape* box = formats::level_shape(g.shared_level_record->shapes, formats::ShapeKind::Cuboid, n);
    if (box == nullptr) return;
    const std::array<float, 3> c = formats::shape_centre(*box);
    const std::array<float, 3> r = formats::shape_euler(*box);
    MobyRecord& m = ctx.table[row];
    m.position = {zurorad_talker_w(c[0]), zurorad_talker_w(c[1]), zurorad_talker_w(c[2]), m.position.w};
    m.rotation = {zurorad_talker_w(r[0]), zurorad_talker_w(r[1]), zurorad_talker_w(r[2]), m.rotation.w};
}

void zurorad_talker_radius(ServicesContext& ctx, uint64_t row, uint64_t block, float r) {
    pvar_write_f32(ctx.table, row, block + ztp::kRadius, zurorad_talker_w(r));
}

// Works out the tracking rate and damping first, then turns the joints with them. The states that
// stay in place reach this too, so the character keeps looking while it waits.
void zurorad_talker_end(ServicesContext& ctx, uint64_t row, const ZuroradTalkerKind& k) {
    const auto [rate, damping] = look_at_hero_step(ctx, row, k.look);
    look_joints_update(ctx, row, k.look, rate, damping);
}

// The hero's place (non-finite values at the limit of their sign) and yaw
// become the restart point.
void zurorad_talker_commit_hero(ServicesContext& ctx) {
    using creature_host::finite_or_limit;
    const Ps2Vec& p = ctx.hero.position;
    RestartPoint point;
    point.position = {zurorad_talker_w(finite_or_limit(p.x.to_host())), zurorad_talker_w(finite_or_limit(p.y.to_host())),
                      zurorad_talker_w(finite_or_limit(p.z.to_host()))};
    // Only the yaw is taken over; the other two angles are zero, so the restart pose is level.
    point.rotation = {Ps2Float{}, Ps2Float{}, zurorad_talker_w(finite_or_limit(ctx.hero.rotation.z.to_host()))};
    checkpoint_commit(ctx, point);
}

}  // namespace

// State 0 sets up, 1 waits for the first conversation, 2 idles until a later one starts and 3
// waits for that one to end. Level byte 44 remembers the first conversation, so a later setup goes
// straight to state 2 at the second place.
void talker_1130_update(ServicesContext& ctx, uint64_t row) {
    const ZuroradTalkerKind& k = kZuroradTalker1130;
    zurorad_talker_begin(ctx, row, k);
    GameState& g = ctx.game;
    switch (ctx.table[row].state) {
        case 0: {
            ctx.table[row].activation_distance = 255;
            moby_play_anim_if_new(ctx, row, 1, 0, zurorad_talker_frames(ctx, 10));
            // Both conditions are needed: cinematic 10 has been seen and the group's request is
            // pending. The first is tested first because the second call removes the row.
            if (zurorad_talker_seen(g, 10) && zurorad_talker_removed(ctx, row)) return;
            zurorad_talker_radius(ctx, row, k.block, 3.0f);
            // Byte 44 exists from a table size of 45 on; a shorter table counts as not set.
            if (g.level_bytes.size() > 44 && at(g.level_bytes, 44) != 0) {
                zurorad_talker_place(ctx, row, zurorad_talker_i32(ctx, row, ztp::kPlace1130));
                ctx.table[row].state = 2;
            } else {
                ctx.table[row].state = 1;
            }
            (void)interact_script_fetch(ctx, row, k.block);
            break;
        }
        case 1:
            // The move happens as the conversation starts. It leads to state 2 and not 3, so an
            // outcome is acted on only after a start seen in state 2.
            if (moby_interact_step(ctx, row, k.block).started) {
                zurorad_talker_place(ctx, row, zurorad_talker_i32(ctx, row, ztp::kPlace1130));
                ctx.table[row].state = 2;
                set_level_byte(ctx, 44, 1);
            }
            break;
        case 2:
            zurorad_talker_idle_pick(ctx, row);
            if (moby_interact_step(ctx, row, k.block).started) {
                ctx.table[row].state = 3;
                zurorad_talker_spot(ctx, row, k.spot);
            }
            break;
        case 3: {
            // Waits while the flow mode is 2 or this row still holds the conversation. Leaving the
            // switch this way still runs the tracking.
            if (g.flow_mode == 2 || conversation_held_by(g, row)) break;
            // Marked before the outcome is looked at, so a conversation that ends with another
            // outcome leaves the mark as well.
            at(ctx.table[row].pvars, k.block + ztp::kFinalMark) = 1;
            if (zurorad_talker_outcome(ctx, row, k.block) != 3) {
                ctx.table[row].state = 2;
                break;
            }
            play_cinematic(ctx, 10);
            g.message_seq = strict_add(g.message_seq, 1);
            g.message_id = 8008;
            g.message_frames = wrapping_cast<uint32_t>(zurorad_talker_frames(ctx, 1180));
            // Reads the group from the row, so it has to come before the row is removed below.
            zurorad_talker_group_done(ctx, row);
            zurorad_talker_commit_hero(ctx);
            level_request_5(ctx);
            despawn_moby(ctx, row);
            return;
        }
        default: break;
    }
    zurorad_talker_end(ctx, row, k);
}

// State 0 sets up, 1 waits for the hero to come near and 2 holds the conversation. Unlike in the
// other two, the outcome is read in the state that also steps the interaction.
void talker_1144_update(ServicesContext& ctx, uint64_t row) {
    const ZuroradTalkerKind& k = kZuroradTalker1144;
    zurorad_talker_begin(ctx, row, k);
    GameState& g = ctx.game;
    switch (ctx.table[row].state) {
        case 0:
            moby_play_anim_if_new(ctx, row, 1, 0, zurorad_talker_frames(ctx, 20));
            if (zurorad_talker_seen(g, 9) && zurorad_talker_removed(ctx, row)) return;
            zurorad_talker_radius(ctx, row, k.block, 4.0f);
            ctx.table[row].state = 1;
            // A negative script number means there is nothing to fetch.
            if (zurorad_talker_i32(ctx, row, k.block + ztp::kScript) >= 0)
                (void)interact_script_fetch(ctx, row, k.block);
            break;
        case 1: {
            const MobyRecord& m = ctx.table[row];
            const float dx = ctx.hero.position.x.to_host() - m.position.x.to_host();
            const float dy = ctx.hero.position.y.to_host() - m.position.y.to_host();
            // Height is left out: a hero 3 and 4 units away along the two axes is at distance 5
            // and counts, however far above he is.
            if (host::sqrt_f32(dx * dx + dy * dy) < 8.0f) {
                zurorad_talker_group_done(ctx, row);
                ctx.table[row].state = 2;
            }
            break;
        }
        case 2: {
            zurorad_talker_idle_pick(ctx, row);
            if (ctx.hero.collision_hit_kind == 0) {
                // While the entry field is 0, the hero must have been still for more than 30
                // scaled frames before the interaction is stepped. Once the field is set, movement
                // no longer holds it back.
                const bool settling = ctx.hero.still_frames <= zurorad_talker_frames(ctx, 30) &&
                                      pvar_read_u16(ctx.table, row, k.block + ztp::kEntry) == 0;
                if (!settling) {
                    (void)moby_interact_step(ctx, row, k.block);
                    zurorad_talker_spot(ctx, row, k.spot);
                }
            }
            // Outside the test of the hero's hit kind, so an outcome already recorded is acted on
            // even in a tick that skips the interaction.
            if (zurorad_talker_outcome(ctx, row, k.block) == 4) {
                play_cinematic(ctx, 9);
                level_request_5(ctx);
                despawn_moby(ctx, row);
                return;
            }
            break;
        }
        default: break;
    }
    zurorad_talker_end(ctx, row, k);
}

// State 0 sets up, 1 runs the conversation and 5 hands over the item and leaves. Removal at setup
// depends on the group's request alone, with no cinematic to check.
void talker_1283_update(ServicesContext& ctx, uint64_t row) {
    const ZuroradTalkerKind& k = kZuroradTalker1283;
    zurorad_talker_begin(ctx, row, k);
    MobyArray& t = ctx.table;
    switch (t[row].state) {
        case 0:
            t[row].activation_distance = 255;
            if (zurorad_talker_removed(ctx, row)) return;
            t[row].state = 1;
            (void)interact_script_fetch(ctx, row, k.block);
            break;
        case 1: {
            if (moby_interact_step(ctx, row, k.block).started) zurorad_talker_spot(ctx, row, k.spot);
            if (pvar_read_u16(t, row, k.block + ztp::kEntry) == 2) {
                (void)checkpoint_commit_at_cuboid(ctx, zurorad_talker_i32(ctx, row, ztp::kCommit1283));
                // The outcome test below still runs in this tick and can replace the 2 with 5.
                t[row].state = 2;
                const int32_t wake = zurorad_talker_i32(ctx, row, ztp::kWake1283);
                // The stored number is a plain table index; a negative one or one past the end
                // wakes nobody.
                if (wake >= 0 && static_cast<uint64_t>(wake) < t.size()) {
                    t[static_cast<uint64_t>(wake)].scene_state = 1;
                    hero_snapshot_set_slot0(ctx, 50, 1);
                }
            }
            const int16_t outcome = zurorad_talker_outcome(ctx, row, k.block);
            if (outcome == 3) {
                level_request_10(ctx, 1);
                // The hand-over waits for the next tick, when state 5 is run.
                t[row].state = 5;
            } else if (outcome == 4) {
                HeroOverride o;
                o.kind = flow_override::kNoHealth;
                (void)hero_snapshot_add_override(hero_snapshot_refresh(ctx), o);
                // Overwrites the outcome with -1, so that the override is added once and not again
                // on each tick spent in this state.
                pvar_write_u16(t, row, k.block + ztp::kOutcome, 0xFFFFu);
            }
            break;
        }
        case 5:
            zurorad_talker_group_done(ctx, row);
            // Item 27's message (its second one once the hero has had it) and
            // the item itself.
            grant_item(ctx, 27, 1);
            level_request_5(ctx);
            despawn_moby(ctx, row);
            return;
        default: break;
    }
    zurorad_talker_end(ctx, row, k);
}

}  // namespace qz::game
