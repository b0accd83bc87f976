// Cheat codes: button codes entered with the shoulder combination held and
// judged against codes from random tables (every one of the 145, against a
// plainly written model), the entry's edges, and move codes recognised from
// the hero's actions in a ring that wraps.
#include "qz-game/src/cheats/cheat_codes.hpp"
#include "qz-game/src/cheats/menu_button_codes.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

#include <functional>
#include <random>

#include <gtest/gtest.h>

namespace qz::game {
namespace {

// The step compares only the low four bits of the held word, and they must equal 3 exactly. The
// edge cases below show 0x1003 and 0x0043 accepted, while 2, 7 and 15 are refused.
constexpr uint16_t kCheatHeld = 0x0003;  // L2 and R2
// A button's index here is its symbol number, so 0x1000 enters symbol 0 and 0x0020 enters symbol
// 5. The order also ranks the buttons when several are pressed in one frame, so reordering the
// array would break the expected symbols.
constexpr std::array<uint16_t, 6> kCheatButtons = {0x1000, 0x4000, 0x8000, 0x2000, 0x0080, 0x0020};

// The fixed seed makes each table repeatable, and the modulo keeps its bytes in 0 to 5, so each
// byte can index kCheatButtons. The default size of 256 is the least the recogniser accepts.
std::vector<uint8_t> cheat_table(uint32_t seed, size_t size = 256) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> t(size);
    for (uint8_t& b : t) b = static_cast<uint8_t>(rng() % 6);
    return t;
}

// Enters the symbols one press each; the result of the last press.
std::optional<ButtonCode> cheat_enter(ButtonCodeEntry& entry, const std::vector<uint16_t>& symbols,
                                      std::span<const uint8_t> table) {
    std::optional<ButtonCode> last;
    // The entry is not cleared first, so callers pass a fresh one: a full entry takes no further
    // symbols. The held word stays the same between presses because a frame without the
    // combination would empty the entry. A symbol above 5 makes at() throw.
    for (const uint16_t s : symbols) last = button_code_step(entry, kCheatHeld, kCheatButtons.at(s), table);
    return last;
}

TEST(ButtonCodes, EveryCodeOfRandomTablesAgainstAPlainModel) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        const std::vector<uint8_t> table = cheat_table(seed);
        // Symbol k of code i, with k counted from 1, is the table byte at k * (i + 2) modulo 256.
        // Code 0 reads bytes 2, 4, 6 up to 40; code 144 reads byte 146, then 292 - 256 = 36, and
        // so on.
        const auto model_code = [&](uint32_t i) {
            std::vector<uint16_t> s;
            for (uint32_t k = 1; k <= 20; ++k) s.push_back(table[k * (i + 2) % 256]);
            return s;
        };
        for (uint32_t i = 0; i < 145; ++i) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " code " << i);
            const std::vector<uint16_t> symbols = model_code(i);
            // Two codes can spell the same symbols, since the tables are random. The expected
            // effect is therefore worked out from the lowest matching number, not from i itself.
            uint32_t first = i;  // an earlier code with the same symbols wins
            for (uint32_t j = 0; j < i; ++j)
                if (model_code(j) == symbols) {
                    first = j;
                    break;
                }
            // The five ranges are 0 to 36, 37 to 54, 55 to 60, 61 to 90 and 91 upward. The
            // argument is counted from 1 in the second range and from 0 in the third and fourth,
            // while the first and last keep the code number. Code 37 gives {1, 1}, code 55 gives
            // {2, 0} and code 100 gives {4, 100}.
            const uint8_t category = first <= 36 ? 0 : first <= 54 ? 1 : first <= 60 ? 2 : first <= 90 ? 3 : 4;
            const uint32_t argument = category == 0   ? first
                                      : category == 1 ? first - 36
                                      : category == 2 ? first - 55
                                      : category == 3 ? first - 61
                                                      : first;
            ButtonCodeEntry entry;
            EXPECT_EQ(cheat_enter(entry, symbols, table), (ButtonCode{category, argument}));
            EXPECT_EQ(entry.count, 20u);
        }
    }
}

