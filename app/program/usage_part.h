#pragma once
// The usage statistics' place in the application: started after the
// update-report sender, ticked each minute between the incidents and the
// restart check, told when the main window is made, and stopped at
// shutdown after the hooks are emptied.
namespace torva::nexory {

class NexoryApplication;

void addUsage(NexoryApplication& app);

}  // namespace torva::nexory
