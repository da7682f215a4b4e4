#pragma once
// The installation's identifier in "installation-id" of the per-user data
// folder: one lower-case version-4 UUID, drawn once and then only read. The
// update reports and the incident reports both read it and draw it when it
// is missing or malformed; they do so through this one function, under one
// lock, so that one identifier is drawn per installation (a second process
// of the same user that draws at the same moment finds the first one's file
// and takes it). Each caller keeps its own rule for what a failure means.
#include <string>
#include <string_view>

namespace torva::nexory::reports {

// A lower-case, dashed version-4 UUID of 36 characters.
bool isUuidV4(std::string_view text);

struct InstallationIdentity {
    std::string id;            // never empty: read, or drawn
    bool unreadable = false;   // a file was there but held no identifier
    bool drawn = false;        // the identifier is new
    bool written = false;      // a drawn identifier is in the file
};

// Reads the identifier (present and under 64 bytes, trimmed) or draws and
// writes a new one through a temporary file. A file that holds no
// identifier is first kept aside and logged (keepUnreadableAside, area
// "report"); when it cannot be moved the new identifier is not written.
InstallationIdentity installationIdentity(const std::string& folder);

}  // namespace torva::nexory::reports
