// What cards and rows say and do: the card facts by product state, the
// spoken summary, the tint, the queries on the page actions, the texts of
// the update buttons, and the card, beta, more and update buttons.
#include <gtest/gtest.h>

#include "app/look/icons.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/pages/cards/button_painters.h"
#include "app/pages/cards/card_buttons.h"
#include "app/pages/cards/card_facts.h"
#include "app/pages/pictures/catalogue_images.h"
#include "app/pages/cards/update_buttons.h"
#include "tests/app/pages/cards_rig.h"

namespace cards_testing {
namespace {

// A product that can be bought: not in the library, with a price and a purchase path. The
// promotion is optional and ends in 2099, so the tests that expect it don't depend on the day they
// run.
ui::ProductState forSale(bool withPromo) {
    ui::ProductState p = product("brisk-comp", "Brisk Comp", false);
    // The pointer reaches into the object that p.product holds by reference count, so the
    // properties set through it are still there in the returned copy.
    auto* r = p.product.getDynamicObject();
    r->setProperty("price", "29 EUR");
    r->setProperty("buyPath", "/products/brisk-comp/acheter");
    if (withPromo) r->setProperty("promo", promo(25, "2099-01-31T23:59:59Z", "Winter"));
    return p;
}

TEST(CardFacts, ByProductState) {
    look_tests::startGui();
    InLanguage english(appearance::Language::english);
    const auto& c = appearance::colours();
    // One row of the table: `set` prepares a fresh rig and must leave the product under test as
    // the last one added. The texts are UTF-8 literals, turned into strings when they are
    // compared.
    struct Case {
        const char* what;
        std::function<void(Rig&)> set;
        const char* version;
        const char* price;
        const char* status;
        const char* shortStatus;
        juce::Colour colour;
        bool mark;
    };
    // The release on offer is 2.1.0, as the third row shows. An installed 2.0.0 therefore
    // announces it and loses the check mark, while 3.0.0 counts as up to date: no status, mark
    // kept, no step back offered.
    const Case cases[] = {
        {"not installed", [](Rig& r) { r.add(product("p", "P", true)); }, "", "", "", "", c.text, false},
        {"installed", [](Rig& r) { r.add(product("p", "P", true)), r.installed("p", "2.1.0"); }, "v2.1.0", "", "", "",
         c.text2, true},
        {"older version here",
         [](Rig& r) { r.add(product("p", "P", true)), r.installed("p", "2.0.0"); }, "v2.0.0", "", "New version 2.1.0",
         "New version 2.1.0", c.text, false},
        {"newer version here", [](Rig& r) { r.add(product("p", "P", true)), r.installed("p", "3.0.0"); }, "v3.0.0", "",
         "", "", c.text2, true},
        {"for sale", [](Rig& r) { r.add(forSale(false)); }, "", "29 EUR", "", "Price", c.muted, false},
        {"owned, price not shown",
         [](Rig& r) {
             // The price stays in the product's data; being in the library is what hides both the
             // price and the short "Price" status.
             auto p = forSale(false);
             p.inLibrary = true;
             r.add(p);
         },
         "", "", "", "", c.text, false},
        {"unreleased",
         [](Rig& r) {
             auto p = product("p", "P", false);
             // Only the long status tells that the product is private; the short one stays empty.
             p.product.getDynamicObject()->setProperty("isPublic", false);
             r.add(p);
         },
         "", "", "Unreleased \u00b7 private", "", c.muted, false},
        {"former edition back",
         [](Rig& r) {
             // Same install as in the second row. The restored former edition is the one
             // difference, and it turns the empty statuses into "Installed".
             r.add(product("p", "P", true)), r.installed("p", "2.1.0");
             r.session.migration.restored.push_back({"P former", "p", false});
         },
         "v2.1.0", "", "Installed", "Installed", c.text2, true},
    };
    for (const auto& k : cases) {
        // A new rig for each row keeps installs and restored editions of one case out of the next.
        Rig rig;
        k.set(rig);
        // The last argument picks the home page's card; false gives the catalogue's facts. The two
        // differ once a beta is on offer, which the next test covers.
        const ui::CardFacts f = ui::cardFacts(rig.session, rig.session.products.back(), false);
        EXPECT_EQ(f.versionText, utf8(k.version)) << k.what;
        EXPECT_EQ(f.priceText, utf8(k.price)) << k.what;
        EXPECT_EQ(f.statusText, utf8(k.status)) << k.what;
        EXPECT_EQ(f.shortStatus, utf8(k.shortStatus)) << k.what;
        EXPECT_EQ(f.statusColour, k.colour) << k.what;
        EXPECT_EQ(f.installedMark, k.mark) << k.what;
    }
}

TEST(CardFacts, StagesBetasAndRemovals) {
    InLanguage english(appearance::Language::english);
    Rig rig;
    // Two of the four stages carry a tag: beta_closed reads "Alpha" and beta_public "Public beta".
    // An open beta looks like a launched product.
    for (const auto& [stage, tag] : {std::pair{"beta_closed", "Alpha"}, std::pair{"beta_public", "Public beta"},
                                     std::pair{"beta_open", ""}, std::pair{"launched", ""}}) {
        // This product is never added to the rig: the stage text comes from the state passed in,
        // not from the session's list.
        auto p = product("p", "P", true);
        p.product.getDynamicObject()->setProperty("stage", stage);
        EXPECT_EQ(ui::cardFacts(rig.session, p, false).stageText, utf8(tag)) << stage;
    }
    // A beta of a launched product offered to the home page's card: its
    // title, no check mark.
    auto& p = rig.add(product("aurelia-verb", "Aurelia Verb", true));
    juce::DynamicObject::Ptr beta = new juce::DynamicObject();
    beta->setProperty("version", "2.2.0");
    // The var takes its own reference to the object, so the beta outlives the local pointer.
    p.product.getDynamicObject()->setProperty("betaRelease", juce::var(beta.get()));
    // The installed copy equals the public release, so nothing but the beta 2.2.0 is left to
    // offer.
    rig.installed("aurelia-verb", "2.1.0");
    const ui::CardFacts home = ui::cardFacts(rig.session, p, true);
    EXPECT_EQ(home.statusText, "Beta 2.2.0");
    EXPECT_FALSE(home.installedMark);
    // The same product in the catalogue keeps its mark: the beta takes it away on the home card
    // alone.
    EXPECT_TRUE(ui::cardFacts(rig.session, p, false).installedMark);
    rig.removing.insert("aurelia-verb");
    // The session still lists 2.1.0 as installed and the beta is still on offer, yet the removal
    // replaces both statuses and drops the mark.
    const ui::CardFacts removing = ui::cardFactsWhileRemoving(rig.actions, rig.session, p);
    EXPECT_EQ(removing.statusText, utf8("Uninstalling\u2026"));
    EXPECT_EQ(removing.shortStatus, utf8("Uninstalling\u2026"));
    EXPECT_EQ(removing.statusColour, appearance::colours().muted);
    EXPECT_FALSE(removing.installedMark);
}

TEST(CardFacts, TheSpokenSummaryCarriesThePromotionBetweenVersionAndStatus) {
    InLanguage english(appearance::Language::english);
    Rig rig;
    // The order is maker, discount, old price, price. The discount is written with the minus sign
    // U+2212, not a hyphen, so a search for "-25%" would not find it.
    EXPECT_EQ(ui::cardSpokenSummary(rig.session, rig.add(forSale(true)), false),
              utf8("Studio Lune \u00b7 \u221225% \u00b7 39 EUR \u00b7 29 EUR"));
    EXPECT_EQ(ui::cardSpokenSummary(rig.session, rig.add(forSale(false)), false), utf8("Studio Lune \u00b7 29 EUR"));
    auto& older = rig.add(product("p", "P", true));
    // The stage shows up twice in the summary: as the tag before the version, and in the status,
    // which says "Beta 2.1.0" where a launched product says "New version 2.1.0".
    older.product.getDynamicObject()->setProperty("stage", "beta_public");
    rig.installed("p", "2.0.0");
    EXPECT_EQ(ui::cardSpokenSummary(rig.session, older, false),
              utf8("Studio Lune \u00b7 Public beta \u00b7 v2.0.0 \u00b7 Beta 2.1.0"));
    // Launched, the same product names its new version.
    older.product.getDynamicObject()->setProperty("stage", "launched");
    EXPECT_EQ(ui::cardSpokenSummary(rig.session, older, false),
              utf8("Studio Lune \u00b7 v2.0.0 \u00b7 New version 2.1.0"));
}

TEST(CardFacts, TheTintIsTheProductsOwnElseItsCoversHue) {
    Rig rig;
    // A plain red cover makes the derived hue predictable: 0.
    juce::Image red(juce::Image::ARGB, 20, 20, false);
    red.clear(red.getBounds(), juce::Colours::red);
    // A tint counts with six hex digits in either case, after none, one or several # signs. Five
    // digits, a letter beyond f or an empty text is refused; then the cover's hue is used, but
    // only when there are both a loader and a cover. With one of them missing the placeholder
    // colour remains. The codes 0 and 1 can't be mistaken for the opaque colours of the other
    // rows.
    const struct {
        const char* tint;
        bool loader;
        bool cover;
        juce::uint32 expected;  // 0: the cover's hue; 1: placeholder
    } cases[] = {
        {"#3a6ea5", true, true, 0xff3a6ea5},  {"##3A6EA5", false, false, 0xff3a6ea5}, {"3a6ea5", false, false, 0xff3a6ea5},
        {"#3a6ea", true, true, 0},            {"#3a6ea", false, true, 1},            {"#3a6ea", true, false, 1},
        {"#zz6ea5", true, true, 0},           {"", true, true, 0},
    };
    // The loader gets no fetch function, because its presence in the session is all these cases
    // need; the cover is handed to pluginTint directly.
    auto loader = std::make_shared<ui::CatalogueImages>(std::function<void()>{}, std::function<void()>{}, 1 << 20,
                                                        ui::CatalogueImages::Fetch{}, ui::PictureStore::Clock{});
    for (const auto& c : cases) {
        auto p = product("p", "P", true);
        p.product.getDynamicObject()->setProperty("tint", c.tint);
        rig.session.images = c.loader ? loader : nullptr;
        const juce::Colour tint = ui::pluginTint(rig.session, p, c.cover ? red : juce::Image());
        if (c.expected == 0) {
            // Red at 72 % of its clamped saturation, 91 % bright.
            EXPECT_NEAR(tint.getHue(), 0.0f, 0.01f) << c.tint;
            // Pure red has saturation 1, clamped to 0.85, so the expected value is 0.85 × 0.72 =
            // 0.612.
            EXPECT_NEAR(tint.getSaturation(), 0.85f * 0.72f, 0.01f) << c.tint;
            EXPECT_NEAR(tint.getBrightness(), 0.91f, 0.01f) << c.tint;
        } else if (c.expected == 1) {
            EXPECT_EQ(tint, appearance::colours().placeholder) << c.tint;
        } else {
            EXPECT_EQ(tint, juce::Colour(c.expected)) << c.tint;
        }
    }
    // The last case leaves the loader in the session; this drops that reference before the rig
    // goes.
    rig.session.images = nullptr;
}

TEST(CardQueries, TheQueueAndTheInstallerAnswerThem) {
    Rig rig;
    // The queries read the rig's state at the time of each call, so one reference serves the whole
    // test while the queue and the progress change below.
    const ui::Actions& a = rig.actions;
    EXPECT_TRUE(a.idle(rig.session));
    EXPECT_FALSE(a.queued("a") || a.waiting("a") || a.leadsBatch("a") || a.allQueued({"a"}));

    rig.queue.add("a");
    rig.queue.add("b");
    EXPECT_FALSE(a.queued("a"));  // queued, not handed over yet
    EXPECT_TRUE(a.waiting("a"));
    EXPECT_TRUE(a.allQueued({"a", "b"}));
    EXPECT_FALSE(a.allQueued({"a", "c"}));
    // The order of the keys does not matter: b before a is still the same busy pair.
    EXPECT_TRUE(a.updateAllBusy({"b", "a"}));
    EXPECT_FALSE(a.idle(rig.session));

    // With the head handed over, a moves from waiting to queued and leads the batch, while b goes
    // on waiting.
    rig.queue.headUnderWay = true;
    EXPECT_TRUE(a.queued("a"));
    EXPECT_FALSE(a.waiting("a"));
    EXPECT_TRUE(a.waiting("b"));
    EXPECT_TRUE(a.leadsBatch("a"));
    EXPECT_FALSE(a.leadsBatch("b"));

    rig.queue = {};
    // No queue entry here: an install under way is enough to make its product count as queued.
    rig.running("c", 37);
    EXPECT_TRUE(a.queued("c"));
    EXPECT_FALSE(a.idle(rig.session));
    // The same progress as a removal no longer counts as a queued install.
    rig.progress.uninstalling = true;
    EXPECT_FALSE(a.queued("c"));
    rig.progress = {};
    rig.anyChecking = true;
    // A check keeps "Update all" busy but leaves the shell idle, unlike a reading session, which
    // does not.
    EXPECT_TRUE(a.updateAllBusy({"a"}));
    EXPECT_TRUE(a.idle(rig.session));
    rig.session.reading = true;
    EXPECT_FALSE(a.idle(rig.session));

    // Members left empty answer no and nothing.
    ui::Actions empty;
    EXPECT_FALSE(empty.queued("a") || empty.waiting("a") || empty.updateAllBusy({"a"}) || empty.isChecking("a"));
    // Idle means that no work is known, so empty actions with a default session answer yes here,
    // unlike the queries above.
    EXPECT_TRUE(empty.idle(ui::Session{}));
}

TEST(UpdateTexts, FollowTheQueueTheInstallerAndTheCheck) {
    InLanguage english(appearance::Language::english);
    Rig rig;
    const auto& a = rig.actions;
    EXPECT_EQ(ui::updateText(a, "a", "Update"), "Update");
    EXPECT_EQ(ui::updateAllText(a, true), "Update all");
    rig.queue.add("a");
    rig.queue.add("b");
    EXPECT_EQ(ui::updateText(a, "b", "Update"), "Queued");
    // With false as the second argument the label stays fixed even though two updates are queued;
    // true lets it follow the batch.
    EXPECT_EQ(ui::updateAllText(a, false), "Update all");
    // The number shown is the update in turn, not the finished ones: none done yet reads as 1 of
    // 2.
    EXPECT_EQ(ui::updateAllText(a, true), "Updating 1 of 2");
    rig.queue.headUnderWay = true;
    rig.running("a", 37);
    EXPECT_EQ(ui::updateText(a, "a", "Update"), "Updating 1 of 2");  // it leads the batch
    // With b gone, a no longer leads a batch, so its text goes from the count to its own
    // percentage.
    rig.queue.withdraw("b");
    EXPECT_EQ(ui::updateText(a, "a", "Update"), "Updating \u00b7 37%");
    // The installer's 37 % now belongs to another product and must not be shown for a, which falls
    // back to 0 %.
    rig.progress.subject = "other";
    EXPECT_EQ(ui::updateText(a, "a", "Update"), "Updating \u00b7 0%");  // queued, the installer on another
    rig.queue = {};
    rig.progress = {};
    rig.checking.insert("a");
    EXPECT_EQ(ui::updateText(a, "a", "Update"), utf8("Checking\u2026"));
    rig.anyChecking = true;
    EXPECT_EQ(ui::updateAllText(a, true), utf8("Checking\u2026"));
    // The batch counts the finished ones, never past its size.
    rig.queue.add("x");
    // Two added and two done would make the next one number 3, which is held at 2. The check set
    // above is still on, so this also shows that a batch's count goes before "Checking…".
    rig.queue.added = 2;
    rig.queue.done = 2;
    EXPECT_EQ(ui::updateAllText(a, true), "Updating 2 of 2");
}

// A card button's texts as a screen reader reads them.
juce::String spoken(ui::Clickable& b) { return b.spokenValue ? b.spokenValue() : juce::String(); }

TEST(CardButtons, FollowTheInstallTheyStart) {
    InLanguage english(appearance::Language::english);
    Rig rig;
    const auto& p = rig.add(product("aurelia-verb", "Aurelia Verb", true));
    // This one button is kept for the whole test: its spoken text is worked out on each call, so
    // it follows the queue and the installer without being rebuilt.
    auto button = ui::cardButton(rig.actions, rig.session, p, 11.5f, 7.0f, false);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getName(), "Install Aurelia Verb");
    EXPECT_EQ(spoken(*button), "Install");
    button->triggerClick();
    // triggerClick posts the click as a message, so nothing has happened until the message loop
    // has run. The same holds for every press below.
    look_tests::pump(5);
    EXPECT_EQ(rig.installs, juce::StringArray({"aurelia-verb"}));

