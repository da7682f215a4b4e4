/*
 * Makes one GET for a picture and reduces the answer to a status, a body and a flag telling
 * whether that body arrived in full.
 */
#include "app/pages/pictures/picture_fetch.h"

#include "app/core/support_http.h"

namespace torva::nexory::ui {

CatalogueImages::Fetched fetchCataloguePicture(const std::string& url, const std::atomic<bool>& stop) {
    using std::chrono::milliseconds;
    supporthttp::Request request;
    request.method = "GET";
    request.url = url;
    request.accept = "image/png, image/jpeg";
    request.answerLimit = CatalogueImages::bodyLimit;
    supporthttp::Timing timing;
    timing.resolve = milliseconds(3000);
    timing.connect = milliseconds(3000);
    timing.send = milliseconds(3000);
    timing.receive = milliseconds(4000);
    timing.reading = milliseconds(4000);
    timing.deadline = milliseconds(15000);
    supportsend::Answer answer = supporthttp::perform(request, {}, &stop, timing);
    CatalogueImages::Fetched fetched;
    // The status must be checked beside the flag: a 404 that carries a page of text still counts
    // as whole.
    fetched.status = answer.status;
    // An answer over its limit comes back with its status and no body.
    fetched.whole = answer.status != 0 && answer.errorText.empty() && !answer.cancelled && !answer.body.empty();
    // Moved only after the test above, which needs the body still in place.
    fetched.body = std::move(answer.body);
    return fetched;
}

}  // namespace torva::nexory::ui
