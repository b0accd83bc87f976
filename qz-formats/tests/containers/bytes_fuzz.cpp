// The checked readers on any buffer and any offsets: a read succeeds exactly
// when it lies inside the buffer, gives the little-endian value, and otherwise
// reports the offset, size and length it was asked for; never a fault.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>

#include "qz-formats/src/containers/bytes.hpp"

namespace {

using namespace qz::formats;

// Aborting makes the fuzzer treat a wrong result like a crash and keep the input that led to it.
void fail(const char* what) {
    std::fprintf(stderr, "bytes fuzz: %s\n", what);
    std::abort();
}

// Whether [offset, offset + size) lies in a buffer of `available` bytes,
// computed without the subtraction the readers use.
bool fits(uint64_t available, uint64_t offset, uint64_t size) {
    // The sum is taken in 128 bits because it can pass 64: offset UINT64_MAX with size 1 would
    // wrap to 0 and seem to fit.
    return static_cast<unsigned __int128>(offset) + size <= available;
}

// Goes from the highest byte down, so bytes 10 32 give 0x3210. The caller must have checked the
// bounds first, since the buffer is indexed unchecked here.
uint64_t little_endian(const std::vector<uint8_t>& buf, uint64_t offset, int width) {
    uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | buf[offset + i];
    return v;
}

template <class T>
void check_read(const FResult<T>& r, const std::vector<uint8_t>& buf, uint64_t offset, uint64_t size,
                const char* label, bool check_value = true) {
    // The bounds decide what to expect before the result is opened: outside them the error is
    // compared and the function returns, so the value is touched just for a read that succeeded.
    const bool inside = fits(buf.size(), offset, size);
    if (r.ok() != inside) fail("a read's success does not match the bounds");
    if (!inside) {
        if (!(r.error() == FormatError::range(label, offset, size, buf.size()))) fail("wrong range error");
        return;
    }
    // Slices, arrays and record lists are not integral and skip this part; their callers compare
    // the contents. The cast to the unsigned type of the same width stops sign extension: an i16
    // of -2 must compare as 0xFFFE, not as 0xFFFFFFFFFFFFFFFE.
    if constexpr (std::is_integral_v<T>) {
        if (check_value && static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(*r)) !=
                               little_endian(buf, offset, static_cast<int>(size)))
            fail("wrong value");
    }
}

// Plain random 64-bit offsets would hardly ever land near a bound. So one choice stays within 8
// bytes past the end, one lies in the last 8 bytes, and one lies just below UINT64_MAX, where
// adding a size wraps.
uint64_t pick_offset(FuzzedDataProvider& in, size_t length) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            return in.ConsumeIntegralInRange<uint64_t>(0, length + 8);
        case 1:
            // The minimum keeps the subtraction from going below zero: length 3 with a draw of 8
            // gives 0.
            return length - std::min<uint64_t>(length, in.ConsumeIntegralInRange<uint64_t>(0, 8));
        case 2:
            return UINT64_MAX - in.ConsumeIntegralInRange<uint64_t>(0, 8);
        default:
            return in.ConsumeIntegral<uint64_t>();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // The buffer is drawn first, and what is left of the input then drives the reads. It is not
    // changed afterwards, so the view and the expected values stay in step.
    const std::vector<uint8_t> buf = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 512));
    const Bytes b(buf);
    // Each round draws at least the offset choice from the input, so the loop ends.
    while (in.remaining_bytes() > 0) {
        const uint64_t off = pick_offset(in, buf.size());
        switch (in.ConsumeIntegralInRange<int>(0, 10)) {
            case 0:
                check_read(read_u8_at(b, off), buf, off, 1, "u8");
                break;
            case 1:
                check_read(read_u16_at(b, off), buf, off, 2, "u16");
                break;
            case 2:
                check_read(read_u32_at(b, off), buf, off, 4, "u32");
                break;
            case 3:
                // The signed readers report their errors under the unsigned labels, hence u32 and
                // u16 here.
                check_read(read_i32_at(b, off), buf, off, 4, "u32");
                check_read(read_i16_at(b, off), buf, off, 2, "u16");
                break;
            case 4: {
                const uint64_t len = pick_offset(in, buf.size());
                const auto r = sub_slice(b, off, len, "slice");
                check_read(r, buf, off, len, "slice");
                // The slice must point into the original buffer; an equal copy would fail.
                if (r.ok() && (r->data() != buf.data() + off || r->size() != len)) fail("wrong slice");
                break;
            }
            case 5: {
                const auto r = read_bytes_at<16>(b, off, "group");
                check_read(r, buf, off, 16, "group");
                if (r.ok() && std::memcmp(r->data(), buf.data() + off, 16) != 0) fail("wrong group");
                break;
            }
            case 6: {
                struct Rec {
                    uint8_t bytes[48];
                };
                // Half of the draws give small counts that can fit, the others any 64-bit count,
                // to reach the overflow of count times 48.
                const uint64_t count = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint64_t>(0, 12)
                                                        : in.ConsumeIntegral<uint64_t>();
                const auto r = read_pod_array<Rec>(b, off, count, "records");
                // An overflowing count is handled apart because count * sizeof(Rec) would wrap in
                // the call below and give a wrong expectation.
                const bool overflow = count > UINT64_MAX / sizeof(Rec);
                if (overflow) {
                    if (r.ok()) fail("an overflowing record count was read");
                } else {
                    check_read(r, buf, off, count * sizeof(Rec), "records");
                    // The count is tested first because an empty result may have a null data
                    // pointer, which must not be passed to memcmp.
                    if (r.ok() && count && std::memcmp(r->data(), buf.data() + off, count * sizeof(Rec)) != 0)
                        fail("wrong records");
                }
                break;
            }
            case 7: {
                std::vector<CoreBlock> blocks;
                const int n = in.ConsumeIntegralInRange<int>(0, 4);
                static const char* names[] = {"tfrags", "textures", "collision", "occlusion", "sky", "other"};
                // Names may repeat, and places and sizes may lie far outside the buffer.
                for (int i = 0; i < n; ++i)
                    blocks.push_back({names[in.ConsumeIntegralInRange<int>(0, 5)], pick_offset(in, buf.size()),
                                      pick_offset(in, buf.size())});
                const auto r = find_core_block(blocks, b, names[in.ConsumeIntegralInRange<int>(0, 5)]);
                // Success may also mean that the block is absent, so the optional is tested before
                // its slice. An empty slice right at the end of the buffer is allowed.
                if (r.ok() && *r && ((*r)->data() < buf.data() || (*r)->data() + (*r)->size() > buf.data() + buf.size()))
                    fail("a core block outside the core");
                break;
            }
            case 8: {
                const uint64_t count = in.ConsumeIntegralInRange<uint64_t>(0, 64);
                (void)read_float_two_words_table(b, off, count);
                (void)read_sector_table(b, count);
                break;
            }
            case 9:
                (void)check_128_byte_records(b, off, in.ConsumeIntegralInRange<uint64_t>(0, 8));
                break;
            default:
                (void)read_optional_block80(b, off, 7);
                break;
        }
    }
    return 0;
}