    rig.queue.add("aurelia-verb");
    EXPECT_EQ(spoken(*button), "Queued");
    rig.queue.headUnderWay = true;
    // A queue of one is no batch, so the text gives the percentage instead of "1 of 1".
    rig.running("aurelia-verb", 37);
    EXPECT_EQ(spoken(*button), "Installing \u00b7 37%");
    EXPECT_EQ(button->spokenTitle(), "Installing \u00b7 37% Aurelia Verb");
    // Emptied so that a second install could not hide behind the first one's entry.
    rig.installs.clear();
    button->triggerClick();
    look_tests::pump(5);
    EXPECT_TRUE(rig.installs.isEmpty());  // a press while it runs does nothing

    // Its width fits the widest text it can show.
    const int width = button->getProperties()["width"];
    // The two candidates are the progress text at 100 %, without an icon, and the idle label with
    // its arrow. The width has to hold both, since the same button shows one after the other.
    EXPECT_GE(width, ui::actionButtonWidth(ui::textWith(ui::Text::installProgress, {{"percent", "100"}}), nullptr, 11.5f,
                                           false));
    EXPECT_GE(width, ui::actionButtonWidth("Install", ui::icons::downloadArrow, 11.5f, true));
}

TEST(CardButtons, OnlyWhileCheckingDoesAProductWithoutActionGetOne) {
    InLanguage english(appearance::Language::english);
    Rig rig;
    const auto& p = rig.add(product("aurelia-verb", "Aurelia Verb", true));
    rig.installed("aurelia-verb", "2.1.0");
    // The installed version is the current one, so there is nothing to install and no button,
    // until a check starts.
    EXPECT_EQ(ui::cardButton(rig.actions, rig.session, p, 11.5f, 7.0f, false), nullptr);
    rig.checking.insert("aurelia-verb");
    auto button = ui::cardButton(rig.actions, rig.session, p, 11.5f, 7.0f, false);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(spoken(*button), utf8("Checking\u2026"));
    button->triggerClick();
    look_tests::pump(5);
    EXPECT_TRUE(rig.installs.isEmpty());
    // For sale: its price on the card, no button.
    EXPECT_EQ(ui::cardButton(rig.actions, rig.session, rig.add(forSale(false)), 11.5f, 7.0f, false), nullptr);
    // Without the install action there is nothing to press.
    rig.checking.clear();
    rig.actions.install = {};
    // An owned product that is not installed would get its install button, so the null here comes
    // from the missing action.
    EXPECT_EQ(ui::cardButton(rig.actions, rig.session, rig.add(product("q", "Q", true)), 11.5f, 7.0f, false), nullptr);
}

TEST(CardButtons, TheHomeCardAsksBeforeItInstallsABeta) {
    InLanguage english(appearance::Language::english);
    Rig rig;
    auto& p = rig.add(product("aurelia-verb", "Aurelia Verb", true));
    juce::DynamicObject::Ptr beta = new juce::DynamicObject();
    beta->setProperty("version", "2.2.0");
    p.product.getDynamicObject()->setProperty("betaRelease", juce::var(beta.get()));
    rig.installed("aurelia-verb", "2.1.0");
    EXPECT_EQ(ui::cardButton(rig.actions, rig.session, p, 11.5f, 7.0f, false), nullptr);  // the catalogue's does not ask

    juce::Component page;
    page.setSize(600, 400);
    auto button = ui::cardButton(rig.actions, rig.session, p, 10.8f, 6.0f, true);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getName(), "Install 2.2.0 Aurelia Verb");
    page.addAndMakeVisible(*button);
    button->setBounds(10, 10, 150, 30);
    button->triggerClick();
    look_tests::pump(5);
    // Asserted rather than expected, because the next lines read through the pointer.
    ASSERT_NE(rig.actions.openMenu->menu, nullptr);
    EXPECT_EQ(rig.actions.openMenu->menu->heading(), "Install beta 2.2.0?");
    EXPECT_EQ(rig.actions.openMenu->menu->bodyLines(),
              juce::StringArray({"This test version replaces 2.1.0 on this computer.",
                                 "You can go back to the public version at any time."}));
    // Opening the question must not start anything, neither the beta nor the public version.
    EXPECT_TRUE(rig.betaInstalls.isEmpty());
    EXPECT_TRUE(rig.installs.isEmpty());

