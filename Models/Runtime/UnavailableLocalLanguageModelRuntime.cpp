#include "Models/Runtime/UnavailableLocalLanguageModelRuntime.hpp"

namespace orlune {
namespace {

Task<std::shared_ptr<LocalModelContainer>> refuse() {
    throw UnavailableRuntimeError(std::string(UnavailableLocalLanguageModelRuntime::reason));
    co_return nullptr;
}

} // namespace

LocalLanguageModelRuntime::Availability UnavailableLocalLanguageModelRuntime::availability() const {
    return Availability::unavailable(std::string(reason));
}

Task<std::shared_ptr<LocalModelContainer>>
UnavailableLocalLanguageModelRuntime::load(std::filesystem::path, LoadProgress) {
    return refuse();
}

Stream<std::string>
UnavailableLocalLanguageModelRuntime::generate(std::shared_ptr<LocalModelContainer>, std::string,
                                               LocalGenerationParameters) {
    auto [stream, continuation] = Stream<std::string>::make();
    continuation.finish(std::make_exception_ptr(UnavailableRuntimeError(std::string(reason))));
    return std::move(stream);
}

} // namespace orlune
