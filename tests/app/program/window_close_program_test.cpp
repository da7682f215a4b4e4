// Closing the main window in the program as it is composed, signed in with a
// creator's account against the real agent and the store double: the window
// hides into the notification area and leaves no read-only preview open.
#include <string>

#include <gtest/gtest.h>

#include "app/look/clickable.h"
#include "app/look/text_lookup.h"
#include "app/panel/nexory_panel.h"
#include "app/program/main_window.h"
#include "app/shell/shell.h"
#include "support/temp_machine.h"
#include "tests/app/program/in_program_rig.h"

namespace {

using namespace torva::nexory;
namespace ts = testing_support;

// The first button below `root` named `name`, depth first.
juce::Button* findButton(juce::Component& root, const juce::String& name) {
    for (auto* child : root.getChildren()) {
        if (auto* button = dynamic_cast<juce::Button*>(child); button != nullptr && button->getName() == name)
            return button;
        if (auto* found = findButton(*child, name)) return found;
    }
    return nullptr;
}

class WindowCloseProgramTest : public program_tests::InProgramTest {
protected:
    // A creator's account: the catalogue offers the read-only preview.
    void startStore() override {
        InProgramTest::startStore();
        juce::var document = program_tests::sampleCatalogue();
        document.getDynamicObject()->setProperty("canPreviewPreparation", true);
        serveCatalogue(document);
    }
};

TEST_F(WindowCloseProgramTest, ClosingTheWindowLeavesNoPreviewOpen) {
    if (ranInside()) return;
    startProgram();
    signIn();
    ASSERT_TRUE(shell().currentSession().mayPreviewPreparations);

    auto* toggle = findButton(shell(), ui::text(ui::Text::adminPublicTitle));
    ASSERT_NE(toggle, nullptr) << "the preview switch of a creator";
    toggle->triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return shell().openPublicView() != nullptr; }, 5000)) << "the preview opens";

    app().mainWindow()->closeButtonPressed();
    EXPECT_FALSE(app().mainWindow()->isVisible());
    EXPECT_EQ(shell().openPublicView(), nullptr) << "no preview stays behind the hidden window";
    EXPECT_TRUE(shell().isVisible()) << "the shell is the face shown again";
}

}  // namespace
