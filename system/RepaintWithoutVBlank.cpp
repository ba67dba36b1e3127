/*
 * A vertical-blank callback stamps the time, and a 60 Hz timer compares that stamp with the clock.
 * Once it is over 250 ms old, each tick flushes the pending repaints of every peer, until a new
 * blank renews it.
 */
#include "RepaintWithoutVBlank.h"

std::unique_ptr<RepaintWithoutVBlank> RepaintWithoutVBlank::attach (juce::Component& window)
{
   #if JUCE_WINDOWS
    return std::make_unique<RepaintWithoutVBlank> (window);
   #else
    juce::ignoreUnused (window);
    return nullptr;
   #endif
}

// Stamped at the start too, so the first blank has 250 ms to arrive.
RepaintWithoutVBlank::RepaintWithoutVBlank (juce::Component& window)
    : vblank (&window, [this] { lastVBlankMs = juce::Time::getMillisecondCounterHiRes(); }),
      lastVBlankMs (juce::Time::getMillisecondCounterHiRes())
{
    startTimerHz (60);
}

void RepaintWithoutVBlank::timerCallback()
{
    // A display at 24 Hz or more blanks within 42 ms; 250 ms of none is none.
    if (juce::Time::getMillisecondCounterHiRes() - lastVBlankMs <= 250.0)
        return;
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
            peer->performAnyPendingRepaintsNow();
}
