/*
 * Sets up what the body step needs in a test: recording services that act on a real moby table, a
 * small level, a set of sequences and a rig that ties the services and sequences together. The rig
 * fills its table and class templates, hangs the services on them, and then enters the body
 * through the hero reset. Each tick runs the body step on that same table and counts the frame.
 */
#include "qz-game/tests/support/body_fakes.hpp"

#include "qz-game/src/hero/placement.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game::test {

// Between them the rules keep references to the log, table, hero, game state, classes and seed, so
// these must outlive `services`. A copied rig would have rules that still point into the first
// one.
void body_game_services(RecordingGameServices& services, CallLog& log, MobyArray& table, HeroRecord& hero,
                        GameState& game, const MobyClassProvider& classes, uint32_t& seed) {
    services.spawn_rule = [&log, &classes](MobyArray& t, uint16_t class_id, uint64_t frame_number) {
        const SlotSpawn s = spawn_moby_slot(t, classes, class_id, frame_number);
        // A spawn that takes no slot is logged with 0 and answered with an empty `SpawnedMoby`.
        log.add("spawn", class_id, s.taken ? s.slot : uint64_t{0});
        return s.taken ? SpawnedMoby{1, s.slot} : SpawnedMoby{};
    };
    services.despawn_rule = [&log](MobyArray& t, uint64_t row, uint64_t) {
        log.add("despawn", row);
        t[row].state = 254;
    };
    services.run_rule = [&log, &table, &hero, &game, &classes, &seed](
                            const std::function<void(ServicesContext&)>& body) {
        HeroRecord copy = hero;
        ServicesContext ctx = services_context_new(table, copy, seed, classes, game, 0);
        // Entries the closure logs come before the run's own, and its changes to the hero are lost
        // with the copy.
        body(ctx);
        log.add("services.run");
    };
}

std::pair<bool, uint64_t> RecordingBodyNeighbours::giant_missile_launch(ServicesContext&, Ps2Float heading,
                                                                       Ps2Float elevation, Ps2Float aim_height,
                                                                       uint64_t source, const HeroVec3& point,
                                                                       std::optional<uint64_t> target) {
    // A target is logged only as present or not, so two launches that differ just in the target's
    // row look alike.
    log_.add("missile", heading, elevation, aim_height, source, Ps2Vec{point[0], point[1], point[2], {}},
             target.has_value());
    return {true, 0};
}

SyntheticLevel body_level(uint16_t class_id) {
    MobySpawnTemplate plain;
    plain.scale = formats::ps2::kOne;
    MobySpawnTemplate light = plain;
    light.scale = formats::ps2::kTwo;
    return SyntheticLevelBuilder()
        .static_moby(class_id, Ps2Vec{Ps2Float::from_host(50.0f), Ps2Float::from_host(60.0f),
                                        Ps2Float::from_host(10.0f), formats::ps2::kOne})
        .dynamic_slots(8)
        .class_template(body_class::kZinkoLight, light)
        .class_template(body_class::kZinkoGear, plain)
        .class_template(body_class::kShockwave, plain)
        .class_template(body_class::kHeadBeam, plain)
        .class_template(body_class::kZuvovuzaz, plain)
        .build();
}

HeroSequenceSet body_sequence_set() {
    HeroSequenceSet set;
    set.sequences.resize(131);
    for (uint32_t s = 0; s < 131; ++s) {
        // Tested left to right: 12 gives 60 and 10 gives 40, while 13 falls through to 20. The
        // largest count, 60, fits the end count's byte.
        const uint32_t n = s == 0 ? 40 : s == 3 || s == 12 ? 60 : s >= 9 && s <= 11 ? 40 : 20;
        HeroSequence seq;
        for (uint32_t k = 0; k < n; ++k) seq.frames.push_back({formats::ps2::kOne, static_cast<int16_t>(16 * k)});
        seq.end_count = static_cast<uint8_t>(n);
        seq.seq_byte = static_cast<uint8_t>(s);
        set.sequences[s] = seq;
    }
    return set;
}

BodyRunRig::BodyRunRig(uint8_t body, uint32_t state, uint16_t body_class_id) {
    rig.anim = live_hero_anim(nullptr, body_sequence_set());
    MobyArray& t = rig.mobys;
    // Three fixed rows, then eight free ones; `first_dynamic` and `free_count` below must agree
    // with this size.
    t.records.resize(3 + 8);
    for (uint64_t r = 0; r < t.records.size(); ++r) t.records[r].slot_index = static_cast<uint32_t>(r);
    t.records[kHeroRow].state = 0;
    t.records[kBodyRow].class_id = body_class_id;
    t.first_dynamic = 3;
    t.free_count = 8;
    MobySpawnTemplate plain;
    plain.scale = formats::ps2::kOne;
    for (uint16_t c : {body_class::kZinkoLight, body_class::kZinkoGear, body_class::kShockwave, body_class::kHeadBeam})
        classes.templates[c] = plain;
    body_game_services(services, log, t, rig.hero, game, classes, rig.seed);
    BodySwitchRequest request;
    request.body_switch_state = state;
    request.body_switch_body = body;
    request.body_switch_moby = kBodyRow;
    request.body_switch_class = body_class_id;
    rig.hero.level = 2;
    hero_reset(rig.hero, rig.args(), body, state, request, nullptr);
}

void BodyRunRig::body_tick() {
    // The frame is passed before it is counted, so the first tick runs as frame 0.
    hero_body_tick(rig.hero, rig.mobys, kHeroRow, rig.anim, services, sound, rig.seed, frame, neighbours);
    ++frame;
}

}  // namespace qz::game::test
