#include "Orlune_Vesk/Panes/History/HistoryOrder.hpp"

#include "Core/Records/LibraryItem.hpp"
#include "OrluneFeatures/Library/LibrarySorting.hpp"
#include "OrluneFeatures/Library/LibraryText.hpp"

#include <algorithm>
#include <numeric>

namespace orlune {

void HistoryOrder::setSource(const std::vector<Dictation>* source) {
    source_ = source;
    folded_.clear();
    titleEnd_.clear();
    order_.resize(source_ != nullptr ? source_->size() : 0);
    std::iota(order_.begin(), order_.end(), 0u);
    if (source_ == nullptr) {
        return;
    }
    const std::vector<Dictation>& all = *source_;
    // The library's rule: pinned first, then the later date, then the greater id text.
    std::stable_sort(order_.begin(), order_.end(), [&all](std::uint32_t a, std::uint32_t b) {
        const Dictation& x = all[a];
        const Dictation& y = all[b];
        if (x.pinned != y.pinned) {
            return x.pinned;
        }
        if (x.createdAt != y.createdAt) {
            return x.createdAt > y.createdAt;
        }
        return x.id.uuidString() > y.id.uuidString();
    });
}

void HistoryOrder::fold() {
    const std::vector<Dictation>& all = *source_;
    folded_.reserve(all.size());
    titleEnd_.reserve(all.size());
    for (const Dictation& d : all) {
        const LibraryItem item = d.libraryItem();
        std::string text = LibraryText::folded(item.displayTitle());
        titleEnd_.push_back(static_cast<std::uint32_t>(text.size()));
        text.push_back('\0');
        text += LibraryText::folded(item.text);
        text.shrink_to_fit();
        folded_.push_back(std::move(text));
    }
}

std::vector<std::uint32_t> HistoryOrder::visible(const LibraryFolderFilter& filter,
                                                 std::string_view query) {
    std::vector<std::uint32_t> out;
    if (source_ == nullptr) {
        return out;
    }
    const std::string prepared = LibraryText::query(query);
    if (!prepared.empty() && folded_.size() != source_->size()) {
        fold();
    }
    out.reserve(order_.size());
    for (const std::uint32_t at : order_) {
        if (!filter.matches((*source_)[at].folderID)) {
            continue;
        }
        if (!prepared.empty()) {
            const std::string_view all = folded_[at];
            const std::string_view title = all.substr(0, titleEnd_[at]);
            const std::string_view text = all.substr(titleEnd_[at] + 1);
            if (title.find(prepared) == std::string_view::npos &&
                text.find(prepared) == std::string_view::npos) {
                continue;
            }
        }
        out.push_back(at);
    }
    return out;
}

} // namespace orlune
