// Legacy requests end to end: granted request files in "pending", one
// "--apply" of the updater program, the answers in its outcome and in
// "last-result.txt", the store and the registry afterwards.
#include <gmock/gmock.h>

#include <ctime>
#include <regex>
#include <sstream>

#include "common/grants/grant.h"
#include "platform/processes/process.h"
#include "platform/registry/registry.h"
#include "support/former_releases.h"
#include "support/test_pki.h"
#include "common/legacy/legacy_uninstall_keys.h"
#include "common/plugin_engine/plugin_engine.h"
#include "tests/updater/updater_fixture.h"

namespace {

using namespace torva::nexory;
namespace reg = platform::reg;
using Lines = std::vector<std::string>;

// Runs the updater as a separate process. A test speaks to it through files in "pending" and
// "authorized", and learns the result from its output, the result file, the store and the
// registry.
class LegacyApplyTest : public updater_testing::UpdaterTest {
protected:
    void SetUp() override {
        UpdaterTest::SetUp();
        testing_support::trustTestRoots();
        program = std::string(updater_testing::installPath) + "\\TorvaNexoryUpdater.exe";
        // A test build of the updater is placed under the name the real program has in the install
        // folder.
        std::filesystem::copy_file(testing_support::buildDir() / "test-programs" / "legacy-updater", host(program));
        for (const char* format : {"vst3", "vst2", "clap", "aax"})
            ASSERT_EQ(platform::createFolders(plugins::usualFolders(format)), 0u);
    }

    // The request file is empty: its name says all there is to ask. A granted request also gets a
    // grant with the same name, in a file called after the request plus ".grant".
    void request(const std::string& name, bool granted = true) {
        ASSERT_EQ(platform::writeFileReplacing(std::string(updater_testing::pendingPath) + "\\" + name, ""), 0u);
        if (!granted) return;
        updates::grant::Grant grant;
        grant.kind = updates::grant::Kind::legacy;
        grant.name = name;
        // Real time and not a fixed one, because the updater runs as its own process and the test
        // hands it no clock.
        grant.issued = static_cast<std::int64_t>(std::time(nullptr));
        ASSERT_EQ(platform::writeFileReplacing(std::string(updater_testing::authorizedPath) + "\\" + name + ".grant",
                                               grant.text()),
                  0u);
    }

    // The outcome lines printed by one "--apply", and the same in the result file.
    Lines apply() {
        platform::ChildOptions child;
        child.program = program;
        child.arguments = {"--apply"};
        child.timeout = std::chrono::seconds(60);
        const auto outcome = platform::runChild(child);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
        Lines lines;
        std::istringstream in(outcome.output);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) lines.push_back(line);
        const auto result = platform::readTextFile(std::string(updater_testing::updatesPath) + "\\last-result.txt", 65536);
        EXPECT_TRUE(result);
        // Looks for each printed line inside the result file, so further text in that file does
        // not disturb the check.
        for (const auto& line : lines) EXPECT_NE(result->find(line), std::string::npos) << line;
        return lines;
    }

    // An uninstall key of a former setup with a value far longer than the
    // store's usual text lines.
    std::vector<legacywin::SavedValue> formerKey(int view) {
        // The view picks one of the registry views in which a former setup may have left its key;
        // the tests use 0 and 1.
        const legacywin::UninstallRoots roots;
        const auto created = reg::createKey(reg::Root::localMachine, legacywin::keyPath(roots, "Torva Sonwick_is1"),
                                            reg::writeAccess | roots.views[static_cast<std::size_t>(view)]);
        EXPECT_TRUE(created);
        // The two views get different names and lengths, 30000 bytes in view 0 and 31000 in view
        // 1, so a key restored into the wrong view would be noticed. The value without a name is
        // the key's default value, and the bytes 1, 0, 0, 0 are the number 1 in little-endian
        // order.
        std::vector<legacywin::SavedValue> values = {
            {reg::typeSz, "DisplayName", reg::dataFromText(view == 0 ? "Sonwick" : "Sonwick (x86)")},
            {reg::typeSz, "", reg::dataFromText("")},
            {reg::typeBinary, "Inno Setup: Setup Log", std::vector<std::uint8_t>(30000 + 1000 * view, 0x5a)},
            {reg::typeDword, "NoModify", {1, 0, 0, 0}},
        };
        for (const auto& v : values) EXPECT_EQ(reg::setValueBytes(created->key, v.name, v.type, v.data), 0u);
        return values;
    }
    // An empty optional means that the key is gone, which differs from a key that exists without
    // values.
    std::optional<std::vector<legacywin::SavedValue>> keyNow(int view) {
        const legacywin::UninstallRoots roots;
        const auto key = reg::openKey(reg::Root::localMachine, legacywin::keyPath(roots, "Torva Sonwick_is1"),
                                      reg::readAccess | roots.views[static_cast<std::size_t>(view)]);
        if (!key) return std::nullopt;
        return legacywin::readKeyValues(*key);
    }

