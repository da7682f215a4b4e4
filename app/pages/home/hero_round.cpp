// The rotation's round made ahead: while the pictures the first paint read
// still hold their pixels, each slide to come gets its cover's copies and
// its tint, one slide a step, so that a turn decodes no picture again. They
// are kept until the rotation rests or the page goes.
#include <algorithm>

#include "app/look/theme_palettes.h"
#include "app/pages/cards/card_facts.h"
#include "app/pages/home/home_page.h"
#include "app/pages/pictures/catalogue_images.h"
#include "app/pages/pictures/releasable_picture.h"
#include "platform/processes/process_heap.h"

namespace torva::nexory::ui {

void HomePage::beginRoundAhead() {
    if (roundFrom >= 0) return;
    roundFrom = current;
    juce::Timer::callAfterDelay(roundAheadDelayMs, [page = juce::Component::SafePointer<HomePage>(this)] {
        if (page != nullptr) page->makeRoundSlideAhead();
    });
}

void HomePage::makeRoundSlideAhead() {
    if (resting || releasedCount() < 2 || !(senses.showing && senses.showing()) || reduced() ||
        session.images == nullptr || !(heroPixelScale > 0.0f))
        return;
    const int n = static_cast<int>(products.size());
    while (++roundSteps < n) {
        const int i = (roundFrom + roundSteps) % n;
        if (!isReleasedAt(i) || i == current) continue;
        const ProductState& product = *products[static_cast<std::size_t>(i)];
        const juce::String path = product.field("coverPath");
        const juce::Image picture = path.isEmpty() ? juce::Image() : session.images->held(path);
        // Only a picture whose pixels would be let go before its turn, and
        // that holds them now: anything else would decode now or save nothing.
        const auto* releasable = ReleasablePicture::of(picture);
        if (releasable == nullptr || !releasable->holdsPixels()) continue;
        const float R = std::max(scale, 1.5f);
        const juce::Rectangle<float> cover =
            heroCoverRect(heroFrame(getWidth()), picture.getWidth(), picture.getHeight(), scale);
        if (cover.getWidth() <= 40 || cover.getHeight() <= 0) continue;
        (void)pluginTint(session, product, picture);  // the loader keeps it beside the picture
        keepSlideCopies(picture, coverPlan(path, true, appearance::darkTheme(), cover, scale, R, heroPixelScale), path,
                        false);
        juce::Timer::callAfterDelay(roundAheadStepMs, [page = juce::Component::SafePointer<HomePage>(this)] {
            if (page != nullptr) page->makeRoundSlideAhead();
        });
        return;
    }
}

void HomePage::endRoundAhead(const juce::String& shownPath) {
    auto& kept = heroPictures();
    const bool madeAhead = kept.roundSlides > 0;
    kept.roundSlides = 0;
    // A round ends on a turn: the slide it shows stays, whatever order the
    // turns left the copies in.
    if (shownPath.isNotEmpty())
        std::stable_partition(kept.copies.begin(), kept.copies.end(),
                              [prefix = shownPath + "|"](const HeroCopies& k) { return !k.key.startsWith(prefix); });
    trimHeroCopies();
    // The heap keeps the pages of what the round let go: a resting window
    // would stay the round's size.
    if (madeAhead) platform::compactProcessHeap();
}

}  // namespace torva::nexory::ui
