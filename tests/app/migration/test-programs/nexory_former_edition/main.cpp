// The former editions a manual run can place (scripts/run --former-edition,
// nexory-machine former-edition): the VST3 bundles of a known release of the
// maker's former Sonwick and of its former beta, as their setups left them,
// made at build time.
//   nexory_former_edition <output folder>   writes Sonwick.vst3 and Sonwick_beta.vst3 there
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/former_releases.h"
#include "support/temp_machine.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: nexory_former_edition <output folder>\n");
        return 2;
    }
    namespace fs = std::filesystem;
    namespace ts = testing_support;
    // The fifth known release of each, "1.4.0".
    for (const auto& [identity, fileName] : {std::pair<std::string, std::string>{"sonwick", "Sonwick"},
                                             std::pair<std::string, std::string>{"sonwick-beta", "Sonwick_beta"}}) {
        const fs::path bundle = fs::path(argv[1]) / (fileName + ".vst3");
        std::error_code ec;
        fs::remove_all(bundle, ec);
        const auto image = ts::formerReleaseImage(identity, "vst3", ts::formerReleaseVersion(4));
        ts::writeHostFile(bundle / "Contents" / "x86_64-win" / (fileName + ".vst3"),
                          std::string(image.begin(), image.end()));
    }
    return 0;
}
