/*
 * Assembles appcast documents as plain text: Item::xml() writes one item, component() the elements
 * that go into its extra, and channel() wraps the items in the rss root with both namespace
 * declarations. Untouched defaults give an item that the reader chooses, so a test changes one
 * piece and sees the effect of that piece. Nothing is escaped, so replaced pieces have to be
 * well-formed XML unless the test wants them broken.
 */
#pragma once
// Appcast documents for the feed tests: items as the maker's feed writes
// them, with this build's identity and a well-formed archive, each piece
// replaceable.
#include <string>
#include <vector>

#include "update_feed_settings.h"

namespace feed_fixtures {

// 64 bytes in padded base64: a well-formed signature text (verifies nothing).
inline const std::string anySignature(86, 'A');
// 86 characters and two of padding make 88, or 22 groups of four: 66 bytes less the two padded
// ones give 64.
inline const std::string signatureText = anySignature + "==";
inline const std::string sha(64, 'a');

struct Item {
    std::string version = "1.0.65";
    std::string identity = std::string("<harbelle:teamIdentifier>") + torva::nexory::feed_settings::teamIdentifier +
                           "</harbelle:teamIdentifier><harbelle:bundleIdentifier>" +
                           torva::nexory::feed_settings::bundleIdentifier +
                           "</harbelle:bundleIdentifier><harbelle:updatePolicy>" +
                           torva::nexory::feed_settings::updatePolicy + "</harbelle:updatePolicy>";
    std::string enclosure;  // empty: a good one for the version
    std::string extra;      // more children

    // The default archive address contains the version, so a version with spaces in it needs its
    // own enclosure.
    std::string xml() const {
        const std::string archive =
            enclosure.empty() ? "<enclosure url=\"https://download.nexory.localtest/app/TorvaNexory-" + version +
                                    ".zip\" length=\"1000\" sparkle:edSignature=\"" + signatureText +
                                    "\" sparkle:installationType=\"application\"/>"
                              : enclosure;
        return "<item>" + identity + "<sparkle:version>" + version + "</sparkle:version>" + archive + extra +
               "</item>";
    }
};

// Given attributes replace the whole default list, and name is then unused.
inline std::string component(const std::string& tag, const std::string& name, const std::string& attributes = "") {
    if (!attributes.empty()) return "<" + tag + " " + attributes + "/>";
    return "<" + tag + " url=\"https://download.nexory.localtest/" + name + ".zip\" length=\"500\" sha256=\"" + sha +
           "\" sparkle:edSignature=\"" + signatureText + "\"/>";
}

// An empty namespace argument stands for the real one.
inline std::string channel(const std::string& items, const std::string& sparkleNs = "",
                           const std::string& harbelleNs = "") {
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" xmlns:sparkle=\"") +
           (sparkleNs.empty() ? "http://www.andymatuschak.org/xml-namespaces/sparkle" : sparkleNs) +
           "\" xmlns:harbelle=\"" + (harbelleNs.empty() ? torva::nexory::feed_settings::namespaceUri : harbelleNs) +
           "\"><channel><title>Harbelle Nexory</title>" + items + "</channel></rss>\n";
}

inline std::string channel(const std::vector<Item>& items) {
    std::string all;
    for (const auto& item : items) all += item.xml();
    return channel(all);
}

}  // namespace feed_fixtures
