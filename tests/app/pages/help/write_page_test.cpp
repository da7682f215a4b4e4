// The new-request page: what its argument chooses, what a send lacks, the
// request the inbox is handed, and the confirmation.
#include <gtest/gtest.h>

#include "app/look/text_lookup.h"
#include "app/pages/help/write_page.h"
#include "app/store/catalogue/session.h"
#include "tests/app/pages/help/support_rig.h"

namespace pages_testing {
namespace {

using ui::Text;

// A null button fails the test, but ASSERT_NE returns from this helper alone, so the calling test
// runs on to its next line.
void press(juce::Button* button) {
    ASSERT_NE(button, nullptr);
    // triggerClick posts the click as a message, so the button's handler has not run until the
    // pump below lets the message loop turn.
    button->triggerClick();
    look_tests::pump(5);
}

// A rig whose session has two installed products, each with a catalogue record and a placed copy.
// They go in as quorvel then calvenor, against the order of their names, so a page that failed to
// sort them would show it.
struct WriteRig : SupportRig {
    WriteRig() {
        session.installed.known = true;
        for (const char* product : {"quorvel", "calvenor"}) {
            auto* record = new juce::DynamicObject();
            record->setProperty("name", juce::String(product).toUpperCase());
            // The juce::var takes a counted reference to the record and frees it with the last
            // one, so the bare new above needs no delete.
            session.products.push_back({juce::String(product), product, juce::var(record), true});
            ui::InstalledCopy copy;
            copy.productId = product;
            copy.version = "2.4.1";
            copy.placed = true;
            session.installed.copies.push_back(copy);
        }
    }
    ui::SupportUi& ui() { return *actions.support; }
    // Sets the text without telling the editor's listeners: a send after this works from the
    // editor's own content, not from a change callback.
    void type(const juce::String& text) { ui().requestEditor.setText(text, juce::dontSendNotification); }
};

// The kind is an index into kindControls(): "billing" gives 3, the button named writeBilling. An
// argument that stands for no kind, "licence" or empty, leaves the choice unset.
TEST(WritePage, ItsArgumentPreselectsAKind) {
    const struct {
        const char* argument;
        std::optional<int> kind;
    } cases[] = {{"billing", 3}, {"technical", 0}, {"machine", 2}, {"licence", std::nullopt}, {"", std::nullopt}};
    for (const auto& c : cases) {
        // The chosen kind lives in the rig's SupportUi, not in the page, so each case needs a
        // fresh rig or it would start with the last one's choice.
        WriteRig rig;
        ui::WritePage page(rig.actions, rig.session, c.argument);
        rig.show(page, 1280, 800);
        EXPECT_EQ(rig.ui().writeKind, c.kind) << c.argument;
        EXPECT_EQ(page.kindControls().size(), 5u);
        EXPECT_EQ(page.kindControls()[3]->getName(), ui::text(Text::writeBilling));
    }
}

TEST(WritePage, ASendThatLacksSomethingSaysWhatAndSendsNothing) {
    WriteRig rig;
    ui::WritePage page(rig.actions, rig.session, {});
    rig.show(page, 1280, 800);
    rig.type("Hi");
    page.send();
    EXPECT_TRUE(rig.ui().chooseKindError);
    EXPECT_TRUE(rig.ui().tooShortError);
    // With no kind chosen yet, a missing plug-in is not reported; that error waits for a kind that
    // needs one, as the second send shows.
    EXPECT_FALSE(rig.ui().choosePluginError);
    EXPECT_TRUE(rig.box.calls.isEmpty());

    press(page.kindControls()[0]);  // a plug-in problem
    EXPECT_EQ(rig.ui().writeKind, 0);
    EXPECT_FALSE(rig.ui().chooseKindError);
    rig.type("Quorvel shows a blank window.");
    page.send();
    EXPECT_TRUE(rig.ui().choosePluginError);
    EXPECT_FALSE(rig.ui().tooShortError);
    EXPECT_TRUE(rig.box.calls.isEmpty());

    // A second page over the same SupportUi: the kind, the errors and the typed text carry over,
    // so it speaks the plug-in error from its start and can send without typing again.
    ui::WritePage again(rig.actions, rig.session, {});
    rig.show(again, 1280, 800);
    EXPECT_TRUE(help_testing::spokenTexts(again).contains(ui::text(Text::writeChoosePlugin)));
    // The plug-ins sorted by name, then all of them.
    ASSERT_EQ(again.pluginControls().size(), 3u);
    EXPECT_EQ(again.pluginControls()[0]->getName(), "CALVENOR");
    EXPECT_EQ(again.pluginControls()[2]->getName(), ui::text(Text::helpWhichAll));
    EXPECT_TRUE(again.pluginControls()[0]->isVisible());
    press(again.pluginControls()[2]);
    again.send();
    // Kind 0 with all plug-ins goes out as "other", and the trailing space is where a product id
    // would stand.
    EXPECT_EQ(rig.box.calls, juce::StringArray{"write other "});  // all plug-ins: no product
}

// The middle case leaves a plug-in set under kind 4, which takes none: the call must drop it,
// giving "write other " and not "write other quorvel".
TEST(WritePage, OneProductGoesWithItsVersionAndOtherGoesWithout) {
    const struct {
        int kind;
        const char* plugin;
        const char* call;
    } cases[] = {{1, "quorvel", "write licence quorvel"}, {4, "quorvel", "write other "}, {3, "", "write billing "}};
    for (const auto& c : cases) {
        WriteRig rig;
        rig.ui().writeKind = c.kind;
        rig.ui().writePlugin = c.plugin;
        ui::WritePage page(rig.actions, rig.session, {});
        rig.show(page, 1280, 800);
        // The plug-in buttons exist for every kind here; only their visibility follows the kind.
        EXPECT_EQ(page.pluginControls()[0]->isVisible(), c.kind == 1) << c.kind;
        rig.type("A question about it, please.");
        page.send();
        EXPECT_EQ(page.lastRefusal(), 0);
        EXPECT_EQ(rig.box.calls, juce::StringArray{c.call});
        EXPECT_EQ(rig.box.writeState.state, 1);
    }
}

// The shell builds the new page before it drops the old one: the old one's
// end must leave the new one's editor callbacks in place, or what is typed
// next never reaches the draft and a rebuild wipes it.
TEST(WritePage, ThePageBuiltInItsPlaceKeepsTheDraftAndTheKeys) {
    WriteRig rig;
    rig.ui().writeKind = 4;
    auto first = std::make_unique<ui::WritePage>(rig.actions, rig.session, juce::String());
    rig.show(*first, 1280, 800);
    ui::WritePage second(rig.actions, rig.session, {});
    first.reset();
    rig.show(second, 1280, 800);
    // Unlike type(), this notifies, since the page's change callback is what carries the text to
    // the draft. The editor delivers it by message, hence the pump before the draft is read.
    rig.ui().requestEditor.setText("Nexory does not start after the update.", juce::sendNotification);
    look_tests::pump(10);
    EXPECT_EQ(rig.box.draft(inbox::newRequestKey), "Nexory does not start after the update.");
    // The key goes straight to the listener with the editor as its origin, so the test needs no
    // keyboard focus; true means the listener used it.
    EXPECT_TRUE(rig.ui().requestKeys.keyPressed(
        juce::KeyPress(juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0), &rig.ui().requestEditor));
    look_tests::pump(10);
    EXPECT_EQ(rig.box.calls, juce::StringArray{"write other "});
}

TEST(WritePage, WhilePreparingAPictureTheSendWaits) {
    WriteRig rig;
    rig.ui().writeKind = 4;
    rig.box.addPicture(inbox::newRequestKey, "C:\\Users\\ana\\Desktop\\shot.png");
    ui::WritePage page(rig.actions, rig.session, {});
    rig.show(page, 1280, 800);
    rig.type("See the picture, please.");
    page.send();
    // The kind and the text are both in order, so the unfinished picture alone holds the send
    // back.
    EXPECT_EQ(page.lastRefusal(), inbox::picturePending);
    EXPECT_EQ(page.chips().size(), 1u);

    // No attach link without pictures allowed, nor while the replies are closed.
    rig.box.imagesPerMessage = 0;
    ui::WritePage none(rig.actions, rig.session, {});
    rig.show(none, 1280, 800);
    EXPECT_EQ(none.attachControl(), nullptr);
}

TEST(WritePage, TheConfirmationAndTheWayBackToSupport) {
    WriteRig rig;
    rig.ui().writeKind = 0;
    rig.ui().writePlugin = "quorvel";
    rig.box.writeState.state = 3;
    rig.box.writeState.number = 4207;
    ui::WritePage page(rig.actions, rig.session, {});
    rig.show(page, 1280, 800);
    EXPECT_TRUE(page.kindControls().empty());
    EXPECT_TRUE(help_testing::spokenTexts(page).contains(ui::textWith(Text::helpSentBody, {{"n", "4207"}})));
    // Going back also clears the request's state: without that, the next new-request page would
    // open on the old confirmation.
    press(page.backToSupportControl());
    EXPECT_FALSE(rig.ui().writeKind.has_value());
    EXPECT_TRUE(rig.ui().writePlugin.isEmpty());
    EXPECT_EQ(rig.box.writeState.state, 0);
    EXPECT_EQ(rig.seen.shown.back(), std::make_pair(ui::Page::help, juce::String()));

    // The back link says where it goes.
    rig.ui().backStack.push_back({ui::Page::restore, {}});
    ui::WritePage fromRestore(rig.actions, rig.session, {});
    // trimCharactersAtEnd takes a set of characters, so any run of spaces and question marks at
    // the end goes: "Moving ?" would become "Moving".
    EXPECT_EQ(fromRestore.backControl()->getName(), ui::text(Text::migrationHelpEntry).trimCharactersAtEnd(" ?"));
}

}  // namespace
}  // namespace pages_testing
