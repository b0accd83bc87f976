#include "qz-game/src/tick/tick_context.hpp"

namespace qz::game {

std::vector<SharedRecord>& shared_table_make_mut(SharedRecordTable& holder) {
    if (!holder) holder = std::make_shared<std::vector<SharedRecord>>();
    else if (holder.use_count() > 1) holder = std::make_shared<std::vector<SharedRecord>>(*holder);
    return *holder;
}

}  // namespace qz::game
