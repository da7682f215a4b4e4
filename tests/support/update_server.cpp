#include "support/update_server.h"

#include <juce_core/juce_core.h>

#include "update_feed_settings.h"

namespace testing_support {

PublishedRelease publishRelease(const StoreDouble& download, const std::string& version,
                                const std::map<std::string, std::filesystem::path>& programs,
                                const std::string& installerPage) {
    namespace fs = torva::nexory::feed_settings;
    std::string list;
    for (const auto& [kind, path] : programs) list += (list.empty() ? "" : ",") + jsonString(kind) + ":" + jsonString(path.string());
    const std::string command =
        "{\"version\":" + jsonString(version) + ",\"programs\":{" + list + "},\"identity\":{\"team\":" +
        jsonString(fs::teamIdentifier) + ",\"bundle\":" + jsonString(fs::bundleIdentifier) +
        ",\"policy\":" + jsonString(fs::updatePolicy) + ",\"namespace\":" + jsonString(fs::namespaceUri) +
        ",\"profile\":" + jsonString(fs::profile) + "},\"installer_page\":" + jsonString(installerPage) + "}";
    const juce::var answer = juce::JSON::parse(juce::String(download.control("POST", "/updates/release", command)));
    PublishedRelease release;
    release.feedPath = answer["feed"].toString().toStdString();
    if (auto* packages = answer["packages"].getDynamicObject())
        for (const auto& property : packages->getProperties()) {
            PublishedPackage p;
            p.path = property.value["path"].toString().toStdString();
            p.length = static_cast<std::uint64_t>(static_cast<juce::int64>(property.value["length"]));
            p.sha256 = property.value["sha256"].toString().toStdString();
            p.signature = property.value["signature"].toString().toStdString();
            release.packages[property.name.toString().toStdString()] = p;
        }
    return release;
}

void setUpdateFault(const StoreDouble& download, const std::string& target, const std::string& kind,
                    const std::string& extra) {
    download.control("POST", "/updates/fault", "{\"target\":" + jsonString(target) + ",\"kind\":" + jsonString(kind) +
                                                   (extra.empty() ? "" : "," + extra) + "}");
}

int timesServed(const StoreDouble& download, const std::string& path) {
    const juce::var answer = juce::JSON::parse(juce::String(download.control("GET", "/updates")));
    return static_cast<int>(answer["served"][juce::Identifier(juce::String(path))]);
}

}  // namespace testing_support
