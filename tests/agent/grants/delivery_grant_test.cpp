/*
 * Sends delivery grant requests through the agent's dispatcher and looks at the reply and at the
 * files it leaves in the authorized folder. The fixture sets up a service with one build in the
 * normal list and a newer one in the beta list, plus a sign-in flag the tests can turn off. An
 * install grant has to agree with one of those manifests, while a remove grant is accepted without
 * an account. An accepted grant becomes one file, which is read back with the grant parser to show
 * that it would be understood.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "agent/grants/grant_files.h"
#include "common/catalogue/installation_block.h"
#include "agent/service/request_dispatcher.h"
#include "tests/agent/agent_test_support.h"
#include "common/grants/grant.h"
#include "platform/files/files.h"
#include "support/temp_machine.h"

namespace {

using namespace torva::nexory;
using namespace agent_testing;
namespace grant = torva::nexory::updates::grant;

const std::string programFolder = "C:\\Program Files\\TORVA\\Nexory";
// This has to be the folder that `grantsFolderOf` derives from the agent's path, since the fixture
// creates it and the tests list it. The last test checks that derivation.
const std::string authorized = programFolder + "\\Updates\\authorized";
// The two lists carry different digests, so a match shows which list served the grant.
const std::string normalDigest(64, 'a');
const std::string betaDigest(64, 'e');

// The block goes through `parseInstallation`, as catalogue data must, so it has to satisfy every
// rule of that parser, including the 40 characters in the path. A refused block would leave
// "installation" void and no manifest to match.
CatalogueEntry entryWith(const std::string& build, const std::string& version, const std::string& digest) {
    const std::string block = R"({"schemaVersion": 1, "productId": "dune-delay", "buildId": ")" + build + R"(", "version": ")" +
                              version + R"(", "artifacts": [{"format": "vst3", "sha256": ")" + digest +
                              R"(", "size": 4096, "path": "/api/nexory/download/)" + std::string(40, 'd') + "\"}]}";
    juce::String issue;
    CatalogueEntry entry{"dune-delay", "Dune Delay", juce::var(new juce::DynamicObject())};
    entry.product.getDynamicObject()->setProperty(
        "installation", parseInstallation(juce::JSON::parse(juce::String(block)), "dune-delay", "https://x.example", issue));
    return entry;
}

// An empty `archive` stands for a grant without a digest, which is then judged by its version
// instead. The kind is left at the default of `Grant`.
grant::Grant installGrant(const std::string& build, const std::string& version, const std::string& archive) {
    grant::Grant g;
    g.name = "install-vst3-Dune Delay.vst3";
    g.product = "dune-delay";
    g.build = build;
    g.version = version;
    g.format = "vst3";
    g.binary = std::string(64, 'b');
    g.archive = archive;
    g.issued = 1;  // what the desktop application sends
    return g;
}

// Each test gets its own service, catalogue and empty authorized folder, so the number of grant
// files can be compared with the number of accepted requests.
class DeliveryGrantTest : public testing_support::MachineTest {
protected:
    DeliveryGrantTest() {
        // The settings are completed before they are moved into the service. The sign-in lambda
        // reads the fixture's member at each call, so a test can sign out after the service
        // exists.
        AgentServiceSettings settings;
        settings.grantsFolder = [] { return grantsFolderOf(programFolder + "\\TorvaNexoryAgent.exe"); };
        settings.account = AccountView{};
        settings.account->signedIn = [this] { return signedIn; };
        context.service = std::make_shared<AgentService>(std::move(settings));
        CatalogueState& catalogue = context.service->catalogueState();
        catalogue.normalList.push_back(entryWith("b-301", "3.0.1", normalDigest));
        catalogue.betaList.push_back(entryWith("b-310", "3.1.0", betaDigest));
        // The folder has to be there beforehand: without it a grant is answered with
        // GRANT_NOT_READY, as the refusal test shows.
        platform::createFolders(authorized);
    }

    // Goes through the dispatcher rather than calling the grant code directly, so the check of the
    // peer's role is part of what is tested.
    Reply ask(const std::string& text, PeerRole role = PeerRole::nexory) {
        const auto payload = bytesOf(text);
        return dispatchRequest(context, MessageType::deliveryGrant, payload, role, peerOf("C:\\x\\TorvaNexory.exe"));
    }

    // Precondition: the authorized folder exists, because the listing is unwrapped straight away.
    std::vector<platform::FolderEntry> grants() const { return platform::listFolder(authorized).value(); }

    DispatchContext context;
    bool signedIn = true;
};

TEST_F(DeliveryGrantTest, WritesAGrantTheUpdaterAccepts) {
    // Taken in whole Unix seconds before the request, and again after it, so the issued time can
    // be bounded from both sides without fixing the clock.
    const std::int64_t before = platform::unixFromFileTime(platform::fileTimeNow());
    const Reply reply = ask(installGrant("b-301", "3.0.1", normalDigest).text());
    EXPECT_EQ(reply.status, ReplyStatus::ok);
    EXPECT_EQ(reply.code, "");
    EXPECT_TRUE(reply.agentVersion.empty());

    const auto entries = grants();
    // Exactly one entry also means that no temporary file stays behind in the folder.
    ASSERT_EQ(entries.size(), 1u);
    const std::string& name = entries[0].name;
    EXPECT_TRUE(name.ends_with(".grant")) << name;
    EXPECT_EQ(name.substr(0, 17).find_first_not_of("0123456789abcdef"), 16u) << name;  // 16 hex digits, then "-"
    // The process id is the middle part of the name, between the time and the counter, hence the
    // dash on both sides.
    EXPECT_NE(name.find("-" + std::to_string(platform::ownProcessId()) + "-"), std::string::npos) << name;

    // What the updater's reader checks: a plain file with one link, at most
    // 2048 bytes, well-formed, issued within its window.
    const std::string path = authorized + "\\" + name;
    const auto info = platform::fileInfo(path);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->kind, platform::EntryKind::file);
    EXPECT_EQ(info->hardLinks, 1u);
    EXPECT_LE(info->size, 2048u);
    // Reading with the same 2048-byte bound and then parsing shows that the stored text is a
    // complete grant and not merely a file of the right shape.
    const auto parsed = grant::parseGrant(platform::readTextFile(path, 2048).value());
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->isWellFormed());
    EXPECT_EQ(parsed->name, "install-vst3-Dune Delay.vst3");
    const std::int64_t after = platform::unixFromFileTime(platform::fileTimeNow());
    EXPECT_GE(parsed->issued, before);  // the request's issued value is replaced
    EXPECT_LE(parsed->issued, after);
}

TEST_F(DeliveryGrantTest, ChecksInstallGrantsAgainstTheManifests) {
    // With a digest, build, version and digest must all agree with one list. Without one, the
    // version decides: 3.0 reads as 3.0.0 and is not above 3.0.1, while 3.2 is above both 3.0.1
    // and 3.1.0. "3.0-x" can't be compared and is refused.
    const struct {
        const char* what;
        grant::Grant grant;
        ReplyStatus status;
        std::string code;
    } cases[] = {
        {"build differs", installGrant("b-302", "3.0.1", normalDigest), ReplyStatus::denied, "GRANT_REFUSED"},
        {"matches the beta list", installGrant("b-310", "3.1.0", betaDigest), ReplyStatus::ok, ""},
        {"no archive, version at most the catalogue's", installGrant("any", "3.0", ""), ReplyStatus::ok, ""},
        {"no archive, version above", installGrant("any", "3.2", ""), ReplyStatus::denied, "GRANT_REFUSED"},
        {"no archive, unparsable version", installGrant("any", "3.0-x", ""), ReplyStatus::denied, "GRANT_REFUSED"},
        {"other product", [] { auto g = installGrant("b-301", "3.0.1", normalDigest); g.product = "cedar-eq"; return g; }(),
         ReplyStatus::denied, "GRANT_REFUSED"},
    };
    for (const auto& c : cases) {
        const Reply reply = ask(c.grant.text());
        EXPECT_EQ(reply.status, c.status) << c.what;
        EXPECT_EQ(reply.code, c.code) << c.what;
    }
    // The beta list does not serve a grant that carries "older".
    grant::Grant older = installGrant("b-310", "3.1.0", betaDigest);
    older.older = true;
    EXPECT_EQ(ask(older.text()).code, "GRANT_REFUSED");
    // The same grant, still marked older, passes once its build, version and digest are those of
    // the normal list.
    older.build = "b-301";
    older.version = "3.0.1";
    older.archive = normalDigest;
    EXPECT_EQ(ask(older.text()).status, ReplyStatus::ok);

    signedIn = false;
    // This grant matches the normal list exactly, so being signed out is the one reason for the
    // refusal.
    EXPECT_EQ(ask(installGrant("b-301", "3.0.1", normalDigest).text()).code, "GRANT_REFUSED");
    // Three requests were accepted: the beta match, version 3.0 without an archive, and the older
    // grant from the normal list. The refused ones wrote nothing.
    EXPECT_EQ(grants().size(), 3u);
}

TEST_F(DeliveryGrantTest, RefusalsAndAFolderNotReady) {
    // The grant itself is valid, so the refusal comes from the peer's role.
    EXPECT_EQ(ask(installGrant("b-301", "3.0.1", normalDigest).text(), PeerRole::host).code, "NEXORY_NOT_RECOGNISED");
    // Text that is not a usable grant is a protocol error with no code, unlike a readable grant
    // that is denied. The four cases are an empty text, missing fields, one byte over 2048, and a
    // name with nothing between "remove-" and ".req".
    for (const std::string& text : {std::string(), std::string("HNGRANT1\nkind=remove\n"), std::string(2049, 'x'),
                                    std::string("HNGRANT1\nkind=remove\nname=remove-.req\nissued=1\n")}) {
        const Reply reply = ask(text);
        EXPECT_EQ(reply.status, ReplyStatus::protocolError);
        EXPECT_EQ(reply.code, "");
    }
    // Remove grants need no account.
    signedIn = false;
    EXPECT_EQ(ask("HNGRANT1\nkind=remove\nname=remove-dune.req\nissued=1\n").status, ReplyStatus::ok);

    // The agent does not create a missing folder for itself; it reports a storage error.
    platform::removeTree(authorized);
    Reply reply = ask("HNGRANT1\nkind=remove\nname=remove-dune.req\nissued=1\n");
    EXPECT_EQ(reply.status, ReplyStatus::storageError);
    EXPECT_EQ(reply.code, "GRANT_NOT_READY");
    // A plain file at the folder's path gets the same code as a missing folder.
    platform::writeFileReplacing(authorized, "not a folder");
    EXPECT_EQ(ask("HNGRANT1\nkind=remove\nname=remove-dune.req\nissued=1\n").code, "GRANT_NOT_READY");
}

TEST(GrantFiles, NamesDifferThroughTheCounter) {
    // The time is written as 16 lower-case hex digits with its leading zero kept, so 0x01DA...
    // becomes "01da...". With equal time and process id, the counter is what keeps two names
    // apart.
    const platform::FileTime tick = 0x01DA2B3C4D5E6F70ULL;
    EXPECT_EQ(grant::grantFileStem(tick, 4242, 7), "01da2b3c4d5e6f70-4242-7");
    EXPECT_NE(grant::grantFileStem(tick, 4242, 7), grant::grantFileStem(tick, 4242, 8));
    EXPECT_EQ(grantsFolderOf("C:\\Program Files\\TORVA\\Nexory\\TorvaNexoryAgent.exe"),
              "C:\\Program Files\\TORVA\\Nexory\\Updates\\authorized");
}

}  // namespace
