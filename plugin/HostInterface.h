#pragma once
// Our own definitions of the image editor's filter interface: only the record fields, procedures,
// selectors and result codes the plug-in uses. Plain C layout, so a host in any language can fill
// them. Rectangles are the host's (top, left, bottom, right).
#include <cstdint>

extern "C"
{

    typedef int16_t HostError;
    typedef int32_t HostFixed16; ///< 16.16 fixed point
    typedef uint32_t HostKey;    ///< four characters, first in the high byte ('aeSA')
    typedef struct HostHandleRecord* HostHandle;

    enum HostResultCode : int16_t
    {
        hostNoError = 0,
        hostOutOfMemory = -108,
        hostNilHandle = -109,
        hostUserCancelled = -128,
    };

    enum HostFilterSelector : int16_t
    {
        filterSelectorAbout = 0,
        filterSelectorParameters = 1,
        filterSelectorPrepare = 2,
        filterSelectorStart = 3,
        filterSelectorContinue = 4,
        filterSelectorFinish = 5,
    };

    struct HostRect
    {
        int16_t top, left, bottom, right;
    };

    struct HostPoint
    {
        int16_t v, h;
    };

    /** Host memory handles. Usable when version is 1, numProcs above 7 and new, dispose, getSize and
        setSize are present. */
    struct HostHandleProcs
    {
        int16_t version;
        int16_t numProcs;
        HostHandle (*newProc)(int32_t size);
        void (*disposeProc)(HostHandle handle);
        int32_t (*getSizeProc)(HostHandle handle);
        HostError (*setSizeProc)(HostHandle handle, int32_t size);
        char* (*lockProc)(HostHandle handle, uint8_t moveHigh);
        void (*unlockProc)(HostHandle handle);
        void (*recoverSpaceProc)(int32_t size);
        void (*disposeRegularProc)(HostHandle handle);
    };

    typedef struct HostReadDescriptorRecord* HostReadToken;
    typedef struct HostWriteDescriptorRecord* HostWriteToken;

    /** Reading a recorded descriptor: key by key. The plug-in uses open, close, getKey and getText;
        the table holds the host's other readers after them (18 procedures in all). */
    struct HostReadDescriptorProcs
    {
        int16_t version;
        int16_t numProcs;
        HostReadToken (*openReadDescriptorProc)(HostHandle descriptor, HostKey* keyArray);
        HostError (*closeReadDescriptorProc)(HostReadToken token);
        uint8_t (*getKeyProc)(HostReadToken token, HostKey* key, uint32_t* type, int32_t* flags);
        HostError (*getTextProc)(HostReadToken token, HostHandle* text);
        void (*otherReadProcs[14])();
    };

    /** Writing a descriptor. The plug-in uses open, close and putText (16 procedures in all). */
    struct HostWriteDescriptorProcs
    {
        int16_t version;
        int16_t numProcs;
        HostWriteToken (*openWriteDescriptorProc)();
        HostError (*closeWriteDescriptorProc)(HostWriteToken token, HostHandle* newDescriptor);
        HostError (*putTextProc)(HostWriteToken token, HostKey key, HostHandle text);
        void (*otherWriteProcs[13])();
    };

    /** playInfo 1 asks for the plug-in's dialog; any other value replays without it. */
    struct HostDescriptorParameters
    {
        int16_t descriptorParametersVersion;
        int16_t playInfo;
        int16_t recordInfo;
        HostHandle descriptor;
        HostWriteDescriptorProcs* writeDescriptorProcs;
        HostReadDescriptorProcs* readDescriptorProcs;
    };

    /** The host's suite broker. */
    struct HostBasicSuite
    {
        int32_t (*acquireSuite)(const char* name, int32_t version, const void** suite);
        int32_t (*releaseSuite)(const char* name, int32_t version);
    };

    /** The first member is the host's main window, the owner of the plug-in's wait. */
    struct HostPlatformData
    {
        intptr_t hwnd;
    };

    typedef uint8_t (*HostAbortProc)();
    typedef void (*HostProgressProc)(int32_t done, int32_t total);
    typedef HostError (*HostAdvanceStateProc)();
    typedef HostError (*HostDisplayPixelsProc)(const void* source, const HostRect* sourceRect, int32_t destRow,
                                               int32_t destCol, void* platformContext);

    /** The parameter block of every selector but about. */
    struct HostFilterRecord
    {
        HostAbortProc abortProc;
        HostProgressProc progressProc;
        HostPoint imageSize;
        int16_t planes;
        HostRect filterRect;

        HostRect inRect;
        int16_t inLoPlane, inHiPlane;
        HostRect outRect;
        int16_t outLoPlane, outHiPlane;
        void* inData;
        int32_t inRowBytes;
        void* outData;
        int32_t outRowBytes;

        uint8_t haveMask;
        HostRect maskRect;
        void* maskData;
        int32_t maskRowBytes;

        int16_t imageMode; ///< 1 grey, 3 RGB, 10 16-bit grey, 11 48-bit RGB
        HostFixed16 inputRate, maskRate;
        int16_t inputPadding, outputPadding, maskPadding;

        HostAdvanceStateProc advanceState;
        HostDisplayPixelsProc displayPixels;
        HostPlatformData* platformData;
        HostHandleProcs* handleProcs;
        HostDescriptorParameters* descriptorParameters;
        HostBasicSuite* sSPBasic;
    };

    /** The parameter block of the about selector. */
    struct HostAboutRecord
    {
        void* platformData;
        HostBasicSuite* sSPBasic;
    };

    /** Messages of the wait procedure: the start, its 100 ms ticks and commands (control id 1 or 2
        in the first parameter: both cancel). */
    enum HostWaitMessage : uint32_t
    {
        waitMessageStart = 0x0110,
        waitMessageCommand = 0x0111,
        waitMessageTick = 0x0113,
    };

    /** What the host reads about the plug-in before it loads the entry point. */
    struct HostFilterCaseInfo
    {
        uint8_t inputHandling, outputHandling, flags1, flags2;
    };

    struct HostPluginDescription
    {
        HostKey vendor;   ///< '8BIM'
        HostKey kind;     ///< '8BFM', a filter
        const char* name; ///< with one leading length byte
        const char* category;
        int32_t version; ///< major in the high half, minor in the low half
        const char* entryPoint;
        uint8_t supportedModes[2];
        int16_t terminologyVersion;
        HostKey terminologyClass, terminologyEvent;
        int16_t terminologyResource;
        const char* scriptingKey; ///< a fixed GUID
        const char* enableExpression;
        int32_t maxImageWidth, maxImageHeight;
        HostKey filterLayerSupport;
        uint8_t filterLayerSupportFlags;
        HostFilterCaseInfo filterCases[7];
        // Scripting terminology.
        const char* suiteName;
        const char* suiteDescription;
        HostKey suiteId;
        const char* eventName;
        const char* eventDescription;
        HostKey eventClass, eventId;
        HostKey replyType;
        HostKey directParameterType;
        uint16_t directParameterFlags;
    };

    /** The exported entry points. */
    typedef void (*HostPluginMainProc)(int16_t selector, void* parameterBlock, intptr_t* data, int16_t* result);
    typedef intptr_t (*HostPluginWaitProc)(void* window, uint32_t message, uintptr_t first, intptr_t second);
    typedef void (*HostPluginCommandProc)(int controlId);

} // extern "C"

/** Four characters as a key: hostKey("aeSA"). */
constexpr HostKey hostKey(const char (&text)[5])
{
    return (HostKey(uint8_t(text[0])) << 24) | (HostKey(uint8_t(text[1])) << 16) | (HostKey(uint8_t(text[2])) << 8) |
           HostKey(uint8_t(text[3]));
}
