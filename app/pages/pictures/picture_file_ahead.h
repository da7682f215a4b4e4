#pragma once
// A catalogue picture file of an account's disk folder, read and decoded
// before the loader that will hold it is even made: a sign-in's reading
// builds the shell (and its loader) only once it is handed over, while the
// home page's first paint starts from its featured cover and the pictures
// around it. Files of one account folder are read ahead at a time, side by
// side; the next loader set to that account takes them (their decodes done
// or still under way) and holds them as if it had read the files itself.
// One nobody takes goes after `unclaimedMs`.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <juce_graphics/juce_graphics.h>

namespace torva::nexory::ui {

// A picture file's picture (as decoded, before any loader wraps it) and the
// path its record names: both empty for a file missing or not one of the
// loader's PNGs.
struct PictureFile {
    juce::Image picture;
    juce::String source;
};
// Any thread: the file read with the loader's limits and decoded.
PictureFile readPictureFile(const std::string& file);

// The account's picture folder under the visuals folder and the file of a
// key there, as the loader names them.
std::string accountPictureFolder(const std::string& visualsFolder, const juce::String& account);
std::string pictureFileIn(const std::string& accountFolder, const juce::String& key);

class PictureFileAhead {
public:
    PictureFileAhead(std::string inFolder, juce::String ofKey, std::string fromFile)
        : folder(std::move(inFolder)), key(std::move(ofKey)), file(std::move(fromFile)) {}
    const std::string folder;
    const juce::String key;
    const std::string file;

    // The decode's outcome once it ended (within `limitMs`); nothing when
    // it never ran (no painter thread took it) or is still running then.
    std::optional<PictureFile> wait(int limitMs);
    // The decoded picture (within `limitMs`) for others who draw from it,
    // left for the loader to take; empty once it took it.
    juce::Image peek(int limitMs);
    void finish(std::optional<PictureFile> outcome);

private:
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::optional<PictureFile> result;
};

constexpr int unclaimedMs = 3000;
// A home page's first paint draws about a dozen pictures.
constexpr std::size_t filesAheadAtMost = 16;

// Any thread: the key's file of the account folder read and decoded on a
// painter thread (paint_ahead.h) beside the others of that folder asked
// ahead (those of another folder go); that very file asked again keeps the
// reading under way. The reading, or null when the key names no file there
// or `filesAheadAtMost` are under way.
std::shared_ptr<PictureFileAhead> readPictureFileAhead(const std::string& accountFolder, const juce::String& key);
// The files read ahead into that folder, in the order asked, taken once;
// none when there are none (those asked into another folder go).
std::vector<std::shared_ptr<PictureFileAhead>> takePictureFilesAhead(const std::string& accountFolder);

// The account folders live loaders are set to: a loader already set to an
// account holds its pictures, and needs none read ahead.
void loaderServes(const std::string& accountFolder, bool serves);
bool aLoaderServes(const std::string& accountFolder);

// Seams only tests use: how many files were asked ahead and taken by a loader.
int pictureFilesAskedAhead();
int pictureFilesTakenAhead();

}  // namespace torva::nexory::ui
