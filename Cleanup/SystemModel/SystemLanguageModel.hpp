#pragma once

#include "Core/Async/Task.hpp"

#include <memory>
#include <string>

namespace orlune {

// The operating system's own language model: its availability, and sessions that answer a
// prompt under fixed instructions. Implementations may be used from any thread.
class SystemLanguageModel {
public:
    // Whether the model can be used now; `reason` says why not.
    struct Availability {
        bool available = false;
        std::string reason;

        static Availability ready() { return {true, {}}; }
        static Availability unavailable(std::string why) { return {false, std::move(why)}; }
        bool operator==(const Availability&) const = default;
    };

    // Sampling is left to the model's default.
    struct GenerationOptions {
        double temperature = 0;
        int maximumResponseTokens = 0;
        bool operator==(const GenerationOptions&) const = default;
    };

    // The descriptions that guide the two fields of a structured answer.
    struct CleanedTextGuide {
        std::string textDescription;
        std::string changedFromInputDescription;
    };

    // A structured answer: the text and whether the model changed it.
    struct CleanedText {
        std::string text;
        bool changedFromInput = false;
        bool operator==(const CleanedText&) const = default;
    };

    // One conversation under fixed instructions, without tools.
    class Session {
    public:
        virtual ~Session() = default;
        // A free-text answer. Throws the model's error (with its description); Cancelled when
        // the caller is cancelled.
        virtual Task<std::string> respond(std::string prompt, GenerationOptions options) = 0;
        // A structured answer, the schema (fields "text" and "changedFromInput" with the
        // guide's descriptions) included in the prompt. Throws as respond.
        virtual Task<CleanedText> respondCleaned(std::string prompt, CleanedTextGuide guide,
                                                 GenerationOptions options) = 0;
    };

    virtual ~SystemLanguageModel() = default;

    // Thread-safe and cheap; asked before every use.
    virtual Availability availability() const = 0;
    // Whether the model supports the user's current locale. Ask only when available.
    virtual bool supportsCurrentLocale() const = 0;
    // A fresh session; no history carries over from other sessions.
    virtual std::unique_ptr<Session> makeSession(std::string instructions) const = 0;

    // Available and supporting the current locale (the locale is asked only when available).
    bool isUsable() const { return availability().available && supportsCurrentLocale(); }
};

} // namespace orlune
