/*
 * Serves catalogue pictures to painting code from memory, then from the account's folder on disk,
 * then by download. Callers enter through short locked methods that look in the store and queue
 * work, and worker threads in run() take that work, do the slow part without the lock and take it
 * again to record the result. One mutex guards the queues, maps and store; `wake` rouses workers,
 * `diskDone` those waiting for a disk read. reset() and changeAccount() each raise a counter that
 * work under way compares before its result is kept. Until reset() has accepted an origin,
 * requests give empty pictures.
 */
#include "app/pages/pictures/catalogue_images.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

#include <juce_events/juce_events.h>

#include "app/core/text_checks.h"
#include "app/look/paint_ahead.h"
#include "app/pages/pictures/catalogue_pictures.h"
#include "app/pages/pictures/picture_fetch.h"
#include "app/pages/pictures/picture_file_ahead.h"
#include "app/pages/pictures/releasable_picture.h"
#include "app/store/catalogue/session.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory::ui {
namespace {

// Used as the interval of trims in request(), as the release timer's short interval and as the
// least wait for copies to age.
constexpr std::uint32_t trimEveryMs = 1000;
// A decode asked ahead of the loader ends within this (a file of at most
// 8 MiB), or is read again here.
constexpr int aheadLimitMs = 2000;

// Gives a name of hex digits whatever characters the text holds. Folders and files on disk carry
// these names, so a change here would leave earlier ones unfound.
juce::String hexHash(const juce::String& text) {
    return juce::String::toHexString(static_cast<juce::int64>(text.hashCode64()));
}

std::string utf8(const juce::String& text) { return text.toStdString(); }

// "https://" and a host, then nothing or a lone "/".
bool isBareOrigin(const juce::String& origin) {
    if (!httpsLinkAllowed(utf8(origin))) return false;
    const juce::String rest = origin.substring(8);
    const int slash = rest.indexOfChar('/');
    return slash < 0 || slash == rest.length() - 1;
}

// The call runs later on the message thread, with a copy of the function, so it can come after the
// loader is gone. What the function captures must allow for that.
void post(const std::function<void()>& callback) {
    if (!callback) return;
    juce::MessageManager::callAsync([call = callback] { call(); });
}

juce::String lower(const juce::String& text) { return text.toLowerCase(); }

bool isPng(const void* bytes, std::size_t count) {
    static constexpr std::uint8_t png[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    return count >= 8 && std::memcmp(bytes, png, 8) == 0;
}

}  // namespace

// Lower case first, so that spellings of one account that differ only in case share a folder.
juce::String accountFolderName(const juce::String& account) { return hexHash(lower(account)); }

juce::String pictureFileName(const juce::String& key) { return hexHash(key) + ".png"; }

CatalogueImages::CatalogueImages(std::function<void()> ready, std::function<void()> refusedCall,
                                 std::uint64_t budgetBytes)
    : CatalogueImages(std::move(ready), std::move(refusedCall), budgetBytes, fetchCataloguePicture, {}) {}

// Members are initialised in the order they are declared, not as listed here. `store` must stay
// declared before `clock`, because clockFunction is moved from when `clock` is set.
CatalogueImages::CatalogueImages(std::function<void()> ready, std::function<void()> refusedCall,
                                 std::uint64_t budgetBytes, Fetch fetchFunction, PictureStore::Clock clockFunction)
    : pictureReady(std::move(ready)),
      refused(std::move(refusedCall)),
      fetch(std::move(fetchFunction)),
      store(budgetBytes, minimumAgeMs, clockFunction),
      clock(std::move(clockFunction)) {
    releaseTimer.call = [this] { releaseIdle(); };
    // A thread that cannot start throws std::system_error out of here,
    // after the ones already started are stopped.
    try {
        for (int i = 0; i < workerCount; ++i) workers.emplace_back([this] { run(); });
    } catch (...) {
        stopWorkers();
        throw;
    }
}

// The flag is set under the mutex so that a worker between testing its condition and going to
// sleep cannot miss the wake-up. The joins come after the lock is released, since a worker needs
// it to leave its wait. Both conditions are notified because request() and awaitAhead() may be
// waiting on the second.
void CatalogueImages::stopWorkers() {
    releaseTimer.stopTimer();
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        queue.clear();
        checks.clear();
        diskQueue.clear();
        restoreQueue.clear();
        copyQueue.clear();
    }
    wake.notify_all();
    diskDone.notify_all();
    for (auto& worker : workers)
        if (worker.joinable()) worker.join();
}

CatalogueImages::~CatalogueImages() {
    stopWorkers();
    loaderServes(folder, false);
}

