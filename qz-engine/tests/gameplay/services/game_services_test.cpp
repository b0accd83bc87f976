/*
 * Exercises EngineGameServices over a small moby table and a fresh game state: effect slots,
 * spawning and removal, hits, queries and the context handed to the moby run. Fixture owns the
 * table, state, hero and seed and gives the services pointers to them, so a test calls a service
 * and then reads the state directly. Refused requests are checked by comparing the state before
 * and after, and bad row numbers by death tests. The context tests also show that
 * run_with_services keeps its cells borrowed until the callable returns.
 */
#include "qz-engine/src/gameplay/services/game_services.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_update/moby_table_build.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"

namespace qz::engine::gameplay {
namespace {

using formats::Ps2Float;
using game::EffectPayload;
using game::EffectSlot;

// A tick's services over a table of `statics` live class-3 mobys and
// `dynamic` free slots, one class template (class 3) and a fresh game state.
struct Fixture {
    // The services keep pointers to these members, so a Fixture must not be copied or moved once
    // it is built.
    game::MobyArray table;
    game::GameState state = game::game_state_new();
    game::BorrowCell<game::GameState> cell{state};
    game::HeroRecord hero;
    uint32_t seed = 1234;
    game::TemplateClassProvider classes;
    EngineGameServices services;

    // Class 3 is the only one with a template; the tests use classes 4 and 9 as classes that have
    // none.
    static std::shared_ptr<const game::ClassTemplateTable> templates() {
        auto t = std::make_shared<game::ClassTemplateTable>();
        game::ClassTemplate c;
        c.class_id = 3;
        c.spawn.has_update = 1;
        // class_lookup answers 5 for this class, the low byte of the word.
        c.spawn.kind_word = 0x1205;
        t->emplace(3, c);
        return t;
    }

    // The services are built while the table is still empty. That works because they hold its
    // address, and the body then assigns into the same object.
    explicit Fixture(uint64_t statics = 2, uint64_t dynamic = 2, GameServicesData extra = {})
        : classes(templates()), services(data_for(extra)) {
        // By default rows 0 and 1 are placed mobys and rows 2 and 3 are free, so row 4 is the
        // first one out of range.
        std::vector<game::MobyRecord> placed(statics);
        for (auto& m : placed) {
            m.state = 0;
            m.class_id = 3;
        }
        table = game::append_dynamic_slots(std::move(placed), dynamic);
    }

