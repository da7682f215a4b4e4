#pragma once
// The application's own folders of the current user, in Windows form.
#include <string>

namespace torva::nexory {

// The local data folder: <LocalAppData>\TORVA\Nexory, which holds the program
// log. Empty when the user's local application-data folder is unknown.
std::string localDataFolder();

// The per-user data folder: <roaming AppData>\Harbelle Nexory, which holds
// "appearance.json" and the application's other per-user files. Empty when
// the user's application-data folder is unknown.
std::string userDataFolder();

}  // namespace torva::nexory
