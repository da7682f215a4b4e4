#pragma once
// The product's logo as SVG text in a 678 × 543 view box, filled with one
// colour.
#include <string>

#include <juce_graphics/juce_graphics.h>

namespace torva::nexory::resources {

std::string productLogoSvg(juce::Colour fill);

}  // namespace torva::nexory::resources
