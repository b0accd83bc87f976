/*
 * Builds a HUD state in stages: header bytes are written in code, parsed into banks, joined with
 * fonts and messages, then turned into a state. Each call starts afresh, so tests share nothing.
 */
#include "qz-game/tests/support/hud_fixture.hpp"

#include "qz-formats/tests/support/global_writers.hpp"

namespace qz::game::test {

std::vector<uint8_t> hud_fixture_header_bytes() {
    using namespace hud_fixture;
    formats::testing::HudSpec header;
    // Each row gives an id, a frame count and a first frame. The ranges must not overlap and must
    // stay below kFrames: 30006 covers frames 10 to 41, and 30031 starts at 50.
    header.icons = {{30080, 2, kBoxFirst},      {30006, 32, kHealthFirst},  {30031, 30, kBoltFirst},
                  {30040, 3, kBarsFirst},     {30050, 5, kSegmentsFirst}, {30015, 3, kTankFirst},
                  {30005, 1, kHealthTagFirst}, {30030, 1, kBoltTagFirst}, {0xFFFF, 0, 0}};
    // Frame f on texture f mod 3 (16 x 16, 32 x 32, 8 x 64); the last frame's
    // texture is past the table.
    for (size_t f = 0; f < kFrames; ++f)
        header.frames.push_back({0, static_cast<uint16_t>(f + 1 == kFrames ? 999 : f % 3)});
    // Sizes are stored as powers of two, so 3 and 6 mean 8 x 64.
    header.textures = {{0, 4, 4}, {0, 5, 5}, {0, 3, 6}};
    header.texture_ends = {3, 3, 3, 3, 3};
    return formats::testing::hud_header_bytes(header);
}

HudData hud_fixture_data() {
    const auto bytes = hud_fixture_header_bytes();
    auto banks = formats::read_hud_banks(bytes, {});
    // A header that fails to parse ends the run here, before banks is dereferenced.
    if (!banks) std::abort();
    formats::GlyphTables fonts;
    const std::array<uint8_t, 3> advances = {hud_fixture::kAdvanceA, 8, hud_fixture::kAdvanceB};
    // A glyph takes four bytes with its advance last, so glyph 65 has it at byte 263.
    for (size_t t = 0; t < 3; ++t)
        for (size_t c = 0; c < formats::kGlyphCount; ++c) fonts.tables[t][4 * c + 3] = advances[t];
    std::vector<formats::TextMessage> messages;
    const auto add = [&](uint32_t id, std::string_view text) { messages.push_back({bytes_of(text), id, 0}); };
    add(100, "Got %d bolts");
    add(101, "Hello");
    add(20646, "Best");
    add(21055, "Lap");
    add(21056, "Place");
    add(21057, "Time");
    add(21274, "Combo");
    add(21275, "Record");
    add(21276, "Score");
    add(20862, "Spin");
    add(20863, "Grab");
    add(20864, "Flip");
    add(20630, "Single");
    add(20635, "Double");
    add(20640, "Triple");
    return hud_data_new(*banks, fonts, std::move(messages));
}

HudState hud_fixture_state() { return hud_state_new(hud_fixture_data()); }

HudText bytes_of(std::string_view s) { return HudText(s.begin(), s.end()); }

}  // namespace qz::game::test
