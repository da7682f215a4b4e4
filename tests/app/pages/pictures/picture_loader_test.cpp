// The catalogue picture loader over a download seam: what it queues and how
// often, its limits, its generations, the one refusal, the disk folder of
// the account, and memoised derived pictures.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "app/core/user_files.h"
#include "app/pages/cards/cover_painter.h"
#include "app/pages/pictures/catalogue_images.h"
#include "app/pages/pictures/catalogue_pictures.h"
#include "app/pages/pictures/picture_file_ahead.h"
#include "app/pages/pictures/releasable_picture.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "support/store_double.h"
#include "support/temp_machine.h"
#include "tests/app/pages/cards_rig.h"

namespace cards_testing {
namespace {

namespace ts = testing_support;
using Images = ui::CatalogueImages;

constexpr const char* origin = "https://store.nexory.localtest";

juce::String mediaPath(int n) {
    return "/api/nexory/catalog-media/picture-" + juce::String(n).paddedLeft('0', 40);
}

// The store side of the seam: answers by address, and a gate that holds
// the worker inside its exchange until a test opens it.
struct FakeStore {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    int entered = 0;
    std::map<std::string, Images::Fetched> answers;
    std::map<std::string, int> calls;
    Images::Fetched otherwise{500, true, ""};

    Images::Fetch fetch() {
        return [this](const std::string& url, const std::atomic<bool>& stop) {
            std::unique_lock<std::mutex> lock(mutex);
            ++calls[url];
            ++entered;
            changed.notify_all();
            while (!open && !stop) changed.wait_for(lock, std::chrono::milliseconds(5));
            const auto found = answers.find(url);
            return found != answers.end() ? found->second : otherwise;
        };
    }
    void answer(const juce::String& path, Images::Fetched fetched) {
        std::lock_guard<std::mutex> lock(mutex);
        answers[(origin + path).toStdString()] = std::move(fetched);
    }
    int callsOf(const juce::String& path) {
        std::lock_guard<std::mutex> lock(mutex);
        return calls[(origin + path).toStdString()];
    }
    int total() {
        std::lock_guard<std::mutex> lock(mutex);
        return entered;
    }
    void hold() {
        std::lock_guard<std::mutex> lock(mutex);
        open = false;
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
    bool waitEntered(int n) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return entered >= n; });
    }
};

Images::Fetched picture(juce::Colour colour, int width = 40, int height = 30) {
    return {200, true, pngOf(width, height, colour)};
}

struct LoaderRig {
    FakeStore store;
    int ready = 0, refused = 0;
    std::unique_ptr<Images> images;

    LoaderRig() {
        look_tests::startGui();
        make();
    }
    ~LoaderRig() {
        images.reset();
        look_tests::pump(5);
    }
    void make() {
        images.reset();
        images = std::make_unique<Images>([this] { ++ready; }, [this] { ++refused; }, 100663296, store.fetch(),
                                          ui::PictureStore::Clock{});
        images->reset(origin);
    }
    // Until the path's download ended and its callbacks ran.
    bool settled(const juce::String& path) {
        return look_tests::pumpUntil([&] { return images->stateOf(path) != Images::queued; }) &&
               (look_tests::pump(10), true);
    }
    // The count reaches `n` (callbacks come through the message loop) and stays.
    bool reaches(const int& count, int n) {
        const bool reached = look_tests::pumpUntil([&] { return count >= n; }, 2000);
        look_tests::pump(20);
        return reached && count == n;
    }
};

TEST(PictureLoader, WithoutAnOriginNothingIsAskedFor) {
    for (const juce::String& badOrigin : {juce::String(), juce::String("http://store.nexory.localtest"),
                                          juce::String("https://store.nexory.localtest/api"),
                                          juce::String("https://user@store.nexory.localtest")}) {
        LoaderRig rig;
        rig.images->reset(badOrigin);
        EXPECT_FALSE(rig.images->request(mediaPath(1)).isValid()) << badOrigin;
        EXPECT_EQ(rig.images->stateOf(mediaPath(1)), Images::absent) << badOrigin;
    }
    LoaderRig rig;
    rig.images->reset("https://store.nexory.localtest/");  // a lone slash is no path
    rig.images->request(mediaPath(1));
    EXPECT_NE(rig.images->stateOf(mediaPath(1)), Images::absent);
    EXPECT_FALSE(rig.images->request({}).isValid());
}

TEST(PictureLoader, APathAskedForManyTimesIsDownloadedOnceAndPaintsWhenItCame) {
    LoaderRig rig;
    rig.store.hold();
    rig.store.answer(mediaPath(1), picture(juce::Colours::teal));
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(rig.images->request(mediaPath(1)).isValid());
    ASSERT_TRUE(rig.store.waitEntered(1));
    EXPECT_EQ(rig.images->stateOf(mediaPath(1)), Images::queued);
    rig.store.release();
    ASSERT_TRUE(rig.settled(mediaPath(1)));
    EXPECT_EQ(rig.store.callsOf(mediaPath(1)), 1);
    EXPECT_TRUE(rig.reaches(rig.ready, 1));
    EXPECT_EQ(rig.images->stateOf(mediaPath(1)), Images::loaded);
    const juce::Image shown = rig.images->request(mediaPath(1));
    ASSERT_TRUE(shown.isValid());
    EXPECT_EQ(shown.getWidth(), 40);
    EXPECT_EQ(rig.images->storedBytes(), 40u * 30u * 4u);
    // A failed path is not asked for again until it is forgotten.
    rig.images->request(mediaPath(2));
    ASSERT_TRUE(rig.settled(mediaPath(2)));
    EXPECT_EQ(rig.images->stateOf(mediaPath(2)), Images::failed);
    rig.images->request(mediaPath(2));
    look_tests::pump(20);
    EXPECT_EQ(rig.store.callsOf(mediaPath(2)), 1);
}

TEST(PictureLoader, ThirtyTwoWaitAndTwoHundredFiftySixAreKnownAtMost) {
    LoaderRig rig;
    rig.store.hold();
    // Every worker holds one download.
    constexpr int held = Images::workerCount;
    for (int i = 0; i < held; ++i) {
        rig.images->request(mediaPath(i));
        ASSERT_TRUE(rig.store.waitEntered(i + 1));
    }
    for (int i = held; i <= held + 40; ++i) rig.images->request(mediaPath(i));
    EXPECT_EQ(rig.images->waitingCount(), 32u);
    EXPECT_EQ(rig.images->stateOf(mediaPath(held + 31)), Images::queued);
    EXPECT_EQ(rig.images->stateOf(mediaPath(held + 32)), Images::absent);
    rig.store.release();
    // Fill the known paths up to 256, 32 at a time.
    int known = held + 32;
    for (int next = held + 41; known < 256;) {
        ASSERT_TRUE(look_tests::pumpUntil([&] { return rig.images->waitingCount() == 0; }));
        for (int i = 0; i < 32 && known < 256; ++i, ++known) rig.images->request(mediaPath(next++));
    }
    ASSERT_TRUE(look_tests::pumpUntil([&] { return rig.store.total() == 256; }));
    const int asked = rig.store.total();
    rig.images->request(mediaPath(999));
    EXPECT_EQ(rig.images->stateOf(mediaPath(999)), Images::absent);
    look_tests::pump(20);
    EXPECT_EQ(rig.store.total(), asked);
    // Failed paths are forgotten by a prune: room again.
    rig.images->prune();
    rig.images->request(mediaPath(999));
    EXPECT_NE(rig.images->stateOf(mediaPath(999)), Images::absent);
    ASSERT_TRUE(rig.settled(mediaPath(999)));
    EXPECT_EQ(rig.store.callsOf(mediaPath(999)), 1);
}