TEST(ButtonCodes, TheEffectOfEachRangesEnds) {
    // These rows are written out by hand at both ends of each range, so an edge that is off by one
    // shows up even if the model in the test above shared the mistake.
    const std::pair<uint32_t, ButtonCode> rows[] = {
        {0, {0, 0}},   {36, {0, 36}}, {37, {1, 1}},  {54, {1, 18}},  {55, {2, 0}},
        {60, {2, 5}},  {61, {3, 0}},  {90, {3, 29}}, {91, {4, 91}}, {144, {4, 144}},
    };
    for (const auto& [code, effect] : rows) EXPECT_EQ(button_code_effect(code), effect) << code;
}

// One run of pad frames and the entry expected after the last of them. The listed symbols are
// compared from the start of the entry, and count says how many it holds.
struct EntryCase {
    const char* name;
    std::vector<std::pair<uint16_t, uint16_t>> frames;  // (held, pressed)
    uint32_t count;
    std::vector<uint16_t> first_symbols;
};

TEST(ButtonCodes, TheEntryTakesOneSymbolAPressWhileTheShouldersAreHeld) {
    // A press word may hold several buttons: 0x5000 is 0x1000 with 0x4000 and gives symbol 0, and
    // 0xA000 is 0x8000 with 0x2000 and gives 2. Held 7 after a valid press ends with a count of 0,
    // so a wrong combination also drops the symbols already entered.
    const EntryCase cases[] = {
        {"one of each", {{3, 0x1000}, {3, 0x4000}, {3, 0x8000}, {3, 0x2000}, {3, 0x0080}, {3, 0x0020}}, 6,
         {0, 1, 2, 3, 4, 5}},
        {"the first in order wins", {{3, 0x5000}, {3, 0xA000}, {3, 0x00A0}, {3, 0x2020}}, 4, {0, 2, 4, 3}},
        {"other buttons add nothing", {{3, 0x0040}, {3, 0x0010}, {3, 0x0800}, {3, 0}}, 0, {}},
        {"with other buttons held too", {{0x1003, 0x1000}, {0x0043, 0x0020}}, 2, {0, 5}},
        {"released in the middle forgets", {{3, 0x1000}, {3, 0x4000}, {0, 0}, {3, 0x2000}}, 1, {3}},
        {"L1 as well is not the combination", {{3, 0x1000}, {7, 0x4000}}, 0, {}},
        {"R2 alone is not", {{2, 0x1000}}, 0, {}},
        {"all four are not", {{15, 0x1000}}, 0, {}},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> table = cheat_table(9);
        ButtonCodeEntry entry;
        // No frame may return a code here, because a code needs 20 symbols and the longest case
        // has six frames.
        for (const auto& [held, pressed] : c.frames) EXPECT_FALSE(button_code_step(entry, held, pressed, table));
        EXPECT_EQ(entry.count, c.count);
        for (size_t k = 0; k < c.first_symbols.size(); ++k) EXPECT_EQ(entry.symbols[k], c.first_symbols[k]) << k;
    }
}

