// The "File Format" dialog, the associations page and the raw options page,
// on Qt's offscreen platform, and a main window opening a file they decide.
#include "app/format_choice_dialogs.h"
#include "app/save_dialogs.h"
#include "app/save_types.h"
#include "audiofile/audio_register.h"
#include "audiofile/host_save.h"
#include "audiofile/raw_file.h"
#include "audiofile/save_format.h"
#include "config/settings_key.h"
#include "support/temporary_folder.h"

#include "ui_file_formats.h"

#include "window_test_support.h"
#include "support/test_editor.h"
#include "support/test_engine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// SetUp makes sure the test application exists before any widget is built.
class FormatDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
    }

    // Finds the Raw entry by its label; the result is -1 when no entry has that label.
    static int rawType(RawFormatFrame& frame)
    {
        for (int t = 0; t < frame.type->count(); ++t)
            if (frame.type->itemText(t) == QStringLiteral("Raw (snd, raw)"))
                return t;
        return -1;
    }

    TemporaryFolder files;
    TestDocuments documents;
};

TEST_F(FormatDialogsTest, FileFormatDialogReturnsAndKeepsTheChoice)
{
    struct Case {
        const char* attributes;
        const char* rate;
        int channels;
    };
    // channels is what the attributes text implies: 2 for stereo and 1 for mono.
    const Case cases[] = { { "µ-Law, stereo", "8000", 2 }, { "PCM signed 24 bit, big endian, mono", "96000", 1 } };
    for (const Case& c : cases) {
        // The callback drives the next dialog before it returns; chooseFileFormat below opens that
        // dialog.
        acceptNextDialog([&](QDialog& dialog) {
            auto* form = qobject_cast<FileFormatDialog*>(&dialog);
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->windowTitle(), QStringLiteral("Формат файлов"));
            // The label shows only the file name of the path that was passed in.
            EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("FileName"))->text(), QStringLiteral("sound.dat"));
            form->frame->type->setCurrentIndex(rawType(*form->frame));
            form->frame->attributes->setCurrentText(QString::fromUtf8(c.attributes));
            // A built-in attribute leaves the rate to the user, unlike the custom layout later.
            EXPECT_TRUE(form->frame->rate->isEnabled());
            form->frame->rate->setCurrentText(QString::fromLatin1(c.rate));
        });
        Referencer<Oap::Format> format(chooseFileFormat(documents, QStringLiteral("/any/sound.dat"), nullptr));
        ASSERT_TRUE(format) << c.attributes;
        EXPECT_STREQ(format->TypeName(), "Raw");
        EXPECT_STREQ(format->moduleName, builtinModuleName);
        EXPECT_EQ(format->Channels(), c.channels);
        // The case keeps the rate as text, so atoi turns it into a number for the comparison.
        EXPECT_EQ(format->Rate(), atoi(c.rate));

        // The next time the dialog starts from this choice.
        FileFormatDialog again(documents, QStringLiteral("/any/other.dat"));
        // loadChoice reads what the accepted dialog stored under lastChoiceKey, so a dialog for
        // another file starts from it.
        ASSERT_TRUE(again.frame->loadChoice(lastChoiceKey));
        EXPECT_EQ(again.frame->attributes->currentText(), QString::fromUtf8(c.attributes));
        EXPECT_EQ(again.frame->rate->currentText(), QString::fromLatin1(c.rate));
    }
    // Returning false rejects the dialog, so chooseFileFormat gives null.
    answerNextDialog([](QDialog&) { return false; });
    EXPECT_EQ(chooseFileFormat(documents, QStringLiteral("/any/sound.dat"), nullptr), nullptr);
}

TEST_F(FormatDialogsTest, HelpButtonsAskForTheirTopics)
{
    std::vector<std::string> asked;
    FileFormatDialog fileFormat(documents, QStringLiteral("/any/sound.dat"));
    fileFormat.help = [&](const char* key) { asked.emplace_back(key); };
    QTest::mouseClick(fileFormat.buttons->button(QDialogButtonBox::Help), Qt::LeftButton);
    AssociateFormatDialog associate(documents);
    associate.help = [&](const char* key) { asked.emplace_back(key); };
    QTest::mouseClick(associate.buttons->button(QDialogButtonBox::Help), Qt::LeftButton);
    // QTRY_COMPARE retries until the two topics arrive or it times out, so a callback delivered
    // through the event loop is still counted.
    QTRY_COMPARE(asked.size(), size_t { 2 });
    // The topics arrive in click order: the file format dialog first, then the association dialog.
    EXPECT_EQ(asked, (std::vector<std::string> { "file_format", "filetypes_edit" }));
}

