#pragma once
// XML from outside read by a parser with bounds: the framework's own parser
// has none (it can loop for ever, read past a cut text and recurse without
// end), so the feed is read with expat and built into the framework's
// elements within these bounds.
#include <cstddef>
#include <memory>
#include <string_view>

#include <juce_core/juce_core.h>

namespace torva::nexory::updates {

struct XmlBounds {
    std::size_t maxBytes = 1048576;
    int maxDepth = 32;        // elements open at once; the root counts 1
    std::size_t maxElements = 20000;  // elements and the texts between them, each text once whatever its lines
    std::size_t maxAttributes = 64;   // of one element
    // Distinct tag and attribute names of the whole document, each pooled by
    // the framework for the life of its elements: a feed's names are the
    // few dozen of its formats and namespaces.
    std::size_t maxNames = 1024;
};

// The document's root element, or nothing when the text is larger than its
// bound, is not well-formed XML in UTF-8, nests, counts more elements or
// names or gives one element more attributes than its bounds, or holds a
// document type (and with it entities of its own).
// Processing instructions and comments are left out; texts, CDATA included,
// become text elements.
std::unique_ptr<juce::XmlElement> parseBoundedXml(std::string_view document, const XmlBounds& bounds = {});

}  // namespace torva::nexory::updates
