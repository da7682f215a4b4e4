// The record of what the home hero was drawn from: it reads back exactly
// what was written (the renders' keys hang on every bit of its frame), and
// anything else found in its place (another build's, cut, oversized,
// hostile) reads as no record.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "app/core/service_hooks.h"
#include "app/core/user_files.h"
#include "app/pages/pictures/picture_file_ahead.h"
#include "app/pages/home/hero_memory.h"
#include "common/names/names.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "support/temp_machine.h"

namespace {

using namespace torva::nexory;

// Builds one sample record and drives it through heroMemoryText, heroMemoryOf, rememberHero and
// readHeroMemory. The first two tests stay in memory: the sample's text must parse back to equal
// fields, and copies of that text with one edit each must parse to no value. The last two go
// through the file at heroMemoryFile(), with a TempMachine created before that path is asked for.
// The sample and the edits are tied together, since the edits search for its literal values in the
// written text, so a value changed here has to change there too.
ui::HeroMemory aMemory() {
    ui::HeroMemory m;
    m.folderName = "ana-example.test-1f2e";
    m.coverKey = "brisk-comp/cover";
    m.coverPath = "/media/brisk-comp/cover.png";
    // Left empty on purpose: the "oversized" case looks for an empty tint in the text and fills it
    // with heroMemoryFileLimit letters.
    m.tintField = "";
    // Thirds and tenths: no float of them has a short decimal form.
    m.frame.heroBounds = {245.0f / 3, 96.1f, 1042.7f, 379.3333f};
    m.frame.textsEnd = 611.6667f;
    // x, y, width and height. The "negative size" case turns the third number into -1296, and
    // "three numbers" drops the leading 64.
    m.frame.cardArea = {64, 80, 1296, 412};
    m.frame.pageWidth = 1376;
    m.frame.tallHero = true;
    m.frame.dark = true;
    m.frame.placeholder = juce::Colour(0xff26262cu);
    // 1.25 is exact in binary, so it is written as 1.25 and the two scale cases can find it in the
    // text.
    m.pixelScale = 1.25f;
    m.pictureKeys = {"aurelia-verb/cover", "fable-keys/cover", "creator:lumen/logo"};
    return m;
}

// Replaces the first match only. A pattern that is not found gives an empty string, not the
// unchanged text, so that the caller can tell an edit that missed from one that was made.
std::string with(const std::string& text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    return at == std::string::npos ? std::string() : text.substr(0, at) + to + text.substr(at + from.size());
}

TEST(HeroMemory, ARecordReadsBackBitForBit) {
    const ui::HeroMemory m = aMemory();
    const auto back = ui::heroMemoryOf(ui::heroMemoryText(m));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->folderName, m.folderName);
    EXPECT_EQ(back->coverKey, m.coverKey);
    EXPECT_EQ(back->coverPath, m.coverPath);
    EXPECT_EQ(back->tintField, m.tintField);
    EXPECT_EQ(back->frame.heroBounds, m.frame.heroBounds);
    // EXPECT_EQ compares floats exactly, where EXPECT_FLOAT_EQ would let the last few bits differ.
    EXPECT_EQ(back->frame.textsEnd, m.frame.textsEnd);
    EXPECT_EQ(back->frame.cardArea, m.frame.cardArea);
    EXPECT_EQ(back->frame.pageWidth, m.frame.pageWidth);
    EXPECT_EQ(back->frame.tallHero, m.frame.tallHero);
    EXPECT_EQ(back->frame.dark, m.frame.dark);
    EXPECT_EQ(back->frame.placeholder, m.frame.placeholder);
    EXPECT_EQ(back->pixelScale, m.pixelScale);
    EXPECT_EQ(back->pictureKeys, m.pictureKeys);
}

