/*
 * Tests how firmware images get from the resource folder into the panel: an image is kept only if
 * its MD5 matches, and a failure decides the result code, the box shown and the byte total.
 * ScriptedResources stands between the loader and real files; it overrides both ways of reading,
 * the stream for the digest and the whole read for keeping, so a test can fail either one alone.
 * Loader tests start from a destination with known bytes, which must survive a failure. The panel
 * test damages a copy of the shipped images, loads it, then builds the panel from the result.
 */
#include "device/DeviceFirmData.h"
#include "panel/MainComponent.h"
#include "resources/MyMacUtility.h"
#include "resources/ResourceFolder.h"
#include "system/ProgramLocation.h"
#include "ShippedFirmware.h"
#include "support/TestSupport.h"
#include "text/UpdateTexts.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
juce::String oneShotMd5 (const juce::MemoryBlock& data)
{
    return test::referenceMd5 (data);
}

// Fills byte i with the low 8 bits of i * 7 + i / 1024. The second term makes neighbouring KiB
// blocks differ: byte 0 is 0, while byte 1024 is 7168 + 1, which leaves 1. The pattern comes round
// again after 256 KiB. A shorter block is a prefix of a longer one.
juce::MemoryBlock patternBlock (size_t size)
{
    juce::MemoryBlock block (size);
    for (size_t i = 0; i < size; ++i)
        block[i] = (char) (i * 7 + (i >> 10));
    return block;
}

// Wraps a stream, recording the size of every read asked for.
class RecordingStream : public juce::InputStream
{
public:
    // Takes over the wrapped stream but only refers to the list, which has to outlive it.
    RecordingStream (std::unique_ptr<juce::InputStream> s, std::vector<int>& r) : source (std::move (s)), reads (r) {}
    juce::int64 getTotalLength() override         { return source->getTotalLength(); }
    bool isExhausted() override                   { return source->isExhausted(); }
    int read (void* dest, int size) override      { reads.push_back (size); return source->read (dest, size); }
    juce::int64 getPosition() override            { return source->getPosition(); }
    bool setPosition (juce::int64 p) override     { return source->setPosition (p); }

private:
    std::unique_ptr<juce::InputStream> source;
    std::vector<int>& reads;
};

// A stream that claims more bytes than it yields, like a file that shrank while
// it was read.
class ShrinkingStream : public juce::InputStream
{
public:
    // r is what the reads after the first return: 0 for no data, -1 for an error.
    explicit ShrinkingStream (int r) : result (r) {}
    juce::int64 getTotalLength() override       { return 100; }
    // Stays false until the second read, so a loop that tests for exhaustion still goes on to get
    // the scripted result.
    bool isExhausted() override                 { return calls > 1; }
    int read (void* dest, int size) override
    {
        ++calls;
        if (calls > 1000)
            ADD_FAILURE() << "the digest loop keeps reading";
        // The first read yields at most 50 of the 100 bytes claimed, all of value 1;
        // ShortReadsEndTheDigest takes its digest from the same 50.
        if (calls == 1)
        {
            std::memset (dest, 1, (size_t) juce::jmin (size, 50));
            return juce::jmin (size, 50);
        }
        return result;
    }
    juce::int64 getPosition() override          { return 0; }
    bool setPosition (juce::int64) override     { return false; }

    int calls = 0;
    int result;
};

// The resource folder with scripted failures of its file access.
class ScriptedResources : public ResourceFolder
{
public:
    using ResourceFolder::ResourceFolder;

    // The lists hold image names without the extension. cannotOpen strikes the stream the digest
    // is read from, cannotReadWhole the read that follows it.
    juce::StringArray cannotOpen, cannotReadWhole;
    // Not owned; while set, the real streams opened here append their read sizes to it.
    std::vector<int>* recordReads = nullptr;
    int shrinkResult = 1;   // 0 or -1 selects a shrinking stream
    juce::StringArray shrinking;
    // Bytes that readWhole hands out in place of the file's own, while openForReading still reads
    // the file on disk.
    std::map<juce::String, std::vector<std::uint8_t>> rewrittenAfterCheck;

