/*
 * Answers a rewrite request with one call to the system language model. generate passes the model
 * and its strings to the respond coroutine, which checks usability, opens a session, sizes the
 * token limit and awaits the answer.
 */
#include "Cleanup/SystemModel/SystemModelGenerator.hpp"

#include "Cleanup/Rewrite/PolishExecutionError.hpp"
#include "Cleanup/RewriteModels/RewriteTokenBudget.hpp"
#include "Cleanup/SystemModel/SystemModelRefiner.hpp"
#include "Core/Text/Graphemes.hpp"

namespace orlune {

namespace {

constexpr int kTokenFloor = 2048;
constexpr int kTokenCeiling = 4096;
constexpr double kTemperature = 0.5;

// The arguments are taken by value because the coroutine frame must own them across the
// suspension. rawFallback serves only to measure length; it is never returned in place of an
// answer.
Task<std::string> respond(std::shared_ptr<const SystemLanguageModel> model, std::string system,
                          std::string user, std::string rawFallback) {
    if (!model || !model->isUsable()) {
        throw PolishExecutionError::unavailable(
            std::string(SystemModelRefiner::unavailableMessage));
    }
    // Held in the coroutine frame, so the session lives until its answer has arrived.
    const std::unique_ptr<SystemLanguageModel::Session> session =
        model->makeSession(std::move(system));
    const SystemLanguageModel::GenerationOptions options{
        kTemperature, SystemModelGenerator::responseTokenLimit(text::graphemeCount(rawFallback))};
    co_return co_await session->respond(std::move(user), options);
}

} // namespace

SystemModelGenerator::SystemModelGenerator(std::shared_ptr<const SystemLanguageModel> model)
    : model_(std::move(model)) {}

Task<std::string> SystemModelGenerator::generate(std::string system, std::string user,
                                                 std::string rawFallback) {
    return respond(model_, std::move(system), std::move(user), std::move(rawFallback));
}

int SystemModelGenerator::responseTokenLimit(std::size_t characters) {
    return RewriteTokenBudget::cap(characters, kTokenFloor, kTokenCeiling);
}

} // namespace orlune
