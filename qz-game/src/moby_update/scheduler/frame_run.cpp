/*
 * Runs one frame of the mobys: it empties the queues left by the previous frame, decides which
 * mobys update and in what order, steps them, and publishes the results. moby_frame_run is the
 * entry point and its numbered steps depend on their sequence, since requests and commands may
 * change the records that the ordering then reads. Each step of a moby advances its animation and
 * sound, runs its class routine, and refreshes its bounds and grid entry. The functions share
 * state through the services context, above all the moby table, the game state and the random
 * seed.
 */
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"

#include <array>
#include <utility>

#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/dispatch.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/bounds.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/update_codes.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {
namespace {

// Priorities from 224 up wrap round, so 230 shares bucket 6.
constexpr size_t kBuckets = 224;
// Group numbers below 128 are folded into these marks, so group 120 sets mark 8.
constexpr size_t kGroupMarks = 112;

// The orderer's appends: a bucket and a slot, kept in the order made.
struct Appends {
    std::vector<std::pair<uint8_t, uint64_t>> entries;
    // Slots with the collected flag, in the order of the appends and not in bucket order.
    std::vector<uint64_t> flagged;

    void add(const MobyRecord& m, uint64_t slot) {
        if (m.flags & moby_flag::kCollected) flagged.push_back(slot);
        entries.emplace_back(static_cast<uint8_t>(m.priority % kBuckets), slot);
    }
};

}  // namespace

bool moby_is_active(const MobyRecord& m, const Ps2Vec& v) {
    // A distance of 255 means no limit, so it must be caught before it is used as a radius.
    if (m.always_active != 0 || m.activation_distance == 255) return true;
    const Ps2Float dx = m.position.x - v.x, dy = m.position.y - v.y, dz = m.position.z - v.z;
    const Ps2Float d = ps2_int_to_float(m.activation_distance);
    // The squared radius minus the squared offset, compared by sign without a square root. A
    // distance of 10 with offsets 6, 8 and 0 gives 100 - 36 - 64 = 0, which still counts as
    // active.
    const Ps2Float r = ((d * d - dx * dx) - dy * dy) - dz * dz;
    return !r.negative();
}

UpdateOrder moby_update_order(const MobyArray& table, const Ps2Vec& view, const MobyGroupTable& groups) {
    Appends appends;
    appends.entries.reserve(table.size());
    std::array<bool, kGroupMarks> marks{};
    for (uint64_t slot = 0; slot < table.size(); ++slot) {
        const MobyRecord& m = table.records[slot];
        // The first free record ends the scan, so records after it are not considered on their
        // own.
        if (m.state == moby_state::kFree) break;
        if (m.state >= moby_state::kDormant || (m.flags & moby_flag::kNoUpdate)) continue;
        if (!moby_is_active(m, view)) continue;
        // A grouped moby is not appended here. One active member marks the group, and the loop
        // below then brings in its listed members together.
        if (m.group < 128) {
            marks[m.group % kGroupMarks] = true;
            continue;
        }
        appends.add(m, slot);
    }
    for (size_t i = 0; i < kGroupMarks; ++i) {
        if (!marks[i] || i >= groups.groups.size() || !groups.groups[i]) continue;
        for (uint16_t entry : *groups.groups[i]) {
            // The top bit of an entry is not part of the slot: 0x8005 names slot 5.
            const uint64_t slot = entry & 0x7fffu;
            if (slot >= table.size()) continue;
            const MobyRecord& m = table.records[slot];
            // Members are tested for state alone; the distance and no-update tests above do not
            // apply to them.
            if (m.state >= moby_state::kDormant) continue;
            appends.add(m, slot);
        }
    }
    // Buckets 0 .. 223 one after the other, each in the order of its appends.
    std::array<uint32_t, kBuckets + 1> start{};
    // A stable counting sort. Counts go one place up, so that after the running sum start[b] is
    // the first index of bucket b. Appends to buckets 2, 0, 2 give starts 0, 1, 1: the second
    // append goes to index 0, the others to 1 and 2 in their old order.
    for (const auto& e : appends.entries) ++start[e.first + 1];
    for (size_t b = 0; b < kBuckets; ++b) start[b + 1] += start[b];
    UpdateOrder out;
    out.order.resize(appends.entries.size());
    for (const auto& e : appends.entries) out.order[start[e.first]++] = e.second;
    out.flagged = std::move(appends.flagged);
    return out;
}

