// Page switching: what the preview refuses, what each page is built from
// and titled, the write page's way back, the requests page's first thread,
// the bell and the scroll position across a rebuild, and the keyboard.
#include "tests/app/shell/shell_rig.h"

#include "app/actions/support_ui.h"
#include "app/look/device_copy.h"
#include "app/look/page_layout.h"
#include "app/look/text_lookup.h"
#include "tests/app/support/support_test_support.h"

namespace shell_testing {
namespace {

// Turns a plain product record into one the public preview accepts: public, launched and with a
// creator. An empty creator name is allowed and serves to test a page title without a name. The
// creator object is owned by the juce::var it is wrapped in.
juce::var publicRecord(const juce::String& id, const juce::String& creatorId, const juce::String& creatorName) {
    auto record = productRecord(id);
    auto* object = record.getDynamicObject();
    object->setProperty("isPublic", true);
    object->setProperty("stage", "launched");
    auto* creator = new juce::DynamicObject();
    creator->setProperty("creatorId", creatorId);
    creator->setProperty("name", creatorName);
    object->setProperty("creator", juce::var(creator));
    return record;
}

// Only a and b are given creators, cr-1 with a name and cr-2 without, so a creator page can be
// tried with both. c keeps its plain record. The products' ids stay the same, so "a" still finds
// its product.
ui::Session catalogueWithCreators() {
    auto session = threeProducts(0);
    session.mayPreviewPreparations = true;
    session.products[0].product = publicRecord("a", "cr-1", "Studio One");
    session.products[1].product = publicRecord("b", "cr-2", "");
    return session;
}

// Opens the preview the way a user does, through the account toggle, and waits for the posted
// click to be handled. The returned shell belongs to the main one and the reference holds until
// the public view is closed. The checks are EXPECT because ASSERT returns without a value, which
// this function cannot do.
ui::Shell& openPreview(ShellRig& rig) {
    auto* toggle = dynamic_cast<ui::Clickable*>(rig.shell->findChildWithID("nexory-public-account"));
    EXPECT_NE(toggle, nullptr);
    toggle->triggerClick();
    pump(20);
    EXPECT_NE(rig.shell->openPublicView(), nullptr);
    return *rig.shell->openPublicView();
}

TEST(ShellPages, ThePreviewShowsOnlyWhatANewMemberCouldSee) {
    ShellRig rig;
    rig.take(catalogueWithCreators());
    auto& preview = openPreview(rig);
    const auto blocked = ui::text(ui::Text::adminBlocked);

    // There are three outcomes. A page is shown; or it is refused with the blocked message, as for
    // the member's own pages; or it is refused silently, as when a product or creator is not
    // found, since there is nothing to explain about it.
    const struct {
        ui::Page page;
        const char* argument;
        bool shows;
        bool says;
    } cases[] = {
        {ui::Page::product, "x", false, false},   {ui::Page::product, "a", true, false},
        {ui::Page::account, "", false, true},     {ui::Page::help, "", false, true},
        {ui::Page::restore, "", false, true},     {ui::Page::requests, "", false, true},
        {ui::Page::write, "", false, true},       {static_cast<ui::Page>(12), "", false, true},
        {ui::Page::creator, "", false, false},    {ui::Page::creator, "nobody", false, false},
        {ui::Page::creator, "cr-1", true, false}, {ui::Page::plugins, "", true, false},
        {ui::Page::software, "", true, false},    {ui::Page::creators, "", true, false},
        {ui::Page::library, "", true, false},     {ui::Page::home, "", true, false},
    };
    for (const auto& c : cases) {
        // Each case starts from home with the message box hidden, so a message left by the case
        // before cannot pass for this one's. The pages built are counted after home was shown; a
        // refused page must not be built at all.
        preview.show(ui::Page::home, {});
        preview.toastBox().setVisible(false);
        const auto built = rig.pages->built.size();
        preview.show(c.page, c.argument);
        const auto label = juce::String(static_cast<int>(c.page)) + " " + c.argument;
        EXPECT_EQ(preview.currentPage(), c.shows ? c.page : ui::Page::home) << label;
        EXPECT_EQ(rig.pages->built.size(), built + (c.shows ? 1 : 0)) << label;
        EXPECT_EQ(preview.toastBox().isVisible() && preview.toastBox().message() == blocked, c.says) << label;
    }

    // The main shell builds what the preview refuses: a product page
    // without product, a creator page without creator.
    rig.shell->closePublicView(false);
    rig.shell->show(ui::Page::product, "x");
    EXPECT_EQ(rig.shell->currentPage(), ui::Page::product);
    EXPECT_EQ(rig.pages->requests.back().product, nullptr);
    rig.shell->show(ui::Page::creator, {});
    EXPECT_EQ(rig.shell->currentPage(), ui::Page::creator);
}

TEST(ShellPages, EachPageIsBuiltFromItsRequestAndTitled) {
    ShellRig rig;
    auto session = catalogueWithCreators();
    rig.take(session);
    // The text is set without notifying listeners, so the shell does not react as it would to
    // typing. It is the second taking of the session that must pick the text up.
    rig.shell->searchField().setText("pulse", juce::dontSendNotification);
    rig.take(session);  // a reading takes the search text from the field

    // A page about one thing falls back to its list's title when that thing has no name to give:
    // product x is unknown and takes the catalogue's title, cr-2 has no name and takes the
    // creators' title. Help takes its title from the topic, and page 12 has none.
    const struct {
        ui::Page page;
        const char* argument;
        juce::String title;
    } cases[] = {
        {ui::Page::plugins, "", ui::text(ui::Text::catalogueTitle)},
        {ui::Page::product, "a", "A"},
        {ui::Page::product, "x", ui::text(ui::Text::catalogueTitle)},
        {ui::Page::software, "", ui::text(ui::Text::catalogueSoftwareTitle)},
        {ui::Page::creators, "", ui::text(ui::Text::creatorsTitle)},
        {ui::Page::creator, "cr-1", "Studio One"},
        {ui::Page::creator, "cr-2", ui::text(ui::Text::creatorsTitle)},  // a creator without a name
        {ui::Page::library, "", ui::text(ui::Text::libraryTitle)},
        {ui::Page::account, "migration", ui::text(ui::Text::accountTitle)},
        {ui::Page::account, "general", ui::text(ui::Text::accountTitle)},
        {ui::Page::help, "plugin", ui::text(ui::Text::helpPlugin)},
        {ui::Page::help, "account", ui::text(ui::Text::helpAccount)},
        {ui::Page::help, "", ui::text(ui::Text::helpTitle)},
        {ui::Page::home, "", ui::text(ui::Text::navHome)},
        {ui::Page::restore, "", ui::text(ui::Text::migrationHelpEntry)},
        {ui::Page::requests, "list", ui::text(ui::Text::helpRequests)},
        {ui::Page::write, "", ui::text(ui::Text::helpWrite)},
        {static_cast<ui::Page>(12), "", {}},
    };
    for (const auto& c : cases) {
        rig.shell->show(c.page, c.argument);
        const auto label = juce::String(static_cast<int>(c.page)) + " " + c.argument;
        const auto& request = rig.pages->requests.back();
        EXPECT_EQ(request.page, c.page) << label;
        EXPECT_EQ(request.argument, juce::String(c.argument)) << label;
        EXPECT_EQ(rig.shell->currentScreen()->getTitle(), c.title) << label;
        // The flag is set for the account page opened on "migration", not for the same page opened
        // on "general".
        EXPECT_EQ(request.accountPage, c.page == ui::Page::account && juce::String(c.argument) == "migration") << label;
        if (c.page == ui::Page::product)
            EXPECT_EQ(request.product != nullptr, juce::String(c.argument) == "a") << label;
        // The search text is handed to the creators page alone. The field still holds "pulse" when
        // the catalogue is shown, yet that request's search is empty.
        EXPECT_EQ(request.search, c.page == ui::Page::creators ? juce::String("pulse") : juce::String()) << label;
    }
}

TEST(ShellPages, TheWritePageRemembersWhereItCameFrom) {
    ShellRig rig;
    rig.take(threeProducts(0));
    // A reference to the live stack, so the checks below see each change the shell makes to it.
    auto& stack = rig.shell->actions.support->backStack;
    rig.shell->show(ui::Page::requests, "list");
    rig.shell->show(ui::Page::write, {});
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(stack[0].page, ui::Page::requests);
    EXPECT_EQ(stack[0].argument, "list");
    EXPECT_EQ(rig.shell->activeNavPage(), ui::Page::help);
    // Showing the write page from itself must not push an entry, or Escape would lead back to the
    // write page rather than to where the user came from.
    rig.shell->show(ui::Page::write, "again");  // from the write page itself: nothing more
    EXPECT_EQ(stack.size(), 1u);

    // Escape goes back to it; any other page clears the stack.
    EXPECT_TRUE(rig.shell->handleKey(juce::KeyPress(juce::KeyPress::escapeKey)));
    // Going back takes the entry off the stack and restores its argument too, so the user returns
    // to the list and not to a bare requests page.
    EXPECT_EQ(rig.shell->currentPage(), ui::Page::requests);
    EXPECT_EQ(rig.shell->currentArgument(), "list");
    EXPECT_TRUE(stack.empty());
    rig.shell->show(ui::Page::write, {});
    rig.shell->show(ui::Page::library, {});
    EXPECT_TRUE(stack.empty());
    rig.shell->show(ui::Page::write, {});  // from the library: its link shows as current
    EXPECT_EQ(rig.shell->activeNavPage(), ui::Page::library);
}

TEST(ShellPages, TheNavigationLinkOfASubPage) {
    ShellRig rig;
    // A page without a link of its own lights up its parent's, and library stands for a page that
    // has one. The order of the rows matters for the write page, which takes its link from the
    // page before it: here that is requests, so the answer is help.
    const struct {
        ui::Page page, active;
    } cases[] = {{ui::Page::product, ui::Page::plugins}, {ui::Page::creator, ui::Page::creators},
                 {ui::Page::restore, ui::Page::help},    {ui::Page::requests, ui::Page::help},
                 {ui::Page::write, ui::Page::help},      {ui::Page::library, ui::Page::library}};
    for (const auto& c : cases) {
        rig.shell->show(c.page, {});
        EXPECT_EQ(rig.shell->activeNavPage(), c.active) << static_cast<int>(c.page);
    }
}

juce::String thread(int n) { return support_testing::threadId(n); }

TEST(ShellPages, AWideRequestsPageOpensTheFirstThread) {
    // The limit lies just above 1000: at 1001 the first thread is opened beside the list, at 1000
    // the list stays alone.
    const struct {
        int width;
        juce::String argument;
    } cases[] = {{1001, thread(1)}, {1000, "list"}};
    for (const auto& c : cases) {
        ShellRig rig(false);
        rig.withInbox = true;
        rig.inbox->addThread(thread(1), "Crackles", "a", true);
        rig.inbox->addThread(thread(2), "Licence", "", false);
        rig.make();
        rig.take(threeProducts(0));
        rig.shell->setSize(c.width, 800);
        // Making the shell and taking the session may already have read the inbox, so the calls
        // are cleared to leave those caused by showing the page.
        rig.inbox->calls.clear();
        rig.shell->show(ui::Page::requests, "list");
        // The page is built for the first thread while the shell goes on remembering "list". The
        // two differ on purpose: the choice of a thread depends on the width and is not part of
        // what was asked for.
        EXPECT_EQ(rig.pages->requests.back().argument, c.argument) << c.width;
        EXPECT_EQ(rig.shell->currentArgument(), "list") << c.width;  // the shell keeps what was asked
        if (c.width > 1000) {
            // The list is read first and then the thread opened from it. That thread is also noted
            // as fresh in the support state.
            EXPECT_EQ(rig.inbox->calls, (juce::StringArray{"list", "thread " + thread(1)}));
            EXPECT_EQ(rig.shell->actions.support->freshThreadId, thread(1));
        } else {
            EXPECT_EQ(rig.inbox->calls, juce::StringArray{"list"});
        }
    }
}

TEST(ShellPages, TheInboxIsReadForTheSupportPagesOnly) {
    ShellRig rig(false);
    rig.withInbox = true;
    rig.make();
    rig.take(threeProducts(0));
    // The calls are what showing the page should read. The account page and the help page without
    // a topic need the list, a help topic needs nothing, and a requests page opened on a thread
    // needs the list and that thread, in this order.
    const struct {
        ui::Page page;
        juce::String argument;
        juce::String calls;
    } cases[] = {{ui::Page::account, "general", "list"},
                 {ui::Page::help, "", "list"},
                 {ui::Page::help, "plugin", ""},
                 {ui::Page::requests, thread(9), "list,thread " + thread(9)},
                 {ui::Page::library, "", ""}};
    for (const auto& c : cases) {
        rig.inbox->calls.clear();
        rig.inbox->listing = false;  // the last list read has come back
        rig.shell->show(c.page, c.argument);
        EXPECT_EQ(rig.inbox->calls.joinIntoString(","), c.calls) << static_cast<int>(c.page) << " " << c.argument;
    }
    // Reading blocked (the agent issues no support token): the inbox is left alone.
    rig.inbox->accepted = false;
    // With the list marked as no longer being read, the silence that follows can be put down to
    // the blocked reading and not to a read still under way. Both ways in are tried, a page switch
    // and a refresh.
    rig.inbox->listing = false;
    rig.inbox->calls.clear();
    rig.shell->show(ui::Page::requests, thread(8));
    rig.shell->refreshPage();
    EXPECT_TRUE(rig.inbox->calls.isEmpty());
}

TEST(ShellPages, ARebuildKeepsTheBellAndTheScrollASwitchDoesNot) {
    ShellRig rig;
    // The pages are made 3000 high so that there is something to scroll; with a page shorter than
    // the window a position of 700 could not be set.
    rig.pages->make = [](const ui::PageRequest& request, ui::Actions& actions, const ui::Session& session) {
        auto page = std::make_unique<TestPage>(actions, session, request.page, request.argument);
        page->height = 3000;
        return std::unique_ptr<ui::Screen>(std::move(page));
    };
    rig.take(threeProducts(0));
    rig.shell->show(ui::Page::library, {});
    // JUCE puts a holder between a viewport and the component it shows, so the viewport is the
    // screen's grandparent. The cast fails with null if that nesting changes.
    auto* viewport = rig.shell->currentScreen()->getParentComponent()->getParentComponent();
    auto* view = dynamic_cast<juce::Viewport*>(viewport);
    ASSERT_NE(view, nullptr);
    view->setViewPosition(0, 700);
    rig.shell->bellPanel().setVisible(true);

    rig.shell->refreshPage();
    EXPECT_EQ(view->getViewPositionY(), 700);
    EXPECT_TRUE(rig.shell->bellPanel().isVisible());

    // The same page with the same argument still counts as a switch when it comes through show(),
    // so it begins at the top with the bell closed. refreshPage() is the way to rebuild without
    // losing either.
    rig.shell->show(ui::Page::library, {});
    EXPECT_EQ(view->getViewPositionY(), 0);
    EXPECT_FALSE(rig.shell->bellPanel().isVisible());
}

TEST(ShellPages, ShowingProductsAndTheCatalogueIsNotedForIncidents) {
    ShellRig rig(false);
    rig.withServices = true;
    rig.make();
    rig.take(threeProducts(0));
    // Starting up may have noted incidents of its own, so the list is emptied before the visits
    // that are counted. The library adds nothing, which leaves two entries from three switches and
    // a refresh.
    rig.services->incidents.clear();
    rig.shell->show(ui::Page::product, "a");
    rig.shell->refreshPage();  // a rebuild is no new visit
    rig.shell->show(ui::Page::plugins, {});
    rig.shell->show(ui::Page::library, {});
    EXPECT_EQ(rig.services->incidents, (juce::StringArray{"open-product", "catalog"}));
}

TEST(ShellPages, TheCopiesOfAPageLeftStayOnceTheNextOneHasRested) {
    ShellRig rig(false);
    std::uint32_t pictureTime = 5000;
    // The loader's clock is a variable of the test, so the age of pictures can be moved on at
    // once. It has to be given before make() builds the shell with its loader.
    rig.pictureClock = [&pictureTime] { return pictureTime; };
    {
        juce::Image cover(juce::Image::RGB, 64, 40, true);
        cover.clear(cover.getBounds(), juce::Colours::teal);
        juce::MemoryOutputStream png;
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(cover, png));
        // The bytes are assigned with their length because a PNG contains zero bytes, at which a
        // plain C string would end.
        rig.picturesSeen->body.assign(static_cast<const char*>(png.getData()), png.getDataSize());
    }
    rig.make();
    auto session = threeProducts(0);
    const juce::String path = "/api/nexory/catalog-media/a-cover-" + juce::String::repeatedString("0a", 20);
    session.products[0].product.getDynamicObject()->setProperty("coverPath", path);
    rig.take(session);
    const auto loader = rig.picturesSeen->loader.lock();
    ASSERT_NE(loader, nullptr);
    juce::Image source;
    // The first requests return an invalid image while the picture is still on its way, so the
    // request is repeated as the loop runs. The assignment inside the condition keeps the image
    // that finally came.
    ASSERT_TRUE(look_tests::pumpUntil([&] { return (source = loader->request(path)).isValid(); }));
    // The page on screen draws the cover large; the next one does not.
    const juce::Rectangle<float> placed(0, 0, 200, 120);
    const auto placement = ui::devicePlacement(1.0f, placed, placed);
    // The copy is made as a page's paint would make it, for a 200 by 120 area at scale 1. The same
    // path, form, placement and quality are needed later to find it again.
    const juce::Image copy =
        loader->deviceCopy(path, source, source, "cover", placement, juce::Graphics::mediumResamplingQuality);
    ASSERT_TRUE(copy.isValid());
    const std::uint64_t withCopy = loader->storedBytes();
    rig.shell->show(ui::Page::library, {});
    // First real time passes for the new page to come to rest, then the loader's clock jumps by
    // the age at which pictures may be let go, then the loop runs on so that a release would have
    // its chance. The copy has to survive that.
    pump(1200);
    pictureTime += ui::CatalogueImages::minimumAgeMs;
    pump(2200);
    // A switch back draws the very copy: nothing is made again while it paints.
    EXPECT_EQ(loader->storedBytes(), withCopy);
    // Comparing two juce::Image objects tells whether they share the same pixel data, not whether
    // they look alike. A copy made afresh would fail here even with identical pixels.
    EXPECT_TRUE(loader->keptCopy(path, source, "cover", placement, juce::Graphics::mediumResamplingQuality) == copy);
}

TEST(ShellKeys, EscapeLeavesTheSupportPagesTheirOwnWay) {
    ShellRig rig;
    rig.take(threeProducts(0));
    const juce::KeyPress escape(juce::KeyPress::escapeKey);
    // Escape goes up one step at a time. A running diagnostic is stopped first and the page stays;
    // a second Escape would then leave the topic. On a narrow window a thread leads to the list
    // and the list to help, while above 1000 the list is already beside the thread, so Escape goes
    // straight to help.
    const struct {
        int width;
        ui::Page page;
        const char* argument;
        bool diagnostic;
        ui::Page to;
        const char* toArgument;
    } cases[] = {
        {1280, ui::Page::help, "plugin", true, ui::Page::help, "plugin"},  // the diagnostic stops
        {1280, ui::Page::help, "plugin", false, ui::Page::help, ""},
        {1280, ui::Page::help, "account", false, ui::Page::help, ""},
        {1001, ui::Page::requests, "t1", false, ui::Page::help, ""},
        {1000, ui::Page::requests, "t1", false, ui::Page::requests, "list"},
        {1000, ui::Page::requests, "list", false, ui::Page::help, ""},
        {1280, ui::Page::write, "", false, ui::Page::help, ""},  // nothing to go back to
    };
    for (const auto& c : cases) {
        rig.shell->setSize(c.width, 800);
        rig.shell->show(c.page, c.argument);
        // The run is held so that it is still under way when Escape arrives; it has to be set
        // before the diagnostic is started.
        rig.help->holdRuns = c.diagnostic;
        if (c.diagnostic)
            rig.helpState().startAllPlugins();
        EXPECT_TRUE(rig.shell->handleKey(escape));
        const auto label = juce::String(static_cast<int>(c.page)) + " " + c.argument + " at " + juce::String(c.width);
        EXPECT_EQ(rig.shell->currentPage(), c.to) << label;
        EXPECT_EQ(rig.shell->currentArgument(), juce::String(c.toArgument)) << label;
        EXPECT_FALSE(rig.helpState().diagnosticRunning()) << label;
        rig.help->holdRuns = false;
    }
    rig.shell->show(ui::Page::library, {});
    EXPECT_FALSE(rig.shell->handleKey(escape));  // nothing of its own to close
}

TEST(ShellKeys, RefreshSettingsAndSearchShortcuts) {
    ShellRig rig;
    rig.take(threeProducts(0));
    EXPECT_TRUE(rig.shell->handleKey(juce::KeyPress(juce::KeyPress::F5Key)));
    EXPECT_EQ(rig.refreshes, 1);
    EXPECT_TRUE(rig.shell->handleKey(juce::KeyPress('r', juce::ModifierKeys::ctrlModifier, 0)));
    // Ctrl+R counts as handled although no refresh followed, so the key does not travel on to
    // another component while the refresh rests.
    EXPECT_EQ(rig.refreshes, 1);  // the refresh rests for 5 s
    EXPECT_TRUE(rig.shell->handleKey(juce::KeyPress(',', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ(rig.shell->currentPage(), ui::Page::account);
    EXPECT_EQ(rig.shell->currentArgument(), "general");

    // Ctrl+K: the page's own search field when it has one, else the top bar's.
    const juce::KeyPress ctrlK('k', juce::ModifierKeys::ctrlModifier, 0);
    // Points at the field inside the page currently shown, so it may be used only until that page
    // is replaced.
    juce::TextEditor* own = nullptr;
    rig.pages->make = [&own](const ui::PageRequest& request, ui::Actions& actions, const ui::Session& session) {
        auto page = std::make_unique<TestPage>(actions, session, request.page, request.argument);
        if (request.page == ui::Page::plugins) {
            auto field = std::make_unique<juce::TextEditor>();
            // findSearch recognises a page's search field by this property, not by its type, so
            // another text editor on a page would not attract Ctrl+K.
            field->getProperties().set(ui::pageSearchProperty, true);
            field->setBounds(10, 10, 200, 30);
            own = field.get();
            page->addAndMakeVisible(*field);
            // addAndMakeVisible does not take ownership, so the page keeps the field itself;
            // otherwise it would be destroyed at the end of this block. The pointer is noted
            // before the move empties field.
            page->keep = std::move(field);
        }
        return std::unique_ptr<ui::Screen>(std::move(page));
    };
    rig.shell->show(ui::Page::plugins, {});
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(ui::findSearch(*rig.shell->currentScreen()), own);
    EXPECT_TRUE(rig.shell->handleKey(ctrlK));
    // The top bar's field stays hidden because the page's own one took the shortcut. On the
    // library, which has none, the same key brings it out.
    EXPECT_FALSE(rig.shell->searchField().isVisible());
    rig.shell->show(ui::Page::library, {});
    EXPECT_EQ(ui::findSearch(*rig.shell->currentScreen()), nullptr);
    EXPECT_TRUE(rig.shell->handleKey(ctrlK));
    EXPECT_TRUE(rig.shell->searchField().isVisible());

    // Without search in the top bar Ctrl+K is not the shell's.
    auto config = appearance::defaultLayoutConfig();
    config.topbar.removeString("search");
    appearance::installLayout(config);
    EXPECT_FALSE(rig.shell->handleKey(ctrlK));
    // The layout is installed for the whole process, so the default is put back for the tests that
    // follow.
    appearance::installLayout(appearance::defaultLayoutConfig());
}

TEST(ShellKeys, NoShortcutWhileTheMigrationScreenReducesTheChrome) {
    ShellRig rig;
    // State 2 with an item still to do is what brings the migration screen up. The engine is
    // prepared before the session is taken, and the loop runs so that the screen can appear.
    rig.engine->snapshot.state = 2;
    rig.engine->snapshot.items.push_back({"former-a", "a"});
    rig.take(threeProducts(0));
    pump(10);
    ASSERT_TRUE(rig.shell->migrationScreen()->isVisible());
    EXPECT_FALSE(rig.shell->handleKey(juce::KeyPress(',', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ(rig.shell->currentPage(), ui::Page::home);

    // Escape on its question panel is the screen's cross; a hidden cross does nothing.
    rig.view->questionPanel = true;
    // Escape is swallowed even when the cross is hidden and nothing closes, so it cannot reach the
    // pages behind. Once the cross is visible the same key closes the screen.
    rig.view->crossVisible = false;
    EXPECT_TRUE(rig.shell->handleKey(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_TRUE(rig.shell->migrationScreen()->isVisible());
    rig.view->crossVisible = true;
    EXPECT_TRUE(rig.shell->handleKey(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(rig.shell->migrationScreen()->isVisible());
}

}  // namespace
}  // namespace shell_testing
