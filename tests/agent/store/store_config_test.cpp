/*
 * Checks the store configuration the agent builds: which product identities it accepts, the exact
 * addresses and keys it returns, and how a server address becomes an endpoint. The first three
 * tests are plain comparisons without a fixture. The last one takes the poster out of the account
 * configuration and runs it against a store double, which records what was really sent.
 */
#include "agent/store/store_config.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "agent/store/store_settings.h"
#include "tests/agent/agent_test_support.h"
#include "support/store_double.h"
#include "support/temp_machine.h"

namespace {

using namespace torva::nexory;

TEST(StoreConfigTest, ProductIdentities) {
    // The length limit is 64: that many characters pass and 65 are refused. Dot, underscore and
    // hyphen are accepted inside an identity, but a leading dot or hyphen is not.
    for (const std::string& good : std::vector<std::string>{"SonwickPro", "a", "9.x_y-z", std::string(64, 'p')})
        EXPECT_NO_THROW(nexoryServerConfig(good)) << good;
    for (const std::string& bad : std::vector<std::string>{std::string(65, 'p'), std::string("-synth"), std::string("syn th"), std::string(),
                                  std::string(".a"), std::string("a/b")}) {
        try {
            nexoryServerConfig(bad);
            // Reached only when nothing was thrown. An exception of another type passes the
            // handler below and fails the test as well.
            ADD_FAILURE() << "accepted " << bad;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Invalid product identity");
        }
    }
}

TEST(StoreConfigTest, TheAccountConfiguration) {
    const auto config = nexoryAccountConfig();
    EXPECT_EQ(config.name, "SonwickPro");
    EXPECT_EQ(config.issuer, "torva");
    ASSERT_EQ(config.keys.size(), 1u);
    EXPECT_EQ(config.keys[0], settings::accountStatementKeyPem);
    EXPECT_EQ(config.endpoint, "https://store.nexory.localtest/api/nexory/account");
    EXPECT_TRUE(config.connectivityCheckUrl.isEmpty());
    EXPECT_FALSE(static_cast<bool>(config.clock));
    EXPECT_EQ(config.maxTokenLength, 65536);
    EXPECT_EQ(accountKeys(), std::vector<std::string>{settings::legacyAccountKeyPem});
    EXPECT_EQ(accountRecordName(), "nexory-account-session-v1-71c3070af428db2e1326");
    EXPECT_EQ(std::string(supportTokenUrl()), "https://store.nexory.localtest/api/v2/nexory/support/token");
    EXPECT_EQ(std::string(usageTokenUrl()), "https://store.nexory.localtest/api/v2/nexory/usage/token");
    EXPECT_EQ(std::string(installationUrl()), "https://store.nexory.localtest/api/v2/nexory/installation");
    EXPECT_EQ(storeEndpoints().catalogue, "https://store.nexory.localtest/api/nexory/catalog");
}

TEST(StoreConfigTest, TheGenericServerEndpoint) {
    EXPECT_EQ(buildServerConfig("p", "shop.test//").endpoint, "https://shop.test/v1/forms");
    EXPECT_EQ(buildServerConfig("p", "http://shop.test").endpoint, "http://shop.test/v1/forms");
    EXPECT_EQ(buildServerConfig("p", "").endpoint, "https://nexory.localtest/v1/");
}

class AccountPosterTest : public testing_support::MachineTest {
protected:
    testing_support::StoreDouble store;
};

TEST_F(AccountPosterTest, SendsOnlyANonEmptyBodyToTheAccountEndpoint) {
    const auto config = nexoryAccountConfig();
    const juce::URL account(config.endpoint);
    // Another path, the right path with a query added, and the right address with an empty body:
    // each is answered locally with status 0.
    for (const auto& [url, body] : std::vector<std::pair<juce::URL, juce::String>>{
             {juce::URL("https://store.nexory.localtest/api/nexory/catalog"), "machine=m"},
             {juce::URL("https://store.nexory.localtest/api/nexory/account?x=1"), "machine=m"},
             {account, ""}}) {
        const auto response = config.poster(url, body);
        EXPECT_EQ(response.status, 0);
        EXPECT_TRUE(response.noAnswer);
        EXPECT_FALSE(response.timedOut);
    }
    EXPECT_TRUE(store.requests().empty());

    store.queue("/api/nexory/account", R"([{"status":401,"json":{"code":"X"}}])");
    // The store's 401 reaches the caller unchanged, unlike the local refusals above, which report
    // noAnswer.
    EXPECT_EQ(config.poster(account, "machine=m").status, 401);
    const auto requests = store.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].body, "machine=m");
}

}  // namespace
