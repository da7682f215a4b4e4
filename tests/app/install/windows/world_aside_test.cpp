// Setting copies aside and giving them back on real files: the account's
// reserve on one drive letter and across two, a file another process holds,
// and the updater service's answers.
#include "tests/app/install/windows/world_fixture.h"

#include "app/install/windows/daw_busy.h"
#include "support/file_holder.h"
#include "support/running_daw.h"

namespace world_testing {
namespace {

using platform::EntryKind;

// Puts a result on one line so that a test compares all of it at once. A failure reads cause /
// detail / code / held / folder, with "-" for what is unset, as in "daw-holds-file / a program
// holds the copy / 32 / held / -". The stamp shows only as present or not, because the account's
// stamp depends on the time of the run.
std::string describe(const replace::StepResult& result) {
    if (result.done) return "done " + result.where + " " + (result.stamp.empty() ? "-" : "stamp");
    return result.step.cause + " / " + result.step.detail + " / " + std::to_string(result.step.code) + " / " +
           (result.step.heldByDaw ? "held" : "-") + " / " + (result.step.folder.empty() ? "-" : result.step.folder);
}

class WorldAside : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        platform::addDrive('D');
        ground.places = {{"vst3", accountFolder("VST3"), "account", "standard"}};
    }

    // The World's copy of `path` as copies lists it.
    replace::Copy listed(WinWorld& w, const std::string& path, const replace::Request& request = {}) {
        w.targets(request);
        for (const auto& copy : w.copies(request, w.formats))
            if (copy.path == path) return copy;
        // A fatal assertion can't be used in a function that returns a value, so the failure is
        // recorded and the test carries on with an empty Copy.
        ADD_FAILURE() << "not listed: " << path;
        return {};
    }

    // Whole means here that the binary is a file at its path in the bundle. Its bytes and the
    // other files are not looked at, so a test that depends on them checks them itself.
    bool whole(const std::string& bundle) {
        return platform::entryKind(plugins::binaryPath(bundle, *plugins::formatById("vst3"))) == EntryKind::file;
    }
    bool reserveEmpty() {
        // A reserve folder that can't be listed, for instance because it was never made, counts as
        // empty.
        const auto listing = platform::listFolder(ground.reserveFolder);
        return !listing || listing->empty();
    }
};

TEST_F(WorldAside, TheAccountMovesACopyIntoItsReserveAndGivesItBack) {
    const std::string copyPath = placePlugin(accountFolder("VST3"), "Sonwick.vst3", "vst3", current("vst3", "1.0.0", "b1"));
    auto w = world({"vst3"});
    const replace::Copy copy = listed(w, copyPath);
    // The mover says who can move the copy: 0 the account, 1 the updater service, 2 nobody.
    ASSERT_EQ(copy.mover, 0);

    const replace::StepResult reserve = w.reserveFor({}, copy);
    ASSERT_EQ(reserve.where, "account");
    // reserveFor already makes the entry's folder, so setAside finds the parent of its destination
    // in place.
    EXPECT_EQ(platform::entryKind(platform::parentPath(reserve.reservePath)), EntryKind::folder);
    const replace::StepResult aside = w.setAside({}, copy, reserve);
    ASSERT_EQ(describe(aside), "done account stamp");
    EXPECT_EQ(aside.reservePath, reserve.reservePath);
    EXPECT_TRUE(whole(aside.reservePath));
    EXPECT_EQ(platform::entryKind(copyPath), EntryKind::missing);

    // giveBack takes the result of setAside, whose reservePath says where the copy lies now. The
    // entry's folders go as well, which leaves the reserve empty.
    EXPECT_TRUE(w.giveBack({}, copy, aside));
    EXPECT_TRUE(whole(copyPath));
    EXPECT_TRUE(reserveEmpty());
}

