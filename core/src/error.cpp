/*
 * Renders an Error's chain of messages, stored outermost first, and recognises system errors that
 * mean no space is left.
 */
#include "core/src/error.hpp"

#include <cerrno>

namespace qz {

bool is_disk_full(const std::error_code& ec) {
    // std::errc has no name for EDQUOT, so its raw value is compared within each category.
    return ec == std::errc::no_space_on_device || (ec.category() == std::generic_category() && ec.value() == EDQUOT) ||
           (ec.category() == std::system_category() && (ec.value() == ENOSPC || ec.value() == EDQUOT));
}

bool Error::disk_full() const { return is_disk_full(os_error_); }

const std::string& Error::message() const {
    // Gives the returned reference something lasting to name when the chain is empty.
    static const std::string empty;
    return chain_.empty() ? empty : chain_.front();
}

std::string Error::alternate() const {
    std::string out;
    for (size_t i = 0; i < chain_.size(); ++i) {
        if (i) out += ": ";
        out += chain_[i];
    }
    return out;
}

std::string Error::debug() const {
    std::string out = message();
    if (chain_.size() <= 1) return out;
    out += "\n\nCaused by:";
    // A chain of a, b, c lists "0: b" and "1: c"; a single cause gets no number.
    const bool numbered = chain_.size() > 2;
    for (size_t i = 1; i < chain_.size(); ++i) {
        out += "\n    ";
        if (numbered) out += std::to_string(i - 1) + ": ";
        out += chain_[i];
    }
    return out;
}

}  // namespace qz
