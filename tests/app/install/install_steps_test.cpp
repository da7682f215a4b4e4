/*
 * Exercises the choices made before an installation, such as which formats are kept and what
 * request is sent, and then the traces an attempt leaves: a gesture record and a temporary folder.
 * The format checks feed builds parsed from juce objects through a helper that also compares the
 * artifacts with the build's own format list. The temporary folder check depends on real file
 * locks held by another process, so the order in which folders are made, held and released decides
 * how many the clearing counts.
 */
#include "app/install/install_steps.h"

#include <gtest/gtest.h>

#include <optional>

#include "app/core/gesture.h"
#include "platform/base/win_path.h"
#include "support/as_account.h"
#include "support/file_holder.h"
#include "support/temp_machine.h"
#include "tests/app/install/temporary_folders.h"

namespace {

using namespace torva::nexory;

// Goes through readBuild instead of filling a Build by hand, so the artifacts and the build's
// format list both come from the parser. If the parser yields nothing, value() throws and the test
// fails there.
catalogue::Build deliveryOf(std::initializer_list<const char*> formatIds) {
    // DynamicObject is reference counted and belongs to nobody until a juce::var wraps it; root is
    // wrapped in the return statement, and each artifact as it is added to the array.
    auto* root = new juce::DynamicObject();
    root->setProperty("productId", "sonwick");
    root->setProperty("version", "2.0.0");
    juce::Array<juce::var> artifacts;
    for (const char* format : formatIds) {
        auto* artifact = new juce::DynamicObject();
        artifact->setProperty("format", format);
        artifacts.add(juce::var(artifact));
    }
    root->setProperty("artifacts", artifacts);
    return catalogue::readBuild(juce::var(root)).value();
}

// The formats of the artifacts kept; the build's own list must say the same.
juce::StringArray formatsOf(const catalogue::Build& build) {
    juce::StringArray formats;
    for (const auto& artifact : build.artifacts) formats.add(artifact.format);
    // Joined strings are compared, so the order has to match as well as the content. EXPECT is
    // used because a gtest ASSERT cannot stand in a function that returns a value.
    EXPECT_EQ(build.formats.joinIntoString(" "), formats.joinIntoString(" "));
    return formats;
}

// With choosing on and clap alone ticked, the last argument decides: false keeps 1 of the 3
// formats, true keeps all 3. Default settings keep all 3 too, since nobody has chosen.
TEST(InstallSteps, WantedAndWidenedFormats) {
    formats::Settings settings;
    settings.choosing = true;
    settings.ticked = {"clap"};
    const catalogue::Build delivery = deliveryOf({"vst3", "clap", "aax"});
    EXPECT_EQ(formatsOf(wantedFormats(delivery, settings, false)), juce::StringArray{"clap"});
    EXPECT_EQ(formatsOf(wantedFormats(delivery, settings, true)).size(), 3);
    EXPECT_EQ(formatsOf(wantedFormats(delivery, {}, false)).size(), 3);

    // The former edition's VST3 on this PC joins the product's own list.
    const formats::Settings widened = widenFormats(settings, "sonwick", {"vst3", "odd"});
    // The result follows the delivery's order, not the order of the settings: vst3 comes from the
    // product's kept list, clap from the ticks, and aax is in neither.
    EXPECT_EQ(formatsOf(wantedFormats(delivery, widened, false)), (juce::StringArray{"vst3", "clap"}));
    // The word "odd" is dropped on the way in, and the ticked clap is not copied here: the
    // product's list holds what was passed and recognised.
    EXPECT_EQ(widened.kept.at("sonwick"), juce::StringArray{"vst3"});
    // When no choice is being made every format is wanted already, so there is nothing to widen
    // and no entry is created.
    EXPECT_TRUE(widenFormats({}, "sonwick", {"vst3"}).kept.empty());

    // A delivery with nothing installable is an exception, not an empty list. With vst2 and vst3
    // beside it, au is simply left out and the other two keep their order.
    EXPECT_THROW(installableFormats(deliveryOf({"au"})), std::runtime_error);
    const auto list = installableFormats(deliveryOf({"au", "vst2", "vst3"}));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].format->id, "vst2");
    // The reason word comes first and the format follows after a space. An empty format leaves no
    // trailing space, and code 0 gives an empty text even when a format is passed.
    EXPECT_EQ(blockReasonText(4, "vst3"), "link vst3");
    EXPECT_EQ(blockReasonText(9, ""), "disk-full");
    EXPECT_EQ(blockReasonText(0, "vst3"), "");

    Installer::Options options;
    options.kind = 1;
    EXPECT_EQ(makeRequest(delivery, options, "t").from, "migration");
    EXPECT_TRUE(makeRequest(delivery, options, "t").migration);
    EXPECT_EQ(makeRequest(delivery, {}, "t").from, "unknown");
    EXPECT_EQ(operationToken().length(), 32);
}

class OutcomeRecord : public testing_support::MachineTest {};

