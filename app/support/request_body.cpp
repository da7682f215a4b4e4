/*
 * Builds the multipart/form-data bytes that carry a support request or a reply. compose and
 * replyBody fill a JSON object first, then append to one Body in a fixed order: the request part,
 * the two diagnostic parts if compose has a diagnostic, the pictures, and the closing delimiter.
 * The boundary is derived from the request key, so composing again with the same key gives the
 * same boundary. Everything is appended straight to body.bytes, so closeBody has to come last.
 */
#include "app/support/request_body.h"
#include "common/base/utf8_text.h"

#include <algorithm>

#include <juce_core/juce_core.h>

#include "app/support/support_token.h"
#include "app/support/text_cleaning.h"
#include "common/base/json_writer.h"

namespace torva::nexory::supportsend {
namespace {

constexpr const char* lineEnd = "\r\n";

// One value of the environment: cleaned, on one line, cut, trimmed.
juce::String environmentValue(const std::string& value, int limit) {
    juce::String text = cleanMessage(lenientText(value));
    text = text.replaceCharacter('\n', ' ').replaceCharacter('\t', ' ');
    // The cut comes before the trim, so the result can be shorter than the limit. A value with
    // nothing but blanks ends up empty, and compose then leaves its member out.
    return text.substring(0, limit).trim();
}

juce::String utf8(const std::string& text) { return lenientText(text); }

// Writes the delimiter, the headers and the empty line that ends them. The caller appends the
// content and then a line end, without which the next delimiter would not start on its own line.
void startPart(std::string& out, const std::string& boundary, const std::string& disposition,
               const std::string& contentType) {
    out += "--" + boundary + lineEnd;
    out += "Content-Disposition: form-data; " + disposition + lineEnd;
    out += "Content-Type: " + contentType + lineEnd;
    out += lineEnd;
}

// The request part; the JSON text is wiped once copied.
void requestPart(Body& body, const std::string& boundary, std::string jsonText) {
    startPart(body.bytes, boundary, "name=\"request\"", "application/json");
    body.bytes += jsonText;
    body.bytes += lineEnd;
    wipe(jsonText);
}

// The two hyphens after the boundary mark the end of the whole multipart body; no part can follow.
void closeBody(Body& body, const std::string& boundary) { body.bytes += "--" + boundary + "--" + lineEnd; }

Body emptyBody(const std::string& boundary) {
    Body body;
    // The header names the boundary without the two hyphens that startPart puts before it.
    body.contentType = "multipart/form-data; boundary=" + boundary;
    return body;
}

}  // namespace

std::string boundaryOf(const std::string& requestKey) {
    std::string key = requestKey;
    // A dashed UUID of 36 characters shrinks to 32, which with the 15 of the prefix makes 47,
    // under the multipart limit of 70.
    key.erase(std::remove(key.begin(), key.end(), '-'), key.end());
    return boundaryPrefix + key;
}

Body compose(const Draft& draft) {
    const bool hasProduct = !draft.productId.empty();
    auto* object = new juce::DynamicObject();
    // The var takes a counted reference, so the raw pointer stays usable for as long as request
    // lives.
    const juce::var request(object);
    object->setProperty("requestKey", utf8(draft.requestKey));
    // A technical request needs a product: an empty or "technical" kind without a productId goes
    // out as "other". Any other kind passes unchanged.
    const bool technical = draft.kind.empty() || draft.kind == "technical";
    object->setProperty("kind", technical ? juce::String(hasProduct ? "technical" : "other") : utf8(draft.kind));
    if (hasProduct) object->setProperty("productId", utf8(draft.productId));
    object->setProperty("message", utf8(draft.message));
    auto* environment = new juce::DynamicObject();
    // Handed over while still empty; setValue fills it afterwards through the raw pointer. If no
    // value has text, an empty object is sent.
    object->setProperty("environment", juce::var(environment));
    const auto setValue = [environment](const char* name, const std::string& value, int limit) {
        const juce::String text = environmentValue(value, limit);
        if (text.isNotEmpty()) environment->setProperty(name, text);
    };
    setValue("osName", draft.osName, 100);
    if (hasProduct) setValue("pluginVersion", draft.pluginVersion, 100);
    setValue("nexoryVersion", draft.appVersion, 40);
    // Any locale but "en", the empty one included, is sent as "fr".
    object->setProperty("locale", draft.locale == "en" ? "en" : "fr");
    if (draft.diagnostic) {
        auto* diagnostic = new juce::DynamicObject();
        diagnostic->setProperty("key", utf8(draft.diagnosticKey));
        diagnostic->setProperty("noticeVersion", noticeVersion);
        object->setProperty("diagnostic", juce::var(diagnostic));
    }

    const std::string boundary = boundaryOf(draft.requestKey);
    Body body = emptyBody(boundary);
    requestPart(body, boundary, compactJson(request));
    if (draft.diagnostic) {
        startPart(body.bytes, boundary, "name=\"diagnosticText\"; filename=\"diagnostic.txt\"",
                  "text/plain; charset=utf-8");
        body.bytes += draft.diagnostic->text + lineEnd;
        startPart(body.bytes, boundary, "name=\"diagnosticJson\"; filename=\"diagnostic.json\"", "application/json");
        body.bytes += draft.diagnostic->json + lineEnd;
    }
    pictureParts(body, boundary, draft.pictures);
    closeBody(body, boundary);
    const bool anyPicture = std::any_of(draft.pictures.begin(), draft.pictures.end(),
                                        [](const auto& picture) { return picture != nullptr; });
    // The condition groups as (anyPicture || wantThreads), so one present picture is enough to
    // choose the threads path.
    body.path = anyPicture || draft.wantThreads ? threadsPath : requestPath;
    return body;
}

Body replyBody(const std::string& requestKey, const std::string& message,
               const std::vector<std::shared_ptr<Picture>>& pictures) {
    auto* object = new juce::DynamicObject();
    const juce::var request(object);
    object->setProperty("requestKey", utf8(requestKey));
    object->setProperty("message", utf8(message));
    const std::string boundary = boundaryOf(requestKey);
    Body body = emptyBody(boundary);
    requestPart(body, boundary, compactJson(request));
    pictureParts(body, boundary, pictures);
    closeBody(body, boundary);
    return body;
}

void pictureParts(Body& body, const std::string& boundary, const std::vector<std::shared_ptr<Picture>>& pictures) {
    int number = 0;
    for (const auto& picture : pictures) {
        // A null entry uses up no number: a picture, a null and a picture give image-1 and
        // image-2.
        if (picture == nullptr) continue;
        const std::string extension = picture->isPng ? "png" : "jpg";
        startPart(body.bytes, boundary,
                  "name=\"images[]\"; filename=\"image-" + std::to_string(++number) + "." + extension + "\"",
                  std::string("image/") + (picture->isPng ? "png" : "jpeg"));
        body.bytes += picture->bytes;
        body.bytes += lineEnd;
    }
}

void wipe(Body& body) {
    supportsend::wipe(body.bytes);
}

}  // namespace torva::nexory::supportsend
