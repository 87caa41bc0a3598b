#pragma once

#include "ostrevan/plugin_object.h"

#include <cstddef>
#include <cstdint>

// Real-time visuals: a plug-in object that draws one frame at a time into a
// 16-bit picture of its window while sound plays or records. The order of the
// virtual operations and of the records' fields is the binary interface that
// visual modules are compiled against.

namespace Ovp {

// Change bits of State, as passed to Visual::stateChanged.
enum StateFlags : int {
    WidthChanged = 0x1,
    HeightChanged = 0x2,
    ChannelsChanged = 0x4,
    ChannelViewChanged = 0x8,
    RateChanged = 0x10,
    PlayStateChanged = 0x20,
    RecordStateChanged = 0x40,
    FrameRateChanged = 0x80,
    InfoListChanged = 0x100,
    CueListChanged = 0x200,
    // Every field but the cue list: what a visual hears when it is attached.
    AttachedState = 0x1FF,
};

// What a visual knows about its window and the transport.
struct State {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 2;
    int32_t channelView = 3; // 1 left, 2 right, 3 both
    int32_t rate = 44100;
    int32_t playState = 0; // 0 stopped, 1 paused, 2 playing, 3 rewinding, 4 fast forwarding
    int32_t recordState = 0; // 0 not recording, 1 recording, 2 recording paused
    int32_t frameRate = 60;
    const void* infoList = nullptr; // the active sound's information list, or null
    const void* cueList = nullptr; // the active sound's cue list, or null
};

// RenderContext::transport.
enum Transport : int32_t {
    Stopped = 0,
    Paused = 1, // or a still picture already shown
    Running = 2, // playing or recording
    NewStill = 3, // a still picture shown for the first time
};

// One frame to draw.
struct RenderContext {
    // The host's painter over bits (a QPainter for hosts whose pages are
    // flagged Obase::PageOfHost), or null.
    void* dc = nullptr;
    // The OpenGL context current on this thread while render runs, or null
    // when OpenGL is not available.
    void* glContext = nullptr;
    // width x height pixels of 5-6-5 (red in the top 5 bits), rows bottom-up,
    // each row padded to a multiple of 4 bytes.
    uint16_t* bits = nullptr;
    int32_t transport = Stopped;
    // Seconds in the sound of the frame now heard; -1 without one; while a
    // timed recording waits, the seconds left before it starts.
    double time = -1;
    // 2048 stereo frames, left and right interleaved, ending at the frame now
    // heard; null when no device runs.
    const float* frames = nullptr;
    // 1024 decibel bins of the left channel at even indices and of the right
    // at odd ones (floored at -100 dB; bin k at k x rate / 2048 Hz); null
    // together with frames.
    const float* spectrum = nullptr;
    State state;
};

// Visual::mouse event codes.
enum MouseCode : int32_t {
    MouseEntered = 257,
    MouseLeft = 258, // only to visuals flagged WantsLeave
    MouseMoved = 259,
    MouseReleased = 260,
    MousePressed = 261,
};

struct MouseEvent {
    int32_t code = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t leftDown = 0;
};

// Visual::Flags bits.
enum VisualFlags : int {
    HasSettings = 0x1,
    InStatusWindow = 0x40,
    InLevelWindow = 0x80,
    InLeftWindow = 0x100,
    InRightWindow = 0x200,
    WantsLeave = 0x400,
    Spinning = 0x800,
};

class Visual : public Obase::PluginObject {
public:
    // Draws one frame into context.bits; true when the window must show the
    // picture anew.
    virtual bool render(RenderContext& context) { return false; }
    // The window's state changed in the fields named by flags.
    virtual void stateChanged(const State& windowState, int flags)
    {
        if (flags & WidthChanged)
            state.width = windowState.width;
        if (flags & HeightChanged)
            state.height = windowState.height;
        if (flags & ChannelsChanged)
            state.channels = windowState.channels;
        if (flags & ChannelViewChanged)
            state.channelView = windowState.channelView;
        if (flags & RateChanged)
            state.rate = windowState.rate;
        if (flags & PlayStateChanged)
            state.playState = windowState.playState;
        if (flags & RecordStateChanged)
            state.recordState = windowState.recordState;
        if (flags & FrameRateChanged)
            state.frameRate = windowState.frameRate;
        if (flags & InfoListChanged)
            state.infoList = windowState.infoList;
        if (flags & CueListChanged)
            state.cueList = windowState.cueList;
        changed = 1;
    }
    virtual int mouse(const MouseEvent& event) { return 0; }

    State state;
    uint8_t changed = 1;
};

struct VisualEntry {
    const char* name;
    int32_t flags; // VisualFlags: which windows take it, and its settings
};
static_assert(sizeof(VisualEntry) == 16 && offsetof(VisualEntry, flags) == 8);

// The table a visual module exports from "_GetVisualInterface". Its tail is
// the same as the file and effect tables' (create, then configure), so one
// loader reads all three; configure is null when the module has no settings.
struct Interface {
    float version;
    int32_t count;
    const VisualEntry* entries;
    Visual* (*create)(const char* name);
    int (*configure)(void* parentWindow);
};
static_assert(sizeof(Interface) == 32 && offsetof(Interface, count) == 4 && offsetof(Interface, entries) == 8
    && offsetof(Interface, create) == 16 && offsetof(Interface, configure) == 24);

} // namespace Ovp
