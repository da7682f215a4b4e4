#pragma once
// The outcome of one updater run and where it is published: the result file
// "last-result.txt" (read by the desktop application) and the service log.
#include <cstdint>
#include <string>
#include <vector>

namespace torva::nexory::updates {

struct Outcome {
    std::int32_t code = 0;           // 0 when nothing was rejected
    std::vector<std::string> lines;  // in the order the run produced them

    // writeLastResult, then appendRunLog; neither lets an exception out.
    void publish() const;
    // Replaces "last-result.txt" in the "Updates" folder through
    // "last-result.writing". When the new file cannot be written or moved into
    // place the old one is removed, so that it is never read as this run's.
    void writeLastResult(const std::string& updatesFolder) const;
    // Every line as "run <line>", then "run exit <code>"; nothing for a run
    // that found nothing to do.
    void appendRunLog() const;
};

}  // namespace torva::nexory::updates
