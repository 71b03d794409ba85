#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Insertion/AutomaticTextInsertion.hpp"
#include "OrluneFeatures/QuickDictation/InsertionTarget.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace orlune {

// One delivery of a finished text into a captured target, logged.
class InsertionDelivery {
public:
    InsertionDelivery() = delete;

    // Runs AutomaticTextInsertion::insert into `target` on the calling (main) executor, then
    // logs "<n> chars for <application>: <outcome>" on the insertion log (the character count
    // and the outcome, never the text; "unavailable app" without a name). Never throws.
    static Task<AutomaticTextInsertion::Outcome>
    insertAndLog(std::string text, std::shared_ptr<InsertionTarget> target,
                 TextInsertionIntent intent);

    // The outcome's case name, as logged.
    static std::string_view name(AutomaticTextInsertion::Outcome outcome);
};

} // namespace orlune
