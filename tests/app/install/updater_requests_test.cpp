// The hand-over to the updater service: grants, request files, the answers
// file, and whole placements through the real updater service of an
// installed system (the test writes the grants the agent would write).
#include "app/install/updater_requests.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "app/core/program_log.h"
#include "app/install/plugin_placement.h"
#include "app/install/updater_service.h"
#include "app/look/text_lookup.h"
#include "common/base/sha256_hex.h"
#include "common/grants/pending_names.h"
#include "common/plugin_engine/plugin_engine.h"
#include "common/tvrc/tvrc_types.h"
#include "platform/base/win_path.h"
#include "platform/security/security_standin.h"
#include "support/account_worker.h"
#include "support/as_account.h"
#include "support/full_folder.h"
#include "support/pe_image_writer.h"
#include "tests/updater/installation_fixture.h"

namespace {

using namespace torva::nexory;
using namespace install_testing;
namespace grant = updates::grant;

const std::string pendingFolder = install_testing::updatesFolder + "\\pending";
const std::string authorizedFolder = install_testing::updatesFolder + "\\authorized";

TEST(UpdaterRequests, GrantRepliesAndTheInstallGrant) {
    const struct {
        ReplyStatus status;
        const char* code;
        GrantAnswer answer;
    } rows[] = {
        {ReplyStatus::ok, "", GrantAnswer::granted},
        {ReplyStatus::denied, "GRANT_REFUSED", GrantAnswer::refused},
        {ReplyStatus::denied, "NEXORY_NOT_RECOGNISED", GrantAnswer::denied},
        {ReplyStatus::storageError, "GRANT_NOT_READY", GrantAnswer::notReady},
        {ReplyStatus::storageError, "DISK", GrantAnswer::failed},
        {ReplyStatus::agentMissing, "GRANT_NOT_READY", GrantAnswer::failed},
    };
    for (const auto& row : rows)
        EXPECT_EQ(grantAnswerOf(static_cast<int>(row.status), row.code), row.answer) << row.code;

    GrantFacts facts{"Sonwick", "b2", "2.0.0", {{"clap", std::string(64, 'a')}}, true};
    const updates::PluginBinary binary{"Sonwick.vst3", {1, 2, 3}};
    const std::string attempt = "0123456789abcdef0123456789abcdef";
    grant::Grant g = installGrantOf(binary, "vst3", facts, attempt);
    g.issued = 1;
    // Without the archive's digest an older build is never asked for.
    EXPECT_EQ(grantText(g), "HNGRANT1\nkind=install\nname=install-vst3-" + attempt +
                                "_Sonwick.vst3\nproduct=Sonwick\nbuild=b2\n"
                                "version=2.0.0\nformat=vst3\nbinary=" + sha256Hex(binary.bytes) +
                                "\narchive=\nissued=1\n");
    EXPECT_TRUE(g.isWellFormed());
    EXPECT_TRUE(installGrantOf(binary, "clap", facts, attempt).older);
    grant::Grant legacy;
    legacy.kind = grant::Kind::legacy;
    legacy.name = "legacy-purge.req";
    legacy.issued = 1;
    EXPECT_EQ(grantText(legacy), "HNGRANT1\nkind=legacy\nname=legacy-purge.req\nissued=1\n");
}

class ServiceRoad : public InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        updaterSeams().programFolder = installFolder;
        grantAgent() = [this](std::vector<std::uint8_t> payload) {
            asked.emplace_back(payload.begin(), payload.end());
            // Playing the agent: the grant asked for is written, as asked.
            if (grantsWritten)
                if (auto g = grant::parseGrant(asked.back())) writeGrant(*g);
            Reply reply;
            reply.status = replies.empty() ? ReplyStatus::agentMissing : replies.front().first;
            reply.code = replies.empty() ? "" : replies.front().second;
            if (!replies.empty()) replies.erase(replies.begin());
            return reply;
        };
    }
    void TearDown() override {
        grantAgent() = nullptr;
        updaterSeams() = UpdaterSeams{};
        InstallationTest::TearDown();
    }

    void answersFile(const std::string& text) {
        ASSERT_EQ(platform::writeFileReplacing(install_testing::updatesFolder + "\\last-result.txt", text), 0u);
    }

    std::vector<std::uint8_t> plugin(const std::string& product, const std::string& version) {
        const auto file = machine.root() / ("fixture-" + std::to_string(fixtures_++) + ".bin");
        const auto image = ts::pluginImage(product, version, "b1", "VST3");
        ts::writeHostFile(file, std::string(image.begin(), image.end()));
        EXPECT_TRUE(ts::signWithTestSigner(file, "maker-signer"));
        const std::string text = ts::readHostFile(file);
        return {text.begin(), text.end()};
    }

    void writeGrant(grant::Grant g) {
        g.issued = static_cast<std::int64_t>(std::time(nullptr));
        const std::string stem = grant::grantFileStem(0x01dc000000000000ull + grants_, 4242, grants_);
        ++grants_;
        ASSERT_EQ(platform::writeFileReplacing(authorizedFolder + "\\" + stem + std::string(grant::grantSuffix), g.text()),
                  0u);
    }

    // The agent's replies in turn, then "no agent"; the texts it was asked.
    std::vector<std::pair<ReplyStatus, std::string>> replies;
    bool grantsWritten = false;
    std::vector<std::string> asked;

