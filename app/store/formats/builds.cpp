/*
 * Reads installation descriptors into builds and gives the interface its format lists, labels and
 * store address. A descriptor that has not been checked goes through validateBuild first, and
 * checkBuild joins that check to readBuild. readBuild itself judges nothing: it copies members,
 * and those of the wrong type become empty or 0.
 */
#include "app/store/formats/builds.h"

#include "app/core/app_settings.h"
#include "app/store/formats/format_settings.h"
#include "app/store/formats/format_texts.h"
#include "common/base/json_numbers.h"
#include "common/catalogue/installation_block.h"

namespace torva::nexory {
namespace {

// A member that is not text reads as empty.
juce::String text(const juce::var& object, const char* name) {
    const juce::var value = object.getProperty(name, {});
    return value.isString() ? value.toString() : juce::String();
}

}  // namespace

namespace catalogue {

juce::var validateBuild(const juce::var& descriptor, const juce::String& productId, const juce::String& downloadOrigin,
                        juce::String* error) {
    // The agent checks the same descriptors with the same code.
    juce::String issue;
    juce::var checked = parseInstallation(descriptor, productId, downloadOrigin, issue);
    // `error` is written only when the check named something, so the caller's text otherwise stays
    // as it was and does not tell whether the check passed.
    if (error != nullptr && issue.isNotEmpty()) *error = issue;
    return checked;
}

std::optional<Build> checkBuild(const juce::var& descriptor, const juce::String& productId,
                                const juce::String& downloadOrigin, juce::String* error) {
    // A refused descriptor comes back as void, which readBuild turns into no build because it is
    // not an object.
    return readBuild(validateBuild(descriptor, productId, downloadOrigin, error));
}

// Unlike text() above, this converts: a number 5 reads as "5", and a missing member as empty.
juce::String productIdOf(const juce::var& descriptor) { return descriptor.getProperty("productId", {}).toString(); }

std::optional<Build> readBuild(const juce::var& descriptor) {
    if (!descriptor.isObject()) return std::nullopt;
    Build build;
    build.productId = text(descriptor, "productId");
    build.buildId = text(descriptor, "buildId");
    build.version = text(descriptor, "version");
    // Without an artifact array the build is still returned, with both lists empty.
    if (const auto* artifacts = descriptor.getProperty("artifacts", {}).getArray())
        for (const auto& element : *artifacts) {
            Artifact artifact;
            artifact.format = text(element, "format");
            artifact.sha256 = text(element, "sha256");
            // The check keeps only whole sizes; unchecked, a size past 64 bits
            // (1e300) or no number at all reads as 0, never through the
            // framework's plain cast.
            artifact.size = json::wholeNumber(element.getProperty("size", {})).value_or(0);
            artifact.path = text(element, "path");
            artifact.url = text(element, "url");
            // An unknown format is left out of `formats`, but its artifact is still added below,
            // so the two lists need not match. Artifacts "vst3", "xyz", "vst3" give three
            // artifacts and the single format "vst3".
            if (formats::isKnown(artifact.format)) build.formats.addIfNotAlreadyThere(artifact.format);
            build.artifacts.push_back(std::move(artifact));
        }
    return build;
}

}  // namespace catalogue

namespace ui {

juce::StringArray buildFormats(const juce::var& descriptor) {
    const auto build = catalogue::readBuild(descriptor);
    return build ? build->formats : juce::StringArray();
}

juce::StringArray allFormats(bool refuseAu) {
    juce::StringArray names;
    // `refuseAu` removes "au" only; the other names keep the table's order.
    for (const char* name : formats::table)
        if (!(refuseAu && juce::String(name) == "au")) names.add(name);
    return names;
}

bool isAllowedFormat(const juce::String& format, bool refuseAu) { return allFormats(refuseAu).contains(format); }

juce::String formatLabel(const juce::String& format) { return formats::label(format); }

juce::String withFormat(const juce::String& text, const juce::String& format) {
    // Every "{format}" in the text is replaced, not just the first.
    return text.replace("{format}", formatLabel(format));
}

// The origin is used as it stands, so it must come without a slash at its end.
juce::String storeSiteAddress(const juce::String& origin) { return origin.isEmpty() ? juce::String() : origin + "/nexory"; }

juce::String storeSiteAddress() { return storeSiteAddress(appsettings::storeOrigin); }

}  // namespace ui
}  // namespace torva::nexory