// The options page as the user fills it: encodings show and hide their
// fields, and the custom layout made there is the one chosen.
TEST_F(FormatDialogsTest, CustomLayoutFromTheOptionsPage)
{
    RawFormatFrame frame(documents);
    frame.type->setCurrentIndex(rawType(frame));
    // The custom button is checked only after Raw is selected.
    ASSERT_TRUE(frame.custom->isEnabled());
    struct Shown {
        int encoding;
        bool bits, isUnsigned, bigEndian;
    };
    // Each row gives an encoding index and whether the bits, unsigned and byte-order fields show
    // for it.
    const Shown shown[] = { { RawFormat::Pcm, true, true, true }, { RawFormat::MuLaw, false, false, false },
        { RawFormat::AsciiFloat, false, false, false }, { RawFormat::IeeeFloat, true, false, true } };
    // Takes the place of the options window: it receives the custom object, fills its page and
    // returns true to accept.
    frame.showSettings = [&](Oap::AudioFile& object, const QString& title) {
        EXPECT_EQ(title, QStringLiteral("Raw"));
        Obase::Page* page = typeSettingsPage(object);
        EXPECT_NE(page, nullptr);
        QWidget host;
        // The form is created inside host and host is shown, because isVisible reports false for
        // any widget whose parent is hidden.
        auto* form = static_cast<QWidget*>(page->window(&host));
        host.show();
        auto* encoding = form->findChild<QComboBox*>(QStringLiteral("Encoding"));
        auto* bits = form->findChild<QComboBox*>(QStringLiteral("Bits"));
        auto* isUnsigned = form->findChild<QCheckBox*>(QStringLiteral("Unsigned"));
        auto* bigEndian = form->findChild<QCheckBox*>(QStringLiteral("BigEndian"));
        for (const Shown& s : shown) {
            encoding->setCurrentIndex(s.encoding);
            EXPECT_EQ(bits->isVisible(), s.bits) << s.encoding;
            EXPECT_EQ(isUnsigned->isVisible(), s.isUnsigned) << s.encoding;
            EXPECT_EQ(bigEndian->isVisible(), s.bigEndian) << s.encoding;
        }
        encoding->setCurrentIndex(RawFormat::Pcm);
        bits->setCurrentText(QStringLiteral("8"));
        // With 8 bits the byte-order box is disabled, so 12 bits are set before big endian is
        // checked.
        EXPECT_FALSE(bigEndian->isEnabled()) << "8 bits have no byte order";
        bits->setCurrentText(QStringLiteral("12"));
        bigEndian->setChecked(true);
        isUnsigned->setChecked(true);
        form->findChild<QSpinBox*>(QStringLiteral("Channels"))->setValue(2);
        form->findChild<QSpinBox*>(QStringLiteral("Rate"))->setValue(12000);
        form->findChild<QSpinBox*>(QStringLiteral("SkipBytes"))->setValue(7);
        // apply writes the fields into the object, which frame.choice() then returns.
        EXPECT_TRUE(page->apply());
        page->hide();
        // Detached so that host's destruction at the end of the lambda does not delete the form.
        form->setParent(nullptr);
        return true;
    };
    // The click calls showSettings; the attributes box then reads "Custom".
    QTest::mouseClick(frame.custom, Qt::LeftButton);
    QTRY_COMPARE(frame.attributes->currentText(), QStringLiteral("Custom"));
    auto* chosen = dynamic_cast<RawFormat*>(frame.choice().chosen());
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->bits, 12);
    // The Unsigned box was checked, so the layout is not signed.
    EXPECT_FALSE(chosen->isSigned);
    EXPECT_TRUE(chosen->bigEndian);
    EXPECT_EQ(chosen->channels, 2);
    EXPECT_EQ(chosen->Rate(), 12000);
    EXPECT_EQ(chosen->skipBytes, 7);
    // The rate box is disabled and shows the layout's 12000.
    EXPECT_FALSE(frame.rate->isEnabled()) << "a custom layout carries its own rate";
    EXPECT_EQ(frame.rate->currentText(), QStringLiteral("12000"));

    // The save dialog's "Custom" raw format is now this layout too.
    SaveFormatList saving(builtinModules(), filePresets(documents.settings()));
    int raw = typeNamed(saving, "Raw");
    ASSERT_GE(raw, 0);
    const std::vector<std::string>& texts = saving.types()[static_cast<size_t>(raw)].texts;
    // This is the position of "Custom" in the Raw texts, or texts.size() if that text is absent.
    int customEntry = static_cast<int>(std::find(texts.begin(), texts.end(), "Custom") - texts.begin());
    auto* saved = dynamic_cast<RawFormat*>(saving.choose(raw, customEntry));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->bits, 12);
    EXPECT_EQ(saved->skipBytes, 7);

    // Saving under an association key and loading it into a new frame brings back the custom
    // layout and its bits.
    frame.saveChoice(associationKey("pcm"));
    RawFormatFrame restored(documents);
    ASSERT_TRUE(restored.loadChoice(associationKey("pcm")));
    EXPECT_EQ(restored.attributes->currentText(), QStringLiteral("Custom"));
    EXPECT_EQ(dynamic_cast<RawFormat*>(restored.choice().chosen())->bits, 12);
}