    // The catalogue row's beta button asks the same question.
    rig.actions.openMenu->menu.reset();
    auto rowButton = ui::betaCardButton(rig.actions, rig.session, p, 11.5f, 7.0f);
    ASSERT_NE(rowButton, nullptr);
    EXPECT_EQ(rowButton->getName(), "Install the beta Aurelia Verb");
    page.addAndMakeVisible(*rowButton);
    rowButton->setBounds(10, 50, 150, 30);
    look_tests::ManualClock later(1.0e9);  // past the double-press window
    rowButton->triggerClick();
    look_tests::pump(5);
    ASSERT_NE(rig.actions.openMenu->menu, nullptr);
    EXPECT_EQ(rig.actions.openMenu->menu->heading(), "Install beta 2.2.0?");
    rig.actions.openMenu->menu.reset();
    rig.session.reading = true;
    // While the session is being read the button stays but is disabled; without the install
    // action, below, it is not made at all.
    EXPECT_FALSE(ui::betaCardButton(rig.actions, rig.session, p, 11.5f, 7.0f)->isEnabled());
    rig.actions.installBeta = {};
    EXPECT_EQ(ui::betaCardButton(rig.actions, rig.session, p, 11.5f, 7.0f), nullptr);
}

TEST(CardButtons, TheMoreButtonNeedsAnInstalledCopyAndAnIdleShell) {
    InLanguage english(appearance::Language::english);
    Rig rig;
    const auto& p = rig.add(product("aurelia-verb", "Aurelia Verb", true));
    EXPECT_EQ(ui::moreButton(rig.actions, rig.session, p, false, {}), nullptr);  // nothing installed
    rig.installed("aurelia-verb", "2.1.0");
    auto more = ui::moreButton(rig.actions, rig.session, p, false, {});
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->getName(), "More actions for Aurelia Verb");
    EXPECT_TRUE(more->isEnabled());
    // Work on any other product is enough to disable the button, but it stays on the card.
    rig.queue.add("other");
    EXPECT_FALSE(ui::moreButton(rig.actions, rig.session, p, false, {})->isEnabled());
    // A removal of the product itself takes the button away instead of disabling it.
    rig.removing.insert("aurelia-verb");
    EXPECT_EQ(ui::moreButton(rig.actions, rig.session, p, false, {}), nullptr);
    // Cleared first, so that the null below can only come from the missing formats action.
    rig.removing.clear();
    rig.actions.changeProductFormats = {};
    EXPECT_EQ(ui::moreButton(rig.actions, rig.session, p, false, {}), nullptr);
}

