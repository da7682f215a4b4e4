#pragma once
// Helpers of the agent tests: peers, payloads and a capture of log lines.
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "agent/log/agent_log.h"
#include "agent/pipe/peer_process.h"
#include "common/tvrc/tvrc_payloads.h"
#include "common/tvrc/tvrc_wire.h"
#include "platform/processes/process.h"

namespace agent_testing {

using namespace torva::nexory;

inline PeerProcess peerOf(std::string imagePath, std::string userSid = "S-1-5-21-1000-2000-3000-1001") {
    PeerProcess peer;
    peer.processId = 0;
    peer.userSid = std::move(userSid);
    peer.imagePath = std::move(imagePath);
    return peer;
}

// The own process as a complete peer record.
inline PeerProcess ownPeer(std::string imagePath) {
    PeerProcess peer = peerOf(std::move(imagePath));
    const auto own = platform::processById(platform::ownProcessId());
    peer.processId = own->pid;
    peer.creationTime = own->creationTime;
    peer.complete = true;
    return peer;
}

inline std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }
inline std::string textOf(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

inline std::array<std::uint8_t, 24> testNonce() {
    std::array<std::uint8_t, 24> nonce{};
    for (std::size_t i = 0; i < nonce.size(); ++i) nonce[i] = static_cast<std::uint8_t>(0xA0 + i);
    return nonce;
}

inline tvrc::Bytes productQueryPayload(std::string_view productId, std::string_view version,
                                       std::string_view location = "C:\\Program Files\\Common Files\\VST3\\Synth.vst3\\") {
    tvrc::Bytes out;
    tvrc::putText(out, productId, 96);
    tvrc::putText(out, "detail", 96);
    tvrc::putText(out, version, 96);
    tvrc::putText(out, location, 4096);
    const auto nonce = testNonce();
    out.insert(out.end(), nonce.begin(), nonce.end());
    return out;
}

// Collects every line emitted while it lives.
class LogCapture {
public:
    LogCapture() {
        setAgentLogObserver([this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~LogCapture() { setAgentLogObserver({}); }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace agent_testing