TEST(ButtonCodes, AnEntryIsJudgedOnceAndNeedsTheWholeTable) {
    const std::vector<uint8_t> table = cheat_table(5);
    std::vector<uint16_t> code7;
    // The factor 9 is 7 + 2, so these are the symbols of code 7. The result {0, 7} also relies on
    // codes 0 to 6 spelling something else in this seed's table.
    for (uint32_t k = 1; k <= 20; ++k) code7.push_back(table[k * 9 % 256]);
    ButtonCodeEntry entry;
    ASSERT_EQ(cheat_enter(entry, code7, table), (ButtonCode{0, 7}));
    // The whole entry is copied so that the next press is shown to change neither the count nor a
    // stored symbol.
    const ButtonCodeEntry full = entry;
    EXPECT_FALSE(button_code_step(entry, kCheatHeld, 0x1000, table)) << "a 21st press";
    EXPECT_EQ(entry, full);
    EXPECT_FALSE(button_code_step(entry, 0, 0, table));
    EXPECT_EQ(entry.count, 0u) << "released: a new entry";

    // The span covers the same table less its last byte, so the size alone decides the result. The
    // symbols are still collected up to 20; only the judging fails.
    const std::span<const uint8_t> short_table(table.data(), 255);
    ButtonCodeEntry again;
    std::optional<ButtonCode> last;
    for (const uint16_t s : code7) last = button_code_step(again, kCheatHeld, kCheatButtons.at(s), short_table);
    EXPECT_FALSE(last) << "255 bytes recognise nothing";
    EXPECT_EQ(again.count, 20u);

    std::vector<uint16_t> wrong = code7;
    // The modulo keeps the altered symbol in 0 to 5, so it is still a real button. The first 19
    // symbols match code 7, which means the last one must be compared too.
    wrong.back() = static_cast<uint16_t>((wrong.back() + 1) % 6);
    ButtonCodeEntry other;
    EXPECT_FALSE(cheat_enter(other, wrong, table)) << "one symbol off";
}

// An action and the symbol it should give; an empty optional means the action stores nothing in
// the ring.
struct SymbolCase {
    MoveAction action;
    std::optional<uint8_t> symbol;
};

TEST(MoveCodes, TheSymbolOfEachAction) {
    // The values run event word, phase, state, sub-state, further, switch 4. With event 60 the
    // phase is ignored, as 9 and 0 both pass. The three rows for state 19 fit further + 12 kept to
    // a byte: 7 gives 19, 250 gives 262 - 256 = 6, and 244 gives 0, which counts as no symbol.
    const SymbolCase cases[] = {
        {{60, 9, 4, 0, 0, false}, 7},      {{60, 0, 8, 0, 0, false}, 8},     {{60, 0, 5, 0, 0, false}, std::nullopt},
        {{15, 4, 10, 0, 0, false}, 10},    {{15, 4, 11, 0, 0, false}, 1},    {{15, 4, 11, 0, 0, true}, 2},
        {{15, 4, 11, 1, 0, false}, 2},     {{15, 4, 11, 1, 0, true}, 1},     {{15, 4, 11, 3, 0, true}, 3},
        {{15, 4, 11, 2, 0, false}, std::nullopt}, {{15, 4, 14, 0, 0, false}, 5}, {{15, 4, 17, 0, 0, false}, 9},
        {{15, 4, 34, 0, 0, false}, std::nullopt}, {{15, 6, 19, 0, 7, false}, 19},
        {{15, 6, 19, 0, 244, false}, std::nullopt}, {{15, 6, 19, 0, 250, false}, 6},
        {{15, 6, 20, 0, 0, false}, 6},     {{15, 6, 21, 0, 0, false}, 4},    {{15, 6, 34, 0, 0, false}, std::nullopt},
        {{15, 5, 34, 0, 0, false}, 11},    {{15, 0, 34, 0, 0, false}, 11},   {{15, 5, 10, 0, 0, false}, std::nullopt},
        {{14, 4, 10, 0, 0, false}, std::nullopt}, {{61, 0, 4, 0, 0, false}, std::nullopt},
    };
    for (const SymbolCase& c : cases) {
        const MoveAction& a = c.action;
        EXPECT_EQ(move_symbol(a), c.symbol) << a.event_word << " " << a.phase << " " << a.state << " " << a.sub_state
                                            << " " << int{a.further} << " " << a.switch4;
    }
}

