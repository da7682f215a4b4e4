/*
 * Checks how a build descriptor from the catalogue becomes a catalogue::Build record. The strict
 * way runs validateBuild and checkBuild on the same descriptor, one giving cleaned JSON and the
 * other the record, and both must agree. The lenient way, readBuild, takes a descriptor as it
 * stands and replaces unusable values with empty ones. The last tests cover the helpers around it:
 * download paths, format lists and the version a product has in the catalogue.
 */
#include "app/store/formats/builds.h"

#include <gtest/gtest.h>

#include "tests/app/store/store_test_support.h"

namespace {

using namespace torva::nexory;
using namespace store_testing;

const juce::String downloadOrigin = "https://download.nexory.localtest";

// Gives a copy of base with the members of changes set on top. It works one level deep, so a
// nested object is replaced whole, and a member can be replaced or added but not removed.
juce::var changed(const juce::var& base, const juce::var& changes) {
    // A var shares its object when copied. Without the clone, one case's changes would stay in the
    // fixture's base and leak into the cases after it.
    juce::var copy = base.clone();
    // Changes that are not an object, such as a member the fixture leaves out, give a plain copy.
    if (auto* members = changes.getDynamicObject())
        for (const auto& member : members->getProperties()) copy.getDynamicObject()->setProperty(member.name, member.value);
    return copy;
}

// The fixture holds one good descriptor, one good artifact and a list of cases that state just
// their differences from these two.
TEST(ValidateBuild, EveryCaseOfTheFixture) {
    const juce::var document = fixture("builds.json");
    for (const auto& entry : *document["cases"].getArray()) {
        SCOPED_TRACE(entry["name"].toString().toStdString());
        juce::var descriptor = changed(document["base"], entry["set"]);
        juce::Array<juce::var> artifacts;
        for (const auto& artifact : *entry["artifacts"].getArray()) artifacts.add(changed(document["artifact"], artifact));
        // Set last, so the case's own list replaces artifacts that came from the base or from
        // "set".
        descriptor.getDynamicObject()->setProperty("artifacts", artifacts);

        juce::String error;
        const juce::var checked = catalogue::validateBuild(descriptor, "dune-delay", downloadOrigin, &error);
        // Compared before the branch below, so the error is checked for accepted descriptors as
        // well as refused ones.
        EXPECT_EQ(error, text(entry, "error"));
        const auto build = catalogue::checkBuild(descriptor, "dune-delay", downloadOrigin);
        // A case without "kept" expects a refusal, and then both functions must give nothing.
        if (entry["kept"].isVoid()) {
            EXPECT_TRUE(checked.isVoid());
            EXPECT_FALSE(build.has_value());
            continue;
        }
        ASSERT_TRUE(checked.isObject());
        EXPECT_EQ(ui::buildFormats(checked), strings(entry["kept"]));
        // The record holds what passed, member for member.
        ASSERT_TRUE(build.has_value());
        EXPECT_EQ(build->productId, "dune-delay");
        EXPECT_EQ(build->buildId, checked["buildId"].toString());
        EXPECT_EQ(build->version, checked["version"].toString());
        EXPECT_EQ(build->formats, strings(entry["kept"]));
        // The loop indexes both lists together, so their lengths have to match before it starts.
        ASSERT_EQ(build->artifacts.size(), static_cast<std::size_t>(checked["artifacts"].size()));
        for (std::size_t i = 0; i < build->artifacts.size(); ++i) {
            const juce::var& artifact = checked["artifacts"][static_cast<int>(i)];
            const catalogue::Artifact& read = build->artifacts[i];
            EXPECT_EQ(read.format, artifact["format"].toString());
            EXPECT_EQ(read.sha256, artifact["sha256"].toString());
            EXPECT_EQ(read.size, static_cast<juce::int64>(artifact["size"]));
            EXPECT_EQ(read.path, artifact["path"].toString());
            EXPECT_EQ(read.url, artifact["url"].toString());
        }
        // Compared with the descriptor that went in, as the checks above would still pass if both
        // results had changed the id in the same way.
        EXPECT_EQ(checked["buildId"].toString(), descriptor["buildId"].toString());
        // Only the members the checks know come through.
        for (const auto& artifact : *checked["artifacts"].getArray())
            for (const auto& member : artifact.getDynamicObject()->getProperties())
                EXPECT_TRUE(juce::StringArray({"format", "sha256", "size", "path", "url"}).contains(member.name.toString()));
    }
}

TEST(ValidateBuild, DescriptorOfAnotherProductOrNoObject) {
    const juce::var descriptor = json(R"({"schemaVersion": 1, "productId": "p", "buildId": "b", "version": "1", "artifacts": []})");
    // The descriptor names product "p" but is checked for "q". A value that is no object is
    // refused in the same way, and the error argument can be left out.
    EXPECT_TRUE(catalogue::validateBuild(descriptor, "q", downloadOrigin).isVoid());
    EXPECT_TRUE(catalogue::validateBuild(juce::var("text"), "p", downloadOrigin).isVoid());
    EXPECT_TRUE(catalogue::validateBuild(juce::var(), "p", downloadOrigin).isVoid());
}

// A descriptor read without its check (the install state takes the
// catalogue's as it is): a member that is not text reads as empty, every
// artifact stays, only known formats are listed.
TEST(Builds, ADescriptorReadAsItStands) {
    const auto build = catalogue::readBuild(json(R"({"productId": 5, "version": "1.2", "artifacts": [
        {"format": "clap", "size": 12, "sha256": 3}, {"format": "lv2"}, {"format": "clap"}]})"));
    ASSERT_TRUE(build.has_value());
    EXPECT_EQ(build->productId, "");
    EXPECT_EQ(build->version, "1.2");
    // The lv2 artifact and the second clap one both stay in this list. In formats below, lv2 is
    // missing and clap stands once.
    ASSERT_EQ(build->artifacts.size(), 3u);
    EXPECT_EQ(build->artifacts[0].size, 12);
    EXPECT_EQ(build->artifacts[0].sha256, "");
    EXPECT_EQ(build->artifacts[1].format, "lv2");
    EXPECT_EQ(build->formats, juce::StringArray({"clap"}));
    // Artifacts of the wrong type leave an empty list but still give a record; a descriptor that
    // is no object gives none.
    EXPECT_TRUE(catalogue::readBuild(json(R"({"artifacts": {}})"))->artifacts.empty());
    EXPECT_FALSE(catalogue::readBuild(juce::var("text")).has_value());
    EXPECT_FALSE(catalogue::readBuild(juce::var()).has_value());
}

