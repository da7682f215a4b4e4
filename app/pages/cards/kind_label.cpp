#include "app/pages/cards/kind_label.h"

#include "app/look/dates.h"
#include "app/look/text_drawing.h"
#include "app/pages/cards/page_fonts.h"

namespace torva::nexory::ui {

void paintKindLabel(juce::Graphics& g, const juce::String& label, juce::Rectangle<float> box, float size,
                    juce::Colour colour) {
    drawText(g, textUpper(label), box, labelFont(size * 0.87f, semiBold).withExtraKerningFactor(0.16f), colour,
             juce::Justification::centredLeft);
}

}  // namespace torva::nexory::ui
