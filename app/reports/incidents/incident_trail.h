#pragma once
// The incident trail: the last few gestures of a run (fixed names and their
// UTC seconds), at most 10 within 300 seconds of the newest, which give a
// recorded incident its context. Its file form is "<at>:<name>,...".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torva::nexory::incidents {

struct TrailEvent {
    std::int64_t at = 0;
    std::string name;
    bool operator==(const TrailEvent&) const = default;
};
using Trail = std::vector<TrailEvent>;

bool isTrailEvent(std::string_view name);
// False when refused: no time, an unknown name, or the same name again
// within 4 seconds. A time before the last event starts the trail again.
bool trailAppend(Trail& trail, std::string_view name, std::int64_t at);
// moment 0: the file form. Otherwise the context form: the events of the
// 300 seconds up to the moment, as seconds before it ("35:launch").
std::string trailText(const Trail& trail, std::int64_t moment);
// The file form read back; none when any item is invalid.
std::optional<Trail> parseTrail(std::string_view text, std::int64_t now);
// Items "<seconds>:<name>" with seconds 0 to 300, not growing, at most 10.
bool contextItemsValid(std::string_view text);

}  // namespace torva::nexory::incidents
