// The signed-in shell in a real window on a private X server, driven by
// xdotool as a person would: every page of the layout reached by a click
// and by the keyboard, the search shortcut and field, Escape, and the theme
// switch repainting the window. Screenshots go to build/renders/.
#include "tests/app/shell/shell_rig.h"

#include "app/actions/support_ui.h"
#include "app/look/look_and_feel.h"
#include "app/look/page_layout.h"
#include "app/look/text_lookup.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"
#include "support/temp_machine.h"
#include "tests/app/look/x_display.h"
#include "tests/app/look/render_files.h"

namespace shell_testing {
namespace {

namespace ts = testing_support;

class ShellWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The framework keeps the first display it opened: after the headless
        // tests of this program it cannot reach a new server. (ctest runs each
        // test in a process of its own.)
        late = juce::MessageManager::getInstanceWithoutCreating() != nullptr;
        x = new look_tests::XDisplay();
    }
    static void TearDownTestSuite() {
        delete x;
        x = nullptr;
    }

    void SetUp() override {
        if (!x->ok())
            GTEST_SKIP() << "no Xvfb on this machine";
        if (late)
            GTEST_SKIP() << "needs a process of its own";
        ASSERT_TRUE(look_tests::onPath("xdotool"));
        rig = std::make_unique<ShellRig>();
        rig->shell->actions.say = [](const juce::String&) {};  // no toast over the screenshots
        auto session = threeProducts(*rig->clock);
        session.search = {};
        rig->take(session);
        auto& window = rig->window;
        window.setTopLeftPosition(0, 0);
        window.addToDesktop(0);
        window.setVisible(true);
        ASSERT_TRUE(waitFor([&window] { return window.isShowing() && window.getPeer() != nullptr; }));
        window.toFront(true);
        ASSERT_TRUE(x->xdotool("mousemove 640 600"));
        waitFor([this] { return rig->shell->isShowing(); }, 1000);
    }
    void TearDown() override {
        if (rig == nullptr)
            return;
        save(testName());
        appearance::applyStudioTheme(true);
        console::LookAndFeel::current()->applyColours();
        rig.reset();
    }

    static bool waitFor(const std::function<bool()>& condition, int ms = 3000) {
        return look_tests::pumpUntil(condition, ms);
    }
    void key(const std::string& name) {
        ASSERT_TRUE(x->xdotool("key " + name));
        look_tests::pump(80);
    }
    void click(juce::Component& c) {
        const auto centre = c.getScreenBounds().getCentre();
        ASSERT_TRUE(x->xdotool("mousemove " + std::to_string(centre.x) + " " + std::to_string(centre.y) + " click 1"));
        look_tests::pump(80);
        ASSERT_TRUE(x->xdotool("mousemove 640 600"));
        look_tests::pump(30);
    }
    ui::Clickable& link(const juce::String& id) {
        auto* found = dynamic_cast<ui::Clickable*>(rig->shell->findChildWithID("nexory-nav-" + id));
        EXPECT_NE(found, nullptr) << id;
        return *found;
    }
    // The rig's interface clock stands still: it is moved on so that the
    // links' animations reach where they go.
    juce::Image shot() {
        const auto bounds = rig->window.getLocalBounds();
        rig->window.createComponentSnapshot(bounds);  // each link learns where it goes now
        rig->counter.advance(1000);
        return rig->window.createComponentSnapshot(bounds);
    }
    void save(const std::string& name) {
        EXPECT_TRUE(look_tests::saveRender(shot(), "shell-window-" + name));
    }
    static std::string testName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

    static look_tests::XDisplay* x;
    static bool late;
    std::unique_ptr<ShellRig> rig;
};
look_tests::XDisplay* ShellWindow::x = nullptr;
bool ShellWindow::late = false;

TEST_F(ShellWindow, EveryPageOfTheLayoutByClicks) {
    ASSERT_EQ(rig->shell->currentPage(), ui::Page::home);
    const struct {
        const char* id;
        ui::Page page;
    } links[] = {{"plugins", ui::Page::plugins},
                 {"creators", ui::Page::creators},
                 {"library", ui::Page::library},
                 {"help", ui::Page::help},
                 {"home", ui::Page::home}};
    for (const auto& l : links) {
        click(link(l.id));
        EXPECT_TRUE(waitFor([&] { return rig->shell->currentPage() == l.page; })) << l.id;
        EXPECT_TRUE(link(l.id).getToggleState() || link(l.id).isChecked()) << l.id;
        save(std::string("click-") + l.id);
    }
    click(*rig->shell->findChildWithID("nexory-settings"));
    EXPECT_TRUE(waitFor([&] { return rig->shell->currentPage() == ui::Page::account; }));
    EXPECT_EQ(rig->shell->currentArgument(), "general");
}