// Two paths given the same name share one key, which lets the picture of a former path be shown
// until the new one has come. The "@" marks keys made from a path without a name. Called with the
// mutex held.
juce::String CatalogueImages::keyOf(const juce::String& path) const {
    const auto found = names.find(path);
    return found != names.end() ? found->second : "@" + path;
}

std::string CatalogueImages::fileOf(const juce::String& key) const { return pictureFileIn(folder, key); }

// The path counts as checked too, since a fresh download makes a later comparison needless. Origin
// and generation are copied into the job so that a reset() in the meantime can be noticed.
void CatalogueImages::enqueue(const juce::String& path) {
    known[path] = queued;
    checked.insert(path);
    queue.push_back({path, origin, generation});
    wake.notify_one();
}

void CatalogueImages::enqueueCheck(const juce::String& path, const std::string& file) {
    // The set lets each path be checked once until its entry is cleared; a second request for it
    // ends here.
    if (file.empty() || !checked.insert(path).second) return;
    // Only the first check of an empty list sets the start time. Those that join later do not push
    // it back.
    if (checks.empty()) checksFrom = std::chrono::steady_clock::now() + checkAfter;
    checks.push_back({path, origin, generation, file});
    wake.notify_one();
}

// Checks give way to downloads: even past their time they wait until the download queue is empty.
bool CatalogueImages::checkDue() const {
    return !checks.empty() && queue.empty() && std::chrono::steady_clock::now() >= checksFrom;
}

namespace {

// A device copy's form beside its source: what it was made from and where it lands.
juce::String copyForm(const juce::String& form, const DevicePlacement& placement,
                      juce::Graphics::ResamplingQuality quality) {
    // Placement and quality are part of the name, so copies of one picture for different places or
    // qualities do not replace each other.
    return form + "@" + placement.key() + "q" + juce::String(static_cast<int>(quality));
}

}  // namespace

// Gives the best picture available now, possibly that of a former path or an empty one, and queues
// what is needed for a better one. It may block on a disk read, but never waits for a download.
juce::Image CatalogueImages::request(const juce::String& path) {
    if (path.isEmpty()) return {};
    std::unique_lock<std::mutex> lock(mutex);
    if (origin.isEmpty()) return {};
    const juce::String key = keyOf(path);
    juce::Image picture = store.use(key);
    if (copyingAhead && !picture.isValid()) {
        // Only read from disk: a download would repaint the page shown when it came.
        (void)readAhead(key);
        ++missed;
        return {};
    }
    if (!picture.isValid() && diskLoading.count(key) > 0) {
        // Asked ahead: a decode that has not started is done here, one under
        // way is waited for (it began earlier than this one could).
        if (const auto waiting = std::find(diskQueue.begin(), diskQueue.end(), key); waiting != diskQueue.end()) {
            diskQueue.erase(waiting);
            diskLoading.erase(key);
            // Whoever awaits it ahead finds it held once this decode is done.
            struct Told {
                std::condition_variable& done;
                ~Told() { done.notify_all(); }
            } told{diskDone};
            // The mutex stays held during this decode, so other callers wait for it. The guard
            // above notifies when the block is left, even if loadFile throws.
            picture = loadFile(key);
        } else {
            // The wait gives up the mutex, so the worker can finish. The store is asked again
            // afterwards, as the picture may have arrived or the read may have failed.
            diskDone.wait(lock, [&] { return stopping.load() || diskLoading.count(key) == 0; });
        }
        picture = store.use(key);
    }
    if (!picture.isValid()) picture = loadFile(key);
    const auto state = known.find(path);
    if (state == known.end()) {
        // What is held for this very path needs no download; anything else
        // held is shown until the download replaces it.
        if (picture.isValid() && holdsCurrent(key, path)) {
            // Marked as loaded without a download. The queued check still finds out whether the
            // server now has another picture under the same path.
            known[path] = loaded;
            if (checks.size() < knownLimit) enqueueCheck(path, fileOf(key));
        } else if (known.size() < knownLimit && queue.size() < waitingLimit)
            enqueue(path);
    }
    if (!picture.isValid()) {
        // Loaded once, since dropped from memory and not on disk: again.
        const auto again = known.find(path);
        // enqueue() sets the state back to queued, so the next paints do not queue the path again.
        // A failed path is not retried here; it waits until prune() or reset() forgets it.
        if (again != known.end() && again->second == loaded && queue.size() < waitingLimit) enqueue(path);
    }
    const std::uint32_t now = juce::Time::getMillisecondCounter();
    // The unsigned difference stays right when the millisecond counter wraps: from 4294967290 to
    // 10 it gives 16.
    if (static_cast<std::uint32_t>(now - lastTrim) > trimEveryMs) {
        lastTrim = now;
        store.trim();
    }
    if (picture.isValid()) wakeRelease();
    return picture;
}


