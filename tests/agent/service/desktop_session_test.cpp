// The agent as the desktop application meets it: the real agent under the
// service manager, the store double, and a maker-signed "TorvaNexory.exe"
// run by an interactive user that sends its requests through agentRequest.
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "platform/security/access_lists.h"
#include "platform/security/security_standin.h"
#include "tests/agent/service/agent_service_fixture.h"
#include "common/grants/grant.h"
#include "platform/files/files.h"
#include "platform/security/accounts.h"
#include "support/as_account.h"
#include "support/store_double.h"
#include "support/temp_machine.h"
#include "support/test_pki.h"

namespace {

namespace fs = std::filesystem;
namespace grant = torva::nexory::updates::grant;
using agent_testing::AgentMachineTest;

// The test client: a maker-signed "TorvaNexory.exe" in a folder of its own,
// which the agent takes for the desktop application.
constexpr const char* testClientProgram = "C:\\Program Files\\TORVA\\Nexory Test Client\\TorvaNexory.exe";
constexpr const char* authorizedFolder = "C:\\Program Files\\TORVA\\Nexory\\Updates\\authorized";
constexpr const char* cataloguePath = "/api/nexory/catalog";
// The installation of the sample catalogue's first product, "aurelia-verb".
constexpr const char* sampleBuild = "aurelia-verb-2.1.0-b412";
constexpr const char* sampleVst3Digest = "4430ea41deec80b9b349c2fbd6843eaadc853ff151df8e708f66f5647e5c4c36";

std::int64_t now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// The sample catalogue's first product followed by generated ones, 45 in all.
std::string catalogueOf45() {
    const fs::path sample = testing_support::sourceDir() / "tests" / "servers" / "store" / "catalogue" / "sample-catalogue.json";
    juce::var document = juce::JSON::parse(juce::File(sample.string()));
    juce::Array<juce::var> products;
    products.add(document["products"][0]);
    for (int i = 1; i < 45; ++i) {
        auto* product = new juce::DynamicObject();
        product->setProperty("productId", "product-" + juce::String(i));
        product->setProperty("name", "Product " + juce::String(i));
        product->setProperty("stage", "launched");
        product->setProperty("deploymentState", "available");
        product->setProperty("latestVersion", "1." + juce::String(i));
        product->setProperty("pagePath", "/products/product-" + juce::String(i));
        products.add(juce::var(product));
    }
    document.getDynamicObject()->setProperty("products", products);
    return juce::JSON::toString(document, true).toStdString();
}

std::string installGrant(const std::string& archive) {
    return std::string("HNGRANT1\nkind=install\nname=install-vst3-Aurelia Verb.vst3\nproduct=aurelia-verb\n") +
           "build=" + sampleBuild + "\nversion=2.1.0\nformat=vst3\nbinary=" + std::string(64, 'b') +
           "\narchive=" + archive + "\nissued=1\n";
}

class DesktopSessionTest : public AgentMachineTest {
protected:
    void SetUp() override {
        AgentMachineTest::SetUp();
        testing_support::trustTestRoots();
        ASSERT_TRUE(platform::addInteractiveUser("alice"));
        store.addAccount(account);
        store.setCatalogue(catalogueOf45());
        install(testing_support::buildDir() / "test-programs" / "nexory_test_client", testClientProgram);
        ASSERT_TRUE(testing_support::signWithTestSigner(machine.host(testClientProgram), "maker-signer"));
        service = runAgent();
        makeAuthorizedFolder();
    }

    // The folder as repair lays it: the agent's account may cross it and add
    // files, not list it.
    void makeAuthorizedFolder() {
        ASSERT_EQ(platform::createFolders(authorizedFolder), platform::winerr::success);
        if (!platform::accountsUseRealUids()) return;
        ASSERT_EQ(platform::applyAccessPreset(authorizedFolder, platform::grantsFolderPreset(platform::serviceAccountSid(
                                                                    agent_testing::agentService))),
                  platform::winerr::success);
    }

    // Runs the desktop client as the interactive user alice with these
    // requests; one answer object per request. As root the program runs under
    // alice's own uid; otherwise it declares her account. Passwords go in as
    // the lines of its standard input.
    std::vector<juce::var> desktop(const std::vector<std::string>& requests, const std::string& passwords = {}) {
        const std::string output = testing_support::runProgramAs("alice", machine.host(testClientProgram).string(),
                                                                 requests, std::chrono::seconds(60), passwords);
        std::vector<juce::var> answers;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) answers.push_back(juce::JSON::parse(juce::String::fromUTF8(line.c_str())));
        EXPECT_EQ(answers.size(), countRequests(requests)) << output;
        answers.resize(countRequests(requests));
        return answers;
    }

    juce::var desktop1(const std::vector<std::string>& request, const std::string& passwords = {}) {
        return desktop(request, passwords).at(0);
    }

    static std::size_t countRequests(const std::vector<std::string>& args) {
        std::size_t n = 0;
        for (const auto& a : args)
            n += a == "status" || a == "login" || a == "logout" || a == "catalog" || a == "support-token" || a == "grant";
        return n;
    }

