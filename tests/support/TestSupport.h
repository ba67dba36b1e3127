#pragma once

#include "midi/MidiDeviceSystem.h"
#include "services/AlertPresenter.h"
#include "services/PanelServices.h"
#include "resources/ResourceFolder.h"
#include "support/PeopleText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <ostream>
#include <mutex>
#include <vector>

// Readable values in test failures.
namespace juce
{
inline void PrintTo (const String& s, std::ostream* os)      { *os << '"' << s << '"'; }
inline void PrintTo (const StringArray& a, std::ostream* os) { *os << "{ \"" << a.joinIntoString ("\", \"") << "\" }"; }
inline void PrintTo (const Rectangle<int>& r, std::ostream* os) { *os << r.toString(); }
} // namespace juce

namespace test
{
// How long the panel's destructor waits for its worker before killing it: a
// worker that ends by itself when asked ends well before, even on a busy
// machine; one that is killed takes at least this long.
inline constexpr juce::uint32 stopTimeoutMs = 2000;

// Ceilings for the tests' waits. A wait ends as soon as what it waits for
// holds, so a ceiling costs nothing when things work; it only decides when a
// test gives up. They are sized for the slowest place the tests run, a machine
// whose cores are kept busy by other work, under Wine, where one 1 ms sleep can
// take 5 ms and a thread can wait tens of milliseconds for a core.
//
// Something the program does at once (a box, a thread starting or ending, a
// few requests to an instant device): milliseconds on a quiet machine.
inline constexpr int promptlyMs = 60000;

// A wait the update procedure counts in polls of 1 ms: it lasts at least
// `polls` ms and only stretches when sleeps overrun, which they do by several
// times under Wine on a busy machine; 20 ms a poll is four times the worst
// seen there, plus the prompt ceiling for the rest of the work.
inline constexpr int pollsCeilingMs (int polls) { return 20 * polls + promptlyMs; }

// A whole update of the shipped images against an instant device (about 150
// exchanges, none of which sleeps), with up to eight 1000-poll waits on the way.
inline constexpr int wholeUpdateMs = pollsCeilingMs (8000);

// Runs the message loop until `done` holds or `timeoutMs` passes; returns `done()`.
bool runMessageLoopUntil (const std::function<bool()>& done, int timeoutMs = promptlyMs);

// True when a display is available (tests that need windows skip otherwise).
bool haveDisplay();

// The folder holding the shipped firmware images in the source tree.
juce::File shippedImagesFolder();

// MD5 of a whole block at once, by an implementation other than the one the
// program streams through: OpenSSL's one-shot call on Linux, the older
// CryptoAPI on Windows (the program uses CNG).
juce::String referenceMd5 (const juce::MemoryBlock& data);

// What Ctrl-C in the terminal does to this process: SIGINT on Linux, the
// console's Ctrl-C event on Windows (the tests run with a console there).
void pressCtrlC();

// The demo program built beside the tests (its console form on Windows).
juce::File demoProgram();

// A temporary folder removed with the object.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    const juce::File& get() const { return folder; }
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    // Copies the shipped images into the folder.
    void copyShippedImages() const;

private:
    juce::File folder;
};

// The lines of `printed` (a run's standard output or error, lines split at
// line breaks and at the carriage returns of a redrawn progress line) wider
// than 80 columns. A name cannot be wrapped: each of `folders` (a test's
// temporary folders, far longer than a user's) counts as the length of a
// typical home folder's, "/home/me/.local/state".
juce::StringArray linesWiderThan80 (const std::string& printed, const juce::Array<juce::File>& folders = {});

// Records every message box; asynchronous ones (the worker's) are dismissed at
// once unless `keepAsyncBoxesOpen` is set.
class RecordingAlerts : public AlertPresenter
{
public:
    struct Box
    {
        juce::MessageBoxIconType icon;
        juce::String title, message;
    };

    void showMessageBox (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message) override;
    void showMessageBoxAsync (juce::MessageBoxIconType icon, const juce::String& title,
                              const juce::String& message, std::function<void()> onDismissed) override;

    std::vector<Box> boxes() const;
    juce::StringArray messages() const;
    // Dismisses the boxes held open so far.
    void dismissAll();
    // Drops the boxes held open, as the program's presenter closes its boxes.
    void closeOpenBoxes() override;
    int closedByOwner() const;

    bool keepAsyncBoxesOpen = false;

private:
    mutable std::mutex lock;
    std::vector<Box> shown;
    std::vector<std::function<void()>> pending;
    int closed = 0;
};

