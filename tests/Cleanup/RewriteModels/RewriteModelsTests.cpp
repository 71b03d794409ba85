#include "Cleanup/RewriteModels/RewriteLatencyBudget.hpp"
#include "Cleanup/RewriteModels/RewriteModel.hpp"
#include "Cleanup/RewriteModels/RewriteModelDiagnostics.hpp"
#include "Cleanup/RewriteModels/RewriteModelState.hpp"
#include "Cleanup/RewriteModels/RewriteTokenBudget.hpp"

#include <gtest/gtest.h>

#include <tuple>

namespace orlune {
namespace {

TEST(RewriteModel, CatalogueOrderAndDefault) {
    const auto& options = RewriteModel::options();
    ASSERT_EQ(options.size(), 5u);
    EXPECT_EQ(options.front().repoID, RewriteModel::primaryRepoID);
    EXPECT_EQ(options.front(), (RewriteModel::Option{"mlx-community/Qwen3-1.7B-4bit", "Qwen3 1.7B",
                                                     "Alibaba", "~1.1 GB", "Apache-2.0",
                                                     "Balanced · ~1.1 GB (default)", true}));
    EXPECT_EQ(options[4].repoID, "mlx-community/Llama-3.2-1B-Instruct-4bit");
    EXPECT_FALSE(options[2].usesNoThinkSuffix);
}

TEST(RewriteModel, UnknownIdsFallBackToTheDefault) {
    for (const std::string_view id : {"", "unknown/model", "MLX-COMMUNITY/QWEN3-0.6B-4BIT"}) {
        EXPECT_EQ(RewriteModel::option(id), RewriteModel::options().front());
        EXPECT_EQ(RewriteModel::displayNameFor(id), "Qwen3 1.7B · GGUF (4-bit)");
        EXPECT_EQ(RewriteModel::downloadHint(id),
                  "On-device AI cleanup that runs on this computer. "
                  "Alibaba · Apache-2.0, ~1.1 GB, downloaded once.");
    }
    EXPECT_EQ(RewriteModel::option("mlx-community/Phi-4-mini-instruct-4bit").name, "Phi-4 Mini");
    EXPECT_NE(RewriteModel::displayName, RewriteModel::displayNameFor(RewriteModel::primaryRepoID));
    EXPECT_EQ(RewriteModel::displayName, "Qwen3-1.7B · GGUF (4-bit)");
}

TEST(RewriteLatencyBudget, IsThreeSeconds) {
    EXPECT_EQ(RewriteLatencyBudget::aiRewrite, Duration::seconds(3));
}

class TokenBudget : public ::testing::TestWithParam<std::tuple<std::size_t, int, int, int>> {};

TEST_P(TokenBudget, Caps) {
    const auto [characters, base, ceiling, expected] = GetParam();
    EXPECT_EQ(RewriteTokenBudget::cap(characters, base, ceiling), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TokenBudget,
                         ::testing::Values(std::tuple{0, 1024, 4096, 1024},
                                           std::tuple{1500, 1024, 4096, 1128},
                                           std::tuple{3000, 1024, 4096, 2128},
                                           std::tuple{6000, 1024, 4096, 4096},
                                           std::tuple{0, 0, 4096, 130}, std::tuple{2, 0, 4096, 130},
                                           std::tuple{5, 0, 4096, 130}, std::tuple{6, 0, 4096, 132},
                                           std::tuple{100, 5000, 4096, 4096},
                                           std::tuple{std::size_t(-1), 0, 4096, 4096}));

class CacheErrors : public ::testing::TestWithParam<std::tuple<std::string, bool>> {};

TEST_P(CacheErrors, Classifies) {
    EXPECT_EQ(RewriteModelDiagnostics::isRecoverableCacheError(std::get<0>(GetParam())),
              std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CacheErrors,
    ::testing::Values(std::tuple{"The file couldn't be opened.", true},
                      std::tuple{"Weights MISSING for layer 3", true},
                      std::tuple{"Unexpected end of safetensors header", true},
                      std::tuple{"The Internet connection appears to be offline.", false},
                      std::tuple{"config.json not found on ghost server", false},
                      std::tuple{"Out of memory", false}, std::tuple{"", false}));

TEST(RewriteModelState, ComparesCaseAndPayload) {
    EXPECT_EQ(RewriteModelState::downloading(0.5), RewriteModelState::downloading(0.5));
    EXPECT_NE(RewriteModelState::downloading(std::nullopt), RewriteModelState::downloading(0.0));
    EXPECT_NE(RewriteModelState::failed("a"), RewriteModelState::failed("b"));
    EXPECT_EQ(RewriteModelState::idle().kind(), RewriteModelState::Kind::idle);
}

} // namespace
} // namespace orlune
