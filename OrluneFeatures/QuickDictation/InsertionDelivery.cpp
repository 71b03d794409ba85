#include "OrluneFeatures/QuickDictation/InsertionDelivery.hpp"

#include "Core/Log/OrluneLog.hpp"
#include "Core/Text/Graphemes.hpp"
#include "Core/Text/NumberFormat.hpp"

#include <utility>

namespace orlune {

Task<AutomaticTextInsertion::Outcome>
InsertionDelivery::insertAndLog(std::string text, std::shared_ptr<InsertionTarget> target,
                                TextInsertionIntent intent) {
    const std::string count =
        text::formatInteger(static_cast<std::int64_t>(text::graphemeCount(text)));
    AutomaticTextInsertion::Outcome outcome = AutomaticTextInsertion::Outcome::targetUnavailable;
    std::string application = "unavailable app";
    if (target) {
        application = target->applicationName().value_or(application);
        Task<AutomaticTextInsertion::Outcome> inserting =
            AutomaticTextInsertion::insert(std::move(text), target, intent);
        outcome = co_await std::move(inserting);
    }
    OrluneLog::insertion().notice(count + " chars for " + application + ": " +
                                  std::string(name(outcome)));
    co_return outcome;
}

std::string_view InsertionDelivery::name(AutomaticTextInsertion::Outcome outcome) {
    using Outcome = AutomaticTextInsertion::Outcome;
    switch (outcome) {
    case Outcome::inserted:
        return "inserted";
    case Outcome::pasteSent:
        return "pasteSent";
    case Outcome::needsAccessibility:
        return "needsAccessibility";
    case Outcome::targetUnavailable:
        return "targetUnavailable";
    case Outcome::cancelled:
        return "cancelled";
    }
    return "targetUnavailable";
}

} // namespace orlune
