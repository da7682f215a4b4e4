#pragma once
// The self-update's place in the application: its alerts read at start,
// the update-report sender and its switch, the first start after an update,
// the installation link, the update controller and its checks, the minute
// tick's first and last steps, the main window's update texts and plug-in
// update reminders, and its release at shutdown.
namespace torva::nexory {

class NexoryApplication;
struct SelfUpdateHost;

void addSelfUpdate(NexoryApplication& app);

// What the self-update is given of the application. Declared beside
// addSelfUpdate, which makes it, for the program's wiring test.
SelfUpdateHost selfUpdateHost(NexoryApplication& app);

}  // namespace torva::nexory
