#include "Cleanup/Providers/AzureCredentialFileImporter.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orlune {
namespace {

constexpr const char* kFallback = "2025-04-01-preview";

struct ImportCase {
    const char* label;
    std::string file;
    // Nothing: no result.
    std::optional<AzureOpenAIConfig> expected;
};

std::ostream& operator<<(std::ostream& os, const ImportCase& c) {
    return os << c.label;
}

class Import : public testing::TestWithParam<ImportCase> {};

TEST_P(Import, ReadsTheDeploymentOrNothing) {
    EXPECT_EQ(AzureCredentialFileImporter::parse(GetParam().file, kFallback), GetParam().expected);
}

AzureOpenAIConfig config(const char* endpoint, const char* key, const char* deployment,
                         const char* version = kFallback) {
    return AzureOpenAIConfig(endpoint, key, deployment, version);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Import,
    testing::Values(
        ImportCase{"exportLineAndAlternateNames",
                   "export AZURE_OPENAI_ENDPOINT=https://r.openai.azure.com\n"
                   "AZURE_OPENAI_KEY=k1\nAZURE_OPENAI_CHAT_DEPLOYMENT=chat\n",
                   config("https://r.openai.azure.com", "k1", "chat")},
        ImportCase{"firstKeyNameWins",
                   "AZURE_OPENAI_ENDPOINT=e\nAZURE_OPENAI_KEY=second\nAZURE_OPENAI_API_KEY=first\n"
                   "AZURE_OPENAI_DEPLOYMENT=d\nAZURE_OPENAI_API_VERSION=2024-06-01\n",
                   config("e", "first", "d", "2024-06-01")},
        ImportCase{"emptyFirstKeyFallsBack",
                   "AZURE_OPENAI_ENDPOINT=e\nAZURE_OPENAI_API_KEY=\nAZURE_OPENAI_KEY=second\n"
                   "AZURE_OPENAI_DEPLOYMENT=d\n",
                   config("e", "second", "d")},
        ImportCase{"versionPreference",
                   "AZURE_OPENAI_ENDPOINT=e\nAZURE_OPENAI_KEY=k\nAZURE_OPENAI_DEPLOYMENT=d\n"
                   "AZURE_OPENAI_API_VERSION=b\nAZURE_OPENAI_VERSION=a\n",
                   config("e", "k", "d", "a")},
        ImportCase{"quotesAndSpaces",
                   "AZURE_OPENAI_ENDPOINT = \"https://r.example\"\n\tAZURE_OPENAI_KEY='k=1'  \n"
                   "AZURE_OPENAI_DEPLOYMENT = d#1\n",
                   config("https://r.example", "k=1", "d#1")},
        ImportCase{"commentsAndJunkLines",
                   "# AZURE_OPENAI_ENDPOINT=commented\n\nnot an assignment\n=orphan\n"
                   "AZURE_OPENAI_ENDPOINT=e\nAZURE_OPENAI_KEY=k\nAZURE_OPENAI_DEPLOYMENT=d\n",
                   config("e", "k", "d")},
        ImportCase{"windowsLineEndings",
                   "AZURE_OPENAI_ENDPOINT=e\r\nAZURE_OPENAI_KEY=k\r\nAZURE_OPENAI_DEPLOYMENT=d\r\n",
                   config("e", "k", "d")},
        ImportCase{"aLoneCarriageReturnStartsNoLine",
                   "JUNK=1\rAZURE_OPENAI_ENDPOINT=smuggled\nAZURE_OPENAI_ENDPOINT=e\n"
                   "AZURE_OPENAI_KEY=k\nAZURE_OPENAI_DEPLOYMENT=d\n",
                   config("e", "k", "d")},
        ImportCase{"laterLineWins",
                   "AZURE_OPENAI_ENDPOINT=old\nAZURE_OPENAI_KEY=k\nAZURE_OPENAI_DEPLOYMENT=d\n"
                   "AZURE_OPENAI_ENDPOINT=new\n",
                   config("new", "k", "d")},
        ImportCase{
            "upperCasePrefixIsPartOfTheName",
            "EXPORT AZURE_OPENAI_ENDPOINT=e\nAZURE_OPENAI_KEY=k\nAZURE_OPENAI_DEPLOYMENT=d\n",
            std::nullopt},
        ImportCase{"prefixWithoutSpace",
                   "exportAZURE_OPENAI_ENDPOINT=e\nAZURE_OPENAI_KEY=k\nAZURE_OPENAI_DEPLOYMENT=d\n",
                   std::nullopt},
        ImportCase{"namesKeepTheirCase",
                   "azure_openai_endpoint=e\nAZURE_OPENAI_KEY=k\nAZURE_OPENAI_DEPLOYMENT=d\n",
                   std::nullopt},
        ImportCase{"noDeployment", "AZURE_OPENAI_ENDPOINT=e\nAZURE_OPENAI_KEY=k\n", std::nullopt},
        ImportCase{"emptyEndpoint",
                   "AZURE_OPENAI_ENDPOINT=\"\"\nAZURE_OPENAI_KEY=k\nAZURE_OPENAI_DEPLOYMENT=d\n",
                   std::nullopt},
        ImportCase{"notAnEnvironmentFile", "{\"endpoint\": \"e\"}", std::nullopt}));

// A line for a value the import reads that is not plainly one value refuses the whole file, by
// its number: nothing of it is taken halfway. Lines of other names may hold what they like.
TEST(AzureCredentialFileImporter, RefusesALineThatIsNotPlainlyOneValueAndNamesIt) {
    using Problem = AzureCredentialFileImporter::Problem;
    const std::string breaks = "has a line break or control character inside it";
    const std::string quote = "has a quote without its match";
    const std::string comment = "has an inline comment";
    const std::string rest = "AZURE_OPENAI_ENDPOINT=https://r.example\nAZURE_OPENAI_KEY=k\n";
    struct Case {
        const char* label;
        std::string file;
        std::optional<Problem> problem;
    };
    const std::vector<Case> cases{
        {"a header after a lone CR", "AZURE_OPENAI_API_KEY=abc\rX-Injected: yes\n" + rest,
         Problem{1, breaks}},
        {"a form feed", rest + "AZURE_OPENAI_DEPLOYMENT=d\fAZURE_OPENAI_KEY=other\n",
         Problem{3, breaks}},
        {"a line separator", rest + "AZURE_OPENAI_DEPLOYMENT=d\u2028x\n", Problem{3, breaks}},
        {"a next line", "# notes\n" + rest + "AZURE_OPENAI_DEPLOYMENT=d\u0085x\n",
         Problem{4, breaks}},
        {"a NUL", rest + std::string("AZURE_OPENAI_DEPLOYMENT=d\0x\n", 28), Problem{3, breaks}},
        {"an opening quote alone", "AZURE_OPENAI_ENDPOINT=\"https://r.example\n",
         Problem{1, quote}},
        {"a closing quote alone", rest + "AZURE_OPENAI_DEPLOYMENT=d'\n", Problem{3, quote}},
        {"one quote", rest + "export AZURE_OPENAI_CHAT_DEPLOYMENT='\n", Problem{3, quote}},
        {"an inline comment", rest + "AZURE_OPENAI_DEPLOYMENT=chat # the large one\n",
         Problem{3, comment}},
        {"a comment after quotes", "AZURE_OPENAI_KEY=\"k\"\t# old\n", Problem{1, comment}},
        {"the first of two", "AZURE_OPENAI_VERSION=v #1\nAZURE_OPENAI_KEY='k\n",
         Problem{1, comment}},
        {"plain values", rest + "AZURE_OPENAI_DEPLOYMENT=d#1\r\n", std::nullopt},
        {"a comment inside quotes", rest + "AZURE_OPENAI_DEPLOYMENT=\"a # b\"\n", std::nullopt},
        {"other names", "OTHER=x # y\nNOTE='\nJUNK=\rz\n" + rest + "AZURE_OPENAI_DEPLOYMENT=d\n",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(AzureCredentialFileImporter::problem(c.file), c.problem);
        if (c.problem) {
            EXPECT_EQ(AzureCredentialFileImporter::parse(c.file, kFallback), std::nullopt);
        }
    }
}

TEST(AzureCredentialFileImporter, ReadsADictionaryAsItIs) {
    const AzureCredentialFileImporter::Environment environment{
        {"AZURE_OPENAI_ENDPOINT", " https://r.example "},
        {"AZURE_OPENAI_API_KEY", "   "},
        {"AZURE_OPENAI_KEY", "second"},
        {"AZURE_OPENAI_DEPLOYMENT", "d"}};
    // A value of blanks counts as present and ends up empty after trimming.
    const auto imported = AzureCredentialFileImporter::parse(environment, kFallback);
    ASSERT_TRUE(imported.has_value());
    EXPECT_EQ(imported->resourceEndpoint, "https://r.example");
    EXPECT_EQ(imported->apiKey, "");
    EXPECT_FALSE(imported->isConfigured());
    EXPECT_EQ(imported->apiVersion, kFallback);
}

} // namespace
} // namespace orlune
