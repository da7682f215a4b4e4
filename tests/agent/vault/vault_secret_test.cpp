#include "agent/vault/vault_secret.h"

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <gtest/gtest.h>

#include "tests/agent/vault/vault_test_support.h"

namespace {

namespace vault = torva::vault;

TEST(VaultSecretTest, SecretsAreZeroFilledMovableAndReleasedOnce) {
    vault::Secret secret = vault::allocSecret(64);
    ASSERT_FALSE(secret.empty());
    EXPECT_EQ(secret.size(), 64u);
    EXPECT_TRUE(std::all_of(secret.data(), secret.data() + 64, [](std::uint8_t b) { return b == 0; }));
    std::fill(secret.data(), secret.data() + 64, 0x55);
    vault::Secret moved = std::move(secret);
    EXPECT_TRUE(secret.empty());
    EXPECT_EQ(moved.data()[63], 0x55);
    vault::freeSecret(moved);
    EXPECT_TRUE(moved.empty());
    vault::freeSecret(moved);  // an empty one is left alone
}

// Without the right to lock memory (no CAP_IPC_LOCK, a lock limit of 0) a
// secret must not be handed out. Run in a child so the test process keeps
// its rights.
TEST(VaultSecretTest, MemoryThatCannotBeLockedIsRefused) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0) ::_exit(10);
        data[CAP_IPC_LOCK / 32].effective &= ~(1u << (CAP_IPC_LOCK % 32));
        data[CAP_IPC_LOCK / 32].permitted &= ~(1u << (CAP_IPC_LOCK % 32));
        if (::syscall(SYS_capset, &header, data) != 0) ::_exit(11);
        const rlimit none{0, 0};
        if (::setrlimit(RLIMIT_MEMLOCK, &none) != 0) ::_exit(12);
        const std::string error = vault_testing::errorOf([] { vault::allocSecret(64); });
        ::_exit(error == "Vault secret memory could not be locked" ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