namespace {

MobyEvent event_of(const ServicesContext& ctx, const MobyRecord& m, uint64_t slot, int32_t sound, uint32_t kind) {
    MobyEvent e;
    e.slot = slot;
    e.frame = ctx.frame;
    e.sound = sound;
    e.kind = kind;
    e.position = {m.position.x, m.position.y, m.position.z};
    e.class_id = m.class_id;
    e.class_id_again = m.class_id;
    return e;
}

}  // namespace

// Starts the looping sound when no voice is held, otherwise checks the held voice. The value 255
// stands for no voice and for no sound.
void moby_loop_sound(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    if (m.looping_voice == 255) {
        if (m.looping_sound == 255) return;
        const MobyEvent e = event_of(ctx, m, slot, wrapping_cast<int8_t>(m.looping_sound), 4);
        // The event is recorded even when there is no sound service to play it.
        ctx.game.moby_events.push_back(e);
        uint8_t voice = 255;
        if (ctx.sound != nullptr) {
            const int32_t played = ctx.sound->play_event(e, ctx.seed);
            // A negative result leaves the voice at 255, so a later call tries again.
            if (played >= 0) voice = wrapping_cast<uint8_t>(played);
        }
        ctx.table[slot].looping_voice = voice;
        return;
    }
    if (ctx.sound != nullptr) {
        const VoiceQuery q = ctx.sound->query_voice(m.looping_voice);
        // The voice may have ended or passed to another owner, so all three must match for it to
        // be kept.
        if (q.active && q.owner == slot && q.sound == m.looping_sound) return;
        ctx.sound->release_voice(m.looping_voice, wrapping_cast<uint32_t>(slot));
    }
    // A changed sound is not started here; a later call finds 255 and starts it.
    ctx.table[slot].looping_voice = 255;
}

void moby_anim_advance(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    const formats::MobyBindPose* cls = ctx.classes.class_data(m.class_id);
    if (cls == nullptr) return;
    // Must be a copy, because anim_advance changes the record's state in place and the trigger
    // test needs both sides of the step.
    const formats::MobyAnimState before = m.anim;
    formats::anim_advance(m.anim, *cls);
    const formats::MobyAnimState& after = m.anim;
    // The step that completes a change of sequence ends here, with neither a trigger test nor loop
    // upkeep.
    if (before.current_sequence != before.target_sequence && after.current_sequence == after.target_sequence) return;
    const formats::TriggerCrossing crossed = formats::anim_trigger_crossed(before, after, *cls);
    if (crossed.crossed) {
        // The low 16 bits are read as signed, so 0xffff becomes -1.
        const int32_t sound = wrapping_cast<int16_t>(crossed.trigger & 0xffffu);
        const MobyEvent e = event_of(ctx, m, slot, sound, 0);
        ctx.game.moby_events.push_back(e);
        if (ctx.sound != nullptr) ctx.sound->play_event(e, ctx.seed);
        return;
    }
    if (m.looping_voice == 255) {
        if (m.looping_sound == 255) return;
        // Starting a loop is tried on one frame in four, staggered by slot: slot 5 tries when
        // frame & 3 is 1. A held voice is checked without this wait.
        if (((ctx.frame ^ slot) & 3) != 0) return;
    }
    moby_loop_sound(ctx, slot);
}

void moby_update_step(ServicesContext& ctx, uint64_t slot) {
    // The order was fixed before the updates began, so an earlier moby's routine may have made
    // this one dormant since.
    if (ctx.table[slot].state >= moby_state::kDormant) return;
    // Read before the routine runs, so the bounds below use this class even if the routine changes
    // the record's class.
    const uint16_t class_id = ctx.table[slot].class_id;
    if ((ctx.table[slot].flags & moby_flag::kNoAnimAdvance) == 0) moby_anim_advance(ctx, slot);
    if (ctx.table[slot].has_update == 1) {
        const uint32_t address = ctx.table[slot].routine_address;
        const UpdateCode code = update_code_for_address(address);
        // A routine address without an update code goes to the unported runner when there is one;
        // otherwise the moby gets no class update this frame.
        if (code == kNoUpdateCode) {
            if (ctx.unported != nullptr)
                ctx.unported->run(address, slot, ctx.table, ctx.seed, ctx.view_position, ctx.frame, ctx.particles);
        } else {
            moby_update_dispatch_with(*moby_routines(ctx).dispatch, code, ctx, slot);
        }
    }
    MobyRecord& m = ctx.table[slot];
    // Tested after the routine, so a routine that sets the flag already prevents this frame's
    // refresh.
    if (m.flags & moby_flag::kNoRefresh) return;
    moby_update_bounds(m, ctx.classes.class_data(class_id));
    moby_grid_upkeep(ctx.game, m, slot);
}

