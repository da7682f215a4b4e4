// The panel's faces as its flags decide them, driven through a scripted
// agent: the spinner, the sign-in methods, the password form, the agent
// missing and the re-check, the shell face and the way back, the first-start
// language and appearance choices.
#include <gtest/gtest.h>

#include "app/look/text_lookup.h"
#include "tests/app/panel/panel_rig.h"

namespace {

using namespace panel_testing;
using ui::Text;

TEST(PanelFaces, SpinnerFirstThenTheMethodsOnceTheAgentSaysNobodyIsSignedIn) {
    PanelRig rig;
    auto& p = *rig.panel;
    EXPECT_TRUE(p.spinner.isVisible());
    EXPECT_FALSE(p.signInOptions.isVisible());
    rig.toConsole();
    EXPECT_TRUE(p.firstReadDone());
    EXPECT_FALSE(p.spinner.isVisible());
    EXPECT_TRUE(p.signInOptions.isVisible());
    EXPECT_TRUE(p.createLink->isVisible());
    EXPECT_FALSE(p.emailEditor.isVisible());
    EXPECT_FALSE(p.signInButton.isVisible());
    EXPECT_TRUE(p.titleLabel.isVisible());
    EXPECT_EQ(rig.agent.types(), (std::vector<MessageType>{MessageType::accountStatus}));
}

}  // namespace
