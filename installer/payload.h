#pragma once
// The setup package the installer carries (RCDATA 12) and its expected
// SHA-256 (RCDATA 13, 64 lower-case hexadecimal characters): checked,
// written into a new private folder of the user's local application data,
// read back and compared, and its publisher checked on the open file that
// is then started.
#include <chrono>
#include <functional>
#include <string>

#include "platform/files/files.h"

namespace torva::nexory::installer {

inline constexpr unsigned packageResource = 12;
inline constexpr unsigned packageHashResource = 13;
inline constexpr const char* extractedFileName = "Harbelle Nexory Installer.exe";
inline constexpr const char* extractionPrefix = "Harbelle-";

// One extraction: its folder and file, the handles held on them, and what
// was made (so that cleanup removes only that).
struct PayloadFile {
    std::string folder;
    std::string file;
    platform::File folderHandle;
    platform::File fileHandle;  // read and execute, sharing read only, once checked
    bool fileCreated = false;
    bool folderCreated = false;

    PayloadFile() = default;
    ~PayloadFile() { cleanup(); }
    PayloadFile(const PayloadFile&) = delete;
    PayloadFile& operator=(const PayloadFile&) = delete;

    // Closes the handles, deletes the file and removes the folder (when empty).
    void cleanup();
};

// How the re-open waits between tries on a sharing violation (50 ms).
using RetryWait = std::function<void(std::chrono::milliseconds)>;

// The check and extraction; on success the file is held open in fileHandle
// and the folder in folderHandle. Any failure leaves the cleanup to the
// caller.
bool extractPayload(PayloadFile& payload);
bool extractPayload(PayloadFile& payload, const RetryWait& wait);

// SHGetKnownFolderPath; empty when it fails. Only the local application
// data folder is asked for.
std::string localAppDataPath();

// GetFileInformationByHandle succeeds, the entry is no link, and it is a
// folder exactly when wantFolder.
bool isPlainEntry(const platform::File& handle, bool wantFolder);

// Whether `text` is exactly the lower-case hexadecimal form of `digest`.
bool digestMatches(const unsigned char* digest, std::size_t digestSize, std::string_view text);

}  // namespace torva::nexory::installer
