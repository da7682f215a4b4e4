#pragma once
// Removing the installed copies of formats the user unticked, product by
// product, along the uninstall's three roads, with a tally of what went and
// what stayed for the program log and the gestures journal.
#include <atomic>
#include <functional>
#include <string>

#include <juce_core/juce_core.h>

#include "app/store/folders/folder_settings.h"
#include "app/store/formats/format_settings.h"

namespace torva::nexory {

struct FormatsRemovalSummary {
    int outcome = 2;  // 0 done, 1 partly done, 2 failed
    juce::String reason;
    juce::StringArray removedItems;  // "<format> <product>" per file removed
    juce::StringArray leftItems;     // "<format> <product> (<cause>)" per removal that left something
};

// Adds one removal answer of the format and product to the tally.
void removalSummary(FormatsRemovalSummary& summary, const juce::String& format, const juce::String& productId,
                    const std::string& answer);

// The tally's lines: the outcome, then the removed items in groups, then each left item.
juce::StringArray removedFilesSummary(const FormatsRemovalSummary& summary, int groupSize);

// The ids, each format one of the table's; false for any that is not.
bool validRemovalList(const formats::PerProduct& unwanted);

struct FormatsRemovalEnd {
    juce::String text;
    bool ok = false;
    bool dawRetry = false;
};

// Runs the removal; `step` gets the product index, the count and the
// percent; the summary is filled whatever happens. Never throws.
FormatsRemovalEnd removeUntickedFormats(const formats::PerProduct& unwanted, const folders::Settings& settings,
                                        const std::atomic<bool>& cancelled,
                                        const std::function<void(int index, int count, int percent)>& step,
                                        FormatsRemovalSummary& summary);

// Writes the tally's lines to the program log and the gestures journal.
void writeFormatsRemovalSummary(const FormatsRemovalSummary& summary);

}  // namespace torva::nexory