void CatalogueImages::pageShown(bool drawnAhead) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        store.setView(++view, drawnAhead);
    }
    wakeRelease();
}

void CatalogueImages::wakeRelease() {
    // A timer already running at this interval is left alone. Restarting it at each request would
    // put its tick off for as long as requests keep coming.
    if (!releaseTimer.isTimerRunning() || releaseTimer.getTimerInterval() != static_cast<int>(trimEveryMs))
        releaseTimer.startTimer(trimEveryMs);
}

// Drops old copies made ahead and lets pictures give up their pixels, then decides when to look
// again. `settled` means that memory was freed, `more` that something may be freed or is still to
// come soon.
void CatalogueImages::releaseIdle() {
    bool more = false, settled = false;
    std::uint32_t copiesDueIn = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const PictureStore::Dropped copies = store.dropCopiesDrawnAheadAgain(copiesKeptForMs);
        if (copies.gone > 0) {
            letGo.fetch_add(1, std::memory_order_relaxed);
            settled = true;
        }
        // Copies still to come keep the timer going; copies to age wake it
        // once the first comes of age.
        if (!copiesAsked.empty()) more = true;
        if (copies.younger > 0) copiesDueIn = copies.nextInMs;
        store.eachPicture([&](const juce::Image& picture) {
            // A picture that did not let go this time but still can keeps the timer at its short
            // interval.
            if (auto* releasable = ReleasablePicture::of(picture)) {
                if (releasable->release(minimumAgeMs))
                    settled = true;
                else if (releasable->releasable())
                    more = true;
            }
        });
    }
    // Freed blocks inside the heap stay the process's until it is compacted.
    if (settled && compactHeap) compactHeap();
    // Copies that only have to age need no tick each second: with the first due in 5000 ms the
    // timer is set to 5000, with 400 ms it is set to 1000. With nothing left it stops, and the
    // next wakeRelease() starts it.
    if (more)
        wakeRelease();
    else if (copiesDueIn > 0)
        releaseTimer.startTimer(static_cast<int>(std::max(copiesDueIn, trimEveryMs)));
    else
        releaseTimer.stopTimer();
}

// A key can hold the picture of a former path; `sources` tells which path it came from.
bool CatalogueImages::holdsCurrent(const juce::String& key, const juce::String& path) const {
    const auto source = sources.find(key);
    return source != sources.end() && source->second == path;
}

CatalogueImages::OnDisk CatalogueImages::readDisk(const std::string& file, const PictureStore::Clock& clock,
                                                  const std::shared_ptr<PictureFileAhead>& ahead) {
    // Uses only what is passed in, so a worker can call it without the mutex. A read begun ahead
    // is used only if it is of this very file; if it gives nothing within the limit, the file is
    // read here.
    std::optional<PictureFile> read;
    if (ahead != nullptr && ahead->file == file) read = ahead->wait(aheadLimitMs);
    if (!read) read = readPictureFile(file);
    OnDisk found;
    found.picture = ReleasablePicture::wrap(read->picture, clock);
    // Knowing its file, the picture can give up its pixels and read them back later.
    if (auto* releasable = ReleasablePicture::of(found.picture)) releasable->setFile(file);
    found.source = read->source;
    return found;
}

// Settles what fetchAhead() left open while the disk was read. Each path noted for this key is
// removed, and is downloaded only if the disk gave nothing, it is not known yet and the limits
// allow it.
void CatalogueImages::downloadWanted(const juce::String& key) {
    for (auto wanted = fetchWanted.begin(); wanted != fetchWanted.end();) {
        if (keyOf(*wanted) != key) {
            ++wanted;
            continue;
        }
        if (!store.holds(key) && known.count(*wanted) == 0 && known.size() < knownLimit && queue.size() < waitingLimit)
            enqueue(*wanted);
        // erase() gives the next element, so the iterator is stepped only in the branch that keeps
        // one.
        wanted = fetchWanted.erase(wanted);
    }
}

std::shared_ptr<PictureFileAhead> CatalogueImages::takeAhead(const juce::String& key) {
    const auto found = filesAhead.find(key);
    if (found == filesAhead.end()) return nullptr;
    auto ahead = std::move(found->second);
    filesAhead.erase(found);
    return ahead;
}

// A failed read is remembered, so a missing file is not tried at each paint. A later download that
// is kept, or a change of account, clears this.
juce::Image CatalogueImages::keepFromDisk(const juce::String& key, const OnDisk& found) {
    if (!found.picture.isValid()) {
        diskFailed.insert(key);
        return {};
    }
    sources[key] = found.source;
    arrived.fetch_add(1, std::memory_order_relaxed);
    // The identity is 0 because a content identity is worked out only for downloaded bytes.
    return store.put(key, found.picture, 0);
}

