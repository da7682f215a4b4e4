// The framework's gui module, compiled here so that the resting window can
// derive from its native window class, which only this unit can see.
#include <juce_gui_basics/juce_gui_basics.cpp>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "framework/resting_peer.h"

namespace torva::nexory::ui {
namespace {

using Peer = juce::LinuxComponentPeer;

// The framework gives no access to these members; an explicit instantiation
// may name them, and hands out their pointers through a friend function.
struct VBlankTag {};
struct RestartTag {};
struct RepainterTag {};
struct RegionsTag {};
struct ImageTag {};
struct WindowTag {};
template <typename Tag, auto Member>
struct MemberOf {
    friend auto memberOf(Tag) { return Member; }
};
template struct MemberOf<VBlankTag, &Peer::vBlankManager>;
template struct MemberOf<RestartTag, &Peer::updateVBlankTimer>;
template struct MemberOf<RepainterTag, &Peer::repainter>;
template struct MemberOf<RegionsTag, &Peer::LinuxRepaintManager::regionsNeedingRepaint>;
template struct MemberOf<ImageTag, &Peer::LinuxRepaintManager::image>;
template struct MemberOf<WindowTag, &Peer::windowH>;
auto memberOf(VBlankTag);
auto memberOf(RestartTag);
auto memberOf(RepainterTag);
auto memberOf(RegionsTag);
auto memberOf(ImageTag);
auto memberOf(WindowTag);

juce::Timer& vBlankTimerOf(Peer& peer) { return peer.*memberOf(VBlankTag{}); }

// The framework reads the X server's events when the connection's socket
// has data. A call that waits for an answer of the server elsewhere (the
// pointer's place, a paint's completion, the focus) takes the events that
// came before the answer into the display's own queue, and the socket then
// stays quiet: a key or a click waits there until the server sends something
// more, which may be never. So after each turn of the loop's other work (its
// messages, its timers), what the queue holds is read as the framework reads
// its socket. Each of the loop's other descriptors is watched through a
// copy of its own, numbered above it: the loop calls that copy after the
// descriptor's own work in the same turn.
class QueuedEvents {
public:
    static void watch() {
        static QueuedEvents* const made = new QueuedEvents();
        (void)made;
    }

private:
    QueuedEvents() {
        auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* display = windows != nullptr ? windows->getDisplay() : nullptr;
        if (display == nullptr) return;
        const int connection = juce::X11Symbols::getInstance()->xConnectionNumber(display);
        for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds()) {
            if (fd == connection) continue;
            const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, fd + 1);
            if (copy < 0) continue;
            juce::LinuxEventLoop::registerFdCallback(copy, [](int watched) { turnEnded(watched); });
        }
    }

    static void turnEnded(int watched) {
        // The loop's own descriptor closed (the loop ends): a copy left open
        // would read as ready for ever.
        char byte = 0;
        if (::recv(watched, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
            juce::LinuxEventLoop::unregisterFdCallback(watched);
            ::close(watched);
            return;
        }
        auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* display = windows != nullptr ? windows->getDisplay() : nullptr;
        if (display == nullptr) return;
        auto* x = juce::X11Symbols::getInstance();
        int queued = 0;
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            queued = x->xEventsQueued(display, QueuedAlready);
        }
        if (queued > 0) juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(x->xConnectionNumber(display));
    }
};

class RestingPeer final : public Peer {
public:
    RestingPeer(juce::Component& component, int styleFlags, ::Window parent)
        : Peer(component, styleFlags, parent), rest_(*this) {
        QueuedEvents::watch();
        addVBlankListener(&rest_);
    }
    ~RestingPeer() override { removeVBlankListener(&rest_); }

    // Every repaint passes here, the X server's exposures too: a resting
    // timer starts again so that the next display tick draws it.
    void repaint(const juce::Rectangle<int>& area) override {
        Peer::repaint(area);
        if (asked_.size() == askedKept) asked_.erase(asked_.begin());
        asked_.push_back(area);
        if (!vBlankTimerOf(*this).isTimerRunning()) (this->*memberOf(RestartTag{}))();
    }

    int ticks() const { return rest_.ticks; }
    const std::vector<juce::Rectangle<int>>& asked() const { return asked_; }

private:
    struct Rest final : juce::ComponentPeer::VBlankListener {
        explicit Rest(RestingPeer& p) : peer(p) {}
        void onVBlank() override {
            ++ticks;
            if (peer.canRest()) vBlankTimerOf(peer).stopTimer();
        }
        RestingPeer& peer;
        int ticks = 0;
    };

    // Nothing to draw, no drawing in flight, and the back buffer already
    // dropped (the framework lets it go a few seconds after its last use, at
    // a tick): resting earlier would keep it for good. Another listener on
    // this window wants every tick.
    bool canRest() {
        const auto& repainter = this->*memberOf(RepainterTag{});
        if (repainter == nullptr || vBlankListeners.size() != 1) return false;
        if (!((*repainter).*memberOf(RegionsTag{})).isEmpty()) return false;
        if (!((*repainter).*memberOf(ImageTag{})).isNull()) return false;
        return juce::XWindowSystem::getInstance()->getNumPaintsPendingForWindow(this->*memberOf(WindowTag{})) == 0;
    }

    static constexpr std::size_t askedKept = 256;
    Rest rest_;
    std::vector<juce::Rectangle<int>> asked_;
};

}  // namespace

juce::ComponentPeer* makeRestingPeer(juce::Component& component, int styleFlags, void* nativeWindowToAttachTo) {
    return new RestingPeer(component, styleFlags, (::Window)nativeWindowToAttachTo);
}

bool vBlankTimerRunning(juce::ComponentPeer& peer) {
    // Every native window here is the framework's X11 one.
    return vBlankTimerOf(static_cast<Peer&>(peer)).isTimerRunning();
}

int restingPeerTicks(juce::ComponentPeer& peer) {
    auto* resting = dynamic_cast<RestingPeer*>(&peer);
    return resting != nullptr ? resting->ticks() : -1;
}

std::vector<juce::Rectangle<int>> restingPeerRepaints(juce::ComponentPeer& peer) {
    auto* resting = dynamic_cast<RestingPeer*>(&peer);
    return resting != nullptr ? resting->asked() : std::vector<juce::Rectangle<int>>{};
}

}  // namespace torva::nexory::ui
