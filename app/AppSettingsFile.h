#pragma once
// The application's settings file "<appdata>/<name>/<name>.plist": the framework's XML properties
// file. The program's own XML reader reads the file before the framework does, and the framework's
// parser, which trusts its input (and hangs on some), only ever sees the values rebuilt by the
// framework's own writer; a damaged or hostile file gives the defaults.
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** The storage options of the settings file of the application called appName: XML, not common
    to all users, saved 3 s after a change, in the roaming application-data folder. */
juce::PropertiesFile::Options appSettingsOptions(const juce::String& appName);

/** Why the settings file cannot be read: the checked XML reader's reasons ("the file is larger than
    256 MB", "elements are nested deeper than 1000 levels", ...), "the file is not UTF-8" (the
    framework reads it as such), a root element other than the framework's, or an element holding
    text followed by an element (the framework's reader crashes on it). Empty when the file is
    readable or missing. */
juce::String checkSettingsFile(const juce::File& file);

/** The settings of these options, opened as the application opens them. A file that
    checkSettingsFile refuses is removed first, with its reason on standard error: it would read
    as the defaults, and the next save would replace it all the same. Another is rewritten first,
    unless it is in that form already, as the framework would save the values the checked reader
    finds in it; a value holding "<" that is not XML the checked reader takes is dropped (the
    framework parses every such value when it saves). When that rewrite fails (a full disk), the file
    is kept as it was, where any other start finds it, said once on standard error, and the
    settings start from those rebuilt values in a store that reads and saves no file this session.
    A file an earlier version left hidden beside it (".<name>.unchecked") is put back when there is
    no settings file, or its values are used that way when it cannot be; beside a settings file it
    is renamed "<name> (earlier).<suffix>". */
std::unique_ptr<juce::ApplicationProperties> openAppSettings(const juce::PropertiesFile::Options& options);

/** Any other framework properties file of the application (the colour history), opened after the
    same check as the settings file. */
std::unique_ptr<juce::PropertiesFile> openCheckedPropertiesFile(const juce::PropertiesFile::Options& options);
