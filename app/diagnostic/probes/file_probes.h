#pragma once
// The probes of single files and folders: who owns a folder and whether it
// takes new files, whether a plug-in could be moved now, whether a program
// carries the maker's signature, and what a plug-in binary says it is. Each
// reads what Windows or the file says and changes nothing; failures are
// facts in the result.
#include <cstdint>
#include <optional>
#include <string>

#include <juce_core/juce_core.h>

#include "app/diagnostic/probes/binary_architectures.h"
#include "app/diagnostic/base/machine_file.h"
#include "platform/files/files.h"

namespace torva::nexory::diagnostic {

struct PluginIdentity {
    bool found = false;  // the binary was found and opened
    std::string bundleIdentifier;
    std::string version;  // the identity's, else the binary's file version
    std::string name;     // the plug-in's file or bundle name without extension
    std::string company;
    std::string auCode;   // not read on this system
    std::string binary;   // the file the facts were read from
    std::string productId;  // empty without a valid identity section; then the three below are empty too
    std::string buildId;
    std::string environment;
};

namespace platform {

// {"what", "owner", "writable", "locked"}: "what" is "is-file",
// "is-folder", "is-link", "is-absent" or "is-unreadable" (the last two
// alone); "writable" and "locked" for folders only.
juce::var fileRights(const File& path);

// True when the file or folder could be deleted or moved now: it opens for
// deletion, or its folder grants deleting its children.
bool isMovable(const File& path);

// By extension: ".dll" (an existing file) for "vst2", ".vst3", ".clap", and
// ".aaxplugin" for any other format.
bool isPluginFile(const File& file, const std::string& format);

// {"signature": "valid" | "other-publisher" | "unsigned" | "invalid"} and,
// for the last two, "code": the verification's result in hexadecimal. The
// flag is the caller's (which editions it asks about); the maker's signer
// test always runs.
juce::var signatureOf(const File& path, bool makersEdition = true);

PluginIdentity pluginIdentity(const File& plugin);

// The identity record's JSON text of an open binary, or none.
std::optional<std::string> identitySection(::platform::File& binary);

// Exactly `size` bytes at `offset`; false for anything less.
bool readAt(::platform::File& file, std::uint64_t offset, std::uint8_t* buffer, std::uint64_t size);
// A reader for binaryArchitectures over an open file it keeps.
Reader readerOf(std::shared_ptr<::platform::File> file);

}  // namespace platform
}  // namespace torva::nexory::diagnostic