TEST_F(FormatDialogsTest, AssociationsPageAddsEditsAndRemoves)
{
    AssociationsPage page(documents);
    EXPECT_EQ(page.list->topLevelItemCount(), 0);
    EXPECT_FALSE(page.edit->isEnabled());
    std::vector<QString> questions;
    bool replace = false;
    // Records each question and answers with the current value of replace.
    page.confirm = [&](const QString& question) {
        questions.push_back(question);
        return replace;
    };
    auto addWith = [&](const char* typed, const char* attributes) {
        page.runDialog = [&, typed, attributes](AssociateFormatDialog& dialog) {
            // OK stays disabled until an extension is typed.
            EXPECT_FALSE(dialog.buttons->button(QDialogButtonBox::Ok)->isEnabled());
            QTest::keyClicks(dialog.extension, QString::fromUtf8(typed));
            EXPECT_TRUE(dialog.buttons->button(QDialogButtonBox::Ok)->isEnabled());
            dialog.frame->type->setCurrentIndex(rawType(*dialog.frame));
            dialog.frame->attributes->setCurrentText(QString::fromUtf8(attributes));
            dialog.frame->rate->setCurrentText(QStringLiteral("11025"));
            return true;
        };
        QTest::mouseClick(page.add, Qt::LeftButton);
    };
    // The typed ".v/o:x" is stored as "vox" because the dot, slash and colon are dropped.
    addWith(".v/o:x", "A-Law, mono");
    QTRY_COMPARE(page.list->topLevelItemCount(), 1);
    QTreeWidgetItem* row = page.list->topLevelItem(0);
    EXPECT_EQ(row->text(0), QStringLiteral("vox"));
    EXPECT_EQ(row->text(1), QStringLiteral("Ostrevan*"));
    // The columns read extension, module, type, rate and attributes.
    EXPECT_EQ(row->text(2), QStringLiteral("Raw"));
    EXPECT_EQ(row->text(3), QStringLiteral("11025"));
    EXPECT_EQ(row->text(4), QStringLiteral("A-Law, mono"));
    Referencer<Oap::Format> stored(associatedFormat(documents.settings(), builtinModules(), "vox"));
    ASSERT_TRUE(stored);
    // 11025 samples per second of 8-bit A-Law give 88200 bits per second, shown as 88 kbps.
    EXPECT_STREQ(stored->Description(), "A-Law, 11025 Hz, 88 kbps, mono");

    // The same extension again asks, and No keeps the first.
    addWith("vox", "µ-Law, mono");
    // The same extension again asks one question; with replace false, the first attributes stay.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], QStringLiteral("vox\nAn association already exists.  Replace it?"));
    EXPECT_EQ(page.list->topLevelItem(0)->text(4), QStringLiteral("A-Law, mono"));
    replace = true;
    // With replace true, the new attributes take the same row instead of adding another.
    addWith("vox", "µ-Law, mono");
    QTRY_COMPARE(page.list->topLevelItem(0)->text(4), QStringLiteral("µ-Law, mono"));
    EXPECT_EQ(page.list->topLevelItemCount(), 1);

    // A page opened later lists what was stored.
    AssociationsPage later(documents);
    ASSERT_EQ(later.list->topLevelItemCount(), 1);
    later.list->setCurrentItem(later.list->topLevelItem(0));
    EXPECT_TRUE(later.edit->isEnabled());
    later.runDialog = [](AssociateFormatDialog& dialog) {
        // While editing, the extension cannot be changed, and the dialog starts from the stored
        // attributes.
        EXPECT_FALSE(dialog.extension->isEnabled());
        EXPECT_EQ(dialog.frame->attributes->currentText(), QStringLiteral("µ-Law, mono"));
        dialog.frame->attributes->setCurrentText(QStringLiteral("PCM unsigned 8 bit, mono"));
        return true;
    };
    QTest::mouseClick(later.edit, Qt::LeftButton);
    QTRY_COMPARE(later.list->topLevelItem(0)->text(4), QStringLiteral("PCM unsigned 8 bit, mono"));
    QTest::mouseClick(later.remove, Qt::LeftButton);
    QTRY_COMPARE(later.list->topLevelItemCount(), 0);
    // Removing the row also deletes the extension's key under associationsKey.
    EXPECT_FALSE(SettingsKey(documents.settings(), associationsKey).keyExists("vox"));
}

