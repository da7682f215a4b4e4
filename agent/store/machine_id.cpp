#include "agent/store/machine_id.h"

#include "agent/https/tvlic_codecs.h"
#include "common/base/sha256_hex.h"
#include "platform/base/machine.h"

namespace tvlic {

juce::String machineIdFrom(const juce::String& deviceId, const juce::String& computerName,
                           const juce::String& logonName, const juce::String& osName) {
    if (deviceId.isNotEmpty()) return deviceId;
    const std::string text = (computerName + "|" + logonName + "|" + osName).toStdString();
    return "fb-" + juce::String(torva::nexory::sha256Hex(text));
}

juce::String machineId() {
    // The stand-in machine's identifier plays the device identifier.
    static const juce::String id =
        machineIdFrom(juce::String(platform::machineIdentifier()), juce::String(platform::computerName()),
                      juce::String(platform::currentAccountName()), juce::String(platform::osProductName()));
    return id;
}

}  // namespace tvlic
