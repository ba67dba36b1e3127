#include "RepaintWithoutVBlank.h"

#if JUCE_WINDOWS

namespace
{
class Fallback final : public RepaintWithoutVBlank,
                       private juce::Timer
{
public:
    explicit Fallback (juce::Component& window)
        : vblank (&window, [this] { lastVBlankMs = juce::Time::getMillisecondCounterHiRes(); })
    {
        startTimerHz (60);
    }

    bool isStandingIn() const override { return standingIn; }

private:
    void timerCallback() override
    {
        // A display at 24 Hz or more blanks within 42 ms; 250 ms of none is none.
        standingIn = juce::Time::getMillisecondCounterHiRes() - lastVBlankMs > 250.0;
        if (! standingIn)
            return;
        for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
            if (auto* peer = juce::ComponentPeer::getPeer (i))
                peer->performAnyPendingRepaintsNow();
    }

    juce::VBlankAttachment vblank;
    double lastVBlankMs = juce::Time::getMillisecondCounterHiRes();
    bool standingIn = false;
};
} // namespace

std::unique_ptr<RepaintWithoutVBlank> RepaintWithoutVBlank::attach (juce::Component& window)
{
    return std::make_unique<Fallback> (window);
}

#else

std::unique_ptr<RepaintWithoutVBlank> RepaintWithoutVBlank::attach (juce::Component&)
{
    return nullptr;
}

#endif
