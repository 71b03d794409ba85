#include "Core/Base/Uuid.hpp"
#include "Core/Credentials/InMemorySecureCredentialStore.hpp"
#include "Core/Credentials/SecretServiceCredentialStore.hpp"
#include "Core/Log/LogCapture.hpp"
#include "tests/Support/Credentials/TestKeyring.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orlune {
namespace {

using testsupport::keyringRequired;
using testsupport::useTestKeyring;

struct StoreKind {
    std::string name;
    // Nothing when the store cannot run here.
    std::function<std::unique_ptr<SecureCredentialStore>(const std::string& service)> make;
    bool needsKeyring;
};

class SecureCredentialStoreContract : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        if (GetParam().needsKeyring && !useTestKeyring()) {
            if (keyringRequired()) {
                FAIL() << "ORLUNE_TEST_DBUS_ADDRESS is not set: the keyring service is not up";
            }
            GTEST_SKIP() << "no private keyring (scripts/services/keyring.sh)";
        }
        store = GetParam().make(service);
    }
    void TearDown() override {
        if (store) {
            for (const auto& a : {account, other}) {
                store->write(std::nullopt, a);
            }
        }
    }

    // Unique names: the keyring is shared by test processes running at once.
    const std::string prefix = Uuid::random().uuidString();
    const std::string service = "dev.eriverizav.ori.credentials.test." + prefix;
    const std::string account = "https://api.example.com#" + prefix;
    const std::string other = "https://other.example.com#" + prefix;
    std::unique_ptr<SecureCredentialStore> store;
};

TEST_P(SecureCredentialStoreContract, ReadsWritesAndOverwrites) {
    EXPECT_EQ(store->read(account), std::nullopt);
    store->write("a", account);
    EXPECT_EQ(store->read(account), "a");
    store->write("sk-second", account);
    EXPECT_EQ(store->read(account), "sk-second");
    EXPECT_EQ(store->read(other), std::nullopt);
    const std::string unicode = "naïve \xF0\x9F\x94\x91 key";
    EXPECT_TRUE(store->writeVerified(unicode, other));
    EXPECT_EQ(store->read(other), unicode);
    EXPECT_EQ(store->read(account), "sk-second");
}

TEST_P(SecureCredentialStoreContract, EmptyOrAbsentValueRemoves) {
    store->write("a", account);
    EXPECT_TRUE(store->writeVerified("", account));
    EXPECT_EQ(store->read(account), std::nullopt);

    store->write("b", account);
    store->write(std::nullopt, account);
    EXPECT_EQ(store->read(account), std::nullopt);

    store->write("c", account);
    store->write("", account);
    EXPECT_EQ(store->read(account), std::nullopt);
}

TEST_P(SecureCredentialStoreContract, WriteVerifiedAnswersWhatTheStoreHolds) {
    // Removing what was never stored succeeds.
    EXPECT_TRUE(store->writeVerified(std::nullopt, account));
    EXPECT_TRUE(store->writeVerified("", account));
    EXPECT_TRUE(store->writeVerified("secret-1", account));
    EXPECT_EQ(store->read(account), "secret-1");
    EXPECT_TRUE(store->writeVerified("secret-2", account));
    EXPECT_EQ(store->read(account), "secret-2");
    EXPECT_TRUE(store->writeVerified(std::nullopt, account));
    EXPECT_EQ(store->read(account), std::nullopt);
}

TEST_P(SecureCredentialStoreContract, LookupTellsAStoredSecretFromNone) {
    using Status = SecureCredentialStore::Lookup::Status;
    EXPECT_EQ(store->lookup(account), (SecureCredentialStore::Lookup{Status::absent, {}}));
    ASSERT_TRUE(store->writeVerified("secret", account));
    EXPECT_EQ(store->lookup(account), (SecureCredentialStore::Lookup{Status::found, "secret"}));
    EXPECT_EQ(store->lookup(other).status, Status::absent);
}

TEST_P(SecureCredentialStoreContract, ConcurrentWritersLeaveOneWholeValue) {
    std::vector<std::string> values;
    for (int i = 0; i < 4; ++i) {
        values.push_back("value-" + std::to_string(i));
    }
    {
        std::vector<std::jthread> writers;
        for (const auto& v : values) {
            writers.emplace_back([&, v] {
                for (int i = 0; i < 5; ++i) {
                    store->write(v, account);
                }
            });
        }
    }
    const auto last = store->read(account);
    ASSERT_TRUE(last.has_value());
    EXPECT_NE(std::find(values.begin(), values.end(), *last), values.end());
}

