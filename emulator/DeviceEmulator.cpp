/*
 * Plays the device's side of the update protocol on a flash image in memory. A SysEx message is
 * classified, counted and matched against the fault script; unless a fault keeps it from the
 * device, it then acts on the flash and yields a status, from which the reply is made. Requests
 * are logged whether or not they were carried out. One mutex guards the flash, log, counters and
 * restart state. Flash pages are filled in lazily: the bytes of a page count only once hold() has
 * marked it held, so hold() must precede any access to them.
 */
#include "DeviceEmulator.h"

#include "../codec/SysExCodec.h"
#include "../codec/SysExRequests.h"

#include <algorithm>

namespace
{
using Kind = FaultScript::RequestKind;

// Classifies by the fixed bytes alone, checking the size before reading them. The model byte is
// left to play(), so a request for another model still counts as an occurrence of its kind.
Kind kindOf (const std::uint8_t* payload, int size)
{
    if (size == 4 && payload[0] == 0x7E && payload[2] == 0x06 && payload[3] == 0x01)
        return Kind::identity;
    if (size < 4 || payload[0] != 0x52 || payload[1] != 0x00)
        return Kind::unknown;

    switch (payload[3])
    {
        case 0x01: return Kind::updateMode;
        case 0x02: return Kind::code;
        case 0x04: return Kind::completion;
        case 0x0A: return Kind::erase;
        default:   return Kind::unknown;
    }
}

// Something a device on a shared cable might see or say between replies.
std::vector<juce::MidiMessage> makeNoise()
{
    // None of these is a valid answer: one SysEx starts with 0x41 instead of 0x52, and the other
    // is the identity request itself, not a reply to it.
    const std::uint8_t otherMaker[] = { 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41 };
    const std::uint8_t echoedIdentity[] = { 0x7E, 0x00, 0x06, 0x01 };
    return { juce::MidiMessage::noteOn (1, 60, (std::uint8_t) 100),
             juce::MidiMessage::createSysExMessage (otherMaker, (int) sizeof (otherMaker)),
             juce::MidiMessage::createSysExMessage (echoedIdentity, (int) sizeof (echoedIdentity)),
             juce::MidiMessage::controllerEvent (1, 7, 64) };
}
} // namespace

DeviceEmulator::DeviceEmulator() : DeviceEmulator (Options()) {}

namespace
{
// A fresh device's flash, computed once: a bench or a fuzzer makes many devices.
const std::vector<std::uint8_t>& freshFlash()
{
    static const auto flash = []
    {
        std::vector<std::uint8_t> bytes (DeviceEmulator::flashSize);
        for (std::uint32_t address = 0; address < DeviceEmulator::flashSize; ++address)
            bytes[address] = DeviceEmulator::initialFlashByte (address);
        return bytes;
    }();
    return flash;
}
} // namespace

DeviceEmulator::DeviceEmulator (Options o) : options (std::move (o))
{
    updateModeForgotten = options.backFromRestart;
    // Only an image of exactly flashSize bytes is taken over; with any other size, including none,
    // the device starts with the initial pattern.
    if (options.flash.size() == flashSize)
    {
        flash = std::move (options.flash);
        options.flash.clear();
        return;
    }
    flash = freshFlash();
}

// Expects the lock to be held. With a value of 500, a restart at 1000 ms loses what arrives before
// 1500 ms; a message at exactly 1500 ms gets through, but finds update mode forgotten.
void DeviceEmulator::loseUpdateMode (const FaultScript::Rule& restart, double atMs)
{
    goneUntilMs = atMs + restart.value;
    updateModeForgotten = true;
    silentOutOfUpdateMode = restart.silentOutOfUpdateMode;
}

bool DeviceEmulator::hasForgottenUpdateMode() const
{
    std::lock_guard<std::mutex> guard (lock);
    return updateModeForgotten;
}

void DeviceEmulator::reset()
{
    std::lock_guard<std::mutex> guard (lock);
    // Arrival times are compared as at < goneUntilMs and are not negative, so -1 means the device
    // is present.
    goneUntilMs = -1.0;
    updateModeForgotten = options.backFromRestart;
    silentOutOfUpdateMode = false;
    // Marking the pages is enough: hold() copies the initial pattern back when a page is next
    // used. An image supplied through the options is not restored.
    std::fill (pages.begin(), pages.end(), PageState::fresh);
    log.clear();
    // Occurrences count from 1 again, so the fault rules fire anew.
    std::fill (std::begin (occurrences), std::end (occurrences), 0);
}

