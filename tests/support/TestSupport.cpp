/*
 * Surrounds the program with things a test controls, and judges what it leaves behind. Fake MIDI
 * ports and recorded message boxes write what happens into objects the test holds, and
 * makeServices hands such objects to the panel with a set of firmware images. The images are the
 * shipped ones, or generated patterns whose files go to a temporary folder while their bytes and
 * MD5 digests stay in memory. Waiting is done by running JUCE's message loop, so it belongs on the
 * message thread.
 */
#include "TestSupport.h"


#include "device/DeviceFirmData.h"
#include "resources/ResourceFolder.h"
#include "system/ProgramLocation.h"

#if JUCE_WINDOWS
 #include <windows.h>
 #include <wincrypt.h>
#else
 #include <csignal>
 #include <openssl/evp.h>
#endif

namespace test
{
// `done` is asked again after the loop, so a condition met in the last slice still counts. It is
// called at least twice, even when true at once, and so must bear repeating.
bool runMessageLoopUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    return done();
}

bool haveDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

juce::File shippedImagesFolder()
{
    // The build puts the images where the program looks for them, relative
    // to the folder of the programs (the tests' own included).
    return ResourceFolder::applicationFolder();
}

// Reckoned by the platform's own library, CryptoAPI or OpenSSL. The result is lower-case hex
// without spaces: 16 bytes give 32 digits.
juce::String referenceMd5 (const juce::MemoryBlock& data)
{
    unsigned char digest[16] {};
   #if JUCE_WINDOWS
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    DWORD length = sizeof (digest);
    const bool ok = CryptAcquireContextW (&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)
                 && CryptCreateHash (provider, CALG_MD5, 0, 0, &hash)
                 && CryptHashData (hash, static_cast<const BYTE*> (data.getData()), (DWORD) data.getSize(), 0)
                 && CryptGetHashParam (hash, HP_HASHVAL, digest, &length, 0);
    // A handle is still 0 if its step was not reached or failed, so just what was made is freed,
    // the hash before the provider it came from.
    if (hash != 0)
        CryptDestroyHash (hash);
    if (provider != 0)
        CryptReleaseContext (provider, 0);
    // This text can equal no hex digest, so a comparison with it fails and shows the cause.
    if (! ok)
        return "(CryptoAPI failed)";
   #else
    unsigned int length = 0;
    EVP_Digest (data.getData(), data.getSize(), digest, &length, EVP_md5(), nullptr);
   #endif
    return juce::String::toHexString (digest, (int) length, 0);
}

void pressCtrlC()
{
   #if JUCE_WINDOWS
    // Group 0 means every process on this console, the caller included.
    GenerateConsoleCtrlEvent (CTRL_C_EVENT, 0);
   #else
    std::raise (SIGINT);
   #endif
}

juce::File demoProgram()
{
   #if JUCE_WINDOWS
    // The console form, whose exit status and output a parent can take.
    return ProgramLocation::executableFile().getSiblingFile ("updater-demo.com");
   #else
    return ProgramLocation::executableFile().getSiblingFile ("updater-demo");
   #endif
}

// createTempFile only picks an unused name; the folder exists once createDirectory has run.
TempFolder::TempFolder()
    : folder (juce::File::createTempFile ("updater-test"))
{
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}

void TempFolder::copyShippedImages() const
{
    for (const auto& image : shippedImagesFolder().findChildFiles (juce::File::findFiles, false, "*.BIN"))
        image.copyFileTo (folder.getChildFile (image.getFileName()));
}

void RecordingAlerts::showMessageBox (juce::MessageBoxIconType icon, const juce::String& title,
                                      const juce::String& message)
{
    const std::lock_guard<std::mutex> guard (lock);
    shown.push_back ({ icon, title, message });
}

