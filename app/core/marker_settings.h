#pragma once
// The settings kept as marker files in the per-user data folder (a marker's
// presence turns its feature off), the DAW-busy rule's "agent-silent-since",
// and the agent's log for help requests. Each is read afresh at every call.
#include <string>

namespace torva::nexory {

// "no-notifications": balloons are on while it is absent.
bool notificationsOn();
void setNotifications(bool on);

// "no-login-item": start at login is on while it is absent; setting it also
// writes or removes the Run value.
bool loginItemOn();
void setLoginItem(bool on);

// "agent-silent-since": its text when it is smaller than 32 bytes, else empty.
std::string readAgentSilentSince();
// An empty text deletes it; otherwise replaced by the text ("\n" line ends).
// A failure logs "agent: agent-silent-since not written".
void writeAgentSilentSince(const std::string& text);

// The completion of an urgent update notice's balloon: a shown notice's key
// goes into `file`, the "update-notice-said" of the notices' folder (CRLF
// line end), so it is not shown again; a failed write logs "notice:
// update-notice-said not written", a balloon the system did not take
// "notice: B3 notification not taken by the system".
void urgentNoticeDone(const std::string& file, const std::string& key, bool shown);

// The agent's log for a help request (agentLog, 4000 ms); empty, with one
// log line, when the agent does not give it.
std::string readAgentLog();

}  // namespace torva::nexory