    void restartAgent() {
        ASSERT_TRUE(platform::controlService(service, platform::svc::controlStop));
        ASSERT_EQ(waitForState(service, platform::svc::stopped).currentState, platform::svc::stopped);
        ASSERT_EQ(startAgain(service), platform::winerr::success);
        ASSERT_EQ(waitForState(service, platform::svc::running).currentState, platform::svc::running);
        waitForPipe();
    }

    std::size_t catalogueRequests() const {
        std::size_t n = 0;
        for (const auto& r : store.requests()) n += r.path == cataloguePath;
        return n;
    }

    std::vector<fs::path> grantFiles() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(machine.host(authorizedFolder))) files.push_back(entry.path());
        return files;
    }

    // Every agent log the agent wrote on this machine, its rotation included.
    std::string agentLogs() const {
        std::string text;
        for (const auto& entry : fs::recursive_directory_iterator(machine.root()))
            if (entry.is_regular_file() && entry.path().filename().string().starts_with("agent.log"))
                text += testing_support::readHostFile(entry.path());
        return text;
    }

    static juce::var json(const juce::var& answer, const char* member) {
        return juce::JSON::parse(answer[member].toString());
    }

    testing_support::StoreDouble store;
    testing_support::StoreAccount account;
    platform::ServiceHandle service;
};

TEST_F(DesktopSessionTest, SignInCatalogueTokensGrantsAndSignOut) {
    EXPECT_EQ(static_cast<int>(desktop1({"status"})["status"]), 1);  // needsLogin
    const std::int64_t before = now();
    const auto signIn = desktop({"login", account.email, "login", account.email}, "not the password\n" + account.password + "\n");
    EXPECT_EQ(signIn[0]["code"].toString(), "ACCOUNT_BAD_CREDENTIALS");
    EXPECT_FALSE(static_cast<bool>(signIn[0]["affirmative"]));
    ASSERT_EQ(static_cast<int>(signIn[1]["status"]), 0) << signIn[1]["code"].toString() << agentLogs();
    EXPECT_TRUE(static_cast<bool>(signIn[1]["affirmative"]));
    EXPECT_EQ(signIn[1]["account"].toString().toStdString(), account.email);
    EXPECT_NEAR(static_cast<double>(static_cast<juce::int64>(signIn[1]["validUntil"])),
                static_cast<double>(before + account.lifetime), 15.0);

    // Three answer pages from one reading of the store (its pages of 25 and 20).
    const auto pages = desktop({"catalog", "0", "fr", "catalog", "20", "fr", "catalog", "40", "fr"});
    const struct {
        int count;
        int next;
        const char* first;
    } expected[] = {{20, 20, "aurelia-verb"}, {20, 40, "product-20"}, {5, -1, "product-40"}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(static_cast<int>(pages[i]["status"]), 0) << pages[i]["code"].toString();
        const juce::var code = json(pages[i], "code");
        ASSERT_EQ(code["products"].size(), expected[i].count);
        EXPECT_EQ(code["products"][0].toString(), expected[i].first);
        EXPECT_EQ(static_cast<int>(code["next"]), expected[i].next);
        const juce::var facts = json(pages[i], "payload");
        EXPECT_TRUE(static_cast<bool>(facts["available"]));
        EXPECT_EQ(facts["displayName"].toString(), "Camille");
        EXPECT_EQ(facts["products"].size(), expected[i].count);
        EXPECT_EQ(facts.hasProperty("appearance"), i == 0);
    }
    EXPECT_EQ(catalogueRequests(), 2u);

    const juce::var support = desktop1({"support-token"});
    ASSERT_EQ(static_cast<int>(support["status"]), 0) << support["code"].toString();
    EXPECT_TRUE(static_cast<bool>(support["affirmative"]));
    const std::string supportToken = support["payload"].toString().toStdString();
    EXPECT_FALSE(supportToken.empty());
    EXPECT_NEAR(static_cast<double>(static_cast<juce::int64>(support["validUntil"])), static_cast<double>(now() + 600), 15.0);

    // A grant for another archive than the catalogue's is refused and writes nothing.
    const auto grants = desktop({"grant", installGrant(std::string(64, 'c')), "grant", installGrant(sampleVst3Digest)});
    EXPECT_EQ(static_cast<int>(grants[0]["status"]), 14);  // denied
    EXPECT_EQ(grants[0]["code"].toString(), "GRANT_REFUSED");
    ASSERT_EQ(static_cast<int>(grants[1]["status"]), 0) << grants[1]["code"].toString();
    const auto files = grantFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".grant");
    const auto written = grant::parseGrant(testing_support::readHostFile(files[0]));
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->isWellFormed());
    EXPECT_EQ(written->name, "install-vst3-Aurelia Verb.vst3");
    EXPECT_EQ(written->build, sampleBuild);
    EXPECT_EQ(written->archive, sampleVst3Digest);
    EXPECT_TRUE(grant::issuedInWindow(written->issued, now()));

    // Signed out, the account, its catalogue and its grants are gone.
    const auto out = desktop({"logout", "status", "catalog", "20", "fr", "grant", installGrant(sampleVst3Digest)});
    EXPECT_EQ(static_cast<int>(out[0]["status"]), 1);
    EXPECT_EQ(out[0]["code"].toString(), "LOGGED_OUT");
    EXPECT_EQ(static_cast<int>(out[1]["status"]), 1);
    EXPECT_FALSE(static_cast<bool>(out[1]["affirmative"]));
    EXPECT_EQ(static_cast<int>(out[2]["status"]), 1);
    EXPECT_EQ(out[3]["code"].toString(), "GRANT_REFUSED");
    EXPECT_EQ(catalogueRequests(), 2u);

    const std::string log = agentLogs();
    // The catalogue pages went through the agent's HTTPS client, which logs each call.
    EXPECT_NE(log.find("https role=agent status=ok authorized=0 API_NEXORY_CATALOG_HTTP_200"), std::string::npos) << log;
    for (const std::string& secret : {account.password, std::string("not the password"), account.token, supportToken})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    EXPECT_EQ(log.find("eyJ"), std::string::npos);  // no statement
}

