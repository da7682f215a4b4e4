/*
 * Reports the default playback and recording endpoints through one shared helper, then the driver
 * names found in the registry. A failed enumerator ends the section before the inputs and drivers,
 * and a machine that is not the real one writes nothing.
 */
#include "app/diagnostic/probes/computer_probes.h"
#include "app/diagnostic/base/report_values.h"
#include "app/diagnostic/base/windows_helpers.h"
#include "platform/audio/audio_endpoints.h"

namespace torva::nexory::diagnostic::platform {
namespace {

juce::var endpointValue(::platform::AudioFlow flow) {
    const auto endpoint = ::platform::defaultAudioEndpoint(flow);
    if (!endpoint) return unreadableValue("absent");
    juce::var device = newObject();
    if (endpoint->friendlyName) setField(device, "name", textValue(*endpoint->friendlyName));
    if (endpoint->sampleRate) setField(device, "sampleRate", static_cast<juce::int64>(*endpoint->sampleRate));
    return device;
}

}  // namespace

void audio(Env& env, Section& section) {
    if (!realMachine(env.options)) return;
    // Asked first, so that a broken audio system reads as "failed" and not as a missing device.
    if (!::platform::audioEnumeratorAvailable()) {
        section.set("output", unreadableValue("failed"));
        return;
    }
    section.set("output", endpointValue(::platform::AudioFlow::render));
    section.set("input", endpointValue(::platform::AudioFlow::capture));
    std::vector<std::string> drivers;
    // Reads the 64-bit view, so a driver registered only in the 32-bit view is not listed.
    for (const auto& name : registrySubkeys(RegistryRoot::localMachine, u"SOFTWARE\\ASIO", ::platform::reg::wow64Key64))
        drivers.push_back(wideToUtf8(name));
    section.set("asioDrivers", linesValue(drivers));
}

}  // namespace torva::nexory::diagnostic::platform
