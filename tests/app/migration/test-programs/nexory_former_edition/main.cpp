// The former edition a manual run can place (scripts/run --former-edition):
// the VST3 bundle of a known release of the maker's former Sonwick, as its
// former setup left it, made at build time.
//   nexory_former_edition <output folder>   writes <output folder>/Sonwick.vst3
#include <cstdio>
#include <filesystem>

#include "support/former_releases.h"
#include "support/temp_machine.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: nexory_former_edition <output folder>\n");
        return 2;
    }
    namespace fs = std::filesystem;
    namespace ts = testing_support;
    const fs::path bundle = fs::path(argv[1]) / "Sonwick.vst3";
    std::error_code ec;
    fs::remove_all(bundle, ec);
    // The fifth known release, "1.4.0".
    const auto image = ts::formerReleaseImage("sonwick", "vst3", ts::formerReleaseVersion(4));
    ts::writeHostFile(bundle / "Contents" / "x86_64-win" / "Sonwick.vst3", std::string(image.begin(), image.end()));
    return 0;
}
