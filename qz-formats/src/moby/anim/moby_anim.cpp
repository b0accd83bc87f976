/*
 * Parses moby sequences and their keyframes from a class blob into owned structures.
 * read_moby_sequence walks the header, frame pointers and triggers, then loads each frame by the
 * top four bits of its pointer. Raw frames go straight to read_moby_frame; packed ones are first
 * expanded by decode_packed_frame into the same byte layout and then pass through the same parser
 * and checks. A failed read or check ends the whole parse with an error, so no partial sequence is
 * returned.
 */
#include "qz-formats/src/moby/anim/moby_anim.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

namespace qz::formats {

Ps2Float MobyFrame::step() const {
    // The header array has a fixed size of 16 bytes, so this read at offset 0 can't fail and the
    // result is dereferenced directly.
    return Ps2Float::from_bits(*read_u32_at(Bytes(header), 0));
}

Ps2Float MobySequence::step() const {
    return Ps2Float::from_bits(*read_u32_at(Bytes(header), 24));
}

FResult<MobyFrame> read_moby_frame(Bytes data, uint64_t offset) {
    QZ_TRY(Bytes head, sub_slice(data, offset, 16, "moby frame header"));
    const uint64_t qwc = *read_u16_at(head, 6);
    const uint64_t q = *read_u16_at(head, 8);
    const uint64_t s = *read_u16_at(head, 10);
    const uint64_t x = *read_u16_at(head, 12);
    const uint64_t t = *read_u16_at(head, 14);
    // The header states the layout twice, and these checks make both agree before any record is
    // read. With q = 16, s = 1 and t = 0, x must be 24 and qwc (24 + 8) / 16 = 2.
    if (x < q || (q | x) % 8)
        return FormatError::msg(fmt::format(
            "moby frame at {:#x}: quat bytes {:#x} / translation offset {:#x} inconsistent", offset, q, x));
    if ((x - q) / 8 != s) return FormatError::msg(fmt::format("moby frame at {:#x}: scale count mismatch", offset));
    if ((x + 8 * t + 8) / 16 != qwc) return FormatError::msg(fmt::format("moby frame at {:#x}: qwc mismatch", offset));
    QZ_TRY(Bytes payload, sub_slice(data, offset + 16, qwc * 16, "moby frame payload"));
    if (payload.size() < q) return FormatError::range("moby frame quaternions", 0, q, payload.size());

    MobyFrame f;
    std::memcpy(f.header.data(), head.data(), 16);
    // The bytes are copied, so the frame stays valid after `data` is gone. read_moby_sequence
    // depends on this when it parses a temporary buffer.
    f.payload.assign(payload.begin(), payload.end());
    f.quaternions.resize(q / 8);
    for (uint64_t i = 0; i < q / 8; ++i)
        for (uint64_t c = 0; c < 4; ++c) f.quaternions[i][c] = *read_i16_at(payload, 8 * i + 2 * c);
    QZ_TRY(f.scale_records, (read_pod_array<std::array<uint8_t, 8>>(payload, q, s, "moby frame scale records")));
    QZ_TRY(f.translation_records,
           (read_pod_array<std::array<uint8_t, 8>>(payload, x, t, "moby frame translation records")));
    return f;
}

namespace {

// A forward-reading cursor over one stream of a packed frame.
struct Stream {
    Bytes data;
    uint64_t at;

    FResult<uint8_t> u8() {
        // The position moves only after a successful read, so a failure leaves the cursor where it
        // was.
        QZ_TRY(uint8_t v, read_u8_at(data, at));
        at += 1;
        return v;
    }
    FResult<int8_t> i8() {
        QZ_TRY(uint8_t v, u8());
        return static_cast<int8_t>(v);
    }
    FResult<uint16_t> u16() {
        QZ_TRY(uint16_t v, read_u16_at(data, at));
        at += 2;
        return v;
    }
};

// The 10-bit signed deltas, three to a 32-bit word.
struct DeltaWords {
    Bytes data;
    uint64_t at;
    uint32_t word = 0;
    // Starting at 3 marks the current word as used up, which makes the first next() load one.
    int field = 3;