void talk_markers_apply(ServicesContext& ctx, const FrameRequest& r) {
    const TalkSlot &a = r.talk_slots[0], &b = r.talk_slots[1], &c = r.talk_slots[2];
    const int32_t n = r.speaker_count;
    const TalkSlot *listener = nullptr, *first = nullptr, *second = nullptr;
    if (r.talk_mode == 0) {
        listener = &a, first = &b, second = &c;
    } else if (r.talk_mode == 2) {
        listener = &c, first = &b, second = &a;
    } else {
        listener = &b;
        // With no speakers the left side decides and no random number is drawn, which leaves the
        // seed untouched.
        const bool a_first = n < 1 || rand_bit16(rand_next(ctx.seed));
        first = a_first ? &a : &c;
        second = a_first ? &c : &a;
    }
    auto present = [](const TalkSlot* s) { return s->tag == 1; };
    // A slot can be present and still name no record of the table, so writes need this stricter
    // test.
    auto valid = [&](const TalkSlot* s) { return present(s) && s->slot < ctx.table.size(); };
    auto mark_talker = [&](const TalkSlot* s, int32_t frames) {
        if (!valid(s)) return;
        ctx.table.records[s->slot].scene_state = 5;
        pvar_write_u32(ctx.table, s->slot, 456,
                       wrapping_cast<uint32_t>(formats::ps2_scale_frames(ctx.game.frame_time_factor, frames)));
    };
    // Done before the speaker count is looked at, so the listener is marked even when nobody
    // speaks.
    if (valid(listener)) ctx.table.records[listener->slot].scene_state = 1;
    const int32_t talk_time = n == 3 ? 45 : 80;
    if (n <= 0) return;
    // Two speakers are both marked, with 45 and 110 frames before scaling. Any other positive
    // count marks the first speaker alone, with 45 for a count of 3 and 80 otherwise.
    if (n == 2) {
        mark_talker(first, 45);
        if (!present(second)) return;
        mark_talker(second, 110);
        return;
    }
    if (!present(first)) return;
    mark_talker(first, talk_time);
}

void nearest_candidate_publish(ServicesContext& ctx) {
    GameState& g = ctx.game;
    // Switching off clears the near flag alone; a pending candidate and its distance stay as they
    // are.
    if (ctx.hero.candidate_switch == 0) {
        g.nearest_near = 0;
        return;
    }
    const Ps2Float far = Ps2Float::from_host(100000.0f);
    if (g.nearest_pending == 0) {
        g.nearest_near = 0;
        g.nearest_published = 0;
        g.nearest_distance = far;
        return;
    }
    // The limit itself is not near: exactly 20 gives 0.
    const bool near = g.nearest_distance < Ps2Float::from_host(20.0f);
    g.nearest_near = near ? 1 : 0;
    g.nearest_published = 1;
    g.nearest_published_value = g.nearest_value;
    g.nearest_published_distance = g.nearest_distance;
    // The reset follows the copy to the published fields, which would otherwise receive the far
    // distance.
    g.nearest_distance = far;
    g.nearest_pending = 0;
    if (!near) return;
    // Counted and logged on each run with a near candidate, not just when one first comes near.
    g.nearest_near_count = strict_add(g.nearest_near_count, uint64_t{1});
    EventLogEntry e;
    e.kind = 0;
    e.payload = {8, 0, 0, 1, 0x7753a};
    event_log_append(g.event_log, e);
}

void frame_requests_drain(ServicesContext& ctx) {
    // Taken out as a whole first, so a request added while these are handled waits for the next
    // run.
    const std::vector<FrameRequest> requests = std::exchange(ctx.game.frame_requests, {});
    for (const FrameRequest& r : requests) {
        if (r.pose_flag & 1) {
            // The refresh comes before the writes, which then replace parts of its result with the
            // requested pose.
            HeroSnapshot& s = hero_snapshot_refresh(ctx);
            s.copied_vectors = {};
            s.posed = 1;
            s.pose_mark = 1;
            s.pose_position = r.pose_position;
            s.pose_heading = {r.pose_heading, r.pose_heading};
            HeroOverride pose;
            pose.kind = hero_override::kPose;
            pose.word_arg = r.pose_value;
            hero_snapshot_add_override(s, pose);
            ctx.game.hero_pose = {ctx.frame, 1};
            if (ctx.sound != nullptr) ctx.sound->apply_sound_point(r.pose_position);
        }
        // In this tag and the next, 2 means that the request has no such part.
        if (r.actor_tag != 2) moby_routines(ctx).neighbours->rail_bot_actor_request(ctx, r);
        if (r.talk_tag != 2) talk_markers_apply(ctx, r);
        if (r.snapshot_flag & 1) {
            HeroSnapshot& s = hero_snapshot_refresh(ctx);
            s.flag_word = r.snapshot_flag;
            s.flag_extra = r.snapshot_extra;
        }
    }
}

