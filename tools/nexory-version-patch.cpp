// Makes a copy of a built program that carries another file version: the
// words of its one version block are rewritten and, given a signer, the copy
// is signed again (its old signature trailer is dropped first). Tests and
// scripts/run use it to make "newer" programs. Works on host paths.
//
//   nexory-version-patch --in FILE --out FILE --version A.B.C [--key KEY.pem --chain CHAIN.pem]
#include <sodium.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "common/packages/program_version.h"
#include "platform/signing/signature_trailer.h"
#include "tools/tool_files.h"

namespace fs = std::filesystem;
namespace updates = torva::nexory::updates;
namespace files = torva::nexory::tool_files;

namespace {

void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

int usage() {
    std::cerr << "usage: nexory-version-patch --in FILE --out FILE --version A.B.C [--key KEY.pem --chain CHAIN.pem]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string in, out, versionArg, keyPath, chainPath;
    if (!files::readOptions(argc, argv,
                            {{"--in", &in},
                             {"--out", &out},
                             {"--version", &versionArg},
                             {"--key", &keyPath},
                             {"--chain", &chainPath}}))
        return usage();
    if (in.empty() || out.empty() || versionArg.empty() || keyPath.empty() != chainPath.empty()) return usage();
    const auto version = updates::parseAnnouncedVersion(versionArg);
    if (!version || version->major > 0xFFFF || version->minor > 0xFFFF || version->patch > 0xFFFF) {
        std::cerr << "nexory-version-patch: the version must be a.b.c with parts up to 65535\n";
        return 2;
    }

    std::string content;
    if (!files::readWhole(in, content)) {
        std::cerr << "nexory-version-patch: cannot read " << in << "\n";
        return 1;
    }
    std::vector<std::uint8_t> bytes(content.begin(), content.end());
    bytes.resize(static_cast<std::size_t>(platform::unsignedLength(bytes)));
    const auto key = updates::versionKeyOffset(bytes);
    if (!key || !updates::versionFromImage(bytes)) {
        std::cerr << "nexory-version-patch: " << in << " has no single version block\n";
        return 1;
    }
    // dwFileVersionMS/LS at key + 42, then dwProductVersionMS/LS at key + 50.
    for (const std::size_t at : {*key + 42, *key + 50}) {
        put16(bytes, at, version->minor);
        put16(bytes, at + 2, version->major);
        put16(bytes, at + 4, 0);
        put16(bytes, at + 6, version->patch);
    }

    if (!keyPath.empty()) {
        std::string keyPem, chainPem;
        if (!files::readWhole(keyPath, keyPem) || !files::readWhole(chainPath, chainPem)) {
            std::cerr << "nexory-version-patch: cannot read the key or the chain\n";
            return 1;
        }
        std::string error;
        const auto trailer = platform::makeSignatureTrailer(bytes, keyPem, chainPem, error);
        sodium_memzero(keyPem.data(), keyPem.size());
        if (!trailer) {
            std::cerr << "nexory-version-patch: " << error << "\n";
            return 1;
        }
        bytes.insert(bytes.end(), trailer->begin(), trailer->end());
    }

    const auto written = files::writeReplacing(out, {files::asText(bytes)}, ".patching", fs::path(in));
    if (written.failure == files::Written::Failure::writing) {
        std::cerr << "nexory-version-patch: cannot write " << written.temp << ": " << written.error.message() << "\n";
        return 1;
    }
    if (!written) {
        std::cerr << "nexory-version-patch: cannot move the copy to " << out << "\n";
        return 1;
    }
    return 0;
}
