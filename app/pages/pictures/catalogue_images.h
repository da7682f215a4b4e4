#pragma once
// The one loader of catalogue pictures (product and creator covers and
// logos). Painters ask for a path while they paint and get the picture or
// nothing at once; a few workers download what is missing from the store,
// keep it decoded in a memory store with a byte budget and as a PNG in the
// account's disk folder, and ask for a repaint through the message thread.
// A picture held on disk for the very path asked paints at once; the store
// is asked for it once a session all the same, after `checkAfter` and only
// while no other download waits (a sign-in paints from disk first), and a
// picture that differs from the one kept replaces it.
// A decoded picture lets go of its pixels once nobody read them for a while
// and its file holds them: the copies painters keep at their drawn sizes
// stay, for every page (a page switch draws them as they are), and a new
// size decodes the file again (releasable_picture.h).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include "app/look/device_copy.h"
#include "app/pages/pictures/picture_file_ahead.h"
#include "app/pages/pictures/picture_store.h"
#include "platform/processes/process_heap.h"

namespace torva::nexory::ui {

struct Session;

class CatalogueImages {
public:
    // What one exchange with the store gave back: its status (0 when none
    // came) and, when it ended within its limits, the whole body.
    struct Fetched {
        int status = 0;
        bool whole = false;
        std::string body;
    };
    // One GET of the address; `stop` is set while the loader goes away.
    using Fetch = std::function<Fetched(const std::string& url, const std::atomic<bool>& stop)>;

    static constexpr std::size_t knownLimit = 256;
    static constexpr std::size_t waitingLimit = 32;
    static constexpr std::uint64_t bodyLimit = 12582912;      // 12 MiB
    static constexpr std::uint64_t diskFileLimit = 8388608;   // 8 MiB, refused from there
    static constexpr std::uint32_t minimumAgeMs = 3000;
    // Downloads run side by side, as many as this.
    static constexpr int workerCount = 4;
    // The checks of pictures painted from disk wait this long after the
    // first was asked: the sign-in that paints them is drawn by then.
    std::chrono::milliseconds checkAfter{5000};

    enum PathState : int { absent = -1, queued = 0, loaded = 1, failed = 2 };

    // Downloads through the application's HTTPS client.
    CatalogueImages(std::function<void()> pictureReady, std::function<void()> refused, std::uint64_t budgetBytes);
    // The same over another exchange and store clock (tests).
    CatalogueImages(std::function<void()> pictureReady, std::function<void()> refused, std::uint64_t budgetBytes,
                    Fetch fetch, PictureStore::Clock clock);
    ~CatalogueImages();
    CatalogueImages(const CatalogueImages&) = delete;
    CatalogueImages& operator=(const CatalogueImages&) = delete;

    // Message thread. The picture of the path, or empty now and a
    // pictureReady call once it arrived.
    juce::Image request(const juce::String& path);
    // A picture made from one `request` gave, memoised beside it per size
    // and cut; `make` runs without the lock.
    juce::Image derived(const juce::String& path, const juce::Image& source, int width, int height, bool cut,
                        const std::function<juce::Image()>& make);
    // `drawn` (the path's picture `source`, or a picture made from it told
    // apart by `form`) copied at a placement's device pixels, memoised the
    // same way: painters draw covers at their size on every paint. Empty
    // when `source` is not the stored picture (the painter draws it itself).
    juce::Image deviceCopy(const juce::String& path, const juce::Image& source, const juce::Image& drawn,
                           const juce::String& form, const DevicePlacement& placement,
                           juce::Graphics::ResamplingQuality quality);
    // Message thread: while one is held the paints ask ahead (a page drawn
    // through a context that draws nothing before its first visit):
    // `deviceCopy` makes no copy but has each one not kept made and kept on
    // a worker, and `request` reads no file and downloads nothing: a
    // picture not held whose file is kept is decoded on a worker (a later
    // pass, after `arrivals` changed, asks for its copy). The page's first
    // paint then finds its copies kept.
    class CopiesAhead {
    public:
        explicit CopiesAhead(CatalogueImages& loader) : images(loader), before(loader.copyingAhead) {
            loader.copyingAhead = true;
        }
        ~CopiesAhead() { images.copyingAhead = before; }
        CopiesAhead(const CopiesAhead&) = delete;
        CopiesAhead& operator=(const CopiesAhead&) = delete;

    private:
        CatalogueImages& images;
        bool before;
    };
    // How many pictures came into memory so far (downloaded or read from
    // disk; not those that only took their pixels back).
    std::uint64_t arrivals() const { return arrived.load(std::memory_order_relaxed); }
    // How many times a paint asking ahead found a picture not held (read
    // from disk for it when its file is kept): a later pass, once pictures
    // came, has copies to ask for.
    std::uint64_t missedAhead() const { return missed; }
    // The copy `deviceCopy` keeps for these, or nothing: nothing is made,
    // and the copy counts as found, not drawn (see pageShown).
    juce::Image keptCopy(const juce::String& path, const juce::Image& source, const juce::String& form,
                         const DevicePlacement& placement, juce::Graphics::ResamplingQuality quality);

