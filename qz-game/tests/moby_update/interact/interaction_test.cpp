/*
 * Drives the talk logic of a moby against a small synthetic level and checks what it leaves in the
 * game state. The tests other than the facing test build a Talk fixture, edit its public state,
 * call one of the interaction functions and read the results back. The talker's slot picks a list
 * of entries, and the index of the current entry is kept in the talker's own pvars, so a later
 * call carries on where the one before stopped. Message requests, progress changes and events are
 * collected in lists in the game state, where their order and number can be compared.
 */
#include "qz-game/src/moby_update/interact/interaction.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

// The talker's row in the moby table, which also appears as the last field of a message request.
constexpr uint64_t kTalker = 1;
// Byte offset of the talk block inside the talker's pvars. The tests touch byte 8 (0xff disables),
// byte 9 (initialised), bytes 12 to 15 (the radius) and bytes 54 and 55 (the current entry).
constexpr uint64_t kBlock = 200;

std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// The defaults make an unconditional entry: condition kind 0 and no flags. A message of -1 means
// none. When a condition holds the dialog goes to `branch`, if not to `otherwise`; `next` is where
// a press leads. The flag values used here are 1 (automatic), 4 and 8 (carry out the entry's
// action).
InteractionEntry entry(int32_t text, int16_t message, uint16_t next, int16_t condition = 0, int16_t argument = 0,
                       uint16_t branch = 0, uint16_t otherwise = 0, uint16_t flags = 0) {
    return {text, message, next, condition, argument, branch, otherwise, flags};
}

// The talker (row 1) at (10, 10, 0), facing -y toward the hero at (10, 8, 0),
// who faces +y. Level 1's talk slots are 0..3; the talker uses slot 2.
struct Talk {
    SyntheticLevel level = SyntheticLevelBuilder().static_moby(77, Ps2Vec{f(10), f(10), f(0), f(1)}).build();
    // Reads `level`, so it must be declared after it: members are initialised in the order of
    // their declaration. The last argument, 100, is the present time for the cooldown and the key
    // of the hero snapshot cache.
    ServicesContext ctx = services_context_new(level.play->tick.mobys, level.play->tick.hero, level.play->tick.seed,
                                               *level.classes, level.play->game, 100);
    std::shared_ptr<TalkTables> tables = std::make_shared<TalkTables>();

    Talk() {
        MobyRecord& t = table().records[kTalker];
        t.state = 1;
        t.rotation.z = f(-1.5707964f);
        // 264 bytes, so the 64-byte block ends exactly at the end of the pvars. Taking away one
        // byte makes the block too short.
        t.pvars.assign(kBlock + 64, 0);
        put_f32(12, f(1.5f));  // radius: within 3.0, facing within 1.5 radians
        HeroRecord& h = hero();
        h.position = {f(10), f(8), f(0), f(1)};
        h.rotation.z = f(1.5707964f);
        h.health = 5;
        h.state = 1;
        // Level n owns the slots from element n up to, not including, element n + 1. Level 1 runs
        // from 0 to 4 and so has slots 0 to 3; level 2 runs from 4 to 4 and has none.
        tables->level_ranges = {0, 0, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};
        tables->node_lists.resize(4);
        // Entry 0 only shows text, entry 1 carries message 5, and entry 2 names itself as its next
        // entry, so the dialog comes to rest there.
        tables->node_lists[2] = {entry(100, -1, 1), entry(101, 5, 2, 0, 0, 0, 0, 4), entry(102, -1, 2)};
        // 43 price rows, all zero until a test fills one in; an argument of 43 or more lies
        // outside the table.
        tables->price_table.assign(43, {});
        // Two halves of 37 items: the message for item i is at i, and the one for an item the hero
        // already owns is at i + 37. -1 marks no message.
        tables->item_messages.assign(74, -1);
        GameState& g = game();
        // The game shares this object with the fixture, so a test can edit `tables` after
        // construction and the next call sees the change.
        g.level_tables = tables;
        g.current_level = 1;
        g.interaction_slots = {{kTalker, 2}};
        g.interaction_values.assign(121, 0);
        auto texts = std::make_shared<TextTable>();
        for (int id : {100, 101, 102}) texts->push_back({bytes("Text " + std::to_string(id)), uint32_t(id), 0});
        texts->push_back({bytes("Costs %d bolts"), 200, 0});
        // Texts 201 and 202 sit on the two sides of the length limit: 79 bytes still fit, 80 do
        // not.
        texts->push_back({std::vector<uint8_t>(79, 'x'), 201, 0});
        texts->push_back({std::vector<uint8_t>(80, 'y'), 202, 0});
        g.text_table = texts;
    }
    MobyArray& table() { return level.play->tick.mobys; }
    HeroRecord& hero() { return level.play->tick.hero; }
    GameState& game() { return level.play->game; }
    // Writes the raw bits, lowest byte first and relative to the block, so the stored float is bit
    // for bit the one given.
    void put_f32(uint64_t at, Ps2Float v) {
        for (uint64_t i = 0; i < 4; ++i) table().records[kTalker].pvars[kBlock + at + i] = static_cast<uint8_t>(v.bits >> (8 * i));
    }
    // Joins bytes 54 and 55, low byte first, and reads them as signed, so 0xffff would come back
    // as -1.
    int16_t current() {
        const auto& b = table().records[kTalker].pvars;
        return static_cast<int16_t>(b[kBlock + 54] | b[kBlock + 55] << 8);
    }
    InteractStep step() { return moby_interact_step(ctx, kTalker, kBlock); }
    std::string text() { return {game().message_text.begin(), game().message_text.end()}; }
};

