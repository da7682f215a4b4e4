/*
 * Plays message-only windows over session pipes. create checks the class name, opens the listener
 * and starts a thread that runs serve, which takes one connection at a time, checks who is
 * calling, reads one message and runs the handler. postWindowMessage is the sending side and
 * shares the name check, the pipe name and the byte layout with it. The stop signal links the
 * destructor to the thread: it ends both the wait for a client and the read of a message.
 */
#include "platform/shell/message_window.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>

#include "platform/base/machine.h"
#include "platform/base/win_path.h"
#include "platform/security/accounts.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

constexpr std::array<std::uint8_t, 4> magic{'N', 'X', 'W', 'M'};
// 4 + 8 + 8 bytes; with the 16 byte header a whole message is 36 bytes.
constexpr std::uint32_t payloadBytes = 20;  // message, wParam, lParam
// A message: "NXWM", a version, and the payload length at offset 12.
constexpr MessageFraming framing{16, 12};
constexpr auto messageWait = std::chrono::seconds(2);

// A window's name in its user's session.
std::string pipeNameOfWindow(std::string_view className) { return "window." + std::string(className); }

// Low byte first, whatever the host's own order: 0x0102 is written as 02 01 00 00.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// The inverse of put32 and put64. It does not check the range, so the caller must know that at +
// bytes lies within the input, as decode does from the exact size.
std::uint64_t get(const std::vector<std::uint8_t>& in, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(in[at + static_cast<std::size_t>(i)]) << (8 * i);
    return v;
}

std::vector<std::uint8_t> encode(const WindowMessage& m) {
    std::vector<std::uint8_t> out(magic.begin(), magic.end());
    // The header words sit at 4 (version), 8 (zero) and 12 (payload length); the values follow at
    // 16, 20 and 28, the offsets decode reads.
    put32(out, 1);
    put32(out, 0);
    put32(out, payloadBytes);
    put32(out, m.message);
    put64(out, m.wParam);
    put64(out, m.lParam);
    return out;
}

bool decode(const std::vector<std::uint8_t>& in, WindowMessage& m) {
    // The size is tested first because std::equal reads four bytes of the input without looking at
    // its end.
    if (in.size() != framing.headerBytes + payloadBytes || !std::equal(magic.begin(), magic.end(), in.begin())) return false;
    m.message = static_cast<std::uint32_t>(get(in, 16, 4));
    m.wParam = get(in, 20, 8);
    m.lParam = get(in, 28, 8);
    return true;
}

// The same account, or an administrator of the machine.
bool mayPost(const PeerCredentials& peer) { return peer.uid == ::geteuid() || peer.uid == 0; }

// The name becomes part of a pipe name, so only ASCII letters, digits, '_' and '-' pass, 1 to 64
// of them; a '.' or '/' is refused.
bool validClassName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (const char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}

}  // namespace

std::uint32_t registerWindowMessage(std::string_view name) {
    // FNV-1a over the lower-cased name, folded into the registered range.
    std::uint32_t h = 2166136261u;
    for (const char c : asciiLower(name)) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    // The remainder is 0 to 0x3FFF, so the result ends at 0xFFFF. With 16384 numbers for all
    // names, two different names can share one.
    return 0xC000u + (h % 0x4000u);
}

std::string currentUserSid() {
    const auto account = lookupAccountName(currentAccountName());
    return account ? account->sid : std::string();
}

Result<std::unique_ptr<MessageWindow>> MessageWindow::create(std::string_view className, Handler handler) {
    using R = Result<std::unique_ptr<MessageWindow>>;
    if (!validClassName(className)) return R::failure(winerr::invalidName);
    const std::string sid = currentUserSid();
    if (sid.empty()) return R::failure(winerr::noneMapped);
    auto listener = PipeListener::createInSession(pipeNameOfWindow(className));
    // A refusal by the listener is reported as the class being taken already; other errors pass
    // through unchanged.
    if (!listener) return R::failure(listener.error() == winerr::accessDenied ? winerr::alreadyExists : listener.error());
    return std::unique_ptr<MessageWindow>(
        new MessageWindow(std::string(className), sid, std::move(*listener), std::move(handler)));
}

MessageWindow::MessageWindow(std::string className, std::string userSid, PipeListener listener, Handler handler)
    : className_(std::move(className)), userSid_(std::move(userSid)), listener_(std::move(listener)),
      handler_(std::move(handler)) {
    // Started in the body, once all members exist, since serve uses the listener, the handler and
    // the stop signal at once. The thread keeps this pointer, so the object must stay where it is.
    thread_ = std::thread([this] { serve(); });
}

MessageWindow::~MessageWindow() {
    // The order matters: the signal wakes the thread, the join waits for a handler still running,
    // and only then is the listener it used closed. A handler must not destroy its own window, as
    // the thread would then join itself.
    stop_.raise();
    if (thread_.joinable()) thread_.join();
    listener_.close();
}

void MessageWindow::serve() {
    while (!stop_.raised()) {
        // Asleep until a client comes or the window goes.
        auto connection = listener_.accept(PipeWait{std::nullopt, nullptr, &stop_});
        if (!connection) {
            if (connection.error() == winerr::operationAborted) return;
            // Any other error is tried again after a pause, so a lasting one does not keep the
            // processor busy.
            std::this_thread::sleep_for(pipePollPeriod);
            continue;
        }
        if (!mayPost(connection->peer())) continue;
        // The deadline keeps a client that connects and sends nothing from holding up later ones
        // for more than two seconds.
        const auto bytes = connection->readMessage(
            framing, PipeWait{std::chrono::steady_clock::now() + messageWait, nullptr, &stop_}, payloadBytes);
        WindowMessage message;
        if (bytes && decode(*bytes, message) && handler_) handler_(message);
    }
}

WinCode postWindowMessage(std::string_view userSid, std::string_view className, const WindowMessage& message) {
    if (!validClassName(className)) return winerr::invalidWindowHandle;
    auto pipe = connectSessionPipe(userSid, pipeNameOfWindow(className));
    if (!pipe) return pipe.error() == winerr::fileNotFound ? winerr::invalidWindowHandle : pipe.error();
    // Success means the bytes were written, not that the handler has run or that the window
    // accepted the sender.
    return pipe->writeAll(encode(message), PipeWait{std::chrono::steady_clock::now() + messageWait, nullptr});
}

std::vector<std::string> messageWindowClasses(std::string_view userSid) {
    std::vector<std::string> classes;
    const std::string prefix = pipeNameOfWindow("");
    // "window.Tray" yields "Tray"; a name that is the bare prefix has no class and is left out.
    for (const auto& name : servedSessionPipes(userSid, prefix))
        if (name.size() > prefix.size()) classes.push_back(name.substr(prefix.size()));
    return classes;
}

}  // namespace platform
