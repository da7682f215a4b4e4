// The framework's gui module, compiled here so that the resting window can
// derive from its native window class, which only this unit can see.
#include <juce_gui_basics/juce_gui_basics.cpp>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <X11/Xproto.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <future>
#include <system_error>
#include <optional>

#include "framework/back_buffers.h"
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
struct LastUsedTag {};
struct SegmentTag {};
struct SharedTag {};
struct TickTag {};
struct ScaleTag {};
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
template struct MemberOf<LastUsedTag, &Peer::LinuxRepaintManager::lastTimeImageUsed>;
template struct MemberOf<SegmentTag, &juce::XBitmapImage::segmentInfo>;
template struct MemberOf<SharedTag, &juce::XBitmapImage::usingXShm>;
template struct MemberOf<TickTag, &Peer::LinuxVBlankManager::callback>;
template struct MemberOf<ScaleTag, &Peer::currentScaleFactor>;
auto memberOf(VBlankTag);
auto memberOf(RestartTag);
auto memberOf(RepainterTag);
auto memberOf(RegionsTag);
auto memberOf(ImageTag);
auto memberOf(WindowTag);
auto memberOf(LastUsedTag);
auto memberOf(SegmentTag);
auto memberOf(SharedTag);
auto memberOf(TickTag);
auto memberOf(ScaleTag);

juce::Timer& vBlankTimerOf(Peer& peer) { return peer.*memberOf(VBlankTag{}); }

const juce::Image* backBufferOf(Peer& peer) {
    const auto& repainter = peer.*memberOf(RepainterTag{});
    return repainter != nullptr ? &((*repainter).*memberOf(ImageTag{})) : nullptr;
}

// The framework removes a back buffer's shared-memory segment only when the
// picture goes, so a program killed leaves its segments behind for good.
// Once the X server has attached one as well (a round trip after the attach
// request), it is marked for removal: it then goes with the last detach,
// however the program ends. Only its owner may attach it meanwhile (the
// framework makes it open to every user).
class Segments {
public:
    static int idOf(const juce::Image& image) {
        auto* bitmap = dynamic_cast<juce::XBitmapImage*>(image.getPixelData());
        if (bitmap == nullptr || !(bitmap->*memberOf(SharedTag{}))) return -1;
        return (bitmap->*memberOf(SegmentTag{})).shmid;
    }

    static void release(const juce::Image& image) {
        const int id = idOf(image);
        if (id < 0) return;
        shmid_ds state{};
        if (::shmctl(id, IPC_STAT, &state) != 0 || (state.shm_perm.mode & SHM_DEST) != 0) return;
        if (auto* windows = juce::XWindowSystem::getInstanceWithoutCreating()) {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            juce::X11Symbols::getInstance()->xSync(windows->getDisplay(), False);
        }
        state.shm_perm.mode = (state.shm_perm.mode & ~0777u) | 0600u;
        ::shmctl(id, IPC_SET, &state);
        ::shmctl(id, IPC_RMID, nullptr);
    }

    // Every native window's, each one once: the loop calls this after each
    // turn, so a buffer a paint made is marked before the next turn.
    static void releaseWindows() {
        auto& known = knownIds();
        std::vector<int> now;
        for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;) {
            auto* peer = dynamic_cast<Peer*>(juce::ComponentPeer::getPeer(i));
            const auto* image = peer != nullptr ? backBufferOf(*peer) : nullptr;
            const int id = image != nullptr ? idOf(*image) : -1;
            if (id < 0) continue;
            now.push_back(id);
            if (std::find(known.begin(), known.end(), id) == known.end()) release(*image);
        }
        known = std::move(now);
    }

private:
    static std::vector<int>& knownIds() {
        static std::vector<int> ids;
        return ids;
    }
};

// The back buffer made ahead for a window's next native window. Held by an
// object the framework deletes at shutdown, before its X connection goes.
class BufferAhead final : public juce::DeletedAtShutdown {
public:
    struct Made {
        const juce::Component* window = nullptr;
        int width = 0, height = 0;
        bool semiTransparent = false;
        juce::Image image;
        std::future<void> touched;
    };

    ~BufferAhead() override {
        drop();
        clearSingletonInstance();
    }

