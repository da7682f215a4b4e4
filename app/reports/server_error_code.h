#pragma once
// The store's code word in an answer body ("USAGE_CONSENT_MISSING"), read
// from the raw text without parsing the JSON; the senders of update reports,
// usage and incidents read it alike.
#include <string>
#include <string_view>

namespace torva::nexory {

// The value of the first "code" key: 1 to 64 characters of A-Z, 0-9 and "_"
// (a longer code cut to 64); empty when there is none or it has another form.
std::string serverErrorCode(std::string_view body);

}  // namespace torva::nexory
