/*
 * Lays out the binary interface of the XAudio2 2.7 engine by hand, so that a call made through
 * these types lands on the right vtable slot and passes structures with the right bytes. The two
 * GUIDs select the engine object and its IXAudio2 interface; once initialised, it makes a
 * mastering voice for the output and source voices that feed it. Sound travels as an
 * XAUDIO2_BUFFER submitted to a source voice, and XAUDIO2_VOICE_STATE reports progress.
 * Compile-time checks guard the structure layouts for both pointer sizes, but not the method
 * order: moving, adding or removing a virtual method redirects the calls after it.
 */
#pragma once

// XAudio2 2.7 (DirectX SDK, June 2010) as reached through COM. mingw-w64's
// xaudio2.h describes 2.8+, whose methods and structures differ, so the 2.7
// layout is declared here. Only the engine and voice methods are called; the
// others are declared to keep the vtable slots in place (slot numbers below).
// Windows-only: included by platform/win32/audio.cpp alone.

#include <windows.h>
#include <mmreg.h>
#include <objbase.h>

#include <cstddef>

// {5A508685-A254-4FBA-9B82-9A24B00306AF}: the 2.7 engine (release build).
constexpr GUID CLSID_XAudio2_27 = {
    0x5a508685, 0xa254, 0x4fba, {0x9b, 0x82, 0x9a, 0x24, 0xb0, 0x03, 0x06, 0xaf}};
// {8BCF1F58-9FE7-4583-8AC6-E2ADC465C8BB}: IXAudio2 of 2.7.
constexpr GUID IID_IXAudio2_27 = {
    0x8bcf1f58, 0x9fe7, 0x4583, {0x8a, 0xc6, 0xe2, 0xad, 0xc4, 0x65, 0xc8, 0xbb}};

// Structures and methods below take pointers to these types before the definitions appear. The
// submix voice and the two callback types stay incomplete in this header, so their pointers can be
// passed along but no method can be called through them.
struct IXAudio2Voice;
struct IXAudio2SourceVoice;
struct IXAudio2SubmixVoice;
struct IXAudio2MasteringVoice;
struct IXAudio2EngineCallback;
struct IXAudio2VoiceCallback;

// Passed by pointer only in methods the game never calls.
struct XAUDIO2_DEVICE_DETAILS;
struct XAUDIO2_PERFORMANCE_DATA;
struct XAUDIO2_DEBUG_CONFIGURATION;

// The SDK header packs every XAudio2 structure to 1 byte.
#pragma pack(push, 1)

struct XAUDIO2_VOICE_DETAILS {
    UINT32 CreationFlags;
    UINT32 InputChannels;
    UINT32 InputSampleRate;
};

struct XAUDIO2_SEND_DESCRIPTOR {
    // Without packing, x86_64 would put 4 bytes of padding after Flags. Packed, the pointer sits
    // at offset 4 and an array element takes 12 bytes instead of 16.
    UINT32 Flags;
    IXAudio2Voice* pOutputVoice;
};

struct XAUDIO2_VOICE_SENDS {
    // Must equal the number of elements at pSends, which are read one after another at the packed
    // descriptor size.
    UINT32 SendCount;
    XAUDIO2_SEND_DESCRIPTOR* pSends;
};

struct XAUDIO2_EFFECT_DESCRIPTOR {
    IUnknown* pEffect;
    // BOOL is the 4-byte Windows type. A C++ bool here would move OutputChannels and break the
    // layout.
    BOOL InitialState;
    UINT32 OutputChannels;
};

struct XAUDIO2_EFFECT_CHAIN {
    UINT32 EffectCount;
    XAUDIO2_EFFECT_DESCRIPTOR* pEffectDescriptors;
};

struct XAUDIO2_FILTER_PARAMETERS {
    // A plain 32-bit field keeps the width fixed without declaring the enum.
    UINT32 Type;  // XAUDIO2_FILTER_TYPE
    float Frequency;
    float OneOverQ;
};

struct XAUDIO2_BUFFER {
    UINT32 Flags;
    // Counted in bytes, while the play and loop fields count samples per channel. One second of
    // 16-bit stereo at 44100 Hz is 44100 samples but 44100 * 4 = 176400 bytes.
    UINT32 AudioBytes;
    // Only the address is handed over, so the sample memory must stay valid and unchanged until
    // the voice has finished with the buffer or has been destroyed.
    const BYTE* pAudioData;
    UINT32 PlayBegin;
    // Zero plays from PlayBegin to the end of the data.
    UINT32 PlayLength;
    UINT32 LoopBegin;
    UINT32 LoopLength;
    // Zero plays the data once, without looping.
    UINT32 LoopCount;
    // Not interpreted by the engine; it comes back in pCurrentBufferContext while this buffer is
    // the current one, which lets a caller tell queued buffers apart.
    void* pContext;
};

