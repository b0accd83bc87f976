// The jet bot's senses and jets (see jet_bot.hpp). Plain single precision;
// the exhaust's random ranges and the ground probe's lift are console-exact.
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/particle_requests.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/jet_bot.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"

namespace qz::game {

namespace {

namespace rjs_p = rarovi_jet_bot_pvar;
namespace rjs_s = rarovi_jet_bot_state;
namespace rjs_h = creature_host;

// Either bit makes a record live, and the two are not equal in rank. A record with this bit is
// answered whoever sent it, while one with only the light bit is dropped when it comes from the
// hero.
constexpr uint32_t kRjsTakenBit = 0x80000u;
constexpr uint32_t kRjsLightBit = 0x20000u;
// Records from the 65th on are not looked at, even when they name the bot.
constexpr size_t kRjsScanLimit = 64;
constexpr uint16_t kRjsShownFlag = moby_flag::kCollected;
constexpr uint32_t kRjsJetSound = 7, kRjsJetSoundParameter = 4;
constexpr std::array<uint32_t, 4> kRjsExhaustJoints = {2, 3, 4, 5};
constexpr int kRjsExhaustRounds = 10;
constexpr uint32_t kRjsExhaustWhite = 0x407F7F7Fu;  // bytes 127, 127, 127, 64 from the lowest
constexpr uint32_t kRjsExhaustYellow = 0x400F7F7Fu;  // 127, 127, 15, 64
constexpr uint32_t kRjsExhaustFade = 0x00272727u;    // 39, 39, 39, 0
// Added to the fall speed once for each tick on which gravity runs, so the speed is in units a
// tick. From rest it is about 0.025 after three ticks.
constexpr float kRjsGravity = 0.008333335f;

float rjs_f(const MobyArray& t, uint64_t m, uint64_t at) { return rjs_h::pvar_f32(t, m, at); }
void rjs_set(MobyArray& t, uint64_t m, uint64_t at, float v) { rjs_h::set_pvar_f32(t, m, at, v); }
int32_t rjs_i(const MobyArray& t, uint64_t m, uint64_t at) { return rjs_h::pvar_i32(t, m, at); }
void rjs_set_i(MobyArray& t, uint64_t m, uint64_t at, int32_t v) { pvar_write_u32(t, m, at, std::bit_cast<uint32_t>(v)); }

// Written over a record's target once it is used up. No slot has this number, so the record stops
// matching while the table keeps its length and its indices stay valid.
constexpr uint64_t kRjsConsumed = ~uint64_t{0};

// Whether the record's source is the context's hero: the same moby, or
// neither of them there.
bool rjs_from_hero(const ServicesContext& ctx, const DamageRecord& r) {
    const bool has_source = r.source_kind == 1;
    // With one side missing the answer is yes only when both are. A record without a source
    // therefore counts as the hero's while there is no hero, and as somebody else's while there is
    // one.
    if (!has_source || !ctx.hero_found) return has_source == ctx.hero_found;
    return r.source == ctx.hero_slot;
}

// The hit of the tick: the first live record naming the bot, the hero's
// light records thrown away on the way.
std::optional<size_t> rjs_pick_record(ServicesContext& ctx, uint64_t m) {
    // Gives back an index and not a reference, because the caller needs the table entry again
    // after the reaction has run.
    std::vector<DamageRecord>& records = ctx.game.damage_table.records;
    const size_t n = records.size() < kRjsScanLimit ? records.size() : kRjsScanLimit;
    for (size_t i = 0; i < n; ++i) {
        DamageRecord& r = records[i];
        const uint32_t bits = std::bit_cast<uint32_t>(r.hit_kind);
        if (r.target != m || (bits & (kRjsTakenBit | kRjsLightBit)) == 0) continue;
        // A light record from the hero falls through and is used up, and the scan goes on to the
        // next one. A light record from anyone else is returned like a full hit, and so is a
        // hero's record that carries both bits.
        if ((bits & kRjsTakenBit) != 0 || !rjs_from_hero(ctx, r)) return i;
        r.target = kRjsConsumed;
    }
    return std::nullopt;
}

// Called from the damage step, which starts the flash afterwards. The flash colour is therefore
// only stored here.
void rjs_destroy(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    t[m].flags = static_cast<uint16_t>(t[m].flags & ~kRjsShownFlag);
    // The blast is centred on joint 7 in world space, not on the moby's own position.
    const HostVec4 joint = moby_joint_world(ctx, m, 7);
    explode_at(ctx, kRaroviJetBotBlast, m, rjs_h::words(joint), 0);
    (void)moby_play_sound(ctx, kRaroviJetBotCrySound, 0, m);
    t[m].state = rjs_s::kDestroyed;
    pvar_write_u8(t, m, rjs_p::kFlashColour, 240);
    moby_on_destroyed(ctx, m, 512, -1);
}

void rjs_knock_back(ServicesContext& ctx, uint64_t m, const DamageRecord& rec) {
    MobyArray& t = ctx.table;
    constexpr uint64_t b = rjs_p::kMotion;
    // Marks the hit for the rest of this tick. The sense step clears the mark again before it
    // looks for the next hit.
    rjs_set_i(t, m, rjs_p::kHitThisTick, 1);
    rjs_set(t, m, b + 24, 0.06666667f);
    rjs_set(t, m, b + 28, 0.06666667f);
    pvar_jump_velocity(ctx, m, 4.0f, 1.0f, b);
    rjs_set(t, m, b + 80, 12.0f);
    rjs_set(t, m, b + 84, 16.0f);
    const std::array<float, 4> s = vec4_sanitize_ps2(rec.direction);
    const float angle = creature_angle_of(s[0], s[1]);
    // A marked direction carries strength as well as heading. Its z scales the value at +28 and
    // its length across the ground scales the one at +24. With (0.6, 0.8, 0.5) the length is 1, so
    // +24 stays as it is and +28 is halved. This has to happen before the jump starts from the
    // block.
    if (rec.direction.w.bits == kPlanarPushMarker) {
        rjs_set(t, m, b + 28, rjs_f(t, m, b + 28) * s[2]);
        rjs_set(t, m, b + 24, rjs_f(t, m, b + 24) * host::sqrt_f32(s[0] * s[0] + s[1] * s[1]));
    }
    creature_jump_start(ctx, m, b, angle, 8, 1, 0);
    (void)push_moby_event_ex(ctx, 0, 0, m, static_cast<uint16_t>(kRaroviJetBotCrySound));
    t[m].state = rjs_s::kKnockedBack;
    pvar_write_u8(t, m, rjs_p::kFlashColour, 120);
}

// A record the bot answers: the hit points, the motion block, the outcome.
void rjs_take(ServicesContext& ctx, uint64_t m, const DamageRecord& rec, const HitReaction& r) {
    MobyArray& t = ctx.table;
    // The result may go below zero, since nothing clamps it.
    const float hp = rjs_f(t, m, rjs_p::kHitPoints) - rjs_h::f(r.damage);
    rjs_set(t, m, rjs_p::kHitPoints, hp);
    // These absolute offsets lie inside the motion block at 112, for example 128 is +16 and 144 is
    // +32. They are written for each answered hit, before the outcome is known, so a mere flinch
    // sets them too.
    pvar_write_u32(t, m, 144, 2560);
    rjs_set(t, m, 152, 2.5f);
    rjs_set(t, m, 128, 0.013888891f);
    rjs_set(t, m, 132, 0.0005f);
    pvar_write_u32(t, m, 148, 9);
    pvar_write_u8(t, m, 173, 0);
    uint32_t outcome = r.step;
    // Written as a negation so that a NaN also destroys the bot. With 32 hit points, a damage of
    // 32 leaves 0 and destroys it, while 31 leaves 1 and lets the reaction's step decide.
    if (!(hp > 0.0f)) {
        outcome = 1;
    } else if (t[m].state == rjs_s::kPathFlight || rec.hit_value == kRaroviJetBotFlinchClass) {
        outcome = 9;
    }
    // Steps 1 and 2 destroy the bot even with hit points left, 3 to 8 throw it back, and 9 and 10
    // flinch. Other steps leave state and colour alone and only flash.
    if (outcome == 1 || outcome == 2) {
        rjs_destroy(ctx, m);
    } else if (outcome == 9 || outcome == 10) {
        rjs_set_i(t, m, rjs_p::kHitThisTick, 1);
        pvar_write_u8(t, m, rjs_p::kFlashColour, 250);
    } else if (outcome >= 3 && outcome <= 8) {
        rjs_knock_back(ctx, m, rec);
    }
    // Comes last because the branches above choose the colour: 240 for destruction, 250 for a
    // flinch and 120 for a knock-back.
    creature_flash_start(ctx, m, rjs_p::kFlash);
}

// The shared reaction runs on each tick, with an empty record when nothing hit, and its result is
// then ignored.
void rjs_hit(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const std::optional<size_t> picked = rjs_pick_record(ctx, m);
    HitReaction r;
    if (!picked) {
        DamageRecord none;
        none.source_kind = kNoHitKind;
        creature_hit_react(r, ctx, m, none, rjs_p::kHitPoints, 0, 4);
        return;
    }
    // A copy, so the hit being answered can't change while the reaction, the blast or the events
    // work on the game state.
    const DamageRecord rec = ctx.game.damage_table.records[*picked];
    creature_hit_react(r, ctx, m, rec, rjs_p::kHitPoints, 0, 4);
    // Read after the reaction, so a state changed there is the one tested below.
    const uint8_t state = t[m].state;
    const bool harmless_source =
        rec.source_kind == 1 && rec.source < t.size() && t[rec.source].class_id == kRaroviJetBotHarmlessClass;
    if (state != rjs_s::kGone && state != rjs_s::kDestroyed && r.response != 1 && !harmless_source) {
        rjs_take(ctx, m, rec, r);
    }
    // Used up even when it was ignored, or a hit on a destroyed bot or from the harmless class
    // would be picked again on the next tick and hide the records behind it. The entry is looked
    // up afresh because a reference would dangle if the vector had grown in between.
    ctx.game.damage_table.records[*picked].target = kRjsConsumed;
}

void rjs_find_target(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const bool hidden = t[m].state == rjs_s::kHidden;
    const float range = rjs_f(t, m, hidden ? rjs_p::kHiddenSight : rjs_p::kSight);
    rjs_set(t, m, rjs_p::kSightNow, range);
    const int32_t area = rjs_i(t, m, rjs_p::kGuardArea);
    TargetPick pick;
    // The guard area narrows the search only for a bot out of hiding with an area of 0 or more. A
    // hidden bot searches by range alone.
    creature_find_target(pick, ctx, m, range, {}, (!hidden && area >= 0) ? 1u : 0u, area);
    pvar_write_vec4(t, m, rjs_p::kTarget, pick.position);
    uint32_t link = 0;
    if (pick.found != 0) {
        // Stored one higher so that 0 can mean no link: slot 0 becomes 1. When the search finds
        // nothing the hero is linked instead, though the stored position is still the one the
        // search gave.
        link = wrapping_cast<uint32_t>(pick.index + 1);
    } else if (ctx.hero_found) {
        link = wrapping_cast<uint32_t>(ctx.hero_slot + 1);
    }
    pvar_write_u32(t, m, rjs_p::kTargetLink, link);
    const float gap = rjs_h::gap3(rjs_h::vec(t[m].position), rjs_h::vec(pick.position));
    // The gap is measured to the position from the search, and beyond the range it overrides the
    // search's own mode. With a range of 30, a gap of 31 gives no target although link and
    // position stay filled in. A gap of exactly 30 keeps the mode.
    pvar_write_u32(t, m, rjs_p::kTargetStatus, gap > range ? kNoTarget : pick.mode);
}

bool rjs_voice_plays(ServicesContext& ctx, uint64_t m, int32_t voice) {
    // Without a sound service ownership can't be asked for, so a stored voice other than -1 counts
    // as playing.
    if (ctx.sound == nullptr) return voice != -1;
    return ctx.sound->voice_owned(std::bit_cast<uint32_t>(voice), wrapping_cast<uint32_t>(m));
}

void rjs_jet_sound(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // Lets the burning jets call this each tick without starting the sound over. A new voice is
    // asked for only when the stored one no longer belongs to the bot.
    if (rjs_voice_plays(ctx, m, rjs_i(t, m, rjs_p::kJetVoice))) return;
    const uint32_t voice = moby_play_sound(ctx, kRjsJetSound, kRjsJetSoundParameter, m);
    rjs_set_i(t, m, rjs_p::kJetVoice, ctx.sound == nullptr ? -1 : std::bit_cast<int32_t>(voice));
}

// Forty puffs: ten rounds over the four jet joints, each with its six draws.
void rjs_exhaust(ServicesContext& ctx, uint64_t m) {
    // The joints are worked out once, before the rounds, so the ten puffs of a joint all start
    // from the same place.
    const std::array<HostVec4, 4> at_joint = [&] {
        const std::vector<HostVec4> w = moby_joints_world(ctx, m, kRjsExhaustJoints);
        std::array<HostVec4, 4> out{};
        for (size_t k = 0; k < out.size(); ++k) out[k] = at(w, k);
        return out;
    }();
    const std::array<Ps2Float, 16>& mx = ctx.table[m].matrix;
    uint32_t& seed = ctx.seed;
    const Ps2Float one = rjs_h::w(1.0f);
    const Ps2Float minus_one = rjs_h::w(-1.0f);
    for (int round = 0; round < kRjsExhaustRounds; ++round) {
        for (const HostVec4& p : at_joint) {
            // The six draws stand in separate statements to fix their order. They advance the
            // shared seed, 240 draws for each burning tick, so skipping or swapping one would
            // change the random numbers that come after it.
            const float r1 = ps2_rand_float(seed, minus_one, one).to_host();
            const float r2 = ps2_rand_float(seed, minus_one, one).to_host();
            const float r3 = ps2_rand_float(seed, rjs_h::w(0.8f), rjs_h::w(1.2f)).to_host();
            const uint32_t kind = rand_field15(rand_next(seed));
            const float r5 = ps2_rand_float(seed, rjs_h::w(1.5f), rjs_h::w(3.0f)).to_host();
            const uint32_t life = rand_field15(rand_next(seed));
            // In the bot's own axes a puff drifts up to a third of a unit sideways either way and
            // 0.267 to 0.4 along negative z.
            const std::array<float, 3> local{r1 * 20.0f / 60.0f, r2 * 20.0f / 60.0f, -r3 * 20.0f / 60.0f};
            Type22Request q;
            for (size_t j = 0; j < 3; ++j) {
                // Turns the drift into world space with the first three rows of the matrix. The
                // position row is left out because this is a direction. The brackets fix the order
                // of the additions and with it the rounding.
                const float v = (local[0] * rjs_h::f(mx[j]) + local[1] * rjs_h::f(mx[4 + j])) +
                                local[2] * rjs_h::f(mx[8 + j]);
                q.words[j] = std::bit_cast<uint32_t>(p[j]);
                q.words[4 + j] = std::bit_cast<uint32_t>(v);
            }
            q.words[3] = std::bit_cast<uint32_t>(p[3]);
            q.words[8] = std::bit_cast<uint32_t>(r5 * 210000.0f);
            // An even remainder gives white. 100 is even, so only the parity of the draw matters:
            // 157 leaves 57, which is odd and gives yellow.
            const bool white = (kind % 100) % 2 == 0;
            q.words[9] = white ? kRjsExhaustWhite : kRjsExhaustYellow;
            q.words[10] = kRjsExhaustFade;
            // White puffs last 20 to 30 frames before scaling, yellow ones 10 to 15. A draw of 25
            // gives 23 for white and 11 for yellow.
            const int32_t frames = white ? static_cast<int32_t>(life % 11 + 20) : static_cast<int32_t>(life % 6 + 10);
            q.words[11] = std::bit_cast<uint32_t>(rjs_h::scaled_frames(ctx, frames));
            (void)spawn_particle_type22(ctx, q);
        }
    }
}

void rjs_gravity(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const float fall = rjs_f(t, m, rjs_p::kFallSpeed) + kRjsGravity;
    const rjs_h::Vec4 p = rjs_h::vec(t[m].position);
    const float z = p[2] - fall;
    // The probe starts above the height after the fall, 2 here plus its own lift, so ground passed
    // within this tick is still found below the start.
    const float ground = rarovi_jet_bot_ground_below(ctx, {p[0], p[1], z + 2.0f});
    // From height 10 with a speed of 0.1, the speed grows to about 0.108 and the new height is
    // about 9.892. Ground at 9.95 lies above that, so the bot stands at 9.95 with its speed
    // cleared. Finding no ground counts as height 0, which stops the fall there.
    if (ground > z) {
        t[m].position.z = rjs_h::w(ground);
        rjs_set(t, m, rjs_p::kFallSpeed, 0.0f);
    } else {
        t[m].position.z = rjs_h::w(z);
        rjs_set(t, m, rjs_p::kFallSpeed, fall);
    }
}

}  // namespace

float rarovi_jet_bot_ground_below(ServicesContext& ctx, const std::array<float, 3>& point) {
    const Ps2Float x = rjs_h::w(point[0]), y = rjs_h::w(point[1]);
    const Ps2Vec from{x, y, formats::ps2_add(rjs_h::w(point[2]), rjs_h::w(0.5f)), Ps2Float{}};
    // The lower end is a fixed world height and not a distance below the point, so ground lower
    // than 0.01 is not found.
    const Ps2Vec to{x, y, rjs_h::w(0.01f), Ps2Float{}};
    const CollisionResult hit = collision_segment_query(ctx, from, to, 2, 0, 0);
    if (hit.kind == kHitNone) return 0.0f;
    return rjs_h::finite_or_limit(rjs_h::f(hit.point.z));
}

void rarovi_jet_bot_stop_jet_sound(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const int32_t voice = rjs_i(t, slot, rjs_p::kJetVoice);
    // The voice is released only while it still belongs to this slot, otherwise a sound that
    // another moby now plays on it could be cut off.
    if (voice != -1 && ctx.sound != nullptr &&
        ctx.sound->voice_owned(std::bit_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot))) {
        ctx.sound->release_voice(std::bit_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot));
    }
    // Forgotten in each case, so calling this again on later ticks does nothing more.
    rjs_set_i(t, slot, rjs_p::kJetVoice, -1);
}