    std::unique_ptr<juce::InputStream> openForReading (const juce::File& file) const override
    {
        const auto name = file.getFileNameWithoutExtension();
        if (cannotOpen.contains (name))
            return {};
        if (shrinking.contains (name))
            return std::make_unique<ShrinkingStream> (shrinkResult);
        auto stream = ResourceFolder::openForReading (file);
        if (recordReads != nullptr)
            return std::make_unique<RecordingStream> (std::move (stream), *recordReads);
        return stream;
    }

    bool readWhole (const juce::File& file, juce::MemoryBlock& destination) const override
    {
        if (cannotReadWhole.contains (file.getFileNameWithoutExtension()))
            return false;
        if (rewrittenAfterCheck.count (file.getFileNameWithoutExtension()) != 0)
        {
            // The file as another program left it between the digest's read and this one.
            const auto& bytes = rewrittenAfterCheck.at (file.getFileNameWithoutExtension());
            destination.reset();   // not a copy of an empty block: JUCE hands memcpy a null pointer then
            destination.append (bytes.data(), bytes.size());
            return true;
        }
        return ResourceFolder::readWhole (file, destination);
    }
};

// Content that destinations start with, so a load that fails can be seen to have left them alone.
// The length 9 leaves out the terminating zero.
const juce::MemoryBlock untouched ("untouched", 9);
} // namespace

