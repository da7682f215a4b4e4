// In a real window on a private X server, driven by xdotool: the Tab
// ring of navigation entries, clicks that do not take the focus, the
// focus rings, and the keyboard focus handed back when a menu closes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <tuple>
#include <utility>

#include "app/look/actions_menu.h"
#include "app/look/controls.h"
#include "app/look/editor_pointer_watch.h"
#include "app/look/focus_rings.h"
#include "app/look/resting_caret.h"
#include "app/look/settling_flash.h"
#include "app/look/text_lookup.h"
#include "framework/resting_peer.h"
#include "gui_environment.h"
#include "support/temp_machine.h"
#include "x_display.h"
#include "tests/app/look/render_files.h"

namespace {
using namespace torva::nexory;
namespace ts = testing_support;

// The window's content: a navigation entry, a card's more button, a chip
// and a secondary action, each recording its clicks.
struct Page : juce::Component {
    Page() {
        nav = std::make_unique<ui::Clickable>("nexory-nav-home", ui::Painter{}, [this] { ++navClicks; });
        nav->underlineFocus = true;
        nav->setWantsKeyboardFocus(true);
        nav->setBounds(20, 20, 160, 40);
        addAndMakeVisible(*nav);
        makeMore();
        chip = ui::chip("VST3", [] { return true; }, [this] { ++chipClicks; }, 14.0f, false);
        chip->setWantsKeyboardFocus(true);
        chip->setBounds(20, 300, 100, 34);
        addAndMakeVisible(*chip);
        secondary = ui::action("Plus tard", ui::Style::secondary, [this] { ++secondaryClicks; }, nullptr, 14.0f);
        secondary->setWantsKeyboardFocus(true);
        secondary->setBounds(140, 300, 120, 44);
        addAndMakeVisible(*secondary);
        // Tab order: the action first, then the entry, the more button, the chip.
        secondary->setExplicitFocusOrder(1);
        nav->setExplicitFocusOrder(2);
        more->setExplicitFocusOrder(3);
        chip->setExplicitFocusOrder(4);
        setSize(900, 600);
    }
    void makeMore() {
        more = std::make_unique<ui::Clickable>("more-sonwick", ui::Painter{}, [this] {
            ui::openActionsMenu(menus, more.get(), "Sonwick", "sonwick", false, false, {});
        });
        more->setWantsKeyboardFocus(true);
        more->setBounds(500, 120, 30, 30);
        addAndMakeVisible(*more);
    }
    void paint(juce::Graphics& g) override { g.fillAll(appearance::colours().app); }

    std::shared_ptr<ui::OpenMenu> menus = std::make_shared<ui::OpenMenu>();
    std::unique_ptr<ui::Clickable> nav, more, chip, secondary;
    int navClicks = 0, chipClicks = 0, secondaryClicks = 0;
};

class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { x = new look_tests::XDisplay(); }
    static void TearDownTestSuite() {
        delete x;
        x = nullptr;
    }

    void SetUp() override {
        if (!x->ok())
            GTEST_SKIP() << "no Xvfb on this machine";
        ASSERT_TRUE(look_tests::onPath("xdotool"));
        look_tests::startGui();
        page = std::make_unique<Page>();
        page->setTopLeftPosition(0, 0);
        page->addToDesktop(0);
        page->setVisible(true);
        ASSERT_TRUE(waitFor([this] { return page->isShowing() && page->getPeer() != nullptr; }));
        page->toFront(true);
        x->xdotool("mousemove 700 500");  // over the window, away from every control
        waitFor([this] { return page->hasKeyboardFocus(true) || juce::Component::getCurrentlyFocusedComponent() != nullptr; }, 500);
    }
    void TearDown() override {
        if (page != nullptr) {
            save(testName());
            page->menus->menu.reset();
            page.reset();
        }
    }