// Answers at once, as if the user had dismissed the box, unless keepAsyncBoxesOpen is set; then
// the callback waits for dismissAll() or is dropped by closeOpenBoxes().
void RecordingAlerts::showMessageBoxAsync (juce::MessageBoxIconType icon, const juce::String& title,
                                           const juce::String& message, std::function<void()> onDismissed)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        shown.push_back ({ icon, title, message });
        if (keepAsyncBoxesOpen)
        {
            pending.push_back (std::move (onDismissed));
            return;
        }
    }
    // Called after the lock is released: the callback may show another box or read boxes(), which
    // would deadlock on this non-recursive mutex.
    onDismissed();
}

std::vector<RecordingAlerts::Box> RecordingAlerts::boxes() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return shown;
}

// Takes no lock itself, because boxes() does and returns a copy to walk through.
juce::StringArray RecordingAlerts::messages() const
{
    juce::StringArray result;
    for (const auto& box : boxes())
        result.add (box.message);
    return result;
}

void RecordingAlerts::dismissAll()
{
    std::vector<std::function<void()>> toDismiss;
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Emptying the list first lets a callback open a new box while the others are being run.
        // That box joins `pending` and stays open until the next call.
        toDismiss.swap (pending);
    }
    for (auto& dismiss : toDismiss)
        dismiss();
}

// The callbacks are discarded without being called, and their number is added to a running total.
void RecordingAlerts::closeOpenBoxes()
{
    const std::lock_guard<std::mutex> guard (lock);
    closed += (int) pending.size();
    pending.clear();
}

int RecordingAlerts::closedByOwner() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return closed;
}

namespace
{
// Its lifetime is the record: openInputCount is the number of ports alive now. The system is held
// by reference and must outlive the port.
class FakeInput : public MidiInputPort
{
public:
    explicit FakeInput (FakeMidiSystem& s) : system (s) { ++system.openInputCount; }
    ~FakeInput() override { --system.openInputCount; }
    void start() override { system.inputStarted = true; }
    void stop() override  { system.inputStarted = false; }

private:
    FakeMidiSystem& system;
};

class FakeOutput : public MidiOutputPort
{
public:
    explicit FakeOutput (FakeMidiSystem& s) : system (s) {}
    void sendMessageNow (const juce::MidiMessage&) override { ++system.sentMessages; }

private:
    FakeMidiSystem& system;
};
} // namespace

// The identifier is noted before the failure check, so refused attempts are listed too. The
// callback is not kept: this port never delivers a message.
std::unique_ptr<MidiInputPort> FakeMidiSystem::openInput (const juce::String& identifier, MidiInputPort::Callback&)
{
    openedInputs.add (identifier);
    if (failingInputs.contains (identifier))
        return {};
    return std::make_unique<FakeInput> (*this);
}

std::unique_ptr<MidiOutputPort> FakeMidiSystem::openOutput (const juce::String& identifier)
{
    openedOutputs.add (identifier);
    if (failingOutputs.contains (identifier))
        return {};
    return std::make_unique<FakeOutput> (*this);
}

// A carriage return counts as a line break, so each state of a line redrawn in place is measured
// alone. Folder paths are swapped for one of 21 characters, to make the width independent of the
// machine: a 100-character line with a 60-character path counts as 61.
juce::StringArray linesWiderThan80 (const std::string& printed, const juce::Array<juce::File>& folders)
{
    auto text = juce::String::fromUTF8 (printed.data(), (int) printed.size()).replaceCharacter ('\r', '\n');
    for (const auto& folder : folders)
        text = text.replace (folder.getFullPathName(), "/home/me/.local/state");
    juce::StringArray wide;
    // A JSON record is for scripts, one object a line whatever its values.
    for (const auto& line : juce::StringArray::fromLines (text))
        if (line.length() > 80 && ! (line.startsWith ("{") && line.endsWith ("}")))
            wide.add (line);
    return wide;
}

