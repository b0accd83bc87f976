/*
 * Drives the quick-select ring one tick at a time and checks what it chooses, commits and reports.
 * Most tests build a fresh ring through the Rig, set a few fields, feed it a made-up pad and
 * compare the selection, the result and the state the tick writes to. Selection -2 means not yet
 * armed, -1 the centre and 0 to 7 a slot clockwise from the top. Two tests compare the ring with
 * plain models in doubles, one pins digests of a scripted run, and the last checks how the ring is
 * filled from its tables.
 */
#include "qz-game/src/menus/quick_select/quick_select.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/menus/quick_select_tables.hpp"

namespace qz::game {
namespace {

constexpr uint32_t kTri = kQuickSelectTriangle;

// A weapon ring with all eight slots filled (item 10 + k, icon 200 + k),
// D-pad neighbours one step round the ring, an animation length of 4 and an
// edge band of a quarter; opened, with the opening delay over.
QuickSelect open_ring() {
    QuickSelect r;
    r.anim_length = 4;
    r.edge_band = Ps2Float::from_host(0.25f);
    r.radius = Ps2Float::from_host(60.0f);
    r.horizontal_scale = Ps2Float::from_host(1.0f);
    for (int32_t k = 0; k < 8; ++k) {
        const int32_t right = (k + 1) % 8, left = (k + 7) % 8;
        // The up and down neighbours are numbers no slot has, so a test can tell which link was
        // followed: up from slot 3 gives 103.
        r.slots[static_cast<size_t>(k)] = {200 + k, 0, left, right, 100 + k, 110 + k, 10 + k};
    }
    // The slots reached from the centre by left, right, up and down, in that order.
    r.weapon_entry = {6, 2, 0, 4};
    r.icon_table.assign(40, 1);
    r.uses_ammo.assign(40, 0);
    r.max_ammo.assign(37, 40);
    r.open = 1;
    // Not armed yet, with the 30 grace ticks still to run.
    r.selection = -2;
    r.arming = 30;
    return r;
}

// The left stick pointing `degrees` clockwise from up, at length `len`.
QuickSelectTickPad stick_at(double degrees, float len, uint32_t held = kTri) {
    const double a = degrees * M_PI / 180.0;
    QuickSelectTickPad p;
    p.held = held;
    p.x = Ps2Float::from_host(static_cast<float>(std::sin(a)) * len);
    // Up is negative y, so 0 degrees gives (0, -len) and 90 degrees gives (len, 0).
    p.y = Ps2Float::from_host(static_cast<float>(-std::cos(a)) * len);
    // The flag is set from a length just above 0.1. A stick at 0.3 therefore counts as deflected
    // although it chooses no slot.
    p.deflected = len > 0.1f ? 1 : 0;
    return p;
}

// Holds a ring and the state its ticks change. The hand item passed in stays 5 whatever the ring
// commits, because a commit writes to the hand request and not to hand_item.
struct Rig {
    QuickSelect ring = open_ring();
    QuickSelectUsage usage;
    std::array<int32_t, 37> ammo{};
    HandRequest hand{5, 0};
    int32_t hand_item = 5;
    QuickSelectResult tick(const QuickSelectTickPad& pad, int32_t commands = 1) {
        // The 77 has no effect on the choice. It comes back as the last value of the ring's result
        // block, where the commit test looks for it.
        return quick_select_input(ring, pad, hand_item, usage, ammo, hand, 77, commands);
    }
    // Skips the grace: the ring is left as if a centred stick had just armed it, with the centre
    // selected.
    void arm() {
        ring.selection = -1;
        ring.arming = 0x010000FF;
    }
};

// Positions are cut to whole numbers after the horizontal scale is applied, and that scale leaves
// y alone.
TEST(QuickSelectRing, TheSlotsLieRoundTheCentreFromTheTopClockwise) {
    QuickSelect ring;
    ring.centre_x = 100;
    ring.centre_y = 80;
    ring.height = 161;  // half of it truncates to 80
    ring.radius = Ps2Float::from_host(60.5f);
    struct Case {
        int32_t i, n;
        float scale;
        QuickSelectPoint want;
    };
    // Slot 1 of 8 lies 60.5 x 0.7071 = 42.78 right and up, cut to 42: x = 100 + 42 + 20 = 162 and
    // y = 80 - 80 - 42 + 208 = 166. Scaled by 1.25 the x step is 53.47, cut to 53, so x = 173.
    // Index 9 of 8 wraps round to slot 1.
    const Case cases[] = {
        {0, 8, 1.0f, {120, 148}},  {1, 8, 1.0f, {162, 166}},  {2, 8, 1.0f, {180, 208}}, {3, 8, 1.0f, {162, 250}},
        {4, 8, 1.0f, {120, 268}},  {5, 8, 1.0f, {78, 250}},   {6, 8, 1.0f, {60, 208}},  {7, 8, 1.0f, {78, 166}},
        {1, 8, 1.25f, {173, 166}}, {5, 8, 1.25f, {67, 250}},  {0, 4, 1.0f, {120, 148}}, {1, 4, 1.0f, {180, 208}},
        {2, 4, 1.0f, {120, 268}},  {3, 4, 1.0f, {60, 208}},   {9, 8, 1.0f, {162, 166}},
    };
    for (const Case& c : cases) {
        ring.horizontal_scale = Ps2Float::from_host(c.scale);
        EXPECT_EQ(quick_select_slot_position(ring, c.i, c.n), c.want) << c.i << " of " << c.n << " x" << c.scale;
    }
}

// A stick held at full deflection as the ring opens chooses nothing on the
// first 30 ticks and arms on the 31st; a centred stick or a D-pad press arms
// at once.
TEST(QuickSelectRing, TheGraceHoldsADeflectedStickFor30Ticks) {
    Rig held;
    for (int k = 1; k <= 30; ++k) {
        held.tick(stick_at(90, 1.0f));
        ASSERT_EQ(held.ring.selection, -2) << k;
        EXPECT_EQ(held.ring.arming, static_cast<uint32_t>(30 - k)) << k;
    }
    // The counter has reached 0, so this tick arms the ring and also lets the same stick choose,
    // straight from -2 to slot 2.
    held.tick(stick_at(90, 1.0f));
    EXPECT_EQ(held.ring.arming, 0x010000FFu);
    EXPECT_EQ(held.ring.selection, 2) << "armed and chosen on the 31st";

    struct Case {
        const char* label;
        QuickSelectTickPad pad;
        int32_t selection;
    };
    QuickSelectTickPad dpad = stick_at(0, 0.0f);
    dpad.pressed = kQuickSelectDown;
    const Case cases[] = {
        {"a centred stick", stick_at(0, 0.3f), -1},
        {"just inside a half", stick_at(0, 0.49f), -1},
        {"a D-pad press, taken at once", dpad, 4},
    };
    for (const Case& c : cases) {
        Rig r;
        // One deflected tick first, which leaves 29 grace ticks, so that the arming on the next
        // tick is plainly an early one.
        r.tick(stick_at(90, 1.0f));
        r.tick(c.pad);
        EXPECT_EQ(r.ring.arming, 0x010000FFu) << c.label;
        EXPECT_EQ(r.ring.selection, c.selection) << c.label;
    }
    // Armed without Triangle held, nothing is chosen.
    Rig up;
    // The first tick arms the ring with a centred stick. The second points right without Triangle
    // and must leave the centre selected.
    up.tick(stick_at(0, 0.0f, kTri));
    up.tick(stick_at(90, 1.0f, 0));
    EXPECT_EQ(up.ring.selection, -1);
}

// The straight slots yield edge band x 45 degrees at each side to the
// diagonals; a stick at 0.9 or less chooses nothing.
TEST(QuickSelectRing, TheStickChoosesBySectorsWithTheEdgeBand) {
    struct Case {
        double degrees;
        float band, len;
        int32_t want;
    };
    // With a band of 0.25 the edge moves in by 0.25 x 45 = 11.25 degrees, from 22.5 to 11.25, so
    // 10 degrees is slot 0 and 12.5 is slot 1. With no band the edge stays at 22.5, between 21 and
    // 24. With 0.45 just 2.25 degrees remain at each side, so 2 stays on slot 0 and 5 does not.
    const Case cases[] = {
        {0, 0.25f, 1.0f, 0},      {10, 0.25f, 1.0f, 0},    {12.5, 0.25f, 1.0f, 1}, {45, 0.25f, 1.0f, 1},
        {77.5, 0.25f, 1.0f, 1},   {80, 0.25f, 1.0f, 2},    {100, 0.25f, 1.0f, 2},  {102.5, 0.25f, 1.0f, 3},
        {180, 0.25f, 1.0f, 4},    {270, 0.25f, 1.0f, 6},   {-10, 0.25f, 1.0f, 0},  {-12.5, 0.25f, 1.0f, 7},
        {12.5, 0.0f, 1.0f, 0},    {21, 0.0f, 1.0f, 0},     {24, 0.0f, 1.0f, 1},    {2, 0.45f, 1.0f, 0},
        {-2, 0.45f, 1.0f, 0},     {5, 0.45f, 1.0f, 1},     {-5, 0.45f, 1.0f, 7},   {90, 0.25f, 0.85f, -1},
        {90, 0.25f, 0.95f, 2},
    };
    for (const Case& c : cases) {
        // A fresh ring for each case, since a slot chosen earlier would hold on to the stick and
        // shift the borders.
        Rig r;
        r.ring.edge_band = Ps2Float::from_host(c.band);
        r.arm();
        r.tick(stick_at(c.degrees, c.len));
        EXPECT_EQ(r.ring.selection, c.want) << c.degrees << " deg, band " << c.band << ", len " << c.len;
    }
}

// Once a slot is chosen the stick may wander 0.5890487 radians (33.75
// degrees) from its direction before another is chosen.
TEST(QuickSelectRing, AChosenSlotHoldsTheStickWithinItsHysteresis) {
    struct Case {
        int32_t from;
        double degrees;
        int32_t want;
        int32_t empty = -1;  // a slot without icon
    };
    // Slot 2 points to 90 degrees. At 120 the stick is 30 away and slot 2 holds, though from the
    // centre the same stick chooses 3. At 125 it is 35 away, past 33.75, and 3 is chosen. The
    // distance is measured round the circle: 330 is 30 from slot 0, and 350 is 35 from slot 7 at
    // 315.
    const Case cases[] = {
        {2, 120, 2}, {-1, 120, 3}, {2, 125, 3},  {2, 60, 2},  {2, 55, 1},  {0, -30, 0},  {0, 330, 0},
        {0, -35, 7}, {7, 345, 7},  {7, 350, 0},  {6, 300, 6}, {6, 301, 6}, {4, 150, 4},  {4, 145, 3},
        // Held on an empty slot, no step to a neighbour is tried.
        {2, 100, 2, 2}, {2, 80, 2, 2}, {-1, 100, 3, 2},
    };
    for (const Case& c : cases) {
        Rig r;
        r.arm();
        // An icon of 0 is what makes a slot empty for the stick. Its item and neighbours stay as
        // they were.
        if (c.empty >= 0) r.ring.slots[static_cast<size_t>(c.empty)].icon = 0;
        r.ring.selection = c.from;
        r.tick(stick_at(c.degrees, 1.0f));
        EXPECT_EQ(r.ring.selection, c.want) << "from " << c.from << " at " << c.degrees;
    }
}

// An empty slot under the stick passes to its neighbour on the side the
// stick points to, when that one is filled; backwards from an empty slot 0
// the centre, when it may be chosen.
TEST(QuickSelectRing, AnEmptySlotStepsToTheNeighbourTheStickLeansTo) {
    struct Case {
        const char* label;
        std::vector<int32_t> empty;
        int32_t centre;
        double degrees;
        int32_t want;
    };
    // At 95 degrees the stick is in the sector of slot 2 but leans clockwise, so an empty 2 passes
    // to 3. With 2 and 3 empty the choice stays on 2: slot 1 is filled but lies on the other side
    // and is not tried. Past slot 7 the step wraps to 0, while backwards from 0 it goes to the
    // centre or nowhere, not to 7.
    const Case cases[] = {
        {"clockwise of an empty 2", {2}, 0, 95, 3},
        {"anticlockwise of an empty 2", {2}, 0, 85, 1},
        {"both neighbours empty", {2, 3}, 0, 95, 2},
        {"past slot 7 to slot 0", {7}, 0, 320, 0},
        {"back from 0 to the centre", {0}, 1, -5, -1},
        {"back from 0, no centre", {0}, 0, -5, 0},
        {"forward from 0", {0}, 1, 5, 1},
        {"a filled slot stays", {}, 1, -5, 0},
    };
    for (const Case& c : cases) {
        Rig r;
        for (const int32_t k : c.empty) r.ring.slots[static_cast<size_t>(k)].icon = 0;
        r.ring.centre_selectable = c.centre;
        r.arm();
        r.tick(stick_at(c.degrees, 1.0f));
        EXPECT_EQ(r.ring.selection, c.want) << c.label;
    }
}

// The D-pad, with the stick at rest: from the centre the entry of each
// direction, from a slot its neighbour, Up, Down, Left, Right in turn.
TEST(QuickSelectRing, TheDPadWalksTheNeighbours) {
    struct Case {
        const char* label;
        int32_t from;
        uint32_t pressed;
        uint8_t deflected;
        int32_t want;
    };
    // Directions pressed together are applied one after the other, each from where the last one
    // led. Up from the centre gives 0 and right from there gives 1. Down from 2 gives 112, which
    // is no slot, so the left that follows has no neighbour to read and 112 stays.
    const Case cases[] = {
        {"left from the centre", -1, kQuickSelectLeft, 0, 6},
        {"right from the centre", -1, kQuickSelectRight, 0, 2},
        {"up from the centre", -1, kQuickSelectUp, 0, 0},
        {"down from the centre", -1, kQuickSelectDown, 0, 4},
        {"right from 3", 3, kQuickSelectRight, 0, 4},
        {"left from 0", 0, kQuickSelectLeft, 0, 7},
        {"up from 3: its up neighbour", 3, kQuickSelectUp, 0, 103},
        {"up then right from the centre", -1, kQuickSelectUp | kQuickSelectRight, 0, 1},
        {"down then left from 2", 2, kQuickSelectDown | kQuickSelectLeft, 0, 112},
        {"a neighbour outside the ring stays", 50, kQuickSelectRight, 0, 50},
        {"the stick deflected", 3, kQuickSelectRight, 1, 3},
        {"no press", 3, 0, 0, 3},
    };
    for (const Case& c : cases) {
        Rig r;
        r.arm();
        r.ring.selection = c.from;
        QuickSelectTickPad pad = stick_at(0, 0.0f);
        pad.pressed = c.pressed;
        // Set apart from the position, which stays at 0, to show that the flag alone is enough to
        // shut out the D-pad.
        pad.deflected = c.deflected;
        r.tick(pad);
        EXPECT_EQ(r.ring.selection, c.want) << c.label;
    }
}

// Releasing Triangle commits the chosen slot's item: the hand request, the
// usage record, the drone device and the ammunition cap.
TEST(QuickSelectRing, ReleasingTriangleCommitsTheChosenItem) {
    struct Case {
        const char* label;
        int32_t selection, item;
        std::function<void(Rig&)> set;
        QuickSelectResult want;
        HandRequest hand;
        uint16_t uses;
        int32_t ammo;  // of the item, after
    };
    // The count starts at 7 and goes to 8 when the item differs from the 5 in hand. It stays at 7
    // for item 5 itself and at 0xFFFF once full. The drone device, 24, is not taken in hand: the
    // request keeps 5 and asks for a launch, yet the use is counted. The maximum is 40, so 55 is
    // cut to 40 and 39 stays.
    const Case cases[] = {
        {"a weapon", 3, 11, [](Rig&) {}, {1, 11, 0, 0, 0, 0, 0, 0, 1}, {11, 0}, 8, 0},
        {"the held item: no use counted", 3, 5, [](Rig&) {}, {1, 5, 0, 0, 0, 0, 0, 0, 1}, {5, 0}, 7, 0},
        {"the use count stops", 3, 11, [](Rig& r) { r.usage.uses = 0xFFFF; }, {1, 11, 0, 0, 0, 0, 0, 0, 1}, {11, 0},
         0xFFFF, 0},
        {"the drone device", 3, 24, [](Rig&) {}, {1, 5, 0, 0, 0, 0, 0, 1, 1}, {5, 1}, 8, 0},
        {"ammunition above the maximum is cut", 3, 11,
         [](Rig& r) {
             r.ring.uses_ammo[11] = 1;
             r.ammo[11] = 55;
         },
         {1, 11, 0, 0, 0, 0, 0, 0, 1}, {11, 0}, 8, 40},
        {"ammunition below the maximum stays", 3, 11,
         [](Rig& r) {
             r.ring.uses_ammo[11] = 1;
             r.ammo[11] = 39;
         },
         {1, 11, 0, 0, 0, 0, 0, 0, 1}, {11, 0}, 8, 39},
        {"a uses-ammo entry other than 1 caps nothing", 3, 11,
         [](Rig& r) {
             r.ring.uses_ammo[11] = 2;
             r.ammo[11] = 55;
         },
         {1, 11, 0, 0, 0, 0, 0, 0, 1}, {11, 0}, 8, 55},
        {"an empty slot", 3, 0, [](Rig&) {}, {0, 0, 0, 0, 0, 0, 0, 0, 1}, {5, 0}, 7, 0},
        {"the centre", -1, 11, [](Rig&) {}, {0, 0, 0, 0, 0, 0, 0, 0, 1}, {5, 0}, 7, 0},
        {"never armed", -2, 11, [](Rig&) {}, {0, 0, 0, 0, 0, 0, 0, 0, 1}, {5, 0}, 7, 0},
        {"a selection outside the ring", 8, 11, [](Rig&) {}, {0, 0, 0, 0, 0, 0, 0, 0, 1}, {5, 0}, 7, 0},
    };
    for (const Case& c : cases) {
        Rig r;
        // With the counter at 1, the released tick takes it to 0 and closes the ring at once. The
        // commit therefore runs a single time, and the counts below are those of one commit.
        r.ring.anim_length = 1;
        r.ring.open_counter = 1;
        r.ring.arming = 0x010000FF;
        r.ring.selection = c.selection;
        // The item goes into slot 3 in every case, so the cases with another selection show that
        // it is not picked up by mistake.
        r.ring.slots[3].item = c.item;
        r.usage = {33, 6599, 7, 3, 0x10};
        // Runs after the shared values are set, so a case can replace them.
        c.set(r);
        QuickSelectResult want = c.want;
        // The ring closes in each case, also where nothing is chosen.
        want.closed = 1;
        EXPECT_EQ(r.tick(stick_at(0, 0.0f, 0)), want) << c.label;
        EXPECT_EQ(r.hand, c.hand) << c.label;
        EXPECT_EQ(r.usage.uses, c.uses) << c.label;
        if (c.want.item_chosen != 0) {
            // The half is added before the division: 6599.5 / 600 = 10.999, cut to 10. Added after
            // it, the result would be 11.
            EXPECT_EQ(r.usage.latest, 10) << c.label << ": 6599 + 0.5 over 600";
            // The earlier 0x10 stays, and 0x80000000 and 0x2 are added to it. The lower bit is
            // number 1, which is 33 modulo 32.
            EXPECT_EQ(r.usage.level_mask, 0x80000012u) << c.label;
        } else {
            EXPECT_EQ(r.usage, (QuickSelectUsage{33, 6599, 7, 3, 0x10})) << c.label;
        }
        EXPECT_EQ(r.ammo[11], c.ammo) << c.label;
        EXPECT_EQ(r.ring.open, 0) << c.label;
        // Closing leaves the arming value and the selection in the result block as they were at
        // the release.
        EXPECT_EQ(r.ring.result, (QuickSelectResultBlock{1, 0x010000FF, c.selection, 77})) << c.label;
    }
    // The latest use keeps the larger mark.
    Rig later;
    later.arm();
    later.ring.anim_length = 1;
    later.ring.selection = 3;
    // 1200.5 / 600 is cut to 2, which is less than the 9 already there.
    later.usage = {0, 1200, 0, 9, 0};
    later.tick(stick_at(0, 0.0f, 0));
    EXPECT_EQ(later.usage.latest, 9);
}

TEST(QuickSelectRing, AnItemPastTheCountsIsChosenUncappedAndAMissingMaximumStops) {
    Rig past;
    past.arm();
    past.ring.anim_length = 1;
    past.ring.selection = 3;
    // Item 38 lies past the 37 ammunition counts. Its uses-ammo entry is 1, but there is no count
    // to cap, so the item is simply chosen.
    past.ring.slots[3].item = 38;
    past.ring.uses_ammo[38] = 1;
    EXPECT_EQ(past.tick(stick_at(0, 0.0f, 0)).item, 38);
    EXPECT_EQ(past.hand.item, 38);

    Rig missing;
    missing.arm();
    missing.ring.anim_length = 1;
    missing.ring.selection = 3;
    missing.ring.slots[3].item = 30;
    missing.ring.uses_ammo[30] = 1;
    // Item 30 has an ammunition count, but the maximum table now ends at index 29. The lookup must
    // stop the program rather than read past the end, so this table has to cover each item that
    // uses ammunition and has a count.
    missing.ring.max_ammo.resize(30);
    // The tick runs in a child process, so its death does not end the test run.
    EXPECT_DEATH(missing.tick(stick_at(0, 0.0f, 0)), "index out of bounds");
}

// Held, the open counter climbs to the animation length; released, it falls
// one a tick, the item committed on each closing tick, and at 0 the ring
// closes. The opening delay hides the ring until it runs out.
TEST(QuickSelectRing, TheCountersOpenAndCloseTheRing) {
    Rig r;
    r.ring.opening_delay = 3;
    r.arm();
    std::vector<int> shown, counter;
    for (int k = 0; k < 6; ++k) {
        const QuickSelectResult out = r.tick(stick_at(90, 1.0f));
        shown.push_back(out.shown);
        counter.push_back(r.ring.open_counter);
        EXPECT_EQ(out.closed, 0) << k;
    }
    // The delay goes 3, 2, 1, 0 and the ring shows on the tick that brings it to 0, the third. The
    // open counter climbs during the hidden ticks too.
    EXPECT_EQ(shown, (std::vector<int>{0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(counter, (std::vector<int>{1, 2, 3, 4, 4, 4}));
    // The first tick changes the selection and leaves 0. The next four count to 4, and the sixth
    // is held there.
    EXPECT_EQ(r.ring.selection_counter, 4) << "0 on the change, then up to the length";
    std::vector<int> closing, uses;
    // From 4 the counter takes four released ticks to reach 0, and the fourth closes the ring.
    // Item 12 is that of slot 2, chosen by the stick at 90 degrees, and it is committed on each of
    // the four.
    for (int k = 0; k < 4; ++k) {
        const QuickSelectResult out = r.tick(stick_at(0, 0.0f, 0));
        closing.push_back(out.closed);
        uses.push_back(r.usage.uses);
        EXPECT_EQ(out.item, 12) << k;
    }
    EXPECT_EQ(closing, (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(uses, (std::vector<int>{1, 2, 3, 4})) << "the hand still holds another item";
    EXPECT_EQ(r.ring.open, 0);
    EXPECT_EQ(r.tick(stick_at(0, 0.0f)), QuickSelectResult{}) << "closed: nothing";

    struct Delay {
        int16_t before, after;
        uint8_t shown;
    };
    // A delay of 1 runs out on this tick and shows the ring at once. A negative one is brought
    // back to 0.
    for (const Delay d : {Delay{15, 14, 0}, Delay{1, 0, 1}, Delay{0, 0, 1}, Delay{-4, 0, 1}}) {
        Rig q;
        q.ring.opening_delay = d.before;
        EXPECT_EQ(q.tick(stick_at(0, 0.0f)).shown, d.shown) << d.before;
        EXPECT_EQ(q.ring.opening_delay, d.after) << d.before;
    }
    Rig zero;
    // Triangle is held here, and a ring without an animation closes all the same.
    zero.ring.anim_length = 0;
    EXPECT_EQ(zero.tick(stick_at(0, 0.0f)).closed, 1) << "a length of 0 closes at once";
}

// The command ring: no delay, four sectors of the stick, the D-pad always,
// no Triangle needed to choose; the command reported on release.
TEST(QuickSelectRing, TheCommandRingChoosesOneOfFourCommands) {
    struct Case {
        const char* label;
        int32_t present, enabled;
        double degrees;
        float len;
        uint32_t pressed;
        int32_t want_selection, want_command;
    };
    // Each of the four sectors is 90 degrees wide, so 44 degrees still belongs to up and right
    // begins at 45. Left on the D-pad takes the first entry, slot 1, command 71. When stick and
    // D-pad act together the stick chooses slot 1 first and the D-pad then follows its down
    // neighbour, (1 + 3) % 4 = 0, command 70. In the disabled case 16 is the item of weapon slot
    // 6.
    const Case cases[] = {
        {"up", 1, 1, 0, 1.0f, 0, 0, 70},
        {"right", 1, 1, 90, 1.0f, 0, 1, 71},
        {"down", 1, 1, 180, 1.0f, 0, 2, 72},
        {"left", 1, 1, 270, 1.0f, 0, 3, 73},
        {"just anticlockwise of right's sector", 1, 1, 44, 1.0f, 0, 0, 70},
        {"the D-pad from the centre", 1, 1, 0, 0.0f, kQuickSelectLeft, 1, 71},
        {"the stick, then the D-pad", 1, 1, 90, 1.0f, kQuickSelectDown, 0, 70},
        {"a stick at 0.85 does not choose", 1, 1, 90, 0.85f, 0, -1, 0},
        {"disabled: never armed, slot 6's item", 1, 0, 90, 1.0f, 0, -2, 16},
    };
    for (const Case& c : cases) {
        Rig r;
        r.ring.mode = 1;
        r.ring.command_ring_present = c.present;
        // The ring must show on the first tick in spite of this delay, which holds back the weapon
        // ring alone.
        r.ring.opening_delay = 15;
        for (int32_t k = 0; k < 4; ++k) r.ring.command_slots[static_cast<size_t>(k)] = {0, 0, k + 1, k + 2, k + 3, (k + 3) % 4, 70 + k};
        r.ring.command_entry = {1, 2, 0, 3};
        r.ring.anim_length = 2;
        r.ring.arming = 0;  // the grace over: a deflected stick arms now
        QuickSelectTickPad pad = stick_at(c.degrees, c.len, 0);
        pad.pressed = c.pressed;
        // Triangle is not held, so one tick chooses, closes the ring and reports the command.
        const QuickSelectResult first = r.tick(pad, c.enabled);
        EXPECT_EQ(r.ring.selection, c.want_selection) << c.label;
        EXPECT_EQ(first.shown, 1) << c.label;
        EXPECT_EQ(first, (QuickSelectResult{0, 0, 1, c.want_command, 0, 0, 1, 0, 1})) << c.label;
    }
    Rig absent;
    absent.ring.mode = 1;
    // The copy shows that the tick leaves the whole ring untouched and does not even close it.
    const QuickSelect before = absent.ring;
    EXPECT_EQ(absent.tick(stick_at(0, 0.0f, 0)), (QuickSelectResult{0, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(absent.ring, before) << "no command ring: only shown";
}

// Against a plain model in doubles: over 4,096 directions the stick
// chooses the slot of its sector (the straight slots' edges moved in by the
// band), except within a hair of a border, where the console's rounding may
// fall either way.
TEST(QuickSelectRing, TheStickSectorsAgreeWithAPlainModelRoundTheCircle) {
    for (const float band : {0.25f, 0.1f, 0.4f}) {
        int compared = 0;
        for (int k = 0; k < 4096; ++k) {
            const double degrees = k * 360.0 / 4096.0;
            // The half centres slot 0 on straight up, and the 8 is a full turn that the remainder
            // below takes off again. The fraction f runs from 0 to 1 across a sector, with 0.5 in
            // its middle.
            const double t = degrees / 45.0 + 8.5;
            const double f = t - std::floor(t);
            const double b = static_cast<double>(band);
            if (std::fabs(f - b) < 1e-3 || std::fabs(f - (1 - b)) < 1e-3 || f < 1e-3 || f > 1 - 1e-3) continue;
            const int m = static_cast<int>(std::floor(t)) % 8;
            int want = m;
            // Straight slots are the even ones and give up the band at each end. For 12.5 degrees
            // and a band of 0.25, t is 8.778: m is 0 and f is 0.778, above 0.75, so slot 1. The
            // mask turns -1 into 7 and 8 into 0.
            if (m % 2 == 0) want = (f > 1 - b ? m + 1 : f < b ? m - 1 : m) & 7;
            Rig r;
            r.ring.edge_band = Ps2Float::from_host(band);
            r.arm();
            r.tick(stick_at(degrees, 1.0f));
            ASSERT_EQ(r.ring.selection, want) << degrees << " deg, band " << band;
            ++compared;
        }
        // Makes sure that the skipping near borders leaves nearly all 4,096 directions compared.
        EXPECT_GT(compared, 4000) << band;
    }
}

TEST(QuickSelectRing, TheSlotPositionsAgreeWithAPlainModel) {
    QuickSelect ring;
    ring.centre_x = 37;
    ring.centre_y = 91;
    ring.height = 203;
    ring.radius = Ps2Float::from_host(67.3f);
    ring.horizontal_scale = Ps2Float::from_host(1.13f);
    for (const int32_t n : {3, 4, 5, 8, 12}) {
        // Two turns, so that indices from n upwards are seen to wrap round.
        for (int32_t i = 0; i < 2 * n; ++i) {
            // The quarter turn taken off puts index 0 at the top.
            const double a = 2 * M_PI * i / n - M_PI / 2;
            const double dx = 67.3 * std::cos(a) * 1.13, dy = 67.3 * std::sin(a);
            const QuickSelectPoint got = quick_select_slot_position(ring, i, n);
            // Next to a whole number the slightest rounding decides which way the cut falls, so
            // such a value may differ by 1. Elsewhere the match must be exact.
            const auto near_whole = [](double v) { return std::fabs(v - std::round(v)) < 1e-3; };
            const int32_t want_x = 37 + static_cast<int32_t>(std::trunc(dx)) + 20;
            // 101 is half the height of 203, cut to a whole number.
            const int32_t want_y = 91 - 101 + static_cast<int32_t>(std::trunc(dy)) + 208;
            if (near_whole(dx)) {
                EXPECT_LE(std::abs(got.x - want_x), 1) << i << " of " << n;
            } else {
                EXPECT_EQ(got.x, want_x) << i << " of " << n;
            }
            if (near_whole(dy)) {
                EXPECT_LE(std::abs(got.y - want_y), 1) << i << " of " << n;
            } else {
                EXPECT_EQ(got.y, want_y) << i << " of " << n;
            }
        }
    }
}

QuickSelectTickPad ring_script(int t) {
    // Triangle held 0..59 (stick swept round from tick 35), released 60..89,
    // held again 100..169 with the D-pad, released from 170.
    if (t < 60) return t < 35 ? stick_at(90, 1.0f) : stick_at((t - 35) * 17.0, 1.0f);
    // The ring closes a few ticks into this stretch, and the rest of it runs on a closed ring.
    if (t < 100) return stick_at(0, 0.0f, 0);
    if (t < 170) {
        QuickSelectTickPad p = stick_at(0, 0.0f);
        // Multiples of 9 are odd and even in turn, so the presses alternate: right at 108, up at
        // 117, right at 126.
        if (t % 9 == 0) p.pressed = t % 2 == 0 ? kQuickSelectRight : kQuickSelectUp;
        return p;
    }
    // At 0.6 the stick is deflected but too short to choose a slot, so the selection made with the
    // D-pad is the one committed.
    return stick_at(200, 0.6f, 0);
}

std::vector<uint64_t> ring_run() {
    Rig r;
    r.ring.slots[5].icon = 0;
    for (int32_t k = 0; k < 8; ++k) {
        // Up and down lead two slots round the ring here, so the scripted D-pad stays on slots
        // that exist and have an item to commit.
        r.ring.slots[static_cast<size_t>(k)].up = (k + 6) % 8;
        r.ring.slots[static_cast<size_t>(k)].down = (k + 2) % 8;
    }
    r.ring.uses_ammo[11] = 1;
    r.ring.uses_ammo[13] = 1;
    // Above the maximum of 40, so a commit of item 11 or 13 shows in the digest as a cut.
    r.ammo[11] = 90;
    r.ammo[13] = 90;
    r.ring.anim_length = 6;
    r.ring.opening_delay = 15;
    std::vector<uint64_t> out;
    for (int t = 0; t < 200; ++t) {
        // Sets what opening needs and nothing else. The usage, the hand request and the ammunition
        // carry over from the first opening, and so does the opening delay, which has run out by
        // now.
        if (t == 100) {  // opened again
            r.ring.open = 1;
            r.ring.selection = -2;
            r.ring.arming = 30;
        }
        r.usage.play_ticks = static_cast<uint32_t>(1000 + t);
        const QuickSelectResult res = r.tick(ring_script(t));
        // A new digest for each tick, so equal states give equal digests whatever came before
        // them.
        Digest d;
        d.add(r.ring.selection, r.ring.arming, r.ring.open, r.ring.open_counter, r.ring.selection_counter,
              r.ring.opening_delay, r.ring.result.closed, r.ring.result.final_selection, r.hand.item,
              r.hand.drone_launch, r.usage.uses, r.usage.latest, r.usage.level_mask, r.ammo[11], r.ammo[13], res.item_chosen,
              res.item, res.closed, res.shown);
        out.push_back(d.finish());
    }
    return out;
}

// 200 ticks of a scripted stick and Triangle over two openings: the digest
// of the ring, the hand request and the game state each tick.
TEST(QuickSelectRing, AScriptedRunGivesPinnedDigests) {
    const std::vector<uint64_t> a = ring_run();
    // A second run from scratch must give the same list, which shows that no state is carried
    // between runs.
    EXPECT_EQ(a, ring_run());
    EXPECT_EQ(a[0], 0x340960ca55e80312u);
    EXPECT_EQ(a[60], 0x6ee959a3bc6281c1u);
    EXPECT_EQ(a[120], 0x23afa85c033861c5u);
    EXPECT_EQ(a[180], 0x7f292c4053d42ae0u);
    // The same value as at tick 180: the ring has closed by then and nothing in the digest moves
    // any more. The play ticks still grow, but they are not part of it.
    EXPECT_EQ(a[199], 0x7f292c4053d42ae0u);
}

// The record from the level's tables: header words, item columns, layout
// block and slot records each land in their field.
TEST(QuickSelectRing, TheRecordComesFromTheQuickSelectTables) {
    QuickSelectTables t;
    t.header.name = {'%', 'd', '/', '%', 'd'};
    // Each table gets its own range of numbers, so a value that lands in the wrong field shows
    // where it came from.
    for (uint32_t k = 0; k < 21; ++k) t.header.words[k] = 1000 + k;
    // This word is read as the bits of a float, not as a whole number.
    t.header.words[14] = 0x42700000;  // 60.0
    for (size_t k = 0; k < t.items.def56.size(); ++k) {
        t.items.def56[k] = static_cast<uint16_t>(500 + k);
        t.items.boot14[k] = static_cast<uint16_t>(k * 2);
    }
    t.items.boot_flag[11] = 1;
    t.layout.present = 1;
    for (uint32_t k = 0; k < 39; ++k) t.layout.words[k] = 3000 + k;
    for (uint32_t k = 0; k < 8; ++k) t.slots.slots[k].words = {k, 10 + k, 20 + k, 30 + k, 40 + k};
    t.slots.extra = {7, 3, 1, 5};
    // This value ends up as centre_selectable.
    t.slots.before = 1;
    const QuickSelect q = quick_select_from_tables(t);
    EXPECT_EQ(q.enabled, 1);
    EXPECT_EQ(q.ammo_format, t.header.name);
    EXPECT_EQ(q.width, 1000);
    EXPECT_EQ(q.centre_y, 1003);
    EXPECT_EQ(q.name_colour_a, 1004u);
    EXPECT_EQ(q.ammo_colour_b, 1011u);
    EXPECT_EQ(q.anim_length, 1012);
    EXPECT_EQ(q.radius, Ps2Float::from_host(60.0f));
    EXPECT_EQ(q.pulse_period, 1017);
    EXPECT_EQ(q.name_offset_one_line, 1020);
    // Each ring field from its own header word (word 14, the radius, is
    // the float above).
    const auto bits = [](int32_t v) { return static_cast<uint32_t>(v); };
    const std::pair<uint32_t, uint32_t> fields[] = {
        {bits(q.width), 0},           {bits(q.height), 1},
        {bits(q.centre_x), 2},        {bits(q.centre_y), 3},
        {q.name_colour_a, 4},         {q.name_colour_b, 5},
        {q.shadow_colour_a, 6},       {q.shadow_colour_b, 7},
        {q.empty_ammo_colour_a, 8},   {q.empty_ammo_colour_b, 9},
        {q.ammo_colour_a, 10},        {q.ammo_colour_b, 11},
        {bits(q.anim_length), 12},    {q.edge_band.bits, 13},
        {q.horizontal_scale.bits, 15}, {q.dim_factor.bits, 16},
        {bits(q.pulse_period), 17},   {bits(q.name_offset_ammo), 18},
        {bits(q.name_offset_two_lines), 19}, {bits(q.name_offset_one_line), 20}};
    for (const auto& [got, word] : fields) EXPECT_EQ(got, 1000 + word) << "header word " << word;
    EXPECT_EQ(q.icon_table.size(), 37u);
    EXPECT_EQ(q.icon_table[3], 503);
    EXPECT_EQ(q.max_ammo[11], 22);
    EXPECT_EQ(q.uses_ammo[11], 1);
    EXPECT_EQ(q.command_ring_present, 1);
    // Each command slot takes seven layout words, so slot 1 starts at word 7. The four slots fill
    // words 0 to 27, the entries 28 to 31, and the texts start at 32.
    EXPECT_EQ(q.command_slots[1], (QuickSelectSlot{3007, 3008, 3009, 3010, 3011, 3012, 3013}));
    EXPECT_EQ(q.command_entry[3], 3031);
    EXPECT_EQ(q.command_texts[0], 3032);
    EXPECT_EQ(q.command_colour_b, 3037u);
    EXPECT_EQ(q.command_text_offset, 3038);
    EXPECT_EQ(q.weapon_entry, (std::array<int32_t, 4>{7, 3, 1, 5}));
    EXPECT_EQ(q.centre_selectable, 1);
    // The five words of a slot record fill the fields between the icon and the item, which both
    // stay 0 here.
    EXPECT_EQ(q.slots[2], (QuickSelectSlot{0, 2, 12, 22, 32, 42, 0})) << "icon and item come with the opener";
    // The record starts closed and unarmed, so ticks do nothing until the ring is opened.
    EXPECT_EQ(q.selection, -2);
    EXPECT_EQ(q.open, 0);
}

}  // namespace
}  // namespace qz::game