    // Pumps the message loop until the condition holds (at most `ms`).
    static bool waitFor(const std::function<bool()>& condition, int ms = 3000) {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(ms);
        while (!condition()) {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            look_tests::pump(5);
        }
        return true;
    }
    void key(const char* name) {
        ASSERT_TRUE(x->xdotool(std::string("key ") + name));
        look_tests::pump(60);
    }
    void click(juce::Component& c) {
        const auto centre = c.getScreenBounds().getCentre();
        ASSERT_TRUE(x->xdotool("mousemove " + std::to_string(centre.x) + " " + std::to_string(centre.y) + " click 1"));
        look_tests::pump(80);
        ASSERT_TRUE(x->xdotool("mousemove 700 500"));
        look_tests::pump(40);
    }
    void focusOn(juce::Component& c) {
        c.grabKeyboardFocus();
        ASSERT_TRUE(waitFor([&c] { return c.hasKeyboardFocus(false); }));
    }
    juce::Image shot() { return page->createComponentSnapshot(page->getLocalBounds()); }
    void save(const std::string& name) {
        EXPECT_TRUE(look_tests::saveRender(shot(), "window-" + name));
    }
    static std::string testName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

    static look_tests::XDisplay* x;
    std::unique_ptr<Page> page;
};
look_tests::XDisplay* WindowTest::x = nullptr;

// The keyboard's mark on a navigation entry is a ring, so it never looks
// like the bar under the current page's entry.
TEST_F(WindowTest, TabShowsTheRingAndAPressHidesIt) {
    ui::Clickable& nav = *page->nav;
    focusOn(*page->secondary);
    key("Tab");
    ASSERT_TRUE(waitFor([&nav] { return nav.hasKeyboardFocus(false); })) << "Tab did not reach the entry";
    EXPECT_TRUE(nav.keyboardFocusShown);
    const auto closeTo = [](juce::Colour a, juce::Colour b) {
        return std::abs(a.getBrightness() - b.getBrightness()) < 0.25f;
    };
    const auto pixels = [this, &nav] {
        const auto image = shot();
        const int x = nav.getX() + nav.getWidth() / 2;
        const float h = static_cast<float>(nav.getHeight());
        // The ring's top edge, and where a focus bar would lie.
        return std::pair{image.getPixelAt(x, nav.getY() + static_cast<int>(0.18f * h)),
                         image.getPixelAt(x, nav.getY() + static_cast<int>(0.76f * h) + 1)};
    };
    const auto& c = appearance::colours();
    auto [ring, below] = pixels();
    EXPECT_TRUE(closeTo(ring, c.text)) << ring.toDisplayString(true);
    EXPECT_EQ(below, c.app);
    save("tab-ring");

    click(nav);
    EXPECT_EQ(page->navClicks, 1);
    EXPECT_FALSE(nav.keyboardFocusShown);
    std::tie(ring, below) = pixels();
    EXPECT_EQ(ring, c.app);
}

TEST_F(WindowTest, AClickDoesNotTakeTheFocus) {
    focusOn(*page->secondary);
    key("Tab");
    ASSERT_TRUE(waitFor([this] { return page->nav->hasKeyboardFocus(false); }));
    click(*page->secondary);
    EXPECT_EQ(page->secondaryClicks, 1);
    EXPECT_FALSE(page->secondary->hasKeyboardFocus(false));
    EXPECT_TRUE(page->nav->hasKeyboardFocus(false));
}

TEST_F(WindowTest, FocusRingsTakeTheirColours) {
    ui::setKeysMoveFocus(true);  // as after a Tab
    const auto ringAt = [this](ui::Clickable& c) {
        c.grabKeyboardFocus();
        waitFor([&c] { return c.hasKeyboardFocus(false); }, 1000);
        return shot().getPixelAt(c.getX() + 3, c.getBounds().getCentreY());
    };
    EXPECT_EQ(ringAt(*page->chip), appearance::colours().accentInk);  // drawn on the accent fill
    EXPECT_EQ(ringAt(*page->secondary), appearance::colours().accent);
    save("focus-ring");
}

