#pragma once
// State the plug-in keeps between the host's calls while it stays loaded, shared by the selectors
// and the wait for the application.
#include "plugin/HostInterface.h"

#include <sys/types.h>

#include <string>
#include <vector>

/** The per-run block in the host's handle; survives between calls and runs. */
struct PluginGlobals
{
    int16_t* result;          ///< the host's result code of the current call
    HostFilterRecord* record; ///< the host's filter record of the current call
    char* actionText;         ///< the recorded action read at start (owned), or null
    int32_t actionTextLength; ///< without the NUL
    bool resultDelivered;     ///< set once the continue step found a result
};

void InitPluginGlobals(void* globals);

struct ExchangePaths
{
    std::string application, imageFile, startFlagFile, resultMarkerFile, actionDataFile;
};

struct PluginModuleState
{
    int16_t* result = nullptr; ///< the host's result location, written by the wait
    HostFilterRecord* record = nullptr;
    HostBasicSuite* basicSuite = nullptr;
    PluginGlobals* globals = nullptr;
    /** The action block of the last result read at continue; recorded and freed at finish. */
    std::vector<char> keptActionBlock;
    ExchangePaths paths;
};

PluginModuleState& pluginState();

/** Writes code as the host's result, when there is a result location. */
void setHostResult(int16_t code);

/** One line on standard error, the plug-in's only way to say why a run failed. */
void reportPluginFailure(const std::string& message);

/** Starts the application and waits on the host's thread until its process ends or the user
    cancels. The host's result is then 0 (ended by itself) or -128 (not started or cancelled).
    True when the wait ended with control id 1. */
bool RunWaitDialog();

/** The launched application's process id while the plug-in keeps it (0 when none). */
pid_t launchedApplicationProcess();

/** Ends a still-running launched application with SIGTERM and reaps it. */
void endLaunchedApplication();
