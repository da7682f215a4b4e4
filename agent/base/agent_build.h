#pragma once
// Constants of this build of the agent (the local test configuration that
// the delivered programs use). The agent reads no configuration.
namespace torva::nexory {

inline constexpr const char* agentServiceName = "TorvaNexoryTestAgent";
inline constexpr const char* agentPipeName = "store.torva.nexory.localtest.agent";
inline constexpr const char* agentServiceAccount = "NT SERVICE\\TorvaNexoryTestAgent";
inline constexpr const char* agentVersion = "1.0.64";
// The one line the program prints when it is started outside the service manager.
inline constexpr const char* agentConsoleLine =
    "Harbelle Nexory agent: runs as the Windows service installed by Harbelle Nexory.";

}  // namespace torva::nexory
