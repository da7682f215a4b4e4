/*
 * Asks for the closing hint unless it was said before, notifications are off or the marker has no
 * path.
 */
#include "app/core/close_hint.h"

#include "app/core/announcements.h"
#include "app/core/user_files.h"

namespace torva::nexory {

void sayCloseHint(const ui::BalloonRequest& request, const std::string& title, const std::string& text) {
    const std::string said = closeHintSaidFile();
    if (said.empty() || markerPresent(said) || !Announcer::notificationsOn(request)) return;
    // The path is captured by value, as the answer may come after this function returned.
    request(title, text, "", [said](bool shown) {
        if (shown) setMarker(said, true);
    });
}

}  // namespace torva::nexory
