// The tower of level 13 and its hit box (see tower.hpp).
#include "qz-game/src/moby_update/classes/units/zidedi/tower.hpp"

#include <array>
#include <optional>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace ztw_pv = zidedi_tower_pvar;
namespace ztb_pv = zidedi_tower_hit_box_pvar;
namespace ztw_h = creature_host;

// Runs a tower that can be shot down, together with a separate hit box moby that takes hits for
// it. Placing the tower spawns the box, which passes its damage records on to the tower's row; the
// standing tower then judges each hit by the height of its attacker and loses health or dies.
// Death starts the collapse animation, whose stages set off blasts until the tower marks its table
// entry and despawns. The box watches the tower's row and class and removes itself once the tower
// is gone. The hum's voice and the collapse stage are kept on the tower between ticks.
constexpr uint8_t kTowerFlashHurt = 250, kTowerFlashKill = 120;
constexpr uint8_t kTowerCollapseSequence = 1;
constexpr uint32_t kTowerTableSize = 16;
constexpr float kTowerHitBoxRise = 1.1f;
constexpr float kTowerHitBoxScale = 2.7f;
constexpr float kTowerSparkleRise = 0.5f;
constexpr float kTowerHumDistance = 8.7f;
// Indexed by the collapse stage in scene_state; stage i sets off its blast at joint i + 1.
constexpr std::array<float, 3> kTowerStageFrames{8.5f, 17.0f, 17.0f};
constexpr int kTowerFinalBlasts = 5;
// The attacker of a planar push or a plain hit that is the hero.
constexpr int32_t kTowerHeroSource = 71;
// The hero's kept point is read while his mode word holds 71 and his link
// word names something.
constexpr uint32_t kTowerHeroKeptMode = 71;
constexpr int64_t kTowerHeroNoLink = -2;

// The staged blast and the kill blast differ only in their twelfth value, -1 here and 1 there.
constexpr ExplosionRecord kTowerStagedBlast{0.0f, 0.0f, 4.0f, 2.0f, 0.0f, 1.0f, 20.0f, 10, 3, 16, 1, -1, 1};
constexpr ExplosionRecord kTowerKillBlast{0.0f, 0.0f, 4.0f, 2.0f, 0.0f, 1.0f, 20.0f, 10, 3, 16, 1, 1, 1};

using ztw_h::f;
using ztw_h::w;

Ps2Vec tower_words(const HostVec4& v) { return {w(v[0]), w(v[1]), w(v[2]), w(v[3])}; }