TEST(PictureLoader, ADownloadThatEndsAfterAResetChangesNothing) {
    LoaderRig rig;
    rig.store.hold();
    rig.store.answer(mediaPath(1), picture(juce::Colours::teal));
    // Every worker holds one; the next waits behind them: gone with the reset.
    for (int i = 1; i <= Images::workerCount; ++i) {
        rig.images->request(mediaPath(i));
        ASSERT_TRUE(rig.store.waitEntered(i));
    }
    const juce::String waiting = mediaPath(Images::workerCount + 1);
    rig.images->request(waiting);
    rig.images->reset(origin);
    EXPECT_EQ(rig.images->waitingCount(), 0u);
    rig.store.release();
    look_tests::pump(60);
    EXPECT_EQ(rig.ready, 0);
    EXPECT_EQ(rig.images->stateOf(mediaPath(1)), Images::absent);
    EXPECT_EQ(rig.store.callsOf(waiting), 0);
    EXPECT_EQ(rig.images->storedBytes(), 0u);
    // Asked again in the new generation, it comes.
    EXPECT_FALSE(rig.images->request(mediaPath(1)).isValid());
    ASSERT_TRUE(rig.settled(mediaPath(1)));
    EXPECT_TRUE(rig.images->request(mediaPath(1)).isValid());
    EXPECT_TRUE(rig.reaches(rig.ready, 1));
}

// A download that throws on a worker (an allocation failure while its
// answer is read or decoded) must not leave the worker's thread, which ends
// the program: that picture fails as a download fails, the others come.
TEST(PictureLoader, ADownloadThatThrowsFailsThatPictureAndTheWorkersGoOn) {
    LoaderRig rig;
    rig.store.answer(mediaPath(2), picture(juce::Colours::green));
    const Images::Fetch inner = rig.store.fetch();
    const std::string thrown = (origin + mediaPath(1)).toStdString();
    rig.images = std::make_unique<Images>(
        [&rig] { ++rig.ready; }, [&rig] { ++rig.refused; }, 100663296,
        [inner, thrown](const std::string& url, const std::atomic<bool>& stop) -> Images::Fetched {
            if (url == thrown) throw std::bad_alloc();
            return inner(url, stop);
        },
        ui::PictureStore::Clock{});
    rig.images->reset(origin);
    rig.images->request(mediaPath(1));
    ASSERT_TRUE(rig.settled(mediaPath(1)));
    EXPECT_EQ(rig.images->stateOf(mediaPath(1)), Images::failed);
    rig.images->request(mediaPath(2));
    ASSERT_TRUE(rig.settled(mediaPath(2)));
    EXPECT_EQ(rig.images->stateOf(mediaPath(2)), Images::loaded);
    EXPECT_TRUE(rig.reaches(rig.ready, 1));
    EXPECT_EQ(rig.refused, 0);
}

TEST(PictureLoader, TheFirst404IsReportedOncePerGeneration) {
    LoaderRig rig;
    for (int i = 1; i <= 3; ++i) rig.store.answer(mediaPath(i), {404, true, "{\"code\":\"NOT_FOUND\"}"});
    rig.store.answer(mediaPath(4), {429, true, ""});
    rig.images->request(mediaPath(4));
    ASSERT_TRUE(rig.settled(mediaPath(4)));
    EXPECT_EQ(rig.refused, 0);  // only a 404 is a refusal
    rig.images->request(mediaPath(1));
    rig.images->request(mediaPath(2));
    ASSERT_TRUE(rig.settled(mediaPath(1)));
    ASSERT_TRUE(rig.settled(mediaPath(2)));
    EXPECT_TRUE(rig.reaches(rig.refused, 1));
    EXPECT_EQ(rig.images->stateOf(mediaPath(2)), Images::failed);
    rig.images->prune();
    rig.images->request(mediaPath(3));
    ASSERT_TRUE(rig.settled(mediaPath(3)));
    EXPECT_TRUE(rig.reaches(rig.refused, 2));
}

