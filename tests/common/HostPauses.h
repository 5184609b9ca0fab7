#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// Pauses of the whole machine, as a thread that does nothing but wake every 200 µs sees them: a
// virtual machine whose host takes its processors away for tens of milliseconds now and then. A
// latency test leaves out what such a pause delayed, since no program on the machine could have
// answered sooner, and keeps what a stall of the program under test delayed while the machine ran.
class HostPauses final
{
public:
    explicit HostPauses(double thresholdMs = 3.0) : m_thresholdMs(thresholdMs)
    {
        m_thread = std::thread([this] {
            double last = nowMs();
            while (!m_stop) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                const double now = nowMs();
                if (now - last > m_thresholdMs) {
                    std::lock_guard lock(m_mutex);
                    m_pauses.emplace_back(last, now);
                }
                last = now;
            }
        });
    }
    ~HostPauses()
    {
        m_stop = true;
        m_thread.join();
    }
    HostPauses(const HostPauses &) = delete;
    HostPauses &operator=(const HostPauses &) = delete;

    // Milliseconds on the clock the pauses are given in.
    static double nowMs()
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // The lengths of the spans (from, to) that no pause touched, in their order.
    std::vector<double> unpaused(const std::vector<std::pair<double, double>> &spans) const
    {
        std::vector<double> lengths;
        for (const auto &[from, to] : spans) {
            if (!overlap(from, to))
                lengths.push_back(to - from);
        }
        return lengths;
    }
    // The pauses so far: how many and how long in all.
    std::pair<size_t, double> seen() const
    {
        std::lock_guard lock(m_mutex);
        double total = 0;
        for (const auto &[from, to] : m_pauses)
            total += to - from;
        return {m_pauses.size(), total};
    }

private:
    // Whether the machine paused at some time between the two.
    bool overlap(double fromMs, double toMs) const
    {
        std::lock_guard lock(m_mutex);
        return std::any_of(m_pauses.begin(), m_pauses.end(),
                           [&](const auto &pause) { return pause.first < toMs && pause.second > fromMs; });
    }

    const double m_thresholdMs;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<std::pair<double, double>> m_pauses;
    std::thread m_thread;
};
