#pragma once
// Where the sections read: the folders and files of the computer, computed
// once per run before any section starts and only read afterwards.
#include <string>
#include <vector>

#include "app/diagnostic/machine_file.h"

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

}  // namespace torva::nexory::diagnostic::platform
