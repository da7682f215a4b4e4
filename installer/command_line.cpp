/*
 * Turns the argument list into Arguments, checking combinations only after the whole list is read,
 * so the order of flags doesn't matter there.
 */
#include "installer/command_line.h"

namespace torva::nexory::installer {

// `french` stays empty without a language flag, which lets the caller keep its own default; "--fr
// --en" gives false.
std::optional<Arguments> parseArguments(const std::vector<std::string>& arguments) {
    Arguments a;
    bool preview = false;
    for (const auto& argument : arguments) {
        if (argument == "--preview")
            preview = true;
        else if (argument == "--verify")
            a.verify = true;
        else if (argument == "--self-test")
            a.selfTest = true;
        else if (argument == "--capture")
            a.capture = true;
        else if (argument == "--fr")
            a.french = true;
        else if (argument == "--en")
            a.french = false;
        else
            return std::nullopt;
    }
    if (a.verify && (preview || a.selfTest)) return std::nullopt;
    if (a.capture && !a.selfTest) return std::nullopt;
    a.preview = preview || a.selfTest;
    return a;
}

}  // namespace torva::nexory::installer