TEST(Interaction, ApproachPromptPressAndAdvance) {
    Talk t;
    t.hero().position = {f(10), f(4), f(0), f(1)};  // 6 away: too far
    // Out of range, the step hands back the distance, here 10 - 4 = 6. In range it returns the
    // default value, as the next step shows.
    EXPECT_EQ(t.step(), (InteractStep{false, 6.0f}));
    EXPECT_EQ(t.table().records[kTalker].pvars[kBlock + 9], 1);  // initialised on the way
    t.hero().position = {f(10), f(8), f(0), f(1)};
    // In range: the prompt and the entry's text.
    EXPECT_EQ(t.step(), InteractStep{});
    EXPECT_EQ(t.game().prompt_shown, 1);
    EXPECT_EQ(t.text(), "Text 100");
    // The press: entry 0 has no message, so the dialog advances to entry 1,
    // whose flag bit 2 is clear... and the talk value is logged once.
    t.game().pad_bits = kInteractButton;
    // `started` tells that the press was taken, not that a message was queued: entry 0 has none,
    // and the dialog still moves on.
    EXPECT_TRUE(t.step().started);
    EXPECT_EQ(t.current(), 1);
    EXPECT_EQ(t.text(), "Text 101");
    EXPECT_EQ(t.game().interaction_values[2], 1);
    ASSERT_EQ(t.game().change_log.size(), 1u);
    // The third field is the new value and the fourth the slot: slot 2 went from 0 to 1.
    EXPECT_EQ(t.game().change_log[0], (ProgressChange{ProgressKind::Talked, 0, 1, 2, 0}));
    EXPECT_EQ(t.game().interaction_active, 0u);  // cleared: no message to show
    // Entry 1 starts message 5.
    EXPECT_TRUE(t.step().started);
    ASSERT_EQ(t.game().message_requests.size(), 1u);
    // The second field is the message id from entry 1. The button is still held from the step
    // before, and that is enough to start it.
    EXPECT_EQ(t.game().message_requests[0], (MessageRequest{1, 5, 1, kTalker}));
    EXPECT_EQ(t.table().records[kTalker].flags & 1, 1);
    EXPECT_EQ(t.game().interaction_active, 1u);
    EXPECT_EQ(t.game().interaction_moby, kTalker);
    ASSERT_TRUE(t.game().hero_snapshot_cache.has_value());
    // The snapshot is cached under the time the context was built with.
    EXPECT_EQ(t.game().hero_snapshot_cache->first, 100u);
    const HeroOverride& o = t.game().hero_snapshot_cache->second.overrides[0];
    EXPECT_EQ(o.kind, 0);
    EXPECT_EQ(o.byte_arg, 1);
    EXPECT_EQ(o.word_arg, 100u);
    EXPECT_EQ(t.game().change_log.size(), 1u);  // the value was already 1
    // Advancing from entry 1 (flag bit 2) to entry 2 starts entry 2's message: none.
    interact_show_dialog(t.ctx, kTalker, kBlock, true);
    EXPECT_EQ(t.current(), 2);
    EXPECT_EQ(t.text(), "Text 102");
    // Entry 2 has message -1, so the one request is still that of entry 1.
    EXPECT_EQ(t.game().message_requests.size(), 1u);
    // While a message flow runs nothing starts.
    t.game().flow_mode = 1;
    EXPECT_EQ(t.step(), InteractStep{});
}

