/*
 * Checks a product's installation block and rebuilds it from the values that passed.
 * parseInstallation tests the ids and the list, then hands each artifact to readArtifact, and the
 * first one refused voids the whole block. A download address that fails checkDownloadUrl also
 * leaves its word in `issue`; other refusals leave `issue` as the caller passed it.
 * latestVersionOf works on the finished product instead.
 */
#include "common/catalogue/installation_block.h"

#include <array>
#include <cstring>
#include <set>

#include "common/catalogue/catalogue_text.h"
#include "common/catalogue/version_rules.h"

namespace torva::nexory {
namespace {

constexpr const char* downloadNameCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";

bool isOriginSetting(const juce::String& origin) {
    if (origin.length() > 200 || !origin.startsWith("https://")) return false;
    const juce::String rest = origin.substring(8);
    const int colon = rest.indexOfChar(':');
    const juce::String host = colon < 0 ? rest : rest.substring(0, colon);
    if (host.isEmpty() || !onlyCharactersOf(host, "abcdefghijklmnopqrstuvwxyz0123456789.-")) return false;
    if (colon < 0) return true;
    const juce::String port = rest.substring(colon + 1);
    return port.isNotEmpty() && port.length() <= 5 && onlyCharactersOf(port, "0123456789");
}

bool isLowerHex64(const juce::String& text) { return text.length() == 64 && onlyCharactersOf(text, "0123456789abcdef"); }

// One artifact into `kept` (an "au" artifact passes but is not kept); false
// makes the whole block void.
bool readArtifact(const juce::var& element, const juce::String& downloadOrigin, std::set<juce::String>& seen,
                  juce::Array<juce::var>& kept, juce::String& issue) {
    const juce::String format = jsonText(element, "format", 8);
    if (!(format == "vst3" || format == "au" || format == "aax" || format == "clap" || format == "vst2")) return false;
    // A second artifact of the same format voids the block; "au" is counted here too.
    if (!seen.insert(format).second) return false;
    const juce::String sha256 = jsonText(element, "sha256", 64);
    if (!isLowerHex64(sha256)) return false;
    const juce::var size = element.getProperty("size", {});
    if (!(size.isInt() || size.isInt64())) return false;
    const auto bytes = static_cast<juce::int64>(size);
    // The upper bound of 2 GiB is itself allowed and is one more than a 32-bit int holds, so the
    // size is kept as int64.
    if (bytes < 1 || bytes > 2147483648LL) return false;
    const juce::String path = jsonText(element, "path", 1100);
    if (!catalogue::isDownloadPath(path)) return false;
    // A JSON null reads as an absent member.
    const juce::var url = element.getProperty("url", {});
    const bool hasUrl = !url.isVoid();
    if (hasUrl) {
        if (const juce::String word = catalogue::checkDownloadUrl(url, downloadOrigin); word.isNotEmpty()) {
            issue = word;
            return false;
        }
    }
    // By now the artifact has passed every check, so a malformed "au" entry still voids the block
    // although a good one is dropped.
    if (format == "au") return true;
    auto* artifact = new juce::DynamicObject();
    artifact->setProperty("format", format);
    artifact->setProperty("sha256", sha256);
    artifact->setProperty("size", bytes);
    artifact->setProperty("path", path);
    if (hasUrl) artifact->setProperty("url", url.toString());
    kept.add(juce::var(artifact));
    return true;
}

}  // namespace

namespace catalogue {

bool isDownloadPath(const juce::String& path) {
    if (!path.startsWith(downloadPathPrefix)) return false;
    const juce::String rest = path.substring(static_cast<int>(std::strlen(downloadPathPrefix)));
    // The length counts only what follows the prefix, the same 40 to 1024 characters that
    // checkDownloadUrl asks of an address.
    return rest.length() >= 40 && rest.length() <= 1024 && onlyCharactersOf(rest, downloadNameCharacters);
}

// Returns an empty text when the address is accepted, else the word for the first test that
// failed. The order of the tests therefore decides which word is reported.
juce::String checkDownloadUrl(const juce::var& url, const juce::String& downloadOrigin) {
    if (!url.isString()) return "FILES_URL_TYPE";
    if (!isOriginSetting(downloadOrigin)) return "FILES_ORIGIN_UNSET";
    const juce::String text = url.toString();
    const juce::String prefix = downloadOrigin + downloadPathPrefix;
    // Comes before the origin test, so an overlong address on a foreign origin is reported as a
    // length fault.
    if (text.length() > prefix.length() + 1024) return "FILES_URL_LENGTH";
    if (text.startsWith(prefix)) {
        const juce::String rest = text.substring(prefix.length());
        // Characters are tested before the minimum length: a short name with a slash in it gives
        // FILES_URL_CHARACTERS.
        if (!onlyCharactersOf(rest, downloadNameCharacters)) return "FILES_URL_CHARACTERS";
        if (rest.length() < 40) return "FILES_URL_LENGTH";
        return {};
    }
    // The added slash ends the host or port: without it, an origin whose host is "files" would
    // also match the host "files2".
    if (text.startsWith(downloadOrigin + "/")) return "FILES_URL_PATH";
    return "FILES_URL_ORIGIN";
}

}  // namespace catalogue

juce::var parseInstallation(const juce::var& block, const juce::String& productId, const juce::String& downloadOrigin,
                            juce::String& issue) {
    if (!block.isObject()) return {};
    const juce::var schema = block.getProperty("schemaVersion", {});
    if (!((schema.isInt() || schema.isInt64()) && static_cast<juce::int64>(schema) == 1)) return {};
    // Both sides can be empty here and match; the isValidId test below refuses that case.
    if (jsonText(block, "productId", 64) != productId) return {};
    const juce::String buildId = jsonText(block, "buildId", 96);
    const juce::String version = jsonText(block, "version", 96);
    if (!catalogue::isValidId(productId) || !catalogue::isValidId(buildId) || !catalogue::isValidId(version)) return {};
    const juce::var artifacts = block.getProperty("artifacts", {});
    // Five formats are known and none may repeat, so a longer list could not pass anyway.
    if (!artifacts.isArray() || artifacts.size() < 1 || artifacts.size() > 5) return {};

    std::set<juce::String> seen;
    juce::Array<juce::var> kept;
    for (const auto& element : *artifacts.getArray())
        if (!readArtifact(element, downloadOrigin, seen, kept, issue)) return {};
    // A block that lists only an "au" artifact ends here, with nothing left to install.
    if (kept.isEmpty()) return {};

    auto* out = new juce::DynamicObject();
    out->setProperty("schemaVersion", 1);
    out->setProperty("productId", productId);
    out->setProperty("buildId", buildId);
    out->setProperty("version", version);
    out->setProperty("artifacts", kept);
    return juce::var(out);
}

// Expects a product from parseCatalogProduct, and gives a version only while its state is
// "available".
juce::String latestVersionOf(const juce::var& product) {
    if (product.getProperty("deploymentState", {}).toString() != "available") return {};
    const juce::String version = product.getProperty("latestVersion", {}).toString();
    std::array<std::uint32_t, 6> numbers{};
    if (!versionParts(version.toStdString(), numbers)) return {};
    // One part other than 0 is enough; a version made of zeros alone counts as none.
    for (const auto n : numbers)
        if (n != 0) return version;
    return {};
}

}  // namespace torva::nexory
