#include "ReplyScheduler.h"

ReplyScheduler::ReplyScheduler (Sink s) : sink (std::move (s))
{
    thread = std::thread ([this] { loop(); });
}

ReplyScheduler::~ReplyScheduler()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        quitting = true;
    }
    wakeUp.notify_all();
    thread.join();
}

std::vector<ReplyScheduler::Outgoing> ReplyScheduler::messagesOf (const DeviceEmulator::Response& response)
{
    std::vector<Outgoing> messages;
    for (const auto& noise : response.noise)
        messages.push_back ({ noise, false, false });
    for (const auto& reply : response.replies)
        messages.push_back ({ reply, true, response.fromOtherInput });
    return messages;
}

void ReplyScheduler::schedule (const DeviceEmulator::Response& response, int delayMs)
{
    const double due = juce::Time::getMillisecondCounterHiRes() + delayMs;
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (auto& outgoing : messagesOf (response))
            queue.push_back ({ due, std::move (outgoing) });
    }
    wakeUp.notify_all();
}

bool ReplyScheduler::isIdle()
{
    const std::lock_guard<std::mutex> guard (lock);
    return queue.empty() && ! sending;
}

void ReplyScheduler::loop()
{
    std::unique_lock<std::mutex> guard (lock);
    while (! quitting)
    {
        if (queue.empty())
        {
            wakeUp.wait (guard);
            continue;
        }

        const double wait = queue.front().dueMs - juce::Time::getMillisecondCounterHiRes();
        if (wait > 0)
        {
            wakeUp.wait_for (guard, std::chrono::microseconds ((long long) (wait * 1000.0)));
            continue;
        }

        const auto outgoing = queue.front().outgoing;
        queue.pop_front();
        sending = true;
        guard.unlock();
        sink (outgoing);
        guard.lock();
        sending = false;
    }
}