    void prepare(const juce::Component& window, int width, int height, bool semiTransparent) {
        if (made_ && made_->window == &window && made_->width == width && made_->height == height &&
            made_->semiTransparent == semiTransparent)
            return;
        drop();
        auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
        if (windows == nullptr || width <= 0 || height <= 0) return;
        Made made{&window, width, height, semiTransparent,
                  windows->createImage(semiTransparent, width, height, windows->canUseARGBImages()), {}};
        if (made.image.isNull()) return;
        Segments::release(made.image);
        // The first touch of its fresh pages is the cost: the same zeros the
        // kernel hands out, written once on a thread of its own.
        const juce::Image::BitmapData bits(made.image, juce::Image::BitmapData::writeOnly);
        auto* data = bits.data;
        const auto size = static_cast<std::size_t>(bits.lineStride) * static_cast<std::size_t>(bits.height);
        try {
            made.touched = std::async(std::launch::async, [data, size] { std::memset(data, 0, size); });
        } catch (const std::system_error&) {
            // No thread to be had: the same zeros here, so the buffer is still ready.
            std::memset(data, 0, size);
        }
        made_ = std::move(made);
    }

    // The buffer for `window`'s new native window when it is the one that
    // window's first paint would make itself; any other size drops it.
    juce::Image take(const juce::Component& window, int styleFlags) {
        if (!made_ || made_->window != &window) return {};
        auto made = std::move(*made_);
        made_.reset();
        if (made.touched.valid()) made.touched.wait();
        const bool semiTransparent = (styleFlags & juce::ComponentPeer::windowIsSemiTransparent) != 0;
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(window.getBounds());
        const double scale = display != nullptr ? display->scale : 1.0;
        const auto rounded = [](int side) { return (side + 31) & ~31; };
        const int width = juce::roundToInt(window.getWidth() * scale);
        const int height = juce::roundToInt(window.getHeight() * scale);
        if (semiTransparent != made.semiTransparent || width <= 0 || height <= 0 ||
            rounded(width) != made.image.getWidth() || rounded(height) != made.image.getHeight())
            return {};
        return made.image;
    }

    void drop() {
        if (!made_) return;
        if (made_->touched.valid()) made_->touched.wait();
        made_.reset();
    }

    bool waiting() const { return made_.has_value(); }
    bool waitingFor(const juce::Component& window) const { return made_ && made_->window == &window; }
    // Its pages touched: taking it costs no wait.
    bool ready() const {
        return made_ && (!made_->touched.valid() ||
                         made_->touched.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
    }

    // A native window's buffer as its window goes: let go (its shared memory
    // detached and unmapped) once the loop's turn ends, after the paint of a
    // window made in its place in the same turn.
    void retire(juce::Image image) {
        if (image.isValid()) retired_.push_back(std::move(image));
    }
    void releaseRetired() { retired_.clear(); }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL(BufferAhead)

private:
    std::optional<Made> made_;
    std::vector<juce::Image> retired_;
};

JUCE_IMPLEMENT_SINGLETON(BufferAhead)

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
        Segments::releaseWindows();
        if (auto* ahead = BufferAhead::getInstanceWithoutCreating()) ahead->releaseRetired();
    }
};

// Whether a window is minimised is its WM_STATE property on the X server:
// the framework asks the server each time, a round trip, and isShowing()
// asks it of every component's window, many times over a paint. The
// server tells of each change of the property (the windows select
// PropertyChangeMask), so an answer stands until such news is read from
// the connection: Xlib's conversion of those events is watched, on
// whichever thread reads them.
class MinimisedWatch {
public:
    // Changes from 0 with each change of a WM_STATE told; when the events
    // cannot be watched, with every call (nothing is kept).
    static std::uint64_t changes() {
        static const bool watched = install();
        if (!watched) return ++counter();
        return counter().load(std::memory_order_acquire);
    }

private:
    using Convert = Bool (*)(Display*, XEvent*, xEvent*);

    static std::atomic<std::uint64_t>& counter() {
        static std::atomic<std::uint64_t> made{1};
        return made;
    }
    static Convert& before() {
        static Convert kept = nullptr;
        return kept;
    }
    static ::Atom& state() {
        static ::Atom atom = None;
        return atom;
    }