private:
    int fixtures_ = 0;
    std::uint32_t grants_ = 0;
};

TEST_F(ServiceRoad, AnswersAreReadOnlyFromARewrittenFile) {
    answersFile("install-vst3x other\r\ninstall-vst3 \n\ninstall-vst3 installed Foo 1.0  \r\n" + std::string(512, 'x') +
                "\ninstall-vst3 second\n");
    const auto lines = readLastResult();
    EXPECT_EQ(lines, (std::vector<std::string>{"install-vst3x other", "install-vst3", "install-vst3 installed Foo 1.0",
                                               "install-vst3 second"}));
    EXPECT_EQ(answerOf(lines, "install-vst3"), "installed Foo 1.0");
    EXPECT_EQ(answerOf(lines, "install-clap"), "");
    // Only 256 lines are taken.
    std::string many;
    for (int i = 0; i < 300; ++i) many += "line-" + std::to_string(i) + " x\n";
    answersFile(many);
    EXPECT_EQ(readLastResult().size(), 256u);
    // A file unchanged since the stamp is not read at all.
    const std::uint64_t stamp = lastResultStamp();
    EXPECT_NE(stamp, 0u);
    EXPECT_TRUE(readAnswersIfChanged(stamp).empty());
}

TEST_F(ServiceRoad, InstallRequestsReplaceTheirFormatsOnly) {
    ASSERT_EQ(platform::createFolders(pendingFolder), 0u);
    ts::writeHostFile(machine.host(pendingFolder + "\\install-vst3-Other.vst3"), "old");
    ts::writeHostFile(machine.host(pendingFolder + "\\install-clap-Sonwick.clap"), "clap");
    std::vector<std::string> written;
    const std::string name = updates::pending::installRequestName("vst3", updates::pending::drawAttempt(), "Sonwick.vst3");
    writeInstallRequest({"Sonwick.vst3", {7, 8, 9}}, pendingFolder, name, written);
    EXPECT_EQ(written, std::vector<std::string>{pendingFolder + "\\" + name});
    std::vector<std::string> names;
    const auto listed = platform::listFolder(pendingFolder);
    ASSERT_TRUE(listed) << listed.error();
    for (const auto& entry : *listed) names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"install-clap-Sonwick.clap", name}));
    EXPECT_EQ(ts::readHostFile(machine.host(written[0])), std::string("\x07\x08\x09"));
}

