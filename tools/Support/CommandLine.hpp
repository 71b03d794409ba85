#pragma once

#include "Core/Text/NumberFormat.hpp"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orlune::tools {

// A mistake on a tool's command line, in words that name what was wrong; the tool prints it
// with its usage and exits with its bad-usage status.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A tool's command line read against the options it takes. "-h" and "--help" ask for the
// usage; "--" ends the options; "-" and every word that does not start with "-" is an operand,
// kept in order. Anything else that starts with "-" must be one of the options: an unknown one,
// an option without its value, or one given twice throws UsageError naming it, so that a
// mistyped option never becomes a file or folder name. Pure.
class CommandLine {
public:
    struct Option {
        std::string_view name;
        // "--name VALUE" rather than a flag.
        bool takesValue = false;
    };

    CommandLine(int argc, char** argv, std::initializer_list<Option> options)
        : CommandLine(std::vector<std::string>(argv + std::min(argc, 1), argv + argc), options) {}

    CommandLine(const std::vector<std::string>& arguments, std::initializer_list<Option> options) {
        bool onlyOperands = false;
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            const std::string& argument = arguments[i];
            if (onlyOperands || argument == "-" || !argument.starts_with("-")) {
                operands_.push_back(argument);
                continue;
            }
            if (argument == "--") {
                onlyOperands = true;
                continue;
            }
            if (argument == "-h" || argument == "--help") {
                help_ = true;
                continue;
            }
            const auto known = std::find_if(options.begin(), options.end(),
                                            [&](const Option& o) { return o.name == argument; });
            if (known == options.end()) {
                throw UsageError("unknown option " + argument);
            }
            if (given_.count(argument) > 0) {
                throw UsageError(argument + " is given twice");
            }
            if (!known->takesValue) {
                given_.emplace(argument, std::nullopt);
                continue;
            }
            if (i + 1 >= arguments.size()) {
                throw UsageError(argument + " needs a value");
            }
            given_.emplace(argument, arguments[++i]);
        }
    }

    bool help() const { return help_; }
    // The flag or option was given.
    bool has(std::string_view name) const { return given_.find(name) != given_.end(); }
    // The option's value; none when it was not given.
    std::optional<std::string> value(std::string_view name) const {
        const auto it = given_.find(name);
        return it == given_.end() ? std::nullopt : it->second;
    }
    const std::vector<std::string>& operands() const { return operands_; }

private:
    bool help_ = false;
    std::map<std::string, std::optional<std::string>, std::less<>> given_;
    std::vector<std::string> operands_;
};

// `value` of `option` as a number above `above` and at most `atMost`; UsageError naming both
// the option and the value otherwise. `what` says what the number counts ("seconds").
inline double numberValue(std::string_view option, const std::string& value, double above,
                          double atMost, std::string_view what) {
    const std::optional<double> number = text::parseDouble(value);
    if (!number || !(*number > above) || *number > atMost) {
        throw UsageError(std::string(option) + " takes a number of " + std::string(what) +
                         " above " + text::formatShortest(above) + " and at most " +
                         text::formatShortest(atMost) + ", not \"" + value + "\"");
    }
    return *number;
}

// UsageError for a value of `option` that is none of `choices` (listed in the message).
inline UsageError unknownValue(std::string_view option, const std::string& value,
                               const std::vector<std::string>& choices) {
    std::string list;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        list += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i];
    }
    return UsageError(std::string(option) + " takes " + list + ", not \"" + value + "\"");
}

} // namespace orlune::tools
