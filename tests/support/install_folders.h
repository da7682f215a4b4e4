#pragma once
// The one installation folder every fixture installs the system into, and
// its update tree, as this build names them.
#include <string>

#include "common/names/names.h"

namespace testing_support {

inline const std::string installFolder = std::string("C:\\Program Files\\") + torva::nexory::names::installFolderNames;
inline const std::string updatesFolder = installFolder + "\\" + torva::nexory::names::updatesFolderName;
inline const std::string pendingFolder = updatesFolder + "\\" + torva::nexory::names::pendingFolderName;
inline const std::string authorizedFolder = updatesFolder + "\\" + torva::nexory::names::authorizedFolderName;
inline const std::string removedFolder = updatesFolder + "\\" + torva::nexory::names::removedFolderName;

}  // namespace testing_support
