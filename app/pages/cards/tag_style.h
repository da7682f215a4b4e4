#pragma once
// The measures of a small badge: the stage tag and the promotion's percent
// badge take one.
namespace torva::nexory::ui {

struct TagStyle {
    float height = 20.0f;
    float textSize = 10.8f;
    float margin = 7.0f;  // inner space at each side of the text
    float cut = 5.0f;     // the cut corner
};

// The product cards' badges.
inline constexpr TagStyle cardTagStyle{20.0f, 10.8f, 7.0f, 5.0f};

}  // namespace torva::nexory::ui