// Gives the pages that the range touches their real bytes, according to their state, and marks
// them held. The caller must hold the lock. Pages already held are left alone, which keeps what
// was written to them.
void DeviceEmulator::hold (std::uint32_t address, std::uint32_t length) const
{
    // Without this, address + length - 1 would wrap around for address 0.
    if (length == 0)
        return;
    const auto& fresh = freshFlash();
    for (std::uint32_t page = address / pageSize; page <= (address + length - 1) / pageSize && page < pages.size(); ++page)
    {
        const auto start = (std::ptrdiff_t) page * (std::ptrdiff_t) pageSize;
        if (pages[page] == PageState::fresh)
            std::copy_n (fresh.begin() + start, pageSize, flash.begin() + start);
        else if (pages[page] == PageState::erased)
            std::fill_n (flash.begin() + start, pageSize, (std::uint8_t) 0xFF);
        pages[page] = PageState::held;
    }
}

// Whole pages are only marked, which makes erasing a large region cheap. A partly covered page at
// either end is held first, so that its bytes outside the range survive, and then filled with
// 0xFF. The range must already lie within the flash.
void DeviceEmulator::erase (std::uint32_t address, std::uint32_t length)
{
    const std::uint32_t end = address + length;
    for (std::uint32_t from = address; from < end;)
    {
        const std::uint32_t page = from / pageSize, pageEnd = (page + 1) * pageSize;
        const std::uint32_t to = std::min (end, pageEnd);
        if (from == page * pageSize && to == pageEnd)
        {
            pages[page] = PageState::erased;
        }
        else
        {
            hold (from, to - from);
            std::fill (flash.begin() + from, flash.begin() + to, (std::uint8_t) 0xFF);
        }
        from = to;
    }
}

// The remainder modulo 255 is at most 254. Address 0x1000 gives (536576 + 7) % 255 = 63.
std::uint8_t DeviceEmulator::initialFlashByte (std::uint32_t address)
{
    // A varied pattern that never reads as erased (0xFF).
    return (std::uint8_t) ((address * 131u + (address >> 12) * 7u) % 255u);
}

DeviceEmulator::Response DeviceEmulator::handle (const juce::MidiMessage& message, bool arrivedWhole, double arrivedMs)
{
    bool kill = false;
    auto response = handleLocked (message, arrivedWhole, arrivedMs, kill);
    // std::mutex is not recursive, so getFlash() or getLog() called from this callback under the
    // lock would deadlock.
    if (kill)
        options.killProcess();   // outside the lock: it saves the flash and the log
    return response;
}

DeviceEmulator::Response DeviceEmulator::handleLocked (const juce::MidiMessage& message, bool arrivedWhole,
                                                      double arrivedMs, bool& kill)
{
    Response response;
    // Other MIDI messages are ignored before counting, so they neither use up an occurrence nor
    // appear in the log.
    if (! message.isSysEx())
        return response;

    const auto* payload = message.getSysExData();
    const int size = message.getSysExDataSize();
    const std::uint8_t* raw = message.getRawData();

    std::lock_guard<std::mutex> guard (lock);
    Request request;
    request.kind = kindOf (payload, size);
    request.bytes.assign (raw, raw + message.getRawDataSize());

    // Both counters advance for a message that is lost later, too, so a rule's numbers refer to
    // messages sent and not to those carried out.
    const int occurrence = ++occurrences[(int) request.kind];
    const int anyOccurrence = ++occurrences[(int) Kind::any];
    // A rule for the request's own kind wins over one for any kind, and each is tested with its
    // own count: an erase that is the third message but the first erase is tested as 1, then as 3.
    const auto rule = [&] (FaultScript::Action action)
    {
        if (auto* r = findRule (action, request.kind, occurrence))
            return r;
        return findRule (action, Kind::any, anyOccurrence);
    };

    kill = options.killProcess != nullptr && rule (FaultScript::Action::kill) != nullptr;
    if (kill)
    {
        request.lost = true;   // the process ends before the device has carried it out
        readTarget (request, payload, size);
        log.push_back (std::move (request));
        return response;
    }

    // A negative arrival time means now.
    const double at = arrivedMs >= 0.0 ? arrivedMs : juce::Time::getMillisecondCounterHiRes();
    request.whileGone = at < goneUntilMs;
    const auto* restart = rule (FaultScript::Action::restart);
    // A restart rule that matches while the device is already gone does not lengthen its absence.
    request.restarted = restart != nullptr && ! request.whileGone;
    const bool carriedOut = restart == nullptr || restart->afterCarryingOut;

    if (! arrivedWhole || request.whileGone || ! carriedOut || rule (FaultScript::Action::lose) != nullptr)
    {
        request.lost = true;   // never reaches the device (or finds it without power): no effect, no reply
        // Fills in address and length so that the log shows what the lost request aimed at.
        readTarget (request, payload, size);
        if (request.restarted)
            loseUpdateMode (*restart, at);
        log.push_back (std::move (request));
        return response;
    }

    // The flash changes here, before the rules for the reply are applied: those alter what is
    // answered, not what was done.
    int status = play (request, payload, size);
    if (request.restarted)
    {
        // Carried out, then the power went before the reply could leave.
        loseUpdateMode (*restart, at);
        log.push_back (std::move (request));
        return response;
    }

    // This also replaces -1, so a status of 0 or more makes a silent device answer.
    if (auto* r = rule (FaultScript::Action::status))
        status = r->value;
    if (auto* r = rule (FaultScript::Action::delay))
        response.delayMs = r->value;
    if (auto* r = rule (FaultScript::Action::duplicate))
        response.copyAfterMs = r->value;
    if (rule (FaultScript::Action::noise) != nullptr)
        response.noise = makeNoise();
    response.fromOtherInput = rule (FaultScript::Action::otherInput) != nullptr;

    if (status >= 0 && rule (FaultScript::Action::drop) != nullptr)
    {
        request.replyDropped = true;
        status = -1;
    }

    if (status >= 0)
        response.replies.push_back (request.kind == Kind::identity ? identityReply() : statusReply (status));

    // An identity reply carries no status byte, so an answered identity request is logged as 0 and
    // an unanswered one as -1.
    request.status = request.kind == Kind::identity && status >= 0 ? 0 : status;
    log.push_back (std::move (request));
    return response;
}

