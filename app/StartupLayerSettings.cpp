/*
 * Turns a layer stack into its settings text and back; a stack without XML becomes empty text,
 * unparsable text an empty stack.
 */
#include "app/StartupLayerSettings.h"

#include "foundation/SxXmlReader.h"

juce::String startupLayerSettingsText(const SxPropertySet& stack)
{
    if (auto xml = stack.createXml())
        return xml->toString();
    return {};
}

SxPropertySet readStartupLayerSettings(const juce::String& text)
{
    SxPropertySet stack;
    if (text.isEmpty())
        return stack;
    if (auto xml = parseXmlText(text))
        stack.restoreFromXml(*xml);
    return stack;
}
