#pragma once
// The machine identifier the agent sends with its store requests.
#include <juce_core/juce_core.h>

namespace tvlic {

// Computed once per process, thread-safely.
juce::String machineId();

// The rule behind it: the device identifier when there is one, else "fb-"
// and the SHA-256 (hex) of "computer|logon|os".
juce::String machineIdFrom(const juce::String& deviceId, const juce::String& computerName,
                           const juce::String& logonName, const juce::String& osName);

}  // namespace tvlic
