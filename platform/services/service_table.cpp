/*
 * Keeps service records as text: each record becomes a message of named fields, and an empty line
 * ends it in the services table. toMessage and fromMessage are the two halves of one mapping, so a
 * key changed in one must change in the other. load and save handle the whole table at once, with
 * no update of a single record. The delete mark is not part of the configuration, so save and load
 * deal with it themselves.
 */
#include "platform/services/internal/service_table.h"

#include <algorithm>

#include "platform/base/host_state_file.h"

namespace fs = std::filesystem;

namespace platform::scmtable {

void putFailureActions(scmwire::Message& m, const FailureActions& actions) {
    m["fa.reset"] = std::to_string(actions.resetPeriodSeconds);
    m["fa.reboot"] = actions.rebootMessage;
    m["fa.command"] = actions.command;
    m["fa.count"] = std::to_string(actions.actions.size());
    for (std::size_t i = 0; i < actions.actions.size(); ++i) {
        m["fa." + std::to_string(i) + ".type"] = std::to_string(actions.actions[i].type);
        m["fa." + std::to_string(i) + ".delay"] = std::to_string(actions.actions[i].delayMs);
    }
}

FailureActions failureActionsFrom(const scmwire::Message& m) {
    FailureActions actions;
    actions.resetPeriodSeconds = scmwire::number(m, "fa.reset");
    actions.rebootMessage = scmwire::field(m, "fa.reboot");
    actions.command = scmwire::field(m, "fa.command");
    // The count is text from the message, so it is capped before it drives the loop: 3 reads fa.0
    // to fa.2, while 1000 stops at fa.63.
    const std::uint32_t count = std::min<std::uint32_t>(scmwire::number(m, "fa.count"), 64);
    for (std::uint32_t i = 0; i < count; ++i)
        actions.actions.push_back({scmwire::number(m, "fa." + std::to_string(i) + ".type"),
                                   scmwire::number(m, "fa." + std::to_string(i) + ".delay")});
    return actions;
}

scmwire::Message toMessage(const ServiceConfig& c) {
    scmwire::Message m;
    m["name"] = c.name;
    m["displayName"] = c.displayName;
    m["binaryPath"] = c.binaryPath;
    m["accountName"] = c.account;
    m["serviceType"] = std::to_string(c.serviceType);
    m["startType"] = std::to_string(c.startType);
    m["errorControl"] = std::to_string(c.errorControl);
    m["description"] = c.description;
    m["security"] = c.securityDescriptor;
    putFailureActions(m, c.failureActions);
    return m;
}

ServiceConfig fromMessage(const scmwire::Message& m) {
    ServiceConfig c;
    c.name = scmwire::field(m, "name");
    c.displayName = scmwire::field(m, "displayName");
    c.binaryPath = scmwire::field(m, "binaryPath");
    c.account = scmwire::field(m, "accountName", "LocalSystem");
    c.serviceType = scmwire::number(m, "serviceType", svc::ownProcess);
    c.startType = scmwire::number(m, "startType", svc::demandStart);
    c.errorControl = scmwire::number(m, "errorControl", 1);
    c.description = scmwire::field(m, "description");
    c.securityDescriptor = scmwire::field(m, "security");
    c.failureActions = failureActionsFrom(m);
    return c;
}

fs::path tableFile(const fs::path& root) { return scmwire::servicesFolder(root) / "services.txt"; }

std::vector<Record> load(const fs::path& root) {
    std::vector<Record> records;
    const auto text = hoststate::readWhole(tableFile(root));
    // No text gives an empty table rather than an error, so the caller cannot tell the two apart.
    if (!text) return records;
    // Records are separated by an empty line; values never hold a raw LF.
    std::size_t start = 0;
    while (start < text->size()) {
        auto end = text->find("\n\n", start);
        // The + 1 keeps the LF that ends the last field. For "a=1\nb=2\n\n" the search stops at 7,
        // the chunk is the first 8 characters, and the next record starts at 9.
        const std::string chunk = text->substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
        start = end == std::string::npos ? text->size() : end + 2;
        const auto m = scmwire::decode(chunk);
        // A record marked for deletion is dropped here, so saving what was loaded removes it from
        // the table for good.
        if (!m || scmwire::field(*m, "name").empty() || scmwire::field(*m, "deletePending") == "1") continue;
        records.push_back({fromMessage(*m), false});
    }
    return records;
}

bool save(const fs::path& root, const std::vector<Record>& records) {
    std::string text;
    for (const auto& r : records) {
        auto m = toMessage(r.config);
        if (r.markedForDelete) m["deletePending"] = "1";
        // This extra LF makes the empty line that load splits on.
        text += scmwire::encode(m) + "\n";
    }
    return hoststate::writeReplacing(tableFile(root), text);
}

}  // namespace platform::scmtable
