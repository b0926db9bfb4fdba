#include "platform/processor.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <sched.h>

namespace {

// A process held to some cores, by taskset or by a container's cpuset, has only those to use.
int usable_cores()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        return CPU_COUNT(&allowed);
    return static_cast<int>(std::thread::hardware_concurrency());
}

} // namespace

ProcessorInfo Processor_Info()
{
    ProcessorInfo info{.cores = usable_cores()};
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (sscanf(line.c_str(), "cpu MHz : %d", &info.mhz) == 1)
            break;
    }
    return info;
}
