#pragma once
// The body of one POST made through the application's HTTPS client: the
// content type, then the bytes. The client reads both and changes neither.
#include <string>

namespace torva::nexory::supportsend {

struct Body {
    std::string contentType;
    std::string bytes;
};

}  // namespace torva::nexory::supportsend