// Another user's files under the names an install request once had, and
// under a name an attempt then drew: hers goes under a name of its own, and
// a name another account holds is said to be one, never a want of disk space.
TEST_F(ServiceRoad, AnotherUsersFilesNeverStandInTheWayOfHerRequest) {
    if (!platform::accountsUseRealUids()) GTEST_SKIP() << "accounts share one host uid: nothing to keep apart";
    ASSERT_TRUE(platform::addInteractiveUser("alice"));
    ASSERT_TRUE(platform::addInteractiveUser("bob"));
    ASSERT_EQ(platform::createFolders(pendingFolder), 0u);
    std::filesystem::permissions(machine.root(), std::filesystem::perms(0755));
    for (auto folder = machine.host(pendingFolder).parent_path(); folder != machine.root(); folder = folder.parent_path())
        std::filesystem::permissions(folder, std::filesystem::perms(0755));
    std::filesystem::permissions(machine.host(pendingFolder), std::filesystem::perms(01777));
    const std::string held = updates::pending::installRequestName("vst3", updates::pending::drawAttempt(), "Sonwick.vst3");
    ts::AccountWorker bob("bob", [&] {
        for (const std::string& name : {std::string("install-vst3-Sonwick.vst3"), held})
            std::ofstream(machine.host(pendingFolder + "\\" + name)) << "his";
        return platform::winerr::success;
    });
    ASSERT_EQ(bob.setupResult(), platform::winerr::success);

    EXPECT_EQ(ts::asAccount("alice", [&] {
                  std::vector<std::string> written;
                  const std::string name =
                      updates::pending::installRequestName("vst3", updates::pending::drawAttempt(), "Sonwick.vst3");
                  try {
                      writeInstallRequest({"Sonwick.vst3", {7, 8, 9}}, pendingFolder, name, written);
                  } catch (const std::exception&) {
                      return platform::winerr::writeFault;
                  }
                  return ts::readHostFile(machine.host(written.front())) == "\x07\x08\x09" ? platform::winerr::success
                                                                                              : platform::winerr::invalidData;
              }),
              platform::winerr::success);
    EXPECT_EQ(ts::asAccount("alice", [&] {
                  std::vector<std::string> written;
                  try {
                      writeInstallRequest({"Sonwick.vst3", {7, 8, 9}}, pendingFolder, held, written);
                  } catch (const std::exception& e) {
                      return std::string(e.what()) == ui::text(ui::Text::installerRequestNameHeld).toStdString()
                                 ? platform::winerr::success
                                 : platform::winerr::writeFault;
                  }
                  return platform::winerr::invalidData;
              }),
              platform::winerr::success);
}

TEST_F(ServiceRoad, TheQuestionBeforeMovesAndTheUpdatersAge) {
    // No pending folder: the service is not there to answer.
    EXPECT_FALSE(askServiceBeforeMoves(false).answered);
    ASSERT_EQ(platform::createFolders(pendingFolder), 0u);
    const ServiceSeen seen = askServiceBeforeMoves(false);
    EXPECT_TRUE(seen.answered);
    EXPECT_FALSE(seen.updaterTooOld);
    EXPECT_EQ(seen.level, 1);

    const auto program = machine.host(installFolder + "\\TorvaNexoryUpdater.exe");
    for (const auto& [version, old] : {std::pair{std::array<std::uint16_t, 3>{0, 2, 42}, true},
                                       std::pair{std::array<std::uint16_t, 3>{0, 2, 43}, false},
                                       std::pair{std::array<std::uint16_t, 3>{1, 0, 0}, false}}) {
        std::filesystem::remove(program);
        ts::writeHostFile(program, ts::textOf(ts::imageWithVersion(version[0], version[1], version[2])));
        EXPECT_EQ(updaterTooOld(), old) << version[2];
        EXPECT_EQ(askServiceBeforeMoves(true).updaterTooOld, old);
    }
    std::filesystem::remove(program);
    ts::writeHostFile(program, "no image");
    EXPECT_FALSE(updaterTooOld());
}

TEST_F(ServiceRoad, TheServicePlacesAGrantedPluginAndAnswers) {
    completeInstallation();
    const auto bytes = plugin("Foo", "1.0");
    const updates::PluginBinary binary{"Foo.vst3", bytes};
    GrantFacts facts{"Foo", "b1", "1.0", {}, false};
    // The grant is written as the agent writes it, for the attempt's own name.
    grantsWritten = true;
    replies = {{ReplyStatus::ok, ""}};
    ASSERT_EQ(platform::createFolders("C:\\Temp\\op"), 0u);
    PlacementContext context{"C:\\Temp\\op", facts, nullptr};
    const std::string answer =
        placeBinary(context, *plugins::formatById("vst3"), plugins::usualFolders("vst3"), true, false, binary, false);
    EXPECT_EQ(answer, "installed Foo 1.0");
    EXPECT_EQ(platform::entryKind(plugins::usualFolders("vst3") + "\\Foo.vst3"), platform::EntryKind::folder);
    // The request file is gone, whoever took it.
    EXPECT_TRUE(platform::listFolder(pendingFolder)->size() <= 1u) << "only the marker stays";
    grantsWritten = false;

    // The same question again gets the same answer: a run that says what
    // the last one said is still an answer.
    replies = {{ReplyStatus::ok, ""}, {ReplyStatus::ok, ""}};
    const auto answers = askUpdater("legacy-purge", {"legacy-level"});
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[0].empty());
    EXPECT_EQ(askUpdater("legacy-purge", {"legacy-level"}), answers);
}