// The identifier follows from the name, "K4x" giving "id:K4x", so equal names also get equal
// identifiers.
juce::Array<juce::MidiDeviceInfo> devices (std::initializer_list<const char*> names)
{
    juce::Array<juce::MidiDeviceInfo> result;
    for (const auto* name : names)
        result.add (juce::MidiDeviceInfo (juce::String::fromUTF8 (name), "id:" + juce::String::fromUTF8 (name)));
    return result;
}

// `resources` is read only when `images` is null.
PanelServices makeServices (std::shared_ptr<MidiDeviceSystem> midi, const juce::File& resources,
                            std::shared_ptr<RecordingAlerts> alerts, std::shared_ptr<const FirmwareImages> images)
{
    PanelServices services;
    services.midi = std::move (midi);
    services.images = images != nullptr ? std::move (images) : FirmwareImages::load (ResourceFolder (resources));
    services.alerts = std::move (alerts);
    return services;
}

std::vector<std::uint8_t> shippedImage (const char* name)
{
    juce::MemoryBlock block;
    shippedImagesFolder().getChildFile (ResourceFolder::fileNameOf (name)).loadFileAsData (block);
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return std::vector<std::uint8_t> (data, data + block.getSize());
}

int shippedImagesTotal()
{
    int total = 0;
    for (const auto& r : DeviceFirmData::getImageRegions())
        total += (int) shippedImage (r.image).size();
    return total;
}

// Compares just the bytes each image covers, and returns null when all match. What lies between or
// after the regions is not looked at.
const char* firstWrongRegion (const std::vector<std::uint8_t>& flash)
{
    for (const auto& r : DeviceFirmData::getImageRegions())
    {
        const auto image = shippedImage (r.image);
        // The size test must come first, as it keeps the comparison inside `flash`. An image of 16
        // bytes at address 256 needs at least 272 bytes, and a shorter flash counts as wrong.
        if (flash.size() < r.address + image.size() || ! std::equal (image.begin(), image.end(), flash.begin() + r.address))
            return r.image;
    }
    return nullptr;
}

// Looks at direct children only, and the first match in child order wins, whether by name, button
// text or label text.
juce::Component* findChild (juce::Component& parent, const juce::String& nameOrText)
{
    for (auto* child : parent.getChildren())
    {
        if (child->getName() == nameOrText)
            return child;
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == nameOrText)
            return button;
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == nameOrText)
            return label;
    }
    return nullptr;
}
} // namespace test

