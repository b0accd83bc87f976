/*
 * Carries out card calls on a host folder, with all state in the MemcardCard the caller passes in.
 * Card paths go through memcard_resolve_path, which maps them below the root. memcard_open fills a
 * buffer in a handle entry, the read, write and seek calls work on that buffer alone, and
 * memcard_close puts it on the disk. A handle number is an index into the card's handle list, and
 * a freed entry is used again by a later open.
 */
#include "qz-game/src/memcard/card.hpp"

#include <algorithm>
#include <limits>
#include <system_error>

#include "core/src/atomic_write.hpp"
#include "core/src/files.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::game::memcard {

namespace {

// The open entry behind a handle number, or none.
CardFileHandle* card_live_handle(MemcardCard& card, int32_t handle) {
    // A negative number, such as an error code passed on as a handle, has to be turned away before
    // the conversion to an unsigned index. The pointer returned goes into the vector, so it holds
    // only until memcard_open adds an entry.
    if (handle < 0) return nullptr;
    const auto index = narrow<size_t>(handle);
    if (index >= card.handles.size()) return nullptr;
    CardFileHandle& h = card.handles[index];
    return h.path ? &h : nullptr;
}

// Only the answer is limited, to 2147483647; the stored position keeps its full value. This way a
// large position cannot look like a negative error code.
int32_t card_position_answer(uint64_t position) {
    constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    return narrow<int32_t>(position > kMax ? kMax : position);
}

// A component that names one plain entry inside its folder.
bool card_plain_component(std::string_view c) {
    if (c == "..") return false;
    if (c.find('\\') != std::string_view::npos) return false;
    // Appending a rooted path with /= can replace the left side, so a component with a drive or a
    // root would drop the card's folder from the result.
    const fs::path p{std::string(c)};
    return !p.has_root_name() && !p.has_root_directory() && p.filename() == p;
}

}  // namespace

MemcardCard memcard_card_new(std::optional<fs::path> root) {
    MemcardCard card;
    card.root = std::move(root);
    return card;
}

SaveDirChoice memcard_save_dir(std::optional<std::string_view> save_dir_switch,
                               const std::optional<fs::path>& candidate,
                               const std::optional<fs::path>& app_data) {
    if (save_dir_switch) {
        // An empty value or "0" is still a decision: the candidate and the application folder are
        // not consulted.
        if (save_dir_switch->empty() || *save_dir_switch == "0") return {std::nullopt, SaveDirSource::SaveDirSwitch};
        return {fs::path(std::string(*save_dir_switch)), SaveDirSource::SaveDirSwitch};
    }
    if (candidate) return {*candidate, SaveDirSource::Candidate};
    if (app_data) return {*app_data / "quelm" / "memcard", SaveDirSource::AppData};
    return {};
}

std::optional<fs::path> memcard_resolve_path(const MemcardCard& card, std::string_view card_path) {
    if (!card.root) return std::nullopt;
    std::string joined;
    // A leading slash starts at the card's root; other paths start at the current folder.
    if (!card_path.empty() && card_path.front() == '/') {
        joined = card_path;
    } else {
        // Trailing slashes go first, so "/" with "A" gives "/A" and "/SAVE/" with "slot" gives
        // "/SAVE/slot".
        std::string_view dir = card.current_dir;
        while (!dir.empty() && dir.back() == '/') dir.remove_suffix(1);
        joined = std::string(dir) + "/" + std::string(card_path);
    }
    fs::path out = *card.root;
    std::string_view rest = joined;
    while (!rest.empty()) {
        const size_t cut = rest.find('/');
        const std::string_view c = rest.substr(0, cut);
        // The npos case needs its own branch: npos + 1 wraps to 0, which would leave rest
        // unchanged and the loop without an end.
        rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
        // Leading and doubled slashes give empty pieces: "/a//b" becomes a/b below the root, and
        // "/" is the root itself.
        if (c.empty()) continue;
        if (!card_plain_component(c)) return std::nullopt;
        out /= std::string(c);
    }
    return out;
}

int32_t memcard_open(MemcardCard& card, std::string_view card_path, uint32_t mode) {
    const auto path = memcard_resolve_path(card, card_path);
    if (!path) return kCardNoCard;
    CardFileHandle h;
    auto bytes = read_capped_file(*path, kCardFileCap);
    if (!bytes.ok()) {
        // With the create bit a missing file is accepted if its folder exists. Nothing is made on
        // the disk yet; that waits for the close.
        if ((mode & kOpenCreate) == 0) return kCardNoEntry;
        if (path_kind(path->parent_path()) != FileKind::Folder) return kCardNoEntry;
    } else if ((mode & kOpenCreate) == 0) {
        // Old bytes are loaded only without the create bit; with it the buffer starts empty even
        // when the file exists.
        h.content.assign(bytes->begin(), bytes->end());
    }
    h.path = *path;
    h.writable = (mode & kOpenWrite) != 0;
    // The lowest free entry is taken: with 0, 1 and 2 open, closing 1 makes the next open return
    // 1. Zero is a valid handle.
    for (size_t i = 0; i < card.handles.size(); ++i) {
        if (!card.handles[i].path) {
            card.handles[i] = std::move(h);
            return narrow<int32_t>(i);
        }
    }
    card.handles.push_back(std::move(h));
    return narrow<int32_t>(card.handles.size() - 1);
}

