// Keys that reach the program while it waits for another answer of the X
// server, in the program as it is composed (the real agent for the support
// token, the store double): the waiting call takes them into the display's
// queue and the connection then stays quiet. Ctrl+Return in My requests'
// reply box and in the new request's box still sends, with nothing more
// coming from the server.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "app/actions/support_ui.h"
#include "app/shell/shell.h"
#include "app/support/inbox_engine.h"
#include "tests/app/program/in_program_rig.h"

// Last: its macros (None, Bool, Status) would reach the framework's headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using namespace torva::nexory;

const char* const threadId = "7c1e4b2a-9d3f-4a6e-8b5c-1f0a2e9d4c63";

class QueuedKeysProgramTest : public program_tests::InProgramTest {
protected:
    juce::var support() { return juce::JSON::parse(juce::String(storeControl("GET", "/support"))); }
};

// Ctrl+Return sent to the window through a connection of the test's own;
// once the server has handed it to the program, the program asks the
// server whether its window holds the focus, which reads the keys into its
// queue before the answer.
void ctrlReturnWhileWaiting(juce::ComponentPeer& peer) {
    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    const auto window = reinterpret_cast<::Window>(peer.getNativeHandle());
    const auto send = [&](int type, KeySym sym, unsigned int state) {
        XKeyEvent key{};
        key.type = type;
        key.display = x;
        key.window = window;
        key.root = DefaultRootWindow(x);
        key.subwindow = 0;
        key.time = CurrentTime;
        key.x = key.y = key.x_root = key.y_root = 1;
        key.state = state;
        key.keycode = XKeysymToKeycode(x, sym);
        key.same_screen = True;
        XSendEvent(x, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*>(&key));
    };
    send(KeyPress, XK_Control_L, 0);
    send(KeyPress, XK_Return, ControlMask);
    send(KeyRelease, XK_Return, ControlMask);
    send(KeyRelease, XK_Control_L, ControlMask);
    XSync(x, False);
    XCloseDisplay(x);
    (void)peer.isFocused();
}

TEST_F(QueuedKeysProgramTest, CtrlReturnTakenInWhileWaitingForTheServerStillSends) {
    if (ranInside()) return;
    signInWithOneAnsweredThread(threadId);
    ASSERT_FALSE(HasFatalFailure());
    auto& ui = *shell().actions.support;
    auto* peer = shell().getPeer();
    ASSERT_NE(peer, nullptr);

    const struct {
        const char* name;
        std::function<void()> open;
        juce::TextEditor* editor;
        const char* text;
        std::function<bool()> sent;
    } roads[] = {
        {"a reply in My requests",
         [&] { shell().show(ui::Page::requests, threadId); },
         &ui.replyEditor,
         "512 samples, in REAPER.",
         [&] {
             const auto messages = support()["threads"][0]["messages"];
             return messages.size() == 3 && messages[2]["body"].toString() == "512 samples, in REAPER.";
         }},
        {"a new request",
         [&] {
             ui.writeKind = 4;  // other
             shell().show(ui::Page::write, {});
         },
         &ui.requestEditor,
         "Nexory does not start after the update.",
         [&] {
             const auto requests = support()["requests"];
             return requests.size() == 1 && requests[0]["message"].toString() == "Nexory does not start after the update.";
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        road.open();
        ASSERT_TRUE(pumpUntil([&] { return road.editor->isShowing(); }, 20000)) << "the page shows its box";
        pump(300);
        road.editor->grabKeyboardFocus();
        road.editor->setText(road.text, juce::sendNotification);
        pump(300);
        ASSERT_TRUE(road.editor->hasKeyboardFocus(false));
        ASSERT_NO_FATAL_FAILURE(ctrlReturnWhileWaiting(*peer));
        EXPECT_TRUE(pumpUntil(road.sent, 15000)) << "sent; the box holds \"" << road.editor->getText() << "\"";
    }
}

}  // namespace