// The action that gives symbol s (1 .. 11).
MoveAction move_action_for(uint8_t s) {
    // Several actions can share a symbol, and one is picked for each, with switch 4 off so that 1
    // and 2 are not swapped. Anything outside 1 to 10 falls to the default and acts as symbol 11.
    switch (s) {
        case 1: return {15, 4, 11, 0, 0, false};
        case 2: return {15, 4, 11, 1, 0, false};
        case 3: return {15, 4, 11, 3, 0, false};
        case 4: return {15, 6, 21, 0, 0, false};
        case 5: return {15, 4, 14, 0, 0, false};
        case 6: return {15, 6, 20, 0, 0, false};
        case 7: return {60, 0, 4, 0, 0, false};
        case 8: return {60, 0, 8, 0, 0, false};
        case 9: return {15, 4, 17, 0, 0, false};
        case 10: return {15, 4, 10, 0, 0, false};
        default: return {15, 5, 34, 0, 0, false};
    }
}

TEST(MoveCodes, RandomActionsAgainstAPlainModelOfTheLastSixteen) {
    std::mt19937 rng(32);
    std::vector<std::vector<uint8_t>> codes;
    for (size_t i = 0; i < 12; ++i) {
        // Codes of one to four symbols drawn from only three values match often and overlap, which
        // exercises both the choice between matching codes and the on and off values.
        std::vector<uint8_t> code(1 + rng() % 4);
        for (uint8_t& s : code) s = static_cast<uint8_t>(1 + rng() % 3);
        codes.push_back(code);
    }
    MoveRing ring;
    std::array<uint8_t, 12> switches{};
    std::vector<uint8_t> history(16, 0);  // the ring starts with zeros
    size_t hits = 0;
    for (int tick = 0; tick < 2000; ++tick) {
        const uint8_t s = static_cast<uint8_t>(1 + rng() % 3);
        history.push_back(s);
        std::optional<MoveCodeHit> want;
        // The model compares each code backwards from the newest symbol and stops at the first
        // match, so the lowest index wins. The 16 zeros at the front keep the comparison inside
        // the history from the first tick on.
        for (size_t i = 0; i < codes.size() && !want; ++i)
            if (std::equal(codes[i].rbegin(), codes[i].rend(), history.rbegin()))
                want = MoveCodeHit{static_cast<uint32_t>(i), static_cast<uint8_t>(switches[i] == 0 ? 1 : 0)};
        const std::optional<MoveCodeHit> got = move_code_step(ring, true, move_action_for(s), codes, switches);
        ASSERT_EQ(got, want) << "tick " << tick;
        ASSERT_LE(ring.count, 15u);
        if (got) {
            // move_code_step only reports the new value and leaves the switches to its caller.
            // Storing it here makes the next hit of the same code turn it off again, for the model
            // and the routine alike.
            switches[got->code] = got->value;
            ++hits;
        }
    }
    EXPECT_GT(hits, 100u);
}

