#pragma once
// What the home page's hero was last drawn from, kept beside the visuals
// folder so that a later sign-in can make the hero's renders before the
// page exists: the account's picture folder, the featured cover's key and
// path, its tint field, the page's frame and the pixel scale, and the keys
// of the other pictures that page drew (read from disk ahead too). The file is
// outside input on the next start: anything but this build's own record,
// whole and within bounds, reads as none.
#include <optional>
#include <string>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "app/pages/home/hero_renders.h"

namespace torva::nexory::ui {

struct HeroMemory {
    juce::String folderName;  // the account's folder in the visuals folder
    juce::String coverKey, coverPath, tintField;
    HeroFrame frame;
    float pixelScale = 1;
    std::vector<juce::String> pictureKeys;  // besides the cover's, at most rememberedPicturesAtMost
};
constexpr std::size_t rememberedPicturesAtMost = 15;

// The record's file, beside the visuals folder ("<per-user data
// folder>\home-hero.json"); empty while that folder is unknown.
std::string heroMemoryFile();
constexpr std::uint64_t heroMemoryFileLimit = 4096;

std::string heroMemoryText(const HeroMemory& memory);
std::optional<HeroMemory> heroMemoryOf(std::string_view text);
// Any thread: the record on disk, when there is a usable one of the user's own.
std::optional<HeroMemory> readHeroMemory();

// Message thread: the hero just drawn from that cover file of the loader
// (its key and path), with the keys of the page's other pictures, kept when
// it differs from what was last kept; the file is written on a background
// thread. Keys past the record's bounds are left out.
void rememberHero(const std::string& coverFile, const juce::String& coverKey, const juce::String& coverPath,
                  const juce::String& tintField, const HeroFrame& frame, float pixelScale,
                  std::vector<juce::String> pictureKeys);
// Seam only tests use: waits (within `ms`) until every record asked is
// written; false on timeout.
bool heroMemoryWritten(int ms);

}  // namespace torva::nexory::ui