int32_t tower_scaled(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

// The tower's entry of the destroyed-tower table; an index past it has none.
void tower_mark(ServicesContext& ctx, uint64_t row, uint32_t value) {
    const uint32_t entry = pvar_read_u32(ctx.table, row, ztw_pv::kTableEntry);
    if (entry < kTowerTableSize) at(ctx.game.destroyed_towers, entry) = value;
}

void tower_place(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // This field counts the collapse stages later, so it has to start at 0.
    t[row].scene_state = 0;
    t[row].state = 1;
    // The mark is compared as a signed value, so 0xFFFF counts as -1 and changes nothing. A mark
    // of 200 raises a distance of 64 to 200.
    if (int32_t{wrapping_cast<int16_t>(t[row].spawn_mark)} > int32_t{t[row].activation_distance})
        t[row].activation_distance = static_cast<uint8_t>(t[row].spawn_mark & 0xFFu);
    // -1 means no voice yet, which makes the first standing tick start the hum.
    pvar_write_u32(t, row, ztw_pv::kVoice, wrapping_cast<uint32_t>(-1));
    const GameState& g = ctx.game;
    // A tower whose spawn id is in the destroyed set for this level goes before the hit box is
    // spawned, so no box is left behind. The table entry is marked first because its index is read
    // from the tower's block.
    if (!g.destroyed_ids.empty() && key_set_find(g, wrapping_cast<int32_t>(g.current_level), t[row].spawn_id) != 0) {
        tower_mark(ctx, row, 1);
        despawn_moby(ctx, row);
        return;
    }
    HostVec4 point = moby_joint_world(ctx, row, 0);
    point[2] += kTowerHitBoxRise;
    const SlotSpawn box = spawn_moby(ctx, kZidediTowerHitBoxClass);
    // When no slot is free the tower still stands, only without a box to pass hits on.
    if (box.taken) {
        const uint64_t b = box.slot;
        pvar_extend(t, b, ztb_pv::kBlock);
        const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(kZidediTowerHitBoxClass);
        // The box is 2.7 times its class's template scale, or 0 when the class has no template.
        t[b].scale = w(kTowerHitBoxScale * (tpl ? f(tpl->scale) : 0.0f));
        t[b].activation_distance = 255;
        t[b].always_active = 1;
        t[b].spawn_mark = 255;
        t[b].state = 0;
        t[b].position = tower_words(point);
        // Stored plus one, so a zeroed field names no tower. The class goes along with it so the
        // box can notice when another class has taken over the row.
        pvar_write_u32(t, b, ztb_pv::kTowerRow, wrapping_cast<uint32_t>(row + 1));
        pvar_write_u32(t, b, ztb_pv::kTowerClass, t[row].class_id);
        // Comes after the position and scale are set, so the refresh works from the final values.
        moby_refresh_grid(ctx.game, t, ctx.classes, b);
    }
    t[row].flags = static_cast<uint16_t>(t[row].flags & ~moby_flag::kCollected);
}

// Uses the sound service without a test, so callers must check first that there is one.
void tower_hum_follow(ServicesContext& ctx, int32_t voice) {
    ctx.sound->follow_position(wrapping_cast<uint32_t>(voice), {w(0.0f), w(0.0f), w(kTowerHumDistance)});
}

// Starts the hum once and keeps its voice in the block. If the event gives back -1 the field still
// reads as no voice, and the next tick tries again.
void tower_hum(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    int32_t voice = wrapping_cast<int32_t>(pvar_read_u32(t, row, ztw_pv::kVoice));
    if (voice == -1) {
        voice = push_moby_event(ctx, 0, 4, row);
        pvar_write_u32(t, row, ztw_pv::kVoice, wrapping_cast<uint32_t>(voice));
        if (voice >= 0 && ctx.sound != nullptr) tower_hum_follow(ctx, voice);
    } else if (ctx.sound != nullptr &&
               !ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(row))) {
        tower_hum_follow(ctx, voice);
    }
}

// Spawns a particle above joint 0 in about one tick of nine, and only while the tower is marked
// always active.
void tower_sparkle(ServicesContext& ctx, uint64_t row) {
    if (ctx.table[row].always_active == 0) return;
    if (rand_field15(rand_next(ctx.seed)) % 9 != 0) return;
    // These three draws, then the size, then the life come from the shared seed in this order.
    // Adding, dropping or swapping one changes every later random result.
    const uint32_t s1 = rand_next(ctx.seed), s2 = rand_next(ctx.seed), s3 = rand_next(ctx.seed);
    HostVec4 point = moby_joint_world(ctx, row, 0);
    point[2] += kTowerSparkleRise;
    const Ps2Float size = ps2_rand_float(ctx.seed, w(900000.0f), w(1800000.0f));
    const uint32_t life = rand_next(ctx.seed) & 0x7FFFFFFFu;
    // The remainder runs from 0 to 39, so a particle lives 40 to 79 frames before scaling.
    const int32_t frames = tower_scaled(ctx, static_cast<int32_t>(life % 40u) + 40);
    // Each channel stays within 0 to 63. A first draw of 0 gives 48, the second channel has bit 5
    // flipped, and the third never has bit 4 set.
    const std::array<uint32_t, 3> colour{wrapping_sub(s1, 12304u) & 63u, (s2 & 63u) ^ 32u, s3 & 47u};
    spawn_particle_type05(ctx, size, w(0.0f), tower_words(point), colour, frames);
}

