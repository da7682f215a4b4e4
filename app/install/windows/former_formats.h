#pragma once
// Which formats of a product's former edition lie on this PC, read from a
// throw-away World's targets and copies without changing anything.
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/install/replace/replace_model.h"
#include "app/install/windows/ground.h"
#include "app/store/formats/builds.h"

namespace torva::nexory {

// The formats of the build, in its order.
std::vector<std::string> deliveryFormats(const catalogue::Build& build);

// The formats, each once in the order of the copies, of proven former
// (non-beta) copies that lie where their format goes. Consumes the Ground.
juce::StringArray formerFormatsOn(Ground ground, const catalogue::Build& build, replace::Request request);

}  // namespace torva::nexory
