/*
 * Keeps the user's choice of how to read a headerless file, and writes it to and reads it from a
 * settings key. The constructor lists each readable headerless type of every module along with its
 * formats. selectType and selectAttribute move the two indices. customObject and acceptCustom add
 * a layout made on the type's settings page as one more attribute. save and load write and rebuild
 * that state under a key. openFormat turns the current choice into a cloned format to open with.
 * The association functions use the same load path for each stored extension.
 */
#include "app/format_choice.h"

#include "config/settings_key.h"
#include "config/settings_stream.h"

#include <exception>

namespace {

// A type with no extensions still gets a label, with empty parentheses.
std::string joinedExtensions(const char* extensions)
{
    return extensions ? extensions : "";
}

} // namespace

FormatChoice::FormatChoice(const std::vector<AudioModule>& modules)
    : modules_(modules)
{
    for (size_t m = 0; m < modules.size(); ++m) {
        const AudioModule& module = modules[m];
        // A module without a table or without a create function cannot make objects, so it adds no
        // types.
        if (!module.table || !module.table->create)
            continue;
        for (int t = 0; t < module.table->typeCount; ++t) {
            const Oap::TypeEntry& entry = module.table->types[t];
            // Only types with both the read flag and the headerless flag are offered.
            if (!(entry.flags & Oap::CanRead) || !(entry.flags & Oap::Headerless))
                continue;
            // Each type is made once to ask for its formats. A type that cannot be made, or that
            // lists no formats, is skipped.
            Referencer<Oap::AudioFile> file(createAudioFile(module, entry.name));
            if (!file)
                continue;
            Referencer<Oap::FormatList> formats(file->Formats());
            if (!formats || formats->count == 0)
                continue;
            ChoiceType type;
            type.label = std::string(entry.name) + " (" + joinedExtensions(entry.extensions) + ")";
            // The first module gets no suffix. Later modules add their name, as in "Raw (snd, raw)
            // <name>".
            if (m > 0)
                type.label += " <" + module.name + ">";
            type.formats = formats;
            type.flags = entry.flags;
            type.module = &module;
            type.typeName = entry.name;
            int firstDefault = -1;
            int monoDefault = -1;
            for (int i = 0; i < formats->count; ++i) {
                Oap::Format* format = formats->Get(i);
                // Each format is stamped with its module's name, so load can match a stored module
                // against a type's first format.
                format->moduleName = module.name.c_str();
                const char* description = format->Description();
                type.texts.emplace_back(description ? description : "");
                // A mono default wins over the first default, and with no default the first format
                // is used. For example, defaults at 2 (stereo) and 5 (mono) give 5, a single
                // stereo default at 2 gives 2, and none gives 0.
                if (format->Flags() & Oap::DefaultFormat) {
                    if (firstDefault < 0)
                        firstDefault = i;
                    if (format->Channels() == 1)
                        monoDefault = i;
                }
            }
            type.defaultIndex = monoDefault >= 0 ? monoDefault : firstDefault >= 0 ? firstDefault : 0;
            types_.push_back(std::move(type));
        }
    }
    // With no types, type_ stays -1 and chosen returns null.
    if (!types_.empty())
        selectType(0);
}

std::vector<std::string> FormatChoice::attributeTexts() const
{
    if (type_ < 0)
        return {};
    // This is a copy, so appending "Custom" leaves the type's own texts as they are.
    std::vector<std::string> texts = types_[static_cast<size_t>(type_)].texts;
    if (customFormat_)
        texts.emplace_back("Custom");
    return texts;
}

bool FormatChoice::customSelected() const
{
    // The custom entry has the index one past the type's formats. attributeTexts lists it only
    // while a custom format exists.
    return customFormat_ && type_ >= 0
        && attribute_ == static_cast<int>(types_[static_cast<size_t>(type_)].texts.size());
}

bool FormatChoice::customEnabled() const
{
    // customDisabled_ is set when making the custom object failed or its stored settings did not
    // read. Only selectType clears it.
    return type_ >= 0 && (types_[static_cast<size_t>(type_)].flags & Oap::HasOptions) && !customDisabled_;
}

bool FormatChoice::rateEnabled() const
{
    Oap::Format* format = chosen();
    return format && (format->Flags() & Oap::AnyRate);
}

Oap::Format* FormatChoice::chosen() const
{
    if (type_ < 0)
        return nullptr;
    if (customSelected())
        return customFormat_.get();
    return types_[static_cast<size_t>(type_)].formats->Get(attribute_);
}

void FormatChoice::selectType(int type)
{
    // An out-of-range index, such as -1 from an empty combo box, leaves the choice unchanged.
    if (type < 0 || type >= static_cast<int>(types_.size()))
        return;
    type_ = type;
    attribute_ = types_[static_cast<size_t>(type)].defaultIndex;
    customDisabled_ = false;
    // Selecting a type, even the same one again, drops the custom object and layout, so
    // customObject will make a fresh one for this type.
    customObject_.reset();
    customFormat_.reset();
}

void FormatChoice::selectAttribute(int attribute)
{
    // The bound includes the "Custom" entry when one exists.
    if (attribute >= 0 && attribute < static_cast<int>(attributeTexts().size()))
        attribute_ = attribute;
}

Oap::AudioFile* FormatChoice::customObject()
{
    // The object is made at most once per type. A failed make disables custom, so customEnabled
    // turns false until a type is selected again.
    if (!customObject_ && customEnabled()) {
        const ChoiceType& type = types_[static_cast<size_t>(type_)];
        Oap::AudioFile* made = createAudioFile(*type.module, type.typeName.c_str());
        if (made)
            made->moduleName = type.module->name.c_str();
        customObject_ = Referencer<Oap::AudioFile>(made);
        customDisabled_ = !made;
    }
    return customObject_.get();
}

