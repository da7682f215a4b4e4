#include "app/resources/product_logo.h"

namespace torva::nexory::resources {

std::string productLogoSvg(juce::Colour fill) {
    // Two uprights joined by a bar, the lower right corner cut as the
    // product's buttons are.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 678 543\" width=\"678\" height=\"543\">"
           "<path fill=\"#" +
           fill.toDisplayString(false).toStdString() +
           "\" d=\"M0 0h190v196h298V0h190v420L555 543H488V352H190v191H0z\"/></svg>";
}

}  // namespace torva::nexory::resources
