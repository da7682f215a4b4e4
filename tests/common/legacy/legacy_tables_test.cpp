// The former products, formats, known releases and labelled folders.
#include <sodium.h>

#include <map>

#include "tests/common/legacy/legacy_test_support.h"
#include "platform/registry/registry.h"

namespace legacy_testing {
namespace {

// Ties the table to the fixtures: if a generated binary and its row drift apart, tests that place
// known releases would no longer see them recognised.
TEST(LegacyTables, KnownReleaseTableHasItsRowsAndMatchesTheFixtureBinaries) {
    const std::map<std::pair<std::string, std::string>, int> expected = {
        {{"sonwick", "vst3"}, 21},      {{"sonwick", "vst2"}, 16},      {{"sonwick", "clap"}, 21},
        {{"calvenor", "vst3"}, 14},     {{"calvenor", "vst2"}, 14},     {{"calvenor", "clap"}, 14},
        {{"quorvel", "vst3"}, 14},      {{"quorvel", "vst2"}, 14},      {{"quorvel", "clap"}, 14},
        {{"sonwick-beta", "vst3"}, 19}, {{"sonwick-beta", "clap"}, 19}, {{"calvenor-beta", "vst3"}, 14},
        {{"calvenor-beta", "vst2"}, 14}, {{"calvenor-beta", "clap"}, 14}};
    std::map<std::pair<std::string, std::string>, int> counted;
    // The sum of the counts above. The map comparison at the end also catches a product and format
    // pair that is missing or extra.
    ASSERT_EQ(knownReleases().size(), 222u);
    for (const auto& row : knownReleases()) {
        // The old count is the row's position within its own product and format, starting at 0,
        // and it selects the version. Rows of one pair must therefore stay in release order,
        // though other pairs may lie between them.
        const int n = counted[{std::string(row.productId), std::string(row.formatId)}]++;
        EXPECT_EQ(row.version, testing_support::formerReleaseVersion(n));
        const auto image = testing_support::formerReleaseImage(std::string(row.productId), std::string(row.formatId),
                                                               testing_support::formerReleaseVersion(n));
        unsigned char digest[32];
        crypto_hash_sha256(digest, image.data(), image.size());
        EXPECT_EQ(row.sha256, hexText(digest)) << row.productId << " " << row.formatId << " " << row.version;
    }
    EXPECT_EQ(counted, expected);
}

TEST(LegacyTables, KnownReleaseLookupIsExact) {
    // The checks below need a row that is neither clap nor calvenor, and a digest with at least
    // one letter, or the upper-case copy would equal the original.
    const auto& row = knownReleases()[3];
    std::string upper(row.sha256);
    // The cast to unsigned char matters because toupper is undefined for negative values.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(isKnownRelease(row.productId, row.formatId, row.sha256));
    EXPECT_FALSE(isKnownRelease(row.productId, "clap", row.sha256));
    EXPECT_FALSE(isKnownRelease("calvenor", row.formatId, row.sha256));
    EXPECT_FALSE(isKnownRelease(row.productId, row.formatId, upper));
    // One digit too few and one too many: neither a prefix nor a longer text may match.
    EXPECT_FALSE(isKnownRelease(row.productId, row.formatId, std::string(row.sha256).substr(0, 63)));
    EXPECT_FALSE(isKnownRelease(row.productId, row.formatId, std::string(row.sha256) + "0"));
}

TEST(LegacyTables, NamesAndBundlePathsOfFormerFiles) {
    const auto& sonwickBeta = *productById("sonwick-beta");
    EXPECT_EQ(fileNameFor(sonwickBeta, *formatRow("vst2")), "Sonwick_beta.dll");
    EXPECT_EQ(fileNameFor(*productById("calvenor"), *formatRow("aax")), "Calvenor.aaxplugin");
    EXPECT_EQ(bundleBinaryPath("C:\\X\\Sonwick.vst3", *productById("sonwick"), *formatRow("vst3")),
              "C:\\X\\Sonwick.vst3\\Contents\\x86_64-win\\Sonwick.vst3");
    EXPECT_EQ(bundleBinaryPath("C:\\X\\Quorvel.aaxplugin", *productById("quorvel"), *formatRow("aax")),
              "C:\\X\\Quorvel.aaxplugin\\Contents\\x64\\Quorvel.aaxplugin");
    // Clap and vst2 copies are single files with no binary inside a bundle, which the empty path
    // expresses.
    EXPECT_EQ(bundleBinaryPath("C:\\X\\Sonwick.clap", *productById("sonwick"), *formatRow("clap")), "");
    EXPECT_EQ(bundleBinaryPath("C:\\X\\Sonwick.dll", *productById("sonwick"), *formatRow("vst2")), "");
    // Lookups return null for unknown ids and are case-sensitive, so callers must pass the exact
    // lower-case form.
    EXPECT_EQ(formatRow("au"), nullptr);
    EXPECT_EQ(formatRow("VST3"), nullptr);
    EXPECT_EQ(productById("Sonwick"), nullptr);
}

// Gives these tests a fresh machine, since the folder list depends on the registry.
class LegacyFormatPlaces : public LegacyTest {};

TEST_F(LegacyFormatPlaces, LabelledFoldersOfEachFormat) {
    // Keeps the order of the list, so the comparisons below check order as well as content.
    const auto labels = [](const LabelledFolders& list) {
        std::vector<std::string> out;
        for (const auto& [label, folder] : list) out.push_back(label);
        return out;
    };
    EXPECT_EQ(labels(defaultFormatPlaces("vst3")), std::vector<std::string>{"usual"});
    EXPECT_EQ(labels(defaultFormatPlaces("clap")), std::vector<std::string>{"usual"});
    EXPECT_EQ(labels(defaultFormatPlaces("aax")), (std::vector<std::string>{"usual", "unused"}));
    EXPECT_EQ(labels(defaultFormatPlaces("vst2")),
              (std::vector<std::string>{"usual", "vstplugins", "commonvst2", "steinbergvst2"}));
    EXPECT_TRUE(defaultFormatPlaces("au").empty());

    // The vst2 list had four folders before this value was set. The registered folder comes fifth,
    // after the fixed ones, so their positions do not shift, and it may lie on another drive.
    const auto key = platform::reg::createKey(platform::reg::Root::localMachine, "SOFTWARE\\VST",
                                              platform::reg::writeAccess);
    ASSERT_TRUE(key);
    ASSERT_EQ(platform::reg::setString(key->key, "VSTPluginsPath", "D:\\Audio\\VST"), 0u);
    const auto vst2 = defaultFormatPlaces("vst2");
    ASSERT_EQ(vst2.size(), 5u);
    EXPECT_EQ(vst2[1].second, "C:\\Program Files\\VSTPlugins");
    EXPECT_EQ(vst2[3].second, "C:\\Program Files\\Common Files\\Steinberg\\VST2");
    EXPECT_EQ(vst2[4], (std::pair<std::string, std::string>{"registered", "D:\\Audio\\VST"}));
    EXPECT_EQ(defaultFormatPlaces("aax")[1].second, "C:\\Program Files\\Common Files\\Avid\\Audio\\Plug-Ins (Unused)");
}

}  // namespace
}  // namespace legacy_testing