TEST_F(ShellWindow, EveryPageOfTheLayoutByTheKeyboard) {
    auto& home = link("home");
    home.grabKeyboardFocus();
    ASSERT_TRUE(waitFor([&home] { return home.hasKeyboardFocus(false); }));
    const ui::Page order[] = {ui::Page::plugins, ui::Page::creators, ui::Page::library, ui::Page::help};
    for (const auto expected : order) {
        key("Tab");
        key("Return");
        EXPECT_TRUE(waitFor([&] { return rig->shell->currentPage() == expected; })) << static_cast<int>(expected);
    }
    save("keyboard-help");
    key("ctrl+comma");
    EXPECT_TRUE(waitFor([&] { return rig->shell->currentPage() == ui::Page::account; }));
    EXPECT_EQ(rig->shell->currentArgument(), "general");
    // Escape from a help topic goes back to the help page itself.
    rig->shell->show(ui::Page::help, "account");
    key("Escape");
    EXPECT_TRUE(waitFor([&] { return rig->shell->currentArgument().isEmpty(); }));
    EXPECT_EQ(rig->shell->currentPage(), ui::Page::help);
}

TEST_F(ShellWindow, SearchOpensFromTheKeyboardAndSwitchesPages) {
    rig->shell->show(ui::Page::library, {});
    auto& field = rig->shell->searchField();
    EXPECT_FALSE(field.isVisible());
    key("ctrl+k");
    ASSERT_TRUE(waitFor([&field] { return field.isVisible() && field.hasKeyboardFocus(true); }));
    ASSERT_TRUE(x->xdotool("type --delay 20 pulse"));
    EXPECT_TRUE(waitFor([&] { return rig->shell->currentSession().search == "pulse"; }));
    EXPECT_EQ(rig->shell->currentPage(), ui::Page::plugins);
    save("search-typed");
    // From the creators page the query stays there.
    rig->shell->show(ui::Page::creators, {});
    field.grabKeyboardFocus();
    waitFor([&field] { return field.hasKeyboardFocus(true); });
    key("BackSpace");
    EXPECT_TRUE(waitFor([&] { return rig->shell->currentSession().search == "puls"; }));
    EXPECT_EQ(rig->shell->currentPage(), ui::Page::creators);
    // Escape empties and closes it.
    key("Escape");
    EXPECT_TRUE(waitFor([&] { return rig->shell->currentSession().search.isEmpty(); }));
    EXPECT_TRUE(waitFor([&field] { return !field.isVisible(); }));
    // The search button opens it too.
    auto* button = [this]() -> ui::Clickable* {
        for (auto* child : rig->shell->getChildren())
            if (auto* c = dynamic_cast<ui::Clickable*>(child); c != nullptr && c->getName() == ui::text(ui::Text::searchTitle))
                return c;
        return nullptr;
    }();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    click(*button);
    EXPECT_TRUE(waitFor([&field] { return field.isVisible() && field.hasKeyboardFocus(true); }));
}

// Ctrl+, opens the settings wherever the keyboard is, and a text box that
// holds it types no comma: the top bar's search field and the support reply
// box (on a page of its own here, as the requests page holds it).
TEST_F(ShellWindow, TheSettingsShortcutTypesNothingInATextBox) {
    rig->pages->make = [](const ui::PageRequest& request, ui::Actions& actions, const ui::Session& session) {
        auto page = std::make_unique<TestPage>(actions, session, request.page, request.argument);
        if (request.page == ui::Page::requests) {
            auto& reply = actions.support->replyEditor;
            reply.setBounds(40, 40, 400, 120);
            page->addAndMakeVisible(reply);
        }
        return std::unique_ptr<ui::Screen>(std::move(page));
    };
    auto& search = rig->shell->searchField();
    auto& reply = rig->shell->actions.support->replyEditor;
    const struct {
        const char* name;
        std::function<void()> open;
        juce::TextEditor& box;
        const char* typed;
    } boxes[] = {
        {"search", [&] { key("ctrl+k"); }, search, "pulse"},
        {"reply", [&] { rig->shell->show(ui::Page::requests, "t1"); click(reply); }, reply, "Thanks"},
    };
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.name);
        rig->shell->show(ui::Page::library, {});
        b.open();
        ASSERT_TRUE(waitFor([&] { return b.box.isShowing() && b.box.hasKeyboardFocus(false); }));
        ASSERT_TRUE(x->xdotool(std::string("type --delay 20 ") + b.typed));
        ASSERT_TRUE(waitFor([&] { return b.box.getText() == b.typed; })) << b.box.getText();
        key("ctrl+comma");
        EXPECT_TRUE(waitFor([&] { return rig->shell->currentPage() == ui::Page::account; }));
        EXPECT_EQ(rig->shell->currentArgument(), "general");
        look_tests::pump(100);
        EXPECT_EQ(b.box.getText(), b.typed);
    }
}

TEST_F(ShellWindow, TheThemeSwitchRepaintsTheWindow) {
    const auto backdrop = [this] { return shot().getPixelAt(640, 30); };
    const auto dark = backdrop();
    save("theme-dark");
    bool told = false;
    rig->shell->themeChanged = [&told](bool isDark) { told = !isDark; };
    rig->shell->switchTheme(false);
    look_tests::pump(50);
    const auto light = backdrop();
    EXPECT_GT(light.getBrightness(), dark.getBrightness() + 0.5f);
    EXPECT_TRUE(told);
    save("theme-light");
    rig->shell->switchTheme(true);
    look_tests::pump(50);
    EXPECT_LT(backdrop().getBrightness(), 0.2f);
}

}  // namespace
}  // namespace shell_testing
