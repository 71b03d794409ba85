#pragma once

#include "Core/Records/OrluneAudience.hpp"
#include "OrluneUI/Kit/Binding.hpp"
#include "OrluneUI/Kit/SegmentedToggle.hpp"

#include <QWidget>
#include <optional>
#include <string>

namespace orlune {

class SearchField;

// The filter bar of the dictionary and snippets panes: the audience toggle ("All", "Personal",
// "Team") above the search field, 12 points apart, both written straight into the owner's
// bindings. Ctrl+F moves the focus into the search field while the bar shows. GUI thread.
class AudienceSearchBar final : public QWidget {
    Q_OBJECT

public:
    struct Setup {
        Binding<OrluneAudience> audience;
        Binding<std::string> searchText;
        QString placeholder;
        // Names the parts: "<identifier>.audience" and "<identifier>.search".
        QString identifier;
        QMargins margins;
    };

    AudienceSearchBar(Setup setup, QWidget* parent = nullptr);

    // Re-reads both bindings (the owner's values changed).
    void refresh();
    // Ctrl+F's action: the focus into the search field.
    void focusSearch();

    SearchField* searchField() const { return search_; }
    SegmentedTrack* audienceToggle() const { return audience_->widget(); }

private:
    std::optional<SegmentedToggle<OrluneAudience>> audience_;
    SearchField* search_;
};

} // namespace orlune