// A click hides the ring of the control that keeps the focus (a click does
// not take it); Tab shows it again, and focus handed back after Escape keeps
// the manner of the last move.
TEST_F(WindowTest, RingsShowForTheKeyboardOnly) {
    ui::Clickable& secondary = *page->secondary;
    const auto ringShown = [this, &secondary] {
        return shot().getPixelAt(secondary.getX() + 3, secondary.getBounds().getCentreY()) == appearance::colours().accent;
    };
    focusOn(*page->chip);
    key("Tab");
    ASSERT_TRUE(waitFor([&secondary] { return secondary.hasKeyboardFocus(false); })) << "Tab did not reach it";
    EXPECT_TRUE(ui::keysMoveFocus());
    EXPECT_TRUE(ringShown());
    click(*page->chip);
    EXPECT_TRUE(secondary.hasKeyboardFocus(false)) << "a click does not take the focus";
    EXPECT_FALSE(ui::keysMoveFocus());
    EXPECT_FALSE(ringShown()) << "no ring after a click";
    secondary.grabKeyboardFocus();  // handed back, as a closing dialog does
    look_tests::pump(40);
    EXPECT_FALSE(ringShown());
    key("shift+Tab");
    key("Tab");
    ASSERT_TRUE(waitFor([&secondary] { return secondary.hasKeyboardFocus(false); }));
    EXPECT_TRUE(ringShown()) << "Tab shows it again";
    save("ring-keys-only");
    // Clicks are listened to again once the keys moved the focus.
    click(*page->chip);
    EXPECT_FALSE(ui::keysMoveFocus()) << "the second click was not seen";
    EXPECT_FALSE(ringShown());
}

// A click in another window of the program (one opened without taking the
// focus, as a notice is) hides the rings too.
TEST_F(WindowTest, AClickInAnotherWindowHidesTheRings) {
    struct Notice : juce::Component {
        void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::darkgrey); }
    } notice;
    notice.setBounds(1000, 100, 200, 80);
    notice.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    notice.setVisible(true);
    ASSERT_TRUE(waitFor([&notice] { return notice.isShowing(); }));
    focusOn(*page->chip);
    key("Tab");
    ASSERT_TRUE(waitFor([this] { return page->secondary->hasKeyboardFocus(false); }));
    ASSERT_TRUE(ui::keysMoveFocus());
    click(notice);
    EXPECT_FALSE(ui::keysMoveFocus()) << "the click in the other window was not seen";
}

// A window that takes the keyboard itself (as a new native window does just
// after its first paint) is not drawn again whole: only the control that
// gave the focus up is, to take its ring off.
TEST_F(WindowTest, AWindowTakingTheKeyboardDrawsOnlyTheControlThatGaveItUp) {
    struct Counted : juce::Component {
        void paint(juce::Graphics&) override { ++paints; }
        int paints = 0;
    } held, bystander;
    held.setWantsKeyboardFocus(true);
    held.setBounds(600, 120, 80, 40);
    bystander.setBounds(600, 400, 100, 100);
    page->addAndMakeVisible(held);
    page->addAndMakeVisible(bystander);
    ui::setKeysMoveFocus(true);
    // Settled before counting: both drawn since they came, and the held one
    // again with its ring. A loaded machine draws them late; a draw still
    // to come would count as the window drawn again.
    ASSERT_TRUE(waitFor([&] { return held.paints > 0 && bystander.paints > 0; }));
    const int heldUnfocused = held.paints;
    focusOn(held);
    ASSERT_TRUE(waitFor([&] { return held.paints > heldUnfocused; })) << "the focused control was not drawn with its ring";
    const int heldBefore = held.paints, bystanderBefore = bystander.paints;
    page->setWantsKeyboardFocus(true);
    page->grabKeyboardFocus();
    ASSERT_TRUE(waitFor([this] { return page->hasKeyboardFocus(false); }));
    EXPECT_TRUE(waitFor([&] { return held.paints > heldBefore; })) << "the control that gave the focus up kept its ring";
    // A whole window asked for with it is drawn in the same pass, or just
    // after: a little longer to see it.
    look_tests::pump(100);
    EXPECT_EQ(bystander.paints, bystanderBefore) << "the whole window was drawn again";
    page->removeChildComponent(&held);
    page->removeChildComponent(&bystander);
}

