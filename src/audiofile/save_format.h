#pragma once

#include "audiofile/host_save.h"
#include "base/referencer.h"
#include "ostrevan/audio_file.h"

#include <string>

// A format of the module's type for a sound: the sound's own when it is of
// that type (of that module) and channel count, else the type's default for
// the channel count. Null when the type cannot take the sound.
Referencer<Oap::Format> formatFor(
    const AudioModule& module, const std::string& typeName, int channels, int rate, Oap::Format* current);
// The same for a type of the list's built-in module.
Referencer<Oap::Format> formatFor(
    const std::vector<AudioModule>& modules, const std::string& typeName, int channels, int rate, Oap::Format* current);
// The same with the default file-type choices, for a sound made without an
// engine (tests); the programs pass their engine's list.
Referencer<Oap::Format> formatFor(const std::string& typeName, int channels, int rate, Oap::Format* current);

// The first type of the list called typeName, in module order, or -1.
int typeNamed(SaveFormatList& list, const std::string& typeName);
// The type's first extension, without its dot, as its label shows it.
std::string typeExtension(const TypeTable& table);
// The first of a type's comma-separated extensions, spaces around it
// trimmed: the one its saved files get. Empty when it lists none.
std::string firstExtension(const Oap::TypeEntry& type);
// Whether the type lists extension (without its dot) among its
// comma-separated extensions, letters of either case alike.
bool typeClaimsExtension(const TypeTable& table, const std::string& extension);
// The type a name typed in the save dialog saves as: the chosen type when it
// claims the name's extension, else the first type of the list that does;
// -1 when the name has no extension or no type claims it.
int typeClaimingName(SaveFormatList& list, const std::string& name, int chosen);
// The name a file of the type is saved under: the name itself when the type
// claims its extension, else the name with the type's first extension
// added, so that one type's data never goes under another's extension.
std::string saveNameFor(const std::string& name, const TypeTable& table);
// The entry the save dialog proposes when the type changes: the sound's own
// format's text when the type lists it (a 24-bit sound stays 24-bit), else
// proposedEntry's choice.
int proposedEntryKeeping(const TypeTable& table, int channels, Oap::Format* current);
// The format box entry whose text is text, or -1.
int entryNamed(const TypeTable& table, const std::string& text);
// The entry the save dialog proposes for a sound of `channels` channels:
// the sound's own format when it is of this type and has that many
// channels, else the type's default for the channel count. -1 when the
// type offers nothing.
int proposedEntry(const TypeTable& table, int channels, Oap::Format* current);

// The format a new sound is saved in with the default type and attributes:
// the entry of that text, or the type's default when no entry has it, with
// the sound's channel count where the format can take it. Null when the
// type is not in the list or its entry yields no format.
Referencer<Oap::Format> defaultSaveFormat(
    SaveFormatList& list, const std::string& typeName, const std::string& attributes, int channels);
