#pragma once

#include "ostrevan/module.h"
#include "ostrevan/plugin_object.h"

#include <cstddef>
#include <cstdint>

// The audio file interface: the host's own file types and file-type plug-in
// modules implement it. Samples cross it as interleaved 32-bit floats,
// positions and lengths count frames, and every operation reports a code of
// the shared error table (0 is success); Read returns frames or a negated code.

namespace Oap {

// Type flags (AudioFile::Flags and TypeEntry::flags).
enum TypeFlags : int {
    HasOptions = 0x1,
    CanRead = 0x40,
    CanWrite = 0x80,
    StoresInfo = 0x100,
    StoresCues = 0x200,
    Headerless = 0x400,
};

// Format flags (Format::Flags).
enum FormatFlags : int {
    DefaultFormat = 0x1,
    AnyRate = 0x4,
    DecodeWhole = 0x8,
    Beyond4GB = 0x10,
    InexactLength = 0x20,
};

// Asker buttons and answers.
enum AskerButtons : int {
    AnswerNo = 1,
    AnswerYes = 2,
    AnswerOk = 4,
    AnswerCancel = 8,
    AnswerAbort = 16,
};

class Format {
public:
    virtual ~Format() = default;
    virtual void Release() { delete this; }
    virtual int SetChannels(int channels) = 0;
    virtual int SetRate(int rate) = 0;
    virtual int Reserved(int value) = 0;
    virtual int Flags() = 0;
    virtual int Channels() = 0;
    virtual int Rate() = 0;
    virtual int BitRate() = 0;
    virtual bool Matches(Format* other) = 0;
    virtual Format* Clone() = 0;
    virtual const char* TypeName() = 0;
    virtual const char* Description() = 0;
    virtual const char* Extension() = 0;

    const char* moduleName = nullptr;
};

// Base of the lists; each kind declares its own Get as the third operation.
class List {
public:
    virtual ~List() = default;
    virtual void Release() { delete this; }

    int count = 0;
};

class FormatList : public List {
public:
    virtual Format* Get(int index) = 0;
};

struct CuePoint {
    double position = 0; // seconds from the start of the sound
    const char* name = nullptr;
    const char* text = nullptr;
};
static_assert(sizeof(CuePoint) == 24 && offsetof(CuePoint, name) == 8 && offsetof(CuePoint, text) == 16);

class CueList : public List {
public:
    virtual CuePoint* Get(int index) = 0;
    virtual bool Add(const CuePoint* cue) = 0;
    virtual bool SetPosition(int index, double position) = 0;
    virtual bool Set(int index, const CuePoint* cue) = 0;
    virtual bool Remove(int index) = 0;
};

constexpr int infoItemCount = 11;

class InfoList : public List {
public:
    virtual const char* Get(int index) = 0;
    virtual bool Set(int index, const char* text) = 0;
};

class Asker {
public:
    virtual ~Asker() = default;
    // Without a user to ask, the default answer stands.
    virtual int Ask(const char* message, int buttons, int defaultAnswer) { return defaultAnswer; }
    virtual void Release() { delete this; }
};

class AudioFile : public Obase::PluginObject {
public:
    virtual int Open(const char* path, Format* format) = 0;
    virtual int Read(float* buffer, int frames) = 0;
    virtual int Seek(int64_t frame) = 0;
    virtual int Close() = 0;
    virtual int Reserved() = 0;
    virtual int Create(const char* path, Format* format) = 0;
    virtual int Write(const float* buffer, int frames) = 0;
    virtual int Finish() = 0;
    virtual int64_t Length() = 0;
    virtual FormatList* Formats() = 0;
    virtual Format* CurrentFormat() = 0;
    virtual CueList* GetCues() = 0;
    virtual InfoList* GetInfo() = 0;
    virtual Asker* GetAsker() = 0;
    virtual void Attach(CueList* cues, InfoList* info, Asker* asker) = 0;
};

struct TypeEntry {
    const char* name;
    int flags;
    const char* extensions; // comma-separated, without dots, the default first
};

static_assert(sizeof(TypeEntry) == 24 && offsetof(TypeEntry, flags) == 8 && offsetof(TypeEntry, extensions) == 16);

// The table a file-type module exports. create, given a type name, makes an
// unopened object of that type; given a path (it begins with "/" or "."),
// it probes the file and makes the object of the type that reads it, or
// answers null when the module does not claim the file.
struct Interface {
    float version;
    int typeCount;
    const TypeEntry* types;
    AudioFile* (*create)(const char* nameOrPath);
    Obase::ConfigureFunction configure;
};
static_assert(sizeof(Interface) == 32 && offsetof(Interface, typeCount) == 4 && offsetof(Interface, types) == 8
              && offsetof(Interface, create) == 16 && offsetof(Interface, configure) == 24);

} // namespace Oap