// Returns the status to answer, or -1 for no answer.
int DeviceEmulator::play (Request& request, const std::uint8_t* payload, int size)
{
    const int modelByte = (int) (options.identity & 0xFF);
    // Comes before the model check because byte 2 of an identity request is 0x06, not a model
    // byte. A device that has forgotten update mode still identifies itself.
    if (request.kind == Kind::identity)
        return 0;
    // The kind is tested first: only a recognised request is sure to have a byte 2.
    if (request.kind == Kind::unknown || payload[2] != modelByte)
        return -1;   // not for this device

    // Back from a restart, the device has to be put into update mode again.
    if (updateModeForgotten && request.kind != Kind::updateMode)
        return silentOutOfUpdateMode ? -1 : notInUpdateMode;

    switch (request.kind)
    {
        case Kind::updateMode:
            if (! options.inUpdateMode)
                return notInUpdateMode;
            updateModeForgotten = false;
            return ok;

        case Kind::completion:
            return ok;

        case Kind::erase:
        {
            if (! readTarget (request, payload, size))
                return badLength;
            // Subtracting from flashSize avoids address + length, which could wrap past 32 bits
            // and appear to be in range.
            if (request.address > flashSize || request.length > flashSize - request.address)
                return outOfRange;
            erase (request.address, request.length);
            return ok;
        }

        case Kind::code:
            return writeCodePacket (request, payload, size);

        case Kind::any:
        case Kind::identity:
        case Kind::unknown:
            break;
    }
    return -1;
}

// Checks length, checksum, range and flash contents in that order, and writes only when all have
// passed, so a rejected packet leaves the flash contents unchanged.
int DeviceEmulator::writeCodePacket (Request& request, const std::uint8_t* payload, int size)
{
    if (! readTarget (request, payload, size))
        return badLength;

    // 4096 data bytes pack into 4096 + 586 = 4682, so the payload must be 4698 bytes long. The
    // exact match also keeps the checksum read below inside the payload.
    const int packed = SysExRequests::packedLength ((int) request.length);
    if (size != packed + SysExRequests::codePacketOverhead)
        return badLength;

    std::vector<std::uint8_t> data (request.length);
    unpack87 (data.data(), payload + 11, packed);
    if (CalcCrc32 (data.data(), (int) data.size()) != readSevenBitGroups (payload + 11 + packed))
        return badCrc;
    if (request.address > flashSize || request.length > flashSize - request.address)
        return outOfRange;

    // The comparison reads old bytes, which are stale until the page is held.
    hold (request.address, request.length);
    // NOR flash can only clear bits: every new byte must equal new & old.
    for (std::uint32_t i = 0; i < request.length; ++i)
    {
        const auto old = flash[request.address + i];
        // In strict mode even rewriting identical data is refused; otherwise a repeated packet
        // passes.
        if (options.strict && old != 0xFF)
            return refused;
        // Over 0xF0, 0x30 can be written because it only clears bits, but 0x0F cannot because it
        // would set four.
        if ((data[i] & old) != data[i])
            return notErased;
    }

    std::copy (data.begin(), data.end(), flash.begin() + request.address);
    return ok;
}