TEST(PictureLoader, BodiesUpTo12MiBAreTaken) {
    // A real PNG padded with a private chunk to the size wanted.
    const auto padded = [](std::size_t size) {
        std::string png = pngOf(16, 16, juce::Colours::olive);
        const std::size_t iend = png.rfind("IEND") - 4;
        const std::size_t room = size - png.size() - 12;
        std::string chunk(4, '\0');
        for (int i = 0; i < 4; ++i) chunk[static_cast<std::size_t>(i)] = static_cast<char>((room >> (24 - 8 * i)) & 0xff);
        std::string typed = "npAd" + std::string(room, '\0');
        std::uint32_t crc = 0xffffffffu;
        for (const char byte : typed) {
            crc ^= static_cast<std::uint8_t>(byte);
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        crc ^= 0xffffffffu;
        std::string tail(4, '\0');
        for (int i = 0; i < 4; ++i) tail[static_cast<std::size_t>(i)] = static_cast<char>((crc >> (24 - 8 * i)) & 0xff);
        return png.substr(0, iend) + chunk + typed + tail + png.substr(iend);
    };
    LoaderRig rig;
    rig.store.answer(mediaPath(1), {200, true, padded(Images::bodyLimit)});
    rig.store.answer(mediaPath(2), {200, true, padded(Images::bodyLimit + 1)});
    rig.store.answer(mediaPath(3), {200, false, pngOf(8, 8, juce::Colours::red)});  // the exchange broke off
    for (int i = 1; i <= 3; ++i) rig.images->request(mediaPath(i));
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(rig.settled(mediaPath(i)));
    EXPECT_EQ(rig.images->stateOf(mediaPath(1)), Images::loaded);
    EXPECT_EQ(rig.images->stateOf(mediaPath(2)), Images::failed);
    EXPECT_EQ(rig.images->stateOf(mediaPath(3)), Images::failed);
}

TEST(PictureLoader, PathsThatAreNoMediaPathsMakeNoConnection) {
    LoaderRig rig;
    for (const juce::String& path : {juce::String("/api/nexory/catalog-media/short"),
                                     juce::String("/api/nexory/download/" + juce::String::repeatedString("a", 40)),
                                     juce::String("https://elsewhere.example/x")}) {
        rig.images->request(path);
        ASSERT_TRUE(rig.settled(path)) << path;
        EXPECT_EQ(rig.images->stateOf(path), Images::failed) << path;
    }
    EXPECT_EQ(rig.store.total(), 0);
}

TEST(PictureLoader, DerivedPicturesAreMadeOncePerSourcePicture) {
    LoaderRig rig;
    rig.store.answer(mediaPath(1), picture(juce::Colours::teal));
    rig.images->assignName(mediaPath(1), "p/cover");
    rig.images->request(mediaPath(1));
    ASSERT_TRUE(rig.settled(mediaPath(1)));
    const juce::Image source = rig.images->request(mediaPath(1));
    ASSERT_TRUE(source.isValid());
    int made = 0;
    const auto make = [&made] {
        ++made;
        juce::Image one(juce::Image::ARGB, 1, 1, true);
        return one;
    };
    EXPECT_TRUE(rig.images->derived(mediaPath(1), source, 1, 1, false, make).isValid());
    EXPECT_TRUE(rig.images->derived(mediaPath(1), source, 1, 1, false, make).isValid());
    EXPECT_EQ(made, 1);
    rig.images->derived(mediaPath(1), source, 1, 1, true, make);  // the other cut is another variant
    EXPECT_EQ(made, 2);
    // A picture that is not the stored one is made every time.
    const juce::Image copy = source.createCopy();
    rig.images->derived(mediaPath(1), copy, 1, 1, false, make);
    rig.images->derived(mediaPath(1), copy, 1, 1, false, make);
    EXPECT_EQ(made, 4);
}

TEST(PictureLoader, DeviceCopiesAreKeptPerPlacementAndOnlyForTheStoredPicture) {
    look_tests::startGui();
    LoaderRig rig;
    rig.store.answer(mediaPath(1), picture(juce::Colours::teal));
    rig.images->request(mediaPath(1));
    ASSERT_TRUE(rig.settled(mediaPath(1)));
    const juce::Image source = rig.images->request(mediaPath(1));
    ASSERT_TRUE(source.isValid());
    juce::Image target(juce::Image::RGB, 300, 200, true);
    juce::Graphics g(target);
    const auto copyAt = [&](const juce::Image& from, juce::Rectangle<float> placed, const juce::String& form) {
        return rig.images->deviceCopy(mediaPath(1), from, from, form,
                                      ui::devicePlacement(g, placed, {0, 0, 300, 200}),
                                      juce::Graphics::mediumResamplingQuality);
    };
    const juce::Image first = copyAt(source, {10.5f, 4, 80, 50}, "cover");
    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(first.getWidth(), 81);
    // The same copy whole pixels away; another for another size or form.
    EXPECT_TRUE(copyAt(source, {40.5f, 90, 80, 50}, "cover") == first);
    EXPECT_FALSE(copyAt(source, {10.5f, 4, 81, 50}, "cover") == first);
    EXPECT_FALSE(copyAt(source, {10.5f, 4, 80, 50}, "framed") == first);
    // A picture the loader does not hold gets none: the painter draws it.
    EXPECT_FALSE(copyAt(source.createCopy(), {10.5f, 4, 80, 50}, "cover").isValid());
}

// The account's folder of the per-user data folder, on a stand-in machine.
struct DiskRig : LoaderRig {
    ts::TempMachine machine;
    std::string visuals = userFile("visuals");
    ui::Session ana, bob;

    DiskRig() {
        ana.account = "Ana@Example.test";
        bob.account = "bob@example.test";
        images->setAccount(visuals, ana);
    }

    // Pictures served, named and painted once, so each is stored whole on
    // disk (its path's record written last) for the next start to find.
    void storeOnDisk(std::initializer_list<juce::Colour> colours) {
        int i = 0;
        for (const auto colour : colours) {
            ++i;
            store.answer(mediaPath(i), picture(colour));
            images->assignName(mediaPath(i), "p" + juce::String(i) + "/cover");
            images->request(mediaPath(i));
            ASSERT_TRUE(settled(mediaPath(i))) << i;
            const std::string file = images->diskFileOf(mediaPath(i));
            ASSERT_TRUE(look_tests::pumpUntil([&] { return platform::fileExists(Images::sourceFileOf(file)); })) << i;
        }
    }
};

TEST(PictureLoader, NamedPicturesAreKeptOnDiskForTheAccountAndPaintAtOnce) {
    DiskRig rig;
    ASSERT_FALSE(rig.visuals.empty());
    const std::string folder = rig.images->accountFolder();
    EXPECT_EQ(folder, rig.visuals + "\\" + ui::accountFolderName("ana@example.test").toStdString());
    EXPECT_EQ(ui::accountFolderName("Ana@Example.test"), juce::String::toHexString(juce::String("ana@example.test").hashCode64()));
    EXPECT_TRUE(platform::folderExists(folder));

    const auto blue = picture(juce::Colours::blue);
    rig.store.answer(mediaPath(1), blue);
    rig.store.answer(mediaPath(2), blue);
    rig.images->assignName(mediaPath(1), "aurelia-verb/cover");
    rig.images->request(mediaPath(1));
    rig.images->request(mediaPath(2));  // no name: memory only
    ASSERT_TRUE(rig.settled(mediaPath(1)));
    ASSERT_TRUE(rig.settled(mediaPath(2)));
    const std::string file = rig.images->diskFileOf(mediaPath(1));
    EXPECT_EQ(file, folder + "\\" + ui::pictureFileName("aurelia-verb/cover").toStdString());
    // The record of its path is written last.
    ASSERT_TRUE(look_tests::pumpUntil([&] { return platform::fileExists(Images::sourceFileOf(file)); }));
    EXPECT_TRUE(platform::fileExists(file));
    EXPECT_FALSE(platform::fileExists(file + ".part"));
    EXPECT_EQ(rig.images->diskFileOf(mediaPath(2)), "");
    const auto entries = platform::listFolder(folder);
    ASSERT_TRUE(entries);
    // "@" keys never reach the disk: the one picture and the record of its path.
    EXPECT_EQ(entries.value().size(), 2u);

    // A new loader (the next start) paints the file on its first request
    // and asks the store nothing while it paints: the file came from this
    // very path (its check with the store comes later, picture_download_test).
    rig.make();
    rig.images->setAccount(rig.visuals, rig.ana);
    rig.images->assignName(mediaPath(1), "aurelia-verb/cover");
    EXPECT_TRUE(rig.images->request(mediaPath(1)).isValid());
    EXPECT_EQ(rig.images->stateOf(mediaPath(1)), Images::loaded);
    rig.images->reset(origin);
    rig.images->assignName(mediaPath(1), "aurelia-verb/cover");
    EXPECT_TRUE(rig.images->request(mediaPath(1)).isValid());
    look_tests::pump(50);
    EXPECT_EQ(rig.store.callsOf(mediaPath(1)), 1);
    EXPECT_EQ(rig.ready, 2);  // the first loader's two downloads
}

// A PNG with a private chunk before its end: bytes that no encoder of the
// decoded picture gives back.
std::string markedPng(juce::Colour colour) {
    std::string png = pngOf(40, 30, colour);
    const std::string data = "kept as it came";
    std::string chunk = "npAd" + data;
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char byte : chunk) {
        c ^= static_cast<std::uint8_t>(byte);
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    c ^= 0xFFFFFFFFu;
    const auto be = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    png.insert(png.size() - 12, be(static_cast<std::uint32_t>(data.size())) + chunk + be(c));
    return png;
}

TEST(PictureLoader, APictureOnDiskForTheSamePathIsUsedAsItIsAndOthersAreAskedFor) {
    // What the account's folder holds for a cover before the next start:
    // the picture and the record of the path it came from.
    enum class Disk { current, otherPath, noRecord, nothing };
    const struct {
        const char* name;
        Disk disk;
        int fetched;   // store calls for the cover while the start paints
        bool paintsAtOnce;
    } cases[] = {
        {"the picture of this path", Disk::current, 0, true},
        {"the picture of the cover's former path", Disk::otherPath, 1, true},
        {"a picture without a record of its path", Disk::noRecord, 1, true},
        {"no file", Disk::nothing, 1, false},
    };
    const std::string served = markedPng(juce::Colours::green);
    for (const auto& c : cases) {
        DiskRig rig;
        rig.store.answer(mediaPath(1), {200, true, served});
        rig.store.answer(mediaPath(7), {200, true, markedPng(juce::Colours::red)});
        const juce::String first = mediaPath(c.disk == Disk::otherPath ? 7 : 1);
        rig.images->assignName(first, "a/cover");
        rig.images->request(first);
        ASSERT_TRUE(rig.settled(first)) << c.name;
        const std::string file = rig.images->diskFileOf(first);
        ASSERT_TRUE(look_tests::pumpUntil([&] { return platform::fileExists(Images::sourceFileOf(file)); })) << c.name;
        // The record shows under its name while its writer still holds it:
        // it can go once the writer let go.
        if (c.disk == Disk::noRecord)
            ASSERT_TRUE(look_tests::pumpUntil([&] { return platform::deleteFile(Images::sourceFileOf(file)) == 0u; }))
                << c.name;
        if (c.disk == Disk::nothing) ASSERT_EQ(platform::removeTree(rig.images->accountFolder()), 0u);

        rig.make();
        rig.images->setAccount(rig.visuals, rig.ana);
        rig.images->assignName(mediaPath(1), "a/cover");
        const int before = rig.store.callsOf(mediaPath(1));
        EXPECT_EQ(rig.images->request(mediaPath(1)).isValid(), c.paintsAtOnce) << c.name;
        ASSERT_TRUE(rig.settled(mediaPath(1))) << c.name;
        look_tests::pump(50);
        EXPECT_EQ(rig.store.callsOf(mediaPath(1)) - before, c.fetched) << c.name;
        EXPECT_EQ(rig.images->request(mediaPath(1)).getPixelAt(1, 1), juce::Colours::green) << c.name;
        // The file holds the store's bytes themselves, never an encoding of
        // them, and its record names the path (written after it).
        const auto contents = [](const std::string& path) {
            const auto bytes = platform::readFile(path, Images::diskFileLimit);
            return bytes ? std::string(bytes.value().begin(), bytes.value().end()) : std::string();
        };
        EXPECT_TRUE(look_tests::pumpUntil([&] {
            return contents(file) == served && contents(Images::sourceFileOf(file)) == mediaPath(1).toStdString();
        })) << c.name;
    }
}

TEST(PictureLoader, WhatIsKeptDecodedStaysWithinItsBoundAndComesBackFromDisk) {
    DiskRig rig;
    std::uint32_t clock = 1000;
    // Room for two 40 x 30 pictures.
    constexpr std::uint64_t bound = 2 * 40 * 30 * 4;
    rig.images = std::make_unique<Images>([&rig] { ++rig.ready; }, [] {}, bound, rig.store.fetch(),
                                          [&clock] { return clock; });
    rig.images->reset(origin);
    rig.images->setAccount(rig.visuals, rig.ana);
    for (int i = 1; i <= 4; ++i) {
        rig.store.answer(mediaPath(i), picture(juce::Colours::blue));
        rig.images->assignName(mediaPath(i), "p" + juce::String(i) + "/cover");
        rig.images->request(mediaPath(i));
        ASSERT_TRUE(rig.settled(mediaPath(i)));
        clock += 4000;  // each is old enough to go by the time the next comes
    }
    EXPECT_LE(rig.images->storedBytes(), bound);
    const int fetched = rig.store.total();
    EXPECT_EQ(fetched, 4);
    // Files are written after a download is recorded.
    ASSERT_TRUE(look_tests::pumpUntil(
        [&] { return platform::fileExists(Images::sourceFileOf(rig.images->diskFileOf(mediaPath(1)))); }));
    // The first went from memory; asked again it is read from its file.
    EXPECT_TRUE(rig.images->request(mediaPath(1)).isValid());
    EXPECT_LE(rig.images->storedBytes(), bound);
    look_tests::pump(50);
    EXPECT_EQ(rig.store.total(), fetched);
}

TEST(PictureLoader, AnIdlePictureLetsGoOfItsPixelsAndReadsThemAgainFromItsFile) {
    DiskRig rig;
    std::uint32_t clock = 1000;
    rig.images = std::make_unique<Images>([&rig] { ++rig.ready; }, [] {}, 100663296, rig.store.fetch(),
                                          [&clock] { return clock; });
    rig.images->reset(origin);
    rig.images->setAccount(rig.visuals, rig.ana);
    // Two colours, so that reading it again is seen to give the same pixels.
    juce::Image drawn(juce::Image::ARGB, 40, 30, true);
    drawn.clear({0, 0, 20, 30}, juce::Colours::red);
    drawn.clear({20, 0, 20, 30}, juce::Colours::blue);
    juce::MemoryOutputStream png;
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(drawn, png));
    const Images::Fetched served{200, true, std::string(static_cast<const char*>(png.getData()), png.getDataSize())};
    rig.store.answer(mediaPath(1), served);
    rig.store.answer(mediaPath(2), served);
    rig.images->assignName(mediaPath(1), "p1/cover");
    rig.images->request(mediaPath(1));
    rig.images->request(mediaPath(2));  // no name: no file to come back from
    ASSERT_TRUE(rig.settled(mediaPath(1)));
    ASSERT_TRUE(rig.settled(mediaPath(2)));
    const std::string file = rig.images->diskFileOf(mediaPath(1));
    ASSERT_TRUE(look_tests::pumpUntil([&] { return platform::fileExists(Images::sourceFileOf(file)); }));

    const juce::Image named = rig.images->request(mediaPath(1));
    const juce::Image unnamed = rig.images->request(mediaPath(2));
    auto* const pixels = ui::ReleasablePicture::of(named);
    ASSERT_NE(pixels, nullptr);
    int made = 0;
    const auto make = [&made] {
        ++made;
        return juce::Image(juce::Image::ARGB, 1, 1, true);
    };
    rig.images->derived(mediaPath(1), named, 1, 1, false, make);
    const std::uint64_t stored = rig.images->storedBytes();

    clock += Images::minimumAgeMs - 1;
    rig.images->releaseIdle();
    EXPECT_TRUE(pixels->holdsPixels()) << "read too lately";
    clock += 1;
    rig.images->releaseIdle();
    EXPECT_FALSE(pixels->holdsPixels());
    EXPECT_TRUE(ui::ReleasablePicture::of(unnamed)->holdsPixels()) << "only what a file holds goes";

    // Its size, its identity and what was made from it stay; the budget
    // still counts it whole.
    const juce::Image again = rig.images->request(mediaPath(1));
    EXPECT_TRUE(again == named);
    EXPECT_EQ(again.getWidth(), 40);
    EXPECT_EQ(again.getHeight(), 30);
    rig.images->derived(mediaPath(1), again, 1, 1, false, make);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(rig.images->storedBytes(), stored);
    // Read, it decodes its file again: the same pixels, no download.
    EXPECT_EQ(again.getPixelAt(5, 5), juce::Colours::red);
    EXPECT_EQ(again.getPixelAt(35, 5), juce::Colours::blue);
    EXPECT_TRUE(pixels->holdsPixels());
    EXPECT_EQ(rig.store.callsOf(mediaPath(1)), 1);

    // A file gone meanwhile (another account emptied the folder) reads clear,
    // never as some other picture.
    clock += Images::minimumAgeMs;
    rig.images->releaseIdle();
    ASSERT_FALSE(pixels->holdsPixels());
    ASSERT_EQ(platform::deleteFile(file), 0u);
    EXPECT_EQ(again.getPixelAt(5, 5).getAlpha(), 0);
    EXPECT_EQ(again.getWidth(), 40);
}

