/*
 * Sends a support request through the given poster and turns the answer into a Result. send
 * composes the body, checks its size, then loops: it gets a token, posts, and either changes one
 * thing and goes round again or returns what readAnswer makes of the answer. Each of the three
 * retry reasons has a flag that lets it happen once, so there are at most four posts, all with the
 * same request key. The body is wiped before each return.
 */
#include "app/support/request_send.h"

#include <algorithm>

#include "app/support/support_answers.h"

namespace torva::nexory::supportsend {
namespace {

Result withNote(Result result, const std::string& note) {
    result.text = note + result.text;
    return result;
}

// Checks the length and the characters, not where the hyphens stand. An id that fails is left out
// of the result, and the request still counts as sent.
bool isCreatedId(const juce::var& id) {
    if (!id.isString()) return false;
    const juce::String text = id.toString();
    return text.length() == 36 && text.containsOnly("0123456789abcdef-");
}

}  // namespace

// A status of zero or less means that no HTTP answer came. A 500 whose body has no usable code or
// requestId reads "http 500 -".
std::string describeAnswer(const Answer& answer) {
    if (answer.status <= 0) return "no answer, " + (answer.errorText.empty() ? std::string("no reason told") : answer.errorText);
    return "http " + std::to_string(answer.status) + " " + inbox::answerCode(answer.body) +
           inbox::readRequestId(answer.body);
}

Result readAnswer(const Answer& answer, bool hasDiagnostic, bool hasPictures) {
    Result result;
    if (answer.cancelled) {
        result.kind = cancelled;
        result.text = "cancelled";
        return result;
    }
    result.text = describeAnswer(answer);
    const int status = answer.status;
    const std::string code = status > 0 ? inbox::answerCode(answer.body) : std::string();
    if (status == 200 || status == 201) {
        const juce::var body = inbox::parseAnswer(answer.body);
        const auto* object = body.getDynamicObject();
        const auto number = object != nullptr ? inbox::readInteger(object->getProperty("number"), 1, 2147483647)
                                              : std::nullopt;
        // The number decides a 200: without one the kind stays at its default, failed. A 201
        // counts as sent even then, with number left at 0.
        if (number) {
            result.kind = sent;
            result.number = static_cast<int>(*number);
            if (isCreatedId(object->getProperty("id"))) result.requestId = object->getProperty("id").toString().toStdString();
        } else if (status == 200) {
            result.text += " answer not read";
        } else {
            result.kind = sent;
        }
    } else if (status == 404 || status == 503) {
        result.kind = closed;
    } else if (status == 413) {
        result.kind = hasPictures ? picturesRefused : hasDiagnostic ? diagnosticRefused : refused;
    } else if (status == 422) {
        // SUPPORT_FILE_INVALID can concern a picture or a diagnostic file; when both were sent,
        // the pictures are blamed first.
        if (hasPictures && code == "SUPPORT_FILE_INVALID")
            result.kind = picturesRefused;
        else if (hasDiagnostic && (code == "SUPPORT_DIAGNOSTIC_INVALID" || code == "SUPPORT_FILE_INVALID"))
            result.kind = diagnosticRefused;
        else if (code == "SUPPORT_MESSAGE_INVALID")
            result.kind = messageInvalid;
        else
            result.kind = refused;
    } else if (status == 429) {
        result.kind = rateLimited;
        // A negative value becomes 60 seconds; others are held between 5 and 3600, so 0 gives 5
        // and 7200 gives 3600.
        result.retryAfter = answer.retryAfter < 0 ? 60 : std::clamp(answer.retryAfter, 5, 3600);
    } else if (status == 408 || status < 400 || status >= 500) {
        result.kind = failed;
    } else {
        result.kind = refused;
    }
    return result;
}

// The draft is taken by value because a refused product is cleared from it before composing again.
Result send(Draft draft, Token& holder, const TokenAccess& access, const std::atomic<bool>* cancel,
            const StageProgress& progress, const Poster& post) {
    const auto report = [&progress](Stage stage, float fraction) {
        if (progress) progress(stage, fraction);
    };
    Body body = compose(draft);
    const bool hasPictures = !draft.pictures.empty();
    const bool hasDiagnostic = draft.diagnostic.has_value();
    const std::size_t limit = hasPictures ? largestBodyWithPictures : largestBodyWithout;
    // Checked before a token is asked for, so an oversized request costs no call at all.
    if (body.bytes.size() > limit) {
        wipe(body);
        Result result;
        result.kind = hasPictures ? picturesRefused : hasDiagnostic ? diagnosticRefused : refused;
        result.text = "too large here";
        return result;
    }

    std::string note;
    bool tokenRenewed = false, threadsAbandoned = false, productDropped = false;
    for (;;) {
        std::string token = holder.current();
        if (token.empty()) {
            report(Stage::token, 0.0f);
            if (auto failure = tokenFor(holder, access, cancel)) {
                wipe(body);
                return withNote(std::move(*failure), note);
            }
            token = holder.current();
            // tokenFor reported no failure, yet the holder is empty; the result keeps the default
            // kind, failed.
            if (token.empty()) {
                wipe(body);
                Result lost;
                lost.text = note + "token lost";
                return lost;
            }
        }
        report(Stage::sending, 0.0f);
        Answer answer = post(body, token);
        wipe(token);

        // A cancelled answer skips all three retries and reaches readAnswer, which reports it as
        // cancelled.
        if (answer.status == 401 && !answer.cancelled) {
            holder.forget();
            if (tokenRenewed) {
                Result result = readAnswer(answer, hasDiagnostic, hasPictures);
                result.kind = refused;
                wipe(body);
                return withNote(std::move(result), note);
            }
            tokenRenewed = true;
            note = "token refused, again: ";
            continue;
        }
        if (answer.status == 404 && !answer.cancelled && body.path == threadsPath && !hasPictures &&
            !threadsAbandoned) {
            threadsAbandoned = true;
            note += "threads closed, requests: ";
            // Only the path changes; the same bytes are posted again. With pictures there is no
            // such fallback, and the 404 is reported as closed.
            body.path = requestPath;
            continue;
        }
        if (answer.status == 422 && !answer.cancelled && !draft.productId.empty() && !productDropped &&
            inbox::answerCode(answer.body) == "SUPPORT_PRODUCT_INVALID") {
            productDropped = true;
            note += "product refused, without it: ";
            // Without a productId, compose also drops pluginVersion and turns a technical kind
            // into "other". The new body is therefore shorter and needs no second size check.
            draft.productId.clear();
            draft.pluginVersion.clear();
            const std::string path = body.path;
            wipe(body);
            body = compose(draft);
            // compose would pick the threads path again when wantThreads is set, undoing an
            // earlier move to the requests path.
            body.path = path;
            continue;
        }
        wipe(body);
        return withNote(readAnswer(answer, hasDiagnostic, hasPictures), note);
    }
}

}  // namespace torva::nexory::supportsend
