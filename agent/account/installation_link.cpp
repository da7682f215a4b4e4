/*
 * Sends the installation and machine identifiers to the store and turns the HTTP answer into a
 * Reply. requestInstallationLink checks its input, signs and posts the request, and hands the
 * response to readLinkAnswer. runLinkTask wraps such a request for a task thread and leaves the
 * result in the slot under its mutex.
 */
#include "agent/account/installation_link.h"

#include "agent/base/reply_builders.h"
#include "agent/https/answer_limits.h"
#include "agent/https/client_auth.h"
#include "agent/store/machine_id.h"
#include "agent/store/store_config.h"
#include "agent/base/wipe_text.h"
#include "common/base/json_reader.h"
#include "common/base/json_writer.h"

namespace torva::nexory {
namespace {

// Limits what the store can add to a reply code: 1 to 48 upper-case letters, digits and
// underscores.
bool isStoreCodeWord(const juce::String& code) {
    if (code.isEmpty() || code.length() > 48) return false;
    for (auto p = code.getCharPointer(); !p.isEmpty(); ++p) {
        const juce::juce_wchar c = *p;
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

}  // namespace

bool isInstallationId(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Counted from 1: hyphens at 9, 14, 19 and 24, the version digit at 15 and the variant
        // digit at 20.
        const std::size_t position = i + 1;
        if (position == 9 || position == 14 || position == 19 || position == 24) {
            if (c != '-') return false;
        } else if (position == 15) {
            if (c != '4') return false;
        } else if (position == 20) {
            if (c != '8' && c != '9' && c != 'a' && c != 'b') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

Reply requestInstallationLink(const std::string& accessToken, const std::string& installationId) {
    const std::string url = installationUrl();
    // No configured address is reported as unavailable before the identifier is looked at.
    if (url.empty()) return replyWith(ReplyStatus::needsNetwork, "LINK_UNAVAILABLE");
    if (!isInstallationId(installationId)) return replyWith(ReplyStatus::protocolError, "LINK_REFUSED");
    auto* object = new juce::DynamicObject();
    object->setProperty("installationId", juce::String(installationId));
    object->setProperty("machineId", tvlic::machineId());
    // The var takes a counted reference to the object and frees it, so there is no delete here.
    const std::string body = compactJson(juce::var(object));
    const SignedJsonRequest request = signedJsonRequest(url, accessToken, body, installationLinkAnswerLimit);
    return readLinkAnswer(signedJsonPostResigning(request));
}

Reply readLinkAnswer(const tvlic::HttpResponse& response) {
    const int status = response.status;
    if (status == 204) return replyWith(ReplyStatus::ok, "LIEN_FAIT");
    if (status == 404) return replyWith(ReplyStatus::needsNetwork, "LINK_UNAVAILABLE");
    if (status == 429) return replyWith(ReplyStatus::needsNetwork, "LINK_RATE_LIMITED");
    if (status == 401) return replyWith(ReplyStatus::needsLogin, "LINK_ACCOUNT_REFUSED");
    if (status == 400) return replyWith(ReplyStatus::denied, "LINK_REFUSED");
    // Status 0 is treated like a server error: a network matter, not a refusal.
    if (status == 0 || status >= 500) return replyWith(ReplyStatus::needsNetwork, "LINK_UNREACHABLE");
    // A 409 whose body has the code "ALREADY_USED" gives "LINK_HTTP_409_ALREADY_USED"; without a
    // usable code it stays "LINK_HTTP_409".
    std::string code = "LINK_HTTP_" + std::to_string(status);
    const json::Parsed answer = json::parseStrict(json::utf8View(response.body));
    if (answer.ok && answer.value.getDynamicObject() != nullptr) {
        const juce::var storeCode = answer.value.getProperty("code", {});
        if (storeCode.isString() && isStoreCodeWord(storeCode.toString()))
            code += "_" + storeCode.toString().toStdString();
    }
    return replyWith(ReplyStatus::denied, code);
}

void runLinkTask(LinkSlot& slot,
                 const std::function<Reply(const std::string& token, const std::string& installationId)>& task) {
    Reply result;
    try {
        result = task(slot.token, slot.installationId);
    } catch (...) {
        result = replyWith(ReplyStatus::internalError, "LINK_INTERRUPTED");
    }
    // Wiped whether the task returned or threw, and before the result is published. The mutex is
    // taken only afterwards, so it is not held during the request.
    wipeText(slot.token);
    std::lock_guard lock(slot.mutex);
    slot.result = std::move(result);
}

}  // namespace torva::nexory