    static bool install() {
        auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* display = windows != nullptr ? windows->getDisplay() : nullptr;
        if (display == nullptr) return false;
        void* library = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        if (library == nullptr) return false;
        using Set = Convert (*)(Display*, int, Convert);
        auto set = reinterpret_cast<Set>(::dlsym(library, "XESetWireToEvent"));
        if (set == nullptr) return false;
        state() = windows->getAtoms().state;
        juce::XWindowSystemUtilities::ScopedXLock lock;
        before() = set(display, PropertyNotify, &converted);
        return before() != nullptr;
    }

    static Bool converted(Display* display, XEvent* event, xEvent* wire) {
        const Bool kept = before()(display, event, wire);
        if (event->type == PropertyNotify && event->xproperty.atom == state())
            counter().fetch_add(1, std::memory_order_acq_rel);
        return kept;
    }
};

class RestingPeer final : public Peer {
public:
    RestingPeer(juce::Component& component, int styleFlags, ::Window parent)
        : Peer(component, styleFlags, parent), rest_(*this), letGo_(*this) {
        QueuedEvents::watch();
        addVBlankListener(&rest_);
        (this->*memberOf(VBlankTag{})).*memberOf(TickTag{}) = [this] { onDisplayTick(); };
        startWithBufferMadeAhead();
    }
    ~RestingPeer() override {
        vBlankTimerOf(*this).stopTimer();
        removeVBlankListener(&rest_);
        // The window that replaces this one is made and painted in the same
        // turn: its paint does not wait for this buffer to be let go.
        auto& repainter = this->*memberOf(RepainterTag{});
        if (auto* ahead = BufferAhead::getInstanceWithoutCreating(); ahead != nullptr && repainter != nullptr)
            ahead->retire(std::exchange((*repainter).*memberOf(ImageTag{}), {}));
    }

    // As the framework answers, asked again only once the server told of a
    // change of the window's WM_STATE since the last answer.
    bool isMinimised() const override {
        const std::uint64_t now = MinimisedWatch::changes();
        if (now != minimisedAt_) {
            minimised_ = Peer::isMinimised();
            minimisedAt_ = now;
        }
        return minimised_;
    }

    // Every repaint passes here, the X server's exposures too: a resting
    // timer starts again so that the next display tick draws it.
    void repaint(const juce::Rectangle<int>& area) override {
        Peer::repaint(area);
        if (asked_.size() == askedKept) asked_.erase(asked_.begin());
        asked_.push_back(area);
        if (!vBlankTimerOf(*this).isTimerRunning()) (this->*memberOf(RestartTag{}))();
        // A large repaint gets a buffer of its own size from the framework,
        // and so does a small one while the pointer is away: a page asked
        // with the pointer first comes over the window (its hover asks for
        // the whole one then), and what repaints meanwhile (an animation's
        // frames) needs no more than its own area.
        if (static_cast<juce::int64>(area.getWidth()) * area.getHeight() * 4 <
                static_cast<juce::int64>(component.getWidth()) * component.getHeight() &&
            pointerOver())
            prepareWholeBuffer();
    }

    void performAnyPendingRepaintsNow() override {
        // A paint asked between ticks: the X server may have finished the
        // last one since a tick looked.
        auto* windows = juce::XWindowSystem::getInstance();
        const ::Window window = this->*memberOf(WindowTag{});
        windows->processPendingPaintsForWindow(window);
        // One still in flight would put this paint off to the next tick:
        // a round trip lets its completion arrive first.
        if (windows->getNumPaintsPendingForWindow(window) > 0) {
            {
                juce::XWindowSystemUtilities::ScopedXLock lock;
                juce::X11Symbols::getInstance()->xSync(windows->getDisplay(), False);
            }
            windows->processPendingPaintsForWindow(window);
        }
        firstPaintDue();
        takeWholeBuffer();
        paintPending();
    }

    bool repaintPending() const {
        const auto& repainter = this->*memberOf(RepainterTag{});
        return repainter != nullptr && !((*repainter).*memberOf(RegionsTag{})).isEmpty();
    }
    int wholeBuffersTaken() const { return wholeTaken_; }