TEST_F(DesktopSessionTest, TheSignInOutlivesARestartUntilTheStoreEndsTheSession) {
    ASSERT_TRUE(static_cast<bool>(desktop1({"login", account.email}, account.password + "\n")["affirmative"]));
    restartAgent();
    const auto after = desktop({"status", "catalog", "0"});
    EXPECT_TRUE(static_cast<bool>(after[0]["affirmative"]));
    EXPECT_EQ(after[0]["account"].toString().toStdString(), account.email);
    EXPECT_EQ(json(after[1], "code")["products"].size(), 20);
    // The catalogue reads with the account's own token.
    const auto requests = store.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_NE(requests.back().body.find("token=" + account.token + "&"), std::string::npos);

    // The store refuses the token: the agent signs the account out for good.
    store.setCatalogue(R"({"products": [], "fault": "session-ended"})");
    const auto ended = desktop({"catalog", "0", "status"});
    EXPECT_EQ(static_cast<int>(ended[0]["status"]), 1);
    EXPECT_EQ(ended[0]["code"].toString(), "ACCOUNT_SESSION_ENDED");
    EXPECT_FALSE(static_cast<bool>(ended[1]["affirmative"]));
    restartAgent();
    EXPECT_EQ(static_cast<int>(desktop1({"status"})["status"]), 1);
}

// 45000 nested arrays, 90 KB, well inside the answer limit: a failed page,
// not a stack overflow, and the agent goes on answering.
TEST_F(DesktopSessionTest, ADeepCatalogueAnswerFailsThePageAndTheAgentAnswersOn) {
    ASSERT_TRUE(static_cast<bool>(desktop1({"login", account.email}, account.password + "\n")["affirmative"]));
    const std::string deep = R"({"presentationVersion": 1, "products": )" + std::string(45000, '[') +
                             std::string(45000, ']') + "}";
    store.queue(cataloguePath, R"([{"status": 200, "headers": {"Content-Type": "application/json"}, "body": )" +
                                   testing_support::jsonString(deep) + "}]");
    const auto answers = desktop({"catalog", "0", "status", "catalog", "0"});
    ASSERT_EQ(static_cast<int>(answers[0]["status"]), 0) << answers[0]["code"].toString() << agentLogs();
    EXPECT_FALSE(static_cast<bool>(json(answers[0], "payload")["available"]));
    EXPECT_EQ(json(answers[0], "code")["products"].size(), 0);
    EXPECT_TRUE(static_cast<bool>(answers[1]["affirmative"]));
    EXPECT_EQ(json(answers[2], "code")["products"].size(), 20);
    EXPECT_EQ(catalogueRequests(), 3u);  // the deep page, then the two pages of the catalogue
}

// The store takes its time over the catalogue: the account's other requests
// are answered meanwhile, and the catalogue answer comes when the store's does.
TEST_F(DesktopSessionTest, ASlowCatalogueAnswerDoesNotHoldTheOtherRequests) {
    ASSERT_TRUE(static_cast<bool>(desktop1({"login", account.email}, account.password + "\n")["affirmative"]));
    store.queue(cataloguePath, R"([{"status": 200, "delay_ms": 4000, "headers": {"Content-Type": "application/json"},)"
                               R"( "body": "{\"products\": [{\"productId\": \"late-product\"}]}"}])");
    auto catalogue = std::async(std::launch::async, [this] { return desktop1({"catalog", "0"}); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (catalogueRequests() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(catalogueRequests(), 1u);

    const auto start = std::chrono::steady_clock::now();
    const juce::var status = desktop1({"status"});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(static_cast<bool>(status["affirmative"]));
    EXPECT_LT(took, std::chrono::milliseconds(2500));
    EXPECT_EQ(catalogue.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    const juce::var page = catalogue.get();
    ASSERT_EQ(static_cast<int>(page["status"]), 0) << page["code"].toString();
    EXPECT_EQ(json(page, "code")["products"][0].toString(), "late-product");
}

}  // namespace
