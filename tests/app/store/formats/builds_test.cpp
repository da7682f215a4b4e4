#include "app/store/formats/builds.h"

#include <gtest/gtest.h>

#include "tests/app/store/store_test_support.h"

namespace {

using namespace torva::nexory;
using namespace store_testing;

const juce::String downloadOrigin = "https://download.nexory.localtest";

juce::var changed(const juce::var& base, const juce::var& changes) {
    juce::var copy = base.clone();
    if (auto* members = changes.getDynamicObject())
        for (const auto& member : members->getProperties()) copy.getDynamicObject()->setProperty(member.name, member.value);
    return copy;
}

TEST(ValidateBuild, EveryCaseOfTheFixture) {
    const juce::var document = fixture("builds.json");
    for (const auto& entry : *document["cases"].getArray()) {
        SCOPED_TRACE(entry["name"].toString().toStdString());
        juce::var descriptor = changed(document["base"], entry["set"]);
        juce::Array<juce::var> artifacts;
        for (const auto& artifact : *entry["artifacts"].getArray()) artifacts.add(changed(document["artifact"], artifact));
        descriptor.getDynamicObject()->setProperty("artifacts", artifacts);

        juce::String error;
        const juce::var checked = catalogue::validateBuild(descriptor, "dune-delay", downloadOrigin, &error);
        EXPECT_EQ(error, text(entry, "error"));
        if (entry["kept"].isVoid()) {
            EXPECT_TRUE(checked.isVoid());
            continue;
        }
        ASSERT_TRUE(checked.isObject());
        EXPECT_EQ(ui::buildFormats(checked), strings(entry["kept"]));
        EXPECT_EQ(checked["buildId"].toString(), descriptor["buildId"].toString());
        // Only the members the checks know come through.
        for (const auto& artifact : *checked["artifacts"].getArray())
            for (const auto& member : artifact.getDynamicObject()->getProperties())
                EXPECT_TRUE(juce::StringArray({"format", "sha256", "size", "path", "url"}).contains(member.name.toString()));
    }
}

TEST(ValidateBuild, DescriptorOfAnotherProductOrNoObject) {
    const juce::var descriptor = json(R"({"schemaVersion": 1, "productId": "p", "buildId": "b", "version": "1", "artifacts": []})");
    EXPECT_TRUE(catalogue::validateBuild(descriptor, "q", downloadOrigin).isVoid());
    EXPECT_TRUE(catalogue::validateBuild(juce::var("text"), "p", downloadOrigin).isVoid());
    EXPECT_TRUE(catalogue::validateBuild(juce::var(), "p", downloadOrigin).isVoid());
}

TEST(Builds, DownloadPathLimits) {
    const juce::String prefix = "/api/nexory/download/";
    EXPECT_FALSE(catalogue::isDownloadPath(prefix + juce::String::repeatedString("a", 39)));
    EXPECT_TRUE(catalogue::isDownloadPath(prefix + juce::String::repeatedString("a", 40)));
    EXPECT_TRUE(catalogue::isDownloadPath(prefix + juce::String::repeatedString("-_", 512)));
    EXPECT_FALSE(catalogue::isDownloadPath(prefix + juce::String::repeatedString("a", 1025)));
    EXPECT_FALSE(catalogue::isDownloadPath(prefix + juce::String::repeatedString("a", 40) + "#x"));
    EXPECT_FALSE(catalogue::isDownloadPath("/api/nexory/Download/" + juce::String::repeatedString("a", 40)));
}

TEST(Builds, FormatListsAndSiteAddress) {
    EXPECT_EQ(ui::buildFormats(json(R"({"artifacts": [{"format": "clap"}, {"format": "lv2"}, {"format": 3},
                                                       {"format": "vst3"}, {"format": "clap"}]})")),
              juce::StringArray({"clap", "vst3"}));
    EXPECT_TRUE(ui::buildFormats(json(R"({"artifacts": {}})")).isEmpty());
    EXPECT_EQ(ui::allFormats(false), juce::StringArray({"au", "vst3", "aax", "clap", "vst2"}));
    EXPECT_EQ(ui::allFormats(true), juce::StringArray({"vst3", "aax", "clap", "vst2"}));
    EXPECT_FALSE(ui::isAllowedFormat("au", true));
    EXPECT_TRUE(ui::isAllowedFormat("au", false));
    EXPECT_FALSE(ui::isAllowedFormat("VST3", false));
    EXPECT_EQ(ui::withFormat("The {format} file is missing.", "vst2"), "The VST2 file is missing.");
    EXPECT_EQ(ui::storeSiteAddress(""), "");
    EXPECT_EQ(ui::storeSiteAddress("https://store.example"), "https://store.example/nexory");
}

TEST(Builds, CatalogueVersionOfAProduct) {
    ui::Session session;
    session.products = {productOf("a", json(R"({"installation": {"productId": "other", "version": "9"}})")),
                        productOf("b", json(R"({"installation": {"productId": "b", "version": "2.0"}})")),
                        productOf("c", json(R"({"installation": {"productId": "b", "version": "3.0"}})"))};
    EXPECT_EQ(ui::catalogueVersionOf(session, "b"), "2.0");
    EXPECT_EQ(ui::catalogueVersionOf(session, "a"), "");
}

}  // namespace
