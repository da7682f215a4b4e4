#include "app/pages/home/hero_ahead.h"

#include "app/core/service_hooks.h"
#include "app/pages/home/hero_memory.h"
#include "app/pages/home/hero_renders.h"
#include "app/pages/pictures/picture_file_ahead.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory::ui {

void beginRememberedHero() {
    const std::string visuals = visualsFolder();
    if (visuals.empty()) return;
    const auto memory = readHeroMemory();
    if (!memory) return;
    const std::string folder = platform::joinPath(visuals, memory->folderName.toStdString());
    if (!platform::folderExists(folder) || aLoaderServes(folder)) return;
    const std::string file = pictureFileIn(folder, memory->coverKey);
    if (file.empty() || !platform::fileExists(file)) return;
    prepareRememberedHeroRenders(memory->frame, readPictureFileAhead(folder, memory->coverKey), memory->coverPath,
                                 memory->tintField, memory->pixelScale);
    // The page's other pictures, decoded side by side while the login is
    // out; the loader set to the account takes them.
    for (const auto& key : memory->pictureKeys) {
        const std::string other = pictureFileIn(folder, key);
        if (!other.empty() && platform::fileExists(other)) (void)readPictureFileAhead(folder, key);
    }
}

void rememberedHeroSettled() {
    // The cover read ahead for them goes too: once a reading is handed
    // over, the loader it opened has taken what it reads.
    if (dropUnclaimedHeroRenders()) (void)takePictureFilesAhead({});
}

}  // namespace torva::nexory::ui