TEST(PictureLoader, TheCopiesOfEveryPageStayWhileThePicturesLetGoAndTheHeapIsCompacted) {
    DiskRig rig;
    std::uint32_t clock = 1000;
    rig.images = std::make_unique<Images>([&rig] { ++rig.ready; }, [] {}, 100663296, rig.store.fetch(),
                                          [&clock] { return clock; });
    int compacted = 0;
    rig.images->compactHeap = [&compacted] { ++compacted; };
    rig.images->reset(origin);
    rig.images->setAccount(rig.visuals, rig.ana);
    for (int n : {1, 2}) {
        rig.store.answer(mediaPath(n), picture(n == 1 ? juce::Colours::teal : juce::Colours::orange, 60, 40));
        rig.images->assignName(mediaPath(n), "p" + juce::String(n) + "/cover");
        rig.images->request(mediaPath(n));
        ASSERT_TRUE(rig.settled(mediaPath(n)));
    }
    const juce::Image first = rig.images->request(mediaPath(1)), second = rig.images->request(mediaPath(2));
    // Until both files are whole: only then can the pictures let go of their pixels.
    ASSERT_TRUE(look_tests::pumpUntil([&] {
        return ui::ReleasablePicture::of(first)->releasable() && ui::ReleasablePicture::of(second)->releasable();
    }));
    juce::Image target(juce::Image::RGB, 300, 200, true);
    juce::Graphics g(target);
    int made = 0;
    // A page's copy of the path's cover over `placed`; `made` counts those made anew.
    const auto copyOf = [&](int n, const juce::Image& from, juce::Rectangle<float> placed) {
        return rig.images->deviceCopy(mediaPath(n), from, from, "cover",
                                      ui::devicePlacement(g, placed, {0, 0, 300, 200}),
                                      juce::Graphics::mediumResamplingQuality);
    };
    const auto sample = [&](int n, const juce::Image& from) {
        return rig.images->derived(mediaPath(n), from, 1, 1, false, [&made] {
            ++made;
            return juce::Image(juce::Image::ARGB, 1, 1, true);
        });
    };
    // The page before: both covers large, and the first one's colour sample.
    const juce::Image before = copyOf(1, first, {0, 0, 120, 80});
    copyOf(2, second, {0, 0, 120, 80});
    sample(1, first);
    const std::uint64_t withBoth = rig.images->storedBytes();

    // The page shown next draws the second cover small and the first one's sample.
    rig.images->pageShown();
    const juce::Image small = copyOf(2, second, {0, 0, 30, 20});
    clock += Images::minimumAgeMs - 1;
    rig.images->releaseIdle();
    EXPECT_EQ(compacted, 0) << "let go before they rested";
    clock += 1;
    rig.images->releaseIdle();
    EXPECT_EQ(compacted, 1);
    // The copies of the page before stay beside the shown page's: a switch
    // back draws them as they are.
    EXPECT_EQ(rig.images->storedBytes(), withBoth + ui::PictureStore::bytesOf(small));
    // What the shown page draws stays; a one-pixel sample stays as well.
    EXPECT_TRUE(copyOf(2, second, {0, 0, 30, 20}) == small);
    sample(1, first);
    EXPECT_EQ(made, 1);
    // Back on the page before, its copy is the one kept, though the picture
    // let go of its pixels meanwhile: nothing is decoded or made again.
    EXPECT_FALSE(ui::ReleasablePicture::of(first)->holdsPixels());
    const juce::Image again = copyOf(1, first, {0, 0, 120, 80});
    ASSERT_TRUE(again.isValid());
    EXPECT_TRUE(again == before);
    EXPECT_FALSE(ui::ReleasablePicture::of(first)->holdsPixels());
    for (int y = 0; y < before.getHeight(); y += 7)
        for (int x = 0; x < before.getWidth(); x += 7) ASSERT_EQ(again.getPixelAt(x, y), before.getPixelAt(x, y));
    EXPECT_EQ(rig.store.callsOf(mediaPath(1)), 1);
    // A page about to paint a picture let go has it decoded on a worker.
    clock += Images::minimumAgeMs;
    rig.images->releaseIdle();
    ASSERT_FALSE(ui::ReleasablePicture::of(second)->holdsPixels());
    rig.images->prefetch(mediaPath(2));
    EXPECT_TRUE(look_tests::pumpUntil([&] { return ui::ReleasablePicture::of(second)->holdsPixels(); }, 3000));
    // Nothing left to let go: the timer stops, and no compaction runs for nothing.
    clock += Images::minimumAgeMs;
    rig.images->releaseIdle();
    const int afterRelease = compacted;
    rig.images->releaseIdle();
    EXPECT_EQ(compacted, afterRelease);
}

