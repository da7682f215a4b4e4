// The service manager's answer about another process's image, and the
// per-process cache of answers that cannot change while a process lives.
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/security/accounts.h"
#include "platform/processes/process.h"
#include "platform/processes/process_cache.h"
#include "platform/security/security_standin.h"
#include "platform/services/process_records.h"
#include "platform/services/service_manager.h"
#include "tests/platform/services/scm_fixture.h"

namespace {

using namespace platform;
using scm_testing::ServiceManagerTest;
using testing_support::asAccount;

TEST_F(ServiceManagerTest, TheManagerTellsServicesAndAdministratorsAProcessImageAndNoOneElse) {
    const ServiceHandle service = create("ScmImageQuery");
    ASSERT_EQ(startService(service), winerr::success);
    ASSERT_EQ(waitForState(service, svc::running).currentState, svc::running);
    const std::uint32_t pid = queryServiceStatusEx(service)->processId;

    // An administrator learns the image, in Windows form, and the creation
    // time that tells the process apart.
    const auto image = processImageOf(pid);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->imagePath, scm_testing::serviceProgram);
    EXPECT_EQ(image->creationTime, creationTimeOf(pid));
    EXPECT_EQ(processImageOf(0).error(), winerr::invalidParameter);
    EXPECT_EQ(processImageOf(0x7ffffff0u).error(), winerr::invalidParameter);

    // An interactive user is refused; where the host hides the process from
    // her (real uids), she sees no image of it at all. Her snapshot names it
    // whole all the same, as Toolhelp names every process (the kernel's own
    // name would be cut to "ScmTestService.").
    ASSERT_TRUE(addInteractiveUser("alice"));
    const bool hostHides = accountsUseRealUids();
    const WinCode asked = asAccount("alice", [pid, hostHides] {
        if (processImageOf(pid).error() != winerr::accessDenied) return WinCode{1001};
        const auto entry = processById(pid);
        if (!entry || entry->creationTime == 0) return WinCode{1002};
        if (entry->imagePath.empty() != hostHides) return WinCode{1003};
        for (const auto& listed : processList()) {
            if (listed.pid != pid) continue;
            if (listed.exeName != "ScmTestService.exe") return WinCode{1004};
            if (listed.imagePath.empty() != hostHides) return WinCode{1005};
            return winerr::success;
        }
        return WinCode{1006};
    });
    EXPECT_EQ(asked, winerr::success);
    EXPECT_TRUE(controlService(service, svc::controlStop));
}

TEST(LiveProcessCacheTest, KeepsAnswersPerProcessAndForgetsWhenFull) {
    LiveProcessCache<int> cache(2);
    const ProcessKey first{100, 5000, 61001};
    cache.remember(first, 1);
    EXPECT_EQ(cache.find(first), 1);
    // A reused id (another creation time) or a process that switched uids is
    // another process.
    EXPECT_FALSE(cache.find(ProcessKey{100, 5001, 61001}));
    EXPECT_FALSE(cache.find(ProcessKey{100, 5000, 0}));
    // A process of unknown creation time is never kept.
    cache.remember(ProcessKey{101, 0, 0}, 2);
    EXPECT_FALSE(cache.find(ProcessKey{101, 0, 0}));
    cache.remember(ProcessKey{102, 7, 0}, 3);
    EXPECT_EQ(cache.size(), 2u);
    cache.remember(ProcessKey{103, 8, 0}, 4);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.find(ProcessKey{103, 8, 0}), 4);
    EXPECT_FALSE(cache.find(first));
}

}  // namespace
