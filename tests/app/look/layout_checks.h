#pragma once
// What a render case checks of the page it drew, besides saving it: every
// shown piece inside its parent, no two shown pieces of one parent partly
// over each other, text drawn somewhere, and the page in its theme's colour.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <string>
#include <vector>

#include "app/look/tokens.h"
#include "tests/app/look/render_files.h"

namespace look_tests {

// The faults of the tree under `root`, one line each. A piece wholly inside
// a sibling lies over it on purpose (a button on its row); only a partial
// overlap of two named pieces is a fault. What a viewport scrolls is as
// large as it needs.
inline void collectLayoutFaults(const juce::Component& parent, const std::string& path,
                                std::vector<std::string>& faults) {
    const bool scrolled = dynamic_cast<const juce::Viewport*>(parent.getParentComponent()) != nullptr;
    std::vector<const juce::Component*> shown;
    for (const auto* child : parent.getChildren())
        if (child->isVisible() && !child->getBounds().isEmpty()) shown.push_back(child);
    for (const auto* child : shown) {
        const std::string name = path + "/" + (child->getName().isNotEmpty() ? child->getName().toStdString()
                                                                             : std::string("(unnamed)"));
        if (!scrolled && !parent.getLocalBounds().contains(child->getBounds()))
            faults.push_back(name + " outside its parent: " + child->getBounds().toString().toStdString() + " in " +
                             parent.getLocalBounds().toString().toStdString());
        collectLayoutFaults(*child, name, faults);
    }
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            // Unnamed pieces are the pages' hit areas and backdrops, laid
            // over what they belong to; the named ones are what a user reads
            // and presses.
            if (shown[i]->getName().isEmpty() || shown[j]->getName().isEmpty()) continue;
            const auto a = shown[i]->getBounds(), b = shown[j]->getBounds();
            if (!a.intersects(b) || a.contains(b) || b.contains(a)) continue;
            faults.push_back(path + ": " + shown[i]->getName().toStdString() + " " + a.toString().toStdString() +
                             " partly over " + shown[j]->getName().toStdString() + " " + b.toString().toStdString());
        }
}

inline std::vector<std::string> layoutFaults(const juce::Component& root) {
    std::vector<std::string> faults;
    collectLayoutFaults(root, root.getName().toStdString(), faults);
    return faults;
}

// The checks of a render: the tree's layout, and the picture itself: the
// colour it was painted over where nothing is drawn (its top-left corner),
// and text drawn in the theme's text colour.
// `ground` is what the picture was painted over (the page colour when none
// is given).
inline void expectShowsItsPage(const juce::Component& root, const juce::Image& image, const std::string& what,
                               std::optional<juce::Colour> ground = std::nullopt) {
    SCOPED_TRACE(what);
    for (const auto& fault : layoutFaults(root)) ADD_FAILURE() << fault;
    ASSERT_TRUE(image.isValid());
    const auto& c = torva::nexory::appearance::colours();
    const juce::Colour under = ground.value_or(c.app);
    EXPECT_TRUE(near(image.getPixelAt(0, 0), under, 12)) << image.getPixelAt(0, 0).toDisplayString(false);
    const juce::Rectangle<int> all = image.getBounds();
    // Text is drawn: pixels near the text colour, and more than a line's worth.
    EXPECT_GT(countColour(image, all, c.text, 40), 200) << "no text drawn";
}

}  // namespace look_tests
