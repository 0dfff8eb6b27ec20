// A benchmark program's main that also prints, after the runs, the ratio of each measure to its baseline
// measured in the same run: the medians of repeated runs in random interleaved order (5 repetitions unless
// --benchmark_repetitions is given), the machine being shared.
//
//   int main(int argc, char** argv) { return RunWithRatios(argc, argv, {{"Measure", "Baseline", "<=", 1.3}}); }
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

struct TBenchRatio {
    const char* Measure;  // benchmark function names
    const char* Baseline;
    const char* Goal;     // "<=" or ">=", with GoalRatio
    double GoalRatio;
};

// Hears every run as the console does, keeping each benchmark's seconds per iteration.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0)
                continue;
            const std::string& name = run.run_name.function_name;
            const double seconds = run.real_accumulated_time / double(run.iterations);
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median")
                    m_medians[name] = seconds;
            } else {
                m_times[name].push_back(seconds);
            }
        }
    }

    // The median of the repetitions; negative when the benchmark did not run.
    double Median(const std::string& name) const
    {
        if (const auto found = m_medians.find(name); found != m_medians.end())
            return found->second;
        const auto found = m_times.find(name);
        if (found == m_times.end() || found->second.empty())
            return -1;
        std::vector<double> times = found->second;
        std::sort(times.begin(), times.end());
        const std::size_t n = times.size();
        return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    }

private:
    std::map<std::string, double> m_medians;
    std::map<std::string, std::vector<double>> m_times;
};

inline int RunWithRatios(int argc, char** argv, const std::vector<TBenchRatio>& ratios)
{
    std::vector<char*> args(argv, argv + argc);
    const bool repeated = std::any_of(args.begin(), args.end(), [](const char* arg) {
        return std::strncmp(arg, "--benchmark_repetitions", 23) == 0;
    });
    static char repetitions[] = "--benchmark_repetitions=5";
    static char interleaved[] = "--benchmark_enable_random_interleaving=true";
    if (!repeated) {
        args.push_back(repetitions);
        args.push_back(interleaved);
    }
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nRatios (medians of the runs above; time of the measure / time of its baseline):\n");
    for (const TBenchRatio& ratio : ratios) {
        const double measure = reporter.Median(ratio.Measure);
        const double baseline = reporter.Median(ratio.Baseline);
        if (measure <= 0 || baseline <= 0)
            continue;
        std::printf("  %s / %s: %.2fx (goal %s %.2fx)\n", ratio.Measure, ratio.Baseline, measure / baseline,
                    ratio.Goal, ratio.GoalRatio);
    }
    return 0;
}