TEST(MoveCodes, TheRingItsResetAndTheCodesItCannotHold) {
    const auto perform = [](MoveRing& ring, std::span<const std::vector<uint8_t>> codes, std::vector<uint8_t> symbols,
                            const std::array<uint8_t, 12>& switches) {
        // The ring carries over from one call to the next, and only the result of the last symbol
        // is returned.
        std::optional<MoveCodeHit> last;
        for (const uint8_t s : symbols) last = move_code_step(ring, true, move_action_for(s), codes, switches);
        return last;
    };
    std::array<uint8_t, 12> switches{};
    switches[1] = 1;
    switches[2] = 7;
    // The empty code at index 0 must not match, or it would win every time. Codes 1 and 3 both end
    // in 5, so after 4, 5 the lower index is reported; after 9, 5 only code 3 fits.
    const std::vector<std::vector<uint8_t>> codes = {{}, {4, 5}, {9, 9}, {5}};
    MoveRing ring;
    EXPECT_EQ(perform(ring, codes, {4, 5}, switches), (MoveCodeHit{1, 0})) << "on goes off; the first code wins";
    EXPECT_EQ(perform(ring, codes, {9, 9}, switches), (MoveCodeHit{2, 0})) << "any other value goes off";
    EXPECT_EQ(perform(ring, codes, {5}, switches), (MoveCodeHit{3, 1}));

    // Fifteen symbols, then a code whose first symbol is the last one stored
    // before the count starts again.
    MoveRing wrap;
    // Symbol 10 appears in none of the codes, so the 15 fillers cause no hit. The 4 then lands in
    // slot 15 and the 5 in slot 0, and matching {4, 5} has to step back from slot 0 to slot 15.
    perform(wrap, codes, std::vector<uint8_t>(15, 10), switches);
    EXPECT_EQ(wrap.count, 15u);
    EXPECT_FALSE(move_code_step(wrap, true, move_action_for(4), codes, switches));
    EXPECT_EQ(wrap.count, 0u) << "16 symbols: the count starts again";
    EXPECT_EQ(wrap.symbols[15], 4);
    EXPECT_EQ(move_code_step(wrap, true, move_action_for(5), codes, switches), (MoveCodeHit{1, 0}));
    EXPECT_EQ(wrap.count, 1u);

    // Inactive, or an action without a symbol: the ring is left alone.
    const MoveRing before = wrap;
    EXPECT_FALSE(move_code_step(wrap, false, move_action_for(5), codes, switches));
    EXPECT_FALSE(move_code_step(wrap, true, MoveAction{1, 2, 3, 4, 5, false}, codes, switches));
    EXPECT_EQ(wrap, before);

    // A code longer than the ring, and a thirteenth code, never match.
    std::vector<std::vector<uint8_t>> far(13, std::vector<uint8_t>{1, 1});
    far[0] = std::vector<uint8_t>(17, 7);
    for (size_t i = 1; i < 12; ++i) far[i] = {1, 2, 3};
    far[12] = {7};
    MoveRing sevens;
    EXPECT_FALSE(perform(sevens, far, std::vector<uint8_t>(20, 7), switches));
    EXPECT_EQ(perform(sevens, far, {1, 2, 3}, switches), (MoveCodeHit{1, 0}));
}

// The tick's routine: the ring kept in the hero's cheat record, the level's
// entries as the codes, switch 4's copy as the flip flag.
CheatInputs cheat_inputs_for(uint8_t s) {
    const MoveAction a = move_action_for(s);
    // The action's switch 4 flag is not copied, because the tick's routine takes it from entry 4
    // of the progress array.
    CheatInputs in;
    in.event_word = a.event_word;
    in.phase = a.phase;
    in.state = a.state;
    in.sub_state = a.sub_state;
    in.further = a.further;
    return in;
}

TEST(MoveCodeCheats, TheTickRoutineKeepsItsRingInTheCheatRecord) {
    MoveCodeCheatRoutines routine;
    const std::vector<CheatEntry> cheats = {{{}, 0}, {{7, 8}, 1}, {{0x107, 8}, 2}, {{2}, 3}};
    // Unlike move_code_step, the routine writes the new value into this array itself, so the
    // second 7, 8 below turns entry 1 off without any help from the test.
    std::array<uint8_t, 12> progress{};
    CheatRecord record;
    record.bytes[31] = 0xAB;  // past the ring: left alone

    // Off: nothing is stored.
    EXPECT_EQ(routine.cheat_step(record, 0, cheat_inputs_for(7), cheats, progress), CheatEvent{});
    EXPECT_EQ(move_ring_of(record), MoveRing{});

    EXPECT_EQ(routine.cheat_step(record, 1, cheat_inputs_for(7), cheats, progress), CheatEvent{});
    EXPECT_EQ(record.bytes[0], 7);
    EXPECT_EQ(record.bytes[16], 1);
    // 7 then 8: entry 1 (entry 2's 0x107 is no byte symbol); on.
    EXPECT_EQ(routine.cheat_step(record, 1, cheat_inputs_for(8), cheats, progress), (CheatEvent{1, 1}));
    EXPECT_EQ(progress[1], 1);
    EXPECT_EQ(record.bytes[1], 8);
    EXPECT_EQ(record.bytes[16], 2);
    EXPECT_EQ(record.bytes[31], 0xAB);
    // Again: off.
    routine.cheat_step(record, 1, cheat_inputs_for(7), cheats, progress);
    EXPECT_EQ(routine.cheat_step(record, 1, cheat_inputs_for(8), cheats, progress), (CheatEvent{1, 0}));
    EXPECT_EQ(progress[1], 0);

    // The count is read back from all four bytes of the record, and from
    // them alone: byte 20 is not the ring's, read or written.
    record.bytes[20] = 0x5A;
    // Four symbols, 7, 8, 7, 8, have been stored by now. The count sits in bytes 16 to 19 with the
    // lowest byte first, so 0x0102 is written as 02 then 01, and 0x04030000 exercises bytes 18 and
    // 19.
    EXPECT_EQ(move_ring_of(record).count, 4u);
    MoveRing far;
    far.count = 0x0102;
    store_move_ring(record, far);
    EXPECT_EQ(record.bytes[16], 0x02);
    EXPECT_EQ(record.bytes[17], 0x01);
    EXPECT_EQ(move_ring_of(record).count, 0x0102u);
    far.count = 0x04030000;
    store_move_ring(record, far);
    EXPECT_EQ(move_ring_of(record).count, 0x04030000u);
    EXPECT_EQ(record.bytes[20], 0x5A);
}

