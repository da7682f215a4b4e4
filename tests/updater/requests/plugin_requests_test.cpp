/*
 * Runs plug-in requests through applyPluginRequests on a test machine and checks the answer lines,
 * the plug-in folders and what is left in pending. A test puts copies in place, drops request
 * files, adds grants and then calls pass, which works through the folder once. Install and remove
 * requests need a grant of their name; older requests run without one. Removed copies are not
 * deleted but moved into a stamped folder, under a subfolder for their format.
 */
#include "updater/requests/plugin_requests.h"

#include "tests/common/plugin_engine/plugin_test_support.h"
#include "common/plugin_engine/plugin_removal.h"

#include <filesystem>
#include <fstream>

#include "platform/security/security_standin.h"
#include "support/as_account.h"

namespace {

using namespace plugin_testing;

const std::string vst2Place = "C:\\Program Files\\Steinberg\\VstPlugins";
const std::string vst3Place = "C:\\Program Files\\Common Files\\VST3";

class PluginRequestsTest : public PluginEngineTest {
protected:
    std::vector<std::string> pass() {
        if (!platform::fileExists(pendingFolder + "\\.keep")) put(pendingFolder + "\\.keep", {});
        PendingFolder pending(pendingFolder);
        return applyPluginRequests(pending, programFolder, removedFolder, grants.lookup(), seams);
    }
    // Remove and older requests say everything in their name and stay empty; one byte of content
    // is enough to have them rejected as a file.
    void request(const std::string& name, const std::vector<std::uint8_t>& content = {}) {
        put(pendingFolder + "\\" + name, content);
    }
    // The grant carries the full file name, .req included, since that is what the request is
    // matched by.
    void removeGrant(const std::string& name) {
        grant::Grant grant;
        grant.kind = grant::Kind::remove;
        grant.name = name;
        grants.add(grant::Kind::remove, grant);
    }
    // What is left in the pending folder besides its marker.
    std::vector<std::string> pending() {
        auto names = tree(pendingFolder);
        std::erase(names, ".keep");
        return names;
    }
    // The one removal folder of a pass and what it holds.
    std::vector<std::string> removed() {
        auto folders = platform::listFolder(removedFolder);
        // A count other than one comes back as text such as <2 folders>, so the comparison in the
        // test fails and shows what was found. A listing that fails reads as <0 folders>.
        if (!folders || folders->size() != 1) return {"<" + std::to_string(folders ? folders->size() : 0) + " folders>"};
        // A stamp such as 20260101-000000-000 has 8 + 1 + 6 + 1 + 3 = 19 characters.
        EXPECT_EQ(folders->front().name.size(), 19u);
        return tree(removedFolder + "\\" + folders->front().name);
    }
    GrantBox grants;
};

// Answers come in name order, so the two malformed names are first: install-Foo and
// install-midi-Foo sort before install-vst2 and install-vst3. The three rejections do not keep the
// good install from running.
TEST_F(PluginRequestsTest, InstallRequests) {
    const auto bytes = plugin("Foo", "1.0", "VST3");
    request("install-vst3-Foo.vst3", bytes);
    grants.add(grant::Kind::install, grantFor("vst3", "Foo.vst3", bytes, "Foo", "1.0"));
    request("install-vst2-Bar.dll", plugin("Bar", "1.0", "VST2"));  // no grant
    request("install-Foo.vst3", bytes);
    request("install-midi-Foo", bytes);
    // A leftover .incoming file in the program folder, which the pass clears although no request
    // names it.
    put(programFolder + "\\plugin-0000000100000002-77.incoming", {1});

    EXPECT_EQ(pass(), (std::vector<std::string>{"install rejected name", "install rejected name",
                                                "install-vst2 rejected unauthorized", "install-vst3 installed Foo 1.0"}));
    EXPECT_TRUE(pending().empty());
    EXPECT_TRUE(read(binaryPath(vst3Place + "\\Foo.vst3", fmt("vst3"))) == bytesText(bytes));
    EXPECT_FALSE(platform::fileExists(programFolder + "\\plugin-0000000100000002-77.incoming"));
    EXPECT_EQ(grants.left(), 0u);
}

// Past a pass's limits requests are taken unread and answered by no line;
// requests without a grant of their name are answered and count for nothing.
TEST_F(PluginRequestsTest, GrantedRequestsPastTheLimitVanishUnansweredAndUngrantedOnesNeverCount) {
    // Seventeen granted installs meet a limit of 16. The single byte matches its grant but holds
    // no plug-in, so those that are read answer rejected record, and P16, last by name, is taken
    // in silence.
    for (int i = 0; i < 17; ++i) {
        const std::string name = "P" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        request("install-vst2-" + name + ".dll", {1});
        grants.add(grant::Kind::install, grantFor("vst2", name + ".dll", {1}, name, "1.0"));
    }
    // 65 granted removals of products that are not installed: 64 answer rejected absent and the
    // last one gets no line.
    for (int i = 0; i < 65; ++i) {
        const std::string name = "remove-p" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".req";
        request(name);
        removeGrant(name);
    }
    // Older requests need no grant, so all 66 count and two go past the limit of 64.
    for (int i = 0; i < 66; ++i) request("older-vst2-p" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "@1.0.req");
    // Names without a grant of theirs, listed first, are taken and answered, and count for nothing.
    for (int i = 0; i < 40; ++i) request("install-clap-x" + std::to_string(i) + ".clap", {1});
    for (int i = 0; i < 40; ++i) request("remove-a" + std::to_string(i) + ".req");
    const auto lines = pass();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "install-vst2 rejected record"), 16) << lines.size();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "install-clap rejected unauthorized"), 40);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.starts_with("remove-") && l.ends_with(" rejected absent"); }),
              64);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.ends_with(" rejected unauthorized"); }),
              80);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("older-"); }), 64);
    // 228 files go in and 224 lines come out. The difference is one install, one removal and two
    // older requests past their limits, and the second pass does not find those again.
    EXPECT_EQ(lines.size(), 16u + 40u + 64u + 40u + 64u);
    EXPECT_TRUE(pending().empty());
    EXPECT_TRUE(pass().empty());
}