    // Overwrites the five pointers to the fixture's own members and leaves the rest as passed, so
    // a test fills in only the optional parts it needs.
    GameServicesData data_for(GameServicesData d) {
        d.classes = &classes;
        d.game = &cell;
        d.table = &table;
        d.hero = &hero;
        d.seed = &seed;
        return d;
    }
};

// Four consecutive words starting at the tag keep payloads with different tags apart; the
// constants are the bits of 1.0 and 2.0.
EffectPayload payload(uint32_t tag) { return {tag, tag + 1, tag + 2, tag + 3, 0x3f800000, 0, 0, 0x40000000}; }

TEST(GameServicesEffects, LoadLimitAndFreeSlots) {
    struct Case {
        const char* name;
        uint32_t load_bits;
        int taken_before;  // slots 0.. in use beforehand
        int32_t want;
    };
    // The load limit is inclusive: 0.8 is still accepted and 0.81 refused. The lowest free slot is
    // taken, so three in use gives slot 3, and with all eight in use the answer is -1.
    const Case cases[] = {
        {"idle", 0x00000000, 0, 0},
        {"load 0.8 exactly", Ps2Float::from_host(0.8f).bits, 0, 0},
        {"load 0.81", Ps2Float::from_host(0.81f).bits, 0, -1},
        {"three in use", 0, 3, 3},
        {"all eight in use", 0, 8, -1},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.state.load_factor = Ps2Float::from_bits(c.load_bits);
        for (int i = 0; i < c.taken_before; ++i) f.state.light_slots.slots[size_t(i)].state = 1;
        // Kept so that a refused request can be shown to change no slot and no key.
        const game::LightSlots before = f.state.light_slots;
        EXPECT_EQ(f.services.add_effect_request(payload(7)), c.want) << c.name;
        if (c.want < 0) {
            EXPECT_EQ(f.state.light_slots, before) << c.name;
        } else {
            EXPECT_EQ(f.services.effect_request(uint32_t(c.want)), (EffectSlot{1, payload(7)})) << c.name;
            // The slot's key counts how often it has been handed out, so the first use takes it
            // from 0 to 1.
            EXPECT_EQ(f.state.light_slots.keys[size_t(c.want)], 1u) << c.name;
        }
    }
}

TEST(GameServicesEffects, ClearReusesAndCountsSetDoesNot) {
    Fixture f;
    ASSERT_EQ(f.services.add_effect_request(payload(1)), 0);
    ASSERT_EQ(f.services.add_effect_request(payload(2)), 1);
    f.services.clear_effect_request(0);
    // Cleared: free again, the payload kept.
    EXPECT_EQ(f.services.effect_request(0), (EffectSlot{0, payload(1)}));
    // Slot 0 is used again ahead of the untouched slot 2, and its key rises to 2. Setting the slot
    // afterwards replaces the payload but does not count as another use.
    EXPECT_EQ(f.services.add_effect_request(payload(3)), 0);
    EXPECT_EQ(f.state.light_slots.keys[0], 2u);
    f.services.set_effect_request(0, payload(4));
    EXPECT_EQ(f.state.light_slots.keys[0], 2u);
    EXPECT_EQ(f.services.effect_request(0), (EffectSlot{1, payload(4)}));
    // Past slot 7 nothing happens and the answer is unused.
    const game::LightSlots before = f.state.light_slots;
    // Indexes past the eight slots are ignored on writing, and reading them answers a slot not in
    // use, even for 0xffffffff.
    f.services.set_effect_request(8, payload(5));
    f.services.clear_effect_request(9);
    EXPECT_EQ(f.state.light_slots, before);
    EXPECT_EQ(f.services.effect_request(8).in_use, 0u);
    EXPECT_EQ(f.services.effect_request(0xffffffff).in_use, 0u);
}

TEST(GameServicesMobys, DespawnStaticAndDynamicRows) {
    Fixture f(2, 2);
    // The answer is a found flag and a row: row 2 is the first free dynamic slot after the two
    // placed mobys.
    ASSERT_EQ(f.services.spawn_class_moby(f.table, 3, 0), (game::SpawnedMoby{1, 2}));
    // A placed row ends in state 253 and a dynamic one in 254. The free_since value is the tick
    // plus 2, so 10 gives 12 and 11 gives 13.
    f.services.despawn_moby_at(f.table, 1, 10);
    f.services.despawn_moby_at(f.table, 2, 11);
    EXPECT_EQ(f.table[1].state, 253);
    EXPECT_EQ(f.table[1].free_since, 12u);
    EXPECT_EQ(f.table[2].state, 254);
    EXPECT_EQ(f.table[2].free_since, 13u);
    EXPECT_EQ(f.table[2].grid_rect, game::kNoGridCells);
    EXPECT_DEATH(f.services.despawn_moby_at(f.table, 4, 0), "index out of bounds");
}

TEST(GameServicesMobys, SpawnResetsTheRowsAnimationEntry) {
    Fixture f(2, 2);
    // Three filled entries for a table of four rows: the spawn into row 2 must empty entry 2 and
    // leave entry 1, while the later spawn into row 3 has to lengthen the list to four.
    f.state.class_anim_slots.assign(3, formats::MobyFrame{});
    EXPECT_EQ(f.services.spawn_class_moby(f.table, 3, 0), (game::SpawnedMoby{1, 2}));
    EXPECT_EQ(f.table[2].class_id, 3);
    EXPECT_EQ(f.table[2].has_update, 1u);
    ASSERT_EQ(f.state.class_anim_slots.size(), 3u);
    EXPECT_FALSE(f.state.class_anim_slots[2].has_value());
    EXPECT_TRUE(f.state.class_anim_slots[1].has_value());
    EXPECT_EQ(f.services.spawn_class_moby(f.table, 9, 0), (game::SpawnedMoby{1, 3}));  // no template: a bare moby
    EXPECT_EQ(f.table[3].flags, 7);
    EXPECT_EQ(f.state.class_anim_slots.size(), 4u);
    // Rows 2 and 3 are both taken by now, so the spawn reports nothing found, even for a class
    // with a template.
    EXPECT_EQ(f.services.spawn_class_moby(f.table, 3, 0).found, 0u);  // no free slot
}

TEST(GameServicesMobys, ClassLookupAndSubmitHit) {
    Fixture f;
    EXPECT_EQ(f.services.class_lookup(3), (std::pair<bool, uint8_t>{true, 5}));
    EXPECT_EQ(f.services.class_lookup(4), (std::pair<bool, uint8_t>{false, 0}));
    game::HitTemplate hit;
    hit.strength = Ps2Float::from_host(2.0f);
    // The first hit goes into record 0, the row remembers that index and the head moves on to 1.
    f.services.submit_hit(f.table, 1, hit);
    EXPECT_EQ(f.table[1].damage_slot, 0);
    EXPECT_EQ(f.state.damage_table.records[0].target, 1u);
    EXPECT_EQ(f.state.damage_table.head, 1);
    EXPECT_DEATH(f.services.submit_hit(f.table, 4, hit), "index out of bounds");
}

TEST(GameServicesHits, MarkingWalksTheRingFromTheOldHead) {
    struct Case {
        uint8_t old_head, new_head;
        std::vector<size_t> marked;
    };
    // Marking starts at the old head and stops before the new one. From 62 to 1 it wraps around
    // the 64 records: 62, 63, then 0; the expected list is in index order because the loop below
    // collects it that way.
    const Case cases[] = {
        {5, 5, {}},
        {5, 8, {5, 6, 7}},
        {62, 1, {0, 62, 63}},
    };
    for (const Case& c : cases) {
        game::DamageTable d;
        d.head = c.new_head;
        mark_new_hits(d, c.old_head);
        std::vector<size_t> got;
        for (size_t i = 0; i < d.records.size(); ++i) {
            if (d.records[i].marker == 1) got.push_back(i);
        }
        EXPECT_EQ(got, c.marked) << int(c.old_head) << " to " << int(c.new_head);
    }
    game::DamageTable d;
    // Valid heads are 0 to 63, so 64 is stopped instead of being wrapped to 0.
    EXPECT_DEATH(mark_new_hits(d, 64), "index out of bounds");
}

TEST(GameServicesQueries, NothingToHitAnswersNone) {
    Fixture f;
    // The two points make a vertical segment from z 5 down to -5 at x 1, y 1, used by the ray and
    // segment queries.
    const formats::Ps2Vec a{Ps2Float::from_host(1), Ps2Float::from_host(1), Ps2Float::from_host(5), {}};
    const formats::Ps2Vec b{Ps2Float::from_host(1), Ps2Float::from_host(1), Ps2Float::from_host(-5), {}};
    game::HitParameters hit;
    EXPECT_EQ(f.services.query_objects(f.table, Ps2Float::from_host(2), a, 0, 0, 0, &hit),
              (std::pair<bool, uint64_t>{false, 0}));
    EXPECT_EQ(f.services.query_ray_hit(f.table, a, b, 0, 0, 0, hit).first, game::kHitNone);
    EXPECT_FALSE(f.services.query_segment(f.table, a, b, 0, 0, 0).first);
    const game::SegmentQueryHit full = f.services.query_segment_full(f.table, a, b, 0, 0, 0);
    EXPECT_EQ(full.kind, game::kHitNone);
    // A query that hits nothing must not file a record either, so the head has not moved.
    EXPECT_EQ(f.state.damage_table.head, 0);
}

TEST(GameServicesContext, ProvidersOfTheContext) {
    AudioState audio;
    // Slot 3 belongs to owner 77, which lets the callable check that the provider works on this
    // audio state and not on an empty one.
    audio.voice_table.slots[3].state = 1;
    audio.voice_table.slots[3].owner_kind = 0;
    audio.voice_table.slots[3].owner = 77;
    game::BorrowCell<AudioState> audio_cell(audio);
    game::InventoryCopy inventory;
    inventory.amounts[4] = 30;  // stale: the hero's count replaces it
    inventory.bytes[5] = 1;
    inventory.values[6] = 0x40400000;
    game::LevelGroupRecords groups;
    groups.bytes[2] = 9;
    struct Case {
        const char* name;
        bool listener, audio, views;
        bool want_sound;
    };
    // A sound provider needs both the listener and the audio state; with one of them missing the
    // context's sound pointer is null.
    const Case cases[] = {
        {"bare", false, false, false, false},
        {"audio without listener", false, true, true, false},
        {"listener without audio", true, false, true, false},
        {"both", true, true, true, true},
    };
    for (const Case& c : cases) {
        GameServicesData d;
        if (c.listener) d.listener = SoundListener{};
        if (c.audio) d.audio = &audio_cell;
        if (c.views) {
            d.inventory = &inventory;
            d.groups = &groups;
        }
        Fixture f(2, 2, d);
        f.hero.owned_items[3] = 7;
        f.hero.item_counts[4] = 12;
        // The checks sit inside the callable, so without this count a service that never called it
        // would pass unnoticed.
        int calls = 0;
        f.services.run_with_services([&](game::ServicesContext& ctx) {
            ++calls;
            ASSERT_EQ(ctx.sound != nullptr, c.want_sound) << c.name;
            // The provider works on the audio state the call holds.
            if (ctx.sound) {
                EXPECT_TRUE(ctx.sound->voice_owned(3, 77)) << c.name;
                EXPECT_FALSE(ctx.sound->voice_owned(3, 78)) << c.name;
            }
            EXPECT_EQ(&ctx.table, &f.table);
            EXPECT_EQ(ctx.seed, 1234u);
            if (c.views) {
                EXPECT_EQ(ctx.inventory->item_byte(3), 1) << c.name;  // refreshed from the hero
                // The snapshot had this byte as 1, but the hero does not own item 5, so the
                // refresh clears it. Values such as item 6 are kept from the snapshot.
                EXPECT_EQ(ctx.inventory->item_byte(5), 0) << c.name;
                EXPECT_EQ(ctx.inventory->item_amount(4), 12u) << c.name;
                EXPECT_EQ(ctx.inventory->item_value(6), 0x40400000) << c.name;
                EXPECT_EQ(ctx.level_groups->entry_byte(2), 9) << c.name;
            } else {
                // Without an inventory or group records the context still has views that can be
                // asked, and they answer fixed neutral values.
                EXPECT_EQ(ctx.inventory->item_value(0), -1) << c.name;  // the neutral view
                EXPECT_EQ(ctx.level_groups->entry_word(0), 0x7fffffffu) << c.name;
            }
        });
        EXPECT_EQ(calls, 1) << c.name;
    }
    // The context runs with the engine's routines when it has them.
    const game::MobyRoutines mine = game::default_moby_routines();
    for (const game::MobyRoutines* routines : {static_cast<const game::MobyRoutines*>(nullptr), &mine}) {
        GameServicesData d;
        d.routines = routines;
        Fixture f(2, 2, d);
        // Starts at an address that is wrong for the null case, so null is accepted only if the
        // callable really saw it.
        const game::MobyRoutines* seen = &mine;
        f.services.run_with_services([&](game::ServicesContext& ctx) { seen = ctx.routines; });
        EXPECT_EQ(seen, routines);
    }
}

// While the callable runs, the game state, the particle system and the
// audio state are all held: reaching any of them again stops the program.
TEST(GameServicesContext, TheCallHoldsItsThreeCells) {
    // The wording depends on the second request: borrow_mut on a held cell reports "already
    // borrowed", and borrow on a mutably held one "already mutably borrowed".
    EXPECT_DEATH(
        {
            AudioState audio;
            game::BorrowCell<AudioState> audio_cell(audio);
            GameServicesData d;
            d.listener = SoundListener{};
            d.audio = &audio_cell;
            Fixture f(2, 2, d);
            f.services.run_with_services([&](game::ServicesContext&) { audio_cell.borrow_mut(); });
        },
        "already borrowed");
    EXPECT_DEATH(
        {
            game::ParticleSystem particles;
            game::BorrowCell<game::ParticleSystem> particle_cell(particles);
            GameServicesData d;
            d.particles = &particle_cell;
            Fixture f(2, 2, d);
            f.services.run_with_services([&](game::ServicesContext&) { particle_cell.borrow(); });
        },
        "already mutably borrowed");
}

// The effect calls borrow the game state themselves, so they cannot be used from inside the
// callable; code running there has to go through the context it is given.
TEST(GameServicesContext, ANestedGameStateBorrowStops) {
    Fixture f;
    EXPECT_DEATH(f.services.run_with_services([&](game::ServicesContext&) { f.services.clear_effect_request(0); }),
                 "already borrowed");
}

}  // namespace
}  // namespace qz::engine::gameplay