struct XAUDIO2_BUFFER_WMA {
    const UINT32* pDecodedPacketCumulativeBytes;
    UINT32 PacketCount;
};

struct XAUDIO2_VOICE_STATE {
    void* pCurrentBufferContext;
    // Includes the buffer being played, so zero means the voice has run out of submitted data.
    UINT32 BuffersQueued;
    // An 8-byte field at offset 8 on i686 and 12 on x86_64. Packing is what keeps the second case
    // from being padded to 16.
    UINT64 SamplesPlayed;
};

#pragma pack(pop)

// Same layout on i686 (P = 4) and x86_64 (P = 8): no padding anywhere.
constexpr std::size_t XA_PTR = sizeof(void*);
// The expected sizes below are written as a fixed part plus pointers, so one set of checks serves
// both targets.
static_assert(XA_PTR == 4 || XA_PTR == 8, "i686 or x86_64");
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is packed");
static_assert(offsetof(WAVEFORMATEX, nSamplesPerSec) == 4 && offsetof(WAVEFORMATEX, nAvgBytesPerSec) == 8 &&
                  offsetof(WAVEFORMATEX, nBlockAlign) == 12 && offsetof(WAVEFORMATEX, wBitsPerSample) == 14 &&
                  offsetof(WAVEFORMATEX, cbSize) == 16,
              "WAVEFORMATEX fields");
// Seven 32-bit fields make 28 bytes, plus two pointers: 28 + 8 = 36 or 28 + 16 = 44. With default
// alignment the x86_64 size would be 48.
static_assert(sizeof(XAUDIO2_BUFFER) == 28 + 2 * XA_PTR, "XAUDIO2_BUFFER: 36 bytes on i686, 44 on x86_64");
static_assert(offsetof(XAUDIO2_BUFFER, AudioBytes) == 4 && offsetof(XAUDIO2_BUFFER, pAudioData) == 8 &&
                  offsetof(XAUDIO2_BUFFER, PlayBegin) == 8 + XA_PTR &&
                  offsetof(XAUDIO2_BUFFER, PlayLength) == 12 + XA_PTR &&
                  offsetof(XAUDIO2_BUFFER, LoopBegin) == 16 + XA_PTR &&
                  offsetof(XAUDIO2_BUFFER, LoopLength) == 20 + XA_PTR &&
                  offsetof(XAUDIO2_BUFFER, LoopCount) == 24 + XA_PTR &&
                  offsetof(XAUDIO2_BUFFER, pContext) == 28 + XA_PTR,
              "XAUDIO2_BUFFER fields");
static_assert(sizeof(XAUDIO2_SEND_DESCRIPTOR) == 4 + XA_PTR &&
                  offsetof(XAUDIO2_SEND_DESCRIPTOR, pOutputVoice) == 4,
              "XAUDIO2_SEND_DESCRIPTOR");
static_assert(sizeof(XAUDIO2_VOICE_SENDS) == 4 + XA_PTR && offsetof(XAUDIO2_VOICE_SENDS, pSends) == 4,
              "XAUDIO2_VOICE_SENDS");
static_assert(sizeof(XAUDIO2_EFFECT_DESCRIPTOR) == XA_PTR + 8 &&
                  offsetof(XAUDIO2_EFFECT_DESCRIPTOR, OutputChannels) == XA_PTR + 4,
              "XAUDIO2_EFFECT_DESCRIPTOR");
static_assert(sizeof(XAUDIO2_EFFECT_CHAIN) == 4 + XA_PTR &&
                  offsetof(XAUDIO2_EFFECT_CHAIN, pEffectDescriptors) == 4,
              "XAUDIO2_EFFECT_CHAIN");
static_assert(sizeof(XAUDIO2_BUFFER_WMA) == XA_PTR + 4, "XAUDIO2_BUFFER_WMA");
// One pointer, a 32-bit count and a 64-bit count: 16 bytes on i686 and 20 on x86_64, where default
// alignment would give 24.
static_assert(sizeof(XAUDIO2_VOICE_STATE) == XA_PTR + 12 &&
                  offsetof(XAUDIO2_VOICE_STATE, SamplesPlayed) == XA_PTR + 4,
              "XAUDIO2_VOICE_STATE");
static_assert(sizeof(XAUDIO2_VOICE_DETAILS) == 12 && sizeof(XAUDIO2_FILTER_PARAMETERS) == 12,
              "12-byte structures");

