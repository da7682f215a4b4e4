// The legacy pass: request names, grants, phase order and answer lines.
#include "tests/common/legacy/legacy_test_support.h"
#include "tests/common/plugin_engine/plugin_test_support.h"
#include "updater/requests/internal/legacy_requests.h"

namespace legacy_testing {
namespace {

// Each name goes through both parsers, and the accepted ones must also give the right phase and
// answer id. The phases fix the order of the work: copies set aside are 0, programs set aside 1,
// copies restored 2, programs restored 3, the purge 4.
TEST(LegacyRequestNames, BothFormsAndTheirAnswerIds) {
    struct Case {
        const char* name;
        bool accepted;
        int phase;
    };
    const std::vector<Case> cases = {
        {"legacy-aside-sonwick-vst3.req", true, 0},
        {"legacy-aside-sonwick-beta-vst3.req", true, 0},
        {"legacy-restore-calvenor-beta-aax.req", true, 2},
        {"legacy-programs-aside-quorvel.req", true, 1},
        {"legacy-programs-restore-sonwick-beta.req", true, 3},
        {"legacy-purge.req", true, 4},
        {"legacy-put-aside-agreed-usual-vst2-Sonwick.dll.req", true, 0},
        {"legacy-put-aside-vstplugins-vst2-My-Reverb (x64).dll.req", true, 0},
        {"legacy-put-back-20250314-101502-vst3-Sonwick.vst3.req", true, 2},
        {"legacy-put-back-20250314-1O1502-vst3-Sonwick.vst3.req", false, 0},
        {"legacy-put-aside-elsewhere-vst2-Sonwick.dll.req", false, 0},
        {"legacy-put-aside-usual-au-Sonwick.component.req", false, 0},
        {"legacy-put-aside-usual-vst2-.req", false, 0},
        {"legacy-aside-sonwick-au.req", false, 0},
        {"legacy-aside-sonwick-vst3x.req", false, 0},
        {"legacy-aside-sonwick.req", false, 0},
        {"legacy-programs-aside-sonwick-vst3.req", false, 0},
        {"legacy-.req", false, 0},
        {"legacy-purge.REQ", false, 0},
        {"legacy-purge-now.req", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LegacyRequest request;
        const bool parsed = parseCopyStepName(c.name, request) || parseStepName(c.name, request);
        EXPECT_EQ(parsed, c.accepted);
        if (!parsed) continue;
        EXPECT_EQ(stepPhase(request), c.phase);
        const std::string name = c.name;
        // The id is the file name without its last four characters, the .req suffix, so an answer
        // line can be matched to its request file.
        EXPECT_EQ(answerId(request), name.substr(0, name.size() - 4));
    }
    // A product may itself hold hyphens, so the format is what follows the last one:
    // sonwick-beta-vst3 splits into sonwick-beta and vst3, not sonwick and beta-vst3.
    LegacyRequest beta;
    ASSERT_TRUE(parseStepName("legacy-aside-sonwick-beta-vst3.req", beta));
    EXPECT_EQ(beta.product, "sonwick-beta");
    EXPECT_EQ(beta.format, "vst3");
    // The word agreed before the place is a flag and no part of the label, so agreed-usual gives
    // agreed = true and label usual.
    LegacyRequest agreed;
    ASSERT_TRUE(parseCopyStepName("legacy-put-aside-agreed-usual-vst2-Sonwick.dll.req", agreed));
    EXPECT_TRUE(agreed.agreed);
    EXPECT_EQ(agreed.label, "usual");
    EXPECT_EQ(agreed.fileName, "Sonwick.dll");
}

class LegacyPass : public LegacyTest {
public:
    void SetUp() override {
        LegacyTest::SetUp();
        ASSERT_EQ(platform::createFolders(pendingFolder), 0u);
    }
    // Drops a request file of the given size and, by default, a grant for exactly that name.
    // Without the grant a well-formed request is answered denied.
    void request(const std::string& name, bool granted = true, std::size_t bytes = 0) {
        put(in(pendingFolder, name), Bytes(bytes, 'x'));
        if (granted) {
            torva::nexory::updates::grant::Grant grant;
            grant.kind = torva::nexory::updates::grant::Kind::legacy;
            grant.name = name;
            grants.add(torva::nexory::updates::grant::Kind::legacy, grant);
        }
    }
    std::vector<std::string> pass() {
        // A folder without its .keep marker is not usable, so the marker goes in before
        // PendingFolder is built. The check lets a test run several passes over one folder.
        if (!platform::fileExists(pendingFolder + "\\.keep")) put(pendingFolder + "\\.keep", {});
        torva::nexory::updates::PendingFolder pending(pendingFolder);
        return runRequests(pending, places, UninstallRoots{}, grants.lookup());
    }

    const std::string pendingFolder = updatesFolder + "\\pending";
    plugin_testing::GrantBox grants;
};

// The files are created out of phase order, yet after the two rejections the answers follow phases
// 0, 2 and 4, and go by name within phase 0. The aside therefore comes before the restore that
// needs its entry, and both lines carry the same stamp.
TEST_F(LegacyPass, StepsRunInPhaseOrderAndAnswerEachRequest) {
    placeFile(usual("clap"), "Quorvel.clap", known("quorvel", "clap"));
    request("legacy-restore-quorvel-clap.req");
    request("legacy-purge.req");
    request("legacy-aside-quorvel-clap.req");
    request("legacy-aside-sonwick-vst3.req", false);
    request("legacy-put-aside-usual-vst2-Nothing.dll.req");
    request("legacy-bogus.req");
    request("legacy-aside-calvenor-vst3.req", true, 4097);
    request("Legacy-restore-sonwick-clap.req", false);
    request("install-vst3-Other.vst3.req", false);

    EXPECT_EQ(pass(), (std::vector<std::string>{
                          "legacy rejected file",
                          "legacy rejected name",
                          "legacy-aside-quorvel-clap done 20250314-101502",
                          "legacy-aside-sonwick-vst3 denied",
                          "legacy-put-aside-usual-vst2-Nothing.dll absent",
                          "legacy-restore-quorvel-clap done 20250314-101502",
                          "legacy-purge absent",
                          "legacy-level 2",
                      }));
    EXPECT_TRUE(exists(in(usual("clap"), "Quorvel.clap")));
    // Only names in the legacy form were taken; another kind's request waits
    // for its own pass, and a name of no kind is removed unanswered.
    EXPECT_FALSE(exists(in(pendingFolder, "Legacy-restore-sonwick-clap.req")));
    EXPECT_TRUE(exists(in(pendingFolder, "install-vst3-Other.vst3.req")));
    EXPECT_FALSE(exists(in(pendingFolder, "legacy-aside-calvenor-vst3.req")));
    // Six requests were granted and four of them got as far as a lookup, which leaves the grants
    // of legacy-bogus and of the 4097-byte calvenor request.
    EXPECT_EQ(grants.left(), 2u);  // the grants of the rejected requests were never looked up
}

TEST_F(LegacyPass, AtMost64RequestsAndTheClosingPurge) {
    // Numbers 00 to 69 turn the format into vst300 to vst369, which is no known format, so the
    // names are refused and still count towards the 64.
    for (int i = 0; i < 70; ++i) request("legacy-aside-sonwick-vst3" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".req", false);
    const std::string old = entryStamp(testNow - 31 * day);
    put(in(storeFolder, old + "\\vst2\\Sonwick.dll"), known("sonwick", "vst2"));
    const auto lines = pass();
    EXPECT_EQ(lines, std::vector<std::string>(64, "legacy rejected name"));
    // The six past the limit are taken unread, without a line.
    EXPECT_TRUE(platform::listFolder(pendingFolder, "legacy-*")->empty());
    // No legacy-purge request was dropped: the pass purges by itself at its end, and an entry of
    // 31 days is old enough to go.
    EXPECT_TRUE(storeEntries(storeFolder).empty());
    EXPECT_EQ(read(in(storeFolder, "purged.txt")), old + " sonwick vst2\n");
    EXPECT_TRUE(pass().empty());
}

TEST_F(LegacyPass, StepExceptionAnswersFailed) {
    // Without this lookup the aside step throws. The exception becomes that request's failed
    // answer, and the programs step after it still runs and gives its own.
    places.usualFolder = nullptr;
    request("legacy-aside-sonwick-vst3.req");
    request("legacy-programs-restore-sonwick.req");
    EXPECT_EQ(pass(), (std::vector<std::string>{"legacy-aside-sonwick-vst3 failed", "legacy-programs-restore-sonwick absent"}));
}

}  // namespace
}  // namespace legacy_testing
