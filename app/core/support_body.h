#pragma once
// The body of one POST made through the application's HTTPS client: the
// content type, then the bytes. The client reads both and changes neither.
// The path says where a support request goes; the client ignores it.
#include <string>

namespace torva::nexory::supportsend {

struct Body {
    std::string contentType;
    std::string bytes;
    std::string path;
};

}  // namespace torva::nexory::supportsend