// Reads and decodes on the calling thread with the mutex held. An empty file name or a remembered
// failure ends it at once.
juce::Image CatalogueImages::loadFile(const juce::String& key) {
    const std::string file = fileOf(key);
    if (file.empty() || diskFailed.count(key) > 0) return {};
    return keepFromDisk(key, readDisk(file, clock, takeAhead(key)));
}

// Prepares a picture without ever downloading it. One that is held but has given up its pixels is
// queued to have them restored, so that its next draw need not do so.
void CatalogueImages::prefetch(const juce::String& path) {
    if (path.isEmpty()) return;
    std::lock_guard<std::mutex> lock(mutex);
    if (origin.isEmpty()) return;
    const juce::String key = keyOf(path);
    if (store.holds(key)) {
        if (copyingAhead) return;
        const juce::Image held = store.use(key);
        if (auto* releasable = ReleasablePicture::of(held); releasable != nullptr && !releasable->holdsPixels()) {
            restoreQueue.push_back(held);
            wake.notify_one();
        }
        return;
    }
    (void)readAhead(key);
}

void CatalogueImages::fetchAhead(const juce::String& path) {
    if (path.isEmpty()) return;
    std::lock_guard<std::mutex> lock(mutex);
    if (origin.isEmpty() || known.count(path) > 0) return;
    const juce::String key = keyOf(path);
    if (store.holds(key)) return;
    // With a disk read asked or under way the path is only noted, and downloadWanted() decides
    // once the read has ended. A download starts directly only when the disk cannot serve the key.
    if (readAhead(key)) {
        fetchWanted.insert(path);
        return;
    }
    if (known.size() < knownLimit && queue.size() < waitingLimit) enqueue(path);
}

// True means that a read is queued or under way, so callers need not tell the two apart. False
// means that the disk has nothing to offer for this key.
bool CatalogueImages::readAhead(const juce::String& key) {
    if (diskLoading.count(key) > 0) return true;
    if (fileOf(key).empty() || diskFailed.count(key) > 0) return false;
    diskLoading.insert(key);
    diskQueue.push_back(key);
    wake.notify_one();
    return true;
}


// Looks in memory only and queues nothing, so an empty result does not mean that the picture
// cannot be had.
juce::Image CatalogueImages::held(const juce::String& path) {
    if (path.isEmpty()) return {};
    std::lock_guard<std::mutex> lock(mutex);
    if (origin.isEmpty()) return {};
    return store.use(keyOf(path));
}

juce::Image CatalogueImages::awaitAhead(const juce::String& path, int limitMs) {
    if (path.isEmpty()) return {};
    std::unique_lock<std::mutex> lock(mutex);
    if (origin.isEmpty()) return {};
    const juce::String key = keyOf(path);
    // Returns at once when no read of this key is under way. When the time runs out the store is
    // still asked, and may give an empty picture.
    diskDone.wait_for(lock, std::chrono::milliseconds(limitMs),
                      [&] { return stopping.load() || diskLoading.count(key) == 0; });
    if (stopping) return {};
    return store.use(key);
}

juce::Image CatalogueImages::derived(const juce::String& path, const juce::Image& source, int width, int height,
                                     bool cut, const std::function<juce::Image()>& make) {
    return variant(path, source, width, height, PictureStore::formOf(cut), make, true);
}

// While copies are made ahead this only queues the copy and returns an empty picture. Otherwise
// the copy is looked up or made within the call.
juce::Image CatalogueImages::deviceCopy(const juce::String& path, const juce::Image& source, const juce::Image& drawn,
                                        const juce::String& form, const DevicePlacement& placement,
                                        juce::Graphics::ResamplingQuality quality) {
    if (!placement.valid() || !drawn.isValid()) return {};
    if (copyingAhead) {
        askCopy(path, source, drawn, copyForm(form, placement, quality), placement, quality);
        return {};
    }
    return variant(path, source, placement.pixels.getWidth(), placement.pixels.getHeight(),
                   copyForm(form, placement, quality),
                   [&] {
                       // A copy made ahead of the first paint is this very copy.
                       juce::Image ahead = picturesAhead().take(deviceCopyAheadKey(path, form, placement, quality), drawn);
                       return ahead.isValid() ? ahead : makeDeviceCopy(drawn, placement, quality);
                   },
                   false);
}

