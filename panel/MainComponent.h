#pragma once

#include "../lookandfeel/ProgressBarLookAndFeel.h"
#include "../midi/MidiDeviceSystem.h"
#include "../midi/PacedOutputPort.h"
#include "../services/PanelServices.h"
#include "../midi/SendRateSearch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>

enum RomProcessType : std::int32_t
{
    RomErase = 0,
    RomWrite = 1,
};

// One erase or write step of an update.
struct _RomProcess   // NOLINT(bugprone-reserved-identifier): the step's established name in the update procedure
{
    RomProcessType processType;
    std::uint32_t romAddress;
    std::uint32_t romSize;
    const std::uint8_t* data;   // image bytes to write (not owned); null for an erase
    std::uint32_t dataLength;   // 0 for an erase
};

// The updater panel: the view the user works with, the worker thread that runs
// the update ("SysExThread") and the receiver of the device's replies.
//
// Its definition is split by concern: MainComponent.cpp (view and handlers),
// MainComponentWire.cpp (request builders and reply decoding) and
// MainComponentUpdate.cpp (the update procedure on the worker thread).
class MainComponent : public juce::Component,
                      public juce::Thread,
                      public juce::ComboBox::Listener,
                      public juce::Button::Listener,
                      public MidiInputPort::Callback
{
public:
    MainComponent();
    explicit MainComponent (PanelServices services);
    ~MainComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* comboBox) override;
    void handleIncomingMidiMessage (MidiInputPort* source, const juce::MidiMessage& message) override;
    void run() override;

    void updateMIDIDeviceList();

    // What a user does with the controls, for front ends without a window (the
    // command line): choose the devices by identifier (false when a list does
    // not hold it) and press Execute, which starts the update or, having shown
    // its box, says why it could not.
    bool selectDevices (const juce::String& inputIdentifier, const juce::String& outputIdentifier);
    enum class Start { started, notEnabled, imagesMissing, portNotOpened };
    Start execute();

    // Request builders: assemble the payload in sendBuffer and return its length.
    int createCodePacketMessage (unsigned int address, int length, const unsigned char* data);
    void createRomEraseMessage (unsigned int address, unsigned int size);
    int createUpdateModeMessage();
    int createCompletionMessage();

    // Update procedure steps (worker thread).
    void createRomProcessList();
    int romProcedure();
    int update_RomErase (std::uint32_t romAddress, std::uint32_t romSize);
    int update_RomWrite (std::uint32_t romAddress, std::uint32_t romSize,
                         const std::uint8_t* data, std::uint32_t dataLength);

    // Read access for tests and tools.
    int getDeviceId() const noexcept        { return deviceId.load (std::memory_order_acquire); }
    int getTotalBytes() const noexcept      { return totalBytes; }
    double getProgress() const noexcept     { return progress; }
    bool allImagesLoaded() const noexcept;
    // The loaded image of a resource ("FS", "Main", "MAIN_INFO", "Preset").
    const juce::MemoryBlock& getImage (const juce::String& resourceName) const;