    // The session intake: a new generation for the store origin (kept only
    // when it is an https origin without a path), the account's disk
    // folder under the visuals folder (a Windows path; empty: no disk), the
    // stable names of the catalogue's picture paths, and the pruning of
    // paths no longer named.
    void reset(const juce::String& origin);
    void setAccount(const std::string& visualsFolder, const Session& session);
    void assignName(const juce::String& path, const juce::String& name);
    // Message thread: a page about to paint the path. Its picture, when kept
    // on disk and not in memory (or held but let go of its pixels), is
    // decoded on a worker meanwhile; the request that follows takes it (or
    // waits for that decode) instead of decoding the page's pictures one
    // after another while it paints.
    // While a pass asks ahead (CopiesAhead), a picture that let go of its
    // pixels is not decoded: the copies it asks for that are not kept are
    // made on the workers, which decode it then.
    void prefetch(const juce::String& path);
    // Message thread: a picture a page paints a while from now (a slide to
    // come) and no page asked for yet: downloaded now, beside the ones the
    // page's first paint asks for, when it is neither held, nor kept on disk,
    // nor asked for already. Its copies can then be made ahead on the
    // workers; asked only at its turn, it would come while the page shows,
    // drawn whole again for it.
    void fetchAhead(const juce::String& path);
    // Message thread: the path's picture when it is held now; nothing is
    // read, downloaded or waited for.
    juce::Image held(const juce::String& path);
    // Any thread but the message thread: the path's picture once the decode
    // asked ahead for it ended (within `limitMs`); empty when none was
    // asked and none is held.
    juce::Image awaitAhead(const juce::String& path, int limitMs);
    void prune();
    // Message thread: a page was just shown in place of another. The
    // pictures the pages before it read let go of their pixels once idle;
    // the copies made from them at the sizes those pages draw stay (within
    // the budget): a switch back draws them as they are, and nothing is
    // decoded or copied again while it paints. But for a page drawn ahead
    // again before its visit (`drawnAhead`, see pages_ahead.h): its copies,
    // and those made ahead and not drawn since, go once unused for
    // `copiesKeptForMs` while another page shows.
    void pageShown(bool drawnAhead = false);
    std::uint32_t copiesKeptForMs = 60000;
    // How many times copies went so: a page drawn ahead before that is
    // drawn again before its next visit.
    std::uint64_t copiesLetGo() const { return letGo.load(std::memory_order_relaxed); }
    // Message thread: lets go of the pixels of held pictures nobody read
    // for `minimumAgeMs` and that their disk file holds (the copies made
    // from them stay), and of the copies of pages drawn ahead again (see
    // pageShown), then gives the freed memory back. A timer does this while
    // any could be let go.
    void releaseIdle();
    // What gives the heap's freed pages back to the system.
    std::function<void()> compactHeap = platform::compactProcessHeap;

    // The key the path's picture is kept under: its name, or "@" and the
    // path; and the file a picture path is kept in.
    juce::String keyFor(const juce::String& path) const;
    std::string diskFileOf(const juce::String& path) const;
    // Seams only tests use: what the loader knows of a path, how many
    // downloads wait, what it holds and the account's disk folder.
    PathState stateOf(const juce::String& path) const;
    std::size_t waitingCount() const;
    std::uint64_t storedBytes() const;
    std::string accountFolder() const;
    // Seam only tests use: the copies asked ahead not made yet.
    std::size_t copiesWaiting() const;
    // The file beside a picture file naming the path its picture came from.
    static std::string sourceFileOf(const std::string& pictureFile) { return pictureFile + ".source"; }

private:
    struct Download {
        juce::String path;
        juce::String origin;
        std::uint64_t generation = 0;
        // A check of the picture kept in this file for the path: the same
        // picture from the store changes nothing.
        std::string kept = {};
    };
    struct Result {
        juce::Image picture;
        int status = 0;
        std::uint64_t identity = 0;
        std::string bytes;  // the PNG as it came, kept on disk as it is
        bool unchanged = false;  // a check that found the kept picture
    };

    // A picture file's picture and the path its record names.
    struct OnDisk {
        juce::Image picture;
        juce::String source;
    };

