/*
 * Tests Referencer, a counted handle that releases its object through the object's own release
 * method once the last copy goes. Both Release and release spellings are covered. The tests cover
 * copying, moving, assignment, reset, null handles, and copies made and dropped on several
 * threads.
 */
#include "base/referencer.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Counts its releases; deleting it directly would be a fault the module
// could not survive, so the destructor is out of reach.
class ModuleObject {
public:
    explicit ModuleObject(int& releases)
        : releases_(releases)
    {
    }
    // The release is counted, then the object deletes itself. With a private destructor this is
    // the only way to end it, so Referencer must release rather than delete.
    void Release()
    {
        ++releases_;
        delete this;
    }

private:
    ~ModuleObject() = default;
    int& releases_;
};

// The host's own objects spell it in lower case.
class HostObject {
public:
    explicit HostObject(int& releases)
        : releases_(releases)
    {
    }
    void release()
    {
        ++releases_;
        delete this;
    }

private:
    ~HostObject() = default;
    int& releases_;
};

TEST(Referencer, TheLastCopyReleasesOnce)
{
    int releases = 0;
    {
        Referencer<ModuleObject> first(new ModuleObject(releases));
        // A copy raises the count to 2. The move below transfers ownership without raising it and
        // leaves first empty.
        Referencer<ModuleObject> copy = first;
        EXPECT_EQ(first.useCount(), 2);
        Referencer<ModuleObject> moved = std::move(first);
        EXPECT_FALSE(first);
        EXPECT_EQ(moved.get(), copy.get());
        copy.reset();
        EXPECT_EQ(releases, 0) << "a copy is still held";
        Referencer<ModuleObject> assigned;
        assigned = moved;
        // Emptying moved leaves assigned as the sole holder, with a count of 1 and nothing
        // released yet.
        moved = Referencer<ModuleObject>();
        EXPECT_EQ(releases, 0);
        EXPECT_EQ(assigned.useCount(), 1);
    }
    EXPECT_EQ(releases, 1);
}

TEST(Referencer, NullIsEmptyAndNeverReleased)
{
    Referencer<ModuleObject> empty(nullptr);
    EXPECT_FALSE(empty);
    // A null handle counts 0, and reset on it must not call Release.
    EXPECT_EQ(empty.useCount(), 0);
    empty.reset();
}

TEST(Referencer, LowerCaseReleaseAndCopiesOnOtherThreads)
{
    int releases = 0;
    {
        Referencer<HostObject> shared(new HostObject(releases));
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([shared] {
                for (int i = 0; i < 1000; ++i) {
                    Referencer<HostObject> copy = shared;
                    copy.reset();
                }
            });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(releases, 0);
    }
    EXPECT_EQ(releases, 1);
}

} // namespace