void CatalogueImages::askCopy(const juce::String& path, const juce::Image& source, const juce::Image& drawn,
                              const juce::String& form, const DevicePlacement& placement,
                              juce::Graphics::ResamplingQuality quality) {
    std::lock_guard<std::mutex> lock(mutex);
    const juce::String key = keyOf(path);
    const std::uint64_t sourceGeneration = store.generationOf(key, source);
    // Generation 0 means that the store does not know this source under the key, so a copy could
    // not be filed with it.
    if (sourceGeneration == 0) return;
    const int width = placement.pixels.getWidth(), height = placement.pixels.getHeight();
    if (store.refreshVariant(key, sourceGeneration, width, height, form).isValid()) return;
    // A copy already queued or being made is not queued twice. makeCopy() takes the entry out
    // again.
    if (!copiesAsked.insert(PictureStore::variantKey(key, width, height, form)).second) return;
    copyQueue.push_back({key, source, drawn, sourceGeneration, form, placement, quality});
    wake.notify_one();
}

// Entered and left with the lock held, but drawn without it, so that paints are not held up by the
// copy.
void CatalogueImages::makeCopy(std::unique_lock<std::mutex>& lock, CopyJob job) {
    const int width = job.placement.pixels.getWidth(), height = job.placement.pixels.getHeight();
    lock.unlock();
    juce::Image made;
    try {
        made = makeDeviceCopy(job.drawn, job.placement, job.quality);
    } catch (...) {
        made = {};  // not made: the page's paint makes it
    }
    // The pictures go before the lock is taken again: a picture's last
    // holder lets go of its pixels here, not under the loader's lock.
    job.drawn = {};
    lock.lock();
    // Taken out whether or not the copy was made, so that it can be asked for again.
    copiesAsked.erase(PictureStore::variantKey(job.key, width, height, job.form));
    // The source may have been replaced while the copy was drawn. Its generation then differs and
    // the copy is dropped.
    if (made.isValid() && store.generationOf(job.key, job.source) == job.generation)
        store.putVariant(job.key, job.generation, width, height, job.form, made, PictureStore::Made::copyAhead);
}

// Counts the asked copies and not the queue, so one that a worker is drawing is included.
std::size_t CatalogueImages::copiesWaiting() const {
    std::lock_guard<std::mutex> lock(mutex);
    return copiesAsked.size();
}

juce::Image CatalogueImages::keptCopy(const juce::String& path, const juce::Image& source, const juce::String& form,
                                      const DevicePlacement& placement, juce::Graphics::ResamplingQuality quality) {
    if (!placement.valid()) return {};
    // A check, not a draw: the copy's view stays the one it was drawn in.
    std::lock_guard<std::mutex> lock(mutex);
    const juce::String key = keyOf(path);
    return store.refreshVariant(key, store.generationOf(key, source), placement.pixels.getWidth(),
                                placement.pixels.getHeight(), copyForm(form, placement, quality));
}

// `make` runs without the mutex, between a locked lookup and a locked store. The generation found
// first goes along with the result, so it is filed under the source it was made from.
juce::Image CatalogueImages::variant(const juce::String& path, const juce::Image& source, int width, int height,
                                     const juce::String& form, const std::function<juce::Image()>& make,
                                     bool unkept) {
    juce::String key;
    std::uint64_t sourceGeneration = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        key = keyOf(path);
        sourceGeneration = store.generationOf(key, source);
        if (sourceGeneration != 0) {
            juce::Image kept = store.useVariant(key, sourceGeneration, width, height, form);
            if (kept.isValid()) return kept;
        }
    }
    // When the source is not the one the store holds, derived() still gets its picture, though it
    // is not kept, while deviceCopy() gets an empty one.
    if (sourceGeneration == 0 && !unkept) return {};
    juce::Image made = make ? make() : juce::Image();
    if (sourceGeneration != 0) {
        std::lock_guard<std::mutex> lock(mutex);
        store.putVariant(key, sourceGeneration, width, height, form, made,
                         unkept ? PictureStore::Made::derived : PictureStore::Made::copyDrawn);
    }
    return made;
}

// A worker's step that throws (an allocation failure while a picture is
// decoded or encoded) fails as that step fails: nothing may leave a
// worker's thread, which would end the program.
CatalogueImages::OnDisk CatalogueImages::readDiskOrNothing(const std::string& file, const PictureStore::Clock& clock,
                                                           const std::shared_ptr<PictureFileAhead>& ahead) {
    try {
        return readDisk(file, clock, ahead);
    } catch (...) {
        // Counts as a failed read: keepFromDisk() then remembers the key as failed.
        return {};
    }
}

CatalogueImages::Result CatalogueImages::downloadOrNothing(const Download& job) {
    try {
        return download(job);
    } catch (...) {
        // The empty picture makes run() mark the path as failed, or, for a check, leave what is
        // kept.
        return {};
    }
}

bool CatalogueImages::writeFilesOrNothing(const std::string& file, const Result& result, const juce::String& path) {
    try {
        return writeFiles(file, result, path);
    } catch (...) {
        // With false the picture is not told of a file, so it does not count on reading its pixels
        // back from one.
        return false;
    }
}

