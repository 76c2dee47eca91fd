// What the benchmark binaries share around their runs: a console reporter
// that keeps each run's time per frame (of repetitions, the fastest: the one
// least disturbed by the machine) for the table of ratios printed after the
// run, and the main that prints it.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class FastestPerFrame : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred || r.iterations == 0 || r.run_type != Run::RT_Iteration)
                continue;
            const double ns = nsPerFrame(r);
            if (ns > 0.0) {
                auto [it, fresh] = fastest.try_emplace(r.run_name.str(), ns);
                if (!fresh)
                    it->second = std::min(it->second, ns);
            }
            keep(r);
        }
    }
    // The fastest time per frame of a run by name, 0 if it did not run.
    double get(const std::string& name) const
    {
        auto it = fastest.find(name);
        return it == fastest.end() ? 0.0 : it->second;
    }
    // The frames of a run named "Job/FRAMES/...": its first argument.
    static double framesOf(const std::string& name)
    {
        const auto slash = name.find('/');
        return slash == std::string::npos ? 1.0 : std::stod(name.substr(slash + 1));
    }

protected:
    // By default from the run's items per second (frames, as set).
    virtual double nsPerFrame(const Run& r) const
    {
        auto items = r.counters.find("items_per_second");
        return items == r.counters.end() || items->second.value <= 0.0 ? 0.0 : 1e9 / items->second.value;
    }
    // From the run's wall-clock time and the frames its name gives.
    static double wallNsPerFrame(const Run& r)
    {
        return r.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit) /
               framesOf(r.run_name.str());
    }
    virtual void keep(const Run&) {}

private:
    std::map<std::string, double> fastest;
};

template <class Reporter>
int runThenPrint(int argc, char** argv, void (*print)(const Reporter&))
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print(reporter);
    benchmark::Shutdown();
    return 0;
}