TEST(Interaction, GatesOfTheStep) {
    // One change to a setup that would otherwise start, so a false result can be put down to that
    // change alone.
    struct Case {
        const char* name;
        std::function<void(Talk&)> edit;
        bool started;
    };
    // The first case changes nothing and proves that the common setup does start. Without it the
    // false cases could pass for the wrong reason. The cooldown case uses 101, one past the
    // context's time of 100.
    const Case cases[] = {
        {"pressed", [](Talk&) {}, true},
        {"hero state 29", [](Talk& t) { t.hero().state = 29; }, false},
        {"no health", [](Talk& t) { t.hero().health = 0; }, false},
        {"block too short", [](Talk& t) { t.table().records[kTalker].pvars.resize(kBlock + 63); }, false},
        {"cooling down", [](Talk& t) { t.game().interaction_cooldown_until = 101; }, false},
        {"turned away", [](Talk& t) { t.table().records[kTalker].rotation.z = f(1.5707964f); }, false},
        {"hero turned away", [](Talk& t) { t.hero().rotation.z = f(-1.5707964f); }, false},
        {"exactly at 2 r", [](Talk& t) { t.hero().position.y = f(7); }, true},
        {"no slot", [](Talk& t) { t.game().interaction_slots.clear(); }, false},
        {"slot past the level's range", [](Talk& t) { t.game().interaction_slots[kTalker] = 4; }, false},
        {"disabled", [](Talk& t) {
             // This first step initialises the block and takes the press, moving to entry 1. A
             // second step would then start message 5, so the false result comes from the 0xff
             // byte.
             t.step();
             t.table().records[kTalker].pvars[kBlock + 8] = 0xff;
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Talk t;
        t.game().pad_bits = kInteractButton;
        t.hero().position.y = f(8);
        // Runs after the common setup, so that a case can override the button or the position.
        c.edit(t);
        EXPECT_EQ(t.step().started, c.started);
    }
    Talk far;
    // The next float below 7 puts the hero about 3.0000005 away, just over the limit of 3.0.
    // Together with the case at exactly 7 this shows that the limit itself is still in range.
    far.hero().position.y = Ps2Float::from_bits(f(7).bits - 1);  // 2 r and a little
    EXPECT_TRUE(far.step().distance.has_value());
    Talk short_block;
    short_block.table().records[kTalker].pvars.resize(kBlock + 63);
    short_block.step();
    EXPECT_EQ(short_block.table().records[kTalker].pvars[kBlock + 9], 0);  // never initialised
}

TEST(Interaction, AutomaticEntryAndTalkedBefore) {
    Talk t;
    t.tables->node_lists[2][0].flags = 1;  // automatic: no press, no facing
    // The hero looks away and no button is set, so only the automatic flag can let this step
    // start.
    t.hero().rotation.z = f(-1.5707964f);
    EXPECT_TRUE(t.step().started);
    // With the slot's value set and entry 0 of condition kind 0, a new block
    // starts at entry 0's next entry.
    Talk u;
    u.game().interaction_values[2] = 1;
    // Returns the talker's slot on success. An offset beyond the pvars and an empty entry list
    // both give -1.
    EXPECT_EQ(interaction_block_init(u.ctx, kTalker, kBlock), 2);
    EXPECT_EQ(u.current(), 1);
    EXPECT_EQ(interaction_block_init(u.ctx, kTalker, 100000), -1);
    u.tables->node_lists[2].clear();
    EXPECT_EQ(interaction_block_init(u.ctx, kTalker, kBlock), -1);
}

TEST(Interaction, ConditionKinds) {
    struct Case {
        const char* name;
        int16_t kind;
        int16_t argument;
        // Prepares only what the condition reads. What it leaves alone stays at the fixture's
        // starting state, which the cases that expect false often rely on.
        std::function<void(Talk&)> setup;
        bool holds;
    };
    // Returns a function that holds its own copy of n, since it is called long after this one has
    // returned.
    auto bolts = [](int32_t n) { return [n](Talk& t) { t.game().bolts = n; }; };
    // Each gold weapon uses up 4 gold bolts: 40 bolts less 9 * 4 leaves 4 free, while 12 weapons
    // would need 48 and the count stops at 0 instead of going negative.
    auto gold = [](int32_t bolts_taken, int weapons) {
        return [=](Talk& t) {
            t.game().gold_bolt_count = bolts_taken;
            t.game().gold_weapon_flags.assign(40, 0);
            for (int i = 0; i < weapons; ++i) t.game().gold_weapon_flags[i] = 1;
        };
    };
    // Price and count limits are tested on both sides, such as 500 and 499 bolts for a price of
    // 500. Argument 60 is past the 43 price rows, so its price is 0 and even 0 bolts reach it.
    // Kind 3 needs two records to differ: the hero's list says owned and the game's list says not
    // yet obtained.
    const Case cases[] = {
        {"1: bolts reach the price", 1, 3, bolts(500), true},
        {"1: bolts short of the price", 1, 3, bolts(499), false},
        {"1: price outside the table costs 0", 1, 60, bolts(0), true},
        {"2: the hero owns the item", 2, 7, [](Talk& t) { t.hero().owned_items[7] = 1; }, true},
        {"2: not owned", 2, 7, [](Talk&) {}, false},
        {"2: item 37", 2, 37, [](Talk&) {}, false},
        {"3: owned, not yet obtained", 3, 7,
         [](Talk& t) {
             t.hero().owned_items[7] = 1;
             t.game().owned_items.assign(37, 0);
         },
         true},
        {"3: owned and obtained", 3, 7,
         [](Talk& t) {
             t.hero().owned_items[7] = 1;
             t.game().owned_items.assign(37, 1);
         },
         false},
        {"4: level byte set", 4, 5, [](Talk& t) { t.game().level_bytes.assign(128, 0), t.game().level_bytes[5] = 1; },
         true},
        {"4: level byte outside", 4, 5, [](Talk&) {}, false},
        {"5: 40 gold bolts, 9 weapons: 4 free", 5, 4, gold(40, 9), true},
        {"5: 40 gold bolts, 9 weapons: not 5", 5, 5, gold(40, 9), false},
        {"5: 10 weapons or more: 0 free", 5, 1, gold(40, 12), false},
        {"5: 0 free reaches 0", 5, 0, gold(40, 12), true},
        {"6: price and 4 gold bolts", 6, 3,
         [gold](Talk& t) {
             // Exactly the price in bytes 20 and 21 of the row, so the next case, with the same
             // bolts, fails on its gold bolts alone.
             t.game().bolts = 2500;
             gold(4, 0)(t);
         },
         true},
        {"6: only 3 gold bolts", 6, 3,
         [gold](Talk& t) {
             t.game().bolts = 2500;
             gold(3, 0)(t);
         },
         false},
        {"negative argument reads 0", 4, -3,
         [](Talk& t) { t.game().level_bytes.assign(128, 0), t.game().level_bytes[0] = 1; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Talk t;
        t.tables->price_table[3] = {};
        // Prices are stored low byte first: 0xf4 and 0x01 make 0x01f4 = 500, which kind 1 reads.
        // Kind 6 reads its own price from bytes 20 and 21, 0x09c4 = 2500.
        t.tables->price_table[3].bytes[0] = 0xf4, t.tables->price_table[3].bytes[1] = 0x01;   // 500
        t.tables->price_table[3].bytes[20] = 0xc4, t.tables->price_table[3].bytes[21] = 0x09;  // 2500
        // Entries 1 and 2 have no condition, so the walk stops on whichever one entry 0 leads to,
        // and the current index tells how the condition was judged.
        t.tables->node_lists[2] = {entry(100, -1, 0, c.kind, c.argument, 1, 2), entry(101, -1, 1), entry(102, -1, 2)};
        c.setup(t);
        interaction_block_init(t.ctx, kTalker, kBlock);
        // With false the dialog does not advance to the next entry, but conditions are still
        // followed, so the index can change here.
        interact_show_dialog(t.ctx, kTalker, kBlock, false);
        EXPECT_EQ(t.current(), c.holds ? 1 : 2);
        EXPECT_EQ(t.text(), c.holds ? "Text 101" : "Text 102");  // the new entry's text at once
    }
}

TEST(Interaction, PriceTexts) {
    struct Case {
        uint32_t price, language;
        const char* text;
    };
    // The number is split at the thousands and the rest is filled to three digits, with a leading
    // 0 when there are no thousands: 7 gives 0 and 007. Of the languages tried, 3, 5 and 9
    // separate with a dot and the others with a comma.
    const Case cases[] = {{2500, 0, "2,500"}, {2500, 1, "2,500"}, {2500, 2, "2,500"}, {2500, 4, "2,500"},
                          {2500, 3, "2.500"}, {2500, 5, "2.500"}, {2500, 9, "2.500"}, {7, 0, "0,007"},
                          {0, 0, "0,000"},    {65535, 0, "65,535"}, {1000, 0, "1,000"}, {999, 4, "0,999"}};
    for (const Case& c : cases) EXPECT_EQ(price_text(c.price, c.language), c.text);

    Talk t;
    t.tables->price_table[2].bytes[20] = 0xc4, t.tables->price_table[2].bytes[21] = 0x09;
    // Both ways out of the condition lead back to entry 0, so this text is shown whether or not
    // the price can be paid. Kind 6 is what puts row 2's price in place of the "%d".
    t.tables->node_lists[2] = {entry(200, -1, 0, 6, 2, 0, 0)};
    t.game().language_word = 3;
    interaction_block_init(t.ctx, kTalker, kBlock);
    interact_show_dialog(t.ctx, kTalker, kBlock, false);
    EXPECT_EQ(t.text(), "Costs 2.500 bolts");
    // Other kinds keep their "%d"; 79 bytes are shown, 80 are too long.
    for (auto [id, shown] : {std::pair{200, std::string("Costs %d bolts")}, std::pair{201, std::string(79, 'x')},
                             std::pair{202, std::string("Message too long")}}) {
        // The list is swapped without initialising the block again. That works because the current
        // entry is 0, which a list of one entry still has.
        t.tables->node_lists[2] = {entry(id, -1, 0)};
        interact_show_dialog(t.ctx, kTalker, kBlock, false);
        EXPECT_EQ(t.text(), shown);
    }
    // Text 0 takes the prompt down instead.
    t.game().prompt_shown = 1;
    // Text id 0 stands for no text.
    t.tables->node_lists[2] = {entry(0, -1, 0)};
    interact_show_dialog(t.ctx, kTalker, kBlock, false);
    EXPECT_EQ(t.game().prompt_shown, 0);
}

TEST(Interaction, ActionsOfTheFirstEntry) {
    Talk t;
    t.tables->price_table[3].bytes[0] = 100;
    t.game().bolts = 250;
    // Flag 8 with condition kind 1 makes the press pay the price: 250 bolts less the 100 of row 3
    // leaves 150.
    t.tables->node_lists[2] = {entry(100, -1, 1, 1, 3, 0, 0, 8), entry(101, -1, 1)};
    t.game().pad_bits = kInteractButton;
    EXPECT_TRUE(t.step().started);
    EXPECT_EQ(t.game().bolts, 150);
    Talk u;
    u.game().level_bytes.assign(128, 1);
    // The same flag with kind 4 clears the level byte that the condition tested, here byte 9, and
    // logs the change after the others.
    u.tables->node_lists[2] = {entry(100, -1, 1, 4, 9, 0, 0, 8), entry(101, -1, 1)};
    u.game().pad_bits = kInteractButton;
    EXPECT_TRUE(u.step().started);
    EXPECT_EQ(u.game().level_bytes[9], 0);
    EXPECT_EQ(u.game().change_log.back(), (ProgressChange{ProgressKind::ClearFlag, 0, 0, 9, 0}));
}

TEST(Interaction, PricePromptLogsTwoEvents) {
    Talk t;
    t.tables->node_lists[2] = {entry(100, -1, 0, 6, 0, 0, 0)};
    // No button is set: showing the prompt of a kind 6 entry is enough to count it and log both
    // events.
    t.step();
    EXPECT_EQ(t.game().prompt_counter, 1);
    ASSERT_EQ(t.game().event_log.entries.size(), 2u);
    EXPECT_EQ(t.game().event_log.entries[0].kind, 0u);
    EXPECT_EQ(t.game().event_log.entries[1].kind, 1u);
    EXPECT_EQ(t.game().event_log.entries[1].value, 60);
    EXPECT_EQ(t.game().event_log.entries[1].payload, (std::array<uint32_t, 5>{2, 0, 0, 9999999, 161102}));
}

TEST(Interaction, StartMessage) {
    Talk t;
    interact_start_message(t.ctx, kTalker, -1);
    EXPECT_TRUE(t.game().message_requests.empty());
    // A message of the second kind sets the flow mode instead.
    interact_start_message(t.ctx, kTalker, 0x4000 | 12);
    // Bit 0x4000 selects the second kind and is taken off the id: 0x400c is queued as message 12
    // with 2 in the first field.
    EXPECT_EQ(t.game().message_requests.back(), (MessageRequest{2, 12, 1, kTalker}));
    EXPECT_EQ(t.game().flow_mode, 1u);
    EXPECT_FALSE(t.game().hero_snapshot_cache.has_value());
    // All four override slots taken: the request and the snapshot, no override.
    HeroSnapshot full = hero_snapshot_build(t.hero());
    for (HeroOverride& o : full.overrides) o.kind = 2;
    // Stored under 100, the context's own time, so the start uses this full snapshot instead of
    // building a new one with free slots.
    t.game().hero_snapshot_cache = std::pair{uint64_t{100}, full};
    interact_start_message(t.ctx, kTalker, 9);
    // The flow mode was 1 when this call was made and did not hold it back; that check belongs to
    // the step, not to the start of a message.
    EXPECT_EQ(t.game().message_requests.back(), (MessageRequest{1, 9, 1, kTalker}));
    ASSERT_TRUE(t.game().hero_snapshot_cache.has_value());
    for (const HeroOverride& o : t.game().hero_snapshot_cache->second.overrides) EXPECT_EQ(o.kind, 2);
    // The help block is closed; its talk state becomes 5 when it matches.
    HelpState& help = t.game().help_state;
    help.open = 1;
    help.kind = 1;
    help.entry_index = 1;
    help.help_table = std::make_shared<const std::vector<uint16_t>>(std::vector<uint16_t>{0, 44});
    // A match means the talk value equals the help entry plus 30000: entry 1 of the table is 44,
    // and 44 + 30000 = 30044.
    help.talk_value = 30044;
    help.after_kind = 3;
    interact_start_message(t.ctx, kTalker, 9);
    EXPECT_EQ(help.talk_state, 5u);
    EXPECT_EQ(help.open, 0);
    EXPECT_EQ(help.kind, 0u);
    EXPECT_EQ(help.after_kind, 0u);
    EXPECT_EQ(help.second_word, -1) << "the second voice word is not the close's";
    EXPECT_EQ(help.reset_word, -1);
    help.open = 1;
    help.kind = 1;
    help.talk_state = 6;
    interact_start_message(t.ctx, kTalker, 9);
    // A talk state of 6 is left as it is and not turned into 5.
    EXPECT_EQ(help.talk_state, 6u);
    // An empty help entry (-1) never matches, whatever the compare word.
    help.open = 1;
    help.kind = 1;
    help.talk_state = 0;
    help.help_table = std::make_shared<const std::vector<uint16_t>>(std::vector<uint16_t>{0, 0xffff});
    // 0xffff taken as unsigned gives 65535 + 30000 = 95535. This is the value that would match if
    // the empty entry were not ruled out.
    help.talk_value = 0xffff + 30000;
    interact_start_message(t.ctx, kTalker, 9);
    EXPECT_EQ(help.talk_state, 0u);
    EXPECT_EQ(help.open, 0);
    help.open = 1;
    help.kind = 1;
    // The same entry taken as signed is -1, and -1 + 30000 = 29999, so this covers the other
    // reading.
    help.talk_value = 29999;
    interact_start_message(t.ctx, kTalker, 9);
    EXPECT_EQ(help.talk_state, 0u);
}

// Closing an open help message on the start of a message frees the help
// block: a later help request, open or not, is judged on its own.
TEST(Interaction, AHelpRequestAfterTheStartOfAMessageClosedTheHelpBlock) {
    struct Case {
        const char* what;
        uint8_t open;
        uint32_t kind;
    };
    // Covers open and kind separately: the middle case is open without a kind, so closing must not
    // depend on the kind being set.
    const Case cases[] = {{"an open help message", 1, 1}, {"an open block of no kind", 1, 0}, {"nothing open", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Talk t;
        HelpState& help = t.game().help_state;
        help.help_table = std::make_shared<const std::vector<uint16_t>>(std::vector<uint16_t>{40, 0, 41, 0});
        help.open = c.open;
        help.kind = c.kind;
        interact_start_message(t.ctx, kTalker, 9);
        EXPECT_EQ(help.open, 0);
        // The expectations are the same for the three cases, so whatever was open before leaves no
        // trace in how the new request is handled.
        EXPECT_TRUE(help_request(t.game(), 41, 1));
        EXPECT_EQ(help.reset_word, 41);
        EXPECT_EQ(help.queue.count, 1);
        EXPECT_EQ(help.queue.entries[0], 1);
    }
}

TEST(Interaction, SlotsAndSetters) {
    Talk t;
    EXPECT_EQ(interact_slot_of(t.ctx, kTalker), 2);
    t.game().interaction_slots[kTalker] = -1;
    EXPECT_EQ(interact_slot_of(t.ctx, kTalker), -1);
    t.game().interaction_slots[kTalker] = 1;
    t.game().current_level = 2;  // level 2's range is empty
    // Slot 1 is still assigned to the talker, but a slot outside the current level's range counts
    // as none.
    EXPECT_EQ(interact_slot_of(t.ctx, kTalker), -1);
    // The ranges have 20 elements, 0 to 19, so level 19 has a start but no element 20 to end it.
    t.game().current_level = 19;  // no level after it
    EXPECT_EQ(interact_slot_of(t.ctx, kTalker), -1);
    // Back to a level that owns slot 1; the setter calls below need the slot to be found.
    t.game().current_level = 1;

    interact_set_value(t.ctx, kTalker, 4);
    EXPECT_EQ(t.game().interaction_values[1], 4);
    interact_set_value(t.ctx, kTalker, 4);  // no change: not logged
    EXPECT_EQ(t.game().change_log.size(), 1u);
    EXPECT_EQ(t.game().change_log[0], (ProgressChange{ProgressKind::Talked, 0, 4, 1, 0}));
    // Slot 1 at the length of a one-entry list is outside it: logged, nothing stored.
    t.game().interaction_values.assign(1, 0);
    interact_set_value(t.ctx, kTalker, 4);
    EXPECT_EQ(t.game().interaction_values.size(), 1u);
    EXPECT_EQ(t.game().interaction_values[0], 0);
    ASSERT_EQ(t.game().change_log.size(), 2u);
    EXPECT_EQ(t.game().change_log[1], (ProgressChange{ProgressKind::Talked, 0, 4, 1, 0}));

    set_level_int(t.ctx, 500, 0x1ff);
    // Only the low byte of 0x1ff is logged, 0xff, and it goes in the second field, unlike a talk
    // value, which goes in the third.
    EXPECT_EQ(t.game().change_log.back(), (ProgressChange{ProgressKind::Flag, 0xff, 0, 500, 0}));

    t.tables->item_messages[5] = 30005;
    t.tables->item_messages[5 + 37] = 30042;
    t.game().owned_items.assign(37, 0);
    t.game().message_seq = 1;
    grant_item(t.ctx, 5, 2);
    // The hero's own list does not have item 5 yet, so the message comes from the first half of
    // the table.
    EXPECT_EQ(t.game().message_id, 30005);
    EXPECT_EQ(t.game().message_frames, 300u);
    EXPECT_EQ(t.game().message_seq, 2);
    EXPECT_EQ(t.game().owned_items[5], 1);
    // The second field repeats the last argument of the call.
    EXPECT_EQ(t.game().change_log.back(), (ProgressChange{ProgressKind::GiveItem, 2, 0, 5, 0}));
    t.hero().owned_items[5] = 1;
    grant_item(t.ctx, 5, 0);
    // Now that the hero owns the item, the id is read from 5 + 37 = 42.
    EXPECT_EQ(t.game().message_id, 30042);
    t.tables->item_messages.clear();  // no item messages: no message
    grant_item(t.ctx, 6, 0);
    // The second grant raised the counter from 2 to 3, and the grant without a message leaves it
    // there.
    EXPECT_EQ(t.game().message_seq, 3);
}

TEST(Interaction, FacingTest) {
    // The hero's position is relative to the moby, which stands at the origin. `skip` drops the
    // two angle tests but keeps the distance test.
    struct Case {
        std::array<float, 3> hero;
        float hero_heading;
        float moby_heading;
        bool skip;
        bool pass;
    };
    // The radius of 1.5 does two jobs: 2 r = 3.0 is the distance limit, and 1.5 radians is how far
    // the moby may look away. The hero has a fixed limit of 1.57. From (0, -2, 0) the moby sees
    // the hero at -1.5708, so a heading of -0.2 is 1.37 off and passes, while 0.03 is 1.60 off and
    // fails. Both limits are inclusive.
    const Case cases[] = {
        {{0, -2, 0}, 1.5707964f, -1.5707964f, false, true},
        {{0, -2, 0}, 1.5707964f, 0.0f, false, false},   // the moby looks along +x
        {{0, -2, 0}, 0.0f, -1.5707964f, false, false},    // the hero a quarter turn off: past 1.57
        {{0, -2, 0}, 0.001f, -1.5707964f, false, true},   // just within 1.57
        {{0, -2, 0}, 1.5707964f, -0.2f, false, true},     // the moby 0.2 off of a 1.5 limit
        {{0, -2, 0}, 1.5707964f, 0.03f, false, false},    // folded: 1.6 off the other way
        {{0, -2, 0}, 1.5707964f, -1.5707964f + 6.2831855f, false, true},  // a whole turn more
        {{0, -2, 0}, -1.5707964f, -1.5707964f, false, false},
        {{0, -2, 0}, 0.0f, 0.0f, true, true},
        {{0, -4, 0}, 0.0f, 0.0f, true, false},  // beyond 2 r
        // From (-1, 0, 0): the moby sees the hero at pi, the hero the moby at -0.
        {{-1, 0, 0}, -1.57f, 3.14159274f, false, true},                        // exactly 1.57 off: facing
        {{-1, 0, 0}, -std::nextafter(1.57f, 2.0f), 3.14159274f, false, false},  // just past it
        {{-1, 0, 0}, 0.0f, 3.14159274f - 1.5f, false, true},                   // the moby exactly r off
        {{-1, 0, 0}, 0.0f, 3.14159274f - std::nextafter(1.5f, 2.0f), false, false},
    };
    for (const Case& c : cases) {
        const bool got = hero_facing_check(c.hero, c.hero_heading, {0, 0, 0}, c.moby_heading, 1.5f, c.skip);
        EXPECT_EQ(got, c.pass) << c.hero_heading << " " << c.moby_heading;
    }
}

// A script whose conditions lead round in a circle ends.
TEST(Interaction, CircularConditionsEnd) {
    Talk t;
    // The hero does not own item 1, so each condition fails and takes `otherwise`: entry 0 leads
    // to 1 and entry 1 back to 0.
    t.tables->node_lists[2] = {entry(100, -1, 0, 2, 1, 0, 1), entry(101, -1, 1, 2, 1, 1, 0)};
    interaction_block_init(t.ctx, kTalker, kBlock);
    interact_show_dialog(t.ctx, kTalker, kBlock, false);
    // Either entry will do. What counts is that the call returned at all, not where in the circle
    // it stopped.
    EXPECT_TRUE(t.current() == 0 || t.current() == 1);
}

}  // namespace
}  // namespace qz::game::test