    int ticks() const { return rest_.ticks; }
    int areasCleared() const { return areasCleared_; }
    bool holdsBuffer() {
        const auto& repainter = this->*memberOf(RepainterTag{});
        return repainter != nullptr && !((*repainter).*memberOf(ImageTag{})).isNull();
    }
    FirstPaintBuffer firstPaint() const { return firstPaint_; }
    const std::vector<juce::Rectangle<int>>& asked() const { return asked_; }

private:
    struct Rest final : juce::ComponentPeer::VBlankListener {
        explicit Rest(RestingPeer& p) : peer(p) {}
        void onVBlank() override {
            ++ticks;
            // The framework draws right after this tick's listeners; what
            // it draws into is told from the same state it reads.
            if (peer.firstPaint_ == FirstPaintBuffer::notYet) {
                juce::XWindowSystem::getInstance()->processPendingPaintsForWindow(peer.*memberOf(WindowTag{}));
                peer.firstPaintDue();
            } else {
                peer.takeWholeBuffer();
            }
            if (peer.canRest()) {
                vBlankTimerOf(peer).stopTimer();
                peer.letGoLater();
            }
        }
        RestingPeer& peer;
        int ticks = 0;
    };

    // The framework lets the back buffer go at a display tick a few seconds
    // after its last use: ticking on until then would wake both threads at
    // the display's rate for seconds after every paint. The window rests
    // at once and this one timer lets the buffer go at that time instead.
    struct LetGo final : juce::Timer {
        explicit LetGo(RestingPeer& p) : peer(p) {}
        void timerCallback() override {
            stopTimer();
            peer.letGoNow();
        }
        RestingPeer& peer;
    };
    static constexpr std::uint32_t bufferKeptMs = 3000;  // the framework's

    // The framework's display tick: its listeners, then what waits to be
    // drawn, drawn once the last paint reached the X server; with nothing
    // waiting, the buffer let go once unused for a while.
    void onDisplayTick() {
        vBlankListeners.call([](auto& listener) { listener.onVBlank(); });
        auto& repainter = this->*memberOf(RepainterTag{});
        if (repainter == nullptr) return;
        auto* windows = juce::XWindowSystem::getInstance();
        const ::Window window = this->*memberOf(WindowTag{});
        windows->processPendingPaintsForWindow(window);
        if (windows->getNumPaintsPendingForWindow(window) > 0) return;
        if (!((*repainter).*memberOf(RegionsTag{})).isEmpty())
            paintPending();
        else if (juce::Time::getApproximateMillisecondCounter() > (*repainter).*memberOf(LastUsedTag{}) + bufferKeptMs)
            (*repainter).*memberOf(ImageTag{}) = juce::Image();
    }

    // The framework's paint of the areas asked: into its back buffer (made
    // at their size when it has none that big), each area cleared first
    // where it paints with alpha, then put on the window. The areas are
    // cleared a row of zero bytes at a time, where the framework's clear
    // sets each pixel in turn: the same transparent black.
    void paintPending() {
        auto& repainter = this->*memberOf(RepainterTag{});
        if (repainter == nullptr) return;
        auto* windows = juce::XWindowSystem::getInstance();
        const ::Window window = this->*memberOf(WindowTag{});
        if (windows->getNumPaintsPendingForWindow(window) > 0) return;
        auto& regions = (*repainter).*memberOf(RegionsTag{});
        const juce::RectangleList<int> asked = regions;
        regions.clear();
        const auto total = asked.getBounds();
        if (!total.isEmpty()) {
            auto& image = (*repainter).*memberOf(ImageTag{});
            const bool none = image.isNull();
            if (none || image.getWidth() < total.getWidth() || image.getHeight() < total.getHeight()) {
                image = windows->createImage((getStyleFlags() & juce::ComponentPeer::windowIsSemiTransparent) != 0,
                                             total.getWidth(), total.getHeight(), windows->canUseARGBImages());
                // The framework places the window again after its first
                // buffer (X reports a default place meanwhile).
                if (none)
                    forceSetBounds(juce::ScalingHelpers::scaledScreenPosToUnscaled(component, component.getBoundsInParent()),
                                   isFullScreen());
            }
            juce::RectangleList<int> inBuffer(asked);
            inBuffer.offsetAll(-total.getX(), -total.getY());
            if (windows->canUseARGBImages())
                for (const auto& area : inBuffer) clearArea(image, area);
            {
                auto context = component.getLookAndFeel().createGraphicsContext(image, -total.getPosition(), inBuffer);
                context->addTransform(juce::AffineTransform::scale(static_cast<float>(this->*memberOf(ScaleTag{}))));
                handlePaint(*context);
            }
            for (const auto& area : asked) windows->blitToWindow(window, image, area, total);
        }
        (*repainter).*memberOf(LastUsedTag{}) = juce::Time::getApproximateMillisecondCounter();
    }

