#pragma once
// The application names the foundation asks for, registered for the length of one test.
#include "foundation/SxAppDelegate.h"

class TestAppDelegate : public SxAppDelegate
{
public:
    explicit TestAppDelegate(juce::String name = "TamsorTest") : appName(std::move(name))
    {
        SxAppDelegate::setInstance(this);
    }
    ~TestAppDelegate() override { SxAppDelegate::setInstance(nullptr); }

    juce::String getAppName() const override { return appName; }

private:
    juce::String appName;
};
