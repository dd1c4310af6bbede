#include "ai/AiConnection.h"

#include "engine/PatchState.h"
#include "library/LibraryFiles.h"

namespace talvor
{

namespace
{
const juce::Identifier connectionTag ("AIConnection");
const juce::Identifier kindKey ("kind");
const juce::Identifier endpointKey ("endpoint");
const juce::Identifier modelKey ("model");
const juce::Identifier structuredKey ("structured");

/** The file is a few hundred bytes; anything far larger was not written by us. */
constexpr juce::int64 maxSettingsBytes = 256 * 1024;
} // namespace

juce::File connectionSettingsFile (const juce::File& promptFolder)
{
    return promptFolder.getChildFile ("Connection.xml");
}

AiConnection readConnectionSettings (const juce::File& promptFolder)
{
    AiConnection connection;
    const auto file = connectionSettingsFile (promptFolder);
    // One bounded read: a FIFO, a device or a link to an endless /proc file is refused
    // without blocking and the panel opens with the defaults.
    const auto xml = readXmlFile (file, maxSettingsBytes);
    if (xml == nullptr)
        return connection;

    const auto kind = parseSaturatedInt (xml->getStringAttribute (kindKey, "0"));
    connection.kind = static_cast<int> (juce::jlimit<juce::int64> (-1, 99, kind));
    if (connection.kind == AiConnectionKind::codex)
        connection.kind = AiConnectionKind::otherApp;

    connection.endpoint = xml->getStringAttribute (endpointKey);
    connection.model = xml->getStringAttribute (modelKey);
    connection.structured = xml->getBoolAttribute (structuredKey, true);
    return connection;
}

bool writeConnectionSettings (const juce::File& promptFolder, const AiConnection& connection)
{
    // The key stays out of the file: it lives in the key store or in the panel's field.
    juce::XmlElement element (connectionTag);
    element.setAttribute (kindKey, connection.kind);
    element.setAttribute (endpointKey, connection.endpoint);
    element.setAttribute (modelKey, connection.model);
    element.setAttribute (structuredKey, connection.structured ? 1 : 0);
    return writeXmlFile (connectionSettingsFile (promptFolder), element);
}

} // namespace talvor