// Decodes address and length for the kinds that carry them. On false the request is left as it
// was. An erase must have its exact size; a code packet needs only its overhead here, and
// writeCodePacket checks the rest.
bool DeviceEmulator::readTarget (Request& request, const std::uint8_t* payload, int size)
{
    if (request.kind == Kind::erase && size == SysExRequests::eraseRequestLength)
    {
        request.address = readSevenBitGroups (payload + 4);
        request.length = readSevenBitGroups (payload + 9);
        return true;
    }
    if (request.kind == Kind::code && size >= SysExRequests::codePacketOverhead)
    {
        request.address = readSevenBitGroups (payload + 4);
        request.length = (std::uint32_t) (payload[9] | (payload[10] << 7));
        return true;
    }
    return false;
}

// Reverses the 8-to-7 packing: a header byte holds the top bits of up to seven bytes after it, bit
// 6 belonging to the first. Header 0x40 followed by 0x05 gives 0x85. The last group may be
// shorter, and `dst` needs room for the packed length less one byte per group.
int DeviceEmulator::unpack87 (std::uint8_t* dst, const std::uint8_t* src, int packedLength)
{
    int written = 0;
    for (int groupStart = 0; groupStart < packedLength; groupStart += 8)
    {
        const std::uint8_t header = src[groupStart];
        const int groupSize = std::min (7, packedLength - groupStart - 1);
        for (int j = 0; j < groupSize; ++j)
            dst[written++] = (std::uint8_t) (src[groupStart + 1 + j] | (((header >> (6 - j)) & 1) << 7));
    }
    return written;
}

// A rule with first 2 and count 3 covers occurrences 2, 3 and 4. If several match, the earliest in
// the script wins.
const FaultScript::Rule* DeviceEmulator::findRule (FaultScript::Action action, Kind kind, int occurrence) const
{
    for (const auto& rule : options.faults.rules)
        if (rule.action == action && rule.kind == kind
            && occurrence >= rule.first && occurrence < rule.first + rule.count)
            return &rule;
    return nullptr;
}

juce::MidiMessage DeviceEmulator::statusReply (int status) const
{
    const std::uint8_t payload[] = { 0x52, 0x00, (std::uint8_t) (options.identity & 0xFF), 0x00, (std::uint8_t) status };
    return juce::MidiMessage::createSysExMessage (payload, (int) sizeof (payload));
}

juce::MidiMessage DeviceEmulator::identityReply() const
{
    // Each byte of the identity is cut to seven bits, as MIDI requires, lowest first: 0x6E becomes
    // 6E 00 00 00.
    const auto id = options.identity;
    // Universal Identity Reply: manufacturer, family (LSB first), member (LSB first), version.
    const std::uint8_t payload[] = { 0x7E, 0x7F, 0x06, 0x02, 0x52,
                                     (std::uint8_t) (id & 0x7F), (std::uint8_t) ((id >> 8) & 0x7F),
                                     (std::uint8_t) ((id >> 16) & 0x7F), (std::uint8_t) ((id >> 24) & 0x7F),
                                     0x02, 0x00, 0x00, 0x00 };
    return juce::MidiMessage::createSysExMessage (payload, (int) sizeof (payload));
}

std::vector<DeviceEmulator::Request> DeviceEmulator::getLog() const
{
    std::lock_guard<std::mutex> guard (lock);
    return log;
}

// Returns a copy of the entries from index `first` on, so a caller can pass the number it has
// already seen. An index at or past the end gives an empty list, as after a reset.
std::vector<DeviceEmulator::Request> DeviceEmulator::getLog (size_t first) const
{
    std::lock_guard<std::mutex> guard (lock);
    if (first >= log.size())
        return {};
    return { log.begin() + (std::ptrdiff_t) first, log.end() };
}

std::vector<std::uint8_t> DeviceEmulator::getFlash() const
{
    std::lock_guard<std::mutex> guard (lock);
    // Turns all pages into real bytes first, since fresh and erased ones exist only as a state.
    hold (0, flashSize);
    return flash;
}

std::vector<std::uint8_t> DeviceEmulator::getFlash (std::uint32_t address, std::uint32_t length) const
{
    std::lock_guard<std::mutex> guard (lock);
    // Both ends are clamped to the flash: ten bytes asked for two before the end give two, and an
    // address past the end gives none.
    const auto first = std::min<std::size_t> (address, flash.size());
    const auto last = std::min<std::size_t> (first + length, flash.size());
    hold ((std::uint32_t) first, (std::uint32_t) (last - first));
    return std::vector<std::uint8_t> (flash.begin() + (std::ptrdiff_t) first, flash.begin() + (std::ptrdiff_t) last);
}
