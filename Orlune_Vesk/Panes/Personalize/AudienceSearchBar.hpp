#pragma once

#include "Core/Records/OrluneAudience.hpp"
#include "OrluneUI/Kit/Binding.hpp"
#include "OrluneUI/Kit/SegmentedToggle.hpp"

#include <QWidget>
#include <memory>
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

    // The two bindings over a pane's model (audience() and searchText() with their setters),
    // read while the model lives and written only while it still does.
    template <class Model>
    static Setup over(const std::shared_ptr<Model>& model, QString placeholder, QString identifier,
                      QMargins margins) {
        const std::weak_ptr<Model> weak = model;
        return {.audience = {[weak] {
                                 const auto m = weak.lock();
                                 return m ? m->audience() : OrluneAudience{};
                             },
                             [weak](const OrluneAudience& a) {
                                 if (const auto m = weak.lock()) {
                                     m->setAudience(a);
                                 }
                             }},
                .searchText = {[weak] {
                                   const auto m = weak.lock();
                                   return m ? m->searchText() : std::string();
                               },
                               [weak](const std::string& t) {
                                   if (const auto m = weak.lock()) {
                                       m->setSearchText(t);
                                   }
                               }},
                .placeholder = std::move(placeholder),
                .identifier = std::move(identifier),
                .margins = margins};
    }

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
