// The toast after a folder pick: "saved" only once the file was written.
#include <gtest/gtest.h>

#include "app/look/text_lookup.h"
#include "app/shell/shell.h"
#include "tests/app/look/gui_environment.h"

namespace {

using namespace torva::nexory;

// Builds a real Shell around stubbed folder functions, so a folder pick runs from
// applyFolderChoice through to the toast. The write stub counts its calls and returns writes,
// which a test flips between picks to choose the outcome.
struct Rig {
    bool writes = true;
    int written = 0;
    std::unique_ptr<ui::Shell> shell;

    Rig() {
        look_tests::startGui();
        ui::ShellParts parts;
        parts.settingsFolder = "C:\\Users\\alice\\AppData\\Roaming\\Harbelle Nexory";
        parts.folders.usual = [](const juce::String& format) {
            return format == "vst3" ? juce::String("C:\\Program Files\\Common Files\\VST3") : juce::String();
        };
        parts.folders.verdict = [](const juce::String&, bool) { return 0; };
        parts.folders.write = [this](const std::string&, const folders::Settings&) {
            ++written;
            return writes;
        };
        shell = std::make_unique<ui::Shell>([] {}, [] {}, [](bool) {}, std::move(parts));
        shell->setBounds(0, 0, 1280, 800);
    }
    ~Rig() {
        // The shell goes before the pump and before the members are destroyed, because its write
        // function holds a pointer to this rig.
        shell.reset();
        look_tests::pump(5);
    }
    juce::String toast() { return shell->toastBox().isVisible() ? shell->toastBox().message() : juce::String(); }
};

TEST(FolderPickToast, AFailedSaveKeepsItsOwnMessage) {
    Rig rig;
    rig.writes = false;
    rig.shell->applyFolderChoice("vst3", "D:\\Plugins\\VST3");
    EXPECT_EQ(rig.written, 1);
    EXPECT_EQ(rig.toast(), ui::text(ui::Text::installRetry));

    rig.writes = true;
    // The same folder that usual gives for vst3, in lower case and with forward slashes; it is
    // still written, so the count reaches 2.
    rig.shell->applyFolderChoice("vst3", "c:/program files/common files/vst3");
    EXPECT_EQ(rig.written, 2);
    EXPECT_EQ(rig.toast(), ui::textWith(ui::Text::prefFoldersSaved, {{"format", "VST3"}}));
}

}  // namespace
