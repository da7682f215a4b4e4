#pragma once
// The pieces of the move of a format's installed plug-ins that decide
// without touching anything: which folders the account may move copies out
// of, what a refused placement tells the user, and when an old copy that
// could not be set aside is a DAW's doing.
#include <functional>
#include <string>
#include <string_view>

#include <juce_core/juce_core.h>

namespace torva::nexory {

// An existing folder that is no link and lies outside the folders only the
// updater service writes: the account moves copies out of it itself.
bool existingTargets(std::string_view folder);

// The folder of a copy's address: trailing separators dropped (one character
// kept), then cut before the last "\" or "/"; a separator at the very start
// keeps it, no separator gives an empty text.
std::string moveParentOf(std::string_view address);

// The user's sentence for a placement answer other than the expected one.
juce::String heldByDawOutcome(const std::string& answer);

// A set-aside that failed with the error: true when a DAW holds the copy
// (sharing or lock violation, or access denied while a DAW runs).
bool setAsideHeldByDaw(int error, const std::function<bool()>& dawRunning);

}  // namespace torva::nexory
