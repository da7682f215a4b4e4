#pragma once
// The coded advice for the support team: one pass of fixed rules over a
// finished report, and the reading functions those rules and the client
// findings share. Reads are forgiving: a missing or mistyped value never
// matches, so a partial report only silences the rules that need it.
#include <string>

#include <juce_core/juce_core.h>

#include "app/diagnostic/base/options.h"

namespace torva::nexory::diagnostic {

inline constexpr int adviceLimit = 40;

// The named property; void when missing or when `object` is no object.
juce::var fieldOf(const juce::var& object, const char* name);
// The property is a boolean equal to `expected`.
bool isFlag(const juce::var& object, const char* name, bool expected);
// The array held, or one shared empty array.
const juce::Array<juce::var>& itemsOf(const juce::var& list);
// An integer or a double as a double, else `fallback`.
double numberOf(const juce::var& object, const char* name, double fallback);
// A string's UTF-8, else empty.
std::string textAt(const juce::var& object, const char* name);
// Appends {"code", "level", "fr", "en"} while the list holds fewer than 40.
void addAdvice(juce::var& list, const char* code, bool important, const std::string& fr, const std::string& en);
bool isNexoryProcess(const std::string& process);
// The run found the agent stopped: its program does not run, or the service
// manager says its service is stopped (a process of that name may belong to
// another copy of the program).
bool agentFoundStopped(const juce::var& agent);

// The advice list of a report: never empty, "important" items first.
juce::var advise(const juce::var& report, const Options& options);

}  // namespace torva::nexory::diagnostic
