#pragma once
// The file "installation-id" of the per-user data folder is read and, when
// missing or malformed, drawn and written by two senders (incidents and
// update reports) on their own threads. Both take this lock, innermost,
// around their read-or-create, so the first draw is the one both carry.
#include <mutex>

namespace torva::nexory {

std::mutex& installationIdLock();

}  // namespace torva::nexory