TEST (MyMacUtility, LoadsOnlyWhatMatchesItsDigest)
{
    test::TempFolder folder;
    const auto data = patternBlock (5000);
    folder.file ("IMG.BIN").replaceWithData (data.getData(), data.getSize());
    folder.file ("EMPTY.BIN").create();
    const auto digest = oneShotMd5 (data);
    const juce::String emptyDigest ("d41d8cd98f00b204e9800998ecf8427e");

    ScriptedResources resources (folder.get());
    // The file is really on disk, so the loader finds it and fails only at opening: that is
    // digestMismatch, not resourceMissing.
    resources.cannotOpen.add ("LOCKED");
    folder.file ("LOCKED.BIN").replaceWithData (data.getData(), data.getSize());

    struct Case { const char* what; const char* name; juce::String digest; int result; juce::MemoryBlock loadedContent; };
    // The digest is compared as exact text: capitals, a trailing space or one character less are
    // refused though the file is the right one. An empty file is no special case: with its own
    // digest it loads, and the destination becomes empty.
    const Case cases[] = {
        { "matching image",             "IMG",    digest,                              loaded,          data },
        { "missing resource",           "NONE",   digest,                              resourceMissing, {} },
        { "other content",              "IMG",    oneShotMd5 (patternBlock (4999)),    digestMismatch,  {} },
        { "digest in capitals",         "IMG",    digest.toUpperCase(),                digestMismatch,  {} },
        { "digest with trailing space", "IMG",    digest + " ",                        digestMismatch,  {} },
        { "digest of 31 characters",    "IMG",    digest.dropLastCharacters (1),       digestMismatch,  {} },
        { "empty file, empty digest",   "EMPTY",  emptyDigest,                         loaded,          {} },
        { "empty file, other digest",   "EMPTY",  digest,                              digestMismatch,  {} },
        { "cannot be opened",           "LOCKED", digest,                              digestMismatch,  {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryBlock destination (untouched);
        EXPECT_EQ (MyMacUtility::loadBinaryData (resources, c.name, c.digest, destination), c.result);
        EXPECT_EQ (test::bytesOf (destination), test::bytesOf (c.result == loaded ? c.loadedContent : untouched));
    }
}

TEST (MyMacUtility, WholeReadFailureAfterAMatchingDigest)
{
    test::TempFolder folder;
    const auto data = patternBlock (3000);
    folder.file ("IMG.BIN").replaceWithData (data.getData(), data.getSize());
    ScriptedResources resources (folder.get());
    // Streams still open, so the digest matches and the load gets as far as the whole read.
    resources.cannotReadWhole.add ("IMG");

    juce::MemoryBlock destination (untouched);
    EXPECT_EQ (MyMacUtility::loadBinaryData (resources, "IMG", oneShotMd5 (data), destination), readFailed);
    EXPECT_EQ (destination, untouched);
    EXPECT_EQ (MyMacUtility::loadBinaryData (resources, "IMG", oneShotMd5 (patternBlock (10)), destination), digestMismatch)
        << "the digest is checked before the whole read";
}

// What is kept is what was verified: a file that changes between the digest's
// read and the read for keeping (another program writing it, a copy still in
// progress) is refused, never kept and sent to the device unverified.
TEST (MyMacUtility, FileRewrittenAfterItsCheckIsRefused)
{
    test::TempFolder folder;
    const auto data = patternBlock (6000);
    folder.file ("IMG.BIN").replaceWithData (data.getData(), data.getSize());
    auto altered = data;
    // Flips the lowest bit of one byte and keeps the length at 6000, so only a second look at the
    // content can tell.
    altered[4321] = (char) (altered[4321] ^ 0x01);

    const auto original = test::bytesOf (data);
    struct Case { const char* what; std::vector<std::uint8_t> readForKeeping; int result; };
    // The last case goes through the same substitution with the right bytes, which shows that the
    // refusals come from the content.
    const Case cases[] = {
        { "one bit changed", test::bytesOf (altered), digestMismatch },
        { "cut short", std::vector<std::uint8_t> (original.begin(), original.begin() + 4096), digestMismatch },
        { "emptied", {}, digestMismatch },
        { "the same bytes again", original, loaded },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScriptedResources resources (folder.get());
        resources.rewrittenAfterCheck["IMG"] = c.readForKeeping;
        juce::MemoryBlock destination (untouched);
        EXPECT_EQ (MyMacUtility::loadBinaryData (resources, "IMG", oneShotMd5 (data), destination), c.result);
        EXPECT_EQ (test::bytesOf (destination), test::bytesOf (c.result == loaded ? data : untouched));
    }
}

// The digest streams the file in pieces of at most 1 MiB and equals a one-shot MD5.
TEST (MyMacUtility, DigestIsStreamedInPiecesOfOneMebibyte)
{
    test::TempFolder folder;
    std::vector<int> reads;
    ScriptedResources resources (folder.get());
    resources.recordReads = &reads;

    // A size just at the limit takes one read, with no extra read to find the end; one byte more
    // adds a read of 1, and an empty file takes none. The last read asks only for what is left, 10
    // bytes out of 2097162.
    struct Case { size_t size; std::vector<int> pieces; };
    for (const auto& c : { Case { 1048576, { 1048576 } }, Case { 1048577, { 1048576, 1 } },
                           Case { 2 * 1048576 + 10, { 1048576, 1048576, 10 } }, Case { 0, {} } })
    {
        SCOPED_TRACE (c.size);
        const auto data = patternBlock (c.size);
        folder.file ("BIG.BIN").replaceWithData (data.getData(), data.getSize());
        folder.file ("BIG.BIN").create();   // replaceWithData deletes the file for no data
        reads.clear();
        EXPECT_TRUE (MyMacUtility::checkBinaryMD5 (resources, "BIG", oneShotMd5 (data)));
        EXPECT_EQ (reads, c.pieces);
    }
}

// A read error, or a read yielding nothing before the measured length, ends the
// digest (as a mismatch) instead of looping or hashing half a file.
TEST (MyMacUtility, ShortReadsEndTheDigest)
{
    test::TempFolder folder;
    // The file has to exist for the load to reach the stream; its text is not what the digest
    // sees.
    folder.file ("IMG.BIN").replaceWithText ("x");
    ScriptedResources resources (folder.get());
    resources.shrinking.add ("IMG");

    // Equals what the stream yields before it dries up, so a digest taken over that half would
    // match the one expected.
    juce::MemoryBlock fifty (50);
    fifty.fillWith (1);
    for (int result : { 0, -1 })
    {
        resources.shrinkResult = result;
        juce::MemoryBlock destination (untouched);
        EXPECT_EQ (MyMacUtility::loadBinaryData (resources, "IMG", oneShotMd5 (fifty), destination), digestMismatch);
        EXPECT_EQ (destination, untouched);
    }
}

TEST (MyMacUtility, ApplicationFolderIsBesideTheExecutable)
{
    // Whatever the current folder is: a program started by name must not look
    // for its images relative to it.
    const auto exe = ProgramLocation::executableFile();
    ASSERT_TRUE (exe.existsAsFile());
    EXPECT_TRUE (juce::File::isAbsolutePath (exe.getFullPathName()));
    EXPECT_EQ (exe.getFileNameWithoutExtension(), "updater_tests");
    test::TempFolder elsewhere;
    const auto previous = juce::File::getCurrentWorkingDirectory();
    // The working folder belongs to the whole process, so it is changed for this one call and put
    // back before the checks and before the temporary folder goes.
    elsewhere.get().setAsCurrentWorkingDirectory();
    const auto folder = ResourceFolder::applicationFolder();
    previous.setAsCurrentWorkingDirectory();
    EXPECT_EQ (folder, exe.getParentDirectory().getChildFile (ShippedFirmware::resourceFolderFromExecutable));
    // The build copies the shipped images there, so the default form finds them.
    juce::MemoryBlock fs;
    EXPECT_EQ (MyMacUtility::loadBinaryData ("FS", ShippedFirmware::digestOf ("FS"), fs), loaded);
    juce::MemoryBlock shipped;
    ASSERT_TRUE (test::shippedImagesFolder().getChildFile ("FS.BIN").loadFileAsData (shipped));
    EXPECT_EQ (fs, shipped);
}

// The shipped placeholder images' sizes and their total, which the panel's
// counter counts to; every other test takes them from the files.
TEST (ShippedImages, SizesAndTotal)
{
    // The total is 300000 + 204923 + 4096 + 65536 = 574555; changing an image's size means
    // changing both its entry and the total.
    struct Case { const char* image; std::size_t bytes; };
    const Case cases[] = { { "FS", 300000 }, { "Main", 204923 }, { "MAIN_INFO", 4096 }, { "Preset", 65536 } };
    for (const auto& c : cases)
        EXPECT_EQ (test::shippedImage (c.image).size(), c.bytes) << c.image;
    EXPECT_EQ (test::shippedImagesTotal(), 574555);
}

// The load sequence of the panel: one box per failure, in image order, with the
// image's own text; the flags and the counter total follow.
TEST (PanelImageLoading, BoxesFlagsAndTotalPerFailure)
{
    // damage works on the folder or on the scripted access before loading; boxes lists the
    // expected texts in image order, and failedImages the images the panel must hold as empty.
    struct Case
    {
        const char* what;
        std::function<void (test::TempFolder&, ScriptedResources&)> damage;
        juce::StringArray boxes;
        juce::StringArray failedImages;
    };

    // These helpers return functions that outlive the call, so the file name's pointer is captured
    // by value; it must point to a literal or something else that lasts.
    const auto remove = [] (const char* file) { return [file] (test::TempFolder& f, ScriptedResources&) { f.file (file).deleteFile(); }; };
    const auto alter = [] (const char* file)
    {
        return [file] (test::TempFolder& f, ScriptedResources&) { f.file (file).appendText ("!"); };
    };

    // An image's box texts, from the device's table.
    const auto textsOf = [] (const char* image) { return *DeviceFirmData::findRegionOfImage (image); };

    // An image that can't be opened gets the mismatch text, since no digest can be made; the
    // read-failed text is for a whole read that fails after the digest matched.
    const Case cases[] = {
        { "all present", [] (test::TempFolder&, ScriptedResources&) {}, {}, {} },
        { "FS missing",        remove ("FS.BIN"),        { textsOf ("FS").missingText },      { "FS" } },
        { "Main altered",      alter ("Main.BIN"),       { textsOf ("Main").mismatchText },   { "Main" } },
        { "MAIN_INFO unreadable whole",
          [] (test::TempFolder&, ScriptedResources& r) { r.cannotReadWhole.add ("MAIN_INFO"); },
          { textsOf ("MAIN_INFO").readFailedText }, { "MAIN_INFO" } },
        { "Preset cannot be opened",
          [] (test::TempFolder&, ScriptedResources& r) { r.cannotOpen.add ("Preset"); },
          { textsOf ("Preset").mismatchText }, { "Preset" } },
        { "every image missing",
          [] (test::TempFolder& f, ScriptedResources&) { f.get().deleteRecursively(); },
          { textsOf ("FS").missingText, textsOf ("Main").missingText, textsOf ("MAIN_INFO").missingText, textsOf ("Preset").missingText },
          { "FS", "Main", "MAIN_INFO", "Preset" } },
        { "three different failures",
          [] (test::TempFolder& f, ScriptedResources& r)
          {
              // The damage is done in another order than the images', so the boxes show that
              // loading sets the order: FS, Main, Preset. MAIN_INFO loads between them without a
              // box.
              f.file ("Preset.BIN").deleteFile();
              f.file ("FS.BIN").replaceWithText ("not firmware");
              r.cannotReadWhole.add ("Main");
          },
          { textsOf ("FS").mismatchText, textsOf ("Main").readFailedText, textsOf ("Preset").missingText },
          { "FS", "Main", "Preset" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        test::TempFolder folder;
        folder.copyShippedImages();
        auto resources = std::make_shared<ScriptedResources> (folder.get());
        c.damage (folder, *resources);

        auto midi = std::make_shared<test::FakeMidiSystem>();
        midi->inputs = test::devices ({ "In" });
        midi->outputs = test::devices ({ "Out" });
        auto alerts = std::make_shared<test::RecordingAlerts>();
        auto services = test::makeServices (midi, folder.get(), alerts, FirmwareImages::load (*resources));
        MainComponent panel (services);

        // Compared right after the constructor, with no message loop run in between: the boxes
        // must have been asked for by then.
        EXPECT_EQ (alerts->messages(), c.boxes);
        for (const auto& box : alerts->boxes())
        {
            EXPECT_EQ (box.title, UpdateTexts::errorTitle);
            EXPECT_EQ (box.icon, juce::MessageBoxIconType::WarningIcon);
        }

        // Failed images count for nothing: with FS missing the total is 204923 + 4096 + 65536 =
        // 274555, and the counter must read 0/274555.
        int expectedTotal = 0;
        for (const char* name : { "FS", "Main", "MAIN_INFO", "Preset" })
        {
            const bool failed = c.failedImages.contains (name);
            const auto shipped = test::shippedImagesFolder().getChildFile (ResourceFolder::fileNameOf (name));
            juce::MemoryBlock expected;
            if (! failed)
                shipped.loadFileAsData (expected);
            EXPECT_EQ (test::bytesOf (panel.getImage (name)), test::bytesOf (expected)) << name;
            expectedTotal += (int) expected.getSize();
        }
        EXPECT_EQ (panel.getTotalBytes(), expectedTotal);
        EXPECT_EQ (panel.allImagesLoaded(), c.failedImages.isEmpty());
        EXPECT_NE (test::findChild (panel, "0/" + juce::String (expectedTotal)), nullptr) << "counter shows 0/total";

        // Execute refuses to run while an image failed, and opens nothing.
        auto* execute = dynamic_cast<juce::Button*> (test::findChild (panel, UpdateTexts::executeButton));
        ASSERT_NE (execute, nullptr);
        if (! c.failedImages.isEmpty())
        {
            // triggerClick only posts the click, so the message loop has to run for it to arrive.
            // The wait ends once there is one box more than the load made, or after 2 seconds.
            execute->triggerClick();
            test::runMessageLoopUntil ([&] { return alerts->boxes().size() > (size_t) c.boxes.size(); }, 2000);
            // The load's boxes come first, so this index is the box the click added: after three
            // failures at 0 to 2, it is number 3.
            EXPECT_EQ (alerts->messages()[c.boxes.size()], UpdateTexts::imagesMissing);
            EXPECT_TRUE (midi->openedInputs.isEmpty());
            EXPECT_TRUE (execute->isEnabled());
        }
    }
}