namespace {

// A particle collision request's 16 option bytes: the tail of the hit
// template (hit kind, strength, direction present, hit value, bytes a and b).
HitTemplate particle_hit_template(const std::array<uint8_t, 16>& o) {
    // Joins four bytes, lowest first: 00 00 80 3f gives 0x3f800000, which as the strength is 1.0.
    auto word = [&](size_t at) {
        return uint32_t{o[at]} | uint32_t{o[at + 1]} << 8 | uint32_t{o[at + 2]} << 16 | uint32_t{o[at + 3]} << 24;
    };
    HitTemplate h;
    h.hit_kind = wrapping_cast<int32_t>(word(0));
    h.strength = Ps2Float{word(4)};
    h.direction_present = word(8);
    h.hit_value = wrapping_cast<int16_t>(o[12] | o[13] << 8);
    h.byte_a = o[14];
    h.byte_b = o[15];
    return h;
}

void particle_requests_run(ServicesContext& ctx) {
    ParticleSystem& ps = *ctx.particles;
    // Both lists are emptied before any ray is cast, so requests made meanwhile are left for a
    // later run.
    const std::vector<ParticleCollisionRequest> collisions = std::exchange(ps.collision_requests, {});
    const std::vector<ParticleDamageRequest> damages = std::exchange(ps.damage_requests, {});
    for (const ParticleCollisionRequest& r : collisions) {
        // Slots are stored plus one, with 0 for none. Subtracting 1 from 0 wraps to the largest
        // value, which the tests below keep from being used as a slot.
        const uint64_t named = uint64_t{r.slot_plus_one} - 1;
        const bool skip = r.slot_plus_one != 0 && named < ctx.table.size();
        collision_ray_full(ctx.table, ctx.game, ctx.classes, ctx.collision_world, r.start, r.end, 0, skip ? 1 : 0,
                           skip ? named : 0, particle_hit_template(r.options));
    }
    // The damage requests were already taken out above, so without a hero they are dropped, not
    // kept.
    if (!ctx.hero_found) return;
    for (const ParticleDamageRequest& r : damages) {
        const uint64_t target = uint64_t{r.slot_plus_one} - 1;
        if (r.slot_plus_one == 0 || target >= ctx.table.size()) continue;
        attack_submit(ctx, target, ctx.hero_slot, r.damage, 1, r.point, r.second_point);
    }
}

}  // namespace

uint64_t moby_frame_run(MobyRunHolder& holder, ServicesContext& ctx) {
    const MobyRoutines& routines = moby_routines(ctx);
    frame_requests_drain(ctx);                                  // 1
    deferred_calls_drain(ctx);                                  // 2
    ctx.game.run_frame = strict_add(ctx.frame, uint64_t{1});    // 3
    routines.neighbours->scene_actor_step(ctx);                 // 4
    if (ctx.particles != nullptr) particle_requests_run(ctx);   // 5
    routines.neighbours->moby_commands_drain(ctx);              // 6
    // Fixed before the updates start, so a moby added during step 10 is not stepped in this run.
    UpdateOrder order = moby_update_order(ctx.table, ctx.view_position, ctx.game.groups);  // 7
    // The copy must come before the move on the next line, which gives the list away to the
    // holder.
    ctx.game.flagged_mobys = order.flagged;                     // 8
    holder.flagged = std::move(order.flagged);
    // Grows to cover the table before the updates run and is not shrunk here.
    if (ctx.game.class_anim_slots.size() < ctx.table.size())    // 9
        ctx.game.class_anim_slots.resize(ctx.table.size());
    for (uint64_t slot : order.order) moby_update_step(ctx, slot);  // 10
    routines.particles->particles_moby_step(ctx);              // 11
    nearest_candidate_publish(ctx);                             // 12
    holder.order = std::move(order.order);                      // 13
    // The size is read from the holder because the local list has been moved from.
    return holder.order.size();
}

}  // namespace qz::game