TEST_F(OutcomeRecord, TheGestureTellsWhatWasLeftAndWhatStayedAside) {
    std::vector<Gesture> seen;
    // The hook is shared by the whole process and this lambda refers to a local vector, so it is
    // cleared again before the test ends.
    gestureHook() = [&](const Gesture& gesture) { seen.push_back(gesture); };
    InstallProgress progress;
    progress.subject = "sonwick";
    progress.text = "Failed.";
    // This detail is split for the gesture: its first word becomes the cause and the second the
    // formats. The gesture's own detail starts from the text instead.
    progress.detail = "link vst3";
    progress.step = "place";
    progress.code = 5;
    progress.migration = true;
    replace::Note note;
    note.cause = "same-name";
    note.format = "clap";
    note.place = "computer";
    progress.notes = {note, note};
    progress.unknown.resize(1);
    progress.everythingPutBack = false;
    outcomeRecord(progress);
    gestureHook() = nullptr;
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].from, "migration");
    EXPECT_EQ(seen[0].result, "asked");
    EXPECT_EQ(seen[0].cause, "link");
    EXPECT_EQ(seen[0].formats, "vst3");
    // The brackets come in a fixed order: one for each note, the count of unknown copies, then the
    // state of the putting back. Two identical notes give two brackets, so they are not merged.
    EXPECT_EQ(seen[0].detail, "Failed. [left: same-name clap computer] [left: same-name clap computer] [1 copy nothing "
                              "proves ours] [NOT everything put back]");
}

}  // namespace

namespace {

// A cut-short attempt's folder as a kill leaves it: the partial archive and the
// "in-use" file, whose holder has gone.
class LeftoverTempFolders : public testing_support::MachineTest {
protected:
    // As a fixture member it is in place before the test body starts and lasts until the fixture
    // is destroyed.
    testing_support::ScopedAccount alice_{"alice"};
};

TEST_F(LeftoverTempFolders, OnlyThoseNoRunningProcessHoldsAreCleared) {
    using install_testing::temporaryFolders;
    // An attempt of another process killed with SIGKILL while it held its folder.
    const std::string killed = makeTempFolder();
    ASSERT_EQ(platform::writeFileReplacing(platform::joinPath(killed, "sonwick-vst3.zip"), std::string(4096, 'z')),
              platform::winerr::success);
    ASSERT_EQ(platform::writeFileReplacing(platform::joinPath(killed, "in-use"), ""), platform::winerr::success);
    {
        // The file is opened without any sharing, which is how a folder counts as in use. Killing
        // the holder closes its handle but leaves the file on disk, so the file's presence alone
        // must not protect the folder.
        testing_support::FileHolder holder(platform::joinPath(killed, "in-use"),
                                           platform::accessWrite | platform::accessDelete, platform::shareNone);
        ASSERT_TRUE(holder.held()) << holder.status();
        holder.kill();
    }
    // One of an older program, without the file.
    const std::string older = makeTempFolder();
    // An attempt of another process that still runs, and one of this process.
    const std::string running = makeTempFolder();
    ASSERT_EQ(platform::writeFileReplacing(platform::joinPath(running, "in-use"), ""), platform::winerr::success);
    testing_support::FileHolder holder(platform::joinPath(running, "in-use"),
                                       platform::accessWrite | platform::accessDelete, platform::shareNone);
    ASSERT_TRUE(holder.held()) << holder.status();
    std::optional<TempFolder> ours;
    ours.emplace(makeTempFolder());
    // A file of the same name is not the installer's folder.
    const std::string temp = platform::parentPath(killed);
    ASSERT_EQ(platform::writeFileReplacing(platform::joinPath(temp, "harbelle-install-notes.txt"), "x"),
              platform::winerr::success);

    // Of the four folders, the killed attempt's and the one without an "in-use" file go, which
    // makes 2. The two still in use stay.
    EXPECT_EQ(clearLeftoverTempFolders(), 2);
    EXPECT_EQ(platform::entryKind(killed), platform::EntryKind::missing);
    EXPECT_EQ(platform::entryKind(older), platform::EntryKind::missing);
    EXPECT_TRUE(platform::folderExists(running));
    EXPECT_TRUE(platform::folderExists(ours->path()));
    EXPECT_TRUE(platform::fileExists(platform::joinPath(temp, "harbelle-install-notes.txt")));

    // With its handle released, this folder becomes a leftover like the killed one, so the next
    // clearing counts 1; ours has been removed by its own TempFolder by then.
    holder.release();
    // The path is copied first because reset() destroys the TempFolder that holds it.
    const std::string ourPath = ours->path();
    ours.reset();
    EXPECT_EQ(platform::entryKind(ourPath), platform::EntryKind::missing) << "an attempt removes its own folder";
    EXPECT_EQ(clearLeftoverTempFolders(), 1);
    EXPECT_TRUE(temporaryFolders().size() == 1u && temporaryFolders()[0] == "harbelle-install-notes.txt");
}

}  // namespace