TEST_F(WindowTest, MenuOpenedFromTheKeyboardGivesTheFocusBack) {
    ui::Clickable& more = *page->more;
    more.grabKeyboardFocus();
    ASSERT_TRUE(waitFor([&more] { return more.hasKeyboardFocus(false); }));
    key("Return");
    ASSERT_TRUE(waitFor([this] { return page->menus->menu != nullptr; })) << "Return did not open the menu";
    auto& menu = *page->menus->menu;
    EXPECT_TRUE(menu.mainButton().hasKeyboardFocus(false));
    save("menu-open");
    key("Escape");
    ASSERT_TRUE(waitFor([this] { return page->menus->menu == nullptr; }));
    EXPECT_TRUE(waitFor([&more] { return more.hasKeyboardFocus(false); }, 1000));
    EXPECT_EQ(ui::showsFocusRing(more), ui::keysMoveFocus());
}

TEST_F(WindowTest, FocusGoesToTheRebuiltControlOfTheSameName) {
    page->more->grabKeyboardFocus();
    ASSERT_TRUE(waitFor([this] { return page->more->hasKeyboardFocus(false); }));
    key("Return");
    ASSERT_TRUE(waitFor([this] { return page->menus->menu != nullptr; }));
    page->more.reset();  // the page is rebuilt while the menu is open
    page->makeMore();
    key("Escape");
    ASSERT_TRUE(waitFor([this] { return page->menus->menu == nullptr; }));
    EXPECT_TRUE(waitFor([this] { return page->more->hasKeyboardFocus(false); }, 1000));
}

TEST_F(WindowTest, MenuOpenedWithTheMouseLeavesTheFocusAlone) {
    click(*page->more);
    ASSERT_TRUE(waitFor([this] { return page->menus->menu != nullptr; }));
    EXPECT_FALSE(page->more->hasKeyboardFocus(false));
    // A press outside the panel closes it; the anchor does not take the focus.
    ASSERT_TRUE(x->xdotool("mousemove 100 550 click 1"));
    ASSERT_TRUE(waitFor([this] { return page->menus->menu == nullptr; }));
    look_tests::pump(50);
    EXPECT_FALSE(page->more->hasKeyboardFocus(false));
}

TEST_F(WindowTest, CopyAreaCopiesTheTextOfTheMomentOfTheClick) {
    juce::String address = "premier@exemple.fr";
    juce::StringArray notices;
    auto area = ui::copyArea([&notices](const juce::String& n) { notices.add(n); }, [&address] { return address; });
    area->setBounds(300, 400, 200, 30);
    page->addAndMakeVisible(*area);
    address = "support@exemple.fr";
    click(*area);
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), "support@exemple.fr");
    EXPECT_EQ(notices, juce::StringArray(ui::text(ui::Text::commonCopied)));
    page->removeChildComponent(area.get());
}

}  // namespace

namespace {
ui::RestingCaret* caretOf(juce::Component& c) {
    for (auto* child : c.getChildren()) {
        if (auto* caret = dynamic_cast<ui::RestingCaret*>(child)) return caret;
        if (auto* inner = caretOf(*child)) return inner;
    }
    return nullptr;
}
}  // namespace

// The caret blinks while its editor has the focus and rests otherwise; the
// focus coming back starts it again. The editor leaves no global pointer watch.
TEST_F(WindowTest, TheCaretBlinksOnlyWhileItsEditorHasTheFocus) {
    juce::TextEditor editor;
    editor.setBounds(300, 200, 240, 32);
    page->addAndMakeVisible(editor);
    editor.setText("alice@example.org", false);
    ui::RestingCaret* caret = caretOf(editor);
    ASSERT_NE(caret, nullptr) << "the look and feel makes the framework's caret";
    EXPECT_FALSE(caret->blinking()) << "an editor never focused";
    EXPECT_EQ(ui::globalMouseListenerCount(), 0) << "the editor still has the framework ask where the pointer is";

    focusOn(editor);
    EXPECT_TRUE(caret->blinking());
    const bool before = caret->isVisible();
    caret->step();
    EXPECT_NE(caret->isVisible(), before) << "a step of the blink";
    caret->step();
    EXPECT_TRUE(caret->blinking());

    focusOn(*page->secondary);
    caret->step();
    EXPECT_FALSE(caret->blinking()) << "still blinking after the focus left";
    EXPECT_FALSE(caret->isVisible());

    focusOn(editor);
    EXPECT_TRUE(caret->blinking()) << "the focus came back";
    EXPECT_TRUE(caret->isVisible());
}