TEST(HeroMemory, AnythingButAWholeRecordOfThisBuildIsNone) {
    const std::string whole = ui::heroMemoryText(aMemory());
    // The untouched text has to be accepted first; otherwise every refusal below could come from
    // something other than the edit.
    ASSERT_TRUE(ui::heroMemoryOf(whole).has_value());
    // Taken from the build's own version, so the "older build" edit still finds its text when the
    // version changes.
    const std::string build = std::string(torva::nexory::names::version);
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"cut short", whole.substr(0, whole.size() - 1)},
        {"not JSON", "home hero"},
        {"an array", "[" + whole + "]"},
        {"nested deep", std::string(3000, '[') + std::string(3000, ']')},
        {"oversized", with(whole, "\"tint\":\"\"", "\"tint\":\"" + std::string(ui::heroMemoryFileLimit, 'a') + "\"")},
        {"an older build", with(whole, "\"build\":\"" + build, "\"build\":\"0.0.1")},
        {"an older format", with(whole, "\"format\":2", "\"format\":1")},
        {"the format as text", with(whole, "\"format\":2", "\"format\":\"2\"")},
        {"no path", with(whole, "\"path\":", "\"pathe\":")},
        {"a path outside the folder", with(whole, "\"folder\":\"ana-example.test-1f2e\"", "\"folder\":\"..\"")},
        {"a folder path", with(whole, "\"folder\":\"ana-example.test-1f2e\"", "\"folder\":\"C:\\\\Windows\"")},
        {"a folder below", with(whole, "\"folder\":\"ana-example.test-1f2e\"", "\"folder\":\"a/b\"")},
        {"a key starting @", with(whole, "\"key\":\"", "\"key\":\"@")},
        {"a control in the path", with(whole, "\"path\":\"", "\"path\":\"\\u0007")},
        {"a path too long", with(whole, "\"path\":\"", "\"path\":\"" + std::string(1100, 'p'))},
        {"an infinite width", with(whole, "\"pageWidth\":1376", "\"pageWidth\":1e999")},
        {"a huge width", with(whole, "\"pageWidth\":1376", "\"pageWidth\":2147483647")},
        {"a fractional width", with(whole, "\"pageWidth\":1376", "\"pageWidth\":1376.5")},
        {"a huge hero", with(whole, "\"hero\":[", "\"hero\":[1.0e30,")},
        {"three numbers", with(whole, "\"cards\":[64,", "\"cards\":[")},
        {"a negative size", with(whole, "\"cards\":[64,80,1296", "\"cards\":[64,80,-1296")},
        {"no scale", with(whole, "\"scale\":1.25", "\"scale\":0")},
        {"a huge scale", with(whole, "\"scale\":1.25", "\"scale\":1.0e9")},
        {"a theme as text", with(whole, "\"dark\":true", "\"dark\":\"true\"")},
        {"a named placeholder", with(whole, "\"placeholder\":\"ff26262c\"", "\"placeholder\":\"grey\"")},
        {"no pictures", with(whole, "\"pictures\":", "\"picture\":")},
        {"the pictures as text", with(whole, "\"pictures\":[", "\"pictures\":\"\",\"x\":[")},
        {"a picture key starting @", with(whole, "\"pictures\":[\"", "\"pictures\":[\"@")},
        {"an empty picture key", with(whole, "\"pictures\":[", "\"pictures\":[\"\",")},
        {"a number for a key", with(whole, "\"pictures\":[", "\"pictures\":[7,")},
        {"a control in a key", with(whole, "\"pictures\":[\"", "\"pictures\":[\"\\u001b")},
        {"too many pictures", [&] {
             std::string many;
             // The loop runs up to and including the limit, which gives one key more than allowed
             // before the sample's own three. Each key is well formed and distinct, and the
             // trailing comma joins them to the existing list, so only the count can be refused.
             for (std::size_t i = 0; i <= ui::rememberedPicturesAtMost; ++i) many += "\"p" + std::to_string(i) + "/cover\",";
             return with(whole, "\"pictures\":[", "\"pictures\":[" + many);
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty text is refused as well, so a case whose pattern no longer matches would pass
        // without testing anything. Only the case named "empty" may be empty.
        if (std::string(c.what) != "empty") ASSERT_FALSE(c.text.empty()) << "the case's text was not made";
        EXPECT_FALSE(ui::heroMemoryOf(c.text).has_value());
    }
}