TEST(UpdateButtons, PressesWhileQueuedOrCheckedDoNothing) {
    InLanguage english(appearance::Language::english);
    Rig rig;
    ui::Notice n;
    n.kind = ui::Notice::update;
    n.key = "aurelia-verb";
    n.title = "Aurelia Verb 2.2.0";
    n.action = "Update";
    auto button = ui::updateButton(n, rig.actions, 12.5f, true);
    EXPECT_EQ(button->getName(), "Update");
    // The visible name is the bare action; the spoken title adds the notice's title, which tells
    // several "Update" buttons apart.
    EXPECT_EQ(button->spokenTitle(), "Update Aurelia Verb 2.2.0");
    EXPECT_TRUE(static_cast<bool>(button->getProperties()["primaryAction"]));
    button->triggerClick();
    look_tests::pump(5);
    ASSERT_EQ(rig.notices.size(), 1u);
    EXPECT_TRUE(rig.notices[0].second);  // grouped

    rig.checking.insert("aurelia-verb");
    // The button was made before the check began, so the press itself has to look at the current
    // state. triggerClick also bypasses the mouse, so the interception tested below would not stop
    // it.
    button->triggerClick();
    look_tests::pump(5);
    EXPECT_EQ(rig.notices.size(), 1u);
    // Both start as true, so a false afterwards was set by the call.
    bool children = true, self = true;
    ui::updateButton(n, rig.actions, 12.5f, true)->getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    rig.checking.clear();
    rig.queue.add("aurelia-verb");
    rig.queue.headUnderWay = true;
    // Made anew, because the mouse setting is examined on a button created while its product is
    // already under way.
    auto queued = ui::updateButton(n, rig.actions, 12.5f, false);
    queued->getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_FALSE(children);
}