// IUnknown: slots 0-2.
struct IXAudio2 : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetDeviceCount(UINT32* pCount) = 0;  // 3
    virtual HRESULT STDMETHODCALLTYPE GetDeviceDetails(UINT32 Index,
                                                       XAUDIO2_DEVICE_DETAILS* pDeviceDetails) = 0;  // 4
    // An engine made through COM has to be initialised by this call before it can create voices.
    virtual HRESULT STDMETHODCALLTYPE Initialize(UINT32 Flags, UINT32 XAudio2Processor) = 0;         // 5
    virtual HRESULT STDMETHODCALLTYPE RegisterForCallbacks(IXAudio2EngineCallback* pCallback) = 0;   // 6
    virtual void STDMETHODCALLTYPE UnregisterForCallbacks(IXAudio2EngineCallback* pCallback) = 0;    // 7
    // A null send list routes the voice to the mastering voice. MaxFrequencyRatio sets the ceiling
    // for later SetFrequencyRatio calls, so it has to be chosen for the highest pitch needed.
    virtual HRESULT STDMETHODCALLTYPE CreateSourceVoice(IXAudio2SourceVoice** ppSourceVoice,         // 8
                                                        const WAVEFORMATEX* pSourceFormat, UINT32 Flags,
                                                        float MaxFrequencyRatio,
                                                        IXAudio2VoiceCallback* pCallback,
                                                        const XAUDIO2_VOICE_SENDS* pSendList,
                                                        const XAUDIO2_EFFECT_CHAIN* pEffectChain) = 0;
    // The result has an incomplete type here and does not convert to IXAudio2Voice*, so using
    // submix voices would first need a definition deriving from it.
    virtual HRESULT STDMETHODCALLTYPE CreateSubmixVoice(IXAudio2SubmixVoice** ppSubmixVoice,
                                                        UINT32 InputChannels,  // 9
                                                        UINT32 InputSampleRate, UINT32 Flags,
                                                        UINT32 ProcessingStage,
                                                        const XAUDIO2_VOICE_SENDS* pSendList,
                                                        const XAUDIO2_EFFECT_CHAIN* pEffectChain) = 0;
    // 2.7 takes a device index; 2.8 changed this to a device id string.
    virtual HRESULT STDMETHODCALLTYPE CreateMasteringVoice(IXAudio2MasteringVoice** ppMasteringVoice,  // 10
                                                           UINT32 InputChannels, UINT32 InputSampleRate,
                                                           UINT32 Flags, UINT32 DeviceIndex,
                                                           const XAUDIO2_EFFECT_CHAIN* pEffectChain) = 0;
    virtual HRESULT STDMETHODCALLTYPE StartEngine() = 0;                                         // 11
    virtual void STDMETHODCALLTYPE StopEngine() = 0;                                             // 12
    // Applies the changes that were made with the same non-zero OperationSet and held back until
    // now, so that they take effect together.
    virtual HRESULT STDMETHODCALLTYPE CommitChanges(UINT32 OperationSet) = 0;                    // 13
    virtual void STDMETHODCALLTYPE GetPerformanceData(XAUDIO2_PERFORMANCE_DATA* pPerfData) = 0;  // 14
    virtual void STDMETHODCALLTYPE
    SetDebugConfiguration(const XAUDIO2_DEBUG_CONFIGURATION* pDebugConfiguration,  // 15
                          void* pReserved) = 0;
};