    void clearArea(juce::Image& image, juce::Rectangle<int> area) {
        area = area.getIntersection(image.getBounds());
        if (area.isEmpty()) return;
        ++areasCleared_;
        if (image.getFormat() != juce::Image::ARGB) {
            image.clear(area);
            return;
        }
        const juce::Image::BitmapData bits(image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                           juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < bits.height; ++y)
            std::memset(bits.getLinePointer(y), 0, static_cast<std::size_t>(bits.width) * static_cast<std::size_t>(bits.pixelStride));
    }

    // Nothing to draw and no drawing in flight. Another listener on this
    // window wants every tick.
    bool canRest() {
        const auto& repainter = this->*memberOf(RepainterTag{});
        if (repainter == nullptr || vBlankListeners.size() != 1) return false;
        if (!((*repainter).*memberOf(RegionsTag{})).isEmpty()) return false;
        // A whole buffer it asked for is taken at a tick.
        if (auto* ahead = BufferAhead::getInstanceWithoutCreating();
            askedWhole_ && ahead != nullptr && ahead->waitingFor(component))
            return false;
        return juce::XWindowSystem::getInstance()->getNumPaintsPendingForWindow(this->*memberOf(WindowTag{})) == 0;
    }

    void letGoLater() {
        const auto& repainter = this->*memberOf(RepainterTag{});
        if (!holdsBuffer()) {
            letGo_.stopTimer();
            return;
        }
        const std::uint32_t due = (*repainter).*memberOf(LastUsedTag{}) + bufferKeptMs + 1;
        const std::uint32_t now = juce::Time::getApproximateMillisecondCounter();
        letGo_.startTimer(static_cast<int>(std::clamp<std::int64_t>(static_cast<std::int64_t>(due) - now, 1, bufferKeptMs + 1)));
    }

    // As the framework's tick would: only while resting (a running display
    // timer lets it go itself) and once the buffer is that old.
    void letGoNow() {
        if (vBlankTimerOf(*this).isTimerRunning() || !canRest() || !holdsBuffer()) return;
        auto& repainter = this->*memberOf(RepainterTag{});
        if (juce::Time::getApproximateMillisecondCounter() > (*repainter).*memberOf(LastUsedTag{}) + bufferKeptMs)
            (*repainter).*memberOf(ImageTag{}) = juce::Image();
        else
            letGoLater();
    }

    // The buffer made ahead for this window, as though its first paint had
    // just used it (the framework lets an unused one go after a while).
    void startWithBufferMadeAhead() {
        auto image = BufferAhead::getInstance()->take(component, getStyleFlags());
        auto& repainter = this->*memberOf(RepainterTag{});
        if (image.isNull() || repainter == nullptr) return;
        (*repainter).*memberOf(ImageTag{}) = image;
        (*repainter).*memberOf(LastUsedTag{}) = juce::Time::getApproximateMillisecondCounter();
        madeAhead_ = image.getPixelData();
    }

