#pragma once

#include "audiofile/audio_module.h"
#include "base/referencer.h"
#include "ostrevan/audio_file.h"

#include <string>
#include <string_view>
#include <vector>

class ConfigStore;

// A file type offered when the user says by hand how to read a file the
// probes cannot tell: a readable type with no header of its own.
struct ChoiceType {
    std::string label; // "Raw (snd, raw)", with " <module>" for plug-in modules
    std::vector<std::string> texts; // the formats' descriptions
    Referencer<Oap::FormatList> formats;
    int defaultIndex = 0;
    int flags = 0;
    const AudioModule* module = nullptr;
    std::string typeName;
};

// The choice of a type, a format and a rate, with an optional custom layout
// made on the type's own settings page; stored under a settings key as
// "Custom", "Module", "Type", "Rate" and "FormatData" or "Attributes".
class FormatChoice {
public:
    static constexpr int defaultRate = 44100;

    explicit FormatChoice(const std::vector<AudioModule>& modules);

    const std::vector<ChoiceType>& types() const { return types_; }
    int type() const { return type_; }
    int attribute() const { return attribute_; }
    int rate() const { return rate_; }
    // The attribute texts: the type's formats, then "Custom" once a custom
    // layout was made.
    std::vector<std::string> attributeTexts() const;
    bool customSelected() const;
    // The type has a settings page and making one did not fail.
    bool customEnabled() const;
    // The rate box applies: the chosen format takes any rate.
    bool rateEnabled() const;
    // The chosen format (this object keeps it), or null.
    Oap::Format* chosen() const;

    // Selects a type and its default format and drops any custom layout.
    void selectType(int type);
    void selectAttribute(int attribute);
    void setRate(int rate) { rate_ = rate; }

    // The object whose settings page makes a custom layout: made once per
    // type; null (and custom disabled) when the type cannot make one.
    Oap::AudioFile* customObject();
    // After the page was accepted: its layout becomes the custom format,
    // selected as the last attribute.
    void acceptCustom();

    // Stores the choice under productKey\keyPath.
    void save(ConfigStore& store, std::string_view keyPath) const;
    // Restores a stored choice; false when none restores (nothing stored,
    // a module or type no longer there, custom settings that do not read).
    bool load(ConfigStore& store, std::string_view keyPath);

    // A new format to open a file with: the chosen one with its module's
    // name and, when it takes any rate, the chosen rate. Null when none.
    Oap::Format* openFormat() const;

private:
    const std::vector<AudioModule>& modules_;
    std::vector<ChoiceType> types_;
    int type_ = -1;
    int attribute_ = -1;
    int rate_ = defaultRate;
    bool customDisabled_ = false;
    Referencer<Oap::AudioFile> customObject_;
    Referencer<Oap::Format> customFormat_;
};

// Where choices are stored: the last one made in the dialog, and the
// association of an extension.
constexpr std::string_view lastChoiceKey = "File Format";
constexpr std::string_view associationsKey = "FormatAssociations";
std::string associationKey(std::string_view extension);

// An extension as the associations store it: without the characters
// < > \ / . : | " * ? and control characters.
std::string filterExtension(std::string_view text);

// The stored association of an extension (without its dot) turned into a
// format to open with, or null. Looks keys up without creating them.
Oap::Format* associatedFormat(
    ConfigStore& store, const std::vector<AudioModule>& modules, std::string_view extension);

// The associations stored, one per extension, in stored order.
std::vector<std::string> associatedExtensions(ConfigStore& store);
