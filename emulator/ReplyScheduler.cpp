/*
 * Turns each response into messages with due times and hands them to the sink. In real time they
 * wait in a queue sorted by due time, which a thread empties; with a simulated clock there is no
 * thread, and each message becomes an event on that clock. The lock guards the cable and the
 * queue, while the lock in Shared guards the deliveries on the simulated clock.
 */
#include "ReplyScheduler.h"

#include <algorithm>

ReplyScheduler::ReplyScheduler (Sink s, EmulatedCable c, std::shared_ptr<SimulatedClock> clock)
    : shared (std::make_shared<Shared>()), simulated (std::move (clock)), cable (c)
{
    shared->sink = std::move (s);
    if (simulated == nullptr)
        thread = std::thread ([this] { loop(); });
}

ReplyScheduler::~ReplyScheduler()
{
    stop();
}

void ReplyScheduler::stop()
{
    {
        // A simulated delivery holds this lock while its sink runs, so taking it waits for that
        // delivery to end; later events find alive false and do nothing. The sink must therefore
        // not call stop itself.
        const std::lock_guard<std::mutex> guard (shared->lock);
        shared->alive = false;
    }
    {
        // Set under the lock, so the loop cannot miss the wake-up between testing quitting and
        // starting to wait. Messages still queued are discarded.
        const std::lock_guard<std::mutex> guard (lock);
        quitting = true;
    }
    wakeUp.notify_all();
    if (thread.joinable())
        thread.join();
}

double ReplyScheduler::nowMs() const
{
    return simulated != nullptr ? simulated->nowMs() : juce::Time::getMillisecondCounterHiRes();
}

std::vector<ReplyScheduler::Outgoing> ReplyScheduler::messagesOf (const DeviceEmulator::Response& response)
{
    std::vector<Outgoing> messages;
    // Noise goes ahead of the replies and is never marked as from the other input, even when they
    // are.
    for (const auto& noise : response.noise)
        messages.push_back ({ noise, false, false });
    for (const auto& reply : response.replies)
        messages.push_back ({ reply, true, response.fromOtherInput });
    return messages;
}

double ReplyScheduler::requestArrives (int requestBytes, bool* dropped)
{
    const double now = nowMs();
    const std::lock_guard<std::mutex> guard (lock);
    return cable.toDevice (now, requestBytes, dropped);
}

void ReplyScheduler::schedule (const DeviceEmulator::Response& response, double arrivedMs, int delayMs)
{
    std::vector<Due> due;
    {
        const std::lock_guard<std::mutex> guard (lock);
        std::vector<Due> copies;
        for (auto& outgoing : messagesOf (response))
        {
            const double at = cable.fromDevice (arrivedMs + delayMs, outgoing.message.getRawDataSize());
            // A negative copyAfterMs means no copy. A reply due at 10 with copyAfterMs 50 gets a
            // copy due at 60, and a later reply due at 30 still goes out between them.
            if (outgoing.isReply && response.copyAfterMs >= 0)
            {
                auto copy = outgoing;
                copy.isCopy = true;
                copies.push_back ({ at + response.copyAfterMs, std::move (copy) });
            }
            due.push_back ({ at, std::move (outgoing) });
        }
        due.insert (due.end(), copies.begin(), copies.end());
        if (simulated == nullptr)
            for (auto& d : due)   // by due time: a copy holds back no later answer
                queue.insert (std::upper_bound (queue.begin(), queue.end(), d.dueMs,
                                                [] (double ms, const Due& queued) { return ms < queued.dueMs; }),
                              d);
    }

    if (simulated == nullptr)
    {
        wakeUp.notify_all();
        return;
    }

    for (auto& d : due)
    {
        {
            const std::lock_guard<std::mutex> guard (shared->lock);
            ++shared->pending;
        }
        simulated->schedule (d.dueMs, [weak = std::weak_ptr<Shared> (shared), outgoing = std::move (d.outgoing)]
        {
            const auto s = weak.lock();
            if (s == nullptr)
                return;
            // Held while the answer is delivered: once the scheduler is gone, none is.
            const std::lock_guard<std::mutex> guard (s->lock);
            if (! s->alive)
                return;
            s->sink (outgoing);
            --s->pending;
        });
    }
}

bool ReplyScheduler::isIdle()
{
    if (simulated != nullptr)
    {
        const std::lock_guard<std::mutex> guard (shared->lock);
        return shared->pending == 0;
    }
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
            // A new message may be due sooner, so every wake-up starts over from the front of the
            // queue.
            wakeUp.wait_for (guard, std::chrono::microseconds ((long long) (wait * 1000.0)));
            continue;
        }

        const auto outgoing = queue.front().outgoing;
        queue.pop_front();
        // Keeps isIdle false while the message is in neither the queue nor the port; the lock is
        // released so that a slow sink does not hold up schedule.
        sending = true;
        guard.unlock();
        shared->sink (outgoing);
        guard.lock();
        sending = false;
    }
}
