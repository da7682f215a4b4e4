/*
 * Gives all callers one mutex, built on first use.
 */
#include "app/core/installation_id_lock.h"

namespace torva::nexory {

std::mutex& installationIdLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace torva::nexory
