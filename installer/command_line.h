#pragma once
// The installer's arguments: "--preview", "--verify", "--self-test",
// "--capture", "--fr", "--en", each spelled exactly so.
#include <optional>
#include <string>
#include <vector>

namespace torva::nexory::installer {

inline constexpr int exitInvalidArguments = 87;

struct Arguments {
    bool preview = false;
    bool verify = false;
    bool selfTest = false;  // implies preview
    bool capture = false;
    std::optional<bool> french;  // the last of "--fr"/"--en"
};

// None (exit 87) for an unknown argument, "--verify" with "--preview" or
// "--self-test", or "--capture" without "--self-test".
std::optional<Arguments> parseArguments(const std::vector<std::string>& arguments);

}  // namespace torva::nexory::installer
