// The catalogue picture loader against the store double over HTTPS: the
// sample catalogue's pictures (PNG and JPEG), the headers of the
// requests, the account's disk files, and every fault the store can answer.
#include <gtest/gtest.h>

#include "app/core/user_files.h"
#include "app/pages/pictures/catalogue_images.h"
#include "platform/files/files.h"
#include "support/store_double.h"
#include "support/temp_machine.h"
#include "tests/app/pages/cards_rig.h"

namespace cards_testing {
namespace {

namespace ts = testing_support;
using Images = ui::CatalogueImages;

const juce::String media = "/api/nexory/catalog-media/";
const juce::String zeros = juce::String::repeatedString("0", 40);

class PictureDownload : public ts::MachineTest {
protected:
    PictureDownload() {
        look_tests::startGui();
        images = std::make_unique<Images>([this] { ++ready; }, [this] { ++refused; }, 100663296);
        images->reset(juce::String(store.origin()));
        session.account = "ana@example.test";
        images->setAccount(userFile("visuals"), session);
    }
    ~PictureDownload() override {
        images.reset();
        look_tests::pump(5);
    }
    // Requests every path, then waits until none is queued any more.
    void load(const juce::StringArray& paths, int ms) {
        for (const auto& path : paths) images->request(path);
        ASSERT_TRUE(look_tests::pumpUntil(
            [&] {
                for (const auto& path : paths)
                    if (images->stateOf(path) == Images::queued) return false;
                return true;
            },
            ms));
        look_tests::pump(10);
    }
    juce::Image shown(const juce::String& path) { return images->request(path); }

