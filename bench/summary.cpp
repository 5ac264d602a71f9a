#include "bench/summary.h"

#include "bench/benchmarks.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::string cpuModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0) {
            std::size_t colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(colon + 2);
        }
    }
    return "unknown processor";
}

std::string cacheSizes(const benchmark::BenchmarkReporter::Context& context) {
    std::string text;
    for (const auto& cache : context.cpu_info.caches) {
        if (cache.type == "Instruction") {
            continue;
        }
        text += (text.empty() ? "" : ", ") + std::string("L") + std::to_string(cache.level) + " " +
                std::to_string(cache.size / 1024) + " KiB";
    }
    return text;
}

class Printer {
  public:
    explicit Printer(const SummaryReporter& results) : floor(results.seconds(names::FLOOR)) {}

    bool hasFloor() const { return floor > 0; }

    // One figure: its time and its ratio to the floor; `limit` > 0 is a target on the ratio.
    bool row(const std::string& label, double seconds, double limit = 0) {
        if (seconds < 0) {
            std::printf("  %-58s %10s\n", label.c_str(), "not run");
            return limit <= 0;
        }
        double ratio = seconds / floor;
        std::printf("  %-58s %8.1f us %7.2fx", label.c_str(), seconds * 1e6, ratio);
        bool met = true;
        if (limit > 0) {
            met = ratio <= limit;
            std::printf("   target <= %.2fx: %s", limit, met ? "met" : "MISSED");
        }
        std::printf("\n");
        return met;
    }

    double floor = -1;
};

// Cost per unit at each size, as a ratio to the smallest size's, and the cost of each added
// unit between neighbouring sizes: both stay near 1 when the growth is linear.
void growth(const char* unit, const std::vector<std::string>& labels,
            const std::vector<double>& units, const std::vector<double>& seconds) {
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (seconds[i] < 0 || seconds[0] < 0) {
            std::printf("  %-12s not run\n", labels[i].c_str());
            continue;
        }
        double each = seconds[i] / units[i];
        double first = seconds[0] / units[0];
        std::printf("  %-12s %9.0f %-6s %9.1f us %8.2f ns/%s  %5.2fx the first's per-%s cost",
                    labels[i].c_str(), units[i], unit, seconds[i] * 1e6, each * 1e9, unit,
                    each / first, unit);
        if (i > 0 && seconds[i - 1] >= 0) {
            double added = (seconds[i] - seconds[i - 1]) / (units[i] - units[i - 1]);
            std::printf(", %.2f ns per added %s", added * 1e9, unit);
        }
        std::printf("\n");
    }
}

} // namespace

bool SummaryReporter::ReportContext(const Context& context) {
    machineLine = cpuModel() + ", " + std::to_string(context.cpu_info.num_cpus) + " CPUs, " +
                  cacheSizes(context);
    return ConsoleReporter::ReportContext(context);
}

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        bool single = run.run_type == Run::RT_Iteration;
        if (run.error_occurred || (!single && run.aggregate_name != "min")) {
            continue;
        }
        double seconds =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        const std::string& name = run.run_name.function_name;
        auto known = fastest.find(name);
        if (known == fastest.end() || seconds < known->second) {
            fastest[name] = seconds;
        }
    }
}

double SummaryReporter::seconds(const std::string& name) const {
    auto found = fastest.find(name);
    return found == fastest.end() ? -1.0 : found->second;
}

bool printSummary(const SummaryReporter& results, const SummaryFacts& facts) {
    Printer p(results);
    std::printf("\nSummary: fastest of %d repetitions, as a ratio to the floor\n", REPETITIONS);
    std::printf("  machine: %s\n", results.machine().c_str());
    if (!p.hasFloor()) {
        std::printf("  the floor did not run: no ratios\n");
        return false;
    }
    bool met = true;
    p.row("floor: memset of 800x600x4 + 800x600x2 bytes", p.floor);
    met &= p.row("whole frame: drawFrame at 800x600, headless, camera still",
                 results.seconds(names::FRAME), 0.5);
    p.row("whole frame: the camera moving every frame", results.seconds(names::FRAME_MOVING));
    p.row("  the two clears", results.seconds(names::CLEARS));
    p.row("  transform and clipping (" + std::to_string(facts.frameLines) + " lines kept)",
          results.seconds(names::TRANSFORM));
    p.row("  rasterization, " + std::to_string(facts.movingFrames) +
              " frames: " + std::to_string(facts.movingLines) + " lines, " +
              std::to_string(facts.movingPixels) + " pixels",
          results.seconds(names::RASTER));
    if (facts.presentDriver.empty()) {
        std::printf("  Present: no window could be opened\n");
    }
    for (std::size_t i = 0; i < facts.presentClients.size(); ++i) {
        const ClientSize size = CLIENT_SIZES[i];
        const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
        std::printf("  800x600 into a %s client (measured %s, SDL %s)\n", name.c_str(),
                    facts.presentClients[i].c_str(), facts.presentDriver.c_str());
        p.row("    Present, a whole new picture", results.seconds(names::PRESENT_PREFIX + name));
        p.row("    a memset of the client area", results.seconds(names::CLIENT_FILL_PREFIX + name));
        p.row("    Present, the scene's frames: what changed",
              results.seconds(names::PRESENT_FRAMES_PREFIX + name));
        p.row("    the stretch alone: a whole picture",
              results.seconds(names::STRETCH_WHOLE_PREFIX + name));
        p.row("    the stretch alone: one 64x64 tile's region",
              results.seconds(names::STRETCH_TILE_PREFIX + name));
    }

    std::printf("\nGrowth in pixels: drawFrame on back buffers of each size\n");
    std::vector<std::string> labels;
    std::vector<double> units, seconds;
    for (const BackBufferSize& size : GROWTH_SIZES) {
        std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
        labels.push_back(name);
        units.push_back(double(size.width) * size.height);
        seconds.push_back(results.seconds(names::PIXELS_PREFIX + name));
    }
    growth("pixel", labels, units, seconds);

    std::printf(
        "\nGrowth in lines: buildGrassBuffer's grid, all 2 x steps lines built and drawn\n");
    labels.clear();
    units.clear();
    seconds.clear();
    for (int steps : GROWTH_STEPS) {
        labels.push_back(std::to_string(steps) + " steps");
        units.push_back(2.0 * steps);
        seconds.push_back(results.seconds(names::LINES_PREFIX + std::to_string(steps)));
    }
    growth("line", labels, units, seconds);
    std::printf("\nTargets %s\n", met ? "met" : "MISSED");
    return met;
}
