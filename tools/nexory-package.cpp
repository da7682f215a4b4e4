// Makes an update package set from a built program: "<stem>.zip" holding the
// program as its one stored entry, "<stem>.sig" with the package signer's
// signature over the whole ZIP file, and, with --version, "<stem>.version".
// Works on host paths; each file is written under a temporary name and moved
// into place.
//
//   nexory-package --program FILE --name ENTRY --key SIGNER.key.pem --out DIR --stem STEM [--version TEXT]
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/package_writer.h"

namespace fs = std::filesystem;
namespace writer = torva::nexory::package_writer;

namespace {

bool readWhole(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return !in.bad();
}

bool writeFile(const fs::path& path, std::string_view bytes) {
    const fs::path temp = path.string() + ".writing";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            std::error_code ec;
            fs::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) fs::remove(temp, ec);
    return !ec;
}

int usage() {
    std::cerr << "usage: nexory-package --program FILE --name ENTRY --key SIGNER.key.pem --out DIR --stem STEM"
                 " [--version TEXT]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string program, name, keyPath, outDir, stem, version;
    bool haveVersion = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        if (arg == "--program") program = value;
        else if (arg == "--name") name = value;
        else if (arg == "--key") keyPath = value;
        else if (arg == "--out") outDir = value;
        else if (arg == "--stem") stem = value;
        else if (arg == "--version") version = value, haveVersion = true;
        else return usage();
    }
    if (program.empty() || name.empty() || keyPath.empty() || outDir.empty() || stem.empty()) return usage();

    std::string entry, pem;
    if (!readWhole(program, entry) || entry.empty() || !readWhole(keyPath, pem)) {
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
    const std::string_view zip(reinterpret_cast<const char*>(package.data()), package.size());
    if (!writeFile(dir / (stem + ".zip"), zip) || !writeFile(dir / (stem + ".sig"), signature) ||
        (haveVersion && !writeFile(dir / (stem + ".version"), version))) {
        std::cerr << "nexory-package: cannot write into " << outDir << "\n";
        return 1;
    }
    return 0;
}
