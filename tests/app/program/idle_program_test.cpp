// The signed-in program left alone, as it is composed: nothing in it keeps
// the framework asking the X server where the pointer is, and only the
// focused editor's caret blinks.
#include <functional>

#include <gtest/gtest.h>

#include "app/look/editor_pointer_watch.h"
#include "app/look/resting_caret.h"
#include "app/panel/nexory_panel.h"
#include "app/shell/shell.h"
#include "tests/app/program/in_program_rig.h"

namespace {

using namespace torva::nexory;

class IdleProgramTest : public program_tests::InProgramTest {};

void eachCaret(juce::Component& c, const std::function<void(ui::RestingCaret&)>& f) {
    for (auto* child : c.getChildren()) {
        if (auto* caret = dynamic_cast<ui::RestingCaret*>(child)) f(*caret);
        eachCaret(*child, f);
    }
}

TEST_F(IdleProgramTest, NothingWatchesThePointerAndOnlyTheFocusedEditorBlinks) {
    if (ranInside()) return;
    startProgram();
    signIn();
    pump(500);
    EXPECT_EQ(ui::globalMouseListenerCount(), 0) << "a global mouse listener makes the framework ask for the pointer";
    auto* window = panel().getTopLevelComponent();
    ASSERT_NE(window, nullptr);
    int carets = 0;
    eachCaret(*window, [&carets](ui::RestingCaret& caret) {
        ++carets;
        auto* editor = caret.findParentComponentOfClass<juce::TextEditor>();
        const bool focused = editor != nullptr && editor->hasKeyboardFocus(false);
        // A step of the blink rests the caret of an editor without the focus.
        caret.step();
        EXPECT_EQ(caret.blinking(), focused) << (editor != nullptr ? editor->getName() : juce::String("?"));
    });
    EXPECT_GT(carets, 1) << "the sign-in card's and the shell's editors";
}

}  // namespace
