// The digest of game records: XXH64 (seed 0) over their fields, added one by
// one in declaration order, so padding bytes and the host's struct layout never
// count, and the same values give the same digest on every build and platform.
// The headless tests take one digest per tick and compare runs by them.
//
//   Integers (bool as one byte, enums as their underlying type), the bits of
//   a Ps2Float, of a float and of a double: their little-endian bytes.
//   Strings: the byte count as a u64, then the bytes.
//   Arrays, vectors and spans: the element count as a u64, then each element.
//   Ps2Vec: x, y, z, w.
//   A record: through digest_fields(Digest&, const Record&), found beside the
//   record (argument-dependent lookup), which adds the fields in order:
//
//     void digest_fields(Digest& d, const MobyRecord& m) {
//         d.add(m.position, m.rotation, m.flags, m.state);
//     }
#pragma once

#include <array>
#include <bit>
#include <concepts>
#include <cstdint>
#include <ranges>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/convert.hpp"

namespace qz::game {

class Digest {
public:
    template <class First, class... Rest>
    Digest& add(const First& first, const Rest&... rest) {
        add_one(first);
        (add_one(rest), ...);
        return *this;
    }

    // XXH64 of the bytes added so far; adding may go on afterwards.
    uint64_t finish() const;

    // What the digest covers, for tests and for finding where two runs part.
    std::span<const uint8_t> bytes() const { return bytes_; }

private:
    template <class T>
    static constexpr bool kNoDigest = false;

    template <std::unsigned_integral W>
    void put(W v) {
        for (size_t i = 0; i < sizeof(W); ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }

    template <class T>
    void add_one(const T& v) {
        if constexpr (std::same_as<T, bool>) {
            put(static_cast<uint8_t>(v ? 1 : 0));
        } else if constexpr (Int<T>) {
            put(static_cast<std::make_unsigned_t<T>>(v));
        } else if constexpr (std::is_enum_v<T>) {
            add_one(static_cast<std::underlying_type_t<T>>(v));
        } else if constexpr (std::same_as<T, formats::Ps2Float>) {
            put(v.bits);
        } else if constexpr (std::same_as<T, formats::Ps2Vec>) {
            add(v.x, v.y, v.z, v.w);
        } else if constexpr (std::same_as<T, float>) {
            put(std::bit_cast<uint32_t>(v));
        } else if constexpr (std::same_as<T, double>) {
            put(std::bit_cast<uint64_t>(v));
        } else if constexpr (std::convertible_to<const T&, std::string_view>) {
            const std::string_view s = v;
            put(static_cast<uint64_t>(s.size()));
            bytes_.insert(bytes_.end(), s.begin(), s.end());
        } else if constexpr (requires(Digest& d) { digest_fields(d, v); }) {
            digest_fields(*this, v);
        } else if constexpr (std::ranges::contiguous_range<const T&> &&
                             std::same_as<std::ranges::range_value_t<const T&>, uint8_t>) {
            // Bytes in one piece: the same bytes as element by element.
            put(static_cast<uint64_t>(std::ranges::size(v)));
            bytes_.insert(bytes_.end(), std::ranges::data(v), std::ranges::data(v) + std::ranges::size(v));
        } else if constexpr (std::ranges::sized_range<const T&>) {
            put(static_cast<uint64_t>(std::ranges::size(v)));
            for (const auto& item : v) add_one(item);
        } else {
            static_assert(kNoDigest<T>, "no digest for this type: declare digest_fields(Digest&, const T&)");
        }
    }

    std::vector<uint8_t> bytes_;
};

// The digest of one value (a record, usually).
template <class T>
uint64_t digest_of(const T& value) {
    return Digest().add(value).finish();
}

}  // namespace qz::game
