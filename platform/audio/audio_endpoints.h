#pragma once
// The default audio endpoints of the console role, as Core Audio's device
// enumerator gives them (IMMDeviceEnumerator::GetDefaultAudioEndpoint and
// the device's property store). The stand-in machine's audio devices are
// facts of machine/facts.txt, never the host's sound cards:
// "audio.render" and "audio.capture" = "<sample rate> <friendly name>" (the
// rate "-" when the device format cannot be read; an absent fact: no such
// endpoint), and "audio.enumerator" = "unavailable" when the enumerator
// cannot be created (the audio service stopped).
#include <cstdint>
#include <optional>
#include <string>


namespace platform {

enum class AudioFlow { render, capture };

struct AudioEndpoint {
    std::optional<std::string> friendlyName;  // PKEY_Device_FriendlyName
    std::optional<std::uint32_t> sampleRate;  // nSamplesPerSec of PKEY_AudioEngine_DeviceFormat
};

// REGDB_E_CLASSNOTREG when no enumerator can be made.
inline constexpr std::uint32_t audioEnumeratorMissing = 0x80040154;

// Whether the device enumerator can be created (CoCreateInstance).
bool audioEnumeratorAvailable();
// None when the flow has no default endpoint (ERROR_NOT_FOUND).
std::optional<AudioEndpoint> defaultAudioEndpoint(AudioFlow flow);

}  // namespace platform
