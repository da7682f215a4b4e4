#pragma once
// Where the sections read: the folders and files of the computer, computed
// once per run before any section starts and only read afterwards.
#include <string>
#include <vector>

#include "app/diagnostic/base/machine_file.h"

namespace torva::nexory::diagnostic {
struct Env;
struct Options;
}  // namespace torva::nexory::diagnostic

namespace torva::nexory::diagnostic::platform {

struct PlaceEntry {
    File folder;
    std::string format;  // "vst3", "vst2", "clap" or "aax"
    std::string kind;    // "system-folder", "user-folder", "unused-folder", "custom-folder", "found-folder"
    std::string source;  // the places scan's source word of a found folder, else empty
};

struct DawLog {
    std::string daw;  // the DAW's display name, or the name of its settings folder
    File file;
    int kind = 0;     // 0 a log, 1 blocked plug-ins, 2 plug-ins the DAW knows, 3 a scan database
};

struct KeptFolder {
    File folder;
    std::string kind;
};

struct Places {
    File home;
    File appData;
    std::vector<PlaceEntry> pluginFolders;
    std::vector<File> crashFolders;
    std::vector<DawLog> dawLogs;
    File agentLog;
    File updateLog;
    File serviceLog;
    File lastResult;
    std::vector<KeptFolder> keptFolders;
};

// Where things are, once per run before the sections start: known folders
// on the real machine, fixed paths under a substitute root (where no
// registry is read). Nothing fails: what cannot be found comes out empty.
Places places(const Options& options);

// "desktop", "downloads", "documents", "program-files", "home-other" or
// "elsewhere".
std::string placeKind(const Env& env, const std::string& path);

// The files of a folder (not recursive) matching the wildcard (several
// joined by ";"), newest first by last write time, at most n.
std::vector<File> newestFiles(const File& folder, const std::string& wildcard, std::size_t n);

// "TorvaNexoryAgent" for the release pipe, "TorvaNexoryTestAgent" otherwise.
std::string agentServiceName(const Options& options);

}  // namespace torva::nexory::diagnostic::platform
