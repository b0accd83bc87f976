/*
 * Makes the fresh record a level starts with, supplies small writers for its logs and byte blocks,
 * and feeds the record to a digest. The digest part is built bottom-up: overloads for single
 * records list their fields, and the overload for the game state hands over scalars, lists and
 * maps, unpacking many nested blocks in place. What goes in, and in which order, has to stay
 * stable because digests recorded earlier are meant to stay valid, so many fields are added only
 * once they differ from their start value. The digest functions only read, and the writers keep no
 * state outside the record passed to them.
 */
#include "qz-game/src/game_state/game_state.hpp"

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/ints.hpp"

namespace qz::game {

// The switch has no default case, so a compiler that warns about unhandled enumerators can point
// out a kind added without a name. The question mark is reached only by a value outside the
// enumerators, such as 12 cast to the type.
const char* progress_kind_name(ProgressKind kind) {
    switch (kind) {
        case ProgressKind::ClearFlag: return "ClearFlag";
        case ProgressKind::Flag: return "Flag";
        case ProgressKind::GoldWeapon: return "GoldWeapon";
        case ProgressKind::UnlockPlanet: return "UnlockPlanet";
        case ProgressKind::Talked: return "Talked";
        case ProgressKind::GoldBolt: return "GoldBolt";
        case ProgressKind::GiveItem: return "GiveItem";
        case ProgressKind::SkillPoint: return "SkillPoint";
        case ProgressKind::Owned: return "Owned";
        case ProgressKind::Acquired: return "Acquired";
        case ProgressKind::MaxHp: return "MaxHp";
        case ProgressKind::MetalDetectorDig: return "MetalDetectorDig";
    }
    return "?";
}

// The entry is a copy, so whatever sequence number the caller put in it is overwritten and the
// caller's own object stays as it was.
void event_log_append(EventLog& log, EventLogEntry entry) {
    // The post-increment gives the first entry number 0 and leaves the log holding the next free
    // number. Dropping old entries does not lower it: after 1,025 appends to a new log the deque
    // holds entries 1 to 1,024 and the next number is 1,025.
    entry.sequence = log.sequence++;
    log.entries.push_back(entry);
    while (log.entries.size() > kEventLogLimit) log.entries.pop_front();
}

HelpState help_state_new() { return HelpState{}; }

// The list is not trimmed here, so it grows with each call until other code shortens it.
void push_fog_event(FogEventList& list, uint8_t kind, uint8_t argument) {
    // The count is raised before it is read below, so the first event of a new list carries
    // sequence 1, and after each append the count equals the number of the newest event.
    list.count = wrapping_add(list.count, 1u);
    list.entries.push_back(FogEvent{wrapping_cast<int32_t>(list.count), kind, argument});
}

std::array<SeaSlot, kSeaSlotCount> game_state_entry_table_new() { return {}; }

// Most start values, such as level 1 or the hit scale of 720, come from the member initialisers in
// the struct, which run on the plain declaration. The four assignments then set blocks that have
// builder functions, so a changed start value of such a block belongs in its builder.
GameState game_state_new() {
    GameState state;
    state.water_state.sea_slots = game_state_entry_table_new();
    state.help_state = help_state_new();
    state.deferred = deferred_block_new();
    state.map_state = map_state_new();
    return state;
}

// Unpacks nine 32-bit words, row by row, from a block of raw bytes. The values pass through as bit
// patterns with no arithmetic, so a round trip with held_set_vortex_axes gives back the same bits.
std::array<std::array<Ps2Float, 3>, 3> held_vortex_axes(const HeldEnemyState& held) {
    std::array<std::array<Ps2Float, 3>, 3> axes{};
    for (size_t i = 0; i < 9; ++i) {
        // The 36 bytes of the axes end flush with the 64-byte block, hence the start at 28. For i
        // = 5 the offset is 48, and the word goes to row 1, column 2; for i = 8 it is 60, so the
        // last byte read is 63.
        const size_t at = 28 + 4 * i;
        // The lowest byte comes first, whatever the byte order of the host. Each byte is widened
        // to unsigned 32 bits before the shift, because a plain uint8_t would be promoted to
        // signed int and a byte of 0x80 or more shifted by 24 would not fit in it.
        axes[i / 3][i % 3] = Ps2Float{uint32_t{held.orientation[at]} | uint32_t{held.orientation[at + 1]} << 8 |
                                      uint32_t{held.orientation[at + 2]} << 16 |
                                      uint32_t{held.orientation[at + 3]} << 24};
    }
    return axes;
}

// The inverse of held_vortex_axes, with the same offsets and byte order; the two must change
// together. Bytes 0 to 27 of the block are left alone.
void held_set_vortex_axes(HeldEnemyState& held, const std::array<std::array<Ps2Float, 3>, 3>& axes) {
    for (size_t i = 0; i < 9; ++i) {
        const uint32_t bits = axes[i / 3][i % 3].bits;
        // Writes the low byte first: the bits 0x3F800000 are stored as 00, 00, 80, 3F. The cast
        // keeps just the lowest eight bits of the shifted word.
        for (size_t k = 0; k < 4; ++k) held.orientation[28 + 4 * i + k] = static_cast<uint8_t>(bits >> (8 * k));
    }
}

// Pairs the write to the mirror list with a change record, so that the change is also known
// outside the list. The list is never grown here, unlike some of the other progress lists, which a
// write first extends.
void set_level_byte(GameState& state, uint64_t slot, uint8_t value) {
    if (slot < state.level_bytes.size()) state.level_bytes[slot] = value;
    // The new value travels in the record's small byte, and the slot in its index; the value word
    // and the extra word stay 0. The kind is Flag even when the value written is 0, and writing a
    // value the slot already holds logs it again.
    state.change_log.push_back({ProgressKind::Flag, value, 0, slot, 0});
}

}  // namespace qz::game

