// Makes an update package set from a built program: "<stem>.zip" holding the
// program as its one stored entry, "<stem>.sig" with the package signer's
// signature over the whole ZIP file, and, with --version, "<stem>.version".
// Works on host paths; each file is written under a temporary name and moved
// into place.
//
//   nexory-package --program FILE --name ENTRY --key SIGNER.key.pem --out DIR --stem STEM [--version TEXT]
#include <sodium.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "tools/package_writer.h"
#include "tools/tool_files.h"

namespace fs = std::filesystem;
namespace writer = torva::nexory::package_writer;
namespace files = torva::nexory::tool_files;

namespace {

int usage() {
    std::cerr << "usage: nexory-package --program FILE --name ENTRY --key SIGNER.key.pem --out DIR --stem STEM"
                 " [--version TEXT]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string program, name, keyPath, outDir, stem, version;
    bool haveVersion = false;
    if (!files::readOptions(argc, argv,
                            {{"--program", &program},
                             {"--name", &name},
                             {"--key", &keyPath},
                             {"--out", &outDir},
                             {"--stem", &stem},
                             {"--version", &version, &haveVersion}}))
        return usage();
    if (program.empty() || name.empty() || keyPath.empty() || outDir.empty() || stem.empty()) return usage();

    std::string entry, pem;
    if (!files::readWhole(program, entry) || entry.empty() || !files::readWhole(keyPath, pem)) {
        std::cerr << "nexory-package: cannot read the program or the key\n";
        return 1;
    }
    auto seed = writer::seedFromPem(pem);
    sodium_memzero(pem.data(), pem.size());
    if (!seed) {
        std::cerr << "nexory-package: " << keyPath << " is no Ed25519 private key\n";
        return 1;
    }
    const auto package = writer::storedPackage(
        name, std::span(reinterpret_cast<const std::uint8_t*>(entry.data()), entry.size()));
    const std::string signature = writer::signatureText(package, *seed) + "\r\n";
    sodium_memzero(seed->data(), seed->size());

    const fs::path dir(outDir);
    const auto write = [](const fs::path& path, std::string_view text) {
        return static_cast<bool>(files::writeReplacing(path, {text}, ".writing"));
    };
    if (!write(dir / (stem + ".zip"), files::asText(package)) || !write(dir / (stem + ".sig"), signature) ||
        (haveVersion && !write(dir / (stem + ".version"), version))) {
        std::cerr << "nexory-package: cannot write into " << outDir << "\n";
        return 1;
    }
    return 0;
}
