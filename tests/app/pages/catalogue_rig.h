#pragma once
// The catalogue pages' test rig: the card rig's actions and session, with
// page switches recorded; the store double's sample catalogue as the
// checked records the agent hands the application; and a picture loader
// that reads the pictures the build drew for the store double.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "app/core/user_files.h"
#include "app/pages/pictures/catalogue_images.h"
#include "app/pages/catalogue/layout_blocks.h"
#include "common/catalogue/catalogue_product.h"
#include "support/temp_machine.h"
#include "tests/app/pages/cards_rig.h"

namespace catalogue_testing {

using namespace torva::nexory;
using cards_testing::copyOf;
using cards_testing::InLanguage;
using cards_testing::product;
using cards_testing::record;
using cards_testing::utf8;

constexpr const char* storeOrigin = "https://store.nexory.localtest";

struct Rig : cards_testing::Rig {
    std::vector<std::pair<ui::Page, juce::String>> shown;
    juce::StringArray searches;
    std::vector<std::pair<juce::String, juce::StringArray>> formatInstalls, formatSaves;

    Rig() {
        ui::installPageBlocks();
        actions.show = [this](ui::Page page, const juce::String& argument) { shown.emplace_back(page, argument); };
        actions.installWithFormats = [this](const juce::String& id, const juce::StringArray& formats) {
            formatInstalls.emplace_back(id, formats);
        };
        actions.setProductFormats = [this](const juce::String& id, const juce::StringArray& formats) {
            formatSaves.emplace_back(id, formats);
        };
    }
    std::function<void(const juce::String&)> searchHook() {
        return [this](const juce::String& text) { searches.add(text); };
    }
    bool showed(ui::Page page, const juce::String& argument) const {
        return !shown.empty() && shown.back() == std::make_pair(page, argument);
    }
};

// The sample catalogue's products, each through the agent's record check.
inline std::vector<ui::ProductState> sampleProducts() {
    const auto file = testing_support::sourceDir() / "tests" / "servers" / "store" / "catalogue" / "sample-catalogue.json";
    const juce::var document = juce::JSON::parse(juce::File(file.string()));
    std::vector<ui::ProductState> products;
    if (const auto* list = document["products"].getArray())
        for (const auto& element : *list) {
            juce::String issue;
            const juce::var checked = parseCatalogProduct(element, storeOrigin, issue);
            const juce::String id = checked["productId"].toString();
            const juce::String name = element["name"].toString();
            products.push_back({name.isNotEmpty() ? name : id, id, checked, static_cast<bool>(checked["inLibrary"])});
        }
    return products;
}

// Answers the loader from the pictures drawn at build time for the store.
inline ui::CatalogueImages::Fetch pictureFiles() {
    return [](const std::string& url, const std::atomic<bool>&) {
        const std::string name = url.substr(url.find_last_of('/') + 1);
        const auto file = testing_support::buildDir() / "generated" / "catalogue-media" / (name + ".png");
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return ui::CatalogueImages::Fetched{404, true, ""};
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return ui::CatalogueImages::Fetched{200, true, bytes};
    };
}

// A loader of those files on the test's `clock` (its pictures' reads and
// rests), its heap left as it is, signed in to Ana's account with its
// visuals folder in the user's files: the pictures it keeps on disk can let
// go of their pixels. `came` is told of each picture that arrives.
inline std::shared_ptr<ui::CatalogueImages> picturesOnClock(ui::Session& session, std::uint32_t& clock,
                                                            std::function<void()> came = [] {}) {
    auto images = std::make_shared<ui::CatalogueImages>(std::move(came), [] {}, 100663296, pictureFiles(),
                                                        [&clock] { return clock; });
    images->compactHeap = [] {};
    images->reset(session.origin);
    session.account = "ana@example.test";
    images->setAccount(userFile("visuals"), session);
    return images;
}

// The session's pictures loaded from those files, every cover and logo
// asked for and arrived (or refused) before it returns.
inline std::shared_ptr<ui::CatalogueImages> loadPictures(ui::Session& session) {
    auto images = std::make_shared<ui::CatalogueImages>([] {}, [] {}, 100663296, pictureFiles(),
                                                        ui::PictureStore::Clock{});
    images->reset(session.origin);
    session.images = images;
    juce::StringArray paths;
    for (const auto& p : session.products)
        for (const juce::var& object : {p.product, p.product["creator"]})
            for (const char* member : {"coverPath", "logoPath"})
                if (const juce::String path = object[member].toString(); path.isNotEmpty())
                    paths.addIfNotAlreadyThere(path);
    for (const auto& path : paths)
        images->request(path);
    look_tests::pumpUntil([&] {
        for (const auto& path : paths)
            if (images->stateOf(path) == ui::CatalogueImages::queued)
                return false;
        return true;
    });
    look_tests::pump(10);
    return images;
}

}  // namespace catalogue_testing