private:
    void loadFirmwareImages();
    void fillDeviceList (juce::ComboBox& box, juce::StringArray& names, juce::StringArray& identifiers,
                         const juce::Array<juce::MidiDeviceInfo>& devices);
    void applyExecuteEnabledRule();
    Start executePressed();
    void showErrorBox (const juce::String& message);

    // Worker helpers (MainComponentUpdate.cpp).
    // `unmatched`: a Status reply came that answers no request sent (more
    // replies than sends); the update fails as on a refused request.
    enum class WaitResult { replied, timedOut, exitRequested, unmatched };
    struct Exchange
    {
        UpdateListener::Request request;
        std::uint32_t address = 0, length = 0;   // of an erase or a Code packet
        const unsigned char* payload = nullptr;
        int payloadLength = 0;
        int basePolls = 0;                       // the wait's poll limit before the cable's share
    };
    WaitResult sendAndWait (const Exchange& exchange, int sendNumber);
    void arm();
    void send (const Exchange& exchange, int sendNumber);
    int pollLimitFor (const Exchange& exchange) const;
    WaitResult waitForReply (int pollLimit);
    void adaptSendRate (const Exchange& packet, WaitResult wait);
    WaitResult settlePairing (int sends);
    WaitResult listenAfterCompletion();
    void sendMarker (int sendNumber);
    int sendRate() const;
    bool replySuspect() const;
    bool fullPacket (const Exchange& exchange) const;
    bool repliesMatchSends() const;
    WaitResult reportUnmatchedReplies();
    int receivedStatus (WaitResult wait) const;
    template <typename Condition>
    WaitResult pollUntil (Condition replied, int pollLimit);
    int mapStatus (int status, bool updateModeOrCompletion) const;
    void showBoxFromWorker (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message);
    void showErrorFromWorker (const juce::String& message, UpdateListener::Failure failure);
    void showProgress();
    void showCount();   // with the message-thread lock held
    void enableExitButton();
    void runPhases();
    void reportStart();
    // Tells the listeners how the update ended, once: the moment it is known.
    void reportEnd();
    template <typename Event>
    void report (Event event);

    PanelServices services;

    std::unique_ptr<juce::ComboBox> inputBox, outputBox;
    std::unique_ptr<juce::Label> inputLabel, outputLabel;
    std::unique_ptr<juce::TextButton> executeButton, exitButton, rescanButton;
    std::unique_ptr<juce::ProgressBar> progressBar;

    std::unique_ptr<MidiInputPort> midiInput;
    std::unique_ptr<PacedOutputPort> midiOutput;
    // The rate of the sends: the user's, or the one the update found (worker thread).
    SendRateSearch rateSearch;

    // Written by the worker and read by the progress bar's timer, both under the
    // message-thread lock.
    double progress = 0.0;

    juce::StringArray inputNames, outputNames;
    // Device identifiers beside the names: a device is opened by identifier, so a
    // hot-plug between listing and Execute cannot swap devices.
    juce::StringArray inputIdentifiers, outputIdentifiers;

    std::unique_ptr<juce::Label> countLabel;

    // For the update's listeners (worker thread): the ports chosen at Execute,
    // the time of the last send, the text of the box that ended the update
    // and which failure it told of.
    juce::String chosenInputName, chosenOutputName;
    double lastSendMs = 0;
    bool lastSendNotMade = false;   // the output said it did not make the last send
    juce::String endText;
    UpdateListener::Failure endFailure = UpdateListener::Failure::none;
    bool endReported = false;

    std::int32_t resultCode = 0;
    std::atomic<std::int32_t> replyStatus { 0 };
    // Status replies carry no sequence number, so they are matched to requests
    // by count: every Status reply of the identified device is counted by the
    // MIDI callback (once the device is identified; the Identity request is a
    // universal one that any device on the cable may answer), every request
    // that a Status reply answers by the worker. A reply more than the sends
    // answers nothing the updater sent, and the update fails. Sends whose
    // replies never came within the wait for them are written off as lost.
    std::atomic<bool> countingStatusReplies { false };
    std::atomic<std::int32_t> repliesReceived { 0 };
    std::int32_t statusRequestsSent = 0;
    std::int32_t sendsWrittenOff = 0;
    // The Identity replies of the identified device to the markers (Identity
    // requests sent during the update), counted by the MIDI callback, which
    // also notes how many Status replies came before the latest one.
    std::atomic<std::int32_t> markerReplies { 0 };
    std::atomic<std::int32_t> statusRepliesBeforeMarkerReply { 0 };
    // The slowest reply of this update whose request is certain, from the
    // send (the first send, for a resent packet): every wait covers it.
    double slowestReplyMs = 0;
    // The fastest such reply to a full Code packet (-1: none yet), and how long
    // the last wait's reply took.
    double fastestReplyMs = -1;
    double lastReplyMs = 0;
    std::int32_t packetSize = 0;
    std::uint32_t chunkLength = 0;
    std::uint32_t regionOffset = 0;
    std::int32_t totalBytes = 0;
    std::int32_t bytesWritten = 0;

    ProgressBarLookAndFeel progressLookAndFeel;

    std::atomic<std::int32_t> deviceId { 0 };
    // What the Identity reply said of the device, published with deviceId.
    std::atomic<std::uint64_t> identityBytes { 0 };
    std::atomic<std::int32_t> identityRevisionSize { 0 };
    std::unique_ptr<unsigned char[]> sendBuffer;

    juce::Array<_RomProcess, juce::DummyCriticalSection, 8> romProcessList;   // used by the worker alone

    bool bootImageOk = true;
    bool mainImageOk = true;
    bool presetImageOk = true;
    bool mainInfoImageOk = true;
    bool fsImageOk = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
