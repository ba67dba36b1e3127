// The panel's view, construction, destruction and handlers.
#include "MainComponent.h"

#include "ByteCounterLabel.h"
#include "DeviceListBox.h"
#include "KeyboardTextButton.h"
#include "PanelLayout.h"
#include "../text/UpdateTexts.h"
#include "../device/DeviceFirmData.h"
#include "../midi/PacedOutputPort.h"
#include "../resources/MyMacUtility.h"
#include "../text/ShownText.h"

namespace
{
void place (juce::Component& child, const PanelLayout::Bounds& b)
{
    child.setBounds (b.x, b.y, b.width, b.height);
}

std::unique_ptr<juce::TextButton> makeButton (const juce::String& text, juce::Component& parent,
                                              juce::Button::Listener& listener)
{
    auto button = std::make_unique<KeyboardTextButton> (text, juce::String());
    parent.addAndMakeVisible (*button);
    button->addListener (&listener);
    button->setColour (juce::TextButton::buttonColourId, juce::Colours::grey);
    return button;
}
} // namespace

MainComponent::MainComponent() : MainComponent (PanelServices::platformDefaults()) {}

MainComponent::MainComponent (PanelServices s)
    : Thread ("SysExThread"),
      services (std::move (s))
{
    sendBuffer = std::make_unique<unsigned char[]> ((size_t) DeviceFirmData::getSizeSendbuffer());
    packetSize = DeviceFirmData::getPacketSize();
    regionOffset = 0;
    totalBytes = 0;
    bytesWritten = 0;

    loadFirmwareImages();

    inputBox = std::make_unique<DeviceListBox> ("Input Device", "Input Device");
    addAndMakeVisible (*inputBox);
    inputLabel = std::make_unique<juce::Label> (juce::String(), UpdateTexts::inputLabel);
    inputLabel->attachToComponent (inputBox.get(), true);
    fillDeviceList (*inputBox, inputNames, inputIdentifiers, services.midi->getInputDevices());
    inputBox->addListener (this);
    inputBox->setColour (juce::ComboBox::buttonColourId, juce::Colours::grey);

    outputBox = std::make_unique<DeviceListBox> ("Output Device", "Output Device");
    addAndMakeVisible (*outputBox);
    outputLabel = std::make_unique<juce::Label> (juce::String(), UpdateTexts::outputLabel);
    outputLabel->attachToComponent (outputBox.get(), true);
    fillDeviceList (*outputBox, outputNames, outputIdentifiers, services.midi->getOutputDevices());
    outputBox->addListener (this);
    outputBox->setColour (juce::ComboBox::buttonColourId, juce::Colours::grey);

    executeButton = makeButton (UpdateTexts::executeButton, *this, *this);
    applyExecuteEnabledRule();
    exitButton = makeButton (UpdateTexts::exitButton, *this, *this);
    rescanButton = makeButton (UpdateTexts::rescanButton, *this, *this);

    progress = 0.0;
    progressBar = std::make_unique<juce::ProgressBar> (progress);
    addAndMakeVisible (*progressBar);
    progressBar->setColour (juce::ProgressBar::backgroundColourId, juce::Colours::silver);
    progressBar->setColour (juce::ProgressBar::foregroundColourId, juce::Colours::blue);
    progressBar->setLookAndFeel (&progressLookAndFeel);

    countLabel = std::make_unique<ByteCounterLabel> (juce::String::formatted ("0/%d", totalBytes));
    addAndMakeVisible (*countLabel);
    countLabel->setJustificationType (juce::Justification::centredRight);

    // Keyboard and screen readers: Tab goes through the controls as the window
    // reads, top to bottom, left to right (JUCE skips disabled ones); the bar
    // is named for what it shows.
    int focusOrder = 0;
    for (auto* control : std::initializer_list<juce::Component*> { inputBox.get(), outputBox.get(), rescanButton.get(),
                                                                   executeButton.get(), exitButton.get() })
        control->setExplicitFocusOrder (++focusOrder);
    progressBar->setTitle ("Update progress");

    setSize (PanelLayout::width, PanelLayout::height);
}