void rarovi_jet_bot_sense(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(t[slot].class_id);
    const float base = tpl ? rjs_h::f(tpl->scale) : 0.0f;
    // Must come before the hit, which may set the mark again.
    rjs_set_i(t, slot, rjs_p::kHitThisTick, 0);
    rjs_hit(ctx, slot);
    t[slot].damage_slot = 255;
    creature_flash_tick(ctx, slot, rjs_p::kFlash);
    // Computed from the class template and not from the present scale, so repeating it each tick
    // doesn't make the bot grow.
    t[slot].scale = rjs_h::w(1.5f * base);
    pvar_write_u32(t, slot, rjs_p::kTargetStatus, 0);
    // Runs after the hit so that it sees the new state. A hidden bot that is knocked back this
    // tick already searches with its ordinary sight range.
    rjs_find_target(ctx, slot);
}

void rarovi_jet_bot_jets(ServicesContext& ctx, uint64_t slot, bool on) {
    if (on) {
        rjs_jet_sound(ctx, slot);
        rjs_exhaust(ctx, slot);
        // Leaves before gravity and the shove, so burning jets hold the bot's height.
        return;
    }
    rarovi_jet_bot_stop_jet_sound(ctx, slot);
    const uint8_t state = ctx.table[slot].state;
    if (state == rjs_s::kSetup || state == rjs_s::kHidden || state == rjs_s::kGone) return;
    rjs_gravity(ctx, slot);
    // Taken after gravity, so the shove is centred on where the bot stands now.
    const Ps2Vec centre = ctx.table[slot].position;
    (void)collision_query_objects_ctx(ctx, rjs_h::w(2.5f), rjs_h::w(50.0f), 1.0f, slot, centre, 0x10000, 0, 1, 0);
}

}  // namespace qz::game
