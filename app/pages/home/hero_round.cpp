// The rotation's slides made ahead on the painter threads, so that a turn
// decodes and copies nothing on the message thread, while the round holds
// little more than the slide shown:
// - a while after the first paint, while the pictures it read still hold
//   their pixels, each slide to come has its cover copied (and its tint
//   found), the only render that needs the picture; the slide shown keeps
//   its cover's copy for the round's last turn;
// - a while before each turn, and while someone is at the hero, the next
//   slide's slab and glow are made, unless kept ones share their shape
//   (covers of one shape share both), and its cover's copy when there is
//   none (its picture then decoded on the painter thread).
// What the round made goes once the rotation rests, or once it has been
// held a while, but for the next slide's.
#include <algorithm>
#include <utility>

#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"
#include "app/pages/cards/card_facts.h"
#include "app/pages/home/home_page.h"
#include "app/pages/pictures/catalogue_images.h"
#include "app/pages/pictures/releasable_picture.h"
#include "platform/processes/process_heap.h"

namespace torva::nexory::ui {
namespace {

template <typename T>
void dropMade(const Ahead<T>& made) {
    if (made != nullptr) made->drop();
}

// The value once done, and no longer kept here: a job not begun is dropped
// (it then makes nothing) and one under way waited for.
template <typename T>
bool takeMade(Ahead<T>& made, T& taken) {
    if (made == nullptr) return false;
    if (!made->begun()) {
        made->drop();
        made = nullptr;
        return false;
    }
    const bool done = awaitMade(*made);
    if (done) taken = std::exchange(made->value, {});
    made = nullptr;
    return done;
}

std::size_t bytesOf(const juce::Image& image) {
    if (!image.isValid()) return 0;
    const int depth = image.getFormat() == juce::Image::SingleChannel ? 1 : 4;
    return static_cast<std::size_t>(image.getWidth()) * static_cast<std::size_t>(image.getHeight()) *
           static_cast<std::size_t>(depth);
}

template <typename T>
std::size_t doneBytes(const Ahead<T>& made) {
    if (made == nullptr || !made->ready()) return 0;
    if constexpr (std::is_same_v<T, TrimmedPicture>)
        return bytesOf(made->value.picture);
    else
        return bytesOf(made->value);
}

// A copy made from a picture whose pixels the job decoded again lets go of
// them at once: held until the loader's next look, they would weigh on the
// window the rest of the turn.
juce::Image copiedFrom(const juce::Image& picture, const std::function<juce::Image()>& copy) {
    auto* releasable = ReleasablePicture::of(picture);
    const bool held = releasable == nullptr || releasable->holdsPixels();
    juce::Image made = copy();
    if (!held) (void)releasable->release(0);
    return made;
}

}  // namespace

std::size_t HomePage::heroBytesAhead() {
    std::size_t total = 0;
    for (const auto& slide : heroPictures().ahead)
        total += doneBytes(slide.cover) + doneBytes(slide.slab) + doneBytes(slide.glow);
    return total;
}

bool HomePage::heroSlidesAheadDone() {
    const auto done = [](const auto& made) { return made == nullptr || made->ready(); };
    return std::all_of(heroPictures().ahead.begin(), heroPictures().ahead.end(),
                       [&](const SlideAhead& s) { return done(s.cover) && done(s.slab) && done(s.glow); });
}

std::size_t HomePage::heroBytesKept() {
    const auto& kept = heroPictures();
    std::size_t total = bytesOf(kept.glow.picture) + heroBytesAhead();
    std::vector<const juce::ImagePixelData*> counted;  // slabs shared between slides count once
    for (const auto& k : kept.copies) {
        total += bytesOf(k.cover);
        if (k.slab.isValid() && std::find(counted.begin(), counted.end(), k.slab.getPixelData()) == counted.end()) {
            counted.push_back(k.slab.getPixelData());
            total += bytesOf(k.slab);
        }
    }
    return total;
}

CoverPlan HomePage::slidePlan(const juce::Image& picture, const juce::String& path) const {
    const float R = std::max(scale, 1.5f);
    const juce::Rectangle<float> cover =
        heroCoverRect(heroFrame(getWidth()), picture.getWidth(), picture.getHeight(), scale);
    return coverPlan(path, true, appearance::darkTheme(), cover, scale, R, heroPixelScale);
}

void HomePage::beginRoundAhead() {
    if (roundBegun) return;
    roundBegun = true;
    // After the first paint's own asks: the covers of slides to come that
    // no page asked for are downloaded with them, not at their turn.
    if (session.images != nullptr && releasedCount() >= 2 && !reduced())
        for (int i = 0; i < static_cast<int>(products.size()); ++i)
            if (isReleasedAt(i)) session.images->fetchAhead(products[static_cast<std::size_t>(i)]->field("coverPath"));
    juce::Timer::callAfterDelay(roundAheadDelayMs, [page = juce::Component::SafePointer<HomePage>(this)] {
        if (page != nullptr) page->copyRoundCoversAhead();
    });
}

void HomePage::copyRoundCoversAhead() {
    if (resting || releasedCount() < 2 || !(senses.showing && senses.showing()) || reduced() ||
        session.images == nullptr || !(heroPixelScale > 0.0f))
        return;
    auto& kept = heroPictures();
    const int n = static_cast<int>(products.size());
    for (int step = 1; step < n; ++step) {
        const int i = (current + step) % n;
        if (!isReleasedAt(i)) continue;
        const ProductState& product = *products[static_cast<std::size_t>(i)];
        const juce::String path = product.field("coverPath");
        const juce::Image picture = path.isEmpty() ? juce::Image() : session.images->held(path);
        // Only a picture that holds its pixels now: any other would be
        // decoded for a turn that may never come (its copy is made before
        // its turn then).
        const auto* releasable = ReleasablePicture::of(picture);
        if (releasable == nullptr || !releasable->holdsPixels()) continue;
        const CoverPlan plan = slidePlan(picture, path);
        if (!(plan.N > 40 && plan.O > 0)) continue;
        const auto same = [&](const auto& k) { return k.copiesKey == plan.copiesKey; };
        if (std::any_of(kept.copies.begin(), kept.copies.end(), [&](const HeroCopies& k) { return k.key == plan.copiesKey; }) ||
            std::any_of(kept.ahead.begin(), kept.ahead.end(), same))
            continue;
        SlideAhead slide{plan.copiesKey, slabKeyOf(plan), {}, std::make_shared<MadeAhead<juce::Image>>(), {}, {}};
        kept.ahead.push_back(slide);
        paintAhead([made = slide.cover, picture, plan, images = session.images, tintField = product.field("tint"), path,
                    placeholder = appearance::colours().placeholder] {
            if (!made->wanted()) return made->finish({});
            made->begin();
            // The tint the turn's glow is drawn with, kept by the loader
            // beside the picture: the paint then reads no pixel of it.
            (void)pluginTint(images.get(), tintField, path, picture, placeholder);
            made->finish(makeCoverCopy(picture, plan, placeholder));
        });
    }
    // The slide shown now comes back at the round's last turn, when the two
    // kept no longer hold it: its cover's copy is held for that turn (the
    // same pixels while it is kept), not decoded and copied again.
    const ProductState& shown = *featured();
    const juce::String path = shown.field("coverPath");
    const juce::Image picture = path.isEmpty() ? juce::Image() : session.images->held(path);
    if (!picture.isValid()) return;
    const CoverPlan plan = slidePlan(picture, path);
    const auto copies = std::find_if(kept.copies.begin(), kept.copies.end(),
                                     [&](const HeroCopies& k) { return k.key == plan.copiesKey; });
    if (copies == kept.copies.end() || !copies->cover.isValid()) return;
    SlideAhead slide{plan.copiesKey, slabKeyOf(plan), {}, std::make_shared<MadeAhead<juce::Image>>(), {}, {}};
    slide.cover->begin();
    slide.cover->finish(copies->cover);
    kept.ahead.push_back(slide);
}

namespace {

// The released slide a step from the one at start, or -1 when none.
template <typename Released>
int stepFrom(int start, int n, int step, const Released& released) {
    int b = start;
    do b = (b + step + n) % n;
    while (!released(b) && b != start);
    return b == start ? -1 : b;
}

}  // namespace

int HomePage::nextIndex() const {
    const int n = static_cast<int>(products.size());
    if (n == 0 || releasedCount() < 2) return -1;
    return stepFrom(std::clamp(current, 0, n - 1), n, 1, [this](int i) { return isReleasedAt(i); });
}

int HomePage::previousIndex() const {
    const int n = static_cast<int>(products.size());
    if (n == 0 || releasedCount() < 2) return -1;
    return stepFrom(std::clamp(current, 0, n - 1), n, -1, [this](int i) { return isReleasedAt(i); });
}

void HomePage::prepareSlide(int next) {
    if (!paintedOnce || session.images == nullptr || !(heroPixelScale > 0.0f) || reduced() ||
        !(senses.showing && senses.showing()))
        return;
    if (next < 0) return;
    const ProductState& product = *products[static_cast<std::size_t>(next)];
    const juce::String path = product.field("coverPath");
    const juce::Image picture = path.isEmpty() ? juce::Image() : session.images->held(path);
    if (!picture.isValid()) return;
    const CoverPlan plan = slidePlan(picture, path);
    if (!(plan.N > 40 && plan.O > 0)) return;
    auto& kept = heroPictures();
    const juce::Rectangle<float> coverRect =
        heroCoverRect(heroFrame(getWidth()), picture.getWidth(), picture.getHeight(), scale);
    // The mask does not depend on the colour.
    const GlowPlan glow = glowPlan(heroFrame(getWidth()), coverRect, juce::Colours::white, heroPixelScale);
    const bool copied = std::any_of(kept.copies.begin(), kept.copies.end(),
                                    [&](const HeroCopies& k) { return k.key == plan.copiesKey; });
    auto entry = std::find_if(kept.ahead.begin(), kept.ahead.end(),
                              [&](const SlideAhead& s) { return s.copiesKey == plan.copiesKey; });
    if (copied && kept.glowKey == glow.key) return;
    if (entry == kept.ahead.end()) {
        kept.ahead.push_back({plan.copiesKey, slabKeyOf(plan), {}, {}, {}, {}});
        entry = kept.ahead.end() - 1;
    }
    SlideAhead& slide = *entry;
    const auto images = session.images;
    const juce::Colour placeholder = appearance::colours().placeholder;
    if (!copied && slide.cover == nullptr) {
        slide.cover = std::make_shared<MadeAhead<juce::Image>>();
        paintAhead([made = slide.cover, picture, plan, images, tintField = product.field("tint"), path, placeholder] {
            if (!made->wanted()) return made->finish({});
            made->begin();
            made->finish(copiedFrom(picture, [&] {
                (void)pluginTint(images.get(), tintField, path, picture, placeholder);
                return makeCoverCopy(picture, plan, placeholder);
            }));
        });
    }
    const bool slabKept =
        std::any_of(kept.copies.begin(), kept.copies.end(),
                    [&](const HeroCopies& k) { return k.slab.isValid() && k.slabKey == slide.slabKey; }) ||
        std::any_of(kept.ahead.begin(), kept.ahead.end(),
                    [&](const SlideAhead& s) { return s.slab != nullptr && s.slabKey == slide.slabKey; });
    if (!copied && !slabKept) {
        slide.slab = std::make_shared<MadeAhead<juce::Image>>();
        paintAhead([made = slide.slab, plan] {
            if (!made->wanted()) return made->finish({});
            made->begin();
            made->finish(makeSlabCopy(plan));
        });
    }
    const bool glowKept =
        kept.glowKey == glow.key ||
        std::any_of(kept.ahead.begin(), kept.ahead.end(),
                    [&](const SlideAhead& s) { return s.glow != nullptr && s.glowKey == glow.key; });
    if (glow.valid() && !glowKept) {
        slide.glowKey = glow.key;
        slide.glow = std::make_shared<MadeAhead<TrimmedPicture>>();
        paintAhead([made = slide.glow, frame = heroFrame(getWidth()), glow, coverRect] {
            if (!made->wanted()) return made->finish({});
            made->begin();
            made->finish(stretchGlow(makeGlow(frame, glow, coverRect), glow));
        });
    }
}

juce::Image HomePage::takeCoverAhead(const juce::String& copiesKey) {
    juce::Image taken;
    for (auto& slide : heroPictures().ahead)
        if (slide.copiesKey == copiesKey && takeMade(slide.cover, taken)) break;
    return taken;
}

juce::Image HomePage::takeSlabAhead(const juce::String& slabKey) {
    juce::Image taken;
    for (auto& slide : heroPictures().ahead)
        if (slide.slabKey == slabKey && slide.slab != nullptr && takeMade(slide.slab, taken)) break;
    return taken;
}

bool HomePage::takeSlideGlowAhead(const juce::String& glowKey, TrimmedPicture& taken) {
    auto& ahead = heroPictures().ahead;
    bool found = false;
    for (auto& slide : ahead)
        if (slide.glow != nullptr && slide.glowKey == glowKey && takeMade(slide.glow, taken)) {
            found = taken.picture.isValid();
            break;
        }
    forgetTakenSlides();
    return found;
}

void HomePage::forgetTakenSlides() {
    auto& ahead = heroPictures().ahead;
    ahead.erase(std::remove_if(ahead.begin(), ahead.end(),
                               [](const SlideAhead& s) { return !s.cover && !s.slab && !s.glow; }),
                ahead.end());
}

void HomePage::dropSlidesAhead() {
    for (const auto& slide : heroPictures().ahead) {
        dropMade(slide.cover);
        dropMade(slide.slab);
        dropMade(slide.glow);
    }
    heroPictures().ahead.clear();
}

void HomePage::dropSlidesAheadBut(std::initializer_list<int> indices) {
    if (session.images == nullptr) return dropSlidesAhead();
    juce::StringArray keep;
    for (const int index : indices) {
        if (index < 0 || index >= static_cast<int>(products.size())) continue;
        const juce::String path = products[static_cast<std::size_t>(index)]->field("coverPath");
        const juce::Image picture = path.isEmpty() ? juce::Image() : session.images->held(path);
        if (picture.isValid()) keep.add(slidePlan(picture, path).copiesKey);
    }
    auto& ahead = heroPictures().ahead;
    const auto before = ahead.size();
    for (auto& slide : ahead)
        if (!keep.contains(slide.copiesKey)) {
            dropMade(slide.cover);
            dropMade(slide.slab);
            dropMade(slide.glow);
            slide.copiesKey.clear();
        }
    ahead.erase(std::remove_if(ahead.begin(), ahead.end(), [](const SlideAhead& s) { return s.copiesKey.isEmpty(); }),
                ahead.end());
    if (ahead.size() != before && heroHeapCompaction()) heroHeapCompaction()();
}

std::function<void()>& HomePage::heroHeapCompaction() {
    static std::function<void()> compact = platform::compactProcessHeap;  // message thread only
    return compact;
}

void HomePage::compactAfterTurn() {
    static bool due = false;  // message thread only
    if (std::exchange(due, true)) return;
    juce::Timer::callAfterDelay(restCompactMs, [] {
        due = false;
        if (heroHeapCompaction()) heroHeapCompaction()();
    });
}

void HomePage::restRound() {
    // The last turn's slide is painted after this: what was made for it stays
    // until then.
    dropSlidesAheadBut({current});
    // The heap keeps the pages of what the round let go: a resting window
    // would stay the round's size. Once the last turn's fade has painted.
    juce::Timer::callAfterDelay(restCompactMs, [page = juce::Component::SafePointer<HomePage>(this)] {
        if (page != nullptr && page->resting) dropSlidesAhead();
        if (heroHeapCompaction()) heroHeapCompaction()();
    });
}

}  // namespace torva::nexory::ui
