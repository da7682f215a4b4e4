#pragma once
// The update feed: a Sparkle appcast whose items offer the application (an
// enclosure) and, beside it, the agent and the updater (the maker's
// "harbelle:agent" and "harbelle:updater" elements). Every item must declare
// this installation's team, bundle and update policy; an item that breaks a
// rule is left out with one log line, and the highest acceptable version is
// chosen. Element names are matched ignoring letter case, attribute names and
// values exactly.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <juce_core/juce_core.h>

#include "app/update/feed_values.h"

namespace torva::nexory::updates {

// The Sparkle appcast namespace, as the format publishes it.
inline constexpr const char* sparkleNamespace = "http://www.andymatuschak.org/xml-namespaces/sparkle";

struct FeedComponent {
    std::string url;
    std::string edSignature;
    std::string sha256;  // of the program inside the archive
    std::uint64_t length = 0;
};

struct FeedItem {
    std::string version;  // the trimmed "sparkle:version" text
    std::string url;
    std::string edSignature;
    std::uint64_t length = 0;
    std::optional<FeedComponent> agent;
    std::optional<FeedComponent> updater;
    std::string installerPage;
};

struct FeedChoice {
    int status = 1;  // 0 chosen, 1 nothing usable or broken, 2 another installation
    FeedItem item;
    std::optional<FeedVersion> highestLeftOut;
    bool unreadableLeftOut = false;
};

struct ChannelIdentity {
    std::string teamIdentifier;
    std::string bundleIdentifier;
    std::string updatePolicy;
    FeedVersion system;  // 0.0.0 when unknown: every minimum passes
};

namespace feeddetail {
struct ItemFault {
    std::string reason;
};
}  // namespace feeddetail

using FeedLog = std::function<void(const std::string& line)>;

// The element's whole text, trimmed, of its one child of that name; nothing
// when there is none or more than one.
std::optional<std::string> childText(const juce::XmlElement& element, std::string_view tag);

// The component of that element name (word "agent" or "service" in the
// reasons); nothing when the item has none. Throws ItemFault.
std::optional<FeedComponent> readComponent(const juce::XmlElement& item, std::string_view tag, std::string_view word);

// An acceptable application item, or ItemFault.
FeedItem readItem(const juce::XmlElement& item, const FeedVersion& system);

FeedChoice parseFeed(std::string_view document, const ChannelIdentity& identity, const FeedLog& log);

// This installation's identity from the build, with the running system's version.
ChannelIdentity channelIdentity(const FeedLog& log);

// parseFeed with this installation's identity, logging to the program log:
// the choice with status 0, or Failure (another installation, a newer
// version none of whose items is usable, or nothing trustworthy).
FeedChoice readChannel(std::string_view document, const FeedVersion& running);
FeedChoice readChannel(std::string_view document, const FeedVersion& running, const ChannelIdentity& identity);

}  // namespace torva::nexory::updates