namespace test
{
namespace
{
// The image writeImages() makes for entry `index` of the table's regions with an image.
std::vector<std::uint8_t> patternImage (const FlashRegion& region, size_t index, const std::vector<int>& sizes)
{
    // A region the sizes do not name gets a short image of its own.
    std::vector<std::uint8_t> bytes ((size_t) (index < sizes.size() ? sizes[index] : 100));
    // A xorshift32 sequence seeded from the region's address: no two packets
    // alike, so a packet written to another packet's place shows in the flash.
    std::uint32_t state = 2463534242u ^ region.address;
    for (auto& byte : bytes)
    {
        // Xorshift never leaves a state of zero, so the seed must not be zero; it would be only
        // for an address equal to the constant.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = (std::uint8_t) (state >> 24);
    }
    return bytes;
}
} // namespace

// Sizes go by position in the table: {10, 20} with three entries gives images of 10, 20 and 100
// bytes. The digests are of the bytes in memory, not of the files read back.
FirmwareImages::Digests writeImages (const juce::File& folder, const std::vector<int>& sizes)
{
    FirmwareImages::Digests digests;
    const auto table = DeviceFirmData::getImageRegions();
    for (size_t i = 0; i < table.size(); ++i)
    {
        // One image in memory at a time: a full-size set is megabytes.
        const auto bytes = patternImage (table[i], i, sizes);
        const juce::MemoryBlock block (bytes.data(), bytes.size());
        folder.getChildFile (ResourceFolder::fileNameOf (table[i].image)).replaceWithData (block.getData(), block.getSize());
        digests[table[i].image] = referenceMd5 (block);
    }
    return digests;
}

// The digests' initialiser already writes into the folder, so `folder` must be declared before
// `digests` in the class. Calling patternImage again is sound because the same entry and sizes
// always give the same bytes.
SmallImages::SmallImages (const std::vector<int>& sizes)
    : digests (writeImages (folder.get(), sizes))
{
    const auto table = DeviceFirmData::getImageRegions();
    for (size_t i = 0; i < table.size(); ++i)
        regions.push_back ({ table[i].image, table[i].address, patternImage (table[i], i, sizes) });
    loaded = FirmwareImages::load (ResourceFolder (folder.get()), digests);
}

void SmallImages::useIn (PanelServices& services) const
{
    services.images = loaded;
}

// Built at the first call and shared by all later ones, so the files are written once per process.
// The temporary folder remains until static objects are destroyed at exit.
const SmallImages& smallImages()
{
    static const SmallImages images;
    return images;
}
// Empty when the line passes. Raw characters must be printable ASCII, so anything else has to
// arrive as an escape; the parser then judges the structure.
std::string notStrictJson (const juce::String& line)
{
    for (int i = 0; i < line.length(); ++i)
    {
        const auto c = line[i];
        if (c < 0x20 || c > 0x7e)
            return "a raw character U+" + juce::String::toHexString ((int) c).toStdString();
        if (c != '\\')
            continue;
        // Steps over the escaped character too, so the second backslash of a pair is not taken for
        // the start of another escape.
        const auto escaped = line[++i];
        if (juce::String ("\"\\/bfnrtu").indexOfChar (escaped) < 0)
            return std::string ("the escape \\") + (char) escaped + " that JSON does not have";
    }
    juce::var parsed;
    return juce::JSON::parse (line, parsed).failed() || ! parsed.isObject() ? "not an object" : "";
}

juce::String jsonText (const juce::var& value)
{
    juce::String joined;
    const auto text = value.toString();
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        auto c = p.getAndAdvance();
        // For D83C DFB9: 3C shifted by 10 bits is F000, plus 3B9 and 10000 gives U+1F3B9. A high
        // surrogate without a low one after it is passed on unchanged.
        if (c >= 0xd800 && c < 0xdc00 && *p >= 0xdc00 && *p < 0xe000)
            c = 0x10000 + ((c - 0xd800) << 10) + (p.getAndAdvance() - 0xdc00);
        joined << juce::String::charToString (c);
    }
    return joined;
}

const std::vector<HostileName>& hostileNames()
{
    // The C1 literal is split after \x9b because a hex escape takes in every hex digit that
    // follows, and would swallow the "31". The overlong name has 150 characters.
    static const std::vector<HostileName> names {
        { "Latin accents", juce::String::fromUTF8 ("K4x \xc3\x89mulateur \xc3\xa0 Z\xc3\xbcrich") },
        { "CJK", juce::String::fromUTF8 ("\xe6\xb5\x8b\xe8\xaf\x95\xe7\xab\xaf\xe5\x8f\xa3 MIDI") },
        { "emoji and euro", juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9 \xe2\x82\xac\xe2\x82\xac\xe2\x82\xac") },
        { "screen clear", "Port\r\n\x1b[2J\x1b[H" },
        { "window title", "Port \x1b]0;owned\x07" },
        { "C1 CSI and DEL", juce::String::fromUTF8 ("Port \xc2\x9b" "31m \x7f end") },
        { "bidi override", juce::String::fromUTF8 ("Port \xe2\x80\xae" "gnp.exe \xe2\x81\xa6x\xe2\x81\xa9") },
        { "tab and NUL-free C0", "Port\tone\x01\x1f" },
        { "overlong", juce::String::repeatedString ("Long port name ", 10) },
        { "replacement", juce::String::fromUTF8 ("Port \xef\xbf\xbd cut") },
    };
    return names;
}
} // namespace test