TEST(MoveCodeCheats, SwitchFourSwapsTheSideFlipsSymbols) {
    MoveCodeCheatRoutines routine;
    const std::vector<CheatEntry> cheats = {{{1}, 0}, {{2}, 1}};
    // The left flip (sub-state 0) is symbol 1, or 2 while switch 4 is on.
    std::array<uint8_t, 12> plain{};
    CheatRecord a;
    EXPECT_EQ(routine.cheat_step(a, 1, cheat_inputs_for(1), cheats, plain), (CheatEvent{0, 1}));
    // Both runs perform the same action with a record of their own, so the switch is the only
    // difference between them: the symbol becomes 2 and entry 1 is hit instead of entry 0.
    std::array<uint8_t, 12> mirrored{};
    mirrored[4] = 1;
    CheatRecord b;
    EXPECT_EQ(routine.cheat_step(b, 1, cheat_inputs_for(1), cheats, mirrored), (CheatEvent{1, 1}));
    EXPECT_EQ(mirrored[1], 1);
    EXPECT_EQ(mirrored[4], 1);
}

TEST(ButtonCodes, EveryCodesNumberComesBackFromItsEffect) {
    // This works only because no two codes share an effect. The last range keeps the code number
    // as its argument for that reason: code 144 becomes {4, 144} and comes back as 144.
    for (uint32_t i = 0; i < kButtonCodeCount; ++i) EXPECT_EQ(button_code_number(button_code_effect(i)), i) << i;
}

