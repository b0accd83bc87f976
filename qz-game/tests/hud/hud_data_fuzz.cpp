// Random HUD headers (as raw bytes, or laid out from random tables), fonts
// and messages made into the HUD data and a HUD state, then 60 HUD steps
// over random frame inputs, commands, message and banner calls: nothing may
// crash, hang or trip a sanitizer; the frame size table has one entry per
// frame, each as a plainly written rule gives it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-game/src/hud/hud_data.hpp"
#include "qz-game/src/hud/hud_state.hpp"

namespace {

using namespace qz;

// Reads the input front to back; zeros once it is used up.
struct HudFuzzBytes {
    // A view, not a copy, so the fuzzer's buffer has to outlive the reader. Only u8 moves the
    // position, and it stops at the end of the data.
    std::span<const uint8_t> data;
    size_t at = 0;
    uint8_t u8() { return at < data.size() ? data[at++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) | static_cast<uint32_t>(u16()) << 16; }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    int16_t i16() { return static_cast<int16_t>(u16()); }
    // The bits are copied as they are, so NaN, infinities and denormals reach the HUD as hero
    // positions.
    float f32() {
        const uint32_t b = u32();
        float f;
        static_assert(sizeof f == sizeof b);
        __builtin_memcpy(&f, &b, sizeof f);
        return f;
    }
    // Returns exactly n bytes: once the input is used up the rest are zeros, so a length drawn
    // earlier still holds.
    std::vector<uint8_t> bytes(size_t n) {
        std::vector<uint8_t> out;
        for (size_t k = 0; k < n; ++k) out.push_back(u8());
        return out;
    }
};

// The ids the meters and the panels ask for, so that random tables hit them.
constexpr std::array<uint16_t, 12> kKnownSequences = {30003, 30005, 30006, 30015, 30030, 30031,
                                                      30040, 30050, 30080, 59806, 0xFFFF, 0};
constexpr std::array<uint32_t, 8> kKnownMessages = {20630, 20635, 20640, 20646, 20862, 21055, 21274, 21276};

// Draws up to 47 icons, 599 frames and 23 textures and has the test writer lay them out. The drawn
// contents stay random, so texture indexes may point outside the table.
std::vector<uint8_t> laid_out_header(HudFuzzBytes& in) {
    formats::testing::HudSpec spec;
    const size_t icons = in.u8() % 48;
    for (size_t k = 0; k < icons; ++k) {
        const uint8_t pick = in.u8();
        // 200 of the 256 picks take a known id, for instance 13 % 12 = 1 gives 30005; the others
        // take any 16-bit id.
        const uint16_t id = pick < 200 ? kKnownSequences[pick % kKnownSequences.size()] : in.u16();
        spec.icons.push_back({id, static_cast<uint16_t>(in.u8()), in.u16()});
    }
    // The end entry closes the table, but 0xFFFF is also among the known ids, so one may come
    // earlier and cut the lookup short.
    spec.icons.push_back({0xFFFF, 0, 0});
    const size_t frames = in.u16() % 600;
    for (size_t k = 0; k < frames; ++k) spec.frames.push_back({0, in.u16()});
    const size_t textures = in.u8() % 24;
    for (size_t k = 0; k < textures; ++k) spec.textures.push_back({in.u32(), in.u8(), in.u8()});
    spec.texture_ends.fill(static_cast<uint32_t>(textures));
    return formats::testing::hud_header_bytes(spec);
}

// The fields are drawn in a fixed order from one byte stream, so adding or moving a draw changes
// what the later bytes of a saved input mean.
game::HudFrameInput random_input(HudFuzzBytes& in) {
    game::HudFrameInput f;
    f.held_flags = in.u32();
    // Half the draws are any 32-bit value, the rest 0 to 39. That goes just past 36, the last
    // index with an ammo count.
    f.held_item = in.u8() < 128 ? in.i32() : in.u8() % 40;
    f.held_item_cap = in.i32();
    f.kind14_value = in.i32();
    for (int32_t& id : f.trick_ids) id = in.u8() < 128 ? in.i32() : in.u8() % 16;
    f.spin_count = in.i32();
    f.trick_count = in.i32();
    f.trick_value = in.i32();
    f.style_word = in.u32();
    f.trick_level = in.u8();
    f.alert_clock = in.u32();
    for (uint32_t& t : f.best_times) t = in.u32();
    for (uint32_t& t : f.race_figures) t = in.u32();
    f.select_mode = in.u8() % 4;
    f.select_item = in.i32();
    f.select_cap = in.i32();
    f.health = in.i32();
    f.health_capacity = in.i32();
    f.bolts = in.i32();
    for (uint32_t& a : f.ammo) a = in.u32();
    f.separator_style = in.i32();
    // A quarter of the draws give state 50, one of the two in which flag 0x200 does not open the
    // health and bolt meters; a random 32-bit value would hardly ever hit it.
    f.hero_state = in.u8() < 64 ? 50 : in.i32();
    f.body_capacity = in.i32();
    f.level = in.u8() < 128 ? in.u8() % 20 : in.i32();
    f.hide_message = in.u8() % 7;
    f.flags = in.u32();
    for (float& p : f.hero_position) p = in.f32();
    f.hero_substate = in.u8() < 128 ? (in.u8() & 1 ? 17 : 22) : in.i32();
    f.tank_value = in.i32();
    f.column_owner_state = in.i32();
    f.column_value = in.i32();
    f.tank_owner = in.i32();
    f.tank2_value = in.i32();
    f.pilot_value = in.i32();
    f.race_lap = in.i32();
    f.race_place = in.i32();
    f.race_figure1 = in.i32();
    f.race_figure2 = in.i32();
    f.pilot_lamp = in.i16();
    f.tank_suppress = in.u8();
    f.column_request = in.u8();
    f.column_step = in.u8();
    f.tank2_request = in.u8();
    f.alert_value = in.u8();
    f.race_variant = in.u8();
    f.fifty_hertz = in.u8();
    f.body_mode = in.u8() % 4;
    f.level16_count = in.u8();
    return f;
}

game::HudCommand random_command(HudFuzzBytes& in) {
    game::HudCommand c;
    c.number = in.u8() % 10;
    c.value = in.i32();
    c.id = in.i32();
    c.request.key.kind = static_cast<int16_t>(in.u8() % 17);
    c.request.key.index = in.i16();
    c.request.key.id = in.i32();
    c.request.flags = in.u32();
    c.request.cap = in.i32();
    // Known ids above 32767 turn negative in the signed tag: 59806 becomes -5730 and 0xFFFF
    // becomes -1.
    c.request.tag = in.u8() < 128 ? static_cast<int16_t>(kKnownSequences[in.u8() % kKnownSequences.size()]) : in.i16();
    // Any byte, so most requests name a slot past 12, the last one, and must not reach outside the
    // slots.
    c.request.slot = in.u8();
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HudFuzzBytes in{std::span<const uint8_t>(data, size)};
    // The low bit of the first byte chooses between a laid-out header and up to 8191 raw bytes. A
    // header the reader rejects ends the run early.
    const std::vector<uint8_t> header = in.u8() & 1 ? laid_out_header(in) : in.bytes(in.u16() % 8192);
    auto banks = formats::read_hud_banks(header, {});
    if (!banks) return 0;

    formats::GlyphTables fonts;
    for (formats::GlyphTable& t : fonts.tables) {
        const uint8_t base = in.u8();
        // Sets the last byte of each four-byte entry. The sum wraps at 256, and once the input is
        // used up the mask is 0 and the entry gets the plain base.
        for (size_t c = 0; c < formats::kGlyphCount; ++c) t[4 * c + 3] = static_cast<uint8_t>(base + (c & in.u8()));
    }
    std::vector<formats::TextMessage> messages;
    const size_t count = in.u8() % 12;
    for (size_t k = 0; k < count; ++k) {
        formats::TextMessage m;
        m.id = in.u8() < 160 ? kKnownMessages[in.u8() % kKnownMessages.size()] + in.u8() % 8 : in.u32();
        m.text = in.bytes(in.u8() % 40);
        // A quarter of the texts get a %d in the middle, giving the numbered message call a place
        // to fill in; an empty text becomes just %d.
        if (in.u8() < 64) m.text.insert(m.text.begin() + static_cast<std::ptrdiff_t>(m.text.size() / 2), {'%', 'd'});
        messages.push_back(std::move(m));
    }

    const game::HudData hud = game::hud_data_new(*banks, fonts, messages);
    if (hud.frame_sizes.size() != banks->frames.size() || hud.sequences.size() != banks->icons.size()) std::abort();
    for (size_t f = 0; f < banks->frames.size(); ++f) {
        // Works out the size afresh from the raw records, without calling the HUD code under test.
        // The texture index is signed, and one outside the table leaves 0 by 0.
        const int32_t t = banks->frames[f].i16(2);
        int32_t w = 0, h = 0;
        if (t >= 0 && static_cast<size_t>(t) < banks->textures.size()) {
            // The exponent is taken modulo 32 and the shift is unsigned, which keeps it defined:
            // 33 gives 2, and 31 gives 2^31, the lowest int32 after the cast.
            w = static_cast<int32_t>(uint32_t{1} << (banks->textures[static_cast<size_t>(t)].u8(6) % 32));
            h = static_cast<int32_t>(uint32_t{1} << (banks->textures[static_cast<size_t>(t)].u8(7) % 32));
        }
        if (hud.frame_sizes[f].width != w || hud.frame_sizes[f].height != h) std::abort();
    }

    game::HudState s = game::hud_state_new(hud);
    for (int step = 0; step < 60; ++step) {
        // One byte picks at most one of the calls below; 50 and above pick none, so about four
        // steps in five go straight to the commands and the update.
        const uint8_t call = in.u8();
        if (call < 16) game::hud_show_message(s, in.u8() < 128 ? kKnownMessages[in.u8() % 8] : in.u32(), in.i32());
        if (call >= 16 && call < 24) game::hud_show_message_number(s, in.u32() % 4 == 0 ? 0 : messages.empty() ? 0 : messages[in.u8() % messages.size()].id, in.i32());
        if (call >= 24 && call < 40) {
            const std::vector<uint8_t> text = in.bytes(in.u8() % 24);
            game::hud_set_banner(s, in.u8(), text);
        }
        // The snapshot is redrawn only if closing took a banner away.
        if (call >= 40 && call < 44 && game::hud_close_banner(s)) (void)game::hud_redraw_snapshot(s);
        if (call == 44) game::hud_reset_meters(s);
        if (call == 45) game::hud_restart(s);
        if (call >= 46 && call < 50) game::hud_set_message(s, in.bytes(in.u8() % 30), in.u8() & 1, in.i32());
        s.bolt_hold = in.u8() & 1;
        s.side_inset = in.u8() < 200 ? in.u8() : in.i16();
        std::vector<game::HudCommand> commands;
        const size_t n = in.u8() % 4;
        for (size_t k = 0; k < n; ++k) commands.push_back(random_command(in));
        // Commands run before the update, so a meter requested here can start in the same step.
        game::hud_run_commands(s, commands);
        (void)game::hud_update(s, random_input(in));
    }
    return 0;
}