// The copies made ahead for a page drawn ahead again go by the loader's own
// timer once they rested unused past its while, though no picture is left
// to let go of its pixels; and only then.
TEST(PictureLoader, ACopyMadeAheadGoesByTheTimerOnceItRested) {
    LoaderRig rig;
    rig.images->compactHeap = [] {};
    rig.images->copiesKeptForMs = 1500;
    rig.store.answer(mediaPath(1), picture(juce::Colours::teal, 60, 40));
    rig.images->request(mediaPath(1));
    ASSERT_TRUE(rig.settled(mediaPath(1)));
    const juce::Image cover = rig.images->request(mediaPath(1));
    ASSERT_TRUE(cover.isValid());
    const ui::DevicePlacement placement = ui::devicePlacement(1.0f, {0, 0, 120, 80}, {0, 0, 300, 200});
    const auto quality = juce::Graphics::mediumResamplingQuality;
    rig.images->pageShown(false);
    {
        const Images::CopiesAhead ahead(*rig.images);
        (void)rig.images->deviceCopy(mediaPath(1), cover, cover, "cover", placement, quality);
    }
    ASSERT_TRUE(look_tests::pumpUntil([&] { return rig.images->copiesWaiting() == 0; }));
    const std::uint64_t held = rig.images->storedBytes();
    ASSERT_GT(held, ui::PictureStore::bytesOf(cover));
    look_tests::pump(700);
    EXPECT_EQ(rig.images->copiesLetGo(), 0u) << "not before its while";
    EXPECT_TRUE(look_tests::pumpUntil([&] { return rig.images->copiesLetGo() > 0; }, 4000));
    EXPECT_EQ(rig.images->storedBytes(), ui::PictureStore::bytesOf(cover));
}