// Not a COM object: no IUnknown, slots start at 0.
struct IXAudio2Voice {
    // The first virtual method must stay in slot 0. A virtual destructor added to this type would
    // take up vtable entries and shift the methods after it.
    virtual void STDMETHODCALLTYPE GetVoiceDetails(XAUDIO2_VOICE_DETAILS* pVoiceDetails) = 0;           // 0
    virtual HRESULT STDMETHODCALLTYPE SetOutputVoices(const XAUDIO2_VOICE_SENDS* pSendList) = 0;        // 1
    virtual HRESULT STDMETHODCALLTYPE SetEffectChain(const XAUDIO2_EFFECT_CHAIN* pEffectChain) = 0;     // 2
    virtual HRESULT STDMETHODCALLTYPE EnableEffect(UINT32 EffectIndex, UINT32 OperationSet) = 0;        // 3
    virtual HRESULT STDMETHODCALLTYPE DisableEffect(UINT32 EffectIndex, UINT32 OperationSet) = 0;       // 4
    virtual void STDMETHODCALLTYPE GetEffectState(UINT32 EffectIndex, BOOL* pEnabled) = 0;              // 5
    virtual HRESULT STDMETHODCALLTYPE SetEffectParameters(UINT32 EffectIndex, const void* pParameters,  // 6
                                                          UINT32 ParametersByteSize, UINT32 OperationSet) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetEffectParameters(UINT32 EffectIndex, void* pParameters,  // 7
                                                          UINT32 ParametersByteSize) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFilterParameters(const XAUDIO2_FILTER_PARAMETERS* pParameters,  // 8
                                                          UINT32 OperationSet) = 0;
    virtual void STDMETHODCALLTYPE GetFilterParameters(XAUDIO2_FILTER_PARAMETERS* pParameters) = 0;  // 9
    virtual HRESULT STDMETHODCALLTYPE SetOutputFilterParameters(IXAudio2Voice* pDestinationVoice,    // 10
                                                                const XAUDIO2_FILTER_PARAMETERS* pParameters,
                                                                UINT32 OperationSet) = 0;
    virtual void STDMETHODCALLTYPE GetOutputFilterParameters(IXAudio2Voice* pDestinationVoice,  // 11
                                                             XAUDIO2_FILTER_PARAMETERS* pParameters) = 0;
    // Volume is a linear amplitude factor: 1.0 leaves the signal as it is and 0.5 halves it. An
    // OperationSet of 0 applies the change without waiting for CommitChanges.
    virtual HRESULT STDMETHODCALLTYPE SetVolume(float Volume, UINT32 OperationSet) = 0;          // 12
    virtual void STDMETHODCALLTYPE GetVolume(float* pVolume) = 0;                                // 13
    virtual HRESULT STDMETHODCALLTYPE SetChannelVolumes(UINT32 Channels, const float* pVolumes,  // 14
                                                        UINT32 OperationSet) = 0;
    virtual void STDMETHODCALLTYPE GetChannelVolumes(UINT32 Channels, float* pVolumes) = 0;  // 15
    // The matrix holds SourceChannels * DestinationChannels levels, with source S to destination D
    // at index S + SourceChannels * D. For stereo to stereo, left into right is index 0 + 2 * 1 =
    // 2.
    virtual HRESULT STDMETHODCALLTYPE SetOutputMatrix(IXAudio2Voice* pDestinationVoice,
                                                      UINT32 SourceChannels,  // 16
                                                      UINT32 DestinationChannels, const float* pLevelMatrix,
                                                      UINT32 OperationSet) = 0;
    virtual void STDMETHODCALLTYPE GetOutputMatrix(IXAudio2Voice* pDestinationVoice,
                                                   UINT32 SourceChannels,  // 17
                                                   UINT32 DestinationChannels, float* pLevelMatrix) = 0;
    // Ends the voice's life in place of Release or delete, and the pointer is dead afterwards. A
    // voice that others still send to cannot be destroyed, so source voices go before their
    // mastering voice.
    virtual void STDMETHODCALLTYPE DestroyVoice() = 0;  // 18
};

struct IXAudio2SourceVoice : public IXAudio2Voice {
    // Continues the base vtable after DestroyVoice in slot 18, so a method added to the base would
    // move this whole block.
    virtual HRESULT STDMETHODCALLTYPE Start(UINT32 Flags, UINT32 OperationSet) = 0;      // 19
    virtual HRESULT STDMETHODCALLTYPE Stop(UINT32 Flags, UINT32 OperationSet) = 0;       // 20
    // Queues the buffer behind those already submitted. The structure itself can be reused after
    // the call, unlike the sample memory it points to; pBufferWMA is null for PCM data.
    virtual HRESULT STDMETHODCALLTYPE SubmitSourceBuffer(const XAUDIO2_BUFFER* pBuffer,  // 21
                                                         const XAUDIO2_BUFFER_WMA* pBufferWMA) = 0;
    // On a running voice the buffer being played stays queued; a stopped voice drops that one too.
    // Stop therefore comes first when the sample memory is about to be freed.
    virtual HRESULT STDMETHODCALLTYPE FlushSourceBuffers() = 0;           // 22
    virtual HRESULT STDMETHODCALLTYPE Discontinuity() = 0;                // 23
    virtual HRESULT STDMETHODCALLTYPE ExitLoop(UINT32 OperationSet) = 0;  // 24
    // 2.7: the state only; 2.8 added a flags argument.
    virtual void STDMETHODCALLTYPE GetState(XAUDIO2_VOICE_STATE* pVoiceState) = 0;              // 25
    // Changes speed and pitch together: 2.0 plays twice as fast and an octave higher.
    virtual HRESULT STDMETHODCALLTYPE SetFrequencyRatio(float Ratio, UINT32 OperationSet) = 0;  // 26
    virtual void STDMETHODCALLTYPE GetFrequencyRatio(float* pRatio) = 0;                        // 27
    virtual HRESULT STDMETHODCALLTYPE SetSourceSampleRate(UINT32 NewSourceSampleRate) = 0;      // 28
};

// 2.7 adds nothing to the voice (2.8 added GetChannelMask).
struct IXAudio2MasteringVoice : public IXAudio2Voice {};
