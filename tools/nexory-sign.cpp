// Signs a file the way the stand-in machine reads Authenticode signatures:
// appends a signature trailer (platform/signing/signature_trailer.h) made with a PEM
// private key and a PEM chain, signer first. A trailer already present is
// replaced. Works on host paths: it runs in the build, not on a machine.
//
//   nexory-sign --key KEY.pem --chain CHAIN.pem FILE [--out SIGNED]
#include <sodium.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/signing/signature_trailer.h"
#include "tools/tool_files.h"

namespace fs = std::filesystem;
namespace files = torva::nexory::tool_files;

namespace {

int usage() {
    std::cerr << "usage: nexory-sign --key KEY.pem --chain CHAIN.pem FILE [--out SIGNED]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path keyPath, chainPath, input, output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--key" || arg == "--chain" || arg == "--out") && i + 1 < argc) {
            (arg == "--key" ? keyPath : arg == "--chain" ? chainPath : output) = argv[++i];
        } else if (!arg.starts_with("--") && input.empty()) {
            input = arg;
        } else {
            return usage();
        }
    }
    if (keyPath.empty() || chainPath.empty() || input.empty()) return usage();
    if (output.empty()) output = input;

    std::string key, chain, content;
    if (!files::readWhole(keyPath, key) || !files::readWhole(chainPath, chain) || !files::readWhole(input, content)) {
        std::cerr << "nexory-sign: cannot read the key, the chain or " << input << "\n";
        return 1;
    }
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
    const auto body = bytes.first(static_cast<std::size_t>(platform::unsignedLength(bytes)));
    std::string error;
    const auto trailer = platform::makeSignatureTrailer(body, key, chain, error);
    sodium_memzero(key.data(), key.size());
    if (!trailer) {
        std::cerr << "nexory-sign: " << error << "\n";
        return 1;
    }

    // Written beside the target and moved over it, keeping the input's mode.
    const auto written =
        files::writeReplacing(output, {files::asText(body), files::asText(*trailer)}, ".signing", input);
    if (written.failure == files::Written::Failure::writing) {
        std::cerr << "nexory-sign: cannot write " << written.temp << ": " << written.error.message() << "\n";
        return 1;
    }
    if (!written) {
        std::cerr << "nexory-sign: cannot move the signed file into place: " << written.error.message() << "\n";
        return 1;
    }
    return 0;
}
