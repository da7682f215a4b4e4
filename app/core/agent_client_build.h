#pragma once
// What the desktop application knows of the agent in this build (the local
// test configuration that the delivered programs use).
namespace torva::nexory {

inline constexpr const char* agentClientPipeName = "store.torva.nexory.localtest.agent";
inline constexpr const char* agentClientServiceAccount = "NT SERVICE\\TorvaNexoryTestAgent";

}  // namespace torva::nexory
