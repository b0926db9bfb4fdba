// The machine's processor.
#pragma once

// Zero stands for unknown.
struct ProcessorInfo {
    int mhz = 0;
    int cores = 0;
};

ProcessorInfo Processor_Info();