// The page's other pictures are remembered once each, never the cover's
// again nor a key the loader keeps only in memory, and only as many as the
// reader takes: a record cut to fit, not one it refuses.
TEST(HeroMemory, ThePicturesRememberedAreTheOnesTheReaderTakes) {
    testing_support::TempMachine machine;
    const ui::HeroMemory m = aMemory();
    // The visuals folder stands beside the record's own file, under the same parent.
    const std::string visuals = platform::joinPath(platform::parentPath(ui::heroMemoryFile()), "visuals");
    const std::string before = std::exchange(visualsFolder(), visuals);
    const std::string folder = platform::joinPath(visuals, m.folderName.toStdString());
    // The cover's own key, a key starting with @, and one key twice: of these four only a single
    // "aurelia-verb/cover" may remain.
    std::vector<juce::String> keys = {m.coverKey, "@/media/x.png", "aurelia-verb/cover", "aurelia-verb/cover"};
    // Twenty distinct keys of 403 or 404 characters, about 8,000 in all, to make the writer choose
    // how many it keeps.
    for (int i = 0; i < 20; ++i) keys.push_back("p" + juce::String(i) + "/" + juce::String::repeatedString("k", 400));
    ui::rememberHero(ui::pictureFileIn(folder, m.coverKey), m.coverKey, m.coverPath, m.tintField, m.frame, m.pixelScale,
                     keys);
    // The record is read only after this reports the write done.
    ASSERT_TRUE(ui::heroMemoryWritten(5000));
    const auto back = ui::readHeroMemory();
    visualsFolder() = before;
    ASSERT_TRUE(back.has_value()) << "a record the reader takes";
    // Two or more means that at least one long key was kept beside the first: cutting to fit does
    // not drop them all.
    ASSERT_GE(back->pictureKeys.size(), 2u);
    EXPECT_LE(back->pictureKeys.size(), ui::rememberedPicturesAtMost);
    EXPECT_EQ(back->pictureKeys[0], "aurelia-verb/cover");
    // One check rules out three things past the first place: the cover's key, the @ key and a
    // second "aurelia-verb/cover", none of which starts with p.
    for (std::size_t i = 1; i < back->pictureKeys.size(); ++i) EXPECT_TRUE(back->pictureKeys[i].startsWith("p")) << i;
}

TEST(HeroMemory, TheFileIsReadOnlyWhenItIsASmallFileOfTheUsersOwn) {
    testing_support::TempMachine machine;
    const std::string file = ui::heroMemoryFile();
    ASSERT_FALSE(file.empty());
    EXPECT_FALSE(ui::readHeroMemory().has_value()) << "none yet";
    ASSERT_EQ(platform::createFolders(platform::parentPath(file)), platform::winerr::success);
    const std::string whole = ui::heroMemoryText(aMemory());
    ASSERT_EQ(platform::writeFileReplacing(file, whole), platform::winerr::success);
    EXPECT_TRUE(ui::readHeroMemory().has_value());
    // Trailing spaces are plain JSON whitespace, so the record inside is still whole and only the
    // file's size is over the limit.
    ASSERT_EQ(platform::writeFileReplacing(file, whole + std::string(ui::heroMemoryFileLimit, ' ')),
              platform::winerr::success);
    EXPECT_FALSE(ui::readHeroMemory().has_value()) << "oversized";
    // The file has to go first, as a folder cannot be created under a name that is taken.
    ASSERT_EQ(platform::deleteFile(file), platform::winerr::success);
    ASSERT_EQ(platform::createFolder(file), platform::winerr::success);
    EXPECT_FALSE(ui::readHeroMemory().has_value()) << "a folder in its place";
}

}  // namespace