TEST(PictureLoader, ACoverLetGoIsDrawnAtANewSizeAsIfItHadBeenKept) {
    // A sample cover of the store double, floating and as a banner.
    std::string bytes;
    for (const auto& entry : std::filesystem::directory_iterator(ts::catalogueMediaFolder()))
        if (entry.path().filename().string().rfind("aurelia-verb-cover-", 0) == 0) {
            juce::MemoryBlock block;
            juce::File(entry.path().string()).loadFileAsData(block);
            bytes.assign(static_cast<const char*>(block.getData()), block.getSize());
        }
    ASSERT_FALSE(bytes.empty());
    ts::TempMachine machine;
    const std::string visuals = userFile("visuals");
    for (const char* tint : {"", "#2f7d6d"}) {
        std::uint32_t clock = 1000;
        FakeStore served;
        Rig rig;
        const auto loader = [&] {
            auto images = std::make_shared<Images>([] {}, [] {}, 100663296, served.fetch(), [&clock] { return clock; });
            images->reset(origin);
            images->setAccount(visuals, rig.session);
            images->assignName(mediaPath(1), "p/cover");
            return images;
        };
        served.answer(mediaPath(1), {200, true, bytes});
        auto& p = rig.add(product("p", "P", true));
        p.product.getDynamicObject()->setProperty("coverPath", mediaPath(1));
        p.product.getDynamicObject()->setProperty("tint", tint);
        const auto paint = [&](juce::Rectangle<float> box) {
            juce::Image image(juce::Image::ARGB, 520, 320, true);
            juce::Graphics g(image);
            ui::paintCover(g, rig.session, p, box, false, false, false);
            return image;
        };
        rig.session.images = loader();
        ASSERT_TRUE(look_tests::pumpUntil([&] { return rig.session.images->request(mediaPath(1)).isValid(); }));
        const std::string file = rig.session.images->diskFileOf(mediaPath(1));
        ASSERT_TRUE(look_tests::pumpUntil([&] { return platform::fileExists(Images::sourceFileOf(file)); }));
        paint({10, 10, 300, 170});
        clock += Images::minimumAgeMs;
        rig.session.images->releaseIdle();
        ASSERT_FALSE(ui::ReleasablePicture::of(rig.session.images->request(mediaPath(1)))->holdsPixels()) << tint;
        const juce::Image larger = paint({10, 10, 500, 290});

        // Drawn at that size by a loader that kept the picture all along.
        rig.session.images = loader();
        ASSERT_TRUE(rig.session.images->request(mediaPath(1)).isValid());
        const juce::Image kept = paint({10, 10, 500, 290});
        int differing = 0;
        for (int y = 0; y < kept.getHeight(); ++y)
            for (int x = 0; x < kept.getWidth(); ++x) differing += kept.getPixelAt(x, y) != larger.getPixelAt(x, y);
        EXPECT_EQ(differing, 0) << tint;
        rig.session.images.reset();
    }
}

TEST(PictureLoader, PicturesAskedAheadAreDecodedOnTheWorkersAndPaintAtOnce) {
    DiskRig rig;
    const juce::Colour colours[] = {juce::Colours::red, juce::Colours::green, juce::Colours::blue};
    ASSERT_NO_FATAL_FAILURE(rig.storeOnDisk({colours[0], colours[1], colours[2]}));
    const int calls = rig.store.total();

    // The next start: two asked ahead are decoded before any request.
    rig.make();
    rig.images->setAccount(rig.visuals, rig.ana);
    for (int i = 1; i <= 3; ++i) rig.images->assignName(mediaPath(i), "p" + juce::String(i) + "/cover");
    rig.images->prefetch(mediaPath(1));
    rig.images->prefetch(mediaPath(2));
    rig.images->prefetch(mediaPath(2));
    constexpr std::uint64_t one = 40 * 30 * 4;
    EXPECT_TRUE(look_tests::pumpUntil([&] { return rig.images->storedBytes() == 2 * one; }));
    look_tests::pump(20);
    EXPECT_EQ(rig.images->storedBytes(), 2 * one);
    for (int i = 1; i <= 3; ++i) {
        const juce::Image shown = rig.images->request(mediaPath(i));
        ASSERT_TRUE(shown.isValid()) << i;
        EXPECT_EQ(shown.getPixelAt(1, 1), colours[i - 1]) << i;
        EXPECT_EQ(rig.images->stateOf(mediaPath(i)), Images::loaded) << i;
    }
    // A picture held already, or one with no file, is not read again; the
    // latter is asked of the store when painted, as before.
    rig.images->prefetch(mediaPath(1));
    rig.images->assignName(mediaPath(4), "p4/cover");
    rig.images->prefetch(mediaPath(4));
    look_tests::pump(20);
    EXPECT_EQ(rig.images->storedBytes(), 3 * one);
    EXPECT_EQ(rig.store.total(), calls);
    rig.store.answer(mediaPath(4), picture(juce::Colours::white));
    EXPECT_FALSE(rig.images->request(mediaPath(4)).isValid());
    ASSERT_TRUE(rig.settled(mediaPath(4)));
    EXPECT_EQ(rig.store.callsOf(mediaPath(4)), 1);
}

// A picture a page paints later (a slide to come) is downloaded ahead only
// when nothing holds it: not when its file is kept (read from disk instead),
// once however often asked, and also when the disk read under way, or one
// done before, found no file; once held, nothing more.
TEST(PictureLoader, APictureFetchedAheadIsDownloadedOnlyWhenNeitherHeldNorOnDisk) {
    DiskRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.storeOnDisk({juce::Colours::red}));
    rig.make();  // the next start
    rig.images->setAccount(rig.visuals, rig.ana);
    for (int i = 1; i <= 3; ++i) rig.images->assignName(mediaPath(i), "p" + juce::String(i) + "/cover");
    rig.store.answer(mediaPath(2), picture(juce::Colours::green));
    rig.store.answer(mediaPath(3), picture(juce::Colours::blue));
    const int kept = rig.store.callsOf(mediaPath(1));
    rig.images->prefetch(mediaPath(3));
    look_tests::pump(200);  // its read found no file

    rig.images->fetchAhead(mediaPath(1));
    rig.images->prefetch(mediaPath(2));  // as the page's build asks
    rig.images->fetchAhead(mediaPath(2));
    rig.images->fetchAhead(mediaPath(2));
    rig.images->fetchAhead(mediaPath(3));
    ASSERT_TRUE(look_tests::pumpUntil([&] {
        for (int i = 1; i <= 3; ++i)
            if (!rig.images->held(mediaPath(i)).isValid()) return false;
        return true;
    }));
    rig.images->fetchAhead(mediaPath(3));
    look_tests::pump(100);
    const struct {
        int picture;
        juce::Colour colour;
        int calls;
    } cases[] = {{1, juce::Colours::red, kept}, {2, juce::Colours::green, 1}, {3, juce::Colours::blue, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(rig.store.callsOf(mediaPath(c.picture)), c.calls) << c.picture;
        const juce::Image shown = rig.images->request(mediaPath(c.picture));
        ASSERT_TRUE(shown.isValid()) << c.picture;
        EXPECT_EQ(shown.getPixelAt(1, 1), c.colour) << c.picture;
    }
    look_tests::pump(50);
    EXPECT_EQ(rig.store.callsOf(mediaPath(2)), 1) << "painted once it came: not asked again";
}

