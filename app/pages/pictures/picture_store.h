#pragma once
// The decoded catalogue pictures kept in memory under a byte budget, with
// the pictures derived from them (colour samples, framed visuals) kept
// beside their source. The least recently used entry goes first, but never
// one used within the last `minAgeMs`: the store may stay over its budget
// rather than drop what is on screen. A picture that let go of its pixels
// (see releasable_picture.h) still counts whole. Not locked: its owner locks.
#include <cstdint>
#include <functional>
#include <map>

#include <juce_graphics/juce_graphics.h>

namespace torva::nexory::ui {

class PictureStore {
public:
    // Milliseconds of a counter that may wrap (differences are unsigned 32-bit).
    using Clock = std::function<std::uint32_t()>;

    struct Entry {
        juce::Image picture;
        std::uint64_t generation = 0;  // a stored picture's stamp; a variant's source stamp
        std::uint64_t identity = 0;    // content identity of a download; 0 for disk loads and variants
        std::uint64_t lastUse = 0;
        std::uint32_t lastUseTime = 0;
        // A variant's kind, and the page view it was last drawn in (0: made
        // ahead and not drawn since) with whether that page is drawn ahead
        // again before a visit.
        bool copy = false;
        std::uint64_t view = 0;
        bool viewAhead = false;
    };
    // A variant made from its picture: a derived picture, or a copy at a
    // placement's device pixels drawn in the page shown or made ahead.
    enum class Made { derived, copyDrawn, copyAhead };

    PictureStore(std::uint64_t budgetBytes, std::uint32_t minAgeMs, Clock clock);

    // "<key>|<width>x<height>/<form>": the form tells variants of one size
    // apart ("cut", "whole", or a device copy's own).
    static juce::String variantKey(const juce::String& key, int width, int height, const juce::String& form);
    static juce::String formOf(bool cut) { return cut ? "cut" : "whole"; }
    static juce::String variantKey(const juce::String& key, int width, int height, bool cut) {
        return variantKey(key, width, height, formOf(cut));
    }
    // width × height × 4; 0 for an empty picture.
    static std::uint64_t bytesOf(const juce::Image& picture);

    // Stores the picture under the key and returns what the store holds: the
    // stored picture when the identity is not 0 and equals the stored one
    // (nothing else changes), else the new picture (the old one and its
    // variants gone). An empty key or picture stores nothing.
    juce::Image put(const juce::String& key, const juce::Image& picture, std::uint64_t identity);
    // The stored picture, its use stamped; empty when none.
    juce::Image use(const juce::String& key);
    // The stored picture's generation when `source` is that very picture
    // (same pixel data); 0 otherwise.
    std::uint64_t generationOf(const juce::String& key, const juce::Image& source) const;
    // The variant made from that generation of the key's picture, its use
    // stamped; empty when none.
    juce::Image useVariant(const juce::String& key, std::uint64_t generation, int width, int height,
                           const juce::String& form);
    juce::Image useVariant(const juce::String& key, std::uint64_t generation, int width, int height, bool cut) {
        return useVariant(key, generation, width, height, formOf(cut));
    }
    // Kept only while the key's stored picture is still that generation.
    void putVariant(const juce::String& key, std::uint64_t generation, int width, int height, const juce::String& form,
                    const juce::Image& picture, Made made = Made::derived);
    // A variant still held, its age started again but not its view (a page
    // built or drawn ahead found it); empty when none.
    juce::Image refreshVariant(const juce::String& key, std::uint64_t generation, int width, int height,
                        const juce::String& form);
    // The page view later uses are drawn in, and whether that page is one
    // drawn ahead again before a visit.
    void setView(std::uint64_t view, bool drawnAhead) {
        currentView = view;
        currentViewAhead = drawnAhead;
    }
    // Drops the copies not drawn in the view shown, whose page (or pass
    // ahead) is drawn ahead again, and unused for `ageMs`: how many went,
    // and how many such copies are younger.
    struct Dropped {
        std::size_t gone = 0;
        std::size_t younger = 0;
        std::uint32_t nextInMs = 0;  // until the first of those comes of age
    };
    Dropped dropCopiesDrawnAheadAgain(std::uint32_t ageMs);
    void putVariant(const juce::String& key, std::uint64_t generation, int width, int height, bool cut,
                    const juce::Image& picture) {
        putVariant(key, generation, width, height, formOf(cut), picture);
    }
    // Evicts least recently used entries old enough until within budget.
    void trim();
    void clear();
    // Every stored picture (not the variants).
    void eachPicture(const std::function<void(const juce::Image&)>& visit) const {
        for (const auto& [key, entry] : pictures) visit(entry.picture);
    }

    std::uint64_t usedBytes() const { return used; }
    std::uint64_t budget() const { return budgetBytes; }
    bool holds(const juce::String& key) const { return pictures.count(key) > 0; }
    bool holdsVariant(const juce::String& key, int width, int height, bool cut) const {
        return variants.count(variantKey(key, width, height, formOf(cut))) > 0;
    }

private:
    void stamp(Entry& entry, std::uint32_t now);
    void removeVariantsOf(const juce::String& key);

    std::uint64_t budgetBytes;
    std::uint64_t used = 0;
    std::uint32_t minAgeMs;
    Clock clock;
    std::map<juce::String, Entry> pictures;
    std::map<juce::String, Entry> variants;
    std::uint64_t lastGeneration = 0;
    std::uint64_t lastUse = 0;
    std::uint64_t currentView = 0;
    bool currentViewAhead = false;
};

}  // namespace torva::nexory::ui
