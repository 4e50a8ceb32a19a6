#pragma once

#include <ctime>

namespace testsupport {

// The calling thread's processor time in milliseconds: what a piece of work
// costs, whatever else the machine is busy with.
class CpuClock {
public:
    CpuClock() : started(now()) {}
    long long elapsed() const { return now() - started; }

private:
    static long long now()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    }
    long long started;
};

}  // namespace testsupport