// Each turn takes one job: disk reads first, then restores, copies, downloads and last the checks.
// After each job the queues are looked at afresh, so a disk read asked meanwhile goes ahead of
// downloads already waiting.
void CatalogueImages::run() {
    for (;;) {
        Download job;
        {
            std::unique_lock<std::mutex> lock(mutex);
            const auto work = [this] {
                return stopping.load() || !queue.empty() || !diskQueue.empty() || !restoreQueue.empty() ||
                       !copyQueue.empty() || checkDue();
            };
            while (!work()) {
                // Nobody notifies when the delay of the checks runs out, so the sleep must end by
                // itself at checksFrom. Without waiting checks it lasts until a notification.
                if (checks.empty() || checksFrom <= std::chrono::steady_clock::now())
                    wake.wait(lock);
                else
                    wake.wait_until(lock, checksFrom);
            }
            if (stopping) return;
            if (!diskQueue.empty()) {
                // A picture asked ahead from disk goes before any download:
                // a paint is about to ask for it.
                const juce::String key = diskQueue.front();
                diskQueue.pop_front();
                const std::string file = fileOf(key);
                // Remembered before the lock is released, so that a change of account during the
                // read can be seen afterwards.
                const std::uint64_t epoch = accountEpoch;
                const auto ahead = takeAhead(key);
                lock.unlock();
                const OnDisk found = readDiskOrNothing(file, clock, ahead);
                lock.lock();
                if (stopping) return;
                // The result is kept only if the account is the same, the key is still marked as
                // loading and nothing has filled it. A download that came in during the read is
                // therefore not replaced by the older file.
                if (epoch == accountEpoch && diskLoading.erase(key) > 0 && !store.holds(key)) keepFromDisk(key, found);
                downloadWanted(key);
                diskDone.notify_all();
                continue;
            }
            if (!restoreQueue.empty()) {
                const juce::Image held = restoreQueue.front();
                restoreQueue.pop_front();
                lock.unlock();
                if (auto* releasable = ReleasablePicture::of(held)) {
                    try {
                        releasable->restore();
                    } catch (...) {
                        // Not read back now: its next draw reads it.
                    }
                }
                // Leaving the block gives up the lock if it is still held, so `continue` is right
                // here as well as after a copy.
                continue;
            }
            if (!copyQueue.empty()) {
                CopyJob copy = std::move(copyQueue.front());
                copyQueue.pop_front();
                makeCopy(lock, std::move(copy));
                if (stopping) return;
                continue;
            }
            // With the other queues empty the wait can have ended only for a download or a due
            // check, so `checks` is not empty in the other branch.
            if (!queue.empty()) {
                job = queue.front();
                queue.pop_front();
            } else {
                job = checks.front();
                checks.pop_front();
            }
        }
        const Result result = downloadOrNothing(job);
        const bool check = !job.kept.empty();

        bool callReady = false, callRefused = false;
        std::string file;
        juce::Image kept;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) return;
            // A reset() since the job was queued makes the result useless, and the path's state
            // has already been forgotten.
            if (job.generation != generation) continue;
            // A 404 is reported once, until reset() or prune() clears the flag, so many such
            // pictures do not cause as many calls.
            if (!result.picture.isValid() && !result.unchanged && result.status == 404 && !refusalSent) {
                refusalSent = true;
                callRefused = true;
            }
            // A check that failed or found the same picture leaves the one kept.
            if (!check) known[job.path] = result.picture.isValid() ? loaded : failed;
            if (result.picture.isValid()) {
                const juce::String key = keyOf(job.path);
                // Asked before `sources` is changed below, because the decision to write the file
                // needs the former path.
                const bool wasCurrent = holdsCurrent(key, job.path);
                kept = store.put(key, result.picture, result.identity);
                sources[key] = job.path;
                // put() may give back another picture than the one passed in. Then nothing new is
                // shown, and pictureReady is not called.
                if (kept == result.picture) {
                    arrived.fetch_add(1, std::memory_order_relaxed);
                    callReady = true;
                    diskFailed.erase(key);
                }
                // The disk keeps what the store gave for this path; a copy
                // already recorded for it is not written again.
                if (kept == result.picture || !wasCurrent) file = fileOf(key);
            }
        }
        // Once its file is whole the picture can let go of its pixels.
        if (!file.empty() && writeFilesOrNothing(file, result, job.path))
            if (auto* releasable = ReleasablePicture::of(kept)) releasable->setFile(file);
        // Posted after the mutex is released and the file is written.
        if (callRefused) post(refused);
        if (callReady) post(pictureReady);
    }
}

