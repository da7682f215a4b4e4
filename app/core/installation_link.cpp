/*
 * Asks the agent to link this installation until it gives an answer other than pending, then logs
 * the last answer and records a final one in the marker file. The request's own functions replace
 * the agent call and the sleep where set.
 */
#include "app/core/installation_link.h"

#include <thread>

#include "app/core/agent_request.h"
#include "app/core/program_log.h"
#include "app/core/reply_checks.h"
#include "platform/files/files.h"

namespace torva::nexory {

void linkInstallation(LinkSeries& series, LinkRequest request) {
    const auto agent = request.agent ? request.agent : [](MessageType type, std::vector<std::uint8_t> payload, int ms,
                                                          const std::atomic<bool>* cancel) {
        return agentRequest(type, std::move(payload), ms, cancel);
    };
    const auto wait = request.wait ? request.wait : [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    Reply last;
    bool asked = false;
    // The stop flag is read only between attempts, so a stop takes effect after the current
    // request and wait.
    for (int attempt = 0; attempt < 20 && !series.stop.load(); ++attempt) {
        last = agent(MessageType::installationLink, request.payload, 4000, nullptr);
        asked = true;
        if (last.status != ReplyStatus::pending) break;
        wait(std::chrono::milliseconds(1500));
    }
    // A series stopped before its first request has no answer to log.
    if (asked) {
        // A refusal is final too, so it also gets the marker.
        const bool linked = (last.status == ReplyStatus::ok && last.code == "LIEN_FAIT") || last.code == "LINK_REFUSED";
        log(juce::String("link: ") + juce::String(statusName(last)));
        if (linked &&
            platform::writeFileReplacing(request.markerFile, request.markerText + "\r\n") != platform::winerr::success)
            log("link: installation-linked not written");
    }
    // Cleared last, when the marker has been dealt with.
    series.inProgress.store(false);
}

}  // namespace torva::nexory
