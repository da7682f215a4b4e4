/*
 * Reads the machine's audio facts and turns a flow's fact into an endpoint by splitting it at the
 * first space into a rate and a name.
 */
#include "platform/audio/audio_endpoints.h"

#include <charconv>

#include "platform/base/machine.h"

namespace platform {

bool audioEnumeratorAvailable() { return machineFact("audio.enumerator") != "unavailable"; }

std::optional<AudioEndpoint> defaultAudioEndpoint(AudioFlow flow) {
    const std::string fact = machineFact(flow == AudioFlow::render ? "audio.render" : "audio.capture");
    if (fact.empty()) return std::nullopt;
    const std::size_t space = fact.find(' ');
    const std::string_view rate = std::string_view(fact).substr(0, space);
    AudioEndpoint endpoint;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(rate.data(), rate.data() + rate.size(), value);
    // The whole token must be a number: "48000" gives a rate, while "-" or "48000Hz" leaves
    // sampleRate unset and the name is still kept.
    if (error == std::errc() && end == rate.data() + rate.size() && !rate.empty()) endpoint.sampleRate = value;
    if (space != std::string::npos) endpoint.friendlyName = fact.substr(space + 1);
    return endpoint;
}

}  // namespace platform