// A painter working ahead on a background thread gets a picture asked ahead
// from disk once it is decoded, whoever decodes it, and is never kept
// waiting for one nobody asked for.
TEST(PictureLoader, APictureAskedAheadIsHandedToABackgroundPainterOnceDecoded) {
    DiskRig rig;
    const juce::Colour colours[] = {juce::Colours::red, juce::Colours::green};
    ASSERT_NO_FATAL_FAILURE(rig.storeOnDisk({colours[0], colours[1]}));
    rig.make();
    rig.images->setAccount(rig.visuals, rig.ana);
    for (int i = 1; i <= 2; ++i) rig.images->assignName(mediaPath(i), "p" + juce::String(i) + "/cover");
    const auto awaiting = [&](int i) {
        return std::async(std::launch::async, [&rig, i] { return rig.images->awaitAhead(mediaPath(i), 5000); });
    };

    const std::uint32_t start = juce::Time::getMillisecondCounter();
    EXPECT_FALSE(awaiting(1).get().isValid());
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, 2000u);
    EXPECT_FALSE(rig.images->held(mediaPath(1)).isValid());

    // Decoded by a worker.
    rig.images->prefetch(mediaPath(1));
    const juce::Image first = awaiting(1).get();
    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(first.getPixelAt(1, 1), colours[0]);
    EXPECT_EQ(first.getPixelData(), rig.images->held(mediaPath(1)).getPixelData());

    // Painted before a worker took it (or while one decodes it): the
    // painter's decode is handed over.
    rig.images->prefetch(mediaPath(2));
    auto second = awaiting(2);
    const juce::Image shown = rig.images->request(mediaPath(2));
    const juce::Image handed = second.get();
    ASSERT_TRUE(handed.isValid());
    EXPECT_EQ(handed.getPixelData(), shown.getPixelData());
    EXPECT_EQ(rig.store.callsOf(mediaPath(2)), 1);
}

// A file read ahead of any loader (a sign-in's reading, before the shell
// exists) is what the next loader set to that account holds, as if it had
// read the file itself; one read for another account, or taken by nobody,
// does not stay.
TEST(PictureLoader, AFileReadAheadOfTheLoaderIsTheOneTheNextLoaderOfTheAccountHolds) {
    DiskRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.storeOnDisk({juce::Colours::red, juce::Colours::green}));
    const std::string folder = rig.images->accountFolder();
    EXPECT_EQ(ui::accountPictureFolder(rig.visuals, rig.ana.account), folder);
    EXPECT_EQ(ui::pictureFileIn(folder, "p1/cover"), rig.images->diskFileOf(mediaPath(1)));
    EXPECT_TRUE(ui::aLoaderServes(folder)) << "a loader set to the account holds its pictures";
    const int calls = rig.store.total();

    rig.images.reset();
    EXPECT_FALSE(ui::aLoaderServes(folder));
    const int taken = ui::pictureFilesTakenAhead();
    ui::readPictureFileAhead(folder, "p1/cover");
    rig.make();
    rig.images->setAccount(rig.visuals, rig.ana);
    for (int i = 1; i <= 2; ++i) rig.images->assignName(mediaPath(i), "p" + juce::String(i) + "/cover");
    const juce::Image shown = rig.images->request(mediaPath(1));
    ASSERT_TRUE(shown.isValid()) << "a request waits for the decode read ahead";
    EXPECT_EQ(shown.getPixelAt(1, 1), juce::Colours::red);
    EXPECT_EQ(ui::pictureFilesTakenAhead(), taken + 1);
    // Its file holds it: it may let go of its pixels; its record names the
    // path, so the store is not asked again.
    const auto* releasable = ui::ReleasablePicture::of(shown);
    ASSERT_NE(releasable, nullptr);
    EXPECT_TRUE(releasable->releasable());
    EXPECT_EQ(rig.images->stateOf(mediaPath(1)), Images::loaded);
    EXPECT_TRUE(rig.images->request(mediaPath(2)).isValid());
    EXPECT_EQ(rig.store.total(), calls);

    // Read into another account's folder: this loader takes nothing of it.
    rig.make();
    ui::readPictureFileAhead(ui::accountPictureFolder(rig.visuals, rig.bob.account), "p2/cover");
    rig.images->setAccount(rig.visuals, rig.ana);
    rig.images->assignName(mediaPath(2), "p2/cover");
    EXPECT_TRUE(rig.images->request(mediaPath(2)).isValid());
    EXPECT_EQ(ui::pictureFilesTakenAhead(), taken + 1);
    EXPECT_TRUE(ui::takePictureFilesAhead(ui::accountPictureFolder(rig.visuals, rig.bob.account)).empty());

    // Taken by no loader: it goes.
    ui::readPictureFileAhead(folder, "p2/cover");
    look_tests::pump(ui::unclaimedMs + 300);
    EXPECT_TRUE(ui::takePictureFilesAhead(folder).empty());
}

// Several files read ahead for one account are decoded side by side and
// each is what the next loader of the account holds, none read twice; as
// many as a home page draws are read, and asking into another account's
// folder lets go of them.
TEST(PictureLoader, TheFilesReadAheadOfTheLoaderAreEachTheOneTheNextLoaderHolds) {
    DiskRig rig;
    const juce::Colour colours[] = {juce::Colours::red, juce::Colours::green, juce::Colours::blue};
    ASSERT_NO_FATAL_FAILURE(rig.storeOnDisk({colours[0], colours[1], colours[2]}));
    const std::string folder = rig.images->accountFolder();
    const int calls = rig.store.total();
    rig.images.reset();

    const int asked = ui::pictureFilesAskedAhead(), taken = ui::pictureFilesTakenAhead();
    std::vector<std::shared_ptr<ui::PictureFileAhead>> readings;
    for (int i = 1; i <= 3; ++i) readings.push_back(ui::readPictureFileAhead(folder, "p" + juce::String(i) + "/cover"));
    EXPECT_EQ(ui::readPictureFileAhead(folder, "p2/cover"), readings[1]) << "the reading under way";
    EXPECT_EQ(ui::pictureFilesAskedAhead(), asked + 3);
    for (const auto& reading : readings) {
        ASSERT_NE(reading, nullptr);
        EXPECT_TRUE(reading->peek(5000).isValid()) << "decoded before any loader exists";
    }
    rig.make();
    rig.images->setAccount(rig.visuals, rig.ana);
    for (int i = 1; i <= 3; ++i) rig.images->assignName(mediaPath(i), "p" + juce::String(i) + "/cover");
    for (int i = 1; i <= 3; ++i) {
        const juce::Image shown = rig.images->request(mediaPath(i));
        ASSERT_TRUE(shown.isValid()) << i;
        EXPECT_EQ(shown.getPixelAt(1, 1), colours[i - 1]) << i;
    }
    EXPECT_EQ(ui::pictureFilesTakenAhead(), taken + 3);
    EXPECT_EQ(rig.store.total(), calls);

    // Bounded; then another account's folder: this one's go.
    rig.images.reset();
    for (std::size_t i = 0; i < ui::filesAheadAtMost; ++i)
        EXPECT_NE(ui::readPictureFileAhead(folder, "q" + juce::String(static_cast<int>(i)) + "/cover"), nullptr) << i;
    EXPECT_EQ(ui::readPictureFileAhead(folder, "p1/cover"), nullptr) << "past the bound";
    EXPECT_NE(ui::readPictureFileAhead(ui::accountPictureFolder(rig.visuals, rig.bob.account), "p1/cover"), nullptr);
    EXPECT_TRUE(ui::takePictureFilesAhead(folder).empty());
}