// Another user of the machine fills "pending" with request-shaped names of
// his own, granted and not: alice's one granted request is taken in the
// first pass all the same.
TEST_F(PluginRequestsTest, AnotherUsersHeapOfNamesNeverKeepsHerRequestWaiting) {
    if (!platform::accountsUseRealUids()) GTEST_SKIP() << "accounts share one host uid: nothing to keep apart";
    ASSERT_TRUE(platform::addInteractiveUser("alice"));
    ASSERT_TRUE(platform::addInteractiveUser("bob"));
    put(pendingFolder + "\\.keep", {});
    // Every account may add to "pending", as its preset lets them.
    std::filesystem::permissions(machine.root(), std::filesystem::perms(0755));
    // The loop starts at pending itself and gives it 0755 as well, so the wider 01777 has to come
    // after it. The sticky bit lets each account add files but not remove those of another.
    for (auto folder = machine.host(pendingFolder); folder != machine.root(); folder = folder.parent_path())
        std::filesystem::permissions(folder, std::filesystem::perms(0755));
    std::filesystem::permissions(machine.host(pendingFolder), std::filesystem::perms(01777));
    // Writes the file while running as the account, so that the account owns it. The owner is what
    // tells bob's files from alice's, because the names carry no user.
    const auto drop = [&](const std::string& account, const std::string& name, const std::vector<std::uint8_t>& bytes) {
        ASSERT_EQ(testing_support::asAccount(account, [&] {
                      std::ofstream(machine.host(pendingFolder + "\\" + name), std::ios::binary)
                          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
                      return platform::winerr::success;
                  }),
                  platform::winerr::success)
            << name;
    };
    for (int i = 0; i < 60; ++i) drop("bob", "install-aaaa-" + std::to_string(10 + i) + ".clap", {1});
    // Twenty granted installs exceed the limit of 16 by themselves, and B10 to B29 under vst2 sort
    // before vst3-Zed. Counted in one common list, her request would be number 21 and vanish
    // unanswered.
    for (int i = 0; i < 20; ++i) {
        const std::string name = "B" + std::to_string(10 + i);
        drop("bob", "install-vst2-" + name + ".dll", {1});
        grants.add(grant::Kind::install, grantFor("vst2", name + ".dll", {1}, name, "1.0"));
    }
    const auto bytes = plugin("Zed", "1.0", "VST3");
    drop("alice", "install-vst3-Zed.vst3", bytes);
    grants.add(grant::Kind::install, grantFor("vst3", "Zed.vst3", bytes, "Zed", "1.0"));

    const auto lines = pass();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "install-vst3 installed Zed 1.0"), lines.end());
    EXPECT_TRUE(read(binaryPath(vst3Place + "\\Zed.vst3", fmt("vst3"))) == bytesText(bytes));
}

