/*
 * Two maps share one byte count: pictures by key, and variants under a longer key that starts with
 * their picture's. A new picture gets a fresh generation from put; callers read it through
 * generationOf and hand it to the variant methods, which turn down one that no longer matches.
 * Storing ends in trim, which evicts by order of use among entries old enough. The count follows
 * each insertion and removal, so it stays the sum of bytesOf over both maps.
 */
#include "app/pages/pictures/picture_store.h"

#include <algorithm>

namespace torva::nexory::ui {

PictureStore::PictureStore(std::uint64_t budget, std::uint32_t minAge, Clock clockFunction)
    : budgetBytes(budget), minAgeMs(minAge), clock(std::move(clockFunction)) {
    if (!clock) clock = [] { return juce::Time::getMillisecondCounter(); };
}

juce::String PictureStore::variantKey(const juce::String& key, int width, int height, const juce::String& form) {
    return key + "|" + juce::String(width) + "x" + juce::String(height) + "/" + form;
}

std::uint64_t PictureStore::bytesOf(const juce::Image& picture) {
    if (!picture.isValid()) return 0;
    return static_cast<std::uint64_t>(picture.getWidth()) * static_cast<std::uint64_t>(picture.getHeight()) * 4u;
}

// The counter orders even uses within one millisecond; the time only gives an entry's age.
void PictureStore::stamp(Entry& entry, std::uint32_t now) {
    entry.lastUse = ++lastUse;
    entry.lastUseTime = now;
}

void PictureStore::removeVariantsOf(const juce::String& key) {
    // The bar ends the key, so removing "ab" leaves "abc|..." alone. The map is sorted, so the
    // matches form one run from lower_bound.
    const juce::String prefix = key + "|";
    for (auto it = variants.lower_bound(prefix); it != variants.end() && it->first.startsWith(prefix);) {
        used -= bytesOf(it->second.picture);
        it = variants.erase(it);
    }
}

juce::Image PictureStore::put(const juce::String& key, const juce::Image& picture, std::uint64_t identity) {
    if (key.isEmpty() || !picture.isValid()) return {};
    if (const auto found = pictures.find(key); found != pictures.end()) {
        // Identity 0 never matches, so such a picture replaces the stored one even when the bytes
        // are the same. A match keeps the generation, and with it the variants already made.
        if (identity != 0 && identity == found->second.identity) {
            stamp(found->second, clock());
            return found->second.picture;
        }
        used -= bytesOf(found->second.picture);
        pictures.erase(found);
    }
    removeVariantsOf(key);
    Entry entry;
    entry.picture = picture;
    entry.generation = ++lastGeneration;
    entry.identity = identity;
    stamp(entry, clock());
    used += bytesOf(picture);
    pictures[key] = entry;
    trim();
    return picture;
}

juce::Image PictureStore::use(const juce::String& key) {
    const auto found = pictures.find(key);
    if (found == pictures.end()) return {};
    stamp(found->second, clock());
    return found->second.picture;
}

std::uint64_t PictureStore::generationOf(const juce::String& key, const juce::Image& source) const {
    const auto found = pictures.find(key);
    if (found == pictures.end() || !source.isValid() || !(source == found->second.picture)) return 0;
    return found->second.generation;
}

juce::Image PictureStore::useVariant(const juce::String& key, std::uint64_t generation, int width, int height,
                                     const juce::String& form) {
    const auto found = variants.find(variantKey(key, width, height, form));
    if (found == variants.end() || generation == 0 || found->second.generation != generation) return {};
    stamp(found->second, clock());
    found->second.view = currentView;
    found->second.viewAhead = currentViewAhead;
    return found->second.picture;
}

juce::Image PictureStore::refreshVariant(const juce::String& key, std::uint64_t generation, int width, int height,
                                        const juce::String& form) {
    const auto found = variants.find(variantKey(key, width, height, form));
    if (found == variants.end() || generation == 0 || found->second.generation != generation) return {};
    // Only the time moves: the variant's age restarts, while its place in the eviction order stays
    // as it was.
    found->second.lastUseTime = clock();
    return found->second.picture;
}

PictureStore::Dropped PictureStore::dropCopiesDrawnAheadAgain(std::uint32_t ageMs) {
    Dropped dropped;
    const std::uint32_t now = clock();
    for (auto it = variants.begin(); it != variants.end();) {
        const Entry& entry = it->second;
        // Passed over: derived pictures, copies of the view shown, and copies last drawn in a view
        // that is not drawn ahead.
        if (!entry.copy || entry.view == currentView || (entry.view != 0 && !entry.viewAhead)) {
            ++it;
            continue;
        }
        if (const std::uint32_t age = now - entry.lastUseTime; age < ageMs) {
            // With ageMs 1000, copies aged 300 and 800 give 700, then min(700, 200) = 200.
            dropped.nextInMs = dropped.younger == 0 ? ageMs - age : std::min(dropped.nextInMs, ageMs - age);
            ++dropped.younger;
            ++it;
            continue;
        }
        used -= bytesOf(entry.picture);
        it = variants.erase(it);
        ++dropped.gone;
    }
    return dropped;
}

void PictureStore::putVariant(const juce::String& key, std::uint64_t generation, int width, int height,
                              const juce::String& form, const juce::Image& picture, Made made) {
    if (!picture.isValid() || generation == 0) return;
    const auto source = pictures.find(key);
    // The picture may have been replaced or evicted since the caller got its generation; a variant
    // stored then could not be found by the new one.
    if (source == pictures.end() || source->second.generation != generation) return;
    Entry& entry = variants[variantKey(key, width, height, form)];
    // A new map entry holds an empty picture of 0 bytes, so this line serves a first store and a
    // replacement alike.
    used -= bytesOf(entry.picture);
    entry.picture = picture;
    entry.generation = generation;
    entry.identity = 0;
    used += bytesOf(picture);
    stamp(entry, clock());
    entry.copy = made != Made::derived;
    entry.view = made == Made::copyAhead ? 0 : currentView;
    entry.viewAhead = made == Made::copyAhead || currentViewAhead;
    trim();
}

void PictureStore::trim() {
    const std::uint32_t now = clock();
    // Unsigned subtraction survives the counter's wrap: last used at 4294967290 and now 10 gives
    // 16 ms.
    const auto oldEnough = [&](const Entry& e) { return static_cast<std::uint32_t>(now - e.lastUseTime) >= minAgeMs; };
    while (used > budgetBytes) {
        // The least recently used among the stored pictures, then the variants.
        auto chosen = pictures.end();
        for (auto it = pictures.begin(); it != pictures.end(); ++it)
            if (oldEnough(it->second) && (chosen == pictures.end() || it->second.lastUse < chosen->second.lastUse))
                chosen = it;
        auto chosenVariant = variants.end();
        for (auto it = variants.begin(); it != variants.end(); ++it)
            if (oldEnough(it->second) &&
                (chosenVariant == variants.end() || it->second.lastUse < chosenVariant->second.lastUse))
                chosenVariant = it;
        const bool pictureFound = chosen != pictures.end();
        const bool variantFound = chosenVariant != variants.end();
        // Without this return the loop would never end: the time is read once, so no entry comes
        // of age inside it.
        if (!pictureFound && !variantFound) return;
        if (pictureFound && (!variantFound || chosen->second.lastUse <= chosenVariant->second.lastUse)) {
            // Copied because the erase below destroys the map's own key, still needed to find the
            // variants.
            const juce::String key = chosen->first;
            used -= bytesOf(chosen->second.picture);
            pictures.erase(chosen);
            removeVariantsOf(key);
        } else {
            used -= bytesOf(chosenVariant->second.picture);
            variants.erase(chosenVariant);
        }
    }
}

// The generation counter runs on, so a generation obtained before clearing cannot match a picture
// stored afterwards.
void PictureStore::clear() {
    pictures.clear();
    variants.clear();
    used = 0;
}

}  // namespace torva::nexory::ui
