/*
 * Times repeated calls with the steady clock and reduces the times to a median, a 99th percentile,
 * calls per second and a failure count. `Samples` gathers the times: `run` times each call and
 * adds the loop's elapsed time to `seconds`, `add` merges one round into a contender's total, and
 * `stats` sorts the times and picks figures from them by index. `timeCalls` does one `run` and
 * then `stats`, and `printHeader` and `printRow` print a table of the results.
 */
#pragma once
// Latency statistics of repeated calls.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

struct Stats {
    double medianUs = 0;
    double p99Us = 0;
    double perSecond = 0;
    int failures = 0;
};

// Round-trip samples of one contender, gathered over several rounds.
struct Samples {
    std::vector<double> micros;
    double seconds = 0;
    int failures = 0;

    template <typename Call>
    void run(int count, Call call) {
        using Clock = std::chrono::steady_clock;
        // The loop's total time includes the bookkeeping between calls, so `perSecond` comes out
        // slightly below what the median alone would suggest.
        const auto start = Clock::now();
        for (int i = 0; i < count; ++i) {
            const auto before = Clock::now();
            if (!call()) ++failures;
            micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }

    void add(const Samples& other) {
        micros.insert(micros.end(), other.micros.begin(), other.micros.end());
        seconds += other.seconds;
        failures += other.failures;
    }

    // This is not const because it sorts `micros` in place.
    Stats stats() {
        Stats result;
        std::sort(micros.begin(), micros.end());
        result.medianUs = micros[micros.size() / 2];
        // With 1000 samples the median is index 500 and p99 is index min(999, 990) = 990; with 50
        // samples p99 is min(49, 49) = 49, which is the worst time.
        result.p99Us = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
        result.perSecond = static_cast<double>(micros.size()) / seconds;
        result.failures = failures;
        return result;
    }
};

template <typename Call>
Stats timeCalls(int count, Call call) {
    Samples samples;
    samples.run(count, call);
    return samples.stats();
}

inline void printHeader() {
    std::printf("%-14s %12s %12s %12s %9s\n", "", "median us", "p99 us", "reads/s", "failures");
}

inline void printRow(const char* name, const Stats& stats) {
    std::printf("%-14s %12.1f %12.1f %12.0f %9d\n", name, stats.medianUs, stats.p99Us, stats.perSecond, stats.failures);
}
