// Frees owned entries first to last, then empties the list, which keeps its
// storage for the next use. Both objects free their queues in list order.
#pragma once

#include <memory>
#include <vector>

namespace zel {

template <typename Entry>
void releaseInOrder(std::vector<std::unique_ptr<Entry>>& list) {
    for (auto& entry : list) {
        entry.reset();
    }
    list.clear();
}

}  // namespace zel
