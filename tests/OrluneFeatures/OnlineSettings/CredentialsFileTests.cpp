#include "OrluneFeatures/OnlineSettings/CredentialsFile.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

namespace orlune {
namespace {

using testsupport::TempDirectory;

std::filesystem::path writeFile(const TempDirectory& folder, const char* name,
                                const std::string& contents) {
    const auto path = folder.path() / name;
    std::ofstream(path, std::ios::binary) << contents;
    return path;
}

TEST(CredentialsFile, ReadsAUTF8FileUpToTheLimitAndNothingElse) {
    const TempDirectory folder;
    const std::string text = "AZURE_OPENAI_ENDPOINT=https://r.openai.azure.com # naïve\n";
    EXPECT_EQ(CredentialsFile::read(writeFile(folder, "ok.env", text)), text);
    const std::string full(CredentialsFile::maximumBytes, 'a');
    EXPECT_EQ(CredentialsFile::read(writeFile(folder, "full.env", full)), full);
    EXPECT_EQ(CredentialsFile::read(writeFile(folder, "big.env", full + "a")), std::nullopt);
    EXPECT_EQ(CredentialsFile::read(writeFile(folder, "latin1.env", "caf\xE9\n")), std::nullopt);
    EXPECT_EQ(CredentialsFile::read(folder.path()), std::nullopt);
    EXPECT_EQ(CredentialsFile::read(folder.path() / "missing.env"), std::nullopt);
    const auto fifo = folder.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(CredentialsFile::read(fifo), std::nullopt);
}

} // namespace
} // namespace orlune