TEST_F(FormatDialogsTest, FileFormatOptionsOpenOnTheAssociations)
{
    SaveFormatList formats(builtinModules());
    FileFormatsDialog dialog(documents, formats);
    EXPECT_EQ(dialog.ui->Pages->tabText(0), QStringLiteral("Неопределенные Типы"));
    // The dialog opens on the associations tab.
    EXPECT_EQ(dialog.ui->Pages->currentWidget(), dialog.associations);
}

// Scripted dialogs that also answer the "File Format" dialog.
class ChoosingDialogs : public ScriptedDialogs {
public:
    bool offersFileFormatChoice() const override { return true; }
    // Records every path it is asked about; a null choice answers as a cancel, and otherwise a
    // clone of choice is returned.
    Oap::Format* chooseFileFormat(const QString& path) override
    {
        asked.push_back(path);
        return choice ? choice->Clone() : nullptr;
    }
    std::vector<QString> asked;
    Oap::Format* choice = nullptr;
};

TEST_F(FormatDialogsTest, MainWindowOpensAnUnknownFileAsAssociatedOrChosen)
{
    TestEditorContext context;
    ChoosingDialogs dialogs;
    auto form = std::make_unique<MainWindow>(context);
    form->setDialogs(&dialogs);
    form->idle();
    // The file holds 4000 bytes, each 0x10.
    std::string path = files.path() + "/sound.pcm";
    {
        std::ofstream out(path, std::ios::binary);
        out << std::string(4000, '\x10');
    }
    // Cancelled: nothing opens and nothing is said.
    EXPECT_FALSE(form->openFile(QString::fromStdString(path)));
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_TRUE(dialogs.shown.empty());

    RawFormat chosen;
    // At 16 bits and 2 channels a frame takes 4 bytes, so 4000 bytes give 1000 frames.
    chosen.bits = 16;
    chosen.channels = 2;
    chosen.rate = 8000;
    chosen.moduleName = builtinModuleName;
    dialogs.choice = &chosen;
    ASSERT_TRUE(form->openFile(QString::fromStdString(path)));
    QTRY_COMPARE(form->sounds().size(), size_t { 1 });
    EXPECT_EQ(form->sounds().front()->document().length(), 1000);

    // With an association for the extension the dialog is not asked.
    RawFormatFrame frame(context.documents);
    frame.type->setCurrentIndex(rawType(frame));
    frame.attributes->setCurrentText(QStringLiteral("PCM unsigned 8 bit, mono"));
    frame.rate->setCurrentText(QStringLiteral("22050"));
    frame.saveChoice(associationKey("pcm"));
    // The upper-case extension still finds the "pcm" association, since the open succeeds without
    // another question.
    std::string other = files.path() + "/other.PCM";
    std::rename(path.c_str(), other.c_str());
    ASSERT_TRUE(form->openFile(QString::fromStdString(other)));
    // Still 2, so the dialog was not asked this time.
    EXPECT_EQ(dialogs.asked.size(), 2u);
    QTRY_COMPARE(form->sounds().size(), size_t { 2 });
    EXPECT_EQ(form->sounds().back()->document().length(), 4000);
    EXPECT_EQ(form->sounds().back()->document().rate(), 22050);
    closeAll(*form);
}

} // namespace
