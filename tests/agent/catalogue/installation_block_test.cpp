/*
 * Checks the rules a catalogue's installation data must meet before an install manifest is drawn
 * from it. The helpers build block text, `json` parses it, and `parseInstallation` returns either
 * a cleaned block or a void value, with an issue code when a download address is at fault. The
 * last test stores such a block under "installation" in a catalogue entry and reads it back
 * through `installManifest`, so the parser's output format is also that function's input format.
 * Version comparison and address checks are tested on their own as well, because their edge cases
 * are easier to reach directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "agent/grants/install_manifests.h"
#include "common/catalogue/installation_block.h"
#include "common/catalogue/version_rules.h"
#include "common/base/json_writer.h"

namespace {

using namespace torva::nexory;

const juce::String origin = "https://download.nexory.localtest";
// Forty characters is a length the download path accepts. The tables below go to 39 and to 1025 to
// show refusals for length on both sides.
const std::string name40 = std::string(40, 'd');
const std::string path40 = "/api/nexory/download/" + name40;

juce::var json(const std::string& text) { return juce::JSON::parse(juce::String(text)); }

// `extra` is pasted in just before the closing brace, so it has to bring its own leading comma, as
// in `, "url": "..."`.
std::string artifact(const std::string& format, const std::string& extra = "") {
    return R"({"format": ")" + format + R"(", "sha256": ")" + std::string(64, 'a') + R"(", "size": 4096, "path": ")" +
           path40 + "\"" + extra + "}";
}

// `artifacts` is raw JSON for the inside of the array. Callers put the commas between entries
// themselves, and an empty string gives an empty array.
std::string block(const std::string& artifacts, const std::string& productId = "dune-delay") {
    return R"({"schemaVersion": 1, "productId": ")" + productId + R"(", "buildId": "b-1", "version": "3.0.1", "artifacts": [)" +
           artifacts + "]}";
}

TEST(VersionRules, PartsAndNewer) {
    // Parts that the text leaves out are stored as zero: "1.2.3+build.7" fills 1, 2, 3 and leaves
    // three zeros, and the text after "+" has no part in the numbers.
    std::array<std::uint32_t, 6> n{};
    EXPECT_TRUE(versionParts("1.2.3+build.7", n));
    EXPECT_EQ(n, (std::array<std::uint32_t, 6>{1, 2, 3, 0, 0, 0}));
    // The upper limits are six parts and eight digits in a part. The refused list below goes one
    // past each of them, with seven parts and with nine digits.
    for (const char* good : {"1.2.3.4.5.6", "12345678", "0"}) EXPECT_TRUE(versionParts(good, n)) << good;
    for (const char* bad : {"1.2.3.4.5.6.7", "1..2", "1.2.", ".1", "v1.2", "123456789", "", "+1", "1.-2"})
        EXPECT_FALSE(versionParts(bad, n)) << bad;
    // Missing parts count as zero, so 1.2 and 1.2.0 are equal and neither is newer than the other.
    EXPECT_FALSE(isNewerVersion("1.2.0", "1.2"));
    EXPECT_FALSE(isNewerVersion("1.2", "1.2.0"));
    // Parts are compared as numbers: 10 is above 9, although as text "1.10" would sort before
    // "1.9".
    EXPECT_TRUE(isNewerVersion("1.10", "1.9"));
    EXPECT_TRUE(isNewerVersion("1.3.0", "1.2.9"));
    // A version that can't be parsed makes the answer false, even on the side being compared
    // against.
    EXPECT_FALSE(isNewerVersion("1.3", "word"));
}

TEST(InstallationBlock, SanitisedBlocks) {
    juce::String issue;
    // The "au" entry is dropped without spoiling the block, and the url is carried over for the
    // one artifact that has it.
    const juce::var kept = parseInstallation(json(block(artifact("au") + "," + artifact("vst3", R"(, "url": ")" +
                                                        origin.toStdString() + path40 + "\"") + ", " + artifact("clap"))),
                                             "dune-delay", origin, issue);
    // Comparing the whole text also fixes the order of the properties, and shows that size stays
    // an integer and that no empty url is added to the clap entry.
    EXPECT_EQ(compactJson(kept),
              R"({"schemaVersion":1,"productId":"dune-delay","buildId":"b-1","version":"3.0.1","artifacts":[)"
              R"({"format":"vst3","sha256":")" + std::string(64, 'a') + R"(","size":4096,"path":")" + path40 +
              R"(","url":")" + origin.toStdString() + path40 + R"("},{"format":"clap","sha256":")" + std::string(64, 'a') +
              R"(","size":4096,"path":")" + path40 + R"("}]})");
    EXPECT_TRUE(issue.isEmpty());

    // Each entry makes the whole block void, not just the artifact concerned. "au only" fails
    // because nothing is left once that entry is dropped, and 12.0 fails although its value is
    // whole, since it is written as a fraction.
    const struct {
        const char* what;
        std::string block;
        std::string productId;
    } voids[] = {
        {"product id in another case", block(artifact("vst3"), "Dune-Delay"), "dune-delay"},
        {"two vst3", block(artifact("vst3") + "," + artifact("vst3")), "dune-delay"},
        {"au only", block(artifact("au")), "dune-delay"},
        {"no artifact", block(""), "dune-delay"},
        {"six artifacts", block(artifact("vst3") + "," + artifact("aax") + "," + artifact("clap") + "," + artifact("vst2") +
                                "," + artifact("au") + "," + artifact("x")), "dune-delay"},
        {"size 0", block(R"({"format": "vst3", "sha256": ")" + std::string(64, 'a') + R"(", "size": 0, "path": ")" + path40 + "\"}"), "dune-delay"},
        {"size 2147483649", block(R"({"format": "vst3", "sha256": ")" + std::string(64, 'a') + R"(", "size": 2147483649, "path": ")" + path40 + "\"}"), "dune-delay"},
        {"size as a fraction", block(R"({"format": "vst3", "sha256": ")" + std::string(64, 'a') + R"(", "size": 12.0, "path": ")" + path40 + "\"}"), "dune-delay"},
        {"upper-case digest", block(R"({"format": "vst3", "sha256": ")" + std::string(64, 'A') + R"(", "size": 1, "path": ")" + path40 + "\"}"), "dune-delay"},
        {"short path", block(R"({"format": "vst3", "sha256": ")" + std::string(64, 'a') + R"(", "size": 1, "path": "/api/nexory/download/abc"})"), "dune-delay"},
        {"schema 2", R"({"schemaVersion": 2, "productId": "dune-delay", "buildId": "b", "version": "1", "artifacts": [)" + artifact("vst3") + "]}", "dune-delay"},
    };
    // The issue text is not compared here: these refusals are told by the void result, while issue
    // codes belong to the address checks in the next test.
    for (const auto& c : voids) EXPECT_TRUE(parseInstallation(json(c.block), c.productId, origin, issue).isVoid()) << c.what;
    // 2147483648, which is 2 to the power 31, is the largest size accepted. One byte more is in
    // the refused table above.
    const juce::var size = parseInstallation(json(block(R"({"format": "vst3", "sha256": ")" + std::string(64, 'a') +
                                                        R"(", "size": 2147483648, "path": ")" + path40 + "\"}")),
                                             "dune-delay", origin, issue);
    EXPECT_TRUE(size.isObject());
}

TEST(InstallationBlock, DownloadAddressIssues) {
    // `url` is a `juce::var` so that a value that is not a string, such as the number 5, can be
    // passed too. The origin setting is judged as well: a trailing slash or an upper-case host
    // counts as unset even when the url itself is good, while a port is allowed.
    const struct {
        juce::var url;
        juce::String origin;
        const char* issue;
    } cases[] = {
        {juce::var(5), origin, "FILES_URL_TYPE"},
        {origin + "/api/nexory/download/" + juce::String(name40), origin, ""},
        {origin + "/api/nexory/download/" + juce::String(name40), "https://download.nexory.localtest/", "FILES_ORIGIN_UNSET"},
        {origin + "/api/nexory/download/" + juce::String(name40), "https://Download.nexory.localtest", "FILES_ORIGIN_UNSET"},
        {"https://download.nexory.localtest:8443/api/nexory/download/" + juce::String(name40),
         "https://download.nexory.localtest:8443", ""},
        {origin + "/api/nexory/download/" + juce::String(name40) + ".zip", origin, "FILES_URL_CHARACTERS"},
        {origin + "/api/nexory/download/" + juce::String(std::string(39, 'd')), origin, "FILES_URL_LENGTH"},
        {origin + "/api/nexory/download/" + juce::String(std::string(1025, 'd')), origin, "FILES_URL_LENGTH"},
        {origin + "/api/other/" + juce::String(name40), origin, "FILES_URL_PATH"},
        {"https://elsewhere.example/api/nexory/download/" + juce::String(name40), origin, "FILES_URL_ORIGIN"},
    };
    for (const auto& c : cases) EXPECT_EQ(catalogue::checkDownloadUrl(c.url, c.origin), c.issue) << c.url.toString();

    juce::String issue;
    // A bad url is not simply left out: it voids the block, and its code comes back through
    // `issue`. Here the origin is right but "/x" lies outside the download path.
    EXPECT_TRUE(parseInstallation(json(block(artifact("vst3", R"(, "url": ")" + origin.toStdString() + "/x\""))),
                                  "dune-delay", origin, issue).isVoid());
    EXPECT_EQ(issue, "FILES_URL_PATH");
    // A block without a url is unaffected by a bad origin setting.
    EXPECT_TRUE(parseInstallation(json(block(artifact("vst3"))), "dune-delay", "https://x/", issue).isObject());
}

TEST(InstallationBlock, LatestVersions) {
    // The version is handed out when the state is "available". Zero versions and text that can't
    // be parsed give an empty string, as does the waiting state at the end.
    EXPECT_EQ(latestVersionOf(json(R"({"deploymentState": "available", "latestVersion": "1.2"})")), "1.2");
    for (const char* v : {"0", "0.0.0", "word", ""})
        EXPECT_EQ(latestVersionOf(json(std::string(R"({"deploymentState": "available", "latestVersion": ")") + v + "\"}")), "") << v;
    EXPECT_EQ(latestVersionOf(json(R"({"deploymentState": "awaiting_first_delivery", "latestVersion": "1.2"})")), "");
}

TEST(InstallationBlock, ManifestsFromTheLists) {
    CatalogueState catalogue;
    AccountView account;  // no account session: the lists alone decide
    juce::String issue;
    // The product needs a real `DynamicObject` behind it, because the next statement sets a
    // property through `getDynamicObject()`.
    CatalogueEntry entry{"dune-delay", "Dune Delay", juce::var(new juce::DynamicObject())};
    entry.product.getDynamicObject()->setProperty(
        "installation", parseInstallation(json(block(artifact("vst3"))), "dune-delay", origin, issue));
    catalogue.betaList.push_back(entry);
    // The last argument decides whether the beta list may be used. With false, an entry that
    // stands in that list alone is not found.
    EXPECT_FALSE(installManifest(catalogue, account, "dune-delay", false).present);  // only in the beta list
    const InstallManifest beta = installManifest(catalogue, account, "dune-delay", true);
    ASSERT_TRUE(beta.present);
    EXPECT_EQ(beta.buildId, "b-1");
    EXPECT_EQ(beta.version, "3.0.1");
    // Digests are keyed by the artifact's format.
    EXPECT_EQ(beta.digests.at("vst3"), std::string(64, 'a'));

    catalogue.normalList.push_back(CatalogueEntry{"cedar-eq", "Cedar EQ", juce::var(new juce::DynamicObject())});
    EXPECT_FALSE(installManifest(catalogue, account, "cedar-eq", false).present);  // no installation block

    // The lambda captures this variable by reference, so changing it below changes the account's
    // answer without building a new account.
    bool signedIn = false;
    account.signedIn = [&] { return signedIn; };
    // Once the account can answer and says no, the manifest is withheld although the lists still
    // hold the entry.
    EXPECT_FALSE(installManifest(catalogue, account, "dune-delay", true).present);
    signedIn = true;
    EXPECT_TRUE(installManifest(catalogue, account, "dune-delay", true).present);
}

}  // namespace
