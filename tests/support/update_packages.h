#pragma once
// Update packages for tests: program images with a version block, package
// files signed with the build's package signer, and newer copies of built
// programs made with the version patcher.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/names/names.h"
#include "common/packages/program_version.h"

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text);
std::string textOf(const Bytes& bytes);

// An image of filler bytes with one version block (file version
// major.minor.patch.build) at `offset`.
Bytes imageWithVersion(std::uint16_t major, std::uint16_t minor, std::uint16_t patch, std::uint16_t build = 0,
                       std::size_t size = 600, std::size_t offset = 200);
// The 92 bytes of a version block alone.
Bytes versionBlock(std::uint16_t major, std::uint16_t minor, std::uint16_t patch, std::uint16_t build = 0);

// The version one patch above this build's, as a text, and its block: what a
// newer copy of a built program carries.
inline const std::string nextPatchVersion = std::to_string(torva::nexory::names::versionMajor) + "." +
                                            std::to_string(torva::nexory::names::versionMinor) + "." +
                                            std::to_string(torva::nexory::names::versionPatch + 1);
inline Bytes nextPatchVersionBlock() {
    return versionBlock(torva::nexory::names::versionMajor, torva::nexory::names::versionMinor,
                        torva::nexory::names::versionPatch + 1);
}

// A package file: the one stored entry, as the package tool writes it.
Bytes storedPackage(std::string_view name, const Bytes& entry);
// The base64 signature text of `bytes` by the build's package signer.
std::string packageSignature(const Bytes& bytes);
// The same by a key made for the test, which the programs do not trust.
std::string foreignSignature(const Bytes& bytes);

std::filesystem::path packageSignerKeyFile();

// The build's feed signer (the private half stays in the build folder), the
// base64 signature of a document by it, and the document with its trailing
// signature comment as the feed server serves it.
std::filesystem::path feedSignerKeyFile();
std::string feedSignature(std::string_view document);
std::string signedFeed(const std::string& document);
std::filesystem::path packageTool();
std::filesystem::path versionPatchTool();

// Copies a built program with another version, signed again by a test
// signer (tests/support/test_pki.h); true when the tool succeeded.
bool patchProgramVersion(const std::filesystem::path& in, const std::filesystem::path& out,
                         const std::string& version, const std::string& signer = "maker-signer");

}  // namespace testing_support