// The height of the hit's attacker: the source moby's for a hit of kind 1,
// the hero's when the hit is his; none for any other.
std::optional<float> tower_attacker_height(const ServicesContext& ctx, const HitReaction& r) {
    const DamageRecord& rec = r.record;
    if (rec.source_kind == 1) {
        // A hit without a known attacker height does no damage, since the standing tower asks for
        // a height before it takes health.
        if (rec.source >= ctx.table.size()) return std::nullopt;
        return f(ctx.table[rec.source].position.z);
    }
    if (r.source_id != kTowerHeroSource) return std::nullopt;
    const HeroRecord& hero = ctx.hero;
    if (hero.alt_kind == kTowerHeroKeptMode && hero.alt_link != kTowerHeroNoLink) return f(hero.alt_point.z);
    return f(hero.position.z);
}

// Turns the standing tower into a collapsing one: it empties the health, reports the destruction,
// sets off the flash and the blast, starts the animation and ends the hum.
void tower_dies(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_write_f32(t, row, ztw_pv::kHealth, w(0.0f));
    t[row].flags = static_cast<uint16_t>(t[row].flags & ~moby_flag::kCollected);
    moby_on_destroyed(ctx, row, 0, -1);
    pvar_write_u8(t, row, ztw_pv::kFlashStrength, kTowerFlashKill);
    creature_flash_start(ctx, row, ztw_pv::kFlash);
    explode_at(ctx, kTowerKillBlast, row, tower_words(moby_joint_world(ctx, row, 0)), 0);
    if (t[row].anim.target_sequence != kTowerCollapseSequence) moby_play_anim(ctx, row, kTowerCollapseSequence, 0, 0);
    // The hum has to end here, because the collapse state never looks at the voice again.
    const int32_t voice = wrapping_cast<int32_t>(pvar_read_u32(t, row, ztw_pv::kVoice));
    if (voice != -1 && ctx.sound != nullptr)
        ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(row));
    pvar_write_u32(t, row, ztw_pv::kVoice, wrapping_cast<uint32_t>(-1));
    t[row].state = 2;
}

void tower_stand(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Written in every standing tick, so the entry reads 0 until the collapse sets it to 1.
    tower_mark(ctx, row, 0);
    tower_hum(ctx, row);
    tower_sparkle(ctx, row);
    const DamageRecord hit = creature_hit_record(ctx, row);
    HitReaction r;
    creature_hit_react(r, ctx, row, hit, ztw_pv::kHitBlock, 0, 4);
    // Empties the health before the test below, so even a hit of strength 0 kills, provided it
    // also passes the height test.
    if (r.reaction_code == 1 || r.reaction_code == 2) pvar_write_f32(t, row, ztw_pv::kHealth, w(0.0f));
    if (r.response > 1 && r.record.source_kind != kNoHitKind) {
        const float strength = ztw_h::finite_or_limit(f(r.record.strength));
        const std::optional<float> height = tower_attacker_height(ctx, r);
        // The attacker must be strictly higher than the tower's base plus the limit. Hits from
        // lower down are used up without effect.
        if (height && *height > f(t[row].position.z) + kZidediTowerHitHeight) {
            const float health = f(pvar_read_word(t, row, ztw_pv::kHealth));
            // Strength equal to the health kills: with 10 health, a hit of 4 leaves 6 and a hit of
            // 10 brings the tower down.
            if (strength >= health) {
                tower_dies(ctx, row);
            } else {
                pvar_write_f32(t, row, ztw_pv::kHealth, w(health - strength));
                pvar_write_u8(t, row, ztw_pv::kFlashStrength, kTowerFlashHurt);
                pvar_write_u16(t, row, ztw_pv::kHitTimer, wrapping_cast<uint16_t>(tower_scaled(ctx, 60)));
                creature_flash_start(ctx, row, ztw_pv::kFlash);
            }
        }
    }
    // Released for refused hits as well, so one record is judged only once.
    t[row].damage_slot = 255;
    creature_flash_tick(ctx, row, ztw_pv::kFlash);
}

