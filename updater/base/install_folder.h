#pragma once
// Where the updater's installation lies: the folder of its own program file,
// and the "Updates" folder in it.
#include <string>
#include <string_view>

namespace torva::nexory::updates {

// The folder of the updater's own program file; empty when it cannot be taken.
std::string installFolder();
// installFolder() + "\Updates"; empty when installFolder() is.
std::string updatesFolderOfInstall();

// A seam only tests use: tests that run the updater's code inside the test
// program point it at a folder of their machine; an empty text goes back to
// the program's own.
void overrideInstallFolder(std::string_view folder);

}  // namespace torva::nexory::updates