    // A paint due now draws into the buffer it finds when that is big
    // enough, else into one it makes. The framework places the window again
    // once it made its first buffer (the buffer moves where X reports the
    // window); one made ahead is placed for the same way, before that paint.
    void firstPaintDue() {
        if (firstPaint_ != FirstPaintBuffer::notYet) return;
        const auto& repainter = this->*memberOf(RepainterTag{});
        if (repainter == nullptr) return;
        const auto& regions = (*repainter).*memberOf(RegionsTag{});
        if (regions.isEmpty() ||
            juce::XWindowSystem::getInstance()->getNumPaintsPendingForWindow(this->*memberOf(WindowTag{})) > 0)
            return;
        const auto& image = (*repainter).*memberOf(ImageTag{});
        const auto area = regions.getBounds();
        const bool fits = !image.isNull() && image.getWidth() >= area.getWidth() && image.getHeight() >= area.getHeight();
        firstPaint_ = fits && madeAhead_ != nullptr && image.getPixelData() == madeAhead_ ? FirstPaintBuffer::madeAhead
                                                                                         : FirstPaintBuffer::madeThen;
        if (firstPaint_ == FirstPaintBuffer::madeAhead)
            forceSetBounds(juce::ScalingHelpers::scaledScreenPosToUnscaled(component, component.getBoundsInParent()),
                           isFullScreen());
    }

    // As the last pointer event left it (no round trip to the X server).
    bool pointerOver() const {
        const auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
        return under != nullptr && (under == &component || component.isParentOf(under));
    }

    // The window's size in physical pixels, as a buffer made ahead is made.
    juce::Rectangle<int> physicalArea() const {
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(component.getBounds());
        const double scale = display != nullptr ? display->scale : 1.0;
        return {juce::roundToInt(component.getWidth() * scale), juce::roundToInt(component.getHeight() * scale)};
    }

    // The framework lets a back buffer go a few seconds after its last
    // paint, and makes the next one at the size of the area that paint
    // asks: after a rest, a hover's small repaint gets a small buffer, and
    // the page that follows pays for a whole new one, its fresh pages
    // faulted in while it paints. A small repaint that finds the buffer gone
    // (or smaller than the window) with the pointer over the window has a
    // whole one made meanwhile, its pages touched on a thread of its own.
    void prepareWholeBuffer() {
        if (firstPaint_ == FirstPaintBuffer::notYet) return;
        const auto& repainter = this->*memberOf(RepainterTag{});
        if (repainter == nullptr) return;
        const auto& image = (*repainter).*memberOf(ImageTag{});
        const auto whole = physicalArea();
        if (whole.isEmpty() || (!image.isNull() && image.getWidth() >= whole.getWidth() &&
                                image.getHeight() >= whole.getHeight()))
            return;
        BufferAhead::getInstance()->prepare(component, whole.getWidth(), whole.getHeight(),
                                            (getStyleFlags() & juce::ComponentPeer::windowIsSemiTransparent) != 0);
        askedWhole_ = true;
    }

    // The whole buffer made ahead, in place of a smaller one or none: once
    // its pages are touched, or (waited for) by a paint that needs more than
    // the buffer held, which would make a fresh one itself. Never while a
    // paint of the buffer held is under way in the X server. Only one this
    // window asked for: the window's next native window may be waiting for
    // its own first buffer.
    void takeWholeBuffer() {
        auto* ahead = BufferAhead::getInstanceWithoutCreating();
        auto& repainter = this->*memberOf(RepainterTag{});
        if (!askedWhole_ || ahead == nullptr || repainter == nullptr) return;
        if (!ahead->waitingFor(component)) {
            askedWhole_ = false;
            return;
        }
        auto* windows = juce::XWindowSystem::getInstance();
        if (windows->getNumPaintsPendingForWindow(this->*memberOf(WindowTag{})) > 0) return;
        auto& image = (*repainter).*memberOf(ImageTag{});
        const auto area = ((*repainter).*memberOf(RegionsTag{})).getBounds();
        const bool needsMore = !area.isEmpty() &&
                               (image.isNull() || image.getWidth() < area.getWidth() || image.getHeight() < area.getHeight());
        if (!needsMore && !ahead->ready()) return;
        auto made = ahead->take(component, getStyleFlags());
        askedWhole_ = false;
        if (made.isNull()) return;
        if (!image.isNull() && image.getWidth() >= made.getWidth() && image.getHeight() >= made.getHeight()) return;
        image = made;
        (*repainter).*memberOf(LastUsedTag{}) = juce::Time::getApproximateMillisecondCounter();
        ++wholeTaken_;
    }

