// Read-only pages of a file leave the working set and come back with the
// same bytes at the next read; memory that was written is never let go.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/processes/working_set.h"
#include "support/temp_machine.h"

namespace {

const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
constexpr std::size_t pages = 16;

// Whether the page holding the address is mapped for the process now.
bool resident(const void* at) {
    const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    std::uint64_t entry = 0;
    const auto index = reinterpret_cast<std::uintptr_t>(at) / page;
    const bool read = fd >= 0 && ::pread(fd, &entry, sizeof entry, static_cast<off_t>(index * sizeof entry)) ==
                                     static_cast<ssize_t>(sizeof entry);
    if (fd >= 0) ::close(fd);
    return read && (entry >> 63) != 0;
}

std::uint8_t patternAt(std::size_t i) { return static_cast<std::uint8_t>((i * 31 + i / page) & 0xff); }

// Every byte read, so every page is mapped; the sum tells the bytes apart.
std::uint64_t readAll(const std::uint8_t* bytes, std::size_t size) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < size; ++i) sum += bytes[i] * (i % 251 + 1);
    return sum;
}

struct MappedFile {
    std::uint8_t* bytes = nullptr;
    int fd = -1;
    ~MappedFile() {
        if (bytes != nullptr) ::munmap(bytes, pages * page);
        if (fd >= 0) ::close(fd);
    }
};

// The pattern written to a fresh file and mapped privately with `protection`.
void mapPattern(const std::filesystem::path& file, int protection, MappedFile& mapped) {
    std::vector<std::uint8_t> content(pages * page);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = patternAt(i);
    mapped.fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(mapped.fd, 0);
    ASSERT_EQ(::write(mapped.fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    void* at = ::mmap(nullptr, pages * page, protection, MAP_PRIVATE, mapped.fd, 0);
    ASSERT_NE(at, MAP_FAILED);
    mapped.bytes = static_cast<std::uint8_t*>(at);
}

TEST(WorkingSet, ReadOnlyFilePagesInsideTheRangeLeaveAndComeBackWithTheirBytes) {
    testing_support::TempMachine machine;
    MappedFile mapped;
    ASSERT_NO_FATAL_FAILURE(mapPattern(machine.root() / "resource.bin", PROT_READ, mapped));
    const std::uint64_t sum = readAll(mapped.bytes, pages * page);
    for (std::size_t p = 0; p < pages; ++p) ASSERT_TRUE(resident(mapped.bytes + p * page)) << p;

    // From the middle of page 2 to the middle of page 9: pages 3 to 8 go,
    // the two cut pages stay (a neighbour's bytes may share them).
    platform::releaseReadOnlyPages(mapped.bytes + 2 * page + page / 2, 7 * page);
    for (std::size_t p = 0; p < pages; ++p)
        EXPECT_EQ(resident(mapped.bytes + p * page), p < 3 || p > 8) << p;
    EXPECT_EQ(readAll(mapped.bytes, pages * page), sum);
    EXPECT_TRUE(resident(mapped.bytes + 5 * page));
}

TEST(WorkingSet, WrittenMemoryIsLeftAsItIs) {
    testing_support::TempMachine machine;
    // A private file mapping written to (its pages are the process's own
    // copies now) and the heap.
    MappedFile mapped;
    ASSERT_NO_FATAL_FAILURE(mapPattern(machine.root() / "written.bin", PROT_READ | PROT_WRITE, mapped));
    for (std::size_t i = 0; i < pages * page; i += 7) mapped.bytes[i] = static_cast<std::uint8_t>(~patternAt(i));
    const std::uint64_t writtenSum = readAll(mapped.bytes, pages * page);
    std::vector<std::uint8_t> heap(pages * page);
    for (std::size_t i = 0; i < heap.size(); ++i) heap[i] = patternAt(i + 3);
    const std::uint64_t heapSum = readAll(heap.data(), heap.size());

    platform::releaseReadOnlyPages(mapped.bytes, pages * page);
    platform::releaseReadOnlyPages(heap.data(), heap.size());
    EXPECT_TRUE(resident(mapped.bytes + 5 * page));
    EXPECT_EQ(readAll(mapped.bytes, pages * page), writtenSum);
    EXPECT_EQ(readAll(heap.data(), heap.size()), heapSum);
    // Nothing whole inside, or nothing at all: no harm.
    platform::releaseReadOnlyPages(mapped.bytes + 1, page - 2);
    platform::releaseReadOnlyPages(nullptr, page);
    EXPECT_EQ(readAll(mapped.bytes, pages * page), writtenSum);
}

}  // namespace