int32_t memcard_close(MemcardCard& card, int32_t handle) {
    CardFileHandle* h = card_live_handle(card, handle);
    if (!h) return kCardBadHandle;
    // Path, flag and bytes are taken out before the entry is reset. The handle is free from then
    // on, even if the write below fails, so the close cannot be repeated with it.
    const fs::path path = *h->path;
    const bool writable = h->writable;
    std::vector<uint8_t> content = std::move(h->content);
    *h = CardFileHandle{};
    if (!writable) return 0;
    // A non-regular target is refused, the bytes are flushed before the
    // rename, and a failure removes the temporary.
    const std::span<const uint8_t> slices[] = {content};
    return write_file_atomically(path, std::span<const std::span<const uint8_t>>(slices)).ok() ? 0 : kCardBadHandle;
}

int32_t memcard_discard(MemcardCard& card, int32_t handle) {
    CardFileHandle* h = card_live_handle(card, handle);
    if (!h) return kCardBadHandle;
    *h = CardFileHandle{};
    return 0;
}

int32_t memcard_read(MemcardCard& card, int32_t handle, uint32_t count, std::vector<uint8_t>& out) {
    out.clear();
    CardFileHandle* h = card_live_handle(card, handle);
    if (!h) return kCardBadHandle;
    const uint64_t size = h->content.size();
    // A seek may leave the position past the end; such a read returns 0 bytes, and the iterators
    // below stay in range.
    if (h->position > size) return 0;
    // The sum is 64-bit and the position is at most the buffer size here, so it cannot wrap. With
    // 100 bytes, position 90 and count 20, the end is 100 and 10 bytes come back.
    const uint64_t want = h->position + count;
    const uint64_t end = want < size ? want : size;
    out.assign(h->content.begin() + narrow<std::ptrdiff_t>(h->position),
               h->content.begin() + narrow<std::ptrdiff_t>(end));
    h->position = end;
    return narrow<int32_t>(out.size());
}

int32_t memcard_write(MemcardCard& card, int32_t handle, std::span<const uint8_t> bytes) {
    CardFileHandle* h = card_live_handle(card, handle);
    if (!h || !h->writable) return kCardBadHandle;
    // Compared by subtraction because a seek can put the position near the 64-bit limit, where
    // adding the length would wrap. The first test keeps the subtraction from going below zero.
    if (h->position > kCardFileCap || bytes.size() > kCardFileCap - h->position) return kCardBadHandle;
    const uint64_t end = h->position + bytes.size();
    // A gap left by a seek is filled with zeros: 10 bytes, position 20 and a write of 4 give 24
    // bytes, with 10 to 19 zero.
    if (end > h->content.size()) h->content.resize(narrow<size_t>(end), 0);
    std::copy(bytes.begin(), bytes.end(), h->content.begin() + narrow<std::ptrdiff_t>(h->position));
    h->position = end;
    return narrow<int32_t>(bytes.size());
}

int32_t memcard_seek_set(MemcardCard& card, int32_t handle, uint64_t offset) {
    CardFileHandle* h = card_live_handle(card, handle);
    if (!h) return kCardBadHandle;
    h->position = offset;
    return card_position_answer(h->position);
}

int32_t memcard_seek_by(MemcardCard& card, int32_t handle, int64_t delta) {
    CardFileHandle* h = card_live_handle(card, handle);
    if (!h) return kCardBadHandle;
    if (delta < 0) {
        // The smallest 64-bit value has no positive counterpart, so its size, 2^63, is written out
        // instead of negated.
        const uint64_t back = delta == std::numeric_limits<int64_t>::min() ? (1ull << 63) : narrow<uint64_t>(-delta);
        // Moving back stops at the start: position 5 with delta -8 gives 0.
        h->position = back > h->position ? 0 : h->position - back;
    } else {
        const auto ahead = narrow<uint64_t>(delta);
        h->position = ahead > std::numeric_limits<uint64_t>::max() - h->position ? std::numeric_limits<uint64_t>::max()
                                                                                 : h->position + ahead;
    }
    return card_position_answer(h->position);
}

int32_t memcard_chdir(MemcardCard& card, std::string_view card_path) {
    const auto path = memcard_resolve_path(card, card_path);
    if (!path) return kCardNoCard;
    // The folder must already exist; on failure the current folder stays as it was.
    if (path_kind(*path) != FileKind::Folder) return kCardNoEntry;
    card.current_dir = card_path;
    return 0;
}

int32_t memcard_mkdir(MemcardCard& card, std::string_view card_path) {
    const auto path = memcard_resolve_path(card, card_path);
    if (!path) return kCardNoCard;
    if (path_kind(*path) == FileKind::Folder) return kCardNoEntry;
    std::error_code ec;
    // Missing parents are made as well, the card's root included. The error_code form reports a
    // host failure as a value, which becomes a card answer below.
    fs::create_directories(*path, ec);
    return ec ? kCardBadHandle : 0;
}

}  // namespace qz::game::memcard