TEST(PictureLoader, AJpegFromTheStoreIsKeptAsAPngAndPaintsFromDiskNextStart) {
    DiskRig rig;
    juce::Image image(juce::Image::RGB, 40, 30, true);
    image.clear(image.getBounds(), juce::Colours::white);
    juce::MemoryOutputStream encoded;
    ASSERT_TRUE(juce::JPEGImageFormat().writeImageToStream(image, encoded));
    rig.store.answer(mediaPath(1), {200, true, std::string(static_cast<const char*>(encoded.getData()), encoded.getDataSize())});
    rig.images->assignName(mediaPath(1), "a/cover");
    rig.images->request(mediaPath(1));
    ASSERT_TRUE(rig.settled(mediaPath(1)));
    const std::string file = rig.images->diskFileOf(mediaPath(1));
    ASSERT_TRUE(look_tests::pumpUntil([&] { return platform::fileExists(Images::sourceFileOf(file)); }));
    const auto bytes = platform::readFile(file, Images::diskFileLimit);
    ASSERT_TRUE(bytes);
    ASSERT_GE(bytes.value().size(), 8u);
    EXPECT_EQ(std::string(bytes.value().begin(), bytes.value().begin() + 4), "\x89PNG");

    rig.make();
    rig.images->setAccount(rig.visuals, rig.ana);
    rig.images->assignName(mediaPath(1), "a/cover");
    EXPECT_TRUE(rig.images->request(mediaPath(1)).isValid());
    look_tests::pump(50);
    EXPECT_EQ(rig.store.callsOf(mediaPath(1)), 1);
}

TEST(PictureLoader, DiskFilesThatAreTooLargeOrBrokenAreLeftAlone) {
    DiskRig rig;
    rig.store.hold();  // nothing comes from the store during the test
    rig.images->assignName(mediaPath(1), "a/cover");
    rig.images->assignName(mediaPath(2), "b/cover");
    rig.images->assignName(mediaPath(3), "c/cover");
    const std::string big = rig.images->diskFileOf(mediaPath(1));
    const std::string broken = rig.images->diskFileOf(mediaPath(2));
    const std::string jpeg = rig.images->diskFileOf(mediaPath(3));
    ts::writeHostFile(rig.machine.host(big), pngOf(16, 16, juce::Colours::red) + std::string(Images::diskFileLimit, '\0'));
    ts::writeHostFile(rig.machine.host(broken), pngOf(64, 64, juce::Colours::red).substr(0, 100));
    juce::Image image(juce::Image::RGB, 16, 16, true);
    juce::MemoryOutputStream encoded;
    juce::JPEGImageFormat().writeImageToStream(image, encoded);
    ts::writeHostFile(rig.machine.host(jpeg), std::string(static_cast<const char*>(encoded.getData()), encoded.getDataSize()));
    for (int i = 1; i <= 3; ++i) EXPECT_FALSE(rig.images->request(mediaPath(i)).isValid()) << i;
    rig.store.release();
}

TEST(PictureLoader, NamesNeverLeaveTheAccountsFolder) {
    DiskRig rig;
    rig.images->assignName(mediaPath(1), "..\\..\\..\\Windows\\evil");
    const std::string file = rig.images->diskFileOf(mediaPath(1));
    EXPECT_EQ(platform::parentPath(file), rig.images->accountFolder());
    EXPECT_EQ(platform::lastPart(file).find(".."), std::string::npos);
}

TEST(PictureLoader, AnotherAccountEmptiesTheOtherFoldersWithoutFollowingLinks) {
    DiskRig rig;
    const std::string anaFolder = rig.images->accountFolder();
    ASSERT_EQ(platform::writeFileReplacing(anaFolder + "\\old.png", "x"), 0u);
    // Planted beside it: a link and a junction to a folder outside, and a file.
    const std::string outside = "C:\\ProgramData\\Elsewhere";
    ASSERT_EQ(platform::createFolders(outside), 0u);
    ASSERT_EQ(platform::writeFileReplacing(outside + "\\keep.txt", "keep"), 0u);
    ASSERT_EQ(platform::createSymbolicLink(rig.visuals + "\\planted-link", outside), 0u);
    ASSERT_EQ(platform::createMountPoint(rig.visuals + "\\planted-junction", outside), 0u);
    ASSERT_EQ(platform::writeFileReplacing(rig.visuals + "\\note.txt", "a file stays"), 0u);

    rig.images->setAccount(rig.visuals, rig.bob);
    const std::string bobFolder = rig.images->accountFolder();
    EXPECT_NE(bobFolder, anaFolder);
    EXPECT_TRUE(platform::folderExists(bobFolder));
    EXPECT_EQ(platform::entryKind(anaFolder), platform::EntryKind::missing);
    EXPECT_EQ(platform::entryKind(rig.visuals + "\\planted-link"), platform::EntryKind::missing);
    EXPECT_EQ(platform::entryKind(rig.visuals + "\\planted-junction"), platform::EntryKind::missing);
    EXPECT_TRUE(platform::fileExists(rig.visuals + "\\note.txt"));
    EXPECT_TRUE(platform::fileExists(outside + "\\keep.txt"));
    EXPECT_EQ(rig.images->storedBytes(), 0u);

    // Ana again: a new, empty folder.
    rig.images->setAccount(rig.visuals, rig.ana);
    EXPECT_EQ(rig.images->accountFolder(), anaFolder);
    const auto entries = platform::listFolder(anaFolder);
    ASSERT_TRUE(entries);
    EXPECT_TRUE(entries.value().empty());
    EXPECT_EQ(platform::entryKind(bobFolder), platform::EntryKind::missing);
}

TEST(PictureLoader, APlantedLinkInPlaceOfTheAccountsFolderIsReplaced) {
    DiskRig rig;
    const std::string anaFolder = rig.images->accountFolder();
    rig.images->setAccount(rig.visuals, rig.bob);
    const std::string outside = "C:\\ProgramData\\Elsewhere";
    ASSERT_EQ(platform::createFolders(outside), 0u);
    ASSERT_EQ(platform::createSymbolicLink(anaFolder, outside), 0u);
    rig.images->setAccount(rig.visuals, rig.ana);
    EXPECT_TRUE(platform::folderExists(anaFolder));
    EXPECT_EQ(platform::entryKind(anaFolder), platform::EntryKind::folder);
    EXPECT_TRUE(platform::folderExists(outside));
}

}  // namespace
}  // namespace cards_testing