TEST(UpdateButtons, OneForAllOnlyWithTwoUpdates) {
    InLanguage english(appearance::Language::english);
    Rig rig;
    std::vector<ui::Notice> list(1);
    list[0].kind = ui::Notice::update;
    list[0].key = "a";
    EXPECT_EQ(ui::updateAllButton(list, rig.actions), nullptr);
    ui::Notice reply;
    reply.kind = ui::Notice::reply;
    reply.key = "t1";
    list.push_back(reply);
    // Two notices, but one is a reply: only updates count towards the two that the button needs.
    EXPECT_EQ(ui::updateAllButton(list, rig.actions), nullptr);
    // Pushing a copy of the vector's own element is allowed even if the vector has to grow.
    list.push_back(list[0]);
    list.back().key = "b";
    auto all = ui::updateAllButton(list, rig.actions);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->getName(), "Update all");
    all->triggerClick();
    look_tests::pump(5);
    ASSERT_EQ(rig.installAlls.size(), 1u);
    // The reply's key t1 is left out, and the updates keep the order of the list.
    EXPECT_EQ(rig.installAlls[0], juce::StringArray({"a", "b"}));

    // While the first of a batch of two runs, it tells so and ignores presses.
    rig.queue.add("a");
    rig.queue.add("b");
    rig.queue.headUnderWay = true;
    rig.running("a", 50);
    EXPECT_EQ(all->spokenValue(), "Updating 1 of 2");
    all->triggerClick();
    look_tests::pump(5);
    // Still the one request from before the batch: the second press added none.
    EXPECT_EQ(rig.installAlls.size(), 1u);
    rig.actions.installAll = {};
    EXPECT_EQ(ui::updateAllButton(list, rig.actions), nullptr);
}

}  // namespace
}  // namespace cards_testing
