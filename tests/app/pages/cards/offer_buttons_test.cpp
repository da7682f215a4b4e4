// Offer buttons: the label of each action by install state, the double-press
// guard of their presses, and the read-only preview's refusal.
#include <gtest/gtest.h>

#include "app/pages/cards/offer_buttons.h"
#include "tests/app/pages/cards_rig.h"

namespace cards_testing {
namespace {

namespace offer = ui::offer;
using offer::Do;

// Fills only the three fields the cases vary and leaves the rest of the offer at its defaults. A
// test that needs more, such as a page address, sets it on the returned copy.
offer::Offer withState(int state, bool conflictOnly = false, const juce::String& betaVersion = {}) {
    offer::Offer o;
    o.install.state = state;
    o.install.conflictOnly = conflictOnly;
    o.betaVersion = betaVersion;
    return o;
}

// The label is expected to depend on the state as well as the action. Do::run alone reads
// "Download and install" in state 1, "Update" in 3 and "Finish installing" in 4, while in state 6
// conflictOnly picks between "Repair" and "Install this version".
TEST(OfferLabels, EachActionByInstallState) {
    Rig rig;
    const ui::ProductState& p = rig.add(product("aurelia-verb", "Aurelia Verb", true));
    // The last rows pin the edges: an empty betaVersion leaves the verb with its trailing space,
    // and Do::none or a value outside the enumeration gives an empty label.
    const struct {
        Do action;
        offer::Offer o;
        const char* french;
        const char* english;
    } cases[] = {
        {Do::install, withState(1), "Installer", "Install"},
        {Do::run, withState(1), "T\u00e9l\u00e9charger et installer", "Download and install"},
        {Do::install, withState(0), "V\u00e9rification\u2026", "Checking\u2026"},
        {Do::run, withState(3), "Mettre \u00e0 jour", "Update"},
        {Do::run, withState(4), "Compl\u00e9ter l\u2019installation", "Finish installing"},
        {Do::install, withState(5), "Version plus r\u00e9cente install\u00e9e", "Newer version installed"},
        {Do::run, withState(6, true), "R\u00e9parer", "Repair"},
        {Do::run, withState(6, false), "Installer cette version", "Install this version"},
        {Do::betaUpdate, withState(3, false, "2.2.0"), "Installer la 2.2.0", "Install 2.2.0"},
        {Do::beta, withState(2, false, "2.2.0-beta.3"), "Installer la 2.2.0-beta.3", "Install 2.2.0-beta.3"},
        {Do::beta, withState(2), "Installer la ", "Install "},
        {Do::none, withState(1), "", ""},
        {static_cast<Do>(7), withState(1), "", ""},
    };
    for (const auto& c : cases) {
        // Both language objects live until the end of the iteration, so the English one is set on
        // top of the French one and they are destroyed in reverse order.
        InLanguage french(appearance::Language::french);
        EXPECT_EQ(ui::offerLabel(rig.session, p, c.o, c.action), utf8(c.french));
        InLanguage english(appearance::Language::english);
        EXPECT_EQ(ui::offerLabel(rig.session, p, c.o, c.action), utf8(c.english));
    }
}

TEST(OfferLabels, AProductWhoseFormerEditionCameBackSwitchesBack) {
    Rig rig;
    const ui::ProductState& p = rig.add(product("aurelia-verb", "Aurelia Verb", true));
    // The second field matches the product's id. This entry is the only difference from the table
    // above, where Do::run in state 3 reads "Update" instead of "Switch back".
    rig.session.migration.restored.push_back({"Aurelia Verb (former edition)", "aurelia-verb", false});
    InLanguage english(appearance::Language::english);
    for (int state : {1, 2, 3, 6}) {
        EXPECT_EQ(ui::offerLabel(rig.session, p, withState(state), Do::install), "Switch back") << state;
        EXPECT_EQ(ui::offerLabel(rig.session, p, withState(state), Do::run), "Switch back") << state;
    }
}

TEST(OfferPresses, ADoublePressRunsOnceAndTwoProductsRunTwice) {
    Rig rig;
    look_tests::ManualClock clock;
    const offer::Offer o = withState(1);
    // With nothing to do, press returns an empty function, which callers must test before calling.
    EXPECT_FALSE(offer::press(rig.actions, o, Do::none, "a"));
    // press only builds the function. Nothing is installed until it is called, so the three can be
    // prepared first and fired in a chosen order.
    const auto installA = offer::press(rig.actions, o, Do::install, "a");
    const auto installB = offer::press(rig.actions, o, Do::install, "b");
    const auto updateA = offer::press(rig.actions, o, Do::run, "a");
    installA();
    clock.advance(399);
    installA();  // within the double-click time
    installB();  // another product
    updateA();   // another action
    // The second "a" comes from updateA, not from the repeated installA: the guard tells presses
    // apart by product and by action, and Do::run lands in the same list as Do::install.
    EXPECT_EQ(rig.installs, juce::StringArray({"a", "b", "a"}));
    clock.advance(400);
    installA();
    EXPECT_EQ(rig.installs.size(), 4);
    // A refused press still counts as the last one.
    clock.advance(300);
    installA();
    clock.advance(300);
    // This press comes 600 ms after the last one that ran but only 300 ms after the refused one,
    // so it is refused too and the count stays at 4.
    installA();
    EXPECT_EQ(rig.installs.size(), 4);

    offer::press(rig.actions, o, Do::beta, "a")();
    // Do::betaUpdate goes through the ordinary installs, taking them from 4 to 5. Only Do::beta
    // reaches betaInstalls.
    offer::press(rig.actions, o, Do::betaUpdate, "c")();
    EXPECT_EQ(rig.betaInstalls, juce::StringArray({"a"}));
    EXPECT_EQ(rig.installs.size(), 5);
}

TEST(OfferPresses, ThePreviewAnswersEveryPressWithItsOwnRefusal) {
    Rig rig;
    int refusals = 0;
    rig.actions.blocked = [&refusals] { ++refusals; };
    offer::Offer o = withState(1);
    o.pageUrl = "https://store.nexory.localtest/nexory/products/a";
    // Each of the five actions must call blocked once and leave the three lists untouched.
    for (Do action : {Do::install, Do::run, Do::betaUpdate, Do::beta, Do::site}) offer::pressOnce(rig.actions, o, action, "a")();
    EXPECT_EQ(refusals, 5);
    EXPECT_TRUE(rig.installs.isEmpty());
    EXPECT_TRUE(rig.betaInstalls.isEmpty());
    EXPECT_TRUE(rig.links.empty());
    // Do::none stays an empty function even while blocked is set, so it adds no refusal.
    EXPECT_FALSE(offer::pressOnce(rig.actions, o, Do::none, "a"));
    rig.actions.blocked = {};
    // Same action and product as a press refused just above, with no wait between them, and it
    // still goes through once blocked is empty.
    offer::pressOnce(rig.actions, o, Do::site, "a")();
    ASSERT_EQ(rig.links.size(), 1u);
    EXPECT_EQ(rig.links[0].first, o.pageUrl);
}

// Do::site and Do::none share style 2 with the beta actions but have no icon, so a caller must
// accept a null result from iconOf.
TEST(OfferLooks, StyleAndIconFollowTheAction) {
    const struct {
        Do action;
        int style;
        bool icon;
    } cases[] = {{Do::install, 0, true}, {Do::run, 1, true},   {Do::betaUpdate, 2, true},
                 {Do::beta, 2, true},    {Do::site, 2, false}, {Do::none, 2, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(offer::styleOf(c.action), c.style);
        EXPECT_EQ(offer::iconOf(c.action) != nullptr, c.icon);
    }
}

}  // namespace
}  // namespace cards_testing
