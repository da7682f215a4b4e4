#pragma once
// Small widgets and texts the support pages share: the icon link, the
// picture chip, the widths the pages place them with, the large page
// title, the support editors' style, and the texts of picture problems and
// failed exchanges.
#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/look/clickable.h"
#include "app/look/spoken.h"
#include "app/support/inbox.h"

namespace torva::nexory::ui::support {

// A text link with optional leading and trailing icons (SVG path text or null).
std::unique_ptr<Clickable> iconLink(const juce::String& label, const char* leading, const char* trailing,
                                    std::function<void()> onClick, float size, juce::Colour colour);

// The thumbnail, name and remove cross of a picture attached to a draft.
std::unique_ptr<Clickable> pictureChip(const inbox::Picture& picture, std::function<void()> remove);


// Regular at the design size, rounded up, + 20 with a leading icon, + 22
// with a trailing one, + 2.
float chipWidth(const juce::String& label, bool leading, bool trailing, float size);
// The width of a back link: Medium at 14, rounded up, + 38.
int tagWidth(const juce::String& label);
// The large title of a support page, sized from the window; returns its height.
float pageTitle(juce::Graphics* g, SpokenLayer* spoken, const juce::String& text, float x, float y,
                float maxWidth, float viewWidth, float windowHeight);
// pageTitle's design size for a window.
float pageTitleSize(float viewWidth, float windowHeight);

void styleEditor(juce::TextEditor& editor, float size, const juce::String& placeholder,
                 const juce::String& accessibleTitle, int topIndent);

// The texts of the inbox's picture problems 1 to 4; empty otherwise.
juce::String pictureProblemText(int problem);
// What a failed list, thread or send of the inbox says: kind 0 nothing, 3
// the wait in minutes, … 1 and 2 "not sent".
juce::String failureText(int kind, int minutes);
// "{n} Ko" below 1 000 000 bytes (at least 1), else "{n} Mo" with one decimal.
juce::String sizeText(std::int64_t bytes);

}  // namespace torva::nexory::ui::support