void tower_collapse(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint8_t i = t[row].scene_state;
    // At most one stage fires in a call. After the third the index is 3, the size test fails and
    // the table is not read again.
    if (i < kTowerStageFrames.size() && anim_frame_reached(ctx, row, at(kTowerStageFrames, i))) {
        explode_at(ctx, kTowerStagedBlast, row, tower_words(moby_joint_world(ctx, row, uint32_t{i} + 1)), 0);
        t[row].scene_state = static_cast<uint8_t>(i + 1);
    }
    // The final blasts and the removal wait for this animation flag; until then only the staged
    // blasts above can happen.
    if ((t[row].anim.advance_flags & 2u) == 0) return;
    const Ps2Vec e = t[row].position;
    explode_at(ctx, kTowerStagedBlast, row, e, 0);
    const HostVec4 g = moby_joint_world(ctx, row, 3);
    const float ex = f(e.x), ey = f(e.y), ez = f(e.z);
    for (int k = 0; k < kTowerFinalBlasts; ++k) {
        // The factor places each blast on the line from the base through joint 3: 0 is the base, 1
        // the joint, and larger values lie beyond it. With the base at height 10 and the joint at
        // 14, a factor of 2 gives 18.
        const float s = f(ps2_rand_float(ctx.seed, w(0.0f), w(3.0f)));
        const Ps2Vec at_point{w(ex + s * (g[0] - ex)), w(ey + s * (g[1] - ey)), w(ez + s * (g[2] - ez)), e.w};
        blast_with_chunks(ctx, row, at_point, true);
    }
    // Must come before the despawn, since the entry's index is read from the tower's own block.
    tower_mark(ctx, row, 1);
    despawn_moby(ctx, row);
}

// Copies the attacker's kind and row unchanged, so the tower judges the height of whoever hit the
// box and not of the box itself.
HitTemplate tower_forwarded(const DamageRecord& r) {
    HitTemplate h;
    h.source_kind = r.source_kind;
    h.source = r.source;
    h.direction = r.direction;
    h.hit_kind = r.hit_kind;
    h.strength = r.strength;
    h.direction_present = r.direction_present;
    h.hit_value = r.hit_value;
    h.byte_a = r.byte_a;
    h.byte_b = r.byte_b;
    return h;
}

}  // namespace

void zidedi_tower_update(ServicesContext& ctx, uint64_t row) {
    if (ctx.table[row].pvars.size() < ztw_pv::kBlock) pvar_extend(ctx.table, row, ztw_pv::kBlock);
    switch (ctx.table[row].state) {
        case 0: tower_place(ctx, row); return;
        case 1: tower_stand(ctx, row); return;
        case 2: tower_collapse(ctx, row); return;
        default: return;
    }
}

void tower_hit_box_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < ztb_pv::kBlock) pvar_extend(t, row, ztb_pv::kBlock);
    // A stored 0 wraps to the largest 64-bit value here and fails the range test below, so a box
    // without a tower removes itself.
    const uint64_t tower = uint64_t{pvar_read_u32(t, row, ztb_pv::kTowerRow)} - 1;
    const bool alive = tower < t.size() && t[tower].class_id == pvar_read_u32(t, row, ztb_pv::kTowerClass) &&
                       !moby_state::is_removed(t[tower].state);
    if (!alive) {
        despawn_moby(ctx, row);
        return;
    }
    if (const std::optional<uint8_t> e = damage_current_entry(t, ctx.game.damage_table, row)) {
        // Taken as a copy, because submitting the forwarded hit works on the same damage table.
        const DamageRecord rec = at(ctx.game.damage_table.records, *e);
        if (rec.hit_kind == 0) {
            t[row].damage_slot = 255;
        } else {
            // Records of source kind 2 are dropped, as are those of hit kind 0 above. The box's
            // slot is released in each case, so a hit reaches the tower at most once.
            if (rec.source_kind != 2) damage_submit(t, ctx.game.damage_table, tower, tower_forwarded(rec));
            t[row].damage_slot = 255;
        }
    }
}

}  // namespace qz::game
