/*
 * Drives installPluginRequest against a test machine and checks its one-line answer together with
 * what is left on disk. A request carries a format, a file name, the bytes and a grant, and one
 * refused for any of these leaves the plug-in folder as it was. Placing moves a former binary
 * aside, renames the new one into place and puts the former one back if that fails. The tests
 * steer this through the shared seams, where rename can be made to fail, while log and waits
 * record what happened. Comparing the folder tree shows whether temporary files stayed behind.
 */
#include "common/plugin_engine/plugin_install.h"

#include <sys/stat.h>

#include "platform/security/file_security.h"
#include "tests/common/plugin_engine/plugin_test_support.h"
#include "common/plugin_engine/internal/plugin_folders.h"
#include "common/plugin_engine/plugin_leftovers.h"
#include "common/plugin_engine/internal/plugin_placement.h"

namespace {

using namespace plugin_testing;

const std::string vst3Place = "C:\\Program Files\\Common Files\\VST3";
const std::string vst2Place = "C:\\Program Files\\Steinberg\\VstPlugins";

class PluginInstallTest : public PluginEngineTest {
protected:
    // Passes the grant on as it is, null included, so a test can offer one that does not fit.
    // installGranted makes a fitting one from the same bytes, which leaves the state of the folder
    // and the two flags to decide the answer.
    std::string install(const char* formatId, const std::string& fileName, const std::vector<std::uint8_t>& bytes,
                        const grant::Grant* grant) {
        return installPluginRequest(fmt(formatId), fileName, bytes, programFolder, InstallOptions{}, grant, seams);
    }
    std::string installGranted(const char* formatId, const std::string& fileName,
                               const std::vector<std::uint8_t>& bytes, const std::string& product,
                               const std::string& version, bool older = false, bool replace = false) {
        auto grant = grantFor(formatId, fileName, bytes, product, version);
        grant.older = older;
        grant.replace = replace;
        return install(formatId, fileName, bytes, &grant);
    }
    // Incoming bytes are staged in the program folder under this pattern, not in the plug-in
    // folder; none may remain after a success or a refusal.
    bool noStagingCopies() { return platform::listFolder(programFolder, "plugin-*.incoming")->empty(); }
};

TEST_F(PluginInstallTest, FirstVst3InstallCreatesTheBundleAndLetsTheAgentRead) {
    const auto bytes = plugin("Foo", "1.0", "VST3");
    EXPECT_EQ(installGranted("vst3", "Foo.vst3", bytes, "Foo", "1.0"), "installed Foo 1.0");
    // A VST3 plug-in is a folder whose binary lies under Contents\x86_64-win and has the bundle's
    // own name. Nothing was there before, so the install has to make these folders itself.
    const std::string binary = vst3Place + "\\Foo.vst3\\Contents\\x86_64-win\\Foo.vst3";
    EXPECT_TRUE(read(binary) == bytesText(bytes));
    EXPECT_EQ(tree(vst3Place), (std::vector<std::string>{"Foo.vst3", "Foo.vst3/Contents", "Foo.vst3/Contents/x86_64-win",
                                                           "Foo.vst3/Contents/x86_64-win/Foo.vst3"}));
    EXPECT_TRUE(noStagingCopies());
    for (const auto& path : {binary, vst3Place + "\\Foo.vst3", vst3Place + "\\Foo.vst3\\Contents"})
        EXPECT_TRUE(platform::objectSecurity(path)->everyoneMayRead) << path;
}

TEST_F(PluginInstallTest, AgentReadIsGivenOnlyToAChainWithoutLinks) {
    const std::string bundle = vst3Place + "\\Foo.vst3";
    ASSERT_EQ(platform::createFolders(bundle + "\\Contents"), 0u);
    // Closing the bundle to others first makes a later change visible. The link is the last step
    // of the chain, so the whole chain must be checked before any access is changed; otherwise the
    // bundle would already be readable when the link is found.
    ASSERT_EQ(::chmod(machine.host(bundle).c_str(), 0700), 0);
    ASSERT_EQ(::symlink("/tmp", machine.host(bundle + "\\Contents\\x86_64-win").c_str()), 0);
    EXPECT_FALSE(ensureAgentCanRead(bundle, bundle + "\\Contents\\x86_64-win"));
    // Nothing of a refused chain has its access changed.
    EXPECT_FALSE(platform::objectSecurity(bundle)->everyoneMayRead);
}

TEST_F(PluginInstallTest, RefusalsLeaveThePlaceUntouched) {
    const auto bytes = plugin("Foo", "1.0", "VST3");
    const auto other = plugin("Foo", "1.0", "VST3", "maker-signer", "b2");
    auto wrongName = grantFor("vst3", "Bar.vst3", bytes, "Foo", "1.0");
    // Product and version are the same, but the bytes differ: a grant is bound to the file's
    // content and not just to what its record says.
    auto changedBinary = grantFor("vst3", "Foo.vst3", other, "Foo", "1.0");
    auto wrongProduct = grantFor("vst3", "Foo.vst3", bytes, "Bar", "1.0");
    auto wrongBuild = grantFor("vst3", "Foo.vst3", bytes, "Foo", "1.0", "b9");
    auto wrongVersion = grantFor("vst3", "Foo.vst3", bytes, "Foo", "1.1");
    auto removeKind = grantFor("vst3", "Foo.vst3", bytes, "Foo", "1.0");
    removeKind.kind = grant::Kind::remove;
    auto nameWithExtraChar = grantFor("vst3", "Foo.vst3", bytes, "Foo", "1.0");
    nameWithExtraChar.name += "x";
    const auto vst2Record = plugin("Foo", "1.0", "VST2");
    // This grant fits the bytes it is sent with, as do those for the unsigned, foreign-signed,
    // reserved-name and other-digest files, so the grant cannot be the cause of their refusal and
    // the rule under test has to answer.
    auto vst2Grant = grantFor("vst3", "Foo.vst3", vst2Record, "Foo", "1.0");
    const auto unsignedBytes = plugin("Foo", "1.0", "VST3", "");
    auto unsignedGrant = grantFor("vst3", "Foo.vst3", unsignedBytes, "Foo", "1.0");
    const auto foreignSigned = plugin("Foo", "1.0", "VST3", "foreign-signer");
    auto foreignGrant = grantFor("vst3", "Foo.vst3", foreignSigned, "Foo", "1.0");
    auto badName = grantFor("vst3", "CON.vst3", bytes, "Foo", "1.0");
    // Checked against the digest made of the bytes as they came: the block's own list counts all the same.
    std::string listing(bytes.begin(), bytes.end());
    ASSERT_TRUE(testing_support::listAnotherDigest(listing));
    const std::vector<std::uint8_t> otherDigest(listing.begin(), listing.end());
    auto otherDigestGrant = grantFor("vst3", "Foo.vst3", otherDigest, "Foo", "1.0");

    struct Case {
        const char* name;
        std::string fileName;
        const std::vector<std::uint8_t>* bytes;
        const grant::Grant* grant;
        const char* answer;
    };
    const std::vector<std::uint8_t> empty;
    // The last case has no bytes and also a grant for Bar.vst3. It is answered with archive and
    // not unauthorized, so the size is judged before the grant.
    const std::vector<Case> cases = {
        {"no grant", "Foo.vst3", &bytes, nullptr, "rejected unauthorized"},
        {"a grant for another file", "Foo.vst3", &bytes, &wrongName, "rejected unauthorized"},
        {"a changed binary", "Foo.vst3", &bytes, &changedBinary, "rejected unauthorized"},
        {"another product", "Foo.vst3", &bytes, &wrongProduct, "rejected unauthorized"},
        {"another build", "Foo.vst3", &bytes, &wrongBuild, "rejected unauthorized"},
        {"another version", "Foo.vst3", &bytes, &wrongVersion, "rejected unauthorized"},
        {"a remove grant", "Foo.vst3", &bytes, &removeKind, "rejected unauthorized"},
        {"a name that differs beyond case", "Foo.vst3", &bytes, &nameWithExtraChar, "rejected unauthorized"},
        {"a VST2 record sent as vst3", "Foo.vst3", &vst2Record, &vst2Grant, "rejected record"},
        {"unsigned", "Foo.vst3", &unsignedBytes, &unsignedGrant, "rejected publisher"},
        {"signed by another publisher", "Foo.vst3", &foreignSigned, &foreignGrant, "rejected publisher"},
        {"a signature block listing another digest", "Foo.vst3", &otherDigest, &otherDigestGrant, "rejected publisher"},
        {"a reserved name", "CON.vst3", &bytes, &badName, "rejected name"},
        {"no bytes", "Foo.vst3", &empty, &wrongName, "rejected archive"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(install("vst3", c.fileName, *c.bytes, c.grant), c.answer) << c.name;
        EXPECT_TRUE(tree(vst3Place).empty()) << c.name;
        EXPECT_TRUE(noStagingCopies()) << c.name;
    }

    auto caseFolded = grantFor("vst3", "Foo.vst3", bytes, "Foo", "1.0");
    // Grant names are compared without regard to case. This request comes last because it
    // installs, and the loop above expects an empty folder.
    caseFolded.name = "INSTALL-VST3-foo.VST3";
    EXPECT_EQ(install("vst3", "Foo.vst3", bytes, &caseFolded), "installed Foo 1.0");
}

TEST_F(PluginInstallTest, OneByteOverTheLimitIsRefusedUnread) {
    const std::vector<std::uint8_t> huge(pluginBytesLimit + 1, 0);
    grant::Grant grant;
    // The grant is blank and would not authorize anything, so this answer too shows the size being
    // judged first.
    EXPECT_EQ(install("vst2", "Foo.dll", huge, &grant), "rejected archive");
}

TEST_F(PluginInstallTest, VersionsOfTheSameProduct) {
    struct Case {
        const char* name;
        const char* installedVersion;
        const char* newVersion;
        bool older;
        bool installs;
    };
    // A version that cannot be ordered, such as 2.0-beta, blocks a different one in its place, and
    // older=1 does not help, since it allows a step down that is known to be one. The same text
    // passes because equality needs no order.
    const std::vector<Case> cases = {
        {"older without older=1", "2.0", "1.5", false, false},
        {"older with older=1", "2.0", "1.5", true, true},
        {"the same version again", "2.0", "2.0", false, true},
        {"newer", "2.0", "2.1", false, true},
        {"uncomparable installed", "2.0-beta", "2.1", false, false},
        {"uncomparable even with older=1", "2.0-beta", "1.0", true, false},
        {"the same uncomparable text", "2.0-beta", "2.0-beta", false, true},
    };
    for (const auto& c : cases) {
        const auto former = plugin("Foo", c.installedVersion, "VST2");
        // Each case puts its own former copy in place first, so the outcome of the case before has
        // no effect.
        const std::string target = installed("vst2", "Foo.dll", former);
        const auto bytes = plugin("Foo", c.newVersion, "VST2");
        const std::string answer = installGranted("vst2", "Foo.dll", bytes, "Foo", c.newVersion, c.older);
        EXPECT_EQ(answer, c.installs ? "installed Foo " + std::string(c.newVersion) : "rejected version") << c.name;
        EXPECT_TRUE(read(target) == bytesText(c.installs ? bytes : former)) << c.name;
        EXPECT_EQ(tree(vst2Place), std::vector<std::string>{"Foo.dll"}) << c.name;
    }
}

TEST_F(PluginInstallTest, ANewerCopyUnderAnotherNameBlocksUnlessOlder) {
    // The comparison goes by product, not by file name: Other.vst3 holds Foo 3.0, so Foo 2.0 is a
    // step down although there is no Foo.vst3 yet.
    installed("vst3", "Other.vst3", plugin("Foo", "3.0", "VST3"));
    const auto bytes = plugin("Foo", "2.0", "VST3");
    EXPECT_EQ(installGranted("vst3", "Foo.vst3", bytes, "Foo", "2.0"), "rejected version");
    EXPECT_EQ(installGranted("vst3", "Foo.vst3", bytes, "Foo", "2.0", true), "installed Foo 2.0");
}

TEST_F(PluginInstallTest, AForeignTargetNeedsReplaceAndGoesOnlyOnSuccess) {
    const auto foreign = plugin("Bar", "1.0", "VST2");
    const std::string target = installed("vst2", "Foo.dll", foreign);
    const auto bytes = plugin("Foo", "1.0", "VST2");
    EXPECT_EQ(installGranted("vst2", "Foo.dll", bytes, "Foo", "1.0"), "rejected foreign");
    EXPECT_TRUE(read(target) == bytesText(foreign));

    // A failed placement puts the foreign file back.
    seams.rename = [](std::string_view from, std::string_view to) {
        // Fails just the renames whose source carries the new marker, which is the step that puts
        // the new file in place. Moving the former file aside and back still works, and the checks
        // below depend on that.
        return std::string_view(from).find(newMarker) != std::string_view::npos ? platform::winerr::accessDenied
                                                                                 : platform::renameNoReplace(from, to);
    };
    EXPECT_EQ(installGranted("vst2", "Foo.dll", bytes, "Foo", "1.0", false, true), "rejected replace");
    EXPECT_TRUE(read(target) == bytesText(foreign));
    EXPECT_EQ(tree(vst2Place), std::vector<std::string>{"Foo.dll"});
    seams.rename = {};

    EXPECT_EQ(installGranted("vst2", "Foo.dll", bytes, "Foo", "1.0", false, true), "installed Foo 1.0");
    EXPECT_TRUE(read(target) == bytesText(bytes));
    EXPECT_EQ(tree(vst2Place), std::vector<std::string>{"Foo.dll"});
}

// A former copy of the incoming plug-in's very bytes is the same product and
// version; one byte changed in it (same size) is no longer the maker's.
TEST_F(PluginInstallTest, AFormerCopyIsTheIncomingOneOnlyByteForByte) {
    const auto bytes = plugin("Foo", "1.0", "VST2");
    const std::string target = installed("vst2", "Foo.dll", bytes);
    EXPECT_EQ(installGranted("vst2", "Foo.dll", bytes, "Foo", "1.0"), "installed Foo 1.0");

    auto tampered = bytes;
    // One flipped bit keeps the size but breaks the match with the incoming bytes, so the file no
    // longer counts as Foo 1.0 and, without replace, is refused as foreign.
    tampered[700] ^= 1;
    put(binaryPath(target, fmt("vst2")), tampered);
    EXPECT_EQ(installGranted("vst2", "Foo.dll", bytes, "Foo", "1.0"), "rejected foreign");
    EXPECT_TRUE(read(target) == bytesText(tampered));
}

TEST_F(PluginInstallTest, ABundleHoldingOnlyNewNamesCountsAsAbsent) {
    // The bundle folder exists, but there is nothing under the binary's own name, just a leftover
    // temporary. It must not count as a former plug-in, or this plain install would need replace.
    const std::string stale = vst3Place + "\\Foo.vst3\\Contents\\x86_64-win\\Foo.vst3.harbelle-new-01dc2a3b4c5d6e7f-4242";
    put(stale, {1, 2, 3});
    const auto bytes = plugin("Foo", "1.0", "VST3");
    EXPECT_EQ(installGranted("vst3", "Foo.vst3", bytes, "Foo", "1.0"), "installed Foo 1.0");
    EXPECT_FALSE(platform::fileExists(stale));  // stale temporaries of the binary go first
}

TEST_F(PluginInstallTest, AFailedFinalRenamePutsTheFormerBinaryBack) {
    const auto former = plugin("Foo", "1.0", "VST3");
    const std::string target = installed("vst3", "Foo.vst3", former);
    // This temporary belongs to Bar.vst3 in the same folder: the cleanup may remove those of the
    // binary being installed and has to leave this one.
    const std::string otherTemp = vst3Place + "\\Foo.vst3\\Contents\\x86_64-win\\Bar.vst3.harbelle-new-01dc2a3b4c5d6e7f-1";
    put(otherTemp, {9});
    const auto before = tree(vst3Place);
    seams.rename = [](std::string_view from, std::string_view to) {
        return from.find(newMarker) != std::string_view::npos ? platform::winerr::accessDenied
                                                              : platform::renameNoReplace(from, to);
    };
    const auto bytes = plugin("Foo", "1.1", "VST3");
    EXPECT_EQ(installGranted("vst3", "Foo.vst3", bytes, "Foo", "1.1"), "rejected replace");
    EXPECT_EQ(tree(vst3Place), before);  // no temporaries; those of other binaries untouched
    EXPECT_TRUE(read(binaryPath(target, fmt("vst3"))) == bytesText(former));
    // The 5 is the Windows error for access denied, handed on from the failing rename.
    EXPECT_NE(std::find(log.begin(), log.end(), "place refused vst3 5"), log.end());
    // Putting the former binary back worked at the first try, so no pause was asked for.
    EXPECT_TRUE(waits.empty());
}

TEST_F(PluginInstallTest, AFormerBinaryNotPutBackIsGivenBackByTheNextLeftoversPass) {
    const auto former = plugin("Foo", "1.0", "VST2");
    const std::string target = installed("vst2", "Foo.dll", former);
    int renames = 0;
    seams.rename = [&renames](std::string_view from, std::string_view to) {
        return ++renames == 1 ? platform::renameNoReplace(from, to) : platform::winerr::accessDenied;
    };
    EXPECT_EQ(installGranted("vst2", "Foo.dll", plugin("Foo", "1.1", "VST2"), "Foo", "1.1"), "rejected replace");
    // One move aside, one failed placement and five tries at putting back make 7 renames. The four
    // pauses of 100 ms fall between the five tries, with none after the last.
    EXPECT_EQ(renames, 1 + 1 + 5);
    EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>(4, std::chrono::milliseconds(100)));
    EXPECT_NE(std::find(log.begin(), log.end(), "former binary not put back vst2 5"), log.end());
    const auto left = tree(vst2Place);
    ASSERT_EQ(left.size(), 2u);  // old-name and new-name of one stamp, no binary
    EXPECT_FALSE(platform::fileExists(target));
    seams.rename = {};

    // The pass finds the binary's name free, gives it back to the old copy and leaves no new copy
    // behind. The seam has to be cleared before, or the renames of this pass would be refused as
    // well.
    EXPECT_EQ(giveBackLeftovers(seams), std::vector<std::string>{"leftovers-vst2 given-back 1"});
    EXPECT_TRUE(read(target) == bytesText(former));
    EXPECT_EQ(tree(vst2Place), std::vector<std::string>{"Foo.dll"});
}

TEST_F(PluginInstallTest, ACreatedBundleIsRemovedWhenThePlacementFails) {
    // Without a former binary there is nothing to move aside, so the placement itself is what
    // fails. The folders made for it must go too, or an empty bundle would stay behind.
    seams.rename = [](std::string_view, std::string_view) { return platform::winerr::accessDenied; };
    EXPECT_EQ(installGranted("vst3", "Foo.vst3", plugin("Foo", "1.0", "VST3"), "Foo", "1.0"), "rejected replace");
    EXPECT_TRUE(tree(vst3Place).empty());
}

TEST_F(PluginInstallTest, AFormerBinaryHeldByAnotherProcessIsBusy) {
    const auto former = plugin("Foo", "1.0", "VST2");
    const std::string target = installed("vst2", "Foo.dll", former);
    // The handle shares reading but not deletion, and on Windows that keeps others from renaming
    // the file while it is open.
    Holder daw(target, platform::accessRead, platform::shareRead);
    ASSERT_TRUE(daw.held());
    EXPECT_EQ(installGranted("vst2", "Foo.dll", plugin("Foo", "1.1", "VST2"), "Foo", "1.1"), "rejected busy");
    EXPECT_TRUE(read(target) == bytesText(former));
    EXPECT_EQ(tree(vst2Place), std::vector<std::string>{"Foo.dll"});
    // Here the move aside itself fails, with 32, the Windows sharing violation, so the former
    // binary has not moved and nothing needs putting back.
    EXPECT_NE(std::find(log.begin(), log.end(), "previous aside refused vst2 32"), log.end());
}

TEST_F(PluginInstallTest, AnUnprotectedPlaceIsRefused) {
    ASSERT_EQ(platform::createFolders(vst3Place), 0u);
    // Mode 0777 lets anyone write to the folder, so a file placed there could be exchanged
    // afterwards. The grant fits, and the request is refused for the folder alone.
    ASSERT_EQ(::chmod(machine.host(vst3Place).c_str(), 0777), 0);
    EXPECT_EQ(installGranted("vst3", "Foo.vst3", plugin("Foo", "1.0", "VST3"), "Foo", "1.0"), "rejected unprotected");
    EXPECT_TRUE(tree(vst3Place).empty());
}

}  // namespace
