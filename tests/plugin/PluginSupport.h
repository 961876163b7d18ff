#pragma once
// A fresh user for one run of the plug-in: its own local data folder with the program linked where
// the plug-in looks for it, and the test host started in it.
#include "tests/support/SpawnedProcess.h"
#include "tests/support/TempFolder.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <string>
#include <vector>

struct HostRun
{
    test_support::ProcessEnd end;
    /** The value of the last "result <code>" line; 1 when there is none. */
    int result = 1;
    /** The value of a "<label> <text>" line ("keys", "planes", "result start"); empty when absent. */
    juce::String line(const juce::String& label) const;
};

class PluginUser
{
public:
    /** program: what "<local data>/Halvane Software/Tamsor" links to; empty for none. */
    explicit PluginUser(const std::string& program);

    juce::File data() const { return root.file("data"); }
    juce::File exchangeFile(const char* name) const { return data().getChildFile(name); }
    juce::File file(const juce::String& name) const { return root.file(name); }
    std::vector<std::string> environment(const std::vector<std::string>& more = {}) const;

    /** Runs the test host with these options and this module (on `display` when one is set). */
    HostRun runHost(const std::vector<std::string>& options, const std::vector<std::string>& environmentExtra = {},
                    int timeoutMs = 120000) const;

    test_support::TempFolder root;
    /** The X display its programs use (":N"); empty for the test's own. */
    std::string display;
};

/** An X server of the test's own, so that tests driving windows side by side never act on each
    other's windows. */
class PrivateDisplay
{
public:
    /** Starts Xvfb on a free display (from :300 up) and waits until it listens. */
    PrivateDisplay();
    /** Ends the server, which then removes its lock and socket. */
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    /** ":N", or empty when the server did not start. */
    const std::string& name() const { return mName; }

private:
    test_support::TempFolder mFolder;
    std::unique_ptr<test_support::SpawnedProcess> mServer;
    std::string mName;
};

/** A picture whose every pixel differs from its neighbours', with a few transparent ones. */
juce::Image makeInputPicture(int width, int height);
bool writePng(const juce::Image& image, const juce::File& file);
juce::Image readPng(const juce::File& file);