void FormatChoice::acceptCustom()
{
    if (!customObject_)
        return;
    // The object's current layout becomes the custom format. When the object gives none, no custom
    // entry appears and the attribute index is not moved.
    customFormat_ = Referencer<Oap::Format>(customObject_->CurrentFormat());
    if (!customFormat_)
        return;
    customFormat_->moduleName = types_[static_cast<size_t>(type_)].module->name.c_str();
    // The index one past the formats selects "Custom". For example, with 4 formats it is 4.
    attribute_ = static_cast<int>(types_[static_cast<size_t>(type_)].texts.size());
}

void FormatChoice::save(ConfigStore& store, std::string_view keyPath) const
{
    Oap::Format* format = chosen();
    // Without a chosen format nothing is written, so an earlier stored choice remains.
    if (!format)
        return;
    const ChoiceType& type = types_[static_cast<size_t>(type_)];
    SettingsKey key(store, keyPath);
    bool custom = customSelected();
    key.writeBool("Custom", custom);
    // The module's own name, the built-in one's too: an empty name would
    // match no module when the choice is read back.
    key.writeText("Module", type.module->name);
    key.writeText("Type", type.typeName);
    key.writeInteger("Rate", rate_);
    // Only one kind is stored at a time: the values of the other kind are deleted, so load never
    // sees both.
    if (custom) {
        key.deleteValue("Attributes");
        SettingsWriter settings;
        // A custom selection implies customObject_ exists, because customFormat_ is only set by
        // acceptCustom, which returns early without the object.
        customObject_->WriteConfig(settings);
        settings.save(store, keyPath, "FormatData");
    } else {
        key.deleteValue("FormatData");
        key.writeText("Attributes", type.texts[static_cast<size_t>(attribute_)]);
    }
}

bool FormatChoice::load(ConfigStore& store, std::string_view keyPath)
{
    SettingsKey key(store, keyPath);
    bool custom = key.readBool("Custom", false);
    std::string module = key.readText("Module", "");
    std::string typeName = key.readText("Type", "");
    // Without both a module and a type name there is nothing to match, as with a key that was
    // never written.
    if (module.empty() || typeName.empty())
        return false;
    int found = -1;
    for (size_t t = 0; t < types_.size() && found < 0; ++t) {
        // Types are matched by the module name stamped on their first format and by that format's
        // type name, not by the label. The first match wins. Every type has at least one format,
        // because the constructor skips empty lists.
        Oap::Format* first = types_[t].formats->Get(0);
        if (first && first->moduleName && module == first->moduleName && typeName == first->TypeName())
            found = static_cast<int>(t);
    }
    if (found < 0)
        return false;
    selectType(found);
    // A missing rate falls back to defaultRate.
    rate_ = key.readInteger("Rate", defaultRate);
    if (custom) {
        Oap::AudioFile* object = customObject();
        bool read = false;
        if (object) {
            // Reading the stored stream may throw. That counts as a failed read.
            try {
                SettingsReader settings(store, keyPath, "FormatData");
                read = object->ReadConfig(settings);
            } catch (const std::exception&) {
                read = false;
            }
        }
        // A custom layout that cannot be rebuilt disables custom and reports failure, although the
        // found type stays selected.
        if (!read) {
            customObject_.reset();
            customDisabled_ = true;
            return false;
        }
        acceptCustom();
        return true;
    }
    // An attribute text that is no longer among the formats keeps the default index set by
    // selectType.
    std::string attributes = key.readText("Attributes", "");
    const std::vector<std::string>& texts = types_[static_cast<size_t>(found)].texts;
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i] == attributes) {
            attribute_ = static_cast<int>(i);
            break;
        }
    return true;
}

Oap::Format* FormatChoice::openFormat() const
{
    Oap::Format* format = chosen();
    // The caller gets a clone, not the format this object keeps in its lists.
    Oap::Format* copy = format ? format->Clone() : nullptr;
    if (!copy)
        return nullptr;
    copy->moduleName = types_[static_cast<size_t>(type_)].module->name.c_str();
    // Only formats that take any rate get the chosen rate. Fixed-rate formats keep their own.
    if (copy->Flags() & Oap::AnyRate)
        copy->SetRate(rate_);
    return copy;
}

std::string associationKey(std::string_view extension)
{
    // For example, the extension "vox" gives "FormatAssociations\vox".
    return std::string(associationsKey) + "\\" + std::string(extension);
}

std::string filterExtension(std::string_view text)
{
    std::string kept;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // Control bytes below 32 and the listed characters are dropped. The cast makes bytes of
        // 128 and up compare as unsigned, so they are kept. For example, "*.Vo:x" gives "Vox".
        if (byte < 32 || std::string_view("<>\\/.:|\"*?").find(c) != std::string_view::npos)
            continue;
        kept += c;
    }
    return kept;
}

Oap::Format* associatedFormat(
    ConfigStore& store, const std::vector<AudioModule>& modules, std::string_view extension)
{
    std::string name = filterExtension(extension);
    // An extension that filters to nothing, such as "..", has no association.
    if (name.empty())
        return nullptr;
    // Only a key that exists is read: looking must not leave empty ones behind.
    SettingsKey associations(store, associationsKey);
    if (!associations.keyExists(name))
        return nullptr;
    // A fresh choice over the modules. Its load selects the stored type.
    FormatChoice choice(modules);
    if (!choice.load(store, associationKey(name)))
        return nullptr;
    return choice.openFormat();
}

std::vector<std::string> associatedExtensions(ConfigStore& store)
{
    SettingsKey associations(store, associationsKey);
    // The subkey names under the associations key, one per stored extension.
    return associations.keyNames();
}
