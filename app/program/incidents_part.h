#pragma once
// The incident reports' place in the application: the sender, its three
// hooks, the trail and the crash watch are started after usage; the minute
// tick drives the watch and the sender; the shutdown stops the watch (its
// look joined) and empties the hooks before the sender goes.
namespace torva::nexory {

class NexoryApplication;

void addIncidents(NexoryApplication& app);

}  // namespace torva::nexory
