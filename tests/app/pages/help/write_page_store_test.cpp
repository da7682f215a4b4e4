// The new-request page over the inbox engine and the store double: a request
// the store took but whose answer was lost, sent again from the page, is one
// request at the store.
#include <gtest/gtest.h>

#include "app/actions/actions.h"
#include "app/actions/support_ui.h"
#include "app/look/text_lookup.h"
#include "app/pages/help/write_page.h"
#include "app/store/catalogue/session.h"
#include "tests/app/look/gui_environment.h"
#include "tests/app/support/inbox_over_https.h"

namespace {

using namespace torva::nexory;

class WritePageOverHttps : public support_testing::InboxOverHttps {
protected:
    void SetUp() override {
        look_tests::startGui();
        InboxOverHttps::SetUp();
        actions.support = std::make_shared<ui::SupportUi>();
        actions.support->inbox = engine.get();
        actions.refresh = [] {};
        actions.show = [](ui::Page, const juce::String&) {};
    }
    void TearDown() override {
        page.reset();
        actions.support.reset();
        InboxOverHttps::TearDown();
    }
    // A new page, as the shell builds one at each change of the request's state.
    ui::WritePage& rebuild() {
        page.reset();
        page = std::make_unique<ui::WritePage>(actions, session, juce::String());
        page->setSize(1280, 10);
        page->setSize(1280, page->arrange(1280));
        return *page;
    }

    ui::Actions actions;
    ui::Session session;
    std::unique_ptr<ui::WritePage> page;
};

TEST_F(WritePageOverHttps, ARequestWhoseAnswerWasLostIsSentAgainUnderItsKey) {
    engine->openList();
    settle();
    fault("request", "answer-lost");

    auto& first = rebuild();
    first.kindControls()[4]->onClick();  // Nexory or other
    actions.support->requestEditor.setText("Nexory does not start after the update.", juce::sendNotificationSync);
    ASSERT_NE(first.sendControl(), nullptr);
    first.sendControl()->onClick();
    settle();
    ASSERT_EQ(engine->writeState.state, 2);
    EXPECT_EQ(engine->writeState.failure, inbox::server);
    ASSERT_EQ(inboxOfStore()["requests"].size(), 1) << "the store took it";

    auto& again = rebuild();
    ASSERT_NE(again.sendControl(), nullptr);
    EXPECT_EQ(again.sendControl()->getName(), ui::text(ui::Text::requestsRetry));
    again.sendControl()->onClick();
    settle();
    EXPECT_EQ(engine->writeState.state, 3);
    EXPECT_EQ(inboxOfStore()["requests"].size(), 1) << "sent again under the same key, taken once";
}

}  // namespace
