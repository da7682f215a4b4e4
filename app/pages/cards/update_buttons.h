#pragma once
// The buttons of update notices: one per product, which follows the queue
// and the install once pressed, and one for all the updates of a list,
// which follows the batch.
#include <memory>
#include <vector>

#include "app/actions/notice.h"
#include "app/look/clickable.h"

namespace torva::nexory::ui {

struct Actions;

// What the button of a product's update shows now: the batch's text while
// it leads a batch, "Installing · N %", "Checking…", "Queued", else the label.
juce::String updateText(const Actions& actions, const juce::String& key, const juce::String& label);
// "Updating {done} of {total}" for a running batch, else "Update all" (or
// "Checking…" while a finished one waits for the inventory).
juce::String updateAllText(const Actions& actions, bool batch);

void paintUpdateButton(juce::Graphics& g, juce::Rectangle<float> bounds, bool hover, bool down, const Actions& actions,
                       const juce::String& key, const juce::String& label, float labelSize, juce::Component* animated);
void paintUpdateAllButton(juce::Graphics& g, juce::Rectangle<float> bounds, bool hover, bool down,
                          const Actions& actions, juce::Component* animated, bool batch);

// `grouped` when the notice sits among a group of updates (the page stays).
std::unique_ptr<Clickable> updateButton(const Notice& notice, Actions& actions, float labelSize, bool grouped);
// Null unless the list holds more than one update and several installs can
// be asked for.
std::unique_ptr<Clickable> updateAllButton(const std::vector<Notice>& notices, Actions& actions);

}  // namespace torva::nexory::ui