TEST_F(WorldAside, ACopyOnAnotherDriveGoesThereAndBackWhole) {
    ASSERT_EQ(platform::createFolders("D:\\Chosen"), 0u);
    ground.chosenFolders = {{"vst3", "D:\\Chosen"}};
    const std::string copyPath = placePlugin("D:\\Chosen", "Sonwick.vst3", "vst3", current("vst3", "1.0.0", "b1"));
    // A second file is needed because whole() looks at the binary alone; after the round trip it
    // shows that the rest of the bundle came along.
    put(copyPath + "\\Contents\\Resources\\moduleinfo.json", {'{', '}'});
    auto w = world({"vst3"});
    const replace::Copy copy = listed(w, copyPath);
    ASSERT_TRUE(copy.atPlace);

    const replace::StepResult aside = w.setAside({}, copy, w.reserveFor({}, copy));
    ASSERT_EQ(describe(aside), "done account stamp");
    EXPECT_TRUE(aside.reservePath.starts_with("C:\\"));
    EXPECT_TRUE(whole(aside.reservePath));
    EXPECT_EQ(platform::entryKind("D:\\Chosen\\Sonwick.vst3"), EntryKind::missing);

    EXPECT_TRUE(w.giveBack({}, copy, aside));
    EXPECT_TRUE(whole(copyPath));
    EXPECT_EQ(platform::entryKind(copyPath + "\\Contents\\Resources\\moduleinfo.json"), EntryKind::file);
    EXPECT_TRUE(reserveEmpty());
}

TEST_F(WorldAside, AFileHeldByAnotherProcessKeepsTheCopyWholeInItsPlace) {
    ASSERT_EQ(platform::createFolders("D:\\Chosen"), 0u);
    ground.chosenFolders = {{"vst3", "D:\\Chosen"}};
    const std::string onD = placePlugin("D:\\Chosen", "Sonwick.vst3", "vst3", current("vst3", "1.0.0", "b1"));
    const std::string onC = placePlugin(accountFolder("VST3"), "Sonwick.vst3", "vst3", current("vst3", "1.0.0", "b1"));
    const auto* vst3 = plugins::formatById("vst3");
    // The running processes decide here, so the holder's program name matters. Code 32 counts as
    // held whatever the program, but code 5 only beside a DAW: on C:, scanner.exe gives
    // "other-copy" and Cubase 13.exe gives "daw-holds-file".
    ground.dawTest = [] { return isDawRunning(); };
    dawRuleSeams().agentAnswer = [] { return AgentAnswer{0, 0}; };

    struct Case {
        std::string copy, holder;
        std::string result;
    };
    const Case cases[] = {
        // Across volumes the copy is made, the held binary cannot be removed,
        // and what was removed comes back: the move fails with the sharing violation.
        {onD, "scanner.exe", "daw-holds-file / a program holds the copy / 32 / held / -"},
        {onD, "reaper.exe", "daw-holds-file / a program holds the copy / 32 / held / -"},
        // On one volume the folder stays while a file in it is held: access
        // denied, which counts as a DAW's only while one runs.
        {onC, "scanner.exe", "other-copy / the account could not move it into its reserve / 5 / - / " + accountFolder("VST3")},
        {onC, "Cubase 13.exe", "daw-holds-file / a program holds the copy / 5 / held / -"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copy + " held by " + c.holder);
        auto w = world({"vst3"});
        // The copy is listed before the holder opens its binary, so the hold begins between the
        // listing and the move.
        const replace::Copy copy = listed(w, c.copy);
        testing_support::RunningDaw holder(c.holder, plugins::binaryPath(c.copy, *vst3), platform::accessRead,
                                           platform::shareRead);
        ASSERT_TRUE(holder.held()) << holder.status();
        const replace::StepResult reserve = w.reserveFor({}, copy);
        EXPECT_EQ(describe(w.setAside({}, copy, reserve)), c.result);
        // The holder quits before the next case, which may move the same bundle. Each failure must
        // also have cleared its entry, so that the next case starts from an empty reserve.
        holder.quit();
        EXPECT_TRUE(whole(c.copy));
        EXPECT_TRUE(reserveEmpty());
    }
    // The seams live outside the fixture, so they are reset by hand for the tests that follow.
    dawRuleSeams() = {};
}