// Taking an editor's pointer watch off asks the X server nothing: a new
// editor costs the one ask of where the pointer is that the framework makes
// as the watch is put on, and its caret made again (the editor disabled and
// enabled) none. A watch of another kind stays, with the framework's timer.
TEST_F(WindowTest, AnEditorsPointerWatchGoesWithoutAskingTheXServer) {
    ASSERT_GT(ui::xRequestsSent(), 0u) << "no X connection";
    // The first editor also makes what every later one shares (its pointer's shape).
    const auto first = std::make_unique<juce::TextEditor>();
    auto sent = [last = ui::xRequestsSent()]() mutable {
        const auto now = ui::xRequestsSent();
        return now - std::exchange(last, now);
    };
    auto editor = std::make_unique<juce::TextEditor>();
    EXPECT_EQ(sent(), 1u) << "X requests for a new editor";
    EXPECT_EQ(ui::globalMouseListenerCount(), 0);
    editor->setEnabled(false);
    editor->setEnabled(true);
    EXPECT_EQ(sent(), 0u) << "X requests for its caret made again twice";

    struct Watch : juce::MouseListener {} other;
    juce::Desktop::getInstance().addGlobalMouseListener(&other);
    auto second = std::make_unique<juce::TextEditor>();
    EXPECT_EQ(ui::globalMouseListenerCount(), 1) << "only the other watch left";
    juce::Desktop::getInstance().removeGlobalMouseListener(&other);
    EXPECT_EQ(ui::globalMouseListenerCount(), 0);
}

// A press from the keyboard (Return in the password field presses the
// sign-in button) draws the button pressed for a moment; a button whose press
// hides its card is not left pressed with the framework's timer running for
// the rest of the program.
TEST_F(WindowTest, AButtonHiddenByItsOwnPressIsNotLeftPressed) {
    struct Card : juce::Component {
        std::unique_ptr<juce::Button> button;
    };
    const auto pressHides = [this](std::unique_ptr<juce::Button> made, const char* what) {
        Card card;
        card.setBounds(560, 300, 220, 80);
        card.button = std::move(made);
        card.button->setBounds(10, 10, 200, 44);
        card.button->onClick = [&card] { card.setVisible(false); };
        card.addAndMakeVisible(*card.button);
        page->addAndMakeVisible(card);
        focusOn(*page->secondary);
        card.button->triggerClick();
        ASSERT_TRUE(waitFor([&card] { return !card.isVisible(); })) << what << ": not pressed";
        EXPECT_TRUE(waitFor([&card] { return card.button->getState() == juce::Button::buttonNormal; }, 500))
            << what << " is still drawn pressed";
    };
    pressHides(std::make_unique<ui::Clickable>("next", ui::Painter{}, nullptr), "a page's control");
    pressHides(std::make_unique<ui::SettlingFlash<juce::TextButton>>("Use a password"), "a text button (the sign-in card's)");
}