    juce::String keyOf(const juce::String& path) const;
    std::string fileOf(const juce::String& key) const;
    void enqueue(const juce::String& path);
    // Its file decoded on a worker, unless known to fail or asked already;
    // whether it is being read.
    bool readAhead(const juce::String& key);
    // A disk read of the key ended: the paths fetchAhead asked under it are
    // downloaded when it found nothing.
    void downloadWanted(const juce::String& key);
    // The path's picture, painted from `file`, checked with the store later.
    void enqueueCheck(const juce::String& path, const std::string& file);
    bool checkDue() const;
    // Whether the store's answer is the picture the file keeps: its very
    // bytes, or (a picture kept as a PNG of another format) its pixels.
    static bool keptAlready(const std::string& file, const std::string& body, const juce::Image& decoded);
    // A device copy asked ahead, made and kept by a worker.
    struct CopyJob {
        juce::String key;
        juce::Image source;
        juce::Image drawn;
        std::uint64_t generation = 0;
        juce::String form;
        DevicePlacement placement;
        juce::Graphics::ResamplingQuality quality = juce::Graphics::mediumResamplingQuality;
    };
    void askCopy(const juce::String& path, const juce::Image& source, const juce::Image& drawn,
                 const juce::String& form, const DevicePlacement& placement,
                 juce::Graphics::ResamplingQuality quality);
    // The worker's step: the copy made (nothing on a throw), then kept
    // while its source is still the stored picture.
    void makeCopy(std::unique_lock<std::mutex>& lock, CopyJob job);
    juce::Image loadFile(const juce::String& key);
    // The file's picture: the decode read ahead of this loader when it is
    // that file's (waited for), else read now.
    static OnDisk readDisk(const std::string& file, const PictureStore::Clock& clock,
                           const std::shared_ptr<PictureFileAhead>& ahead = nullptr);
    std::shared_ptr<PictureFileAhead> takeAhead(const juce::String& key);
    void changeAccount(const std::string& visualsFolder, const Session& session);
    void takeFilesReadAhead();
    // The timer of releaseIdle running at its pace.
    void wakeRelease();
    juce::Image keepFromDisk(const juce::String& key, const OnDisk& found);
    // Whether the key's held picture came from this very path.
    bool holdsCurrent(const juce::String& key, const juce::String& path) const;
    static bool writeFiles(const std::string& file, const Result& result, const juce::String& path);
    // `unkept`: made even when `source` is not the stored picture (then not kept).
    juce::Image variant(const juce::String& path, const juce::Image& source, int width, int height,
                        const juce::String& form, const std::function<juce::Image()>& make, bool unkept);
    void run();
    void stopWorkers();
    Result download(const Download& job);
    // The worker's steps, a throw inside taken as the step failing.
    static OnDisk readDiskOrNothing(const std::string& file, const PictureStore::Clock& clock,
                                    const std::shared_ptr<PictureFileAhead>& ahead);
    Result downloadOrNothing(const Download& job);
    static bool writeFilesOrNothing(const std::string& file, const Result& result, const juce::String& path);

    std::function<void()> pictureReady;
    std::function<void()> refused;
    Fetch fetch;
    mutable std::mutex mutex;
    std::condition_variable wake;
    PictureStore store;
    std::map<juce::String, int> known;
    std::deque<Download> queue;
    // Checks of pictures painted from disk, served once nothing else waits
    // and `checksFrom` has come; the paths downloaded or checked this session.
    std::deque<Download> checks;
    std::chrono::steady_clock::time_point checksFrom{};
    std::set<juce::String> checked;
    juce::String origin;
    std::map<juce::String, juce::String> names;
    // The path each held picture (in memory or loaded from disk) came from.
    std::map<juce::String, juce::String> sources;
    std::set<juce::String> current;
    std::set<juce::String> diskFailed;
    // Keys asked ahead from disk: waiting in diskQueue or being decoded.
    std::deque<juce::String> diskQueue;
    std::set<juce::String> diskLoading;
    // Paths asked by fetchAhead while their disk read was under way: a
    // read that finds no file downloads them.
    std::set<juce::String> fetchWanted;
    // Held pictures asked ahead whose pixels were let go: decoded again on a worker.
    std::deque<juce::Image> restoreQueue;
    // Copies asked ahead, and the variant keys of those waiting or being made.
    std::deque<CopyJob> copyQueue;
    std::set<juce::String> copiesAsked;
    bool copyingAhead = false;
    std::uint64_t missed = 0;  // message thread
    std::uint64_t view = 0;    // message thread: the pages shown so far
    std::atomic<std::uint64_t> letGo{0};
    std::atomic<std::uint64_t> arrived{0};
    std::condition_variable diskDone;
    // The files of the account read ahead (picture_file_ahead.h) by key,
    // each until a worker (or a request) takes its decode.
    std::map<juce::String, std::shared_ptr<PictureFileAhead>> filesAhead;
    std::uint64_t accountEpoch = 0;
    std::string folder;
    juce::String account;
    std::uint64_t generation = 0;
    std::uint32_t lastTrim = 0;
    std::atomic<bool> stopping{false};
    bool refusalSent = false;
    std::vector<std::thread> workers;
    PictureStore::Clock clock;
    // Runs releaseIdle once a second while a held picture could be let go.
    struct ReleaseTimer : juce::Timer {
        std::function<void()> call;
        void timerCallback() override { call(); }
    };
    ReleaseTimer releaseTimer;
};

// The account's folder name and a picture file's name: the hexadecimal
// 64-bit hash of the lower-cased account identity, or of the key.
juce::String accountFolderName(const juce::String& account);
juce::String pictureFileName(const juce::String& key);

}  // namespace torva::nexory::ui