namespace qz::game {

// Here and in the overloads below, the argument order is the order in which the fields reach the
// digest. Reordering them, or changing the type a field is passed as, can change digests of states
// that are otherwise equal.
void digest_fields(Digest& d, const ProgressChange& c) { d.add(c.kind, c.small, c.value, c.index, c.extra); }
void digest_fields(Digest& d, const MessageRequest& r) { d.add(r.kind, r.message, r.present, r.moby_row); }
// The body is a variant, so its index is added ahead of its fields and tells the kinds of body
// apart even where their contents would look alike.
void digest_fields(Digest& d, const SceneRequest& r) {
    d.add(r.code, r.word, r.argument, r.extra);
    // Requests without a body digest as before bodies existed.
    if (r.body.index() != 0) d.add(static_cast<uint64_t>(r.body.index()));
    // A variant holds one alternative at a time, so at most one of these three tests succeeds.
    if (const auto* p = std::get_if<ScenePoints>(&r.body)) d.add(p->sub_kind, p->value, p->point, p->second, p->word);
    if (const auto* p = std::get_if<SceneRecordPair>(&r.body)) d.add(p->records);
    if (const auto* p = std::get_if<ScenePayload>(&r.body)) d.add(p->bytes);
}
void digest_fields(Digest& d, const SceneCommand& c) {
    d.add(c.kind, c.value, c.word, c.short_value, c.point, c.second, c.tail);
}
void digest_fields(Digest& d, const FlowRequest& r) { d.add(r.kind, r.value, r.extra); }
// Covers each field that the record's equality compares, the marker and the two loose bytes
// included. A field added to the record needs adding here too, or a difference in it will not show
// in the digest.
void digest_fields(Digest& d, const DamageRecord& r) {
    d.add(r.source_kind, r.source, r.hit_point, r.direction, r.target, r.hit_kind, r.strength, r.direction_present,
          r.extra_index, r.hit_value, r.marker, r.byte_a, r.byte_b);
}
void digest_fields(Digest& d, const MobyEvent& e) {
    d.add(e.slot, e.frame, e.sound, e.kind, e.position, e.class_id, e.class_id_again);
}
void digest_fields(Digest& d, const SoundRequest& r) { d.add(r.sound, r.moby_row); }
void digest_fields(Digest& d, const EventLogEntry& e) { d.add(e.sequence, e.kind, e.value, e.payload); }
void digest_fields(Digest& d, const CameraOverride& o) { d.add(o.value, o.slot); }
void digest_fields(Digest& d, const MobyCommand& c) {
    d.add(c.kind, c.byte, c.value, c.slot, c.extra);
    // The text and the second byte are added only when set, so a command using neither contributes
    // its five basic fields alone.
    if (!c.text.empty()) d.add(c.text);
    if (c.byte2 != 0) d.add(c.byte2);
}
void digest_fields(Digest& d, const DeferredCall& c) { d.add(c.kind, c.byte, c.value, c.reserved, c.argument); }
void digest_fields(Digest& d, const HeroOverride& o) {
    d.add(o.kind, o.byte_arg, o.short_arg, o.word_arg, o.block, o.word2_arg, o.reference);
}
void digest_fields(Digest& d, const TalkSlot& s) { d.add(s.tag, s.slot); }
void digest_fields(Digest& d, const BlobShadow& b) { d.add(b.slot, b.x, b.y, b.height, b.size, b.normal); }
void digest_fields(Digest& d, const StaticQuad& q) {
    d.add(q.a, q.b, q.x, q.y, q.width, q.height, q.u, q.v, q.texture_width, q.texture_height, q.colour, q.last);
}
void digest_fields(Digest& d, const Quad& q) { d.add(q.corners, q.colour); }
void digest_fields(Digest& d, const FireCell& c) {
    d.add(c.jitter, c.weight, c.size_a, c.size_b, c.scroll, c.scroll_speed, c.intensity, c.fade_in, c.fade_out, c.hold,
          c.flip, c.ember);
}
void digest_fields(Digest& d, const FireFieldEntry& e) { d.add(e.tag, e.moby); }
void digest_fields(Digest& d, const FrameRequest& r) {
    d.add(r.talk_tag, r.talk_slots, r.speaker_count, r.talk_mode, r.pose_flag, r.pose_position, r.pose_heading,
          r.pose_value, r.actor_tag, r.actor_bytes, r.actor_word, r.snapshot_flag, r.snapshot_extra);
}

// The optional frames and the joint poses are preceded by their number, so that entries cannot be
// mistaken for the fields that follow.
void digest_fields(Digest& d, const SpaceSceneWords& w) {
    d.add(w.skip, w.level_state, w.manips_done, w.snapshot_hold, w.snapshot_dead,
          static_cast<uint64_t>(w.pose_overrides.size()));
    for (const std::optional<formats::MobyFrame>& f : w.pose_overrides) {
        // The presence flag is added for empty slots too, which keeps the position of each frame
        // in the list visible: a frame in slot 0 followed by an empty slot differs from the
        // reverse.
        d.add(f.has_value());
        if (f) d.add(f->header, f->payload);
    }
    d.add(static_cast<uint64_t>(w.ship_joint_poses.size()));
    for (const auto& [moby, pose] : w.ship_joint_poses) {
        d.add(moby);
        for (const Ps2Vec& row : pose) d.add(row);
    }
    d.add(w.hero_placement.flag, w.hero_placement.point, w.hero_placement.yaw, w.pending_placement.flag,
          w.pending_placement.point, w.pending_placement.rotation, w.trail_ring.left, w.trail_ring.right,
          w.trail_ring.newest, w.trail_ring.count, w.trail_colours);
}

void digest_fields(Digest& d, const TongueCrawler& c) {
    d.add(c.handle, c.travelled, c.ring_phase, c.phase_speed, c.crawl_speed, c.segment, c.vertex);
}
void digest_fields(Digest& d, const BeastFxBlock& b) {
    d.add(b.crawlers, b.points, b.rings, b.spin, b.wobble_old, b.wobble_new, b.brightness, b.yaw, b.tex_u, b.tex_v,
          b.twist, b.wobble_count, b.pulse, b.reseed, b.clear, b.frame_copy, b.fire_start, b.fire_end,
          b.shimmer_centre, b.view_vector);
}

// Fields fall into two groups: those added on every call, and those left out while at their start
// value. A guarded field that returns to its start value drops out again. Equal digests do not
// prove equal states: camera_hold and light_slots, for example, are not added, pending_scene
// counts only by its presence, and of the help block only the hint slot area goes in.
void digest_fields(Digest& d, const GameState& s) {
    d.add(s.current_level, s.flow_mode, s.level_value, s.frame_time_factor, s.load_factor, s.load_extra, s.run_frame,
          s.interaction_cooldown_until, s.fade_level, s.camera_word, s.pad_bits, s.prompt_shown, s.prompt_shown_after,
          s.last_hit_frame, s.hit_scale, s.hud_projection_factor, s.unit_range_value, s.option_bytes,
          s.language_word);
    d.add(s.owned_items, s.level_bytes, s.gold_weapon_flags, s.interaction_values, s.planet_flags, s.gold_bolt_flags,
          s.gold_bolt_count, s.gold_weapons_at_entry, s.level_flags16, s.story_flags, s.bolts, s.bolt_drop_state,
          s.change_log);
    // The bolt counters joined the record later: they count only once one of
    // them has left its start value, so that digests recorded before stay valid.
    if (s.rate_bolts != 0 || s.rate_frames != 0 || s.bolt_bonus != 0 || s.times_completed != 0 ||
        s.level_bolts != std::array<int32_t, 20>{} || s.bolts_picked_up != 0 || s.group_unlisted != 0 ||
        s.wide_reach != 0)
        d.add(s.rate_bolts, s.rate_frames, s.bolt_bonus, s.times_completed, s.level_bolts, s.bolts_picked_up,
              s.group_unlisted, s.wide_reach);
    // Both frames are added as soon as one of them is non-zero, so their places do not depend on
    // which of the two was set.
    if (s.crate_sound_frame != 0 || s.crate_burst_frame != 0) d.add(s.crate_sound_frame, s.crate_burst_frame);
    if (s.aim_block != 0) d.add(s.aim_block);
    // The item events and the dispensers' records, left out while untouched.
    if (!s.item_events.empty() || !s.item_texts.empty()) {
        // The surrounding test covers two lists, so when only the item texts are filled a count of
        // 0 is still added here.
        d.add(static_cast<uint64_t>(s.item_events.size()));
        for (const ItemEvent& e : s.item_events) {
            d.add(e.code, e.item);
            // The moby row is added only when it is not 0, which leaves an event that names no
            // seller with its code and item alone.
            if (e.moby != 0) d.add(e.moby);
        }
        d.add(s.item_texts);
    }
    if (!s.dispenser_takes.empty() || s.dispenser_serial != 0) d.add(s.dispenser_takes, s.dispenser_serial);
    // The booths', the sellers' and the mission characters' words, left out
    // while untouched.
    if (!(s.booths == BoothWords{})) {
        d.add(static_cast<uint64_t>(s.booths.activated_ids.size()));
        // The map is walked in ascending key order, so the order in which the booths were
        // activated does not matter: ids 7 and then 3 are added as 3, 7.
        for (const auto& [id, flag] : s.booths.activated_ids) d.add(id, flag);
        d.add(static_cast<uint64_t>(s.booths.activated_on_level.size()));
        for (const auto& [level, id] : s.booths.activated_on_level) d.add(level, id);
        d.add(s.booths.enable_word, s.booths.mode_word);
    }
    if (!(s.sellers == SellerWords{})) {
        d.add(static_cast<uint64_t>(s.sellers.hud_requests.size()));
        for (const HudRequest& r : s.sellers.hud_requests) d.add(r.kind, r.value);
        d.add(s.sellers.freeze_word);
    }
    if (s.mission_intro != 0) d.add(s.mission_intro);
    if (!s.kill_counters.empty()) {
        // The table is digested as it stands. An id stored with a count of 0 is added, while a
        // missing id, which also counts as 0, is not.
        d.add(static_cast<uint64_t>(s.kill_counters.size()));
        for (const auto& [id, count] : s.kill_counters) d.add(id, count);
    }
    // What the game asks of the HUD, left out while untouched.
    if (!(s.hud_asks == HudAsks{}) || !s.countdown_texts.empty()) d.add(s.hud_asks, s.countdown_texts);
    if (!s.progress_events.empty()) {
        d.add(static_cast<uint64_t>(s.progress_events.size()));
        for (const ProgressEvent& e : s.progress_events) d.add(e.kind, e.code, e.index);
    }
    if (!s.flagged_classes.empty()) d.add(s.flagged_classes);
    // The parked ship (the scene origin) and its fly-away words, in the
    // ship record.
    const uint32_t origin_flag = s.ship.present;
    // An elapsed value of -1, used before a sequence's first running tick, also differs from 0 and
    // so opens this block.
    if (s.space_travel_kind != 0 || s.space_travel_elapsed != 0 || origin_flag != 0 || s.ship.slot != 0 ||
        s.scene_mirror != 0)
        d.add(s.space_travel_kind, s.space_travel_elapsed, origin_flag, s.ship.slot, s.scene_mirror);
    // All three saved words are tested against -1, but only the first is added directly; the
    // second value is what fly_away_camera_joints returns for the ship record.
    if (s.ship.saved_private != std::array<int32_t, 3>{-1, -1, -1})
        d.add(s.ship.saved_private[0], fly_away_camera_joints(s.ship));
    // The space scenes', the ship's and the cinematics' words, each left out
    // while untouched.
    if (!(s.space_scene == SpaceSceneWords{})) digest_fields(d, s.space_scene);
    if (!s.cinematic_seen.empty() || !(s.cinematic_request == CinematicRequest{}))
        d.add(s.cinematic_seen, s.cinematic_request.counter, s.cinematic_request.code, s.cinematic_request.duration);
    // Three unrelated items share this test. A change in one of them brings in all, so the layout
    // is the same whichever one was touched.
    if (s.ship_bytes != std::array<uint8_t, 2>{} || !(s.dialog == DialogWords{}) || !s.kind_requests.empty())
        d.add(s.ship_bytes, s.dialog.mode, s.dialog.hold, s.dialog.timer, s.dialog.counter, s.kind_requests);
    d.add(s.interaction_active, s.interaction_moby, s.message_text, s.message_box_state, s.message_box_owner,
          s.message_box_text_id, s.message_box_released, s.message_box_owner_seen, s.message_showing, s.flow_done,
          s.message_requests, s.message_seq, s.message_id, s.message_frames, s.prompt_counter);
    // Left out while untouched, so that digests recorded before stay valid.
    if (s.interaction_lock != 0 || !(s.interaction_spot == InteractionSpot{}))
        d.add(s.interaction_lock, s.interaction_spot.flag, s.interaction_spot.position, s.interaction_spot.heading);
    // The zero stands where a second request queue (now the scene command
    // queue below) was counted, so that digests recorded before stay valid.
    d.add(s.scene_requests, s.flow_requests, uint64_t{0}, s.request_history, s.pending_scene.has_value());
    // Left out while at their initial values, so that digests recorded before
    // these fields existed stay valid.
    if (s.flow_word != 0 || !s.scene_queue.empty() || !s.scene_history.empty())
        d.add(s.flow_word, s.scene_queue, s.scene_history);
    // The scene flag and the two forced-help values share this block with the tick queues, so
    // setting just one of them also adds the empty queues, with a count of 0 for the hit records.
    if (!(s.tick_queues == TickQueues{}) || s.scene_flag != 0 || s.help_forced != 0 || s.help_forced_word != 0) {
        const TickQueues& q = s.tick_queues;
        d.add(q.hit_records.size());
        for (const HitCountRecord& h : q.hit_records) d.add(h.class_value, h.value);
        d.add(q.level_counters, q.checkpoint_tick, q.checkpoint_value, s.scene_flag, s.help_forced,
              s.help_forced_word);
    }
    if (s.help_blocked != 0) d.add(s.help_blocked);
    // The mover flags, left out while all zero.
    if (s.mover_flags != std::array<uint32_t, 16>{}) d.add(s.mover_flags);
    // The hint slot records, left out while all zero, so that digests recorded
    // before they counted stay valid.
    if (s.help_state.area != std::array<uint8_t, 1768>{}) d.add(s.help_state.area);
    // The damage ring is added from entry 0 and not from its oldest hit, old records included. The
    // head is therefore needed beside it to tell which entry is overwritten next.
    d.add(s.damage_table.records, s.damage_table.head, s.moby_events, s.sound_requests, s.event_log.entries,
          s.event_log.sequence, s.flagged_mobys, s.deferred_coin, s.camera_overrides, s.frame_requests, s.camera_requests,
          s.moby_commands);
    // Only part of the deferred block goes in here; its transforms are added further down, after
    // the scene state.
    d.add(s.deferred.calls, s.deferred.second, s.deferred.third);
    d.add(s.hologram.flag, s.hologram.points, s.hologram.colour);
    // The swamp beast's effect block, left out while untouched, so that
    // digests recorded before it counted stay valid.
    if (!(s.beast_effects == BeastFxBlock{})) digest_fields(d, s.beast_effects);
    // The help machine's working state, left out while untouched.
    if (!(s.help_machine == HelpMachine{})) {
        const HelpMachine& m = s.help_machine;
        d.add(m.ticks_in_stage, m.warm_up_done, m.warm_up_counter, m.active_this_tick, m.keep, m.repeat_count,
              m.repeat_delay, m.previous_voice, m.voice_timer, m.text_box, m.layout_flag, m.message_slot_5, m.level,
              m.play_time, m.opened, m.voice_commands);
        d.add(m.events.size());
        for (const HelpMachineEvent& e : m.events) d.add(e.kind, e.voice_id, e.index);
    }
    d.add(s.nearest_pending, s.nearest_value, s.nearest_published, s.nearest_published_value,
          s.nearest_published_distance, s.nearest_near_count, s.nearest_distance, s.nearest_near);
    // Of the class animation slots only the number is added, so a change inside a stored blend
    // snapshot does not show.
    d.add(s.path_table, s.spawn_counters, s.fx_moby_count, s.class_anim_slots.size());
    // This set and the maps after it have no guard: an empty one still adds a count of 0. The
    // counts mark where one container ends and the next begins.
    d.add(static_cast<uint64_t>(s.destroyed_ids.size()));
    for (const auto& [level, id] : s.destroyed_ids) d.add(level, id);
    d.add(static_cast<uint64_t>(s.shared_angles.size()));
    for (const auto& [key, lanes] : s.shared_angles) d.add(key, lanes);
    d.add(static_cast<uint64_t>(s.named_counters.size()));
    for (const auto& [text, count] : s.named_counters) d.add(text, count);
    d.add(static_cast<uint64_t>(s.particle_types.counts.size()));
    for (const auto& [type, count] : s.particle_types.counts) d.add(type, count);
    d.add(s.particle_types.failed);
    // A missing grid is added like one with no cells. The second branch is a temporary, so the
    // expression yields a copy of the cell lists on each call, which costs time on a large grid.
    d.add(s.spatial_grid ? s.spatial_grid->cells : std::vector<std::vector<uint16_t>>{});
    // The pose cache decides what the moby queries see (a hit returns the
    // kept points, stale ones included).
    if (s.pose_cache) {
        d.add(s.pose_cache->keys, s.pose_cache->next);
        for (const auto& entry : s.pose_cache->entries) d.add(entry);
    }
    d.add(s.manipulators_enabled);
    // The array has a fixed 16 entries, so no count is needed. Idle glints are added too, with the
    // tail bytes that survive clearing.
    for (const BoltGlint& g : s.bolt_glints) d.add(g.position, g.angle, g.scale, g.ticks, g.intensity, g.owner, g.tail);
    const TimedMode& timed = s.timed_mode;
    d.add(timed.countdown, timed.mode, timed.flag, timed.published_status, timed.published_pair, timed.published_mode,
          timed.published_active);
    // The presence flag comes first, so a state without a cached snapshot still leaves a mark at
    // this place.
    d.add(s.hero_snapshot_cache.has_value());
    if (s.hero_snapshot_cache) {
        const HeroSnapshot& h = s.hero_snapshot_cache->second;
        // The first half of the pair is the frame stamp, so the same snapshot cached in two
        // different frames gives different input.
        d.add(s.hero_snapshot_cache->first, h.state_word, h.posed, h.pose_position, h.pose_heading, h.overrides,
              h.mode_word, h.flag_word, h.pose_mark);
        if (h.override_pair != std::array<uint32_t, 2>{}) d.add(h.override_pair);
    }
    // What the moby run and the moby services leave for the engine.
    d.add(s.blob_shadows.frame_key, s.blob_shadows.entries, s.static_shown, s.static_frame, s.static_quads,
          s.streak_phase, s.streak_max_phase, s.streak_quads, s.hero_pose.value, s.hero_pose.set,
          s.front_point.set, s.front_point.position, s.front_point.heading, s.scene_state);
    // The remaining part of the deferred block, as slot and transform pairs behind their count.
    d.add(static_cast<uint64_t>(s.deferred.transforms.size()));
    for (const auto& [slot, transform] : s.deferred.transforms) d.add(slot, transform);
    // The life's seeding, the shared data and the per-moby values, left out
    // while untouched.
    if (!(s.life == LifeState{})) {
        const LifeState& l = s.life;
        for (const ResetBlock& b : l.reset_blocks) d.add(b.bytes, b.half, b.byte, b.word);
        d.add(l.life_ticks, l.slots, l.counters, l.handles, l.tracked, l.cleared_word);
    }
    // The fire cells, their timings and the fire-field list, left out while
    // no fire field has run.
    if (!(s.fire_cells == FireCellTable{})) {
        const FireCellTable& f = s.fire_cells;
        d.add(f.cells, f.fire_cursor, f.fire_scroll, f.fire_hold_step, f.fire_fade_in, f.fire_fade_out,
              f.fire_fade_in_rate, f.fire_fade_out_rate, f.fire_placements, f.fields);
    }
    if (!s.shared_data.empty()) d.add(s.shared_data);
    if (!s.moby_values.empty()) {
        d.add(static_cast<uint64_t>(s.moby_values.size()));
        for (const auto& [row, value] : s.moby_values) d.add(row, value);
    }
    if (!(s.level_seed == LevelSeed{})) {
        const LevelSeed& l = s.level_seed;
        d.add(l.death_height, l.level_value, static_cast<uint64_t>(l.address_set.size()));
        for (uint32_t a : l.address_set) d.add(a);
        // The ripple is optional: its presence is added on its own, and its records, state and
        // table follow only when it exists.
        d.add(l.ripple.has_value());
        if (l.ripple) {
            d.add(l.ripple->records, l.ripple->state, static_cast<uint64_t>(l.ripple->table.size()));
            for (const auto& [key, value] : l.ripple->table) d.add(key, value);
        }
        d.add(static_cast<uint64_t>(l.instance_groups.size()));
        for (const InstanceGroupEntry& e : l.instance_groups) d.add(e.count, e.value, e.slot, e.created);
        d.add(l.group_slots, l.block_word, l.block_present, l.block_bytes);
    }
    // Both values are tested because the level can still differ from 0 while the flag is already,
    // or still, 0.
    if (s.water_move_flag != 0 || s.water_move_level != Ps2Float{}) d.add(s.water_move_flag, s.water_move_level);
    // Left out while untouched, so that digests recorded before it stay valid.
    if (s.zadazeru_view != ZadazeruViewState{}) {
        const ZadazeruViewState& v = s.zadazeru_view;
        d.add(v.active, v.stamp, v.overlay, v.distance_cap, static_cast<uint64_t>(v.hud.size()));
        for (const MissileHudElement& e : v.hud)
            d.add(e.kind, e.image, e.x, e.y, e.width, e.height, e.u, e.v, e.uv_width, e.uv_height, e.colour, e.unused,
                  e.layer);
    }
    // Left out while untouched, as above.
    if (s.missile_view != MissileViewBlock{} || s.view_overlay != ViewOverlayBlock{} || !s.view_events.empty()) {
        const MissileViewBlock& m = s.missile_view;
        d.add(m.active, m.missile);
        // Walks pointers to the three stamps, which avoids copying them and fixes their order as
        // a, b, c.
        for (const ViewStamp* st : {&m.stamp_a, &m.stamp_b, &m.stamp_c}) d.add(st->flag, st->frame, st->extra);
        const ViewOverlayBlock& o = s.view_overlay;
        d.add(o.on, o.red, o.green, o.blue, o.counter, o.mode, o.argument, o.switch_a, o.switch_b, o.flag,
              static_cast<uint64_t>(s.view_events.size()));
        for (const ViewEvent& e : s.view_events) d.add(e.counter, e.mode, e.argument);
    }
    // The terminals' and the cranks' shared values, left out while untouched.
    if (s.spin_angles != std::array<Ps2Float, 2>{} || s.terminal_pulse != Ps2Float{})
        d.add(s.spin_angles, s.terminal_pulse);
    if (s.crank_radial_speed != Ps2Float{} || s.crank_turn_direction != 0)
        d.add(s.crank_radial_speed, s.crank_turn_direction);
    // The units' marker words, left out while the level has none.
    if (!s.marker_buffer.empty()) d.add(s.marker_buffer);
    // The small units' words, left out while untouched.
    if (s.small_units != SmallUnitWords{}) {
        const SmallUnitWords& u = s.small_units;
        d.add(u.scene_word, u.scene_stage, u.pool.centre, u.pool.level, u.pool.radius, u.pool.enabled);
        // The scene frame has a guard of its own inside the block, so the block keeps its shorter
        // form while that word is 0.
        if (u.scene_frame != 0) d.add(u.scene_frame);
    }
    // The gadgetbots' command, switch and counter, left out while untouched.
    if (s.bots.command != 0 || s.bots.large_bots != 0 || s.bots.nearby_bots != 0) digest_fields(d, s.bots);
    // The vuduza beams and their draw list, left out while untouched.
    if (s.beam_records.slots != std::array<BeamSlot, 3>{} || !s.beam_records.batches.empty())
        d.add(s.beam_records.slots, s.beam_records.batches);
    // The sky lightning's bolt and its draw lists, left out while untouched.
    if (s.lightning_records != LightningRecords{}) {
        const LightningRecord& l = s.lightning_records.record;
        // The points and ages are vectors that start empty, so each is preceded by its length; the
        // branch arrays below have fixed sizes and need none.
        d.add(l.bolt_valid, l.bolt_owner, static_cast<uint64_t>(l.bolt_points.size()));
        for (const std::array<float, 4>& q : l.bolt_points) d.add(q);
        d.add(static_cast<uint64_t>(l.bolt_ages.size()));
        for (const int16_t a : l.bolt_ages) d.add(a);
        d.add(l.strike_point, l.sky_point);
        // Each branch is added whole before the next one: the 16 offsets of branch 0, its 16 ages,
        // then branch 1. Splitting this into one loop for offsets and one for ages would change
        // the order.
        for (uint64_t k = 0; k < 3; ++k) {
            for (const std::array<float, 2>& o : l.branch_offsets[k]) d.add(o);
            for (const int16_t a : l.branch_ages[k]) d.add(a);
        }
        d.add(l.strike_timer, l.flicker_sum, l.bolt_countdown, l.bolt_life, l.fade_step, l.flicker_angle);
        d.add(l.branch_starts, l.flicker_value, l.strike_active, l.thunder_pending, l.fade);
        d.add(s.lightning_records.batches);
    }
    // The finale's effect fields, left out while untouched.
    if (s.finale_effects != FinaleEffects{}) {
        // The test above compares with a default-built block and not with zeros, which matters
        // because a fresh beam starts with its ended field at 1.
        const FinaleEffects& e = s.finale_effects;
        d.add(e.target_present, e.target_row, e.timing, e.flash_size, e.glow_alpha, e.beam_width, e.flash_weights,
              e.glow_offsets, e.trail_points, e.glow_list, static_cast<uint64_t>(e.batch_lists.size()));
        // Each batch list is added with the address it is queued under, so moving the same batches
        // to another address changes the input.
        for (const FinaleBatchEntry& b : e.batch_lists) d.add(b.address, b.batches);
        const MorphBeam& m = e.beam;
        d.add(m.active, m.frame, m.chain, m.chain_velocity, m.length, m.ended, m.rings, m.strands);
    }
    // The frame's flash sprites, left out while there are none.
    if (!s.flash_sprites.empty()) {
        // The sprites are added in list order, so the same flashes queued in a different order
        // give different input.
        d.add(static_cast<uint64_t>(s.flash_sprites.size()));
        for (const FlashSprite& f : s.flash_sprites) d.add(f.texels, f.frame, f.position, f.size, f.colour, f.texture);
    }
}

}  // namespace qz::game
