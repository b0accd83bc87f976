/*
 * Checks the frame that a moby's effects are drawn in, built from a small table of three mobys.
 * Row 0 is the one asked about: its private bytes hold a tag at offset 0 and a link at offset 12,
 * and the link may name another row whose position and rotation become the frame. The tests cover
 * which row a link picks, which rows give no frame at all, and how a position that a host float
 * cannot hold as a number comes out.
 */
#include "qz-game/src/effects/moby_fx_frame.hpp"

#include <gtest/gtest.h>

#include <bit>

#include "qz-game/src/cameras/console_vectors.hpp"

namespace qz::game {
namespace {

Ps2Float fw(float v) { return Ps2Float::from_host(v); }

// Stores the word with its low byte first. The checked at() throws if the private bytes are too
// short for the offset.
void put_word(MobyRecord& m, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) m.pvars.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

// Row 0 links to row `link`, rows 1 and 2 have angles and positions of
// their own.
MobyArray frame_table(int32_t link, uint8_t state = 1, size_t pvars = 128) {
    MobyArray t;
    t.records.resize(3);
    for (size_t i = 0; i < 3; ++i) {
        MobyRecord& m = t.records[i];
        m.state = 1;
        m.pvars.assign(128, 0);
        m.position = {fw(float(10 * i)), fw(1.0f), fw(2.0f), fw(1.0f)};
        m.rotation = {fw(0.1f * float(i)), fw(0.2f), fw(0.5f * float(i)), {}};
    }
    MobyRecord& m = t.records[0];
    m.state = state;
    put_word(m, 0, 0x3F800000u);
    // The cast keeps the bits of a negative link, so -2 is stored as 0xFFFFFFFE.
    put_word(m, 12, std::bit_cast<uint32_t>(link));
    // Cut to size last, so the two words above are written while all 128 bytes are there.
    m.pvars.resize(pvars);
    return t;
}

std::array<float, 9> rotation_of(const MobyRecord& m) {
    const Ps2Mat4 rows = matrix_from_euler_ps2({m.rotation.x, m.rotation.y, m.rotation.z});
    std::array<float, 9> out{};
    for (size_t r = 0; r < 3; ++r) {
        out[3 * r] = rows[r].x.to_host();
        out[3 * r + 1] = rows[r].y.to_host();
        out[3 * r + 2] = rows[r].z.to_host();
    }
    return out;
}

TEST(MobyFxFrame, TheLinkPicksTheFrameMoby) {
    struct Case {
        const char* name;
        int32_t link;
        size_t frame_row;
    };
    // Links count from one: link 3 picks row 2, and link 4 is already past a table of three rows.
    const Case cases[] = {
        {"link 0: the moby itself", 0, 0},   {"negative link: itself", -2, 0},
        {"link past the table: itself", 4, 0}, {"link 3 is the last row", 3, 2},
        {"link 2 is row 1", 2, 1},           {"link 1 is the moby itself", 1, 0},
    };
    for (const Case& c : cases) {
        const MobyArray t = frame_table(c.link);
        const auto f = moby_fx_frame(t, 0);
        ASSERT_TRUE(f) << c.name;
        // Position and tag stay those of row 0 whichever row gives the frame.
        EXPECT_EQ(f->position, (std::array<float, 3>{0.0f, 1.0f, 2.0f})) << c.name;
        EXPECT_EQ(f->tag, 0x3F800000u) << c.name;
        const MobyRecord& frame = t.records[c.frame_row];
        EXPECT_EQ(f->frame_position, (std::array<float, 3>{frame.position.x.to_host(), 1.0f, 2.0f})) << c.name;
        EXPECT_EQ(f->rotation, rotation_of(frame)) << c.name;
        EXPECT_TRUE(f->flag) << c.name;
    }
}

// States 0 to 127 run and 128 upwards do not, while the flag is set for state 1 and clear for 2
// and 127. A row also needs 128 private bytes; one byte fewer gives nothing.
TEST(MobyFxFrame, NothingForRowsThatAreNotRunning) {
    EXPECT_FALSE(moby_fx_frame(frame_table(0), 3)) << "past the table";
    EXPECT_FALSE(moby_fx_frame(frame_table(0, 128), 0)) << "state 128";
    EXPECT_FALSE(moby_fx_frame(frame_table(0, 255), 0)) << "state 255";
    EXPECT_FALSE(moby_fx_frame(frame_table(0, 1, 127), 0)) << "127 private bytes";
    const auto running = moby_fx_frame(frame_table(0, 127), 0);
    ASSERT_TRUE(running);
    EXPECT_FALSE(running->flag) << "state 127 runs but is not 1";
    EXPECT_FALSE(moby_fx_frame(frame_table(0, 2), 0)->flag);
    EXPECT_TRUE(moby_fx_frame(frame_table(0, 0), 0)) << "state 0 runs";
}

TEST(MobyFxFrame, AnExponent255PositionIsTakenFinite) {
    MobyArray t = frame_table(0);
    // A host float reads these bits as a NaN. The expected 0xFF7FFFFF is the finite value of
    // largest size with the same sign, and the comparison is on bits because a NaN would never
    // compare equal. Link 0 makes the row its own frame, so both positions must show it.
    t.records[0].position.x = Ps2Float::from_bits(0xFF800001u);
    const auto f = moby_fx_frame(t, 0);
    ASSERT_TRUE(f);
    EXPECT_EQ(std::bit_cast<uint32_t>(f->position[0]), 0xFF7FFFFFu);
    EXPECT_EQ(std::bit_cast<uint32_t>(f->frame_position[0]), 0xFF7FFFFFu);
}

}  // namespace
}  // namespace qz::game