MainComponent::~MainComponent()
{
    // The worker goes first: it uses the devices, the buffers and the children.
    if (isThreadRunning())
        stopThread (2000);

    // A worker box still open is closed by the presenter that opened it, while
    // JUCE is whole.
    services.alerts->closeOpenBoxes();

    if (midiInput != nullptr)
    {
        midiInput->stop();   // no callback is running or will follow
        midiInput.reset();
    }
    midiOutput.reset();

    // Children before the look-and-feel they use.
    inputLabel.reset();
    outputLabel.reset();
    inputBox.reset();
    outputBox.reset();
    executeButton.reset();
    exitButton.reset();
    rescanButton.reset();
    progressBar.reset();
    countLabel.reset();

    sendBuffer.reset();
}

void MainComponent::loadFirmwareImages()
{
    // The flags of the images that ship today, by name; whatever the table
    // holds, allImagesLoaded() asks the set itself.
    const std::pair<const char*, bool MainComponent::*> flags[] = {
        { "FS", &MainComponent::fsImageOk }, { "Main", &MainComponent::mainImageOk },
        { "MAIN_INFO", &MainComponent::mainInfoImageOk }, { "Preset", &MainComponent::presetImageOk } };

    bootImageOk = fsImageOk = mainImageOk = mainInfoImageOk = presetImageOk = true;
    totalBytes = 0;

    // The run's set, loaded and verified by whoever built the services: the
    // boxes say what failed, in the order the images were loaded.
    for (const auto& region : DeviceFirmData::getImageRegions())
    {
        const int result = services.images->result (region.image);
        if (result != loaded)
        {
            showErrorBox (result == resourceMissing ? region.missingText
                        : result == readFailed      ? region.readFailedText
                                                    : region.mismatchText);
            for (const auto& [name, flag] : flags)
                if (juce::String (name) == region.image)
                    this->*flag = false;
        }
        totalBytes += (std::int32_t) services.images->image (region.image).getSize();
    }
}

bool MainComponent::allImagesLoaded() const noexcept
{
    return bootImageOk && mainImageOk && presetImageOk && mainInfoImageOk && fsImageOk && services.images->allLoaded();
}

const juce::MemoryBlock& MainComponent::getImage (const juce::String& resourceName) const
{
    return services.images->image (resourceName);
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::lightgrey);
}

void MainComponent::resized()
{
    place (*inputBox, PanelLayout::inputBox);
    place (*outputBox, PanelLayout::outputBox);
    place (*rescanButton, PanelLayout::rescanButton);
    place (*countLabel, PanelLayout::countLabel);
    place (*progressBar, PanelLayout::progressBar);
    place (*executeButton, PanelLayout::executeButton);
    place (*exitButton, PanelLayout::exitButton);
}

void MainComponent::comboBoxChanged (juce::ComboBox*)
{
    repaint();   // the selections are read when Execute is pressed
}

void MainComponent::buttonClicked (juce::Button* button)
{
    if (button == exitButton.get())
    {
        juce::JUCEApplication::quit();
    }
    else if (button == executeButton.get())
    {
        executePressed();
    }
    else if (button == rescanButton.get())
    {
        updateMIDIDeviceList();
        applyExecuteEnabledRule();
    }
}

void MainComponent::fillDeviceList (juce::ComboBox& box, juce::StringArray& names, juce::StringArray& identifiers,
                                    const juce::Array<juce::MidiDeviceInfo>& devices)
{
    // An empty list says why, in its own text: a user would otherwise see two
    // blank lists and a disabled Execute.
    juce::String emptyText;
    if (devices.isEmpty())
    {
        const auto problem = services.midi->serviceProblem();
        emptyText = problem.isNotEmpty() ? "No MIDI service: " + problem
                                         : juce::String (&box == inputBox.get() ? "No MIDI input found" : "No MIDI output found");
    }
    box.setTextWhenNothingSelected (emptyText);
    box.setTextWhenNoChoicesAvailable (emptyText);

    for (const auto& device : devices)
    {
        names.add (device.name);
        identifiers.add (device.identifier);
        box.addItem (ShownText::name (device.name), names.size());   // item i has id i + 1
    }

    // The first entry, unless that is a software loopback (on Linux ALSA lists
    // "Midi Through" first) and a port of a real device follows: an unchanged
    // Execute would otherwise wait 90 s for a reply that cannot come.
    int selected = 1;
    if (! devices.isEmpty() && MidiDeviceSystem::isSoftwareLoopback (devices.getFirst()))
        for (int i = 1; i < devices.size(); ++i)
            if (! MidiDeviceSystem::isSoftwareLoopback (devices[i]))
            {
                selected = i + 1;
                break;
            }
    box.setSelectedId (selected);
}