TEST_F(WorldAside, ACopyThatChangedOrThatNobodyMayMoveStays) {
    const std::string account = accountFolder("VST3");
    const std::string proven = placePlugin(account, "Sonwick.vst3", "vst3", current("vst3", "1.0.0", "b1"));
    const std::string unproven = placePlugin(in(account, "Other"), "Sonwick.vst3", "vst3", unknownBuild());
    auto w = world({"vst3"});
    replace::Copy provenCopy = listed(w, proven);
    replace::Copy unprovenCopy = listed(w, unproven);
    replace::Request yes;
    yes.answer = replace::Answer::replace;

    // Nothing proves the copy and nobody agreed to replace it.
    EXPECT_EQ(describe(w.setAside({}, unprovenCopy, {})), "system-refused / the copy is no longer what was listed / 0 / - / -");
    // The same with the user's yes moves it.
    EXPECT_EQ(describe(w.setAside(yes, unprovenCopy, w.reserveFor(yes, unprovenCopy))), "done account stamp");

    // A copy nothing proved, which has become the maker's since.
    placePlugin(in(account, "Other"), "Sonwick.vst3", "vst3", current("vst3"));
    // The listing was of an unproven file. Now that the path holds the maker's build, the listing
    // no longer fits, and even the yes doesn't move it.
    EXPECT_EQ(describe(w.setAside(yes, unprovenCopy, {})), "system-refused / the copy is no longer what was listed / 0 / - / -");
    // The maker's copy, replaced by something else meanwhile.
    put(plugins::binaryPath(proven, *plugins::formatById("vst3")), unknownBuild());
    EXPECT_EQ(describe(w.setAside({}, provenCopy, {})), "system-refused / the copy is no longer what was listed / 0 / - / -");
    // The listed build goes back, so that the refusals below come from the mover and not from
    // changed bytes.
    put(plugins::binaryPath(proven, *plugins::formatById("vst3")), current("vst3", "1.0.0", "b1"));

    provenCopy.mover = 2;
    EXPECT_EQ(describe(w.setAside({}, provenCopy, {})), "other-copy / nobody may move it / 0 / - / " + account);
    // The place changes the cause alone: away from it the copy is "other-copy", at it
    // "not-movable".
    provenCopy.atPlace = true;
    EXPECT_EQ(describe(w.setAside({}, provenCopy, {})), "not-movable / nobody may move it / 0 / - / " + account);

    // The account may not move what lies in the service's folders.
    const std::string inService = placePlugin(usual("vst3"), "Sonwick.vst3", "vst3", current("vst3", "1.0.0", "b1"));
    replace::Copy serviceCopy = listed(w, inService);
    ASSERT_EQ(serviceCopy.mover, 1);
    // Forcing 0 sends the copy down the account's path, which must refuse a service folder itself
    // instead of relying on the mover.
    serviceCopy.mover = 0;
    EXPECT_EQ(describe(w.setAside({}, serviceCopy, {})),
              "not-movable / the folder belongs to administrators / 0 / - / " + usual("vst3"));
    EXPECT_TRUE(whole(inService));
}