// MIDI devices for panel tests: fixed lists, opening by identifier; a device can
// be set to fail opening. Opened outputs record what they were sent.
class FakeMidiSystem : public MidiDeviceSystem
{
public:
    juce::Array<juce::MidiDeviceInfo> inputs, outputs;
    juce::StringArray failingInputs, failingOutputs;   // identifiers that do not open

    juce::StringArray openedInputs, openedOutputs;     // identifiers, in order of opening
    int openInputCount = 0;                            // inputs currently open
    bool inputStarted = false;
    std::atomic<int> sentMessages { 0 };
    juce::String problem;                              // what serviceProblem() says

    juce::Array<juce::MidiDeviceInfo> getInputDevices() override  { return inputs; }
    juce::Array<juce::MidiDeviceInfo> getOutputDevices() override { return outputs; }
    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, MidiInputPort::Callback& callback) override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;
    juce::String serviceProblem() override { return problem; }
};

juce::Array<juce::MidiDeviceInfo> devices (std::initializer_list<const char*> names);

// Services with the given MIDI system, the images in `resources` loaded and
// checked against the build's digests (or `images`, a set loaded already),
// and recording alerts.
PanelServices makeServices (std::shared_ptr<MidiDeviceSystem> midi, const juce::File& resources,
                            std::shared_ptr<RecordingAlerts> alerts,
                            std::shared_ptr<const FirmwareImages> images = nullptr);

// A block's bytes, to compare: JUCE 7.0.5's MemoryBlock::operator== hands
// memcmp a null pointer for an empty block, which UndefinedBehaviorSanitizer
// rightly reports.
inline std::vector<std::uint8_t> bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return data == nullptr ? std::vector<std::uint8_t>() : std::vector<std::uint8_t> (data, data + block.getSize());
}

// The shipped image of a resource ("FS", "Main", "MAIN_INFO", "Preset").
std::vector<std::uint8_t> shippedImage (const char* name);

// The bytes of every shipped image of the device's table together: what the
// panel's counter counts to.
int shippedImagesTotal();

// The first region whose shipped image the device's flash does not hold at the
// region's start, or null when all four are in place.
const char* firstWrongRegion (const std::vector<std::uint8_t>& flash);

// Images in place of the shipped ones, written into `folder`, one for each
// region of the device's table that takes one, of `sizes` in the table's order
// (FS, Main, MAIN_INFO, Preset; a region beyond them gets 100 bytes): their
// digests. Their bytes are a sequence seeded from the region's address: no two
// images or packets alike, none of them the shipped one.
FirmwareImages::Digests writeImages (const juce::File& folder, const std::vector<int>& sizes);

// Images of writeImages() in a folder of their own, with their digests and
// their bytes. By default small ones: a few packets per region, the last one
// short, so that a whole update takes a dozen exchanges (fuzzing, updates over
// a slow emulated cable).
struct SmallImages
{
    struct Region { const char* name; std::uint32_t address; std::vector<std::uint8_t> bytes; };

    TempFolder folder;
    FirmwareImages::Digests digests;
    std::vector<Region> regions;
    std::shared_ptr<const FirmwareImages> loaded;

    // Sizes of the images in the device table's order (FS, Main, MAIN_INFO,
    // Preset); a region beyond them gets 100 bytes.
    explicit SmallImages (const std::vector<int>& sizes = { 5000, 9000, 100, 4096 });

    // Services that load these images.
    void useIn (PanelServices& services) const;
    // The first region whose image the flash does not hold, or null.
    template <typename FlashReader>   // (address, length) -> bytes
    const char* firstWrongRegion (FlashReader read) const
    {
        for (const auto& region : regions)
            if (read (region.address, (std::uint32_t) region.bytes.size()) != region.bytes)
                return region.name;
        return nullptr;
    }
};

// One set for a whole test run.
const SmallImages& smallImages();

// A child of `parent` by component name or, for buttons, by text.
juce::Component* findChild (juce::Component& parent, const juce::String& nameOrText);

// Why `line` is not JSON as the standard has it (JUCE's own parser takes
// more), or empty: printable ASCII only, only the escapes JSON has, one object.
std::string notStrictJson (const juce::String& line);

// A string of a parsed JSON record as JSON readers read it. JUCE 7.0.5's
// parser takes the two halves of a surrogate pair (how JSON in ASCII writes an
// emoji) for two characters; jq, Python and the standard join them.
juce::String jsonText (const juce::var& value);

// Names as the system may give them, for the tests of everything that shows
// or selects a port: letters of several scripts, an emoji, the controls a
// terminal obeys, bidi controls, and a name longer than a line allows. Each
// with the exact text JSON must keep.
struct HostileName { const char* what; juce::String name; };
const std::vector<HostileName>& hostileNames();
} // namespace test
