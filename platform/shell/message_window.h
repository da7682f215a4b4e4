#pragma once
// Message-only windows of the signed-in user's desktop, and the messages
// posted to them (CreateWindowEx with HWND_MESSAGE, FindWindow,
// PostMessage, RegisterWindowMessage).
//
// A window of class C of the user with SID S is played by the session pipe
// "window.<C>" of S's session (`PipeListener::createInSession`), served by
// the window's own thread; posting a message connects to it and writes one
// message. Window names are the session's own, as on Windows: another user
// can neither take a name of hers first nor be reached under it. A window
// takes messages only from its own account and from the machine's
// administrators (uid 0 on the host), as a desktop takes them only from
// processes of its own session.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/base/result.h"
#include "platform/pipes/local_pipe.h"

namespace platform {

struct WindowMessage {
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::uint64_t lParam = 0;
};

// RegisterWindowMessage: one number per name (letter case ignored) in
// 0xC000..0xFFFF, the same in every process of the machine.
std::uint32_t registerWindowMessage(std::string_view name);

// The SID of the account this process runs as; empty when the accounts
// cannot tell.
std::string currentUserSid();

class MessageWindow {
public:
    using Handler = std::function<void(const WindowMessage&)>;

    // A window of the class for the current user; the handler runs on the
    // window's own thread, one message at a time. alreadyExists (183) when
    // the user has a window of that class already, invalidName (123) for a
    // class that cannot name a pipe.
    static Result<std::unique_ptr<MessageWindow>> create(std::string_view className, Handler handler);

    // DestroyWindow: no message is handled once this returns.
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    const std::string& className() const { return className_; }
    const std::string& userSid() const { return userSid_; }

private:
    MessageWindow(std::string className, std::string userSid, PipeListener listener, Handler handler);
    void serve();

    std::string className_;
    std::string userSid_;
    PipeListener listener_;
    Handler handler_;
    PipeCancel stop_;
    std::thread thread_;
};

// FindWindow and PostMessage: hands the message to the user's window of the
// class. invalidWindowHandle (1400) when the user has no such window.
WinCode postWindowMessage(std::string_view userSid, std::string_view className, const WindowMessage& message);

// The classes of the user's message windows now.
std::vector<std::string> messageWindowClasses(std::string_view userSid);

}  // namespace platform
