#pragma once

#include "Cleanup/SystemModel/SystemLanguageModel.hpp"

namespace orlune {

// The system language model on Linux desktops, which have none: always unavailable, so
// polishing takes the routes meant for a machine without it. Stateless; any thread.
class UnavailableSystemLanguageModel final : public SystemLanguageModel {
public:
    // The reason given by availability().
    static constexpr std::string_view reason = "This system has no built-in language model.";

    Availability availability() const override;
    bool supportsCurrentLocale() const override;
    // Throws std::logic_error: no session can be opened on a model that is never available.
    std::unique_ptr<Session> makeSession(std::string instructions) const override;
};

} // namespace orlune
