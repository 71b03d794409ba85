#include "OrluneData/Store/PendingStoreChanges.hpp"

#include <algorithm>
#include <type_traits>
#include <unordered_map>

namespace orlune {

namespace {

using Change = PendingStoreChanges::Change;
using Kind = Change::Kind;

template <class R>
constexpr Kind kindOf();
template <>
constexpr Kind kindOf<Dictation>() {
    return Kind::dictation;
}
template <>
constexpr Kind kindOf<Snippet>() {
    return Kind::snippet;
}
template <>
constexpr Kind kindOf<CustomWord>() {
    return Kind::word;
}
template <>
constexpr Kind kindOf<Note>() {
    return Kind::note;
}
template <>
constexpr Kind kindOf<Folder>() {
    return Kind::folder;
}

template <class R>
const Uuid& idOf(const R& record) {
    if constexpr (std::is_same_v<R, Snippet>) {
        return record.id();
    } else {
        return record.id;
    }
}

// Items filed in folders lose a deleted folder.
template <class R>
constexpr bool isFiled() {
    return std::is_same_v<R, Dictation> || std::is_same_v<R, Note>;
}

template <class R>
void applyChanges(const std::vector<Change>& changes, std::vector<R>& list) {
    std::unordered_map<Uuid, std::size_t> at;
    bool indexed = false;
    const auto index = [&] {
        at.clear();
        for (std::size_t i = 0; i < list.size(); ++i) {
            at.emplace(idOf(list[i]), i);
        }
        indexed = true;
    };
    for (const Change& change : changes) {
        if constexpr (isFiled<R>()) {
            if (change.deletesFolder()) {
                for (R& item : list) {
                    if (item.folderID == change.id) {
                        item.folderID.reset();
                    }
                }
                continue;
            }
        }
        if (change.kind != kindOf<R>()) {
            continue;
        }
        if (!indexed) {
            index();
        }
        const auto found = at.find(change.id);
        if (change.record) {
            const R& record = std::get<R>(*change.record);
            if (found != at.end()) {
                list[found->second] = record;
            } else {
                at.emplace(change.id, list.size());
                list.push_back(record);
            }
        } else if (found != at.end()) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(found->second));
            index();
        }
    }
}

template <class R>
void applyChanges(const std::vector<Change>& changes, const Uuid& id, std::optional<R>& record) {
    for (const Change& change : changes) {
        if (isFiled<R>() && change.deletesFolder()) {
            if (record && record->folderID == change.id) {
                record->folderID.reset();
            }
            continue;
        }
        if (change.kind != kindOf<R>() || change.id != id) {
            continue;
        }
        if (change.record) {
            record = std::get<R>(*change.record);
        } else {
            record.reset();
        }
    }
}

} // namespace

Change Change::saved(Record record) {
    const Kind kind =
        std::visit([](const auto& r) { return kindOf<std::decay_t<decltype(r)>>(); }, record);
    const Uuid id = std::visit([](const auto& r) { return idOf(r); }, record);
    return Change{kind, id, std::move(record)};
}

Change Change::deleted(Kind kind, Uuid id) {
    return Change{kind, id, std::nullopt};
}

std::vector<Uuid> PendingStoreChanges::dictationIDs() const {
    std::vector<Uuid> ids;
    for (const Change& change : changes_) {
        if (change.kind == Kind::dictation && change.record) {
            ids.push_back(change.id);
        }
    }
    return ids;
}

void PendingStoreChanges::add(std::vector<Change> changes) {
    for (Change& change : changes) {
        std::erase_if(changes_, [&change](const Change& earlier) {
            return earlier.kind == change.kind && earlier.id == change.id &&
                   !earlier.deletesFolder();
        });
        changes_.push_back(std::move(change));
    }
}

void PendingStoreChanges::applyTo(std::vector<Dictation>& list) const {
    applyChanges(changes_, list);
}
void PendingStoreChanges::applyTo(std::vector<Snippet>& list) const {
    applyChanges(changes_, list);
}
void PendingStoreChanges::applyTo(std::vector<CustomWord>& list) const {
    applyChanges(changes_, list);
}
void PendingStoreChanges::applyTo(std::vector<Note>& list) const {
    applyChanges(changes_, list);
}
void PendingStoreChanges::applyTo(std::vector<Folder>& list) const {
    applyChanges(changes_, list);
}
void PendingStoreChanges::applyTo(const Uuid& id, std::optional<Dictation>& record) const {
    applyChanges(changes_, id, record);
}
void PendingStoreChanges::applyTo(const Uuid& id, std::optional<Note>& record) const {
    applyChanges(changes_, id, record);
}

} // namespace orlune
