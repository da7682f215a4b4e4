#include "app/store/formats/builds.h"

#include "app/core/app_settings.h"
#include "app/store/formats/format_settings.h"
#include "app/store/formats/format_texts.h"
#include "common/catalogue/installation_block.h"

namespace torva::nexory {

namespace catalogue {

juce::var validateBuild(const juce::var& descriptor, const juce::String& productId, const juce::String& downloadOrigin,
                        juce::String* error) {
    // The agent checks the same descriptors with the same code.
    juce::String issue;
    juce::var checked = parseInstallation(descriptor, productId, downloadOrigin, issue);
    if (error != nullptr && issue.isNotEmpty()) *error = issue;
    return checked;
}

}  // namespace catalogue

namespace ui {

juce::StringArray buildFormats(const juce::var& descriptor) {
    juce::StringArray found;
    if (const auto* artifacts = descriptor.getProperty("artifacts", {}).getArray())
        for (const auto& artifact : *artifacts) {
            const juce::var format = artifact.getProperty("format", {});
            if (format.isString() && formats::isKnown(format.toString())) found.addIfNotAlreadyThere(format.toString());
        }
    return found;
}

juce::StringArray allFormats(bool refuseAu) {
    juce::StringArray names;
    for (const char* name : formats::table)
        if (!(refuseAu && juce::String(name) == "au")) names.add(name);
    return names;
}

bool isAllowedFormat(const juce::String& format, bool refuseAu) { return allFormats(refuseAu).contains(format); }

juce::String formatLabel(const juce::String& format) { return formats::label(format); }

juce::String withFormat(const juce::String& text, const juce::String& format) {
    return text.replace("{format}", formatLabel(format));
}

juce::String storeSiteAddress(const juce::String& origin) { return origin.isEmpty() ? juce::String() : origin + "/nexory"; }

juce::String storeSiteAddress() { return storeSiteAddress(appsettings::storeOrigin); }

}  // namespace ui
}  // namespace torva::nexory