    // Path of the updater inside the test machine, set in SetUp before apply can use it.
    std::string program;
};

// Matches the whole line, with a stamp of eight digits, a hyphen and six digits. The id goes into
// the pattern as it is, which works because the ids used contain nothing but letters, digits and
// hyphens.
MATCHER_P(AnsweredWithStamp, id, "") {
    return std::regex_match(arg, std::regex(std::string(id) + " done [0-9]{8}-[0-9]{6}"));
}

// A full round: a plug-in and its two uninstall keys are set aside, then brought back, and at the
// end file and registry must be as they were.
TEST_F(LegacyApplyTest, AsideAndRestoreOfACopyAndItsUninstallKey) {
    const std::string bundle = plugins::usualFolders("vst3") + "\\Sonwick.vst3";
    const std::string binary = bundle + "\\Contents\\x86_64-win\\Sonwick.vst3";
    const auto image = testing_support::formerReleaseImage("sonwick", "vst3", testing_support::formerReleaseVersion(5));
    testing_support::writeHostFile(host(binary), std::string(image.begin(), image.end()));
    const auto view0 = formerKey(0);
    const auto view1 = formerKey(1);

    // Written in a different order from the one in which they are answered: the copy is dealt with
    // before its uninstall key, though requested after it.
    request("legacy-programs-aside-sonwick.req");
    request("legacy-aside-sonwick-vst3.req");
    request("legacy-aside-calvenor-vst3.req", false);
    // This one has its grant, but its name is no valid request. It is answered without repeating
    // the name.
    request("legacy-aside-sonwick-au.req");
    const Lines first = apply();
    // A fatal check, since the lines below index into the list and cut the stamps out of it.
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0], "legacy rejected name");
    EXPECT_EQ(first[1], "legacy-aside-calvenor-vst3 denied");
    EXPECT_THAT(first[2], AnsweredWithStamp("legacy-aside-sonwick-vst3"));
    EXPECT_THAT(first[3], AnsweredWithStamp("legacy-programs-aside-sonwick"));
    // The stamp is the last 15 characters of the line: 8 digits, 1 hyphen, 6 digits.
    const std::string copyStamp = first[2].substr(first[2].size() - 15);
    const std::string keyStamp = first[3].substr(first[3].size() - 15);
    EXPECT_EQ(platform::entryKind(bundle), platform::EntryKind::missing);
    EXPECT_FALSE(keyNow(0));
    EXPECT_FALSE(keyNow(1));
    const std::string store = std::string(updater_testing::removedPath) + "\\legacy";
    // The index has one line for the copy, with its stamp, product and format. The uninstall key
    // set aside in the same run is not listed there.
    EXPECT_EQ(*platform::readTextFile(store + "\\index.txt", 4096), copyStamp + " sonwick vst3\n");

    // Listed as programs-restore, purge, restore: run as restore, programs-restore, purge.
    request("legacy-programs-restore-sonwick.req");
    request("legacy-purge.req");
    request("legacy-restore-sonwick-vst3.req");
    // The restores answer with the stamps from the first run, so they name what was brought back
    // and not the time of the restoring. The purge comes last and finds nothing left to delete,
    // hence "absent".
    EXPECT_EQ(apply(), (Lines{"legacy-restore-sonwick-vst3 done " + copyStamp,
                              "legacy-programs-restore-sonwick done " + keyStamp, "legacy-purge absent",
                              "legacy-level 2"}));
    EXPECT_EQ(testing_support::readHostFile(host(binary)), std::string(image.begin(), image.end()));
    // Equal only if the key exists again and its values agree in type, name, data and order,
    // including the long binary one.
    EXPECT_EQ(keyNow(0), view0);
    EXPECT_EQ(keyNow(1), view1);
    // The index file stays, but the line of the restored copy has been taken out.
    EXPECT_EQ(*platform::readTextFile(store + "\\index.txt", 4096), "");
    EXPECT_TRUE(platform::listFolder(updater_testing::pendingPath)->size() == 1u);  // only the keep marker
}

// A request without a grant must neither be carried out nor stay behind to be answered again.
TEST_F(LegacyApplyTest, RequestWithoutItsGrantIsDeniedAndConsumed) {
    request("legacy-restore-quorvel-clap.req", false);
    request("legacy-purge.req", false);
    EXPECT_EQ(apply(), (Lines{"legacy-restore-quorvel-clap denied", "legacy-purge denied"}));
    // The second run finds the folder empty of requests, which shows that the denied ones were
    // deleted.
    EXPECT_EQ(apply(), Lines{"nothing-pending"});
}

}  // namespace
