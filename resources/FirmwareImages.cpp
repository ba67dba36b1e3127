#include "FirmwareImages.h"

#include "MyMacUtility.h"

std::shared_ptr<const FirmwareImages> FirmwareImages::load (const ResourceFolder& resources, const Digests& digests)
{
    std::shared_ptr<FirmwareImages> images (new FirmwareImages());
    images->folder = resources.getFolder();
    images->digests = digests;
    images->fsResult       = MyMacUtility::loadBinaryData (resources, "FS",        digests.fs,       images->fsImage);
    images->mainResult     = MyMacUtility::loadBinaryData (resources, "Main",      digests.main,     images->mainImage);
    images->mainInfoResult = MyMacUtility::loadBinaryData (resources, "MAIN_INFO", digests.mainInfo, images->mainInfoImage);
    images->presetResult   = MyMacUtility::loadBinaryData (resources, "Preset",    digests.preset,   images->presetImage);
    return images;
}

const juce::MemoryBlock& FirmwareImages::image (const juce::String& resourceName) const
{
    if (resourceName == "FS")        return fsImage;
    if (resourceName == "Main")      return mainImage;
    if (resourceName == "MAIN_INFO") return mainInfoImage;
    if (resourceName == "Preset")    return presetImage;
    return bootImage;   // never loaded
}

int FirmwareImages::result (const juce::String& resourceName) const
{
    if (resourceName == "FS")        return fsResult;
    if (resourceName == "Main")      return mainResult;
    if (resourceName == "MAIN_INFO") return mainInfoResult;
    if (resourceName == "Preset")    return presetResult;
    return resourceMissing;
}
