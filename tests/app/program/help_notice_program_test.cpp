// The help notice in the program as it is composed, against the real agent
// and the store double: a store page that did not open is said on the
// account, help, requests and write pages, and nowhere else; one that fails
// from another page brings the help page, where it is said.
#include <gtest/gtest.h>

#include "app/shell/help_notice.h"
#include "app/shell/shell.h"
#include "tests/app/program/in_program_rig.h"

namespace {

using namespace torva::nexory;

class HelpNoticeProgramTest : public program_tests::InProgramTest {};

TEST_F(HelpNoticeProgramTest, AFailedLinkIsSaidOnTheSupportAndAccountPagesOnly) {
    if (ranInside()) return;
    startProgram();
    signIn();
    auto& s = shell();
    auto* notice = dynamic_cast<ui::HelpNotice*>(s.helpNoticeStrip());
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(s.actions.openLink);

    // From a product page: the link does not open, the help page says so.
    s.show(ui::Page::product, "aurelia-verb");
    pump(100);
    s.actions.openLink("http://not-a-store.example/products/aurelia-verb", "product");
    pump(100);
    EXPECT_EQ(s.currentPage(), ui::Page::help);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->copyButton().isVisible());

    struct Case {
        ui::Page page;
        const char* argument;
        bool shown;
    };
    const Case cases[] = {
        {ui::Page::account, "", true},   {ui::Page::requests, "list", true}, {ui::Page::write, "", true},
        {ui::Page::home, "", false},     {ui::Page::plugins, "", false},     {ui::Page::library, "", false},
        {ui::Page::product, "aurelia-verb", false}, {ui::Page::help, "", true},
    };
    for (const auto& c : cases) {
        s.show(c.page, c.argument);
        pump(100);
        EXPECT_EQ(notice->isVisible(), c.shown) << static_cast<int>(c.page);
    }

    // From a page that takes the notice, the user stays where they pressed.
    s.show(ui::Page::account, {});
    pump(100);
    s.actions.openLink("http://not-a-store.example/mon-compte/profil", "profile");
    pump(100);
    EXPECT_EQ(s.currentPage(), ui::Page::account);
    EXPECT_TRUE(notice->isVisible());
}

}  // namespace
