// The rotation's next slide made ahead: a while before its turn (or once
// someone comes to the hero, who may step on), the slide the next turn
// shows has its renders made on the painter threads (hero_renders.h),
// decoding its cover there when it let go of its pixels, so that a turn
// decodes and copies nothing on the message thread. Only the slides on
// screen lately keep their copies: a round holds no more than its first turn.
#include <algorithm>

#include "app/pages/home/home_page.h"
#include "platform/processes/process_heap.h"

namespace torva::nexory::ui {

int HomePage::nextIndex() const {
    const int n = static_cast<int>(products.size());
    if (n == 0 || releasedCount() < 2) return -1;
    int b = std::clamp(current, 0, n - 1);
    const int start = b;
    do b = (b + 1) % n;
    while (!isReleasedAt(b) && b != start);
    return b == start ? -1 : b;
}

void HomePage::prepareNextSlide() {
    if (!paintedOnce || session.images == nullptr || !(heroPixelScale > 0.0f) || reduced() ||
        !(senses.showing && senses.showing()))
        return;
    const int next = nextIndex();
    if (next < 0) return;
    const ProductState& product = *products[static_cast<std::size_t>(next)];
    prepareHeroRenders(heroFrame(getWidth()), session.images, product.field("coverPath"), product.field("tint"),
                       heroPixelScale, [](const juce::String& key) {
                           const auto& copies = heroPictures().copies;
                           return std::any_of(copies.begin(), copies.end(),
                                              [&](const HeroCopies& k) { return k.key == key; });
                       });
}

void HomePage::restRound() {
    // The heap keeps the pages of what the round let go: a resting window
    // would stay the round's size. Once the last turn's fade has painted.
    juce::Timer::callAfterDelay(restCompactMs, [] { platform::compactProcessHeap(); });
}

}  // namespace torva::nexory::ui
