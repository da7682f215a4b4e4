#pragma once
// The services table of a machine root ("services/services.txt"): one
// record per service, and the conversion of a configuration to and from the
// service manager's messages.
#include <filesystem>
#include <vector>

#include "platform/services/internal/scm_wire.h"
#include "platform/services/service_manager.h"

namespace platform::scmtable {

struct Record {
    ServiceConfig config;
    bool markedForDelete = false;  // a service deleted while it ran; gone at the next load
};

scmwire::Message toMessage(const ServiceConfig& config);
ServiceConfig fromMessage(const scmwire::Message& message);
void putFailureActions(scmwire::Message& message, const FailureActions& actions);
FailureActions failureActionsFrom(const scmwire::Message& message);

std::filesystem::path tableFile(const std::filesystem::path& root);
// Records marked for delete by an earlier run are dropped.
std::vector<Record> load(const std::filesystem::path& root);
bool save(const std::filesystem::path& root, const std::vector<Record>& records);

}  // namespace platform::scmtable
