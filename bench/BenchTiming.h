// Helpers of the benchmarks: wall-clock seconds of a piece of work, medians of samples (taken in interleaved rounds,
// so that a shared machine's noise falls on the measure and its baseline alike), options and ratios.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <time.h>

namespace bench {

inline double Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

template <class Work>
double Seconds(Work&& work)
{
    const double start = Now();
    work();
    return Now() - start;
}

inline double Median(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const size_t middle = samples.size() / 2;
    return samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

// Repeats one piece of work until a time budget is spent (at least `least` times, at most `most`) and answers
// the median of its durations.
template <class Work>
double MedianOf(Work&& work, double budget, int least = 3, int most = 1000)
{
    std::vector<double> samples;
    double spent = 0;
    while (static_cast<int>(samples.size()) < most && (static_cast<int>(samples.size()) < least || spent < budget)) {
        samples.push_back(Seconds(work));
        spent += samples.back();
    }
    return Median(samples);
}

// The value of "--name N" on the command line, or the fallback.
inline int IntOption(int argc, char** argv, const char* name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], name))
            return std::atoi(argv[i + 1]);
    return fallback;
}

inline void PrintRatio(const char* what, double measure, double baseline, const char* goal)
{
    std::printf("%-48s %10.3f  (goal %s)\n", what, baseline > 0 ? measure / baseline : 0.0, goal);
}

} // namespace bench
