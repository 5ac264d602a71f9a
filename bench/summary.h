// Collects the benchmarks' results and prints them as ratios to the memory floor, with the
// targets and the growth in pixels and in lines.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// Shows every run as the console reporter does and keeps each benchmark's fastest
// repetition, in seconds per iteration.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& runs) override;

    // Seconds per iteration of `name`, or a negative number when it did not run.
    double seconds(const std::string& name) const;
    std::string machine() const { return machineLine; }

  private:
    std::map<std::string, double> fastest;
    std::string machineLine;
};

// What the summary needs besides the times: counts measured while setting up.
struct SummaryFacts {
    long frameLines = 0;                     // lines the frame draws after clipping
    long movingFrames = 0;                   // frames of the camera moving, rasterized in turn
    long movingLines = 0, movingPixels = 0;  // their lines and lit pixels, on average
    std::vector<std::string> presentClients; // client areas Present filled, "WxH", in order
    std::string presentDriver; // SDL video driver Present ran on; empty when it could not
};

// Prints the summary; returns false when a target is missed.
bool printSummary(const SummaryReporter& results, const SummaryFacts& facts);