TEST_F(PluginRequestsTest, RemoveRequestsMoveTheMakersCopiesIntoOneStampedFolder) {
    installed("vst3", "Foo.vst3", plugin("Foo", "1.0", "VST3"));
    installed("vst2", "Foo.dll", plugin("Foo", "1.0", "VST2"));
    // Same product but another signer, so remove-Foo counts 2 copies, not 3, and this file stays.
    installed("vst2", "Other.dll", plugin("Foo", "1.0", "VST2", "foreign-signer"));  // not the maker's
    installed("vst3", "a-b.vst3", plugin("a-b", "1.0", "VST3"));
    installed("vst3", "c.vst3", plugin("a-b", "1.0", "VST3"));  // edition removals take only a-b.vst3
    installed("vst2", "Baz.dll", plugin("Baz", "1.0", "VST2"));
    request("remove-Foo.req");
    removeGrant("remove-FOO.req");  // letter case folded
    request("remove-edition-vst3-a-b.req");
    removeGrant("remove-edition-vst3-a-b.req");
    // Baz is installed as VST2 alone, so a removal limited to VST3 finds nothing and Baz.dll is
    // still there at the end.
    request("remove-format-vst3-Baz.req");
    removeGrant("remove-format-vst3-Baz.req");
    request("remove-format-xyz-a.req");
    request("remove-Nothing.req");
    removeGrant("remove-Nothing.req");
    request("remove-Ungranted.req");
    request("remove-x.req", {1});

    // In listing order (names sorted ignoring case).
    EXPECT_EQ(pass(), (std::vector<std::string>{"remove-edition-vst3-a-b removed 1", "remove-Foo removed 2",
                                                "remove-format-vst3-Baz rejected absent", "remove rejected name",
                                                "remove-Nothing rejected absent",
                                                "remove-Ungranted rejected unauthorized", "remove rejected file"}));
    // Both Foo copies and a-b share one folder, since the pass uses a single stamp for its
    // removals. The format subfolders keep copies of different formats apart, and a VST3 bundle
    // moves with its whole tree.
    EXPECT_EQ(removed(), (std::vector<std::string>{"vst2", "vst2/Foo.dll", "vst3", "vst3/Foo.vst3",
                                                   "vst3/Foo.vst3/Contents", "vst3/Foo.vst3/Contents/x86_64-win",
                                                   "vst3/Foo.vst3/Contents/x86_64-win/Foo.vst3", "vst3/a-b.vst3",
                                                   "vst3/a-b.vst3/Contents", "vst3/a-b.vst3/Contents/x86_64-win",
                                                   "vst3/a-b.vst3/Contents/x86_64-win/a-b.vst3"}));
    EXPECT_EQ(tree(vst2Place), (std::vector<std::string>{"Baz.dll", "Other.dll"}));
    EXPECT_TRUE(platform::folderExists(vst3Place + "\\c.vst3"));
    EXPECT_TRUE(pending().empty());
}

// A copy that exists but cannot be opened or moved must not be reported absent, which would read
// as if it were gone.
TEST_F(PluginRequestsTest, ADawHeldCopyIsBusyNotAbsent) {
    const std::string held = installed("vst2", "Foo.dll", plugin("Foo", "1.0", "VST2"));
    installed("vst3", "Foo.vst3", plugin("Foo", "1.0", "VST3"));
    struct Case {
        const char* name;
        unsigned share;
        const char* request;
        const char* line;
    };
    // The order matters: the third case moves the VST3 copy away, while the first two ask for the
    // VST2 edition alone and leave both copies in place.
    const std::vector<Case> cases = {
        // The DAW refuses the reader: the copy cannot even be opened.
        {"holder without read sharing", platform::shareNone, "remove-edition-vst2-Foo.req",
         "remove-edition-vst2-Foo rejected busy"},
        // The reader gets in, the move does not.
        {"holder without delete sharing", platform::shareRead, "remove-edition-vst2-Foo.req",
         "remove-edition-vst2-Foo rejected busy"},
        {"others moved", platform::shareNone, "remove-Foo.req", "remove-Foo removed 1 partial"},
    };
    for (const auto& c : cases) {
        Holder daw(held, platform::accessRead, c.share);
        ASSERT_TRUE(daw.held()) << c.name;
        request(c.request);
        removeGrant(c.request);
        EXPECT_EQ(pass(), std::vector<std::string>{c.line}) << c.name;
        EXPECT_TRUE(platform::fileExists(held)) << c.name;
    }
}

