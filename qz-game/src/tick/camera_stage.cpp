/*
 * Runs the camera's share of a tick on the play state. It first copies what the cameras watch out
 * of the moby table into the follow camera's state, then runs the camera step on that same state,
 * and last takes out the requests found there and passes them to the services. The gathering has
 * to come first, since the step is handed the camera it fills. The services may be null: groups
 * then come back empty, and apart from the fade countdown the requests are dropped.
 */
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/tick/camera_stage.hpp"

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/cameras/camera_probes.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/tick_state_services.hpp"
#include "qz-game/src/tick/play.hpp"

namespace qz::game {

namespace {

constexpr uint32_t kRideState = 44;

std::vector<uint64_t> members_of(TickStateServices* services, uint8_t group) {
    return services ? services->group_members(group) : std::vector<uint64_t>{};
}

// The little-endian word at `offset` of a moby's block, every byte read checked.
uint32_t camera_stage_block_word(const MobyRecord& m, uint64_t offset) {
    uint32_t word = 0;
    // Least significant byte first, whatever the host's own order: the bytes 2C 01 00 00 give
    // 0x12C, which is 300.
    for (uint64_t k = 0; k < 4; ++k) word |= uint32_t{qz::at(m.pvars, offset + k)} << (8 * k);
    return word;
}

// (1, the first point of the path named by the i32 at 136 of the block) or (0, none).
std::pair<uint8_t, std::optional<Ps2Vec>> focus_entry(const MobyRecord& m, const SharedLevelRecord* level) {
    // The word ends at byte 139, so a block under 140 bytes counts as having no path. A negative
    // index, one past the list and an empty path end the same way, the last because front() needs
    // an element.
    if (!level || m.pvars.size() < 140) return {0, std::nullopt};
    const int32_t path = wrapping_cast<int32_t>(camera_stage_block_word(m, 136));
    if (path < 0 || static_cast<uint64_t>(path) >= level->paths.size() ||
        qz::at(level->paths, static_cast<uint64_t>(path)).empty())
        return {0, std::nullopt};
    return {1, qz::at(level->paths, static_cast<uint64_t>(path)).front()};
}

}  // namespace

// Works from the table as it stands at the call and replaces what the previous call left. The
// containers are emptied before they are refilled, so a row that is no longer watched drops out.
void camera_stage_watch(Play& play, TickStateServices* services) {
    TickState& t = play.tick;
    FollowCamera& camera = t.camera;
    const MobyArray& table = t.mobys;
    const HeroRecord& hero = t.hero;

    // Ride group: the moby the hero swings from.
    camera.ride.reset();
    // The handle serves as a row number and is held against the table size before the lookup. When
    // one of these tests fails, the ride stays empty from the reset above.
    if (hero.state == kRideState && hero.swing_anchor_kind != 0 && hero.swing_anchor_handle < table.size()) {
        const MobyRecord& ride = qz::at(table.records, hero.swing_anchor_handle);
        const std::vector<uint64_t> members = members_of(services, ride.group);
        camera.ride = CameraRide{group_positions(table, members), xyz(ride.position), ride.group};
    }

    // Camera targets.
    camera.target_rows = camera_target_rows(table, t.hero_row);

    // Watched mobys.
    camera.watch_positions.clear();
    camera.watch_states.clear();
    camera.watch_groups.clear();
    camera.focus_points.clear();
    camera.path_riders.clear();
    camera.focus_groups.clear();
    // Rows past the table are ignored here, so callers need not test them. A row reached from
    // several sources is written again with the same values.
    auto watch = [&](uint64_t row) {
        if (row >= table.size()) return;
        camera.watch_positions.insert_or_assign(row, xyz(table.records[row].position));
        camera.watch_states.insert_or_assign(row, table.records[row].state);
    };
    for (const LevelCamera& c : camera.level_cameras) {
        if (!c.kind18) continue;
        const int32_t group = c.watch_group();
        // A negative group means a single row is watched instead, and a negative row means none.
        // Groups above 127 are passed over.
        if (group < 0) {
            if (c.watch_row() >= 0) watch(static_cast<uint64_t>(c.watch_row()));
        } else if (group <= 127) {
            const std::vector<uint64_t> members = members_of(services, static_cast<uint8_t>(group));
            for (uint64_t row : members) watch(row);
            camera.watch_groups.insert_or_assign(static_cast<uint8_t>(group), members);
        }
    }
    if (camera.watched_tag == 1) watch(camera.watched_row);
    for (uint64_t row : level_camera_rows(camera.level_cameras)) watch(row);

    // May hold a row twice or one past the table: the range is tested where the rows are used, and
    // a repeated row just overwrites its own entry.
    std::vector<uint64_t> collected;
    for (const LevelCamera& c : camera.level_cameras) {
        if (!c.kind20 || c.kind20->focus_row < 0 || static_cast<uint64_t>(c.kind20->focus_row) >= table.size()) continue;
        const uint64_t focus = static_cast<uint64_t>(c.kind20->focus_row);
        const std::vector<uint64_t> members = members_of(services, table.records[focus].group);
        collected.insert(collected.end(), members.begin(), members.end());
        // Keyed by the focus moby's row, not by its group number, so two focus mobys of one group
        // get an entry each.
        camera.focus_groups.insert_or_assign(focus, members);
    }
    for (const LevelCamera& c : camera.level_cameras) {
        if (!c.kind21) continue;
        for (int32_t row : c.kind21->extra_rows)
            if (row >= 0) collected.push_back(static_cast<uint64_t>(row));
    }
    if (!collected.empty()) {
        // Holds the level record for the whole loop, as focus_entry gets only the bare pointer.
        // Without services it stays null and each entry becomes (0, none).
        std::shared_ptr<const SharedLevelRecord> level;
        if (services) level = services->shared_level_record();
        for (uint64_t row : collected)
            if (row < table.size()) camera.focus_points.insert_or_assign(row, focus_entry(qz::at(table.records, row), level.get()));
        // The same mobys as riders: the position they are at and the path
        // they ride (the block's word at 136, as above; -1 without one).
        for (uint64_t row : collected) {
            if (row >= table.size()) continue;
            const MobyRecord& m = qz::at(table.records, row);
            // The index is kept as read, without a look at the level's paths, so a rider can carry
            // a path while its focus entry is (0, none).
            const int32_t path = m.pvars.size() >= 140 ? wrapping_cast<int32_t>(camera_stage_block_word(m, 136)) : -1;
            camera.path_riders.insert_or_assign(row, PathRider{1, m.position, path});
        }
    }
}

// The cut word is read before the camera step is handed the camera, and that earlier value is
// returned beside the new view.
CameraStageResult camera_stage(CameraRoutines& cameras, Play& play, TickStateServices* services,
                               uint64_t controlled_row, const CollisionWorld& world) {
    TickState& t = play.tick;
    FollowCamera& camera = t.camera;
    MobyArray& table = t.mobys;

    // 1. Cut word.
    const uint32_t remembered = camera.cut_word;

    // 2 to 4. Ride group, camera targets, watched mobys.
    camera_stage_watch(play, services);

    // 5. Follow camera.
    std::shared_ptr<const MobyAnimSnapshot> snapshot;
    if (services) {
        snapshot = services->anim_snapshot(table);
        camera.fade_pair = {services->fade_level(), services->hud_projection_factor()};
    }
    // The moby query object over the state's moby collision, where the mobys
    // stand after this tick's steps.
    const std::shared_ptr<const HeldMobyQueryContext> held = services ? services->moby_collision(table) : nullptr;
    // This pointer comes out of held and the query below is built on it, so held must stay in
    // scope until the camera step is done.
    const MobyCollisionContext* const moby_collision = held ? held->get() : nullptr;
    std::optional<CollisionCameraMobyQuery> mobys;
    if (moby_collision != nullptr) mobys.emplace(*moby_collision);
    CameraContext context{1, controlled_row, &t.pad, &world, snapshot.get(), &t.hero};
    context.mobys = mobys ? &*mobys : nullptr;
    const CameraOutput view = cameras.follow_camera_step(camera, context);
    camera.view = view;

    // 6. Camera requests.
    const CameraRequestBlock requests = std::exchange(camera.requests, CameraRequestBlock{});
    // The exchange above leaves an empty block behind, so a request is served once.
    if (requests.countdown_flag == 1) t.fade_countdown = requests.countdown;
    const CameraSpawnRequest spawn = std::exchange(camera.spawn, CameraSpawnRequest{});
    if (services) {
        if ((requests.fade_flag & 1) != 0) services->set_fade_level(requests.fade);
        if (requests.camera_word != 2) services->set_camera_word(requests.camera_word);
        if (requests.hud_flag == 1) services->set_hud_projection_factor(requests.hud);
        if (requests.scene_flag == 1) services->push_scene_request_263(requests.scene);
        const CameraRequest& r = requests.request;
        if (r.first.tag != 2 || r.first_flag != 0 || r.second.tag != 2 || r.second_flag != 0)
            services->push_camera_request(r);
        // One of the three is enough to send them all together. The turn counts only with tag 1,
        // the other two with any tag but 2.
        if (requests.race_event.tag != 2 || requests.turn.tag == 1 || requests.path_place.tag != 2)
            services->push_race_requests(requests.race_event, requests.turn, requests.path_place);
        // The countdown is the amount taken off the fade level per call, not a number of ticks.
        // With 0.25 and a level of 1.0 that nothing else changes, the level goes to 0.75, 0.5,
        // 0.25 and then 0, where the countdown is cleared too. A fade requested this tick is set
        // before this subtraction.
        if (t.fade_countdown.to_host() != 0.0f) {
            const float d = services->fade_level().to_host() - t.fade_countdown.to_host();
            if (d > 0.0f) {
                services->set_fade_level(Ps2Float::from_host(d));
            } else {
                t.fade_countdown = Ps2Float::from_host(0.0f);
                services->set_fade_level(Ps2Float::from_host(0.0f));
            }
        }
        if (spawn.tag != 2) {
            // Tag 2 asks for nothing; otherwise an even tag spawns a moby and an odd one removes
            // the row named in the request.
            if ((spawn.tag & 1) == 0) {
                const SlotSpawn s = services->spawn_moby(table, kCameraSpawnClass, t.frame);
                if (s.taken) {
                    MobyRecord& m = table[s.slot];
                    m.activation_distance = 255;
                    m.flags |= 0x41;
                    m.position.x = spawn.position[0];
                    m.position.y = spawn.position[1];
                    m.position.z = spawn.position[2];
                    services->refresh_moby(table, s.slot);
                }
                // Written when no slot was taken as well, so the camera can tell a failed spawn
                // from a successful one.
                camera.spawn_result = {s.taken, s.slot};
            } else {
                services->despawn_moby(table, spawn.row, t.frame);
            }
        }
    }

    // 7. Hero camera flag.
    if (camera.hold == 1 && (camera.hold_mode & 1) != 0) t.hero.camera_flag = 1;

    // 8. Camera hit.
    if (services && (camera.hit_flag & 1) != 0) {
        HitTemplate hit;
        hit.source_kind = 1;
        hit.source = controlled_row;
        hit.direction = camera.hit_vector;
        hit.hit_kind = kCameraHitKind;
        hit.strength = Ps2Float::from_host(20.0f);
        hit.direction_present = 1;
        // The hit is made in the controlled moby's name, with its row as source and its class as
        // value, so controlled_row must be a row of the table whenever a hit is pending.
        hit.hit_value = wrapping_cast<int16_t>(table[controlled_row].class_id);
        hit.byte_a = 3;
        hit.byte_b = 3;
        services->submit_damage(table, camera.hit_row, hit);
    }
    return {view, remembered};
}

}  // namespace qz::game