void MainComponent::updateMIDIDeviceList()
{
    inputNames.clear();
    inputIdentifiers.clear();
    outputNames.clear();
    outputIdentifiers.clear();
    inputBox->clear();
    outputBox->clear();

    fillDeviceList (*inputBox, inputNames, inputIdentifiers, services.midi->getInputDevices());
    fillDeviceList (*outputBox, outputNames, outputIdentifiers, services.midi->getOutputDevices());
}

void MainComponent::applyExecuteEnabledRule()
{
    executeButton->setEnabled (! inputNames.isEmpty() && ! outputNames.isEmpty());
}

void MainComponent::showErrorBox (const juce::String& message)
{
    services.alerts->showMessageBox (juce::MessageBoxIconType::WarningIcon, UpdateTexts::errorTitle, message);
}

bool MainComponent::selectDevices (const juce::String& inputIdentifier, const juce::String& outputIdentifier)
{
    const int input = inputIdentifiers.indexOf (inputIdentifier);
    const int output = outputIdentifiers.indexOf (outputIdentifier);
    if (input < 0 || output < 0)
        return false;
    inputBox->setSelectedId (input + 1);
    outputBox->setSelectedId (output + 1);
    return true;
}

MainComponent::Start MainComponent::execute()
{
    return executeButton->isEnabled() ? executePressed() : Start::notEnabled;
}

MainComponent::Start MainComponent::executePressed()
{
    if (! allImagesLoaded())
    {
        showErrorBox (UpdateTexts::imagesMissing);
        return Start::imagesMissing;
    }

    resultCode = 0;
    replyStatus.store (0, std::memory_order_release);

    if (midiInput != nullptr)
    {
        midiInput->stop();
        midiInput.reset();
    }

    const int inputIndex = inputBox->getSelectedItemIndex();
    if (juce::isPositiveAndBelow (inputIndex, inputIdentifiers.size()))
        midiInput = services.midi->openInput (inputIdentifiers[inputIndex], *this);

    if (midiInput == nullptr)
    {
        showErrorBox (UpdateTexts::inputNotOpened);
        return Start::portNotOpened;
    }
    midiInput->start();

    midiOutput.reset();
    std::unique_ptr<MidiOutputPort> output;
    const int outputIndex = outputBox->getSelectedItemIndex();
    if (juce::isPositiveAndBelow (outputIndex, outputIdentifiers.size()))
        output = services.midi->openOutput (outputIdentifiers[outputIndex]);
    // Unpaced unless the user gave a rate; the update may lower it (SendRateSearch).
    if (output != nullptr)
        midiOutput = std::make_unique<PacedOutputPort> (std::move (output), services.maxSendBytesPerSecond, services.clock);
    rateSearch = SendRateSearch (services.maxSendBytesPerSecond);

    if (midiOutput == nullptr)
    {
        // The update must never run without an output: give the input back and stay idle.
        midiInput->stop();
        midiInput.reset();
        showErrorBox (UpdateTexts::outputNotOpened);
        return Start::portNotOpened;
    }

    chosenInputName = inputNames[inputIndex];
    chosenOutputName = outputNames[outputIndex];

    // The focus leaves the controls before they are disabled: otherwise JUCE
    // hands it on to each control still enabled in turn, and a screen reader
    // would announce the lists as the update starts. The end puts it on Exit.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused != nullptr && isParentOf (focused))
        focused->giveAwayKeyboardFocus();

    for (auto* control : std::initializer_list<juce::Component*> { executeButton.get(), exitButton.get(),
                                                                   rescanButton.get(), inputBox.get(), outputBox.get() })
        control->setEnabled (false);

    startThread();
    return Start::started;
}