INSTANTIATE_TEST_SUITE_P(
    Stores, SecureCredentialStoreContract,
    ::testing::Values(StoreKind{"InMemory",
                                [](const std::string&) -> std::unique_ptr<SecureCredentialStore> {
                                    return std::make_unique<InMemorySecureCredentialStore>();
                                },
                                false},
                      StoreKind{
                          "SecretService",
                          [](const std::string& service) -> std::unique_ptr<SecureCredentialStore> {
                              return std::make_unique<SecretServiceCredentialStore>(service);
                          },
                          true}),
    [](const ::testing::TestParamInfo<StoreKind>& param) { return param.param.name; });

class SecretServiceStore : public ::testing::Test {
protected:
    void SetUp() override {
        if (!useTestKeyring()) {
            if (keyringRequired()) {
                FAIL() << "ORLUNE_TEST_DBUS_ADDRESS is not set: the keyring service is not up";
            }
            GTEST_SKIP() << "no private keyring (scripts/services/keyring.sh)";
        }
    }
    const std::string prefix = Uuid::random().uuidString();
    const std::string account = "shared-account-" + prefix;
};

TEST_F(SecretServiceStore, ServicesNeverSeeEachOthersItems) {
    SecretServiceCredentialStore first("dev.eriverizav.ori.credentials.a." + prefix);
    SecretServiceCredentialStore second("dev.eriverizav.ori.credentials.b." + prefix);
    EXPECT_EQ(SecretServiceCredentialStore::unavailableReason(), std::nullopt);
    ASSERT_TRUE(first.writeVerified("first-secret", account));
    EXPECT_EQ(second.read(account), std::nullopt);
    ASSERT_TRUE(second.writeVerified("second-secret", account));
    EXPECT_EQ(first.read(account), "first-secret");
    EXPECT_TRUE(second.writeVerified(std::nullopt, account));
    EXPECT_EQ(first.read(account), "first-secret");
    EXPECT_TRUE(first.writeVerified(std::nullopt, account));
}

TEST_F(SecretServiceStore, NeverLogsASecret) {
    const LogCapture capture;
    SecretServiceCredentialStore store("dev.eriverizav.ori.credentials.log." + prefix);
    ASSERT_TRUE(store.writeVerified("sk-do-not-log", account));
    EXPECT_EQ(store.read(account), "sk-do-not-log");
    EXPECT_TRUE(store.writeVerified(std::nullopt, account));
    for (const auto& record : capture.records()) {
        EXPECT_EQ(record.message.find("sk-do-not-log"), std::string::npos) << record.message;
    }
}

// Without any Secret Service there is no fallback: reads are absent (a look-up says the store is
// unavailable), writes answer false, and the log says so without the value. Runs in a child
// process so that libsecret meets a bus address that leads nowhere.
TEST(SecretServiceStoreWithoutService, RefusesWithoutAClearTextFallback) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orlune-test-bus", 1);
            setenv("HOME", "/nonexistent", 1);
            const LogCapture capture;
            SecretServiceCredentialStore store;
            bool ok = SecretServiceCredentialStore::unavailableReason().has_value();
            ok = ok && !store.writeVerified("sk-not-stored", "account");
            store.write("sk-not-stored", "account");
            ok = ok && store.read("account") == std::nullopt;
            // Not "nothing stored": a caller can tell that it should ask again later.
            const SecureCredentialStore::Lookup found = store.lookup("account");
            ok = ok && found.status == SecureCredentialStore::Lookup::Status::unavailable;
            // ...and why, in the keyring's words.
            ok = ok && !found.reason.empty() && !found.value;
            ok = ok && !store.writeVerified(std::nullopt, "account");
            std::size_t unavailable = 0;
            for (const auto& r : capture.records("permissions")) {
                ok = ok && r.message.find("sk-not-stored") == std::string::npos;
                unavailable += r.message.starts_with("Secret Service unavailable") ? 1 : 0;
            }
            ok = ok && unavailable == 1 &&
                 capture.contains("permissions", "Secret Service refused the credential write");
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace orlune
