#include "core/src/error.hpp"

namespace qz {

const std::string& Error::message() const {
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
    const bool numbered = chain_.size() > 2;
    for (size_t i = 1; i < chain_.size(); ++i) {
        out += "\n    ";
        if (numbered) out += std::to_string(i - 1) + ": ";
        out += chain_[i];
    }
    return out;
}

}  // namespace qz
