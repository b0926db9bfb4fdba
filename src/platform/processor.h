// The machine's processor.
#pragma once

// Zero stands for unknown. The cores are those that this process may run on.
struct ProcessorInfo {
    int mhz = 0;
    int cores = 0;
};

ProcessorInfo Processor_Info();