TEST(ButtonCodes, TheirEffectOnTheProgress) {
    struct Case {
        const char* name;
        ButtonCode code;
        CheatNotice notice;
        std::function<void(StartState&)> change;  // what the code does to the progress
    };
    // Planets 0 and 3 are open and fill the first two places of the order, so a newly opened
    // planet must go to place 2. Story flag 2 is already set for the case of a skill point that is
    // not new.
    const auto base = [] {
        StartState s;
        s.planet_flags[0] = 1;
        s.planet_flags[3] = 1;
        s.planet_order[0] = 0;
        s.planet_order[1] = 3;
        s.story_flags[2] = 1;
        return s;
    };
    const std::vector<Case> cases = {
        {"item 5", {0, 5}, {}, [](StartState& s) { s.owned_items[5] = s.obtained_items[5] = 1; }},
        {"item 36", {0, 36}, {}, [](StartState& s) { s.owned_items[36] = s.obtained_items[36] = 1; }},
        {"planet 4", {1, 4}, {1, 3014, 1180, 0}, [](StartState& s) { s.planet_flags[4] = 1; s.planet_order[2] = 4; }},
        {"planet 18", {1, 18}, {1, 17001, 1180, 0},
         [](StartState& s) { s.planet_flags[18] = 1; s.planet_order[2] = 18; }},
        {"planet 1", {1, 1}, {1, 6, 1180, 0}, [](StartState& s) { s.planet_flags[1] = 1; s.planet_order[2] = 1; }},
        {"planet 3, open", {1, 3}, {}, [](StartState&) {}},
        {"planet 7, the current level", {1, 7}, {0, 0, 1180, 0},
         [](StartState& s) { s.planet_flags[7] = 1; s.planet_order[2] = 7; }},
        {"flag 0", {2, 0}, {}, [](StartState& s) { s.progress_bytes[0] = 1; }},
        {"flag 5", {2, 5}, {}, [](StartState& s) { s.progress_bytes[5] = 1; }},
        {"skill point 29", {3, 29}, {1, 21462, 180, 1}, [](StartState& s) { s.story_flags[29] = 1; }},
        {"skill point 2, set", {3, 2}, {}, [](StartState&) {}},
        {"nothing", {4, 100}, {}, [](StartState&) {}},
    };
    for (const Case& c : cases) {
        // Both states start equal and are compared whole, so a write to a field the case does not
        // name fails as well.
        StartState got = base(), want = base();
        c.change(want);
        // The 7 is the current level. Opening planet 7 still changes the progress, but its notice
        // is not marked as shown.
        EXPECT_EQ(apply_button_code(c.code, got, 7), c.notice) << c.name;
        EXPECT_TRUE(got == want) << c.name;
    }
    // The same skill-point code twice: the point once, the notice once.
    StartState s = base();
    EXPECT_EQ(apply_button_code({3, 0}, s, 7).shown, 1u);
    const StartState after = s;
    EXPECT_EQ(apply_button_code({3, 0}, s, 7), CheatNotice{});
    EXPECT_TRUE(s == after);
}

// The menu's recogniser: one entry across the frames, the code it judged
// kept for the engine, its number returned.
TEST(MenuButtonCodeEntry, KeepsItsEntryAcrossFramesAndHandsOverTheCode) {
    const std::vector<uint8_t> table = cheat_table(9);
    std::vector<uint16_t> symbols;
    for (uint32_t k = 1; k <= 20; ++k) symbols.push_back(table[k * (40 + 2) % 256]);  // code 40: planet 4
    uint32_t first = 0;
    // Code 40 matches itself, so the search ends at j = 40 at the latest. A lower number is found
    // only if an earlier code spells the same symbols, and that is the one the recogniser should
    // return.
    for (uint32_t j = 0; j < 145; ++j) {
        bool same = true;
        for (uint32_t k = 1; k <= 20 && same; ++k) same = table[k * (j + 2) % 256] == symbols[k - 1];
        if (same) {
            first = j;
            break;
        }
    }
    MenuButtonCodes codes;
    MenuGameView view;
    std::optional<uint32_t> last;
    for (size_t k = 0; k < symbols.size(); ++k) {
        // The same object is used for each frame because it holds the unfinished entry. The first
        // 19 presses must neither return a number nor leave a code in recognised.
        last = codes.recognise(kCheatHeld, kCheatButtons.at(symbols[k]), table, view);
        if (k + 1 < symbols.size()) {
            EXPECT_FALSE(last) << k;
            EXPECT_FALSE(codes.recognised) << k;
        }
    }
    EXPECT_EQ(last, first);
    ASSERT_TRUE(codes.recognised);
    EXPECT_EQ(button_code_number(*codes.recognised), first);
    EXPECT_EQ(codes.entry.count, 20u);
    // The next frame hands over nothing; letting go forgets the entry.
    EXPECT_FALSE(codes.recognise(kCheatHeld, 0, table, view));
    EXPECT_FALSE(codes.recognised);
    EXPECT_FALSE(codes.recognise(0, 0, table, view));
    EXPECT_EQ(codes.entry.count, 0u);
}

}  // namespace
}  // namespace qz::game
