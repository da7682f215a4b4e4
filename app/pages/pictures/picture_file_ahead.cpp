#include "app/pages/pictures/picture_file_ahead.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>

#include <juce_events/juce_events.h>

#include "app/look/paint_ahead.h"
#include "app/pages/pictures/catalogue_images.h"
#include "app/pages/pictures/catalogue_pictures.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory::ui {
namespace {

// A media path is at most 1100 characters: its record is never longer.
constexpr std::uint64_t sourceFileLimit = 4400;

bool isPng(const void* bytes, std::size_t count) {
    static constexpr std::uint8_t png[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    return count >= 8 && std::memcmp(bytes, png, 8) == 0;
}

struct Slot {
    std::mutex mutex;
    std::vector<std::shared_ptr<PictureFileAhead>> ahead;  // all of one folder
    std::map<std::string, int> served;
};

Slot& slot() {
    static Slot kept;
    return kept;
}

std::atomic<int> asked{0}, taken{0};

}  // namespace

PictureFile readPictureFile(const std::string& file) {
    PictureFile found;
    if (!platform::fileExists(file)) return found;
    const auto bytes = platform::readFile(file, CatalogueImages::diskFileLimit - 1);
    // The folder holds only the PNGs the loader writes, whatever came from
    // the store: anything else there was not put by it.
    if (bytes && isPng(bytes.value().data(), bytes.value().size()))
        found.picture = decodePicture(bytes.value().data(), bytes.value().size());
    // No record of its path (or an unreadable one): shown, and asked again.
    if (const auto named = platform::readFile(CatalogueImages::sourceFileOf(file), sourceFileLimit))
        found.source = juce::String::fromUTF8(reinterpret_cast<const char*>(named.value().data()),
                                              static_cast<int>(named.value().size()));
    return found;
}

std::string accountPictureFolder(const std::string& visualsFolder, const juce::String& account) {
    if (visualsFolder.empty() || account.isEmpty()) return {};
    return platform::joinPath(visualsFolder, accountFolderName(account).toStdString());
}

std::string pictureFileIn(const std::string& accountFolder, const juce::String& key) {
    if (accountFolder.empty() || key.isEmpty() || key.startsWithChar('@')) return {};
    return platform::joinPath(accountFolder, pictureFileName(key).toStdString());
}

std::optional<PictureFile> PictureFileAhead::wait(int limitMs) {
    std::unique_lock<std::mutex> lock(mutex);
    ended.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return done; });
    if (!done || !result) return std::nullopt;
    if (result->picture.isValid()) ++taken;
    return std::exchange(result, std::nullopt);
}

juce::Image PictureFileAhead::peek(int limitMs) {
    std::unique_lock<std::mutex> lock(mutex);
    ended.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return done; });
    return done && result ? result->picture : juce::Image();
}

void PictureFileAhead::finish(std::optional<PictureFile> outcome) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (done) return;
        done = true;
        result = std::move(outcome);
    }
    ended.notify_all();
}

std::shared_ptr<PictureFileAhead> readPictureFileAhead(const std::string& accountFolder, const juce::String& key) {
    const std::string file = pictureFileIn(accountFolder, key);
    if (file.empty()) return nullptr;
    auto ahead = std::make_shared<PictureFileAhead>(accountFolder, key, file);
    std::vector<std::shared_ptr<PictureFileAhead>> gone;  // let go outside the lock
    {
        std::lock_guard<std::mutex> lock(slot().mutex);
        auto& kept = slot().ahead;
        if (!kept.empty() && kept.front()->folder != accountFolder) gone = std::exchange(kept, {});
        // Asked at the sign-in's submit from what the last home page showed,
        // then again once the catalogue names the same cover.
        for (const auto& reading : kept)
            if (reading->key == key) return reading;
        if (kept.size() >= filesAheadAtMost) return nullptr;
        kept.push_back(ahead);
    }
    ++asked;
    // Ends the decode as never run when its job goes without running (no
    // painter thread could be made): a loader waiting for it reads the
    // file itself.
    struct Ends {
        std::shared_ptr<PictureFileAhead> ahead;
        ~Ends() { ahead->finish(std::nullopt); }
    };
    auto ends = std::make_shared<Ends>();
    ends->ahead = ahead;
    paintAhead([ends] { ends->ahead->finish(readPictureFile(ends->ahead->file)); });
    // A reading no shell takes (the account changed while it was read):
    // its picture does not stay.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr) return ahead;
    std::weak_ptr<PictureFileAhead> mine = ahead;
    juce::MessageManager::callAsync([mine] {
        juce::Timer::callAfterDelay(unclaimedMs, [mine] {
            const std::shared_ptr<PictureFileAhead> reading = mine.lock();
            if (reading == nullptr) return;
            std::lock_guard<std::mutex> lock(slot().mutex);
            auto& kept = slot().ahead;
            kept.erase(std::remove(kept.begin(), kept.end(), reading), kept.end());
        });
    });
    return ahead;
}

std::vector<std::shared_ptr<PictureFileAhead>> takePictureFilesAhead(const std::string& accountFolder) {
    std::vector<std::shared_ptr<PictureFileAhead>> ahead;
    {
        std::lock_guard<std::mutex> lock(slot().mutex);
        ahead = std::exchange(slot().ahead, {});
    }
    if (ahead.empty() || accountFolder.empty() || ahead.front()->folder != accountFolder) return {};
    return ahead;
}

void loaderServes(const std::string& accountFolder, bool serves) {
    if (accountFolder.empty()) return;
    std::lock_guard<std::mutex> lock(slot().mutex);
    auto& served = slot().served;
    if (serves) {
        ++served[accountFolder];
    } else if (auto found = served.find(accountFolder); found != served.end() && --found->second <= 0) {
        served.erase(found);
    }
}

bool aLoaderServes(const std::string& accountFolder) {
    std::lock_guard<std::mutex> lock(slot().mutex);
    return slot().served.count(accountFolder) > 0;
}

int pictureFilesAskedAhead() { return asked.load(); }

int pictureFilesTakenAhead() { return taken.load(); }

}  // namespace torva::nexory::ui