    static constexpr std::size_t askedKept = 256;
    mutable std::uint64_t minimisedAt_ = 0;  // the changes told when last asked; 0: never asked
    mutable bool minimised_ = false;
    Rest rest_;
    LetGo letGo_;
    std::vector<juce::Rectangle<int>> asked_;
    const juce::ImagePixelData* madeAhead_ = nullptr;
    FirstPaintBuffer firstPaint_ = FirstPaintBuffer::notYet;
    int wholeTaken_ = 0;
    int areasCleared_ = 0;
    bool askedWhole_ = false;
};

}  // namespace

juce::ComponentPeer* makeRestingPeer(juce::Component& component, int styleFlags, void* nativeWindowToAttachTo) {
    return new RestingPeer(component, styleFlags, (::Window)nativeWindowToAttachTo);
}

bool vBlankTimerRunning(juce::ComponentPeer& peer) {
    // Every native window here is the framework's X11 one.
    return vBlankTimerOf(static_cast<Peer&>(peer)).isTimerRunning();
}

bool restingPeerHoldsBuffer(juce::ComponentPeer& peer) {
    auto* resting = dynamic_cast<RestingPeer*>(&peer);
    return resting != nullptr && resting->holdsBuffer();
}

int restingPeerAreasCleared(juce::ComponentPeer& peer) {
    auto* resting = dynamic_cast<RestingPeer*>(&peer);
    return resting != nullptr ? resting->areasCleared() : 0;
}

juce::Image restingPeerBackBuffer(juce::ComponentPeer& peer) {
    auto* resting = dynamic_cast<RestingPeer*>(&peer);
    const auto* image = resting != nullptr ? backBufferOf(*resting) : nullptr;
    return image != nullptr ? *image : juce::Image();
}

int restingPeerTicks(juce::ComponentPeer& peer) {
    auto* resting = dynamic_cast<RestingPeer*>(&peer);
    return resting != nullptr ? resting->ticks() : -1;
}

std::vector<juce::Rectangle<int>> restingPeerRepaints(juce::ComponentPeer& peer) {
    auto* resting = dynamic_cast<RestingPeer*>(&peer);
    return resting != nullptr ? resting->asked() : std::vector<juce::Rectangle<int>>{};
}

unsigned long xRequestsSent() {
    auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windows != nullptr ? windows->getDisplay() : nullptr;
    if (display == nullptr) return 0;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return NextRequest(display) - 1;
}

void prepareBackBuffer(const juce::Component& window, int physicalWidth, int physicalHeight, bool semiTransparent) {
    BufferAhead::getInstance()->prepare(window, physicalWidth, physicalHeight, semiTransparent);
}

void dropBackBuffer() {
    if (auto* ahead = BufferAhead::getInstanceWithoutCreating()) ahead->drop();
}

bool framePaintClears(const juce::Image& image) {
    // The framework clears the areas a window paints whenever it paints with
    // alpha (it does so only where X gives shared memory and 32-bit pixels).
    auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
    const auto* pixels = image.getPixelData();
    if (windows == nullptr || pixels == nullptr || !windows->canUseARGBImages()) return false;
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;) {
        auto* peer = dynamic_cast<Peer*>(juce::ComponentPeer::getPeer(i));
        const auto* buffer = peer != nullptr ? backBufferOf(*peer) : nullptr;
        if (buffer != nullptr && buffer->getPixelData() == pixels) return true;
    }
    return false;
}

bool backBufferWaiting() {
    auto* ahead = BufferAhead::getInstanceWithoutCreating();
    return ahead != nullptr && ahead->waiting();
}

bool repaintPending(juce::ComponentPeer& peer) {
    auto* resting = dynamic_cast<RestingPeer*>(&peer);
    return resting != nullptr && resting->repaintPending();
}

int wholeBuffersTaken(juce::ComponentPeer& peer) {
    auto* resting = dynamic_cast<RestingPeer*>(&peer);
    return resting != nullptr ? resting->wholeBuffersTaken() : 0;
}

FirstPaintBuffer firstPaintBuffer(juce::ComponentPeer& peer) {
    auto* resting = dynamic_cast<RestingPeer*>(&peer);
    return resting != nullptr ? resting->firstPaint() : FirstPaintBuffer::notYet;
}

}  // namespace torva::nexory::ui