    ts::StoreDouble store;
    ui::Session session;
    std::unique_ptr<Images> images;
    int ready = 0, refused = 0;
};

TEST_F(PictureDownload, TheSampleCataloguesPicturesAllCome) {
    ASSERT_TRUE(std::filesystem::is_directory(ts::catalogueMediaFolder())) << "the build draws them";
    const juce::var sample = juce::JSON::parse(
        juce::File((ts::sourceDir() / "tests" / "servers" / "store" / "catalogue" / "sample-catalogue.json").string()));
    juce::StringArray paths;
    for (const auto& product : *sample["products"].getArray()) {
        for (const char* member : {"coverPath", "logoPath"})
            if (const juce::String path = product[member].toString(); path.isNotEmpty()) {
                images->assignName(path, product["productId"].toString() + (juce::String(member) == "coverPath" ? "/cover" : "/logo"));
                paths.add(path);
            }
        if (const juce::String path = product["creator"]["coverPath"].toString(); path.isNotEmpty()) {
            images->assignName(path, product["creator"]["creatorId"].toString() + "/creator-cover");
            paths.addIfNotAlreadyThere(path);
        }
    }
    ASSERT_EQ(paths.size(), 11);
    load(paths, 20000);
    // The last file is written and its repaint asked for after its state.
    ASSERT_TRUE(look_tests::pumpUntil([&] { return ready == 11; }));

    const struct {
        const char* prefix;
        int width, height;  // 0: refused
    } expected[] = {
        {"aurelia-verb-cover-", 1280, 720}, {"aurelia-verb-logo-", 512, 512}, {"brisk-comp-cover-", 800, 800},
        {"cedar-eq-cover-", 600, 800},      {"dune-delay-cover-", 1600, 860}, {"studio-lune-cover-", 1600, 900},
    };
    for (const auto& e : expected) {
        juce::String path;
        for (const auto& p : paths)
            if (p.startsWith(media + e.prefix)) path = p;
        ASSERT_TRUE(path.isNotEmpty()) << e.prefix;
        const juce::Image picture = shown(path);
        EXPECT_EQ(picture.isValid() ? picture.getWidth() : 0, e.width) << e.prefix;
        EXPECT_EQ(picture.isValid() ? picture.getHeight() : 0, e.height) << e.prefix;
        // What came is on disk as a PNG of this account, whatever it came as.
        const std::string file = images->diskFileOf(path);
        EXPECT_EQ(platform::fileExists(file), e.width > 0) << e.prefix;
    }
    EXPECT_EQ(refused, 0);

    const auto requests = store.requests();
    int asked = 0;
    for (const auto& r : requests) {
        if (r.path.rfind(media.toStdString(), 0) != 0) continue;
        ++asked;
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.header("Accept").value_or(""), "image/png, image/jpeg") << r.path;
        EXPECT_EQ(r.header("Cache-Control").value_or(""), "no-store") << r.path;
        EXPECT_FALSE(r.header("Authorization").has_value());
    }
    EXPECT_EQ(asked, 11);
}

TEST_F(PictureDownload, WhatTheStoreGetsWrongGivesNoPictureAndOneRefusal) {
    const juce::String redirected = media + "moved-" + zeros;
    store.queue(redirected.toStdString(),
                "[{\"status\": 302, \"headers\": {\"Location\": \"" + (media + "aurelia-verb-logo-06e2db68a3c7c81321acb3f9441b223b7852b6df").toStdString() + "\"}, \"body\": \"\"}]");
    const struct {
        juce::String id;
        bool taken;
    } cases[] = {
        // A JPEG under the wrong type is still a JPEG: the bytes decide.
        {"fault-busy-" + zeros, false},      {"fault-truncated-" + zeros, false}, {"fault-jpeg-" + zeros, true},
        {"fault-exact-" + zeros, true},      {"fault-oversized-" + zeros, false}, {"limit-too-wide-" + zeros, false},
        {"limit-largest-" + zeros, true},    {"missing-one-" + zeros, false},     {"missing-two-" + zeros, false},
        {"moved-" + zeros, false},           {"fault-slow-" + zeros, false},
    };
    juce::StringArray paths;
    for (const auto& c : cases) paths.add(media + c.id);
    const auto started = juce::Time::getMillisecondCounter();
    load(paths, 30000);
    for (const auto& c : cases) {
        EXPECT_EQ(images->stateOf(media + c.id), c.taken ? Images::loaded : Images::failed) << c.id;
        EXPECT_EQ(shown(media + c.id).isValid(), c.taken) << c.id;
    }
    // The largest picture taken is held at 1600 on its longer side.
    EXPECT_EQ(shown(media + "limit-largest-" + zeros).getWidth(), 1600);
    EXPECT_EQ(shown(media + "limit-largest-" + zeros).getHeight(), 800);
    // Two 404s, one refusal; the slow body was given up after 4 s of reading.
    EXPECT_EQ(refused, 1);
    EXPECT_LT(juce::Time::getMillisecondCounter() - started, 20000u);
    // Unnamed paths never reach the disk.
    const auto entries = platform::listFolder(images->accountFolder());
    ASSERT_TRUE(entries);
    EXPECT_TRUE(entries.value().empty());
}

// A cover kept on disk for the very path asked paints at once, and the store
// is still asked for it once a session, after the sign-in painted: a new
// picture served under the same path replaces the one kept, the same one
// changes nothing.
TEST_F(PictureDownload, APictureKeptOnDiskPaintsAtOnceAndIsCheckedOnceASession) {
    const juce::var sample = juce::JSON::parse(
        juce::File((ts::sourceDir() / "tests" / "servers" / "store" / "catalogue" / "sample-catalogue.json").string()));
    const juce::String path = (*sample["products"].getArray())[0]["coverPath"].toString();
    ASSERT_TRUE(path.startsWith(media)) << path;
    const auto asked = [&] {
        int n = 0;
        for (const auto& r : store.requests()) n += r.path == path.toStdString() ? 1 : 0;
        return n;
    };
    const auto contents = [](const std::string& file) {
        const auto bytes = platform::readFile(file, Images::diskFileLimit);
        return bytes ? std::string(bytes.value().begin(), bytes.value().end()) : std::string();
    };
    images->assignName(path, "aurelia-verb/cover");
    load({path}, 10000);
    const std::string file = images->diskFileOf(path);
    ASSERT_TRUE(look_tests::pumpUntil([&] { return platform::fileExists(Images::sourceFileOf(file)); }));
    const std::string first = contents(file);
    ASSERT_FALSE(first.empty());
    // Its repaint asked through the message loop, before the count starts again.
    ASSERT_TRUE(look_tests::pumpUntil([&] { return ready == 1; }));

    const std::string newer = pngOf(64, 36, juce::Colours::red);
    const struct {
        const char* name;
        bool replaced;
    } cases[] = {{"the store serves the picture kept", false}, {"the store serves a new picture", true}};
    for (const auto& c : cases) {
        // The next session: a new loader over the same account folder.
        images.reset();
        ready = 0;
        images = std::make_unique<Images>([this] { ++ready; }, [this] { ++refused; }, 100663296);
        images->checkAfter = std::chrono::milliseconds(400);
        images->reset(juce::String(store.origin()));
        images->setAccount(userFile("visuals"), session);
        images->assignName(path, "aurelia-verb/cover");
        if (c.replaced) {
            store.queue(path.toStdString(),
                        "[{\"status\": 200, \"headers\": {\"Content-Type\": \"image/png\"}, \"body_hex\": \"" +
                            juce::String::toHexString(newer.data(), static_cast<int>(newer.size()), 0).toStdString() +
                            "\"}]");
        }
        const int before = asked();
        // Painted from disk at once, the store not asked while the sign-in paints.
        const juce::Image painted = shown(path);
        ASSERT_TRUE(painted.isValid()) << c.name;
        EXPECT_EQ(images->stateOf(path), Images::loaded) << c.name;
        look_tests::pump(150);
        EXPECT_EQ(asked(), before) << c.name;
        // Then asked once.
        ASSERT_TRUE(look_tests::pumpUntil([&] { return asked() == before + 1; }, 5000)) << c.name;
        if (c.replaced) {
            ASSERT_TRUE(look_tests::pumpUntil([&] { return ready == 1 && contents(file) == newer; }, 5000)) << c.name;
            EXPECT_EQ(shown(path).getWidth(), 64) << c.name;
            EXPECT_EQ(shown(path).getPixelAt(3, 3), juce::Colours::red) << c.name;
        } else {
            look_tests::pump(200);
            EXPECT_EQ(ready, 0) << c.name;
            EXPECT_EQ(contents(file), first) << c.name;
            EXPECT_EQ(shown(path).getWidth(), painted.getWidth()) << c.name;
        }
        // Once a session: a new reading of the catalogue asks nothing more.
        images->reset(juce::String(store.origin()));
        images->assignName(path, "aurelia-verb/cover");
        EXPECT_TRUE(shown(path).isValid()) << c.name;
        look_tests::pump(700);
        EXPECT_EQ(asked(), before + 1) << c.name;
    }
    EXPECT_EQ(refused, 0);
}

}  // namespace
}  // namespace cards_testing