// An agent that gives no grant without refusing one (it failed, or stayed
// silent until the wait ran out: a hung agent) lets no request go to the
// service; the operation says the background service is not answering, not
// that the action is not allowed.
TEST_F(ServiceRoad, NoRequestGoesWithoutItsGrant) {
    completeInstallation();
    ASSERT_EQ(platform::createFolders("C:\\Temp\\op"), 0u);
    const PlacementContext context{"C:\\Temp\\op", {"Foo", "b1", "1.1", {}, false}, nullptr};
    const std::uint64_t stamp = lastResultStamp();
    const struct {
        ReplyStatus status;
        const char* code;
        ui::Text said;
    } cases[] = {
        {ReplyStatus::timeout, "", ui::Text::statusTimeout},
        {ReplyStatus::internalError, "", ui::Text::statusInternalError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        replies = {{c.status, c.code}};
        try {
            (void)placeBinary(context, *plugins::formatById("vst3"), plugins::usualFolders("vst3"), true, false,
                              {"Foo.vst3", plugin("Foo", "1.1")}, false);
            ADD_FAILURE() << "the request went";
        } catch (const GrantNotGiven& e) {
            EXPECT_EQ(std::string(e.what()), ui::text(c.said).toStdString());
        }
        replies = {{c.status, c.code}};
        EXPECT_THROW(askUpdater("legacy-purge", {"legacy-level"}), GrantNotGiven);
        EXPECT_TRUE(platform::listFolder(pendingFolder)->size() <= 1u) << "only the marker stays";
    }
    EXPECT_EQ(lastResultStamp(), stamp) << "the service was not started for a request without grant";
    // A pipe that broke during the exchange is an agent gone: its service is
    // started and it is asked again.
    replies = {{ReplyStatus::timeout, "AGENT_INTERRUPTED"}};
    EXPECT_THROW(askInstallGrant({"Foo.vst3", {1}}, "vst3", context.facts, nullptr), AgentStopped);
}

// A full pending folder, whether no file can be made there or the request's
// first write fails: said as a full disk (the write's own code), the request
// gone, and no grant asked that would be left unused.
TEST_F(ServiceRoad, AFullPendingFolderIsAFullDiskAndAsksNoGrant) {
    completeInstallation();
    ASSERT_EQ(platform::createFolders(pendingFolder), 0u);
    for (const bool filesStillMade : {false, true}) {
        SCOPED_TRACE(filesStillMade ? "the first write fails" : "no file can be made");
        const ts::FullFolder full(machine.host(pendingFolder), filesStillMade);
        if (!full.mounted()) GTEST_SKIP() << "no tmpfs mount here";
        asked.clear();
        replies = {{ReplyStatus::ok, ""}};
        std::vector<std::string> written;
        EXPECT_THROW(handInstallRequest({"Foo.vst3", plugin("Foo", "1.0")}, "vst3", {"Foo", "b1", "1.0", {}, false},
                                        nullptr, nullptr, written),
                     PendingFolderFull);
        EXPECT_TRUE(asked.empty()) << "a grant was asked";
        EXPECT_TRUE(written.empty());
        std::string left;
        const auto listed = platform::listFolder(pendingFolder);
        ASSERT_TRUE(listed);
        for (const auto& entry : *listed)
            if (entry.name != ".filler") left += entry.name + " ";
        EXPECT_EQ(left, "") << "a temporary request stays";
    }
}

TEST_F(ServiceRoad, RefusedGrantsAndAGrantsFolderNotReady) {
    completeInstallation();
    const updates::PluginBinary binary{"Foo.vst3", plugin("Foo", "1.0")};
    GrantFacts facts{"Foo", "b1", "1.0", {}, false};

    // Not ready: the service runs once and the agent is asked once more;
    // still not ready, no request goes.
    replies = {{ReplyStatus::storageError, "GRANT_NOT_READY"}, {ReplyStatus::storageError, "GRANT_NOT_READY"}};
    PlacementContext context{"C:\\Temp", facts, nullptr};
    ASSERT_EQ(platform::createFolders("C:\\Temp"), 0u);
    EXPECT_THROW(placeBinary(context, *plugins::formatById("vst3"), plugins::usualFolders("vst3"), true, false, binary,
                             false),
                 GrantNotGiven);
    EXPECT_EQ(asked.size(), 2u);

    // A refusal with a refresh: the offer is fetched once, asked again once;
    // the second refusal of the operation throws at once.
    int refreshed = 0;
    updates::OfferRefresh refresh{[&](const std::string& product) {
                                      EXPECT_EQ(product, "Foo");
                                      ++refreshed;
                                      return true;
                                  },
                                  false};
    asked.clear();
    replies = {{ReplyStatus::denied, "GRANT_REFUSED"}, {ReplyStatus::denied, "GRANT_REFUSED"},
               {ReplyStatus::denied, "GRANT_REFUSED"}};
    EXPECT_THROW(askInstallGrant(binary, "vst3", facts, &refresh), GrantRefused);
    EXPECT_THROW(askInstallGrant(binary, "vst3", facts, &refresh), GrantRefused);
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(asked.size(), 3u);
    replies = {{ReplyStatus::denied, "GRANT_REFUSED"}, {ReplyStatus::ok, ""}};
    refresh.tried = false;
    EXPECT_NO_THROW(askInstallGrant(binary, "vst3", facts, &refresh));

    // A refused legacy grant writes nothing and starts nothing.
    replies = {{ReplyStatus::denied, "NEXORY_NOT_RECOGNISED"}};
    const std::uint64_t stamp = lastResultStamp();
    EXPECT_EQ(askUpdater("legacy-purge", {"legacy-level"}), (std::vector<std::string>{"denied", ""}));
    EXPECT_EQ(lastResultStamp(), stamp);
}

TEST_F(ServiceRoad, NoAgentIsAStoppedServiceNotARefusal) {
    completeInstallation();
    const updates::PluginBinary binary{"Foo.vst3", plugin("Foo", "1.0")};
    GrantFacts facts{"Foo", "b1", "1.0", {}, false};
    // No agent, before and after its service is started: the operation
    // says the background service stopped; nothing is handed to the service.
    try {
        askInstallGrant(binary, "vst3", facts, nullptr);
        ADD_FAILURE() << "went on";
    } catch (const AgentStopped& e) {
        EXPECT_EQ(std::string(e.what()), "Harbelle Nexory s’est arrêté en arrière-plan.");
    }
    EXPECT_EQ(asked.size(), 2u) << "asked again once its service was started";

    // The agent back after the start: the grant goes through.
    asked.clear();
    replies = {{ReplyStatus::agentMissing, ""}, {ReplyStatus::ok, ""}};
    EXPECT_NO_THROW(askInstallGrant(binary, "vst3", facts, nullptr));
    EXPECT_EQ(asked.size(), 2u);
}

// The start of the agent's service for a grant is logged in the log's own
// words: the start's message is a French text for the status line.
TEST_F(ServiceRoad, TheAgentsStartForAGrantIsLoggedInFixedWords) {
    completeInstallation();
    const updates::PluginBinary binary{"Foo.vst3", plugin("Foo", "1.0")};
    GrantFacts facts{"Foo", "b1", "1.0", {}, false};
    const std::string before = ts::readHostFile(machine.host(torva::nexory::programLogFile()));
    EXPECT_THROW(askInstallGrant(binary, "vst3", facts, nullptr), AgentStopped);
    const std::string log = ts::readHostFile(machine.host(torva::nexory::programLogFile())).substr(before.size());
    const std::string lead = "installer: no agent for a grant, its service start: ";
    const auto at = log.find(lead);
    ASSERT_NE(at, std::string::npos) << log;
    const std::string word = log.substr(at + lead.size(), log.find('\n', at) - at - lead.size());
    const std::vector<std::string> words{"running", "started", "refused for lack of rights", "not started after the repair",
                                         "service missing", "service manager missing"};
    EXPECT_NE(std::find(words.begin(), words.end(), word), words.end()) << log;
}

TEST_F(ServiceRoad, ACancelledOperationDoesNotWaitForTheAgent) {
    const updates::PluginBinary binary{"Foo.vst3", {1, 2, 3}};
    const std::atomic<bool> cancelled{true};
    replies = {{ReplyStatus::ok, ""}};
    EXPECT_EQ(askGrant(installGrantOf(binary, "vst3", {}, updates::pending::drawAttempt()), &cancelled), GrantAnswer::failed);
    try {
        askInstallGrant(binary, "vst3", {}, nullptr, &cancelled);
        ADD_FAILURE() << "went on";
    } catch (const GrantRefused&) {
        ADD_FAILURE() << "refused instead of cancelled";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Installation annulée. Aucun plugin remplacé.");
    }
    EXPECT_TRUE(asked.empty());
}

TEST_F(ServiceRoad, NoServiceIsAMissingPart) {
    ASSERT_EQ(platform::createFolders(pendingFolder), 0u);
    try {
        (void)waitForAnswers({}, 0);
        FAIL() << "no service ran";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), missingPartText());
    }
    EXPECT_EQ(startUpdaterService(), 1);
}

}  // namespace
