/*
 * Runs the vendor menu as a state machine that vendor_menu_step advances once per frame: opening,
 * active, closing, then either back to play or on to a weapon demonstration. vendor_menu_open has
 * to build the menu first, since the offers depend on its tables and on the game. While active,
 * vendor_browse moves the cursor over the offers and vendor_substate takes the chosen one through
 * the popup to vendor_apply, which changes bolts and ammunition. Cues, animation commands, text
 * changes and purchase facts are gathered in a VendorFrameOut for the caller.
 */
#include "qz-game/src/menus/vendor/vendor_menu.hpp"

#include <algorithm>
#include <numbers>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"
#include "qz-game/src/core/host_words.hpp"

namespace qz::game::vendor {

namespace {

// Numbers pushed to the frame's cues. Cue 3 has no name here; vendor_menu_open pushes it directly.
constexpr uint8_t kCueSelect = 0, kCueMove = 1, kCueRefused = 2, kCueOpened = 4, kCueExit = 5, kCueClosed = 6,
                  kCueBought = 7;
// From this many offers on, the list wraps round and scrolls; below it the cursor stops at both
// ends.
constexpr size_t kCarouselOffers = 8;
// Scroll distance of one cursor move. vendor_active takes off 4 per step, so a single move settles
// in 56 / 4 = 14 steps.
constexpr int32_t kCarouselStep = 56;
constexpr int32_t kTextNotEnoughBolts = 20320, kTextThankYou = 20319;
constexpr uint8_t kEmptySlotByte = 255;
constexpr uint64_t kLastItem = 36;

// Null while the shared cell is missing or the popup's animation has not been filled in; callers
// then carry on without a popup animation.
const VendorClassAnim* vendor_popup_class(const VendorMenu& m) {
    return m.tables.classes && m.tables.classes->popup ? &*m.tables.classes->popup : nullptr;
}

const VendorClassAnim* vendor_salesman_class(const VendorMenu& m) {
    return m.tables.classes && m.tables.classes->salesman ? &*m.tables.classes->salesman : nullptr;
}

// The price depends on the vendor mode; 0 stands for an item without a price record.
uint16_t vendor_unit_price(const VendorMenu& m, uint64_t item) {
    const ItemPriceRecord* r = vendor_price(m, item);
    return r == nullptr ? 0 : at(r->ammo_unit_price, m.mode);
}

uint16_t vendor_max_ammo(const VendorMenu& m, uint64_t item) {
    const ItemPriceRecord* r = vendor_price(m, item);
    return r == nullptr ? 0 : r->max_ammo;
}

// Gives a reference into the game, so vendor_apply stores the new count through it.
int32_t& vendor_ammo(StartState& game, uint64_t item) { return at(game.ammo, narrow<size_t>(item)); }

// Turns both spins by 0.05 per step, axis 0 downwards and axis 2 upwards, wrapped so that the
// angles do not grow without end. Axis 1 is held at -0.36.
void vendor_spin(VendorMenu& m) {
    for (std::array<float, 3>* s : {&m.spin_a, &m.spin_b}) {
        (*s)[0] = host::one_turn_wrap((*s)[0] - 0.05f);
        (*s)[1] = -0.36f;
        (*s)[2] = host::one_turn_wrap((*s)[2] + 0.05f);
    }
    m.bob_phase = host::one_turn_wrap(m.bob_phase + 0.05f);
}

// Needs both a loaded class and a popup that vendor_popup_reset has set up; otherwise the request
// is dropped.
void vendor_popup_play(VendorMenu& m, VendorAnimator& animator, uint8_t sequence, int32_t start, int32_t blend) {
    const VendorClassAnim* cls = vendor_popup_class(m);
    if (cls == nullptr || m.popup_track == kTrackAbsent) return;
    animator.play(m.popup, *cls, sequence, start, blend);
}

// The defaults stand for a popup without animation: ended, and in sequence 0. Substates 3 and 4
// then pass in one step each, so a purchase still completes when the class is not loaded.
struct PopupStep {
    bool ended = true;
    bool first = true;
};

PopupStep vendor_popup_step(VendorMenu& m, VendorAnimator& animator) {
    const VendorClassAnim* cls = vendor_popup_class(m);
    if (cls == nullptr || m.popup_track == kTrackAbsent) return {};
    // Advance first, so that the flags and the sequence read below are those of this step.
    animator.advance(m.popup, *cls);
    return {(m.popup.flags & kVendorAnimEnded) != 0, m.popup.sequence == 0};
}

// Sequence 0 with 12 frames gives 11. It is where the closing starts, as the sequence is then
// played backwards.
int32_t vendor_popup_last_frame(const VendorMenu& m) {
    const VendorClassAnim* cls = vendor_popup_class(m);
    if (cls == nullptr || cls->sequences.empty()) return 0;
    return strict_sub(narrow<int32_t>(cls->sequences[0].frames), 1);
}

void vendor_ticker_text(VendorMenu& m, const HudData& texts, int32_t id) {
    vendor_set_ticker(m, port_menu_text(texts, id));
}

// Call after the cursor has changed: the ticker text is looked up for the offer it now points at.
// An item beyond the text table falls back to text id 0.
void vendor_moved(VendorMenu& m, VendorWorld& w, VendorFrameOut& out) {
    if (m.salesman.track != kTrackAbsent && vendor_salesman_class(m) != nullptr)
        salesman_event_cursor_moved(m.salesman, w.seed, m.frame_counter);
    out.cues.push_back(kCueMove);
    const uint64_t item = at(m.offers, narrow<size_t>(m.cursor)).item;
    const auto& ids = m.tables.item_ticker_texts;
    vendor_ticker_text(m, w.texts, item < ids.size() ? ids[narrow<size_t>(item)] : 0);
    out.texts_changed = 1;
}

// True on the first step a button shows up as pressed. It relies on vendor_active storing
// previous_pressed only after browsing and the popup have run.
bool vendor_anew(const VendorMenu& m, const VendorPad& pad, uint32_t button) {
    return (pad.pressed & button) != 0 && (m.previous_pressed & button) == 0;
}

void vendor_browse(VendorMenu& m, const VendorPad& pad, VendorWorld& w, VendorFrameOut& out) {
    const uint64_t n = m.offers.size();
    if (n >= kCarouselOffers) {
        // Another move is accepted while at most one step of scroll, 56, remains in this
        // direction, so the offset stays within -112 to 112.
        if (vendor_anew(m, pad, kVendorRight) && m.scroll_offset < kCarouselStep + 1) {
            m.scroll_offset += kCarouselStep;
            m.cursor = m.cursor + 1 >= n ? 0 : m.cursor + 1;
            vendor_moved(m, w, out);
        }
        if (vendor_anew(m, pad, kVendorLeft) && m.scroll_offset >= -kCarouselStep) {
            m.scroll_offset -= kCarouselStep;
            m.cursor = m.cursor == 0 ? n - 1 : m.cursor - 1;
            vendor_moved(m, w, out);
        }
    } else {
        // Short lists do not scroll; an attempt to pass either end changes nothing and makes no
        // sound.
        if (vendor_anew(m, pad, kVendorRight) && m.cursor + 1 != n) {
            ++m.cursor;
            vendor_moved(m, w, out);
        }
        if (vendor_anew(m, pad, kVendorLeft) && m.cursor != 0) {
            --m.cursor;
            vendor_moved(m, w, out);
        }
    }
    // vendor_substate runs later in the same step, so the popup is set up on the step of the
    // press.
    if (vendor_anew(m, pad, kVendorCross) && m.cursor < n) {
        m.substate = 1;
        out.cues.push_back(kCueSelect);
    }
    // No exit is accepted while the salesman's greeting is still pending.
    if ((pad.pressed & kVendorTriangle) != 0 && m.greeting_pending == 0) {
        m.exiting = 1;
        m.exit_countdown = 8;
        out.cues.push_back(kCueExit);
    }
}

// A held button repeats after 16 steps, every 8 steps, and every step from
// 48 on; the cue sounds only at multiples of 4 once it repeats.
bool vendor_repeats(bool pressed, int32_t held) { return pressed || (held >= 16 && (held % 8 == 0 || held >= 48)); }
// The first change always sounds, since held is below 16. In the fast range from 48 on, 48 and 52
// sound while 49 to 51 stay silent.
bool vendor_repeat_cue(int32_t held) { return !(held >= 16 && held % 4 != 0); }

void vendor_quantity(VendorMenu& m, const VendorPad& pad, const StartState& game, uint64_t item,
                     VendorFrameOut& out) {
    // The counters include the step of the press, so a button held from there changes the quantity
    // at counts 1, 16, 24, 32, 40 and then at each count from 48.
    m.left_held = (pad.held & kVendorLeft) != 0 ? strict_add(m.left_held, 1) : 0;
    m.right_held = (pad.held & kVendorRight) != 0 ? strict_add(m.right_held, 1) : 0;
    // The quantity does not go below 1.
    if (vendor_repeats((pad.pressed & kVendorLeft) != 0, m.left_held) && m.quantity >= 2) {
        --m.quantity;
        if (vendor_repeat_cue(m.left_held)) out.cues.push_back(kCueMove);
    }
    if (vendor_repeats((pad.pressed & kVendorRight) != 0, m.right_held)) {
        const uint16_t unit = vendor_unit_price(m, item);
        // The test for 0 also protects the division below.
        if (vendor_price(m, item) != nullptr && unit != 0) {
            const int64_t room = int64_t{vendor_max_ammo(m, item)} - at(game.ammo, narrow<size_t>(item));
            // Limited by what the bolts pay for and by what still fits. With 95 bolts, a unit
            // price of 10 and 93 of 100 rounds owned, the limit is min(9, 7) = 7.
            const int64_t limit = std::min<int64_t>(int64_t{game.bolts} / unit, room);
            if (m.quantity < limit) {
                ++m.quantity;
                if (vendor_repeat_cue(m.right_held)) out.cues.push_back(kCueMove);
            }
        }
    }
}

// Starts the popup from a fresh animation state in sequence 0. The track is set even without a
// class, which is why the helpers above test for both.
void vendor_popup_reset(VendorMenu& m) {
    VendorAnimState a;
    a.rate = 1.0f;
    if (const VendorClassAnim* cls = vendor_popup_class(m); cls != nullptr && !cls->sequences.empty()) {
        // A sequence of one frame or none has nothing to advance through, so its rate is 0.
        if (cls->sequences[0].frames <= 1) a.rate = 0.0f;
        a.speed = cls->sequences[0].speed;
    }
    m.popup = a;
    m.popup_track = kTrackOwn;
}

// The purchase: true when something was bought.
bool vendor_apply(VendorMenu& m, const VendorOffer& offer, VendorWorld& w, VendorFrameOut& out) {
    // vendor_substate also comes here after a cancelled popup, with confirmed at 0.
    if (m.confirmed == 0) return false;
    StartState& game = w.game;
    const uint64_t item = offer.item;
    const int64_t bolts = game.bolts;
    const int64_t max = vendor_max_ammo(m, item);
    const int64_t ammo = vendor_ammo(game, item);
    const int64_t unit = vendor_unit_price(m, item);
    const int64_t price = vendor_weapon_price(m, game, item);
    const int64_t cost = offer.ammo != 0 ? unit * m.quantity : price;
    // Too few bolts together with full ammunition refuse without a ticker message; the checks
    // below show one when the bolts alone fall short. An item whose maximum is 0 counts as full at
    // 0.
    if (bolts < cost && ammo >= max) return false;
    const VendorClassAnim* salesman = vendor_salesman_class(m);
    // Restarts the salesman's frame count in states 0 and 2 only. It is called after the refusals,
    // so a refused purchase leaves him as he was.
    const auto salesman_waits = [&] {
        if (m.salesman.track != kTrackAbsent && salesman != nullptr &&
            (m.salesman.state == 0 || m.salesman.state == 2))
            m.salesman.frames_in_state = 0;
    };
    int64_t spent = 0;
    uint32_t units = 0;
    if (offer.ammo != 0) {
        if (ammo >= max) return false;
        if (bolts < unit * m.quantity) {
            vendor_ticker_text(m, w.texts, kTextNotEnoughBolts);
            return false;
        }
        salesman_waits();
        // Only the units that fit are added and paid for: with 97 of 100 rounds and a quantity of
        // 5, `now` is 100, units is 3 and three unit prices are spent.
        const int64_t now = std::min<int64_t>(ammo + m.quantity, max);
        units = narrow<uint32_t>(now - ammo);
        vendor_ammo(game, item) = narrow<int32_t>(now);
        int32_t& counter = at(game.purchased_ammo, narrow<size_t>(item));
        counter = strict_add(counter, narrow<int32_t>(units));
        spent = unit * units;
    } else {
        if (bolts < price) {
            vendor_ticker_text(m, w.texts, kTextNotEnoughBolts);
            return false;
        }
        salesman_waits();
        give_item(game, narrow<uint32_t>(item), true, w.items, w.give);
        if (item == 24) w.give.item24_given = 1;
        // Remembered until the menu closes, when vendor_menu_step picks the demonstration scene
        // from it. Buying a second weapon replaces the first.
        m.bought_weapon = narrow<int32_t>(item);
        spent = price;
        units = 1;
    }
    // Cannot go negative: both branches have compared the bolts with at least the amount spent.
    game.bolts = narrow<int32_t>(bolts - spent);
    out.purchase_item = item;
    out.purchase_bolts = wrapping_cast<uint32_t>(narrow<int32_t>(spent));
    out.purchase_kind = offer.ammo != 0 ? kPurchaseAmmo : kPurchaseWeapon;
    out.purchase_units = units;
    // Must follow the changes to the game, because the list is built from its quick select slots
    // and owned items.
    m.offers = build_vendor_offers(game, m, m.mode);
    // The new list may be shorter, so the cursor is pulled back to the last offer, or to 0 when
    // nothing is left.
    if (m.cursor >= m.offers.size()) m.cursor = m.offers.empty() ? 0 : m.offers.size() - 1;
    out.texts_changed = 1;
    vendor_ticker_text(m, w.texts, kTextThankYou);
    return true;
}

void vendor_substate(VendorMenu& m, const VendorPad& pad, VendorWorld& w, VendorFrameOut& out) {
    // With no offer under the cursor there is nothing to show, so the popup is abandoned.
    if (m.cursor >= m.offers.size()) {
        m.substate = 0;
        return;
    }
    // This must be a copy: vendor_apply receives it by reference and replaces m.offers, which
    // would leave a reference into the list dangling.
    const VendorOffer offer = at(m.offers, narrow<size_t>(m.cursor));
    const uint64_t item = offer.item;
    switch (m.substate) {
        case 1:
            // Each popup starts at a quantity of 1. Substate 2 first runs on the next step, when
            // previous_pressed already holds Cross, so the press that opened the popup cannot
            // confirm it as well.
            m.quantity = 1;
            m.can_adjust = 0;
            vendor_popup_reset(m);
            if (offer.ammo != 0) {
                // The quantity can be changed only when at least one unit fits and can be paid
                // for. In the other cases the popup still opens, with the refused cue, and
                // vendor_apply decides again on a confirmation.
                if (vendor_ammo(w.game, item) < vendor_max_ammo(m, item) &&
                    int64_t{w.game.bolts} >= vendor_unit_price(m, item))
                    m.can_adjust = 1;
                else
                    out.cues.push_back(kCueRefused);
            } else if (vendor_weapon_price(m, w.game, item) > w.game.bolts) {
                out.cues.push_back(kCueRefused);
            }
            m.substate = 2;
            return;
        case 2: {
            if (m.can_adjust != 0) vendor_quantity(m, pad, w.game, item, out);
            const int32_t last = vendor_popup_last_frame(m);
            if (vendor_anew(m, pad, kVendorTriangle)) {
                // Both answers lead through substates 3 and 4; they differ in `confirmed` and in
                // the blend, 1 for cancelling and 8 for confirming.
                m.substate = 3;
                m.confirmed = 0;
                vendor_popup_play(m, w.animator, 0, last, 1);
            } else if (vendor_anew(m, pad, kVendorCross)) {
                m.substate = 3;
                m.confirmed = 1;
                vendor_popup_play(m, w.animator, 0, last, 8);
            } else {
                const PopupStep s = vendor_popup_step(m, w.animator);
                // Once the opening sequence 0 has ended, sequence 1 takes over. The class test is
                // needed because a popup without animation reports ended and first on every step.
                if (s.ended && s.first && vendor_popup_class(m) != nullptr) vendor_popup_play(m, w.animator, 1, 0, 1);
            }
            return;
        }
        case 3: {
            const PopupStep s = vendor_popup_step(m, w.animator);
            // Waits until the blend has arrived in sequence 0, then reverses the rate so that
            // substate 4 plays the opening backwards.
            if (s.ended && s.first) {
                if (m.popup_track != kTrackAbsent) m.popup.rate = -1.0f;
                m.substate = 4;
            }
            return;
        }
        case 4:
            if (vendor_popup_step(m, w.animator).ended) {
                // The purchase takes place only after the popup has closed. A cancelled or refused
                // one gives the select cue.
                const bool bought = vendor_apply(m, offer, w, out);
                out.cues.push_back(bought ? kCueBought : kCueSelect);
                m.substate = 0;
                m.popup_track = kTrackAbsent;
            }
            return;
        default: return;
    }
}

void vendor_active(VendorMenu& m, const VendorPad& pad, VendorWorld& w, VendorFrameOut& out) {
    out.active = 1;
    const VendorClassAnim* salesman = vendor_salesman_class(m);
    // The greeting is started once: the pending mark is cleared even when the salesman's class is
    // not loaded.
    if (m.salesman.track == kTrackAbsent && m.greeting_pending != 0) {
        m.greeting_pending = 0;
        if (salesman != nullptr) m.salesman = salesman_greeting(*salesman, m.salesman_line_base, w.seed, w.animator);
    }
    // The defaults stay in force when the layout could not be read.
    std::array<int32_t, 6> thresholds = kDefaultTalkThresholds;
    if (m.tables.layout)
        for (size_t k = 0; k < thresholds.size(); ++k)
            thresholds[k] = wrapping_cast<int32_t>(m.tables.layout->talk_thresholds[k]);
    if (m.salesman.track != kTrackAbsent && salesman != nullptr) {
        if (const auto line = salesman_step(m.salesman, *salesman, thresholds, w.animator)) {
            out.line_present = 1;
            out.line = wrapping_cast<uint32_t>(*line);
        }
    }
    vendor_spin(m);
    m.state_frames = strict_add(m.state_frames, 1);
    // Browsing comes before the popup step, and it stops while a popup is open or the menu is
    // leaving.
    if (m.substate == 0 && !m.offers.empty() && m.exiting == 0) vendor_browse(m, pad, w, out);
    vendor_substate(m, pad, w, out);
    if (m.offers.size() >= kCarouselOffers) {
        // Taken before the offset shrinks, so it turns 1 on the step after the one in which the
        // offset reached 0.
        m.scroll_settled = m.scroll_offset == 0 ? 1 : 0;
        // The clamp to 0 keeps an offset that is not a multiple of 4 from crossing over, and keeps
        // the next line from acting in the same step.
        if (m.scroll_offset > 0) m.scroll_offset = std::max(m.scroll_offset - 4, 0);
        if (m.scroll_offset < 0) m.scroll_offset = std::min(m.scroll_offset + 4, 0);
    }
    // Must stay after browsing and the popup, which compare against the previous step's buttons.
    m.previous_pressed = pad.pressed;
    // With the countdown at 8, eight steps count down and the ninth clears the mark.
    if (m.opening_animation != 0) {
        if (m.open_countdown == 0)
            m.opening_animation = 0;
        else
            --m.open_countdown;
    }
    if (m.exiting != 0) {
        // The step that sets the countdown to 8 already takes one off here, so the closing state
        // begins seven steps after the press.
        m.exit_countdown = strict_sub(m.exit_countdown, 1);
        if (m.exit_countdown == 0) {
            out.commands.push_back({1, 4, 9, 0, 8});
            out.commands.push_back({2, 0, 0, -0.5f, 0});
            m.state = 2;
            m.state_frames = 0;
            m.screens_started = 0;
        }
    }
}

}  // namespace

// Null for an item beyond the price table, which the price helpers turn into 0.
const ItemPriceRecord* vendor_price(const VendorMenu& menu, uint64_t item) {
    return item < menu.tables.prices.size() ? &menu.tables.prices[narrow<size_t>(item)] : nullptr;
}

// Owning item 35 switches every item to its alternative price.
int32_t vendor_weapon_price(const VendorMenu& menu, const StartState& game, uint64_t item) {
    const ItemPriceRecord* r = vendor_price(menu, item);
    if (r == nullptr) return 0;
    return game.owned_items[35] != 0 ? r->alt_price : r->price;
}

// Makes the list in two passes: first the quick select slots in their order, then owned items with
// priced ammunition that are not listed yet, by item number. It reads the menu's tables, so these
// must be set before.
std::vector<VendorOffer> build_vendor_offers(const StartState& game, const VendorMenu& menu, uint8_t mode) {
    std::vector<VendorOffer> out;
    const auto ammo_priced = [&](uint64_t i) {
        // Looks at the price for mode 0 whatever the current mode is.
        const ItemPriceRecord* r = vendor_price(menu, i);
        return r != nullptr && r->ammo_unit_price[0] != 0;
    };
    for (const uint8_t b : game.quick_select) {
        // The first empty slot ends the list; slots behind it are not looked at.
        if (b == kEmptySlotByte) break;
        // The low six bits are the item and bit 0x40 marks ammunition: 0x4A offers ammunition for
        // item 10, 0x0A the weapon itself, and that only in mode 0.
        const uint64_t item = b & 0x3Fu;
        if (item > kLastItem) continue;  // a damaged save's slot
        if ((b & 0x40u) != 0) {
            if (ammo_priced(item)) out.push_back({item, 1, 0});
        } else if (mode == 0) {
            out.push_back({item, 0, 0});
        }
    }
    for (uint64_t i = 0; i <= kLastItem; ++i) {
        if (!ammo_priced(i) || at(game.owned_items, narrow<size_t>(i)) == 0) continue;
        // An offer of either kind counts, so an item listed as a weapon gets no second entry for
        // ammunition.
        if (std::ranges::any_of(out, [&](const VendorOffer& o) { return o.item == i; })) continue;
        out.push_back({i, 1, 0});
    }
    return out;
}

// The 18 leading spaces put a blank stretch in front of the text, and the scroll starts again from
// 0.
void vendor_set_ticker(VendorMenu& menu, std::span<const uint8_t> text) {
    menu.ticker.assign(18, ' ');
    menu.ticker.insert(menu.ticker.end(), text.begin(), text.end());
    menu.ticker_scroll = 0;
}

// None when the cursor is on no offer or on a weapon.
std::optional<VendorAmmoInfo> vendor_ammo_info(const VendorMenu& menu, const StartState& game) {
    if (menu.cursor >= menu.offers.size()) return std::nullopt;
    const VendorOffer& o = at(menu.offers, narrow<size_t>(menu.cursor));
    if (o.ammo == 0) return std::nullopt;
    return VendorAmmoInfo{at(game.ammo, narrow<size_t>(o.item)), narrow<uint16_t>(o.item),
                          vendor_max_ammo(menu, o.item)};
}

VendorFrameOut vendor_menu_step(VendorMenu& m, const VendorPad& pad, VendorWorld w) {
    VendorFrameOut out;
    // Delayed steps do nothing at all: the frame counter stands still and the output is empty.
    if (m.start_delay > 0) {
        --m.start_delay;
        return out;
    }
    ++m.frame_counter;
    switch (m.state) {
        case 0:
            // A fade of 1 is gone after three steps: 0.66, 0.32, then clamped to 0.
            m.fade = std::max(m.fade - 0.34f, 0.0f);
            m.state_frames = strict_add(m.state_frames, 1);
            // Mode 0 waits until the count reaches 40; other modes open on their first step.
            if (m.state_frames > 39 || m.mode != 0) {
                m.fade = 0;
                m.state = 1;
                m.state_frames = 0;
                out.commands.push_back({1, 3, 0, 0, 8});
                out.commands.push_back({2, 0, 0, 1.0f, 0});
                m.opening_animation = 1;
                m.open_countdown = 8;
                out.cues.push_back(kCueOpened);
            }
            break;
        case 1: vendor_active(m, pad, w, out); break;
        case 2: {
            m.state_frames = strict_add(m.state_frames, 1);
            // vendor_active set the count to 0 on leaving, so in mode 0 the 40th step here closes
            // the menu; other modes close at once.
            if (m.state_frames <= 39 && m.mode == 0) break;
            out.commands.push_back({1, 1, 0, 0, 8});
            out.closed = 1;
            const auto& layout = m.tables.layout;
            // -1 stands for no weapon bought or no layout; the table itself uses negative values
            // for weapons without a scene.
            const int32_t scene = m.bought_weapon >= 0 && layout
                                      ? at(layout->demo_scenes, narrow<size_t>(m.bought_weapon))
                                      : -1;
            // State 3 has no case in this switch, so further steps only count frames and return an
            // empty output.
            if (m.mode == 0 && m.bought_weapon != -1 && layout && scene >= 0) {
                m.state = 3;
                m.state_frames = 0;
                out.demo_present = 1;
                out.demo_item = narrow<uint64_t>(m.bought_weapon);
                out.demo_scene = scene;
                out.demo_voice = kDemonstrationVoice;
                out.finished = 1;
            } else {
                // The state stays 2 here, so another step would report the close again; `finished`
                // tells the caller that the menu is done.
                out.resume_play = 1;
                out.finished = 1;
                out.cues.push_back(kCueClosed);
            }
            break;
        }
        default: break;
    }
    return out;
}

VendorMenu vendor_menu_open(VendorTables tables, const StartState& game, uint8_t mode, VendorFrameOut& out) {
    VendorMenu m;
    // The tables have to be moved in before the offers are built, which look up prices through the
    // menu.
    m.tables = std::move(tables);
    m.mode = mode;
    m.offers = build_vendor_offers(game, m, mode);
    const int64_t count = narrow<int64_t>(m.offers.size());
    // Starts on the middle offer: 5 offers give index 2, 8 give index 4.
    m.cursor = narrow<uint64_t>(count / 2);
    // No offer or a single one gives a shift of 40, two give 0 because 1 - 2 / 2 is 0. The decay
    // in vendor_active does not touch lists this short.
    m.scroll_offset = count < 3 ? narrow<int32_t>(40 * (1 - count / 2)) : 0;
    m.start_delay = mode == 0 ? 4 : 0;
    out.cues.push_back(3);
    out.commands.push_back({0, narrow<uint8_t>(mode + 2), 0, 0, 0});
    out.commands.push_back({2, 0, 0, 0.5f, 0});
    out.texts_changed = 1;
    return m;
}

// Builds a menu that is already in the demonstration state, as if the item had just been bought.
// It opens in mode 1 and drops the opening's cues and commands, so nothing of the opening is shown
// or heard.
VendorMenu vendor_open_for_demo(VendorTables tables, const StartState& game, int32_t item) {
    VendorFrameOut discarded;
    VendorMenu m = vendor_menu_open(std::move(tables), game, 1, discarded);
    m.state = 3;
    m.state_frames = 0;
    m.fade = 0;
    m.start_delay = 0;
    m.bought_weapon = item;
    return m;
}

// Adds the menu's running state to the digest; the tables are left out.
void digest_fields(Digest& d, const VendorMenu& m) {
    for (const VendorOffer& o : m.offers) d.add(o.item, o.ammo, o.reserved);
    d.add(m.ticker, m.popup_track, m.popup.blend, m.popup.rate, m.popup.speed, m.popup.sequence, m.popup.frame,
          m.popup.target_sequence, m.popup.target_frame, m.popup.flags);
    const SalesmanAnim& s = m.salesman;
    d.add(s.track, s.last_line_frame, s.anim.sequence, s.anim.target_sequence, s.anim.flags, s.frames_in_state,
          s.variant, s.line_base, s.line, s.line_wanted, s.line_armed, s.line_stage, s.state);
    d.add(m.cursor, m.spin_a, m.spin_b, m.static_counters, m.glitch_counters, m.frame_counter, m.state_frames,
          m.scroll_offset, m.quantity, m.exit_countdown, m.open_countdown, m.left_held, m.right_held,
          m.previous_pressed, m.bought_weapon, m.ticker_scroll, m.fade, m.start_delay, m.bob_phase,
          m.salesman_line_base, m.mode, m.scroll_settled, m.can_adjust, m.confirmed, m.exiting,
          m.opening_animation, m.screens_started, m.greeting_pending, m.state, m.substate);
}

// Commands are added field by field, in the order in which they were pushed.
void digest_fields(Digest& d, const VendorFrameOut& o) {
    d.add(o.demo_present, o.demo_item, o.demo_scene, o.demo_voice, o.cues);
    for (const VendorAnimCommand& c : o.commands) d.add(c.kind, c.sequence, c.value, c.speed, c.blend);
    d.add(o.line_present, o.line, o.purchase_item, o.purchase_bolts, o.purchase_kind, o.purchase_units, o.active,
          o.resume_play, o.closed, o.finished, o.texts_changed);
}

}  // namespace qz::game::vendor
