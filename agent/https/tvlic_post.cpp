/*
 * Encodes a form and posts it, either through the configuration's poster or on a worker thread
 * that runs one HTTPS exchange. The caller and the worker meet in a SharedState: the worker stores
 * its answer and sets done, while the caller waits and sets abandoned once the total time is up.
 * The exchange's progress callback reads abandoned, and the worker is joined before the call
 * returns. Byte buffers that held the form are wiped after use.
 */
#include "agent/https/tvlic_post.h"

#include <sodium.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/base/utf8.h"
#include "platform/http/http.h"

namespace tvlic {
namespace {

bool keepsItsByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == '~' || c == '(' || c == ')';
}

// Works on the UTF-8 bytes, so one character may give several escapes: "é" becomes "%C3%A9", and a
// space "%20", not "+". The unsigned loop variable keeps both hex indexes within 0 to 15.
void escapeInto(std::string& out, const juce::String& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const unsigned char c : text.toStdString()) {
        if (keepsItsByte(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
}

// The mutex guards the flags and the answer. The worker holds the state by shared_ptr, as does the
// progress callback.
struct SharedState {
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    bool abandoned = false;
    HttpResponse answer;
};


// The built-in transport: one exchange through the machine's HTTPS layer.
HttpResponse postThroughMachine(const juce::URL& url, const std::string& body, const ProductConfig& config,
                                const std::shared_ptr<SharedState>& state) {
    HttpResponse answer;
    platform::http::Request request;
    request.host = url.getDomain().toStdString();
    const int port = url.getPort();
    request.port = static_cast<std::uint16_t>(port > 0 ? port : 443);
    request.secure = url.getScheme() == "https";
    // Anything but https with a host is turned away before a request is made; the untouched answer
    // reads as status 0 with noAnswer set.
    if (!request.secure || request.host.empty()) return answer;
    request.path = "/" + url.getSubPath().toStdString();
    request.body.assign(body.begin(), body.end());
    request.headers.push_back("Content-Type: application/x-www-form-urlencoded");
    for (const auto& line : juce::StringArray::fromLines(config.extraHeaders))
        if (line.trim().isNotEmpty()) request.headers.push_back(line.trim().toStdString());
    const auto connect = std::chrono::milliseconds(std::max(config.connectTimeoutMs, 250));
    request.resolveTimeout = std::chrono::milliseconds(0);
    request.connectTimeout = connect;
    // The floor of 1 also keeps a negative setting from turning into a huge unsigned limit.
    request.answerLimit = static_cast<std::uint64_t>(std::max(config.maxAnswerBytes, 1));
    // Runs during the exchange and returns false once the caller has given up.
    request.progress = [state](std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t) {
        std::lock_guard lock(state->mutex);
        return !state->abandoned;
    };
    auto response = platform::http::exchange(request);
    sodium_memzero(request.body.data(), request.body.size());
    answer.status = response.status;
    if (response.completed || response.bodyTooLarge) {
        // The status was already copied, so a body that is not UTF-8 leaves a real status together
        // with noAnswer.
        answer.noAnswer = response.status == 0 || !platform::isStrictUtf8Text(response.body);
        if (!answer.noAnswer)
            answer.body = juce::String::fromUTF8(reinterpret_cast<const char*>(response.body.data()),
                                                 static_cast<int>(response.body.size()));
    }
    sodium_memzero(response.body.data(), response.body.size());
    std::lock_guard lock(state->mutex);
    if (state->abandoned) answer.timedOut = true;
    return answer;
}

}  // namespace

juce::String formBody(const juce::StringPairArray& form) {
    std::string out;
    const auto& keys = form.getAllKeys();
    const auto& values = form.getAllValues();
    for (int i = 0; i < keys.size(); ++i) {
        // A "&" or "=" inside a name or value is escaped, so the bare ones can only be separators.
        if (i > 0) out.push_back('&');
        escapeInto(out, keys[i]);
        out.push_back('=');
        escapeInto(out, values[i]);
    }
    juce::String result(out);
    sodium_memzero(out.data(), out.size());
    return result;
}

HttpResponse postWithTimeout(const juce::URL& url, const juce::StringPairArray& form, const ProductConfig& config) {
    const juce::String body = formBody(form);
    // A configured poster runs on the calling thread, and the time limit below does not apply to
    // it.
    if (config.poster) return config.poster(url, body);

    auto state = std::make_shared<SharedState>();
    std::string bodyBytes = body.toStdString();
    // The lambda owns its copy of the body and is mutable so that it can wipe it; the caller wipes
    // its own copy separately.
    std::thread worker([state, url, bodyBytes, config]() mutable {
        HttpResponse answer;
        try {
            answer = postThroughMachine(url, bodyBytes, config, state);
        } catch (...) {
            // An exception leaving the thread function would end the process, so it becomes an
            // answer with noAnswer set.
            answer = HttpResponse{};
        }
        sodium_memzero(bodyBytes.data(), bodyBytes.size());
        std::lock_guard lock(state->mutex);
        state->answer = std::move(answer);
        state->done = true;
        state->wake.notify_all();
    });
    sodium_memzero(bodyBytes.data(), bodyBytes.size());

    const auto start = juce::Time::getMillisecondCounter();
    const auto total = static_cast<juce::uint32>(std::max(config.totalTimeoutMs, 500));
    HttpResponse answer;
    {
        std::unique_lock lock(state->mutex);
        while (!state->done) {
            // Unsigned subtraction survives the counter's wrap: start 4294967000 and now 204 give
            // 500 ms.
            if (juce::Time::getMillisecondCounter() - start >= total) {
                state->abandoned = true;
                break;
            }
            // Wakes at least about every 50 ms to look at the deadline again; a spurious wake only
            // repeats the loop.
            state->wake.wait_for(lock, std::chrono::milliseconds(50));
        }
    }
    // The lock must be released by now: the worker needs the mutex to store its answer, and
    // joining while holding it would deadlock.
    worker.join();
    std::lock_guard lock(state->mutex);
    // Abandonment wins over an answer that arrived late. With noAnswer false and timedOut true,
    // the caller can tell it from a failed connection.
    if (state->abandoned) {
        answer.status = 0;
        answer.timedOut = true;
        answer.noAnswer = false;
        return answer;
    }
    return std::move(state->answer);
}

}  // namespace tvlic
