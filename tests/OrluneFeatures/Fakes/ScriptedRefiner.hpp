#pragma once

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Base/Duration.hpp"
#include "Core/Services/TextRefining.hpp"

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace orlune::testsupport {

// A refiner that answers with a function of the text (upper case by default, as if polished),
// optionally after a delay or with an error, and records its calls.
class ScriptedRefiner final : public TextRefining {
public:
    std::function<RefinedText(const std::string&)> answer = [](const std::string& text) {
        std::string upper = text;
        for (char& c : upper) {
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        }
        return RefinedText{upper, {"disfluency"}};
    };
    std::exception_ptr error;
    Duration delay{};

    std::vector<std::string> texts;
    std::vector<std::string> styles;

    using TextRefining::refine;
    Task<RefinedText> refine(std::string text, StylePreset style) override {
        texts.push_back(text);
        styles.push_back(style.id());
        return run(this, std::move(text));
    }

private:
    static Task<RefinedText> run(ScriptedRefiner* self, std::string text) {
        if (self->delay != Duration{}) {
            co_await sleepFor(self->delay);
        }
        if (self->error) {
            std::rethrow_exception(self->error);
        }
        co_return self->answer(text);
    }
};

} // namespace orlune::testsupport