// A window's paint finds each area it paints cleared to transparent black
// (it paints with alpha here): what the window's component leaves unpainted
// is clear, not what an earlier paint drew there. The window clears each
// area a row of zero bytes at a time.
TEST_F(WindowTest, AWindowsPaintFindsTheAreasItPaintsCleared) {
    struct Resting : juce::Component {
        juce::ComponentPeer* createNewPeer(int styleFlags, void* native) override {
            return ui::makeRestingPeer(*this, styleFlags, native);
        }
        void paint(juce::Graphics& g) override {
            ++paints;
            g.setColour(juce::Colours::red);
            g.fillRect(getLocalBounds().withWidth(half ? getWidth() / 2 : getWidth()));
        }
        bool half = false;
        int paints = 0;
    } window;
    window.setBounds(400, 80, 300, 200);
    window.addToDesktop(0);
    window.setVisible(true);
    ASSERT_TRUE(waitFor([&window] { return window.isShowing() && window.getPeer() != nullptr && window.paints > 0; }));
    auto& peer = *window.getPeer();
    const juce::Image first = ui::restingPeerBackBuffer(peer);
    ASSERT_TRUE(first.isValid());
    if (first.getFormat() != juce::Image::ARGB) GTEST_SKIP() << "the window paints without alpha here";
    ASSERT_EQ(first.getPixelAt(250, 100), juce::Colours::red);

    const int cleared = ui::restingPeerAreasCleared(peer);
    const int paints = window.paints;
    window.half = true;
    window.repaint();
    ASSERT_TRUE(waitFor([&] { return window.paints > paints; }));
    const juce::Image after = ui::restingPeerBackBuffer(peer);
    ASSERT_TRUE(after.isValid());
    EXPECT_EQ(after.getPixelAt(50, 100), juce::Colours::red);
    EXPECT_EQ(after.getPixelAt(250, 100).getARGB(), 0u) << "the half left unpainted keeps the earlier paint";
    EXPECT_EQ(after.getPixelAt(299, 199).getARGB(), 0u);
    EXPECT_GT(ui::restingPeerAreasCleared(peer), cleared) << "not cleared a row at a time";
}

// Whether a window is minimised is asked of the X server once, not at each
// isShowing() (every component's paint and move asks it), and asked again
// once the server told of a change of the window's WM_STATE, here set by
// another client as a window manager sets it.
TEST_F(WindowTest, AWindowsMinimisedStateIsAskedAgainOnlyOnceItChanged) {
    struct Resting : juce::Component {
        juce::ComponentPeer* createNewPeer(int styleFlags, void* native) override {
            return ui::makeRestingPeer(*this, styleFlags, native);
        }
    } window;
    window.setBounds(400, 80, 300, 200);
    window.addToDesktop(0);
    window.setVisible(true);
    ASSERT_TRUE(waitFor([&window] { return window.isShowing() && window.getPeer() != nullptr; }));
    auto& peer = *window.getPeer();
    ASSERT_GE(ui::restingPeerTicks(peer), 0) << "not a resting window";
    const auto handle = reinterpret_cast<unsigned long>(peer.getNativeHandle());

    const auto before = ui::xRequestsSent();
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(window.isShowing());
    EXPECT_LE(ui::xRequestsSent() - before, 1u) << "X requests for 50 asks of a window that did not change";

    // WM_STATE as the window manager writes it: its own type, the state first.
    const auto setState = [this, handle](long state) {
        void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        ASSERT_NE(x11, nullptr);
        using Open = void* (*)(const char*);
        using Intern = unsigned long (*)(void*, const char*, int);
        using Change = int (*)(void*, unsigned long, unsigned long, unsigned long, int, int, const unsigned char*, int);
        using Close = int (*)(void*);
        auto open = reinterpret_cast<Open>(dlsym(x11, "XOpenDisplay"));
        auto intern = reinterpret_cast<Intern>(dlsym(x11, "XInternAtom"));
        auto change = reinterpret_cast<Change>(dlsym(x11, "XChangeProperty"));
        auto closeDisplay = reinterpret_cast<Close>(dlsym(x11, "XCloseDisplay"));
        ASSERT_TRUE(open != nullptr && intern != nullptr && change != nullptr && closeDisplay != nullptr);
        void* other = open(x->name().c_str());
        ASSERT_NE(other, nullptr);
        const unsigned long atom = intern(other, "WM_STATE", 0);
        const long data[2] = {state, 0};
        change(other, handle, atom, atom, 32, 0 /* PropModeReplace */, reinterpret_cast<const unsigned char*>(data), 2);
        closeDisplay(other);  // flushes
        dlclose(x11);
    };
    constexpr long iconic = 3, normal = 1;
    setState(iconic);
    EXPECT_TRUE(waitFor([&peer] { return peer.isMinimised(); })) << "the change was never seen";
    EXPECT_FALSE(window.isShowing());
    setState(normal);
    EXPECT_TRUE(waitFor([&peer] { return !peer.isMinimised(); })) << "the change back was never seen";
    EXPECT_TRUE(window.isShowing());
}
