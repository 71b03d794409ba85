#pragma once

#include "Core/Records/OrluneAudience.hpp"
#include "OrluneUI/Kit/Binding.hpp"
#include "OrluneUI/Kit/SegmentedTrack.hpp"

#include <QString>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace orlune {

// The kit's single choice among a few options side by side, over any equality-comparable
// option type. Clicking the selected segment writes nothing; clicking another writes the
// binding once and slides the pill there. An option not among the items marks no segment.
template <class Item>
class SegmentedToggle {
public:
    SegmentedToggle(std::vector<Item> items, Binding<Item> selection,
                    std::function<QString(const Item&)> label, QWidget* parent = nullptr)
        : state_(std::make_shared<State>(State{std::move(items), std::move(selection)})) {
        std::vector<SegmentedTrack::Segment> segments;
        for (const Item& item : state_->items) {
            segments.push_back({label(item), std::nullopt, {}});
        }
        // The track's segments own the state, so the toggle lives as long as its widget.
        std::shared_ptr<State> state = state_;
        track_ = new SegmentedTrack(
            std::move(segments), indexOf(*state_, state_->selection.get()),
            SegmentedTrack::Feel::pressable, [state](std::size_t i) { choose(*state, i); }, parent);
        state_->track = track_;
    }

    // The audience filter with the segments "All", "Personal" and "Team".
    static SegmentedToggle forAudience(Binding<OrluneAudience> selection,
                                       QWidget* parent = nullptr) {
        return SegmentedToggle(
            std::vector<OrluneAudience>(kAllAudiences.begin(), kAllAudiences.end()),
            std::move(selection),
            [](const OrluneAudience& a) {
                const std::string_view text = label(a);
                return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
            },
            parent);
    }

    SegmentedTrack* widget() const { return track_; }
    // Re-reads the binding after the owner changed it (no animation).
    void refresh() { track_->setSelected(indexOf(*state_, state_->selection.get()), false); }

private:
    struct State {
        std::vector<Item> items;
        Binding<Item> selection;
        SegmentedTrack* track = nullptr;
    };
    static std::optional<std::size_t> indexOf(const State& s, const Item& value) {
        const auto it = std::find(s.items.begin(), s.items.end(), value);
        if (it == s.items.end()) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(it - s.items.begin());
    }
    static void choose(State& s, std::size_t index) {
        if (s.selection.get() == s.items[index]) {
            return;
        }
        s.selection.set(s.items[index]);
        s.track->setSelected(index, true);
    }

    std::shared_ptr<State> state_;
    SegmentedTrack* track_ = nullptr;
};

} // namespace orlune