bool CatalogueImages::writeFiles(const std::string& file, const Result& result, const juce::String& path) {
    // The record goes first, so that a picture never stands beside the
    // record of another path: missing, it only costs one more download.
    const std::string record = sourceFileOf(file);
    (void)platform::deleteFile(record);
    bool written = false;
    // A body of diskFileLimit bytes or more is not written as it came, in line with the limit
    // keptAlready() reads with.
    if (result.bytes.size() < diskFileLimit && isPng(result.bytes.data(), result.bytes.size())) {
        // The store's own PNG bytes, as they came: no encoding.
        written = platform::writeFileReplacing(file, result.bytes, ".part") == platform::winerr::success;
    } else {
        // Another format, or too large to be read back as it is: the decoded
        // (and so bounded) picture as a PNG.
        juce::MemoryOutputStream encoded(16384);
        if (juce::PNGImageFormat().writeImageToStream(result.picture, encoded))
            written = platform::writeFileReplacing(
                          file, std::string_view(static_cast<const char*>(encoded.getData()), encoded.getDataSize()),
                          ".part") == platform::winerr::success;
    }
    // A failed write leaves the picture in memory only.
    if (written) (void)platform::writeFileReplacing(record, path.toStdString(), ".part");
    return written;
}

CatalogueImages::Result CatalogueImages::download(const Download& job) {
    Result result;
    juce::DynamicObject::Ptr holder = new juce::DynamicObject();
    // catalogueMediaPath() reads a property of an object, so the path is wrapped in one. If it is
    // turned down, nothing is fetched.
    holder->setProperty("coverPath", job.path);
    if (catalogueMediaPath(juce::var(holder.get()), "coverPath").isEmpty() || !fetch) return result;
    Fetched answer = fetch(utf8(job.origin + job.path), stopping);
    // Kept even when the body is not used, because run() looks for a 404.
    result.status = answer.status;
    if (!answer.whole || answer.status != 200 || answer.body.size() > bodyLimit) return result;
    const juce::Image decoded = decodePicture(answer.body.data(), answer.body.size());
    // For a check, a body that cannot be decoded and one that shows the kept picture both return
    // without a picture, so run() changes nothing. Only the second sets `unchanged`.
    if (!job.kept.empty() && (!decoded.isValid() || keptAlready(job.kept, answer.body, decoded))) {
        result.unchanged = decoded.isValid();
        return result;
    }
    result.picture = ReleasablePicture::wrap(decoded, clock);
    if (result.picture.isValid()) {
        result.identity = contentIdentity(answer.body.data(), answer.body.size());
        result.bytes = std::move(answer.body);
    }
    return result;
}

