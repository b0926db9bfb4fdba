#include "platform/processor.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

ProcessorInfo Processor_Info()
{
    ProcessorInfo info{.cores = static_cast<int>(std::thread::hardware_concurrency())};
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (sscanf(line.c_str(), "cpu MHz : %d", &info.mhz) == 1)
            break;
    }
    return info;
}
