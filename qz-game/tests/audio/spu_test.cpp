/*
 * Checks the emulated voices against a second voice written in plain 64-bit integers, comparing
 * output, envelope and block position after each frame. Both are keyed on with the same bytes and
 * arguments, keyed off at the same frame and rendered once per frame, so the first difference
 * shows where it arises. The model borrows the block decoder and the interpolation table, so only
 * the voice logic around them is written a second time. Smaller tests then pin single rules for
 * keying, looping, streaming, envelopes and mixing, and the last one pins digests of a long run.
 */
#include "qz-game/src/audio/spu.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>

#include "qz-formats/tests/support/sound_writers.hpp"
#include "qz-game/src/audio/spu_table.hpp"
#include "qz-game/src/core/digest.hpp"

namespace qz::game {
namespace {

using formats::testing::adpcm_block;

// ---- a plainly written model of one voice, all in 64-bit integers ----------

int64_t spu_sx16(int64_t v) { return ((v & 0xffff) ^ 0x8000) - 0x8000; }

// The voice as plain numbers. Phases are 0 attack, 1 decay, 2 sustain, 3 release and 4 off; the
// tests compare them directly with the real voice's phase, so the numbering has to agree.
struct SpuModelVoice {
    std::vector<uint8_t> bytes;
    bool stream = false;
    // Chunks waiting to play, oldest first, each with the loop flag that takes effect together
    // with its bytes.
    std::deque<std::pair<std::vector<uint8_t>, int>> pending;
    int loop_chunk = 0;
    // Phase 4 at the start keeps a voice silent until it is keyed on.
    int64_t level = 0, counter = 0, target = 0, adsr1 = 0, adsr2 = 0, rate = 0, step = 0, phase = 4, expo = 0,
            dec = 0;
    uint64_t block_pos = 0, loop_pos = 0, blocks = 0;
    std::array<int64_t, 28> decoded{};
    formats::AdpcmHistory h;
    // pc counts 4096 per source sample and stays below 28 * 4096 between frames.
    int64_t volume = 0, pc = 0, pitch = 0, flags = 0;
    // The last three samples of the block before, oldest first, for interpolation across the block
    // border.
    std::array<int64_t, 3> hist{};
};

// Decodes the block at block_pos. On false nothing has been changed, and the caller has to end the
// voice.
bool spu_model_read(SpuModelVoice& m) {
    // Comparing before subtracting keeps the test right for huge positions: adding 16 to a start
    // of UINT64_MAX - 8 would wrap to 7 and pass as inside the data.
    if (m.block_pos > m.bytes.size() || m.bytes.size() - m.block_pos < 16) return false;
    std::array<uint8_t, 16> b{};
    std::copy_n(m.bytes.begin() + static_cast<ptrdiff_t>(m.block_pos), 16, b.begin());
    m.flags = b[1];
    const auto s = formats::decode_adpcm_block(b, m.h);
    for (size_t k = 0; k < 28; ++k) m.decoded[k] = s[k];
    // Flag 4 makes this block the place a later repeat returns to.
    if (m.flags & 4) m.loop_pos = m.block_pos;
    return true;
}

// The position and the cleared decoder history must be in place before the first read, which uses
// both. A start outside the data leaves the voice off at level 0.
void spu_model_key_on(SpuModelVoice& m, uint64_t start, int64_t pitch, int64_t a1, int64_t a2) {
    m.block_pos = m.loop_pos = start;
    m.hist = {};
    m.pc = 0;
    m.h = {};
    m.blocks = 0;
    m.pitch = pitch;
    m.adsr1 = a1;
    m.adsr2 = a2;
    if (!spu_model_read(m)) {
        m.phase = 4;
        m.level = 0;
        return;
    }
    m.phase = 0, m.level = 0, m.counter = 0, m.target = 0x7fff, m.dec = 0;
    // With a1 = 0x9b42, bit 15 gives an exponential attack, bits 10 to 14 give rate 6, and bits 8
    // and 9 hold 3, so the step is 7 - 3 = 4.
    m.expo = (a1 >> 15) & 1;
    m.rate = (a1 >> 10) & 31;
    m.step = 7 - ((a1 >> 8) & 3);
}

// The level is left alone, so the release falls from wherever the envelope stands. A voice that is
// already off enters release too and, being at level 0, goes off again in its next envelope step.
void spu_model_key_off(SpuModelVoice& m) {
    m.phase = 3, m.counter = 0, m.target = 0, m.dec = 1;
    m.expo = (m.adsr2 >> 5) & 1;
    m.rate = m.adsr2 & 31;
    m.step = -8;
}

// Runs one frame of the envelope: wait on the counter, move the level, then see whether the phase
// is over. The counter carries over into the next phase.
void spu_model_envelope(SpuModelVoice& m) {
    if (m.phase == 4) return;
    // Rates below 12 step on each frame and differ in step size; above that the wait doubles with
    // each rate. Rate 12 adds 0x400000 and steps every second frame, rate 31 adds 8 and steps
    // every 1048576 frames.
    int64_t inc = m.rate < 12 ? 0x800000 : (0x800000 >> (m.rate - 11));
    int64_t delta = spu_sx16(m.step * (int64_t{1} << std::max<int64_t>(0, 11 - m.rate)));
    // An exponential rise runs at a quarter of its speed above 0x6000.
    if (m.expo && !m.dec && m.level > 0x6000) inc /= 4;
    // The fall is scaled by the level. The shift rounds down, so even level 1 with delta -8 yields
    // -1 and the release reaches 0.
    if (m.expo && m.dec) delta = (m.level * delta) >> 15;
    m.counter += inc;
    if (m.counter > 0x7fffff) {
        m.counter = 0;
        m.level = std::clamp<int64_t>(m.level + delta, 0, 0x7fff);
    }
    // Sustain has no end of its own; key-off or the end of the data stops it.
    if (m.phase == 2) return;
    // The test also runs on frames without a step, so a level already at its target changes phase
    // at once.
    if (m.dec ? m.level > m.target : m.level < m.target) return;
    if (m.phase == 0) {
        m.phase = 1, m.rate = (m.adsr1 >> 4) & 15, m.step = -8, m.expo = 1, m.dec = 1;
        // Field 0 gives 2048 and field 15 gives 32768. The latter lies above the highest level,
        // 0x7fff, so that decay ends at its first check.
        m.target = ((m.adsr1 & 15) + 1) * 2048;
    } else if (m.phase == 1) {
        m.phase = 2, m.expo = (m.adsr2 >> 15) & 1, m.dec = (m.adsr2 >> 14) & 1, m.rate = (m.adsr2 >> 8) & 31;
        const int64_t c = (m.adsr2 >> 6) & 3;
        // For adsr2 = 0x1fc0 the sustain is linear and rising with rate 31 and c = 3, so it adds 4
        // once every 1048576 frames, which is practically a hold.
        m.step = m.dec ? c - 8 : 7 - c;
        m.target = 0;
    } else {
        m.phase = 4;
    }
}

// Gives one frame of left and right. The sample is taken with the position and level from before
// this frame's advance, so a voice that runs out of data here still sounds for this frame.
std::pair<int64_t, int64_t> spu_model_render(SpuModelVoice& m) {
    if (m.phase == 4) return {0, 0};
    // b is the sample within the block and i the upper 8 bits of the fraction: pc = 6144 gives b =
    // 1 and i = 128.
    const int64_t b = m.pc / 4096, i = (m.pc / 16) % 256;
    // Negative indices reach into the previous block: v(-1) is hist[2] and v(-3) is hist[0].
    auto v = [&](int64_t k) { return k < 0 ? m.hist[size_t(k + 3)] : m.decoded[size_t(k)]; };
    const auto& g = kSpuInterpolationTable;
    // Each product is shifted on its own before the sum. Shifting the sum once would keep low bits
    // that are dropped here and give other samples.
    const int64_t interp = spu_sx16(((g[size_t(255 - i)] * v(b - 3)) >> 15) + ((g[size_t(511 - i)] * v(b - 2)) >> 15) +
                                ((g[size_t(256 + i)] * v(b - 1)) >> 15) + ((g[size_t(i)] * v(b)) >> 15));
    const int64_t t = interp * m.level;
    // The cap keeps an advance below four samples, so the loop below crosses at most one block per
    // frame.
    m.pc += std::min<int64_t>(m.pitch, 0x3fff);
    while (m.pc >= 28 * 4096) {
        m.pc -= 28 * 4096;
        // Has to come before the next read, which overwrites decoded.
        m.hist = {m.decoded[25], m.decoded[26], m.decoded[27]};
        bool ended = false;
        if (!(m.flags & 1)) {
            m.block_pos += 16;
            m.blocks += 1;
        } else if (!m.stream) {
            // The position moves to the loop start even when the voice ends, and the comparison
            // with the real voice covers that. The block count stays as it is on a loop.
            m.block_pos = m.loop_pos;
            ended = !(m.flags & 2);
        } else {
            // At the end of a chunk a pending one comes first; only with none left does the loop
            // flag choose between replaying the current bytes and ending. The repeat flag in the
            // data plays no part for streams.
            if (!m.pending.empty()) {
                m.bytes = m.pending.front().first;
                m.loop_chunk = m.pending.front().second;
                m.pending.pop_front();
            } else {
                ended = m.loop_chunk == 0;
            }
            // Decoder history and hist are kept, so the sound runs on across the chunk border.
            if (!ended) m.blocks = 0, m.block_pos = m.loop_pos = 0;
        }
        // Data that runs out without an end flag also ends the voice.
        if (ended || !spu_model_read(m)) {
            m.phase = 4, m.level = 0;
            break;
        }
    }
    const int64_t e = spu_sx16(t >> 15);
    // The low half of volume is left, the high half right. Doubling wraps at 16 bits: 0x3fff
    // becomes 32766, while 0x4000 becomes -32768 and inverts the sample.
    const int64_t l = spu_sx16(((spu_sx16((m.volume & 0xffff) * 2)) * e) >> 15);
    const int64_t r = spu_sx16(((spu_sx16(((m.volume >> 16) & 0xffff) * 2)) * e) >> 15);
    // Comes last, so the new level is first heard in the next frame.
    spu_model_envelope(m);
    return {l, r};
}

// ---- fixtures ----------------------------------------------------------------

std::vector<uint8_t> spu_random_blocks(std::mt19937& rng, size_t count, bool end_last, bool repeat) {
    std::vector<uint8_t> out;
    for (size_t k = 0; k < count; ++k) {
        std::array<uint8_t, 28> n{};
        for (uint8_t& x : n) x = uint8_t(rng() & 15);
        uint8_t flags = (rng() % 5 == 0) ? 4 : 0;
        // Without end_last no block carries an end flag, and a voice runs off the data instead.
        if (k + 1 == count && end_last) flags |= uint8_t(1 | (repeat ? 2 : 0));
        const auto b = adpcm_block(uint8_t(rng() % 13), uint8_t(rng() % 5), flags, n);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

SampleBytes spu_shared(std::vector<uint8_t> v) { return std::make_shared<const std::vector<uint8_t>>(std::move(v)); }

// A block whose 28 samples are all nibble * 4096 (shift 0, filter 0).
std::vector<uint8_t> spu_flat_blocks(const std::vector<uint8_t>& flags, uint8_t nibble = 4) {
    std::vector<uint8_t> out;
    std::array<uint8_t, 28> n{};
    // The nibble is signed: 7 gives 28672 and 8 gives -32768.
    n.fill(nibble);
    for (uint8_t f : flags) {
        const auto b = adpcm_block(0, 0, f, n);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

uint16_t spu_random_adsr(std::mt19937& rng) {
    uint16_t a = uint16_t(rng());
    // Half the voices get fast rates so that every phase is reached.
    if (rng() % 2 == 0) a &= 0x80ff & 0xe0ff;
    return a;
}

TEST(SpuVoiceRender, MatchesThePlainModelOverRandomVoicesAndEnvelopes) {
    std::mt19937 rng(68);
    std::array<int, 5> phase_seen{};  // trials that reached each phase
    int ended_by_data = 0;
    for (int trial = 0; trial < 160; ++trial) {
        std::array<bool, 5> seen{};
        const bool stream = trial % 4 == 3;
        const size_t blocks = 1 + rng() % 9;
        std::vector<uint8_t> bytes = spu_random_blocks(rng, blocks, rng() % 4 != 0, rng() % 2 == 0);
        // Some starts lie at or beyond the end of the data, which covers the failed key-on.
        const uint64_t start = (rng() % 6 == 0) ? 16 * (rng() % (blocks + 2)) : 0;
        const uint16_t pitch = uint16_t(rng() % 3 == 0 ? rng() : rng() % 0x5000);
        uint16_t a1 = spu_random_adsr(rng), a2 = uint16_t(rng());
        // Clears the sustain and release rates, so both phases move by large steps.
        if (rng() % 2 == 0) a2 &= 0xe0e0;

        SpuModelVoice m;
        m.bytes = bytes;
        m.stream = stream;
        m.volume = int64_t(rng());
        SpuVoice v;
        // Set before key-on and compared through the output, so key-on must leave the volume
        // alone.
        v.volume = uint32_t(m.volume);
        if (stream) {
            StreamSource s;
            s.current = spu_shared(bytes);
            s.loop_chunk = uint8_t(rng() % 2);
            m.loop_chunk = s.loop_chunk;
            for (int c = 0; c < int(rng() % 3); ++c) {
                auto chunk = spu_random_blocks(rng, 1 + rng() % 3, true, false);
                const uint8_t loop = uint8_t(rng() % 2);
                m.pending.emplace_back(chunk, loop);
                s.pending.push_back(StreamChunk{spu_shared(chunk), loop});
            }
            spu_key_on(v, std::move(s), start, pitch, a1, a2);
        } else {
            spu_key_on(v, BankSource{spu_shared(bytes)}, start, pitch, a1, a2);
        }
        spu_model_key_on(m, start, pitch, a1, a2);
        const int off_at = int(rng() % 4000);
        for (int f = 0; f < 4000; ++f) {
            if (f == off_at) {
                spu_key_off(v);
                spu_model_key_off(m);
            }
            const auto [l, r] = spu_voice_render(v);
            const auto [ml, mr] = spu_model_render(m);
            ASSERT_EQ(l, ml) << "trial " << trial << " frame " << f;
            ASSERT_EQ(r, mr) << "trial " << trial << " frame " << f;
            ASSERT_EQ(v.envelope.level, m.level) << "trial " << trial << " frame " << f;
            ASSERT_EQ(v.envelope.phase, m.phase) << "trial " << trial << " frame " << f;
            ASSERT_EQ(v.pitch_counter, uint32_t(m.pc)) << "trial " << trial << " frame " << f;
            ASSERT_EQ(v.block_pos, m.block_pos) << "trial " << trial << " frame " << f;
            ASSERT_EQ(v.blocks_played, m.blocks) << "trial " << trial << " frame " << f;
            seen[v.envelope.phase] = true;
            // Before key-off the envelope cannot reach off by itself, so an off voice that was
            // once in attack was ended by its data. Voices whose key-on failed never show attack
            // and are not counted.
            if (f < off_at && v.envelope.phase == kEnvOff && f > 0 && seen[kEnvAttack]) {
                ++ended_by_data;
                seen[kEnvOff] = true;
                break;
            }
        }
        for (size_t k = 0; k < 5; ++k) phase_seen[k] += seen[k] ? 1 : 0;
    }
    // The random voices cover every phase and both ways of ending.
    for (size_t k = 0; k < 5; ++k) EXPECT_GT(phase_seen[k], 10) << k;
    EXPECT_GT(ended_by_data, 10);
}

TEST(SpuVoiceRender, PitchAdvancesTheCounterByAtMost0x3fff) {
    struct Row {
        uint16_t pitch;
        uint32_t step;
    };
    for (const Row row : {Row{4096, 4096}, Row{1, 1}, Row{0x3fff, 0x3fff}, Row{0x4000, 0x3fff}, Row{0xffff, 0x3fff}}) {
        SpuVoice v;
        spu_key_on(v, BankSource{spu_shared(spu_flat_blocks({0, 0, 0, 0, 0, 1}))}, 0, row.pitch, 0, 0);
        spu_voice_render(v);
        EXPECT_EQ(v.pitch_counter, row.step) << row.pitch;
    }
    // 4096 plays one source sample per frame: 28 frames cross one block.
    SpuVoice v;
    spu_key_on(v, BankSource{spu_shared(spu_flat_blocks({0, 0, 1}))}, 0, 4096, 0, 0);
    // After 27 frames the counter is at 27 * 4096, still in the first block; the next frame
    // crosses with nothing left over.
    for (int f = 0; f < 27; ++f) spu_voice_render(v);
    EXPECT_EQ(v.block_pos, 0u);
    spu_voice_render(v);
    EXPECT_EQ(v.block_pos, 16u);
    EXPECT_EQ(v.blocks_played, 1u);
    EXPECT_EQ(v.pitch_counter, 0u);
}

TEST(SpuVoiceRender, BankEndBlocksStopOrLoop) {
    struct Row {
        const char* name;
        std::vector<uint8_t> flags;
        uint64_t start;
        bool ends;
        uint64_t pos_after;  // after crossing the end block
    };
    // In the second row the voice returns to byte 16, its own start, because key-on sets the loop
    // position there.
    const Row rows[] = {
        {"end without repeat stops", {0, 1}, 0, true, 0},
        {"repeat without loop start returns to the start", {0, 0, 3}, 16, false, 16},
        {"repeat returns to the last loop start", {0, 4, 0, 3}, 0, false, 16},
    };
    for (const Row& row : rows) {
        SpuVoice v;
        spu_key_on(v, BankSource{spu_shared(spu_flat_blocks(row.flags))}, row.start, 0x3fff, 0, 0);
        // Just enough frames to cross the end block once. Two blocks are 229376 counter units; 14
        // frames of 16383 reach 229362, so the 15th crosses.
        const size_t frames_to_end = (row.flags.size() - row.start / 16) * 28 * 4096 / 0x3fff + 1;
        std::pair<int16_t, int16_t> last{};
        for (size_t f = 0; f < frames_to_end; ++f) last = spu_voice_render(v);
        EXPECT_EQ(v.envelope.phase == kEnvOff, row.ends) << row.name;
        if (row.ends) {
            EXPECT_EQ(v.envelope.level, 0) << row.name;
        } else {
            EXPECT_EQ(v.block_pos, row.pos_after) << row.name;
        }
    }
}

TEST(SpuVoiceRender, StreamVoicesTakePendingChunksOrReplayTheirOwn) {
    struct Row {
        const char* name;
        uint8_t loop_chunk;
        bool pending;
        bool ends;
    };
    for (const Row row : {Row{"loop chunk replays", 1, false, false}, Row{"no loop ends", 0, false, true},
                          Row{"pending chunk follows", 0, true, false}}) {
        SpuVoice v;
        StreamSource s;
        s.current = spu_shared(spu_flat_blocks({0, 1}));
        s.loop_chunk = row.loop_chunk;
        SampleBytes next = spu_shared(spu_flat_blocks({0, 0, 1}, 2));
        if (row.pending) s.pending.push_back(StreamChunk{next, 0});
        spu_key_on(v, std::move(s), 0, 4096, 0, 0);
        // The chunk has two blocks of 28 samples, so frame 56 is the one that crosses its end.
        for (int f = 0; f < 56; ++f) spu_voice_render(v);
        EXPECT_EQ(v.envelope.phase == kEnvOff, row.ends) << row.name;
        if (!row.ends) {
            EXPECT_EQ(v.block_pos, 0u) << row.name;
            EXPECT_EQ(v.blocks_played, 0u) << row.name;
            const StreamSource& st = std::get<StreamSource>(v.source);
            // Position and block count are 0 after a replay and after a new chunk alike; only the
            // identity of the bytes tells the two apart.
            EXPECT_EQ(st.current == next, row.pending) << row.name;
            EXPECT_TRUE(st.pending.empty()) << row.name;
        }
    }
}

TEST(SpuKeyOn, StartsTheAttackOrStaysSilentOutsideTheData) {
    SpuVoice v;
    v.key_on_count = 0xffffffffu;
    v.reverb = 1;
    spu_key_on(v, BankSource{spu_shared(spu_flat_blocks({4, 0, 1}))}, 0, 4096, 0x9b42, 0x1234);
    EXPECT_EQ(v.key_on_count, 0u);  // wraps
    // Key-on clears the reverb send, so callers have to set it afterwards, as the mixing tests do.
    EXPECT_EQ(v.reverb, 0);
    EXPECT_EQ(v.envelope.phase, kEnvAttack);
    EXPECT_EQ(v.envelope.exponential, 1);
    EXPECT_EQ(v.envelope.rate, (0x9b42 >> 10) & 0x1f);
    EXPECT_EQ(v.envelope.step, 7 - 3);
    EXPECT_EQ(v.envelope.target, 0x7fff);
    EXPECT_EQ(v.loop_pos, 0u);
    EXPECT_EQ(v.block_flags, 4);
    EXPECT_EQ(v.decoded[0], 4 * 4096);
    // The second argument is the key-on count the caller remembers; a voice keyed on again since
    // then no longer matches.
    EXPECT_TRUE(voice_alive(v, 0));
    EXPECT_FALSE(voice_alive(v, 1));

    // The data is 48 bytes long: 48 is just past it, 40 leaves only half a block, and the last
    // start would wrap if 16 were added.
    for (uint64_t start : {uint64_t{48}, uint64_t{40}, UINT64_MAX - 8}) {
        SpuVoice s;
        spu_key_on(s, BankSource{spu_shared(spu_flat_blocks({0, 0, 1}))}, start, 4096, 0, 0);
        EXPECT_EQ(s.envelope.phase, kEnvOff) << start;
        EXPECT_EQ(s.envelope.level, 0) << start;
        // A failed key-on is counted as well.
        EXPECT_EQ(s.key_on_count, 1u) << start;
        EXPECT_FALSE(voice_alive(s, 1));
        EXPECT_EQ(spu_voice_render(s), (std::pair<int16_t, int16_t>{0, 0}));
    }
}

TEST(SpuKeyOff, MovesToReleaseWithTheSecondWordsRate) {
    SpuVoice v;
    spu_key_on(v, BankSource{spu_shared(spu_flat_blocks({0, 1}))}, 0, 4096, 0, 0x0025);
    spu_key_off(v);
    EXPECT_EQ(v.envelope.phase, kEnvRelease);
    EXPECT_EQ(v.envelope.decreasing, 1);
    EXPECT_EQ(v.envelope.exponential, 1);
    EXPECT_EQ(v.envelope.rate, 5);
    EXPECT_EQ(v.envelope.step, -8);
    EXPECT_EQ(v.envelope.target, 0);
}

TEST(SpuEnvelope, DecayTargetsAndTheExponentialSlowdown) {
    // Sustain level field 0: target 0x800; field 15: 0x8000, one step of decay.
    for (const auto& [field, target] : {std::pair{0, 0x800}, std::pair{15, 0x8000}}) {
        Envelope e;
        e.phase = kEnvAttack;
        e.adsr1 = uint16_t(field);
        e.level = 0x7fff;
        e.target = 0x7fff;
        spu_envelope_step(e);
        EXPECT_EQ(e.phase, kEnvDecay);
        EXPECT_EQ(e.target, target);
        // The decay rate is 0, so this step takes the level from 32767 to 16383: below 0x8000, but
        // still above 0x800.
        spu_envelope_step(e);
        EXPECT_EQ(e.phase == kEnvSustain, field == 15) << field;
    }
    // Exponential attack at rate 6 (delta 7 << 5): a step every frame below
    // 0x6000, one every four frames above it.
    Envelope e;
    e.phase = kEnvAttack;
    e.exponential = 1;
    e.rate = 6;
    e.step = 7;
    e.target = 0x7fff;
    // 0x5ff0 is 16 below 0x6000, so the first step of 224 carries the level across the threshold.
    e.level = 0x5ff0;
    spu_envelope_step(e);
    EXPECT_EQ(e.level, 0x5ff0 + 224);
    for (int f = 0; f < 3; ++f) spu_envelope_step(e);
    EXPECT_EQ(e.level, 0x5ff0 + 224);
    spu_envelope_step(e);
    EXPECT_EQ(e.level, 0x5ff0 + 448);
    // Linear attack above 0x6000 keeps its speed.
    e.exponential = 0;
    spu_envelope_step(e);
    EXPECT_EQ(e.level, 0x5ff0 + 672);
    // Exponential decrease shrinks with the level.
    Envelope d;
    d.phase = kEnvRelease;
    d.exponential = 1;
    d.decreasing = 1;
    d.step = -8;
    d.level = 0x4000;
    spu_envelope_step(d);
    // Rate 0 and step -8 give a delta of -16384, which halves the level: 0x4000 falls to 0x2000.
    EXPECT_EQ(d.level, 0x4000 + ((0x4000 * -16384) >> 15));
    // The sustain phase never ends by itself.
    Envelope s;
    s.phase = kEnvSustain;
    // Level 0 while falling would end any other decreasing phase here.
    s.level = 0;
    s.step = -8;
    s.decreasing = 1;
    for (int f = 0; f < 10; ++f) spu_envelope_step(s);
    EXPECT_EQ(s.phase, kEnvSustain);
}

SpuState spu_loud(size_t voices, uint8_t nibble) {
    SpuState spu = spu_state_new(spu_shared(spu_flat_blocks({0, 0, 0, 0, 3}, nibble)), 80);
    for (size_t k = 0; k < voices; ++k) {
        SpuVoice& v = spu.voices[k];
        spu_key_on(v, BankSource{spu.sample_memory}, 0, 4096, 0x00ff, 0);
        v.volume = 0x3fff3fff;
        // Key-on starts at level 0 in attack, so the full level and sustain have to be written
        // after it. Rate 31 then holds the level for the length of a test.
        v.envelope.level = 0x7fff;
        v.envelope.phase = kEnvSustain;
        v.envelope.rate = 31;
    }
    return spu;
}

TEST(SpuMixFrame, SumsAndSaturatesTheVoices) {
    SpuState silent = spu_state_new(spu_shared(spu_flat_blocks({1})), 16);
    for (int f = 0; f < 10; ++f) EXPECT_EQ(spu_mix_frame(silent), 0u);

    for (const auto& [nibble, expect] :
         {std::pair{uint8_t(7), uint32_t(0x7fff7fff)}, std::pair{uint8_t(8), 0x80008000u}}) {
        SpuState spu = spu_loud(48, nibble);
        // The interpolation history is zero after key-on, so the first frames ramp up before the
        // flat level is reached.
        for (int f = 0; f < 8; ++f) spu_mix_frame(spu);
        // The full 0x7fff also shows that the sum is limited after the main volume: limiting first
        // would give 32767 * 32766 >> 15 = 0x7ffd.
        EXPECT_EQ(spu_mix_frame(spu), expect) << int(nibble);
    }
}

TEST(SpuMixFrame, MatchesTheSumOfItsVoicesWithTheReverbOnTheSend) {
    std::mt19937 rng(7);
    SpuState spu = spu_state_new(spu_shared(spu_random_blocks(rng, 40, true, true)), 640);
    for (size_t k = 0; k < kSpuVoices; ++k) {
        SpuVoice& v = spu.voices[k];
        if (rng() % 3 == 0) continue;
        spu_key_on(v, BankSource{spu.sample_memory}, 16 * (rng() % 40), uint16_t(rng() % 0x4000), spu_random_adsr(rng),
                   uint16_t(rng()));
        v.volume = uint32_t(rng()) & 0x3fff3fff;
        v.reverb = uint8_t(rng() % 2);
    }
    reverb_configure(spu.reverb_unit, 7, 0x3000, 40, 60);
    // Taken before any frame is mixed, so both states start alike and advance in step.
    SpuState copy = spu;
    for (int f = 0; f < 2000; ++f) {
        int64_t sl = 0, sr = 0, el = 0, er = 0;
        for (SpuVoice& v : copy.voices) {
            const auto [l, r] = spu_voice_render(v);
            sl += l, sr += r;
            // Voices on the send still count in the dry sum; the reverb output is added on top.
            if (v.reverb) el += l, er += r;
        }
        const auto [rl, rr] = reverb_process(copy.reverb_unit, int32_t(el), int32_t(er));
        sl += rl, sr += rr;
        // 32766 is the default main volume half 0x3fff, doubled as for the voices.
        const int64_t ol = std::clamp<int64_t>((32766 * sl) >> 15, -32768, 32767);
        const int64_t orr = std::clamp<int64_t>((32766 * sr) >> 15, -32768, 32767);
        ASSERT_EQ(spu_mix_frame(spu), uint32_t(uint16_t(ol)) | uint32_t(uint16_t(orr)) << 16) << f;
    }
    // With the reverb disabled the send is dropped.
    spu.reverb_unit.enabled = 0;
    // Copied again because the disabled flag has to be in both states.
    copy = spu;
    int64_t sl = 0, sr = 0;
    for (SpuVoice& v : copy.voices) {
        const auto [l, r] = spu_voice_render(v);
        sl += l, sr += r;
    }
    EXPECT_EQ(spu_mix_frame(spu), uint32_t(uint16_t(std::clamp<int64_t>((32766 * sl) >> 15, -32768, 32767))) |
                                      uint32_t(uint16_t(std::clamp<int64_t>((32766 * sr) >> 15, -32768, 32767))) << 16);
}

TEST(SpuQueueChunk, StreamsKeepChunksAndBankVoicesDropThem) {
    SpuVoice bank;
    // A bank voice discards the chunk and stays a bank voice.
    spu_queue_chunk(bank, StreamChunk{spu_shared(spu_flat_blocks({1})), 0});
    EXPECT_TRUE(std::holds_alternative<BankSource>(bank.source));
    SpuVoice stream;
    stream.source = StreamSource{};
    spu_queue_chunk(stream, StreamChunk{spu_shared(spu_flat_blocks({1})), 1});
    spu_queue_chunk(stream, StreamChunk{spu_shared(spu_flat_blocks({0, 1})), 0});
    const auto& s = std::get<StreamSource>(stream.source);
    ASSERT_EQ(s.pending.size(), 2u);
    EXPECT_EQ(s.pending[0].loop_chunk, 1);
    EXPECT_EQ(s.pending[1].data->size(), 32u);
}

TEST(SpuStateNew, Builds48IdleVoicesOnTheSampleMemory) {
    SampleBytes mem = spu_shared(spu_flat_blocks({0, 1}));
    const SpuState spu = spu_state_new(mem, 32);
    ASSERT_EQ(spu.voices.size(), 48u);
    for (const SpuVoice& v : spu.voices) {
        EXPECT_EQ(v.envelope.phase, kEnvOff);
        EXPECT_EQ(std::get<BankSource>(v.source).memory, mem);
    }
    EXPECT_EQ(spu.main_volume, 0x3fff3fffu);
    EXPECT_EQ(spu.sample_length, 32u);
    // Enabled and off are separate: a new unit is enabled and still reports off.
    EXPECT_EQ(spu.reverb_unit.enabled, 1);
    EXPECT_TRUE(spu.reverb_unit.off());
}

}  // namespace
}  // namespace qz::game

namespace qz::game {
namespace {

// 600 calls of 800 frames over a synthetic bank: voices keyed on and off
// along the way, a stream voice fed chunk by chunk, half the voices on the
// reverb (type 6). One digest per call, of the words and the voice levels.
std::vector<uint64_t> spu_run_digests() {
    // All random blocks come from this one generator, so adding or removing a draw changes the
    // later data and the pinned digests.
    std::mt19937 rng(600);
    SampleBytes memory = spu_shared(spu_random_blocks(rng, 200, true, true));
    SpuState spu = spu_state_new(memory, memory->size());
    reverb_configure(spu.reverb_unit, 6, 0x2800, 0, 0);
    std::vector<uint64_t> digests;
    for (int call = 0; call < 600; ++call) {
        for (size_t v = 0; v < 40; ++v) {
            // Each voice is keyed on every 45 calls and off 20 calls later, shifted by voice.
            // Voice 0 starts at call 0; voice 1 starts at call 38 and already gets a key-off at
            // call 13, before it has ever played.
            if ((call + int(v) * 7) % 45 == 0) {
                spu_key_on(spu.voices[v], BankSource{memory}, 16 * ((v * 13 + size_t(call)) % 200),
                           uint16_t(1024 + 397 * v), uint16_t(0x0f00 | (v * 17 % 256)), uint16_t(0x8000 | v * 91));
                // Over 40 voices both halves stay between 0 and 0x3fff, so no side is inverted.
                spu.voices[v].volume = uint32_t(0x0800 + 300 * v) | uint32_t(0x3fff - 250 * v) << 16;
                spu.voices[v].reverb = uint8_t(v % 2);
            } else if ((call + int(v) * 7) % 45 == 20) {
                spu_key_off(spu.voices[v]);
            }
        }
        // Lies outside the 40 voices keyed above, so the bank key-ons never replace its source.
        SpuVoice& stream = spu.voices[47];
        if (call == 3) {
            StreamSource s;
            s.current = spu_shared(spu_random_blocks(rng, 30, true, false));
            spu_key_on(stream, std::move(s), 0, 4096, 0x00ff, 0x1fc0);
            stream.volume = 0x2fff2fff;
        }
        // At calls 0 and 2 the voice is not yet a stream and drops the chunk, but the draws still
        // advance the generator.
        if (call % 2 == 0) spu_queue_chunk(stream, StreamChunk{spu_shared(spu_random_blocks(rng, 20, true, false)), 0});
        Digest d;
        for (int f = 0; f < 800; ++f) d.add(spu_mix_frame(spu));
        // Voice state goes in as well, so a change that is not audible in this call still alters
        // its digest.
        for (const SpuVoice& v : spu.voices) d.add(v.envelope.level, v.envelope.phase, v.pitch_counter, v.block_pos);
        digests.push_back(d.finish());
    }
    return digests;
}

TEST(SpuMixFrame, SixHundredCallsGiveThePinnedDigests) {
    const std::vector<uint64_t> first = spu_run_digests();
    // A second run from scratch tells output that varies between runs from output that has merely
    // changed.
    EXPECT_EQ(first, spu_run_digests());
    const uint64_t all = digest_of(first);
    // The three single digests narrow down when a change sets in; the combined one covers all 600
    // calls.
    EXPECT_EQ(first[0], 0xf33745351872b689ull);
    EXPECT_EQ(first[299], 0x87202500c81e6134ull);
    EXPECT_EQ(first[599], 0x9ac2863d73c01c27ull);
    EXPECT_EQ(all, 0x0a934f34eb34cf7dull);
}

}  // namespace
}  // namespace qz::game
