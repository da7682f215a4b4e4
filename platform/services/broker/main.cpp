// nexory-scm: the stand-in machine's service control manager.
//   nexory-scm [--root PATH] [--start-timeout-ms N] [--control-timeout-ms N]
//              [--first-request-timeout-ms N] [--failure-time-divisor N]
//              [--consent-timeout-ms N]
// Without --root it serves $NEXORY_MACHINE_ROOT.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/machine_standin.h"
#include "platform/services/broker/scm_broker.h"

// Options are read left to right, so a repeated one keeps its last value. Exit status 2 means
// unusable arguments or no root; otherwise the status is the broker's.
int main(int argc, char** argv) {
    std::filesystem::path root = platform::machineRoot();
    platform::BrokerOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given last, without its value, matches no branch below and ends in the usage
        // message.
        const bool hasValue = i + 1 < argc;
        if (arg == "--root" && hasValue) {
            // The ++i consumes the value, so it is not read as an option itself, even when it
            // begins with dashes.
            root = argv[++i];
        } else if (arg == "--start-timeout-ms" && hasValue) {
            options.startTimeout = std::chrono::milliseconds(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--control-timeout-ms" && hasValue) {
            options.controlTimeout = std::chrono::milliseconds(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--first-request-timeout-ms" && hasValue) {
            options.firstRequestTimeout = std::chrono::milliseconds(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--consent-timeout-ms" && hasValue) {
            options.consentTimeout = std::chrono::milliseconds(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--failure-time-divisor" && hasValue) {
            // A divisor of 0 has the effect of 1, because FailureCount::failed replaces it.
            options.failureTimeDivisor = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else {
            std::fprintf(stderr, "usage: nexory-scm [--root PATH] [--start-timeout-ms N] [--control-timeout-ms N] "
                                 "[--first-request-timeout-ms N] [--failure-time-divisor N] [--consent-timeout-ms N]\n");
            return 2;
        }
    }
    // Checked only after the loop, because --root may supply what the environment did not.
    if (root.empty()) {
        std::fprintf(stderr, "nexory-scm: no machine root (NEXORY_MACHINE_ROOT or --root)\n");
        return 2;
    }
    platform::useMachineRoot(root);
    return platform::runServiceBroker(root, options);
}
