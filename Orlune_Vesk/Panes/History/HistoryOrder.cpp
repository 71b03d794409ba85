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
    std::stable_sort(order_.begin(), order_.end(),
                     [this](std::uint32_t a, std::uint32_t b) { return before(a, b); });
}

bool HistoryOrder::before(std::uint32_t a, std::uint32_t b) const {
    // The library's rule: pinned first, then the later date, then the greater id text.
    const Dictation& x = (*source_)[a];
    const Dictation& y = (*source_)[b];
    if (x.pinned != y.pinned) {
        return x.pinned;
    }
    if (x.createdAt != y.createdAt) {
        return x.createdAt > y.createdAt;
    }
    return x.id.uuidString() > y.id.uuidString();
}

void HistoryOrder::place(std::uint32_t position) {
    const auto at = std::upper_bound(
        order_.begin(), order_.end(), position,
        [this](std::uint32_t p, std::uint32_t listed) { return before(p, listed); });
    order_.insert(at, position);
}

void HistoryOrder::inserted(std::uint32_t position) {
    if (source_ == nullptr) {
        return;
    }
    const bool wasFolded = !folded_.empty() && folded_.size() + 1 == source_->size();
    for (std::uint32_t& at : order_) {
        if (at >= position) {
            ++at;
        }
    }
    place(position);
    if (wasFolded) {
        std::uint32_t end = 0;
        std::string text = foldedText((*source_)[position], end);
        folded_.insert(folded_.begin() + position, std::move(text));
        titleEnd_.insert(titleEnd_.begin() + position, end);
    } else {
        folded_.clear();
        titleEnd_.clear();
    }
}

void HistoryOrder::replaced(std::uint32_t position) {
    if (source_ == nullptr) {
        return;
    }
    if (folded_.size() == source_->size()) {
        folded_[position] = foldedText((*source_)[position], titleEnd_[position]);
    }
    const auto at = std::find(order_.begin(), order_.end(), position);
    if (at == order_.end()) {
        return;
    }
    // A pin moves the dictation; any other edit leaves it where it is.
    const bool inOrder = (at == order_.begin() || !before(position, *(at - 1))) &&
                         (at + 1 == order_.end() || !before(*(at + 1), position));
    if (!inOrder) {
        order_.erase(at);
        place(position);
    }
}

void HistoryOrder::removed(std::uint32_t position) {
    if (source_ == nullptr) {
        return;
    }
    std::erase(order_, position);
    for (std::uint32_t& at : order_) {
        if (at > position) {
            --at;
        }
    }
    if (folded_.size() == source_->size() + 1) {
        folded_.erase(folded_.begin() + position);
        titleEnd_.erase(titleEnd_.begin() + position);
    } else {
        folded_.clear();
        titleEnd_.clear();
    }
}

std::string HistoryOrder::foldedText(const Dictation& dictation, std::uint32_t& titleEnd) const {
    const LibraryItem item = dictation.libraryItem();
    std::string text = LibraryText::folded(item.displayTitle());
    titleEnd = static_cast<std::uint32_t>(text.size());
    text.push_back('\0');
    text += LibraryText::folded(item.text);
    text.shrink_to_fit();
    return text;
}

void HistoryOrder::fold() {
    const std::vector<Dictation>& all = *source_;
    folded_.clear();
    titleEnd_.clear();
    folded_.reserve(all.size());
    titleEnd_.reserve(all.size());
    for (const Dictation& d : all) {
        std::uint32_t end = 0;
        folded_.push_back(foldedText(d, end));
        titleEnd_.push_back(end);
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
        if (matches(at, filter, prepared)) {
            out.push_back(at);
        }
    }
    return out;
}

bool HistoryOrder::shows(std::uint32_t position, const LibraryFolderFilter& filter,
                         std::string_view query) {
    if (source_ == nullptr || position >= source_->size()) {
        return false;
    }
    const std::string prepared = LibraryText::query(query);
    if (!prepared.empty() && folded_.size() != source_->size()) {
        fold();
    }
    return matches(position, filter, prepared);
}

bool HistoryOrder::matches(std::uint32_t position, const LibraryFolderFilter& filter,
                           const std::string& prepared) const {
    if (!filter.matches((*source_)[position].folderID)) {
        return false;
    }
    if (prepared.empty()) {
        return true;
    }
    const std::string_view all = folded_[position];
    const std::string_view title = all.substr(0, titleEnd_[position]);
    const std::string_view text = all.substr(titleEnd_[position] + 1);
    return title.find(prepared) != std::string_view::npos ||
           text.find(prepared) != std::string_view::npos;
}

} // namespace orlune