TEST_F(PluginRequestsTest, OlderRequestsMoveOnlyOlderCopiesWhileANewerOneStays) {
    installed("vst3", "Foo 1.5.vst3", plugin("Foo", "1.5", "VST3"));
    // With 1.5 alone installed, removing what is below 2.0 would leave the user without a copy, so
    // the request is rejected as kept.
    request("older-vst3-Foo@2.0.req");
    request("older-vst3-Foo@x.req");
    // This name is wrong as well, but the answer is rejected file: content is checked before the
    // name.
    request("older-vst3-Foo@2.0x.req", {1});
    EXPECT_EQ(pass(), (std::vector<std::string>{"older-vst3-Foo rejected kept", "older rejected file",
                                                "older rejected name"}));
    EXPECT_TRUE(platform::folderExists(vst3Place + "\\Foo 1.5.vst3"));

    installed("vst3", "Foo.vst3", plugin("Foo", "2.0", "VST3"));
    installed("vst3", "Foo 1.0.vst3", plugin("Foo", "1.0-beta", "VST3"));  // not comparable: stays
    request("older-vst3-Foo@2.0.req");
    EXPECT_EQ(pass(), std::vector<std::string>{"older-vst3-Foo removed 1"});
    EXPECT_EQ(tree(vst3Place).front(), "Foo 1.0.vst3");
    EXPECT_FALSE(platform::folderExists(vst3Place + "\\Foo 1.5.vst3"));
    EXPECT_TRUE(platform::folderExists(vst3Place + "\\Foo.vst3"));
    // Entry 0 is the format folder vst3 and entry 1 the moved copy. removed also demands exactly
    // one folder, so the request rejected earlier left none behind.
    EXPECT_EQ(removed().at(1), "vst3/Foo 1.5.vst3");
}

// An older request judges copies by their version, not their name: a copy
// under the product's own name that a DAW holds is not older, so it is no
// reason to call the request partial.
TEST_F(PluginRequestsTest, AnOlderRequestPassesOverAHeldCopyThatIsNotOlder) {
    const std::string held = installed("vst3", "Foo.vst3", plugin("Foo", "2.0", "VST3"));
    // A newer copy that can be read, next to the held one that cannot. Against 2.0 in the request,
    // 2.5 stays and 1.5 goes.
    installed("vst3", "Foo 2.5.vst3", plugin("Foo", "2.5", "VST3"));
    installed("vst3", "Foo 1.5.vst3", plugin("Foo", "1.5", "VST3"));
    // A VST3 copy is a folder, so the hold goes on the binary inside it.
    Holder daw(binaryPath(held, fmt("vst3")), platform::accessRead, platform::shareNone);
    ASSERT_TRUE(daw.held());
    request("older-vst3-Foo@2.0.req");
    EXPECT_EQ(pass(), std::vector<std::string>{"older-vst3-Foo removed 1"});
    EXPECT_FALSE(platform::folderExists(vst3Place + "\\Foo 1.5.vst3"));
    EXPECT_TRUE(platform::folderExists(held));
}

TEST_F(PluginRequestsTest, RemovalNamesAndTakenTargets) {
    struct Case {
        const char* name;
        bool valid;
        const char* removal;
    };
    // 64 characters is the longest product id accepted; the same name with one more p is refused.
    const std::string id64(64, 'p');
    const std::vector<Case> cases = {
        {"remove-Foo.req", true, "remove-Foo"},
        {"remove-edition-vst3-a-b.req", true, "remove-edition-vst3-a-b"},
        {"remove-format-clap-x.y_z.req", true, "remove-format-clap-x.y_z"},
        {"remove-format-xyz-a.req", false, ""},
        {"remove-edition-vst3.req", false, ""},
        {"remove-.req", false, ""},
        {"remove-.x.req", false, ""},
    };
    for (const auto& c : cases) {
        const auto parsed = parseRemoveName(c.name);
        EXPECT_EQ(parsed.valid, c.valid) << c.name;
        if (c.valid) {
            EXPECT_EQ(removalName(parsed), c.removal) << c.name;
        }
    }
    EXPECT_TRUE(parseRemoveName("remove-" + id64 + ".req").valid);
    EXPECT_FALSE(parseRemoveName("remove-" + id64 + "p.req").valid);

    installed("vst3", "X.vst3", plugin("X", "1.0", "VST3"));
    const std::string folder = removedFolder + "\\20260101-000000-000";
    // X.vst3 is already taken in the removal folder, so the copy has to move under another name.
    // The number goes before the extension, giving X (2).vst3.
    ASSERT_EQ(platform::createFolders(folder + "\\vst3\\X.vst3"), 0u);
    EXPECT_EQ(removePluginFormat("X", removedFolder, PlaceMode::service, nullptr, false, folder, seams), "removed 1");
    EXPECT_TRUE(platform::folderExists(folder + "\\vst3\\X (2).vst3"));
    // The first removal moved X away, so it is installed anew. With X, X (2) and now X (3) to X
    // (9) taken, nine names are used up, and the answer is busy instead of an overwrite or an X
    // (10).
    installed("vst3", "X.vst3", plugin("X", "1.0", "VST3"));
    for (int n = 3; n <= 9; ++n) ASSERT_EQ(platform::createFolders(folder + "\\vst3\\X (" + std::to_string(n) + ").vst3"), 0u);
    EXPECT_EQ(removePluginFormat("X", removedFolder, PlaceMode::service, nullptr, false, folder, seams), "rejected busy");
}

}  // namespace