// Unchecked, a size is read without the framework's plain cast of a double,
// which is undefined past 64 bits ("size": 1e300 gave -2^63 here).
TEST(Builds, ASizeReadAsItStandsIsAWholeNumberOrNothing) {
    const struct {
        // JSON text put into the descriptor unchanged, which is how the quoted "12" arrives as a
        // text and not as a number.
        const char* size;
        // 9223372036854775807.0 has no exact double and rounds up to 2^63, one past the largest
        // 64-bit value, so it reads as 0. The lowest value, -2^63, is exact and stays; it is
        // written as a subtraction because its digits alone do not fit a signed literal. 2.75
        // loses its fraction, and 8589934592 is 2^33, which needs more than 32 bits.
        juce::int64 read;
    } cases[] = {
        {"1e300", 0},
        {"-1e300", 0},
        {"9223372036854775807.0", 0},
        {"9.2e18", 9200000000000000000LL},
        {"-9223372036854775808.0", -9223372036854775807LL - 1},
        {"2.75", 2},
        {"4096", 4096},
        {"8589934592", 8589934592LL},
        {"\"12\"", 0},
        {"true", 0},
        {"null", 0},
    };
    for (const auto& c : cases) {
        const auto build = catalogue::readBuild(json("{\"artifacts\": [{\"format\": \"vst3\", \"size\": " +
                                                     std::string(c.size) + "}]}"));
        ASSERT_TRUE(build.has_value()) << c.size;
        ASSERT_EQ(build->artifacts.size(), 1u) << c.size;
        EXPECT_EQ(build->artifacts[0].size, c.read) << c.size;
    }
}

// The part after the prefix may have 40 to 1024 characters: "-_" repeated 512 times is exactly
// 1024. With "#x" added the length is 42 and still in range, so it is the character that is
// refused.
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
    // Formats keep the order in which they first appear, so clap stands before vst3 here. The
    // unknown lv2, the number and the second clap are passed over.
    EXPECT_EQ(ui::buildFormats(json(R"({"artifacts": [{"format": "clap"}, {"format": "lv2"}, {"format": 3},
                                                       {"format": "vst3"}, {"format": "clap"}]})")),
              juce::StringArray({"clap", "vst3"}));
    EXPECT_TRUE(ui::buildFormats(json(R"({"artifacts": {}})")).isEmpty());
    // This fixed order is the table order that other lists of formats follow. On Windows au is
    // left out and the rest keep their places.
    EXPECT_EQ(ui::allFormats(false), juce::StringArray({"au", "vst3", "aax", "clap", "vst2"}));
    EXPECT_EQ(ui::allFormats(true), juce::StringArray({"vst3", "aax", "clap", "vst2"}));
    EXPECT_FALSE(ui::isAllowedFormat("au", true));
    EXPECT_TRUE(ui::isAllowedFormat("au", false));
    EXPECT_FALSE(ui::isAllowedFormat("VST3", false));
    EXPECT_EQ(ui::withFormat("The {format} file is missing.", "vst2"), "The VST2 file is missing.");
    // Without a site address nothing is appended, so the result stays empty instead of becoming a
    // bare "/nexory".
    EXPECT_EQ(ui::storeSiteAddress(""), "");
    EXPECT_EQ(ui::storeSiteAddress("https://store.example"), "https://store.example/nexory");
}

TEST(Builds, CatalogueVersionOfAProduct) {
    ui::Session session;
    // Product c carries a descriptor that names "b", yet its 3.0 must not be given as b's version.
    // The descriptor of product a names another product, so a has no version at all.
    session.products = {productOf("a", json(R"({"installation": {"productId": "other", "version": "9"}})")),
                        productOf("b", json(R"({"installation": {"productId": "b", "version": "2.0"}})")),
                        productOf("c", json(R"({"installation": {"productId": "b", "version": "3.0"}})"))};
    EXPECT_EQ(ui::catalogueVersionOf(session, "b"), "2.0");
    EXPECT_EQ(ui::catalogueVersionOf(session, "a"), "");
}

}  // namespace
