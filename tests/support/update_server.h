#pragma once
// The store double as the download server of the update feed: a release of
// newer copies of built programs published, faults set on the feed or on a
// package, and how often each path was served.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "support/store_double.h"

namespace testing_support {

// The download server's host name, as the build's feed address names it.
inline constexpr const char* downloadHost = "download.nexory.localtest";

struct PublishedPackage {
    std::string path;    // on the download server
    std::uint64_t length = 0;
    std::string sha256;  // of the program inside
    std::string signature;
};

struct PublishedRelease {
    std::string feedPath;
    std::map<std::string, PublishedPackage> packages;  // "app", "agent", "updater"
};

// Publishes `version` of the programs given ("app", "agent", "updater" ->
// host path of a built program): newer copies signed by the test maker
// signer, packed under the package signer's key, offered by a feed signed
// with the feed signer's key and declaring this build's identity.
PublishedRelease publishRelease(const StoreDouble& download, const std::string& version,
                                const std::map<std::string, std::filesystem::path>& programs,
                                const std::string& installerPage = "");

// target "feed", "app", "agent" or "updater"; kind as the update module
// names them; extra: more members of the command ("\"count\":4").
void setUpdateFault(const StoreDouble& download, const std::string& target, const std::string& kind,
                    const std::string& extra = "");

// How often the download server served a path.
int timesServed(const StoreDouble& download, const std::string& path);

}  // namespace testing_support
