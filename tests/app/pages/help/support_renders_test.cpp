// The help page's steps, the requests page and the new-request page
// rendered at their breakpoints, in both themes and both languages, saved
// as PNG files in build/renders/ for a person to look at, with the colours
// of their main controls sampled where the painters put them.
#include <gtest/gtest.h>

#include "app/look/text_lookup.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"
#include "app/migration/engine.h"
#include "app/pages/help/help_page.h"
#include "app/pages/help/requests_page.h"
#include "app/pages/help/write_page.h"
#include "app/store/catalogue/session.h"
#include "support/temp_machine.h"
#include "tests/app/look/theme_cases.h"
#include "tests/app/pages/help/support_rig.h"
#include "tests/app/look/layout_checks.h"
#include "tests/app/look/render_files.h"

namespace pages_testing {
namespace {

using help_testing::tip;

using Case = look_tests::ThemeCase;

// The breakpoints: compact, narrow, between, wide.
const struct Size {
    // Tests also pick from this table by place: sizes[0] is the compact 900 by 560 and sizes[2]
    // the 1280 by 800, so the order has to stay.
    int width, height;
} sizes[] = {{900, 560}, {1000, 760}, {1280, 800}, {1600, 940}};

// Compares each channel by itself, with the tolerance included: red 100 and 112 are near, 100 and
// 113 are not. Alpha is left out. The channels are bytes, but the subtraction is done in int, so
// it cannot wrap.
bool near(juce::Colour a, juce::Colour b, int tolerance = 12) {
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

// Every test here runs once for each theme and language pair, on a rig of its own. The theme, the
// colours of the look and feel and the language are globals, so TearDown has to set them back for
// the tests that follow.
class SupportRenders : public ::testing::TestWithParam<Case> {
protected:
    // The theme case comes before the rig, so that what the rig builds is built under it. The
    // callbacks are stubs: restore hands back a default result and restores nothing.
    void SetUp() override {
        look_tests::useThemeCase(GetParam());
        rig = std::make_unique<SupportRig>();
        rig->session.agentVersion = "0.2.70";
        rig->help->agentKnown = rig->help->agentPresent = true;
        rig->help->lastUpdateCheck = 1900000000;
        rig->actions.usageSaidNo = [] { return true; };
        rig->actions.askUsageAgain = [] {};
        rig->actions.restore = [](const juce::String&, migration::RestoreReason) { return migration::RestoreResult{}; };
        // juce::Time counts months from 0, so the 2 stands for March.
        rig->session.migration.restorables = {{"quorvel", true, juce::Time(2031, 2, 1, 12, 0).toMilliseconds()}};
        rig->help->helpPlugins = [] {
            ui::HelpPlugins plugins;
            plugins.ready = true;
            plugins.products = {{"calvenor", "Calvenor", {}}, {"quorvel", "Quorvel", {}}};
            return plugins;
        };
    }
    // The rig goes first, while the theme it was built with is still in force. The look and feel
    // gets its colours after the theme is set, since they are taken from it.
    void TearDown() override {
        rig.reset();
        appearance::applyStudioTheme(true);
        console::LookAndFeel::current()->applyColours();
        appearance::currentLanguage = appearance::Language::french;
    }

    // The theme case is part of the file name, so that the four runs of a test do not overwrite
    // each other's pictures. A failed save marks the test failed but returns only from here.
    void save(const juce::Image& image, const std::string& what) {
        ASSERT_TRUE(look_tests::saveRender(image, "support-" + what + "-" + GetParam().name()));
    }

    // Lays the page out at the size, draws it, saves it and checks that the picture shows the
    // page. The size is added to the name, as in support-home-900x560 followed by the case. The
    // image is returned so that a test can sample colours from it.
    template <typename Page>
    juce::Image shoot(Page& page, const Size& size, const std::string& what) {
        rig->show(page, size.width, size.height);
        auto image = look_tests::renderOf(page);
        save(image, what + "-" + std::to_string(size.width) + "x" + std::to_string(size.height));
        look_tests::expectShowsItsPage(page, image, what);
        return image;
    }

    // The middle of a control in the picture.
    static juce::Colour middleOf(const juce::Image& image, juce::Component* control) {
        // The point is 6 in from the top left corner, so a control at 100, 50 is sampled at 106,
        // 56. The bounds are relative to the control's parent: they fit the image when that parent
        // is the page itself.
        const auto b = control->getBoundsInParent();
        return image.getPixelAt(b.getX() + 6, b.getY() + 6);
    }

    // Brings the help state to a finished run with these tips. The earlier run is ended first, and
    // the result is handed to the services before the new run starts, because the run takes it
    // from there. The phase changes on the message loop, hence the wait.
    void runTo(std::vector<diagnostic::ClientAdvice> tips, bool partial = false) {
        rig->help->finish();
        auto result = help_testing::resultWith(std::move(tips), partial);
        result.dawChoices = {{"live", "Ableton Live"}, {"reaper", "REAPER"}, {"cubase", "Cubase"}};
        rig->services.resultIs(result);
        rig->help->startAllPlugins();
        ASSERT_TRUE(help_testing::pumpUntil([this] { return rig->help->phase == ui::HelpState::result; }));
    }

    std::unique_ptr<SupportRig> rig;
};

TEST_P(SupportRenders, HelpHome) {
    const auto& c = appearance::colours();
    for (int i = 1; i <= 3; ++i) rig->thread(support_testing::threadId(i).c_str(), "Quorvel " + juce::String(i));
    rig->box.summaries[0].lastReply = 5;
    rig->box.summaries[1].status = inbox::waitingCustomer;
    for (const auto& size : sizes) {
        ui::HelpPage page(rig->actions, rig->session, {});
        const auto image = shoot(page, size, "home");
        EXPECT_TRUE(near(middleOf(image, page.primaryControl()), c.accent)) << size.width;
        EXPECT_TRUE(near(middleOf(image, page.writeControl()), c.button)) << size.width;
    }
    // Without an inbox the page has to do without the requests. The pages above were local to the
    // loop, so none is left that still uses it.
    rig->actions.support->inbox = nullptr;
    ui::HelpPage alone(rig->actions, rig->session, {});
    shoot(alone, sizes[2], "home-site");
}

TEST_P(SupportRenders, HelpAccountBeforeRunningAndSent) {
    for (const auto& size : sizes) {
        ui::HelpPage account(rig->actions, rig->session, "account");
        shoot(account, size, "account");
        ui::HelpPage before(rig->actions, rig->session, "plugin");
        shoot(before, size, "before");
    }
    // holdRuns keeps the run from reaching its result, so the page can be drawn at a steady
    // halfway point; the sections done are filled in by hand.
    rig->services.record->holdRuns = true;
    rig->help->startAllPlugins();
    rig->help->sectionsDone = {"computer", "audio", "network", "nexory"};
    for (const auto& size : sizes) {
        ui::HelpPage running(rig->actions, rig->session, "plugin");
        shoot(running, size, "running");
    }
    rig->help->stop();
    rig->services.record->holdRuns = false;
    rig->help->phase = ui::HelpState::sent;
    rig->help->requestNumber = 4207;
    ui::HelpPage sent(rig->actions, rig->session, "plugin");
    shoot(sent, sizes[2], "sent");
    // The same page is laid out a second time, from 1280 down to 900, so it has to follow a change
    // of size.
    shoot(sent, sizes[0], "sent");
}

TEST_P(SupportRenders, HelpResultWithTipsAndTheForm) {
    auto taken = tip(15, "calvenor", "Calvenor");
    taken.format = "vst3";
    taken.folder = "C:\\Program Files\\Common Files\\VST3";
    runTo({tip(8), tip(6), taken});
    rig->help->detailsOpen = true;
    rig->help->about = {1, "quorvel", "Quorvel"};
    rig->help->daw = "reaper";
    rig->help->message.setText("Quorvel opens empty in REAPER since the last update.", juce::dontSendNotification);
    for (const auto& size : sizes) {
        ui::HelpPage page(rig->actions, rig->session, "plugin");
        const auto image = shoot(page, size, "result");
        EXPECT_TRUE(near(middleOf(image, page.primaryControl()), appearance::colours().accent)) << size.width;
    }
    // A failure under the form, the rate limit's minutes.
    rig->help->lastError = supportsend::Result{supportsend::rateLimited, 0, {}, 120, {}};
    // The deadline is on juce's millisecond counter, not the calendar clock, and 120000 ms matches
    // the 120 s in the result above.
    rig->help->retryUntil = juce::Time::getMillisecondCounter() + 120000;
    ui::HelpPage failed(rig->actions, rig->session, "plugin");
    shoot(failed, sizes[2], "result-rate");
}

TEST_P(SupportRenders, HelpResultWithoutTipsFixedSiteAndSending) {
    runTo({}, true);
    for (const auto& size : {sizes[0], sizes[2]}) {
        ui::HelpPage page(rig->actions, rig->session, "plugin");
        shoot(page, size, "result-partial");
    }
    rig->help->fixedTip = tip(8);
    ui::HelpPage fixed(rig->actions, rig->session, "plugin");
    shoot(fixed, sizes[2], "result-fixed");
    rig->help->fixedTip.reset();

    rig->session.agentVersion = "0.2.69";
    rig->help->messageCopied = true;
    rig->help->message.setText("It crashes.", juce::dontSendNotification);
    ui::HelpPage site(rig->actions, rig->session, "plugin");
    shoot(site, sizes[2], "result-site");

    // On its way: the progress in place of the buttons.
    rig->session.agentVersion = "0.2.70";
    // A Sending object that exists is what marks a send under way; this one is newly made and
    // sends nothing. It is reset at the end so that the rig is not taken down in that state.
    rig->help->sending = std::make_shared<ui::HelpState::Sending>();
    rig->help->stage = 1;
    rig->help->progress = 0.4f;
    ui::HelpPage sending(rig->actions, rig->session, "plugin");
    shoot(sending, sizes[2], "result-sending");
    rig->help->sending.reset();
}

TEST_P(SupportRenders, RequestsListAndThread) {
    const auto id = [](int n) { return juce::String(support_testing::threadId(n)); };
    rig->thread(id(1), "Quorvel opens empty", inbox::waitingCustomer).lastReply = 6;
    rig->thread(id(2), "", inbox::resolved).subject = "Licence transfer";
    rig->thread(id(3), "Billing", inbox::waitingStudio).kind = inbox::billing;
    rig->box.more = true;
    auto& thread = rig->loaded(id(1), 6);
    thread.messages[1].files = {{"crash-log.txt", 1500000}};
    thread.diagnosticSent = true;
    rig->box.addPicture(id(1), "C:\\Users\\ana\\Desktop\\screenshot.png");
    rig->box.setDraft(id(1), "Thanks, I will try that tonight.");
    for (const auto& size : sizes) {
        ui::RequestsPage page(rig->actions, rig->session, id(1));
        shoot(page, size, "requests-thread");
        ui::RequestsPage list(rig->actions, rig->session, "list");
        shoot(list, size, "requests-list");
    }
    // A reply that failed.
    auto& reply = rig->box.outgoing[id(1)];
    reply.text = "Here is the log you asked for.";
    reply.failure = 2;
    rig->actions.support->scrolledThreadId = {};  // opened at the newest message, the failed reply
    // The pages drawn above share this state, which keeps the thread's scroll position from one
    // page to the next, so both fields are cleared before each picture that must start at the
    // newest message.
    rig->actions.support->threadScroll.clear();
    ui::RequestsPage failed(rig->actions, rig->session, id(1));
    shoot(failed, sizes[2], "requests-failed");
    ASSERT_NE(failed.messageView(), nullptr);
    ASSERT_NE(failed.messageView()->retryButton, nullptr);
    // The property is a juce::var, and one that was never set converts to false; the check further
    // down that the button is not the primary one holds in that case too.
    EXPECT_TRUE(static_cast<bool>(failed.messageView()->retryButton->getProperties()["primaryAction"]))
        << "not sent: sending again is the way on";
    // A reply that may have gone: its answer and the thread read again both lost.
    reply.failure = inbox::maybeSent;
    for (const auto& size : {sizes[0], sizes[2]}) {
        rig->actions.support->scrolledThreadId = {};
        rig->actions.support->threadScroll.clear();
        ui::RequestsPage maybe(rig->actions, rig->session, id(1));
        shoot(maybe, size, "requests-maybe-sent");
        auto* view = maybe.messageView();
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(help_testing::spokenTexts(*view).contains(ui::text(ui::Text::requestsMaybeSent)));
        ASSERT_NE(view->retryButton, nullptr);
        // At 900 wide the buttons have the least room: the retry button may touch the right edge
        // of the message view but not pass it.
        EXPECT_LE(view->retryButton->getRight(), view->getWidth()) << size.width;
        // Both ways stay; a second send is not the one offered first.
        ASSERT_NE(view->editLink, nullptr);
        EXPECT_TRUE(view->editLink->isVisible());
        EXPECT_FALSE(static_cast<bool>(view->retryButton->getProperties()["primaryAction"]));
    }
    // A send the inbox could not take at that moment: said under the box,
    // which keeps the reply.
    rig->box.outgoing.clear();
    // outgoing was just emptied, so the reply reference taken above must not be used from here on.
    rig->actions.support->replyRefusal = inbox::unavailable;
    for (const auto& size : {sizes[0], sizes[2]}) {
        ui::RequestsPage refused(rig->actions, rig->session, id(1));
        shoot(refused, size, "requests-not-sent");
        EXPECT_TRUE(help_testing::spokenTexts(refused).contains(ui::text(ui::Text::requestsNotSent)));
    }
    rig->actions.support->replyRefusal = 0;
}

TEST_P(SupportRenders, RequestsEmptyAndUnreadable) {
    ui::RequestsPage empty(rig->actions, rig->session, {});
    shoot(empty, sizes[2], "requests-empty");
    rig->box.listState = 3;
    rig->box.listFailure = 3;
    rig->box.listMinutes = 4;
    ui::RequestsPage failed(rig->actions, rig->session, {});
    shoot(failed, sizes[0], "requests-unreadable");
    // A thread whose answer could not be read.
    rig->box.listState = 2;
    rig->box.listFailure = 0;
    const juce::String one(support_testing::threadId(1));
    rig->thread(one, "Quorvel opens empty", inbox::waitingCustomer);
    rig->box.loads[one] = {};
    rig->box.loads[one].state = 3;
    rig->box.loads[one].failure = 2;
    ui::RequestsPage thread(rig->actions, rig->session, one);
    shoot(thread, sizes[2], "requests-thread-unreadable");
}

TEST_P(SupportRenders, WritePage) {
    rig->session.installed.known = true;
    // Each product goes into both the catalogue and the installed copies, under the same id. The
    // name is the id with a capital, quorvel giving Quorvel, and the juce::var keeps the record
    // alive.
    for (const char* product : {"quorvel", "calvenor", "sonwick"}) {
        auto* record = new juce::DynamicObject();
        record->setProperty("name", juce::String(product).substring(0, 1).toUpperCase() + juce::String(product).substring(1));
        rig->session.products.push_back({product, product, juce::var(record), true});
        ui::InstalledCopy copy;
        copy.productId = product;
        copy.placed = true;
        rig->session.installed.copies.push_back(copy);
    }
    // Kind 0 goes with kindControls()[0], the button whose accent colour is checked below; another
    // kind here would move the accent.
    rig->actions.support->writeKind = 0;
    rig->actions.support->choosePluginError = true;
    rig->box.setDraft(inbox::newRequestKey, "Sonwick stops after a minute.");
    rig->box.addPicture(inbox::newRequestKey, "C:\\Users\\ana\\Desktop\\screenshot.png");
    for (const auto& size : sizes) {
        ui::WritePage page(rig->actions, rig->session, {});
        const auto image = shoot(page, size, "write");
        EXPECT_TRUE(near(middleOf(image, page.kindControls()[0]), appearance::colours().accent)) << size.width;
    }
    // The sent state is set by hand and only after the loop, since the pages above need the form.
    rig->box.writeState.state = 3;
    rig->box.writeState.number = 4208;
    ui::WritePage sent(rig->actions, rig->session, {});
    shoot(sent, sizes[2], "write-sent");
}

INSTANTIATE_TEST_SUITE_P(Themes, SupportRenders,
                         ::testing::Values(Case{true, appearance::Language::french},
                                           Case{true, appearance::Language::english},
                                           Case{false, appearance::Language::french},
                                           Case{false, appearance::Language::english}),
                         [](const auto& each) {
                             auto name = each.param.name();
                             // gtest allows only letters, digits and underscores in these names,
                             // so each dash is replaced. A copy is changed, not the case, so the
                             // picture files keep the name as it was.
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace pages_testing