// Equal bytes settle it quickly. Different bytes can still be the same picture, since writeFiles()
// may have stored a downloaded picture newly encoded as a PNG, so size and then pixels are
// compared.
bool CatalogueImages::keptAlready(const std::string& file, const std::string& body, const juce::Image& decoded) {
    const auto bytes = platform::readFile(file, diskFileLimit - 1);
    if (!bytes) return false;
    if (bytes.value().size() == body.size() && std::memcmp(bytes.value().data(), body.data(), body.size()) == 0)
        return true;
    const juce::Image kept = decodePicture(bytes.value().data(), bytes.value().size());
    if (!kept.isValid() || kept.getWidth() != decoded.getWidth() || kept.getHeight() != decoded.getHeight())
        return false;
    const juce::Image::BitmapData a(kept, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b(decoded, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.getPixelColour(x, y).getARGB() != b.getPixelColour(x, y).getARGB()) return false;
    return true;
}

// Starts over for an origin but leaves the pictures in memory and on disk. The names are gone too,
// so until assignName() runs again keyOf() gives "@" keys. An origin that is not bare becomes
// empty, which stops requests.
void CatalogueImages::reset(const juce::String& newOrigin) {
    std::lock_guard<std::mutex> lock(mutex);
    ++generation;
    known.clear();
    queue.clear();
    // Checks not made yet are asked again by the next paints.
    for (const auto& waiting : checks) checked.erase(waiting.path);
    checks.clear();
    names.clear();
    current.clear();
    refusalSent = false;
    origin = isBareOrigin(newOrigin) ? newOrigin : juce::String();
}

// May be called again for the same account: nothing is cleared then, and only files newly read
// ahead are taken over.
void CatalogueImages::setAccount(const std::string& visualsFolder, const Session& session) {
    std::lock_guard<std::mutex> lock(mutex);
    if (session.account != account) changeAccount(visualsFolder, session);
    takeFilesReadAhead();
}

void CatalogueImages::takeFilesReadAhead() {
    // The files read ahead for this account are this loader's own disk
    // reads of them: their keys are marked as being read ahead (a paint's
    // request waits for one, a prefetch finds it asked), and workers hand
    // them over before anything else, in the order they were asked.
    auto taken = takePictureFilesAhead(folder);
    std::size_t first = 0;
    for (auto& ahead : taken) {
        // Left out are reads for another folder's file and keys already held, loading or known to
        // have failed.
        if (fileOf(ahead->key) != ahead->file || store.holds(ahead->key) || diskLoading.count(ahead->key) > 0 ||
            diskFailed.count(ahead->key) > 0)
            continue;
        diskLoading.insert(ahead->key);
        // `first` moves the place of insertion along: A, B and C taken before a waiting D give A,
        // B, C, D, where inserting at the front each time would turn them round.
        diskQueue.insert(diskQueue.begin() + static_cast<std::ptrdiff_t>(first++), ahead->key);
        filesAhead[ahead->key] = std::move(ahead);
    }
    if (first > 0) wake.notify_all();
}

// Called with the mutex held. The former folder is given up before `folder` changes, and the new
// one is announced only once it is set.
void CatalogueImages::changeAccount(const std::string& visualsFolder, const Session& session) {
    loaderServes(folder, false);
    filesAhead.clear();
    account = session.account;
    // `known` is not cleared: a path marked as loaded whose picture is now gone is queued again by
    // its next request.
    store.clear();
    sources.clear();
    diskFailed.clear();
    // Decodes under way belong to the former folder: their results are dropped.
    ++accountEpoch;
    diskQueue.clear();
    diskLoading.clear();
    fetchWanted.clear();
    restoreQueue.clear();
    copyQueue.clear();
    copiesAsked.clear();
    checks.clear();
    checked.clear();
    // No key is loading any more, so those waiting for one must wake and look again.
    diskDone.notify_all();
    folder.clear();
    // Without a folder or an account `folder` stays empty, and the removal below does not run.
    if (visualsFolder.empty() || account.isEmpty()) return;
    const std::string name = utf8(accountFolderName(account));
    folder = accountPictureFolder(visualsFolder, account);
    loaderServes(folder, true);
    // Only the signed-in account's pictures stay. Folders of others go with
    // what they hold; a link planted among them goes as a link, never
    // followed (the file layer removes links themselves).
    if (const auto entries = platform::listFolder(visualsFolder)) {
        for (const auto& entry : entries.value()) {
            // Compared without regard to case, as Windows file names are. Only a folder is spared
            // by this name; a link that carries it is removed.
            if (platform::asciiLower(entry.name) == platform::asciiLower(name) &&
                entry.kind == platform::EntryKind::folder)
                continue;
            if (entry.kind == platform::EntryKind::folder || entry.kind == platform::EntryKind::symbolicLink ||
                entry.kind == platform::EntryKind::mountPoint)
                (void)platform::removeTree(platform::joinPath(visualsFolder, entry.name));
        }
    }
    (void)platform::createFolders(folder);
}

// Name the paths of a catalogue first, then call prune(): a path counts as current only if it was
// named since the last prune() or reset().
void CatalogueImages::assignName(const juce::String& path, const juce::String& name) {
    std::lock_guard<std::mutex> lock(mutex);
    names[path] = name;
    current.insert(path);
}

// With "a" and "b" named before and only "b" named since, "a" loses its name and its state.
// `current` is emptied at the end, so the next round has to name its paths afresh.
void CatalogueImages::prune() {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = names.begin(); it != names.end();)
        it = current.count(it->first) > 0 ? std::next(it) : names.erase(it);
    // Failed paths are forgotten even when current, which lets their next request try the download
    // again.
    for (auto it = known.begin(); it != known.end();)
        it = current.count(it->first) > 0 && it->second != failed ? std::next(it) : known.erase(it);
    current.clear();
    refusalSent = false;
}

juce::String CatalogueImages::keyFor(const juce::String& path) const {
    std::lock_guard<std::mutex> lock(mutex);
    return keyOf(path);
}

// A path that was pruned reads as absent, just like one never requested.
CatalogueImages::PathState CatalogueImages::stateOf(const juce::String& path) const {
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = known.find(path);
    return found == known.end() ? absent : static_cast<PathState>(found->second);
}

// Counts downloads not yet taken by a worker, without those under way and without checks.
std::size_t CatalogueImages::waitingCount() const {
    std::lock_guard<std::mutex> lock(mutex);
    return queue.size();
}

std::uint64_t CatalogueImages::storedBytes() const {
    std::lock_guard<std::mutex> lock(mutex);
    return store.usedBytes();
}

std::string CatalogueImages::accountFolder() const {
    std::lock_guard<std::mutex> lock(mutex);
    return folder;
}

std::string CatalogueImages::diskFileOf(const juce::String& path) const {
    std::lock_guard<std::mutex> lock(mutex);
    return fileOf(keyOf(path));
}

}  // namespace torva::nexory::ui