    FResult<int32_t> next() {
        if (field == 3) {
            QZ_TRY(word, read_u32_at(data, at));
            at += 4;
            field = 0;
        }
        const uint32_t raw = (word >> (10 * field++)) & 0x3ff;
        // Sign extension of ten bits: 0x3ff gives 0x1ff - 0x200 = -1, 0x1ff gives 511 and 0x200
        // gives -512.
        return static_cast<int32_t>(raw ^ 0x200) - 0x200;
    }
};

void put_u16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(v & 0xff);
    out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

// Combines base values shared by the sequence, at block_offset, with per-frame changes at
// frame_offset. The block holds a layout word, three 16-bit values per joint, the scale and
// translation counts, and then the base records.
FResult<std::vector<uint8_t>> decode_packed_frame(Bytes data, uint64_t block_offset, uint64_t frame_offset,
                                                  uint32_t joint_count) {
    const uint64_t j = joint_count;
    QZ_TRY(uint32_t layout, read_u32_at(data, block_offset));
    QZ_TRY(uint8_t l, read_u8_at(data, block_offset + 4 + 6 * j));
    QZ_TRY(uint8_t c, read_u8_at(data, block_offset + 5 + 6 * j));
    QZ_TRY(uint16_t duration, read_u16_at(data, frame_offset));
    QZ_TRY(uint16_t word4, read_u16_at(data, frame_offset + 2));

    // Rounds up to whole quadwords at two records each, which equals the (x + 8 * t + 8) / 16 that
    // read_moby_frame expects.
    const uint64_t qwc = (j + l + c + 1) >> 1;
    std::vector<uint8_t> out;
    out.reserve(16 + qwc * 16);
    // The frame's step is the IEEE single quotient, as the packer wrote it.
    const float step = duration == 0 ? 0.0f : 1.0f / static_cast<float>(duration);
    const uint32_t step_bits = Ps2Float::from_host(step).bits;
    put_u16(out, step_bits & 0xffff);
    put_u16(out, static_cast<uint16_t>(step_bits >> 16));
    put_u16(out, word4);
    put_u16(out, static_cast<uint16_t>(qwc));
    put_u16(out, static_cast<uint16_t>(8 * j));
    put_u16(out, l);
    put_u16(out, static_cast<uint16_t>(8 * (j + l)));
    put_u16(out, c);

    const uint64_t base = frame_offset + 4;
    // Four streams are read side by side. The first starts at `base`, and the layout word gives
    // the byte offsets of the others in fields of 10, 11 and 11 bits.
    DeltaWords deltas{data, base};
    Stream raw{data, base + (layout & 0x3ff)};
    Stream bytes{data, base + ((layout >> 10) & 0x7ff)};
    Stream signs{data, base + (layout >> 21)};

    uint8_t sign_byte = 0;
    for (uint64_t k = 0; k < j; ++k) {
        uint16_t xyz[3];
        for (uint64_t comp = 0; comp < 3; ++comp) {
            QZ_TRY(uint16_t v, read_u16_at(data, block_offset + 4 + 6 * k + 2 * comp));
            // The low two bits of the base value choose how it changes: kept, byte delta, 10-bit
            // delta or replaced. Deltas are multiplied by 4, so those bits stay in the result:
            // 0x1001 with delta -2 becomes 0x0ff9.
            switch (v & 3) {
            case 0: break;
            case 1: {
                QZ_TRY(int8_t d, bytes.i8());
                v = static_cast<uint16_t>(v + 4 * d);
                break;
            }
            case 2: {
                QZ_TRY(int32_t d, deltas.next());
                v = static_cast<uint16_t>(v + 4 * d);
                break;
            }
            default: {
                QZ_TRY(v, raw.u16());
                break;
            }
            }
            xyz[comp] = v;
        }
        // A sign byte serves eight joints; it is read once their first joint's
        // x, y and z are known, so a fault in those streams is reported first.
        if (k % 8 == 0) {
            QZ_TRY(sign_byte, signs.u8());
        }
        // w from the unit length, in IEEE singles as the packer computed it.
        const float x = static_cast<float>(static_cast<int16_t>(xyz[0])) * (1.0f / 32768.0f);
        const float y = static_cast<float>(static_cast<int16_t>(xyz[1])) * (1.0f / 32768.0f);
        const float z = static_cast<float>(static_cast<int16_t>(xyz[2])) * (1.0f / 32768.0f);
        const float rest = ((1.0f - x * x) - y * y) - z * z;
        // The max keeps rounding from passing a negative number to sqrt. With x, y and z all zero
        // the product is 32768, which the next line lowers to 32767 to fit 16 bits.
        const float wf = std::sqrt(std::max(0.0f, rest)) * 32768.0f;
        int32_t w = std::min(static_cast<int32_t>(wf), 32767);
        // The lowest bit belongs to the first joint of each eight, so joint 10 uses bit 2 of the
        // second byte.
        if ((sign_byte >> (k % 8)) & 1) w = -w;
        for (uint16_t v : xyz) put_u16(out, v);
        put_u16(out, static_cast<uint16_t>(w));
    }

    // Even without joints the frame carries its sign byte before the record modes.
    if (j == 0) {
        QZ_TRY(sign_byte, signs.u8());
    }

    // Record modes follow the sign bytes in the same stream, so with 10 joints they start at its
    // third byte. Scales come first and translations after, as the counts l and c are laid out.
    for (uint64_t r = 0; r < uint64_t{l} + c; ++r) {
        const uint64_t rec = block_offset + 6 + 6 * j + 8 * r;
        QZ_TRY(uint8_t modes, signs.u8());
        for (uint64_t comp = 0; comp < 3; ++comp) {
            // Two bits per component: 1 adds a byte delta times 4, 2 takes a stored value, and 0
            // or 3 keep the base.
            const uint32_t mode = (modes >> (2 * comp)) & 3;
            uint16_t v = 0;
            if (mode == 2) {
                // A stored value: the base value is not read at all.
                QZ_TRY(v, signs.u16());
            } else {
                QZ_TRY(v, read_u16_at(data, rec + 2 * comp));
                if (mode == 1) {
                    QZ_TRY(int8_t d, signs.i8());
                    v = static_cast<uint16_t>(v + 4 * d);
                }
            }
            put_u16(out, v);
        }
        QZ_TRY(uint16_t tail, read_u16_at(data, rec + 6));
        put_u16(out, tail);
    }
    // An odd number of records leaves the last quadword half filled, so 3 records grow from 24 to
    // 32 payload bytes; an even number needs no padding.
    out.resize(16 + qwc * 16, 0);
    return out;
}

FResult<MobySequence> read_moby_sequence(Bytes data, uint64_t offset, uint32_t allow_packed, uint32_t joint_count) {
    QZ_TRY(Bytes head, sub_slice(data, offset, 28, "moby sequence header"));
    MobySequence s;
    std::memcpy(s.header.data(), head.data(), 28);
    const uint64_t frames = s.frame_count();
    const uint64_t triggers = s.trigger_count();
    const uint64_t pointers_at = offset + 28;
    QZ_TRY(Bytes pointers, sub_slice(data, pointers_at, 4 * frames, "moby frame pointers"));
    const uint64_t triggers_at = pointers_at + 4 * frames;
    QZ_TRY(Bytes trigger_bytes, sub_slice(data, triggers_at, 4 * triggers, "moby sequence triggers"));
    for (uint64_t i = 0; i < triggers; ++i) s.triggers.push_back(*read_u32_at(trigger_bytes, 4 * i));
    // The packed block is placed by header byte 19, not by the trigger count in byte 18, so the
    // two may differ.
    const uint64_t packed_block = triggers_at + 4 * uint64_t{s.header[19]};
    s.frames.reserve(frames);
    for (uint64_t i = 0; i < frames; ++i) {
        const uint32_t pointer = *read_u32_at(pointers, 4 * i);
        const uint32_t nibble = pointer >> 28;
        if (nibble == 0) {
            QZ_TRY(MobyFrame f, read_moby_frame(data, pointer));
            s.frames.push_back(std::move(f));
        } else if (nibble == 0xf && (allow_packed & 1)) {
            // The low 28 bits are the frame's offset in `data`. The expanded bytes form a buffer
            // of their own, which is why the parse below starts at offset 0.
            QZ_TRY(std::vector<uint8_t> raw, decode_packed_frame(data, packed_block, pointer & 0x0fffffff, joint_count));
            QZ_TRY(MobyFrame f, read_moby_frame(raw, 0));
            s.frames.push_back(std::move(f));
        } else {
            return FormatError::msg(
                fmt::format("moby sequence: frame pointer {:#x} has a non-zero top nibble", pointer));
        }
    }
    return s;
}

FResult<MobySequence> read_moby_sequence_at(Bytes data, uint64_t offset) {
    // Without the packed option a pointer with top nibble 0xf is an error, so the joint count of 0
    // is never used.
    return read_moby_sequence(data, offset, 0, 0);
}

uint64_t read_u64_padded(const MobyFrame& frame, uint64_t index) {
    uint64_t out = 0;
    const uint64_t n = frame.payload.size();
    // A whole record inside the payload: its eight bytes at once.
    if (index < n / 8) {
        const uint8_t* p = frame.payload.data() + index * 8;
        for (int i = 0; i < 8; ++i) out |= uint64_t{p[i]} << (8 * i);
        return out;
    }
    for (uint64_t lane = 0; lane < 4; ++lane) {
        const uint64_t at = index * 8 + 2 * lane;
        // The index limit stops index * 8 from wrapping round to a valid offset, as 2^61 would
        // wrap to 0. With a 12-byte payload, index 1 returns the lanes at 8 and 10 and leaves the
        // upper two zero.
        if (index > UINT64_MAX / 16 || at + 2 > n) continue;
        const uint64_t v = frame.payload[at] | (uint64_t{frame.payload[at + 1]} << 8);
        out |= v << (16 * lane);
    }
    return out;
}

}  // namespace qz::formats