TEST_F(WorldAside, TheServiceMovesCopiesOfItsFoldersAndIsBelievedOnlyWhenTheCopyIsGone) {
    const std::string copyPath = placePlugin(usual("vst3"), "Sonwick.vst3", "vst3", current("vst3", "1.0.0", "b1"));
    auto w = world({"vst3"});
    const replace::Copy copy = listed(w, copyPath);
    ASSERT_EQ(copy.mover, 1);
    ASSERT_EQ(w.reserveFor({}, copy).where, "computer");

    // Each answer leaves the copy where it is, so "done" is checked against the disk and refused.
    // "busy" is read as a DAW's hold although the code is 0, and an exception's text becomes the
    // detail of the step instead of leaving setAside.
    const struct {
        std::function<std::string(const std::string&)> answer;
        std::string result;
    } cases[] = {
        {[](const std::string&) { return "done 20250314-101502"; },
         "service-refused / the service answered done and the copy is still there / 0 / - / -"},
        {[](const std::string&) { return "busy"; }, "daw-holds-file / the service answered busy / 0 / held / -"},
        {[](const std::string&) { return ""; }, "service / no answer / 0 / - / -"},
        {[](const std::string&) { return "denied"; }, "service / the service answered denied / 0 / - / -"},
        {[](const std::string&) { return "occupied 3"; }, "service-refused / the service answered occupied 3 / 0 / - / -"},
        {[](const std::string&) -> std::string { throw std::runtime_error("pending folder missing"); },
         "service / pending folder missing / 0 / - / -"},
    };
    for (const auto& c : cases) {
        serviceAnswer = c.answer;
        EXPECT_EQ(describe(w.setAside({}, copy, {"", {}, "computer", "", ""})), c.result);
    }
    EXPECT_EQ(asked.front(), "legacy-put-aside-usual-vst3-Sonwick.vst3");

    // The service takes it: the answer's stamp and the copy's name are kept.
    serviceAnswer = [this, copyPath](const std::string&) {
        // This does the service's part: with the copy gone, the same "done" that was refused above
        // is believed.
        EXPECT_EQ(platform::removeTree(copyPath), 0u);
        return std::string("done 20250314-101502");
    };
    const replace::StepResult aside = w.setAside({}, copy, {});
    EXPECT_EQ(describe(aside), "done computer stamp");
    EXPECT_EQ(aside.stamp, "20250314-101502");
    // For the service this is a bare name, not a path; the stamp and this name go into the request
    // that puts the copy back.
    EXPECT_EQ(aside.reservePath, "Sonwick.vst3");

    serviceAnswer = [](const std::string&) { return "done"; };
    EXPECT_TRUE(w.giveBack({}, copy, aside));
    EXPECT_EQ(asked.back(), "legacy-put-back-20250314-101502-vst3-Sonwick.vst3");
    // An answer of "absent" and an exception both make giveBack false; the exception does not
    // reach the caller.
    serviceAnswer = [](const std::string&) { return "absent"; };
    EXPECT_FALSE(w.giveBack({}, copy, aside));
    serviceAnswer = [](const std::string&) -> std::string { throw std::runtime_error("no"); };
    EXPECT_FALSE(w.giveBack({}, copy, aside));

    // A copy in a folder the service does not know for its format is not asked about.
    asked.clear();
    replace::Copy stray = copy;
    // The path alone differs from the listed copy. With nothing there, the listing check refuses;
    // once a bundle is there, the unknown folder gives "absent" and no request goes out.
    stray.path = "C:\\Program Files\\Found\\Sonwick.vst3";
    EXPECT_EQ(describe(w.setAside({}, stray, {})), "system-refused / the copy is no longer what was listed / 0 / - / -");
    placePlugin("C:\\Program Files\\Found", "Sonwick.vst3", "vst3", current("vst3", "1.0.0", "b1"));
    EXPECT_EQ(describe(w.setAside({}, stray, {})), "service / absent / 0 / - / -");
    EXPECT_TRUE(asked.empty());
    ground.serviceCallback = nullptr;
    // The service's answer above removed this copy, so it has to be back, or the listing check
    // would refuse it before the missing callback matters.
    placePlugin(usual("vst3"), "Sonwick.vst3", "vst3", current("vst3", "1.0.0", "b1"));
    EXPECT_EQ(describe(w.setAside({}, copy, {})), "service / absent / 0 / - / -");
    EXPECT_FALSE(w.giveBack({}, copy, aside));
}

TEST_F(WorldAside, AGiveBackNeverOverwritesAPlaceTakenMeanwhile) {
    const std::string copyPath = placePlugin(accountFolder("VST3"), "Sonwick.vst3", "vst3", current("vst3", "1.0.0", "b1"));
    auto w = world({"vst3"});
    const replace::Copy copy = listed(w, copyPath);
    const replace::StepResult aside = w.setAside({}, copy, w.reserveFor({}, copy));
    ASSERT_TRUE(aside.done);
    placePlugin(accountFolder("VST3"), "Sonwick.vst3", "vst3", unknownBuild());
    // An unknown build now lies at the path, so giveBack has to fail and leave the old build whole
    // in the reserve.
    EXPECT_FALSE(w.giveBack({}, copy, aside));
    EXPECT_TRUE(whole(aside.reservePath));
}

}  // namespace
}  // namespace world_testing
