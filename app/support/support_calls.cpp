/*
 * Makes the inbox's calls to the store with a bearer token and deals with a refused one.
 * authorised takes the token from the shared holder, or gets one through tokenFor, then does a GET
 * or a POST depending on whether the call has a body. After a 401 it can go round once more. It
 * sets an outcome when no usable token could be had; other HTTP answers go back as they came, for
 * the caller to read.
 */
#include "app/support/support_calls.h"

#include "app/support/support_answers.h"

namespace torva::nexory {
namespace {

std::string urlOf(const inbox::Engine::Host& host, const std::string& path) {
    // Without an origin function the URL is the bare path.
    return (host.origin ? host.origin() : std::string()) + path;
}

}  // namespace

namespace supporthttp {

supportsend::Answer get(const inbox::Engine::Host& host, const std::string& path, const std::string& token,
                        std::uint64_t answerLimit, const std::atomic<bool>* cancel) {
    Request request;
    request.method = "GET";
    request.url = urlOf(host, path);
    request.bearerToken = token;
    request.answerLimit = answerLimit;
    supportsend::Answer answer = host.fetch(request, {}, cancel);
    // Wipes only the copy in the request; the caller still has its own token to wipe.
    supportsend::wipe(request.bearerToken);
    return answer;
}

supportsend::Answer post(const std::string& url, const std::string& token, const supportsend::Body& body,
                         const Progress& progress, const std::atomic<bool>* cancel) {
    Request request;
    request.method = "POST";
    request.url = url;
    request.bearerToken = token;
    // Only a pointer is stored, so the caller's body must stay unchanged until perform returns.
    request.body = &body;
    supportsend::Answer answer = perform(request, progress, cancel);
    supportsend::wipe(request.bearerToken);
    return answer;
}

}  // namespace supporthttp

namespace inbox {

// The id is inserted without escaping; one that passed isThreadId holds only hexadecimal digits
// and hyphens.
std::string threadPath(const juce::String& id) { return std::string(threadsPath) + "/" + id.toStdString(); }

std::string repliesPath(const juce::String& id) { return threadPath(id) + "/replies"; }

CallResult authorised(const Engine::Host& host, Engine::Job& job, const std::shared_ptr<supportsend::Token>& holder,
                      const Call& call) {
    CallResult result;
    if (holder == nullptr || !host.agent) {
        result.outcome = Outcome{refusedKind};
        result.note = "inbox: no token holder";
        return result;
    }
    // Both callbacks refer to host and job, so access must not outlive this call.
    const supportsend::TokenAccess access{
        [&host, &job](MessageType type) { return host.agent(type, &job.cancel); },
        [&host, &job] { return host.pause(&job.cancel); }};
    for (int refusals = 0;;) {
        std::string token = holder->current();
        if (token.empty()) {
            if (auto failure = supportsend::tokenFor(*holder, access, &job.cancel)) {
                // Cancellation comes back with neither an outcome nor a new note, unlike the
                // failures below.
                if (failure->kind == supportsend::cancelled) {
                    result.cancelled = true;
                    return result;
                }
                result.note = "inbox: no token, " + failure->text;
                Outcome outcome;
                switch (failure->kind) {
                case supportsend::closed:
                    outcome.closed = outcome.closedEverywhere = true;
                    break;
                case supportsend::signInNeeded: outcome.kind = signIn; break;
                case supportsend::rateLimited:
                    outcome.kind = wait;
                    outcome.detail = waitMinutes(failure->retryAfter);
                    break;
                case supportsend::refused: outcome.kind = refusedKind; break;
                default: outcome.kind = network; break;
                }
                result.outcome = outcome;
                return result;
            }
            token = holder->current();
            if (token.empty()) {
                result.outcome = Outcome{network};
                result.note = "inbox: token lost";
                return result;
            }
        }
        supportsend::Answer answer = call.body == nullptr
                                         ? supporthttp::get(host, call.path, token, call.answerLimit, &job.cancel)
                                         : Engine::post(host, call.path, token, *call.body, job, call.answerLimit);
        supportsend::wipe(token);
        result.status = answer.status;
        result.body = std::move(answer.body);
        result.retryAfter = answer.retryAfter;
        result.error = std::move(answer.errorText);
        result.aborted = answer.cancelled;
        // The job's flag is tested as well, because it may be set after the answer has arrived in
        // full; aborted tells the two cases apart.
        if (answer.cancelled || job.cancel.load()) {
            result.cancelled = true;
            return result;
        }
        // A 401 with the code UNAUTHENTICATED goes back to the caller and the token is kept; with
        // any other code the token is forgotten.
        if (result.status != 401 || answerCode(result.body) == "UNAUTHENTICATED") return result;
        holder->forget();
        if (++refusals == 2) {
            result.outcome = Outcome{signIn};
            result.note = "inbox: token refused twice";
            return result;
        }
        // This note stays in the result if the second round gets an answer.
        result.note = "inbox: token refused, again";
    }
}

}  // namespace inbox
}  // namespace torva::nexory
