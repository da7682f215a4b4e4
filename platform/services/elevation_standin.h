#pragma once
// The consent prompt of elevated starts, as the stand-in machine plays it:
// a setting of the machine rather than a dialog on a secure desktop.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/win_error.h"

namespace platform {

// The prompt's answer, given for one request as a standard user's prompt
// is on Windows (the administrator's credentials each time, the program
// named): declined, or approved by an administrator account of the machine
// (an interactive user who is a member of Administrators, as whom the
// elevated program then runs) for the account that asks and the program it
// hands over: the whole Windows path of a file inside the machine (letter
// case ignored) and the SHA-256 of its content, so that neither a program
// of that name elsewhere nor other bytes at that path pass. An elevation
// waits for the answer (BrokerOptions::consentTimeout, then it is
// cancelled): a decline, or an approval of this very request that is no
// administrator's, cancels it at once; an approval that names it starts it
// and is used up; an approval of another request leaves it waiting.
struct ElevationAnswer {
    bool approved = false;
    std::string account;    // the approving administrator: "DOMAIN\name" or a bare name
    std::string requester;  // the account that asks: "DOMAIN\name" or a bare name
    std::string program;    // "C:\...\Harbelle Nexory Installer.exe"
    std::string digest;     // SHA-256 of the program's content, lower-case hex
    bool declined = false;  // read back: the answer says "decline" (else none was given)
};

// Kept in <root>/machine/elevation.txt, readable by its writer alone (root
// on a machine with real uids): "approve", the administrator, the
// requester, the program and its digest, separated by tabs; or "decline".
// Setting an answer that is no approval declines. An approval without a
// digest takes the one of the file at the program's path now
// (fileNotFound when there is none); a program that is not a whole path
// inside the machine is invalidParameter.
ElevationAnswer elevationAnswer();
WinCode setElevationAnswer(const ElevationAnswer& answer);
// The broker's step once an approval was used: the next elevation waits
// for an answer of its own.
WinCode useElevationAnswer();
// The digest an approval names, of the content an open host descriptor
// reads (from its start, whatever its offset); empty when it cannot be read,
// or when `goOn` (asked before each 64 KiB read, with the bytes read so far)
// says to stop.
std::string programDigest(int hostDescriptor, const std::function<bool(std::uint64_t)>& goOn = {});

// An elevation waiting for the prompt's answer, as the broker lists them in
// <root>/machine/elevation-requests.txt (readable by root alone, one per
// line: requester, program, digest), so that an administrator can approve
// the very request a user's program made.
struct ElevationRequest {
    std::string requester;  // full account name
    std::string program;    // whole Windows path
    std::string digest;
};
std::vector<ElevationRequest> waitingElevations();
WinCode setWaitingElevations(const std::vector<ElevationRequest>& requests);

}  // namespace platform
