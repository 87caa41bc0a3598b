/*
 * Dialogs for a sound's cues: editing one cue, placing cues automatically, splitting the sound
 * into files at its cues, and the cue list that opens the others. CueListDialog makes undo data at
 * open, and each of its actions changes document().cues, then calls changed() and fill() to
 * rebuild the rows. done() turns all those changes into a single undo step. AutoCueDialog and
 * SplitFileDialog read their values from their own key of the ConfigStore when built.
 * AutoCueDialog writes them back however it closes, SplitFileDialog only after accept() has
 * checked them. splitSoundByCues runs the split dialog, then splitByCues with a window progress.
 */
#include "app/cue_dialogs.h"

#include "app/number_boxes.h"
#include "app/progress_dialog.h"
#include "app/user_dialogs.h"
#include "audiofile/cue_sheet.h"
#include "config/settings_key.h"
#include "base/time_text.h"
#include "document/undo.h"
#include "soundwindow/cue_box.h"
#include "soundwindow/wave_display.h"
#include "storage/temporary_files.h"

#include "ui_auto_cue.h"
#include "ui_cue_edit.h"
#include "ui_cue_list.h"
#include "ui_split_file.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTreeWidget>

#include <cmath>

namespace {

// Key names under the ConfigStore, one per dialog, so each dialog finds its values again the next
// time it opens.
constexpr char autoCueKey[] = "Auto Cue";
constexpr char splitFileKey[] = "Split File";

QString cueTime(double seconds)
{
    // Every cue time shown or typed goes through this one text form, so position() can parse what
    // load() and the Start and Finish buttons write.
    return QString::fromStdString(timeText(seconds, -5, TimeTextForm::Full));
}

// Rows sort by number as numbers and by the other columns as text
// without case.
class CueRow final : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Column 0 holds 1-based numbers, so it compares as integers; as text, "10" would sort before
    // "2".
    bool operator<(const QTreeWidgetItem& other) const override
    {
        // An item that is not yet in a tree sorts by its number.
        int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column == 0)
            return text(0).toInt() < other.text(0).toInt();
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }
};

} // namespace

// The cue editor

CueEditDialog::CueEditDialog(double selectionStart, double selectionEnd, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::CueEditDialog>())
{
    ui->setupUi(this);
    // A negative selection edge disables its button, so there is no position to copy from it.
    ui->Start->setEnabled(selectionStart >= 0);
    ui->Finish->setEnabled(selectionEnd >= 0);
    connect(ui->Start, &QPushButton::clicked, this, [this, selectionStart] { ui->Position->setText(cueTime(selectionStart)); });
    connect(ui->Finish, &QPushButton::clicked, this, [this, selectionEnd] { ui->Position->setText(cueTime(selectionEnd)); });
    connect(ui->Name, &QLineEdit::textChanged, this, &CueEditDialog::refreshOk);
    connect(ui->Position, &QLineEdit::textChanged, this, &CueEditDialog::refreshOk);
    // refreshOk() only checks that the fields are not blank, so text such as "abc" still enables
    // OK; it is refused here, and the focus goes back to Position.
    connect(ui->Buttons, &QDialogButtonBox::accepted, this, [this] {
        if (position() >= 0)
            accept();
        else
            ui->Position->setFocus();
    });
    connect(ui->Description, &QPlainTextEdit::textChanged, this, [this] {
        // At most 10000 characters, as the stored description.
        QString text = ui->Description->toPlainText();
        // setPlainText fires textChanged again, but then the text is at most 10000 characters, so
        // it does not loop; the cursor is moved to the end because setPlainText resets it.
        if (text.size() > 10000) {
            ui->Description->setPlainText(text.left(10000));
            ui->Description->moveCursor(QTextCursor::End);
        }
    });
    refreshOk();
}

CueEditDialog::~CueEditDialog() = default;

void CueEditDialog::load(const QString& name, double position, const QString& description)
{
    ui->Name->setText(name);
    ui->Position->setText(cueTime(position));
    // Stored descriptions use CR LF and the editor uses LF: "a\r\nb" shows as "a\nb", and
    // description() turns it back.
    ui->Description->setPlainText(QString(description).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

QString CueEditDialog::name() const
{
    return ui->Name->text();
}

double CueEditDialog::position() const
{
    // Text that is not a time gives −1, which the OK handler refuses. A parsed time is clamped:
    // 2000000 gives 1000000, and a negative time gives 0.
    TimeParse parsed = parseTime(ui->Position->text().toStdString());
    if (!parsed.ok)
        return -1;
    return std::clamp(parsed.seconds, 0.0, 1000000.0);
}

QString CueEditDialog::description() const
{
    return ui->Description->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

void CueEditDialog::refreshOk()
{
    // OK needs a name and a position that is not blank; whether the position is valid is checked
    // only when OK is pressed.
    ui->Buttons->button(QDialogButtonBox::Ok)
        ->setEnabled(!ui->Name->text().isEmpty() && !ui->Position->text().trimmed().isEmpty());
}

// Automatic cues

AutoCueDialog::AutoCueDialog(ConfigStore& store, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::AutoCueDialog>())
    , store_(store)
{
    ui->setupUi(this);
    // Preset thresholds in dB; the box is editable so other levels can be typed.
    for (int level : {-32, -36, -40, -48, -56, -60, -80, -90})
        ui->Threshold->addItem(QString::number(level));
    ui->Threshold->setEditable(true);
    SettingsKey key(store_, autoCueKey);
    // The page is clamped to the two pages, so a stored 5 opens page 1.
    ui->PageControl->setCurrentIndex(std::clamp(key.readInteger("PageControl", 0), 0, 1));
    ui->Threshold->setCurrentText(exactNumberText(key.readReal("Threshold", -40)));
    ui->Length->setText(exactNumberText(key.readReal("Length", 1.5)));
    ui->Separation->setText(exactNumberText(key.readReal("Separation", 0)));
    ui->Placement->setText(exactNumberText(key.readReal("Placement", 50)));
    ui->Start->setText(exactNumberText(key.readReal("Start", 0)));
    ui->Interval->setText(exactNumberText(key.readReal("Interval", 180)));
    connect(ui->Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

AutoCueDialog::~AutoCueDialog() = default;

// Each field is written only if it reads as a number within ±1e9; text that does not read leaves
// the stored value as it was.
void AutoCueDialog::done(int result)
{
    // Stored however the dialog closes: the values typed are the user's.
    SettingsKey key(store_, autoCueKey);
    key.writeInteger("PageControl", ui->PageControl->currentIndex());
    const std::pair<const char*, QString> values[] = {{"Threshold", ui->Threshold->currentText()},
        {"Length", ui->Length->text()}, {"Separation", ui->Separation->text()},
        {"Placement", ui->Placement->text()}, {"Start", ui->Start->text()}, {"Interval", ui->Interval->text()}};
    for (const auto& [name, text] : values) {
        double value = 0;
        if (readNumber(text, -1e9, 1e9, value))
            key.writeReal(name, value);
    }
    QDialog::done(result);
}

int AutoCueDialog::run(SoundDocument& document, UserDialogs* dialogs, Ofx::Progress* progress)
{
    // Reports through dialogs when there is one; returns −1 in every case, so run() gives −1 for
    // any refused value.
    auto bad = [dialogs](const char* what) {
        if (dialogs)
            dialogs->error(QString::fromUtf8(what));
        return -1;
    };
    // Page 1 places cues at fixed intervals; page 0 searches for silences.
    if (ui->PageControl->currentIndex() == 1) {
        double start = 0, interval = 0;
        if (!readNumber(ui->Start->text(), 0, 1000000, start))
            return bad("Начало: from 0 to 1000000 s.");
        if (!readNumber(ui->Interval->text(), 0.1, 5000, interval))
            return bad("Интервал: from 0.1 to 5000 s.");
        return addIntervalCues(document, start, interval);
    }
    SilenceSearch search;
    // readNumber writes straight into the search fields, so search is complete only once all four
    // checks pass.
    if (!readNumber(ui->Threshold->currentText(), -200, 0, search.thresholdDb))
        return bad("Порог: a level in dB up to 0.");
    if (!readNumber(ui->Length->text(), 0.01, 10, search.length))
        return bad("Длительность: from 0.01 to 10 s.");
    if (!readNumber(ui->Separation->text(), 0, 5000, search.separation))
        return bad("Разделение: from 0 to 5000 s.");
    if (!readNumber(ui->Placement->text(), 0, 100, search.placement))
        return bad("Размещение: from 0 to 100 %.");
    int added = addSilenceCues(document, search, progress);
    // A negative result from the silence search becomes 0, so −1 still means only that a value was
    // refused.
    return std::max(added, 0);
}

// The split

SplitFileDialog::SplitFileDialog(ConfigStore& store, int cueCount, UserDialogs* dialogs, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::SplitFileDialog>())
    , store_(store)
    , cueCount_(cueCount)
    , dialogs_(dialogs)
{
    ui->setupUi(this);
    SettingsKey key(store_, splitFileKey);
    // The default folder is Music under HOME, with "/" standing in for HOME when it is unset.
    std::string music = std::string(std::getenv("HOME") ? std::getenv("HOME") : "/") + "/Music";
    ui->Folder->setText(QString::fromStdString(key.readText("Folder", music)));
    ui->Overwrite->setChecked(key.readBool("Overwrite", false));
    bool byNames = key.readBool("CueNames", false);
    ui->CueNames->setChecked(byNames);
    ui->CueNumbers->setChecked(!byNames);
    ui->Filename->setText(QString::fromStdString(key.readText("Filename", "track###")));
    ui->Number->setValue(key.readInteger("Number", 1));
    // Format 0 is the compact disc choice, 1 the default save format, and 2 the sound's current
    // format; the clamp maps any other stored number to one of these.
    int format = std::clamp(key.readInteger("Format", 0), 0, 2);
    (format == 0 ? ui->FormatCompactDisc : format == 1 ? ui->FormatDefault : ui->FormatCurrent)->setChecked(true);
    // The filename pattern and first number apply only when files are named by numbers; the lambda
    // keeps their enabling in step with the radio button and is called once for the first state.
    auto numbered = [this] {
        ui->Filename->setEnabled(ui->CueNumbers->isChecked());
        ui->Number->setEnabled(ui->CueNumbers->isChecked());
    };
    connect(ui->CueNumbers, &QRadioButton::toggled, this, numbered);
    numbered();
    connect(ui->Browse, &QPushButton::clicked, this, [this] {
        if (!dialogs_)
            return;
        // An empty result means the folder choice was cancelled, so the field keeps its text.
        QString folder = dialogs_->folderName(ui->Folder->text());
        if (!folder.isEmpty())
            ui->Folder->setText(folder);
    });
    // Goes to the accept() override so the values are checked before the dialog closes.
    connect(ui->Buttons, &QDialogButtonBox::accepted, this, &SplitFileDialog::accept);
}

SplitFileDialog::~SplitFileDialog() = default;

void SplitFileDialog::accept()
{
    // Reports the message and focuses the field at fault; returning without QDialog::accept()
    // keeps the dialog open.
    auto refuse = [this](const QString& message, QWidget* field) {
        if (dialogs_)
            dialogs_->error(message);
        field->setFocus();
    };
    if (!folderExists(ui->Folder->text().toStdString()))
        return refuse(QStringLiteral("The folder does not exist."), ui->Folder);
    // An empty string means the name pattern, the first number and the cue count are acceptable
    // together; anything else is the message to show.
    std::string refused = checkSplitName(ui->Filename->text().toStdString(), ui->Number->value(), cueCount_);
    if (!refused.empty())
        return refuse(QString::fromStdString(refused), ui->Filename);
    // Written only after both checks pass, so a refused folder or name is never stored.
    SettingsKey key(store_, splitFileKey);
    key.writeText("Folder", ui->Folder->text().toStdString());
    key.writeBool("Overwrite", ui->Overwrite->isChecked());
    key.writeBool("CueNames", ui->CueNames->isChecked());
    key.writeText("Filename", ui->Filename->text().toStdString());
    key.writeInteger("Number", ui->Number->value());
    // The same 0, 1, 2 numbering the constructor reads back.
    key.writeInteger("Format", ui->FormatCompactDisc->isChecked() ? 0 : ui->FormatDefault->isChecked() ? 1 : 2);
    QDialog::accept();
}

SplitRequest SplitFileDialog::request() const
{
    SplitRequest request;
    request.folder = ui->Folder->text().toStdString();
    request.overwrite = ui->Overwrite->isChecked();
    request.byNames = ui->CueNames->isChecked();
    request.baseName = ui->Filename->text().toStdString();
    request.firstNumber = ui->Number->value();
    // Maps the three radio buttons to the output kinds in the same order as the stored Format.
    request.output = ui->FormatCompactDisc->isChecked() ? SplitRequest::CompactDisc
        : ui->FormatDefault->isChecked()                ? SplitRequest::Chosen
                                                        : SplitRequest::Current;
    return request;
}

int splitSoundByCues(SoundDocument& document, UserDialogs* dialogs,
    const std::function<Referencer<Oap::Format>(int channels)>& defaultSaveFormat, QWidget* parent)
{
    // The dialog uses the settings of the document's context and the cue count for the name check.
    SplitFileDialog dialog(document.context().settings(), document.cues.count, dialogs, parent);
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    SplitRequest request = dialog.request();
    Referencer<Oap::Format> chosen;
    // A split in the default format needs that format. chosen holds it in this scope while
    // splitByCues uses the raw pointer in request.chosen. With no format, the split falls back to
    // the sound's own format.
    if (request.output == SplitRequest::Chosen) {
        chosen = defaultSaveFormat ? defaultSaveFormat(document.channels()) : Referencer<Oap::Format>();
        if (chosen)
            request.chosen = chosen.get();
        else
            request.output = SplitRequest::Current; // no default: the sound's own
    }
    // The progress lives on the stack for the whole split, and request.progress points at it only
    // until splitByCues returns.
    WindowProgress progress(parent, document.context());
    request.progress = &progress;
    SplitResult result = splitByCues(document, request);
    // A message is reported even when some files were written; the count returned is the files
    // written.
    if (!result.message.empty() && dialogs)
        dialogs->error(QString::fromStdString(result.message));
    return result.files;
}

// The cue list

CueListDialog::CueListDialog(Host host, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::CueListDialog>()), host_(std::move(host))
{
    ui->setupUi(this);
    // The undo data is made at open, before any action can touch the cues; done() pushes it only
    // if something changed.
    undo_ = document().recordCueUndo("All Cue Tool Changes", false);
    ui->List->setSortingEnabled(true);
    ui->List->sortByColumn(0, Qt::AscendingOrder);
    // Each button runs its member action, so tests can call the same members directly.
    const std::pair<QPushButton*, std::function<void()>> actions[] = {
        {ui->New, [this] { newCue(); }}, {ui->Edit, [this] { editCue(); }}, {ui->Delete, [this] { deleteCue(); }},
        {ui->DeleteAll, [this] { deleteAll(); }}, {ui->MoveToStart, [this] { moveTo(false); }},
        {ui->MoveToFinish, [this] { moveTo(true); }}, {ui->SetStart, [this] { setSelectionEdge(false); }},
        {ui->SetFinish, [this] { setSelectionEdge(true); }}, {ui->Copy, [this] { copyAll(); }},
        {ui->Split, [this] { split(); }}, {ui->Auto, [this] { autoCues(); }},
        {ui->Export, [this] { exportCues(); }}, {ui->Import, [this] { importCues(); }},
    };
    for (const auto& [button, action] : actions)
        connect(button, &QPushButton::clicked, this, action);
    connect(ui->List, &QTreeWidget::itemDoubleClicked, this, [this] { editCue(); });
    // The enabling depends on the selected row, so it is refreshed whenever the current row
    // changes.
    connect(ui->List, &QTreeWidget::currentItemChanged, this, &CueListDialog::refreshActions);
    fill();
}

CueListDialog::~CueListDialog() = default;

SoundDocument& CueListDialog::document() const
{
    return host_.window->document();
}

void CueListDialog::done(int result)
{
    // Everything done here is one step; nothing done, no step.
    if (changed_ && undo_)
        document().pushUndo(std::move(undo_), false);
    // Reset in every case, so a second done() cannot push the step again.
    undo_.reset();
    QDialog::done(result);
}

void CueListDialog::fill(int select)
{
    // The rows are rebuilt from the cue table. Each row keeps its cue index in UserRole, so after
    // sorting by time or name, selectedCue() still names the right cue.
    ui->List->clear();
    CueTable& cues = document().cues;
    for (int i = 0; i < cues.count; ++i) {
        const Oap::CuePoint* cue = cues.Get(i);
        auto* row = new CueRow(ui->List,
            {QString::number(i + 1), cueTime(cue->position), QString::fromUtf8(cue->name ? cue->name : "")});
        row->setData(0, Qt::UserRole, i);
        // select defaults to the first cue; an index with no cue, such as −1 after the last cue is
        // deleted, leaves no row current.
        if (i == select)
            ui->List->setCurrentItem(row);
    }
    refreshActions();
}

int CueListDialog::selectedCue() const
{
    QTreeWidgetItem* row = ui->List->currentItem();
    return row ? row->data(0, Qt::UserRole).toInt() : -1;
}

void CueListDialog::refreshActions()
{
    // Set Start is enabled only when the cue is not after the selection end, and Set Finish only
    // when it is not before the start. For example, at 44100 Hz with selectionEnd 88200 the end is
    // 2 s, so a cue at 2.5 s disables Set Start.
    bool selected = selectedCue() >= 0;
    bool any = document().cues.count > 0;
    for (QPushButton* button : {ui->Edit, ui->Delete, ui->MoveToStart, ui->MoveToFinish})
        button->setEnabled(selected);
    for (QPushButton* button : {ui->DeleteAll, ui->Copy, ui->Split, ui->Export})
        button->setEnabled(any);
    SoundDocument& sound = document();
    double position = selected ? sound.cues.Get(selectedCue())->position : 0;
    double start = static_cast<double>(sound.selectionStart) / sound.rate();
    double end = static_cast<double>(sound.selectionEnd) / sound.rate();
    ui->SetStart->setEnabled(selected && position <= end);
    ui->SetFinish->setEnabled(selected && position >= start);
}

// Marks the step for done(), marks the sound modified, and redraws the axes so the cue marks
// follow.
void CueListDialog::changed()
{
    changed_ = true;
    document().modified = true;
    host_.window->redraw(WaveDisplay::RedrawAxes);
}

void CueListDialog::newCue()
{
    SoundDocument& sound = document();
    CueEditDialog editor(static_cast<double>(sound.selectionStart) / sound.rate(),
        static_cast<double>(sound.selectionEnd) / sound.rate(), this);
    if (editor.exec() != QDialog::Accepted)
        return;
    QByteArray name = editor.name().toUtf8();
    QByteArray text = editor.description().toUtf8();
    // The cue points into name and text, which stay alive until after Add.
    Oap::CuePoint cue{editor.position(), name.constData(), text.constData()};
    sound.cues.Add(&cue);
    changed();
    // Selects the row of the last cue index after the addition.
    fill(sound.cues.count - 1);
}

void CueListDialog::editCue()
{
    int index = selectedCue();
    if (index < 0)
        return;
    SoundDocument& sound = document();
    const Oap::CuePoint* cue = sound.cues.Get(index);
    CueEditDialog editor(static_cast<double>(sound.selectionStart) / sound.rate(),
        static_cast<double>(sound.selectionEnd) / sound.rate(), this);
    // A cue without a name or text loads as empty fields.
    editor.load(QString::fromUtf8(cue->name ? cue->name : ""), cue->position, QString::fromUtf8(cue->text ? cue->text : ""));
    if (editor.exec() != QDialog::Accepted)
        return;
    QByteArray name = editor.name().toUtf8();
    QByteArray text = editor.description().toUtf8();
    Oap::CuePoint edited{editor.position(), name.constData(), text.constData()};
    sound.cues.Set(index, &edited);
    changed();
    fill(index);
}

void CueListDialog::deleteCue()
{
    int index = selectedCue();
    if (index < 0)
        return;
    document().cues.Remove(index);
    changed();
    // Keeps the same row index, or the new last one; when no cues are left, −1 selects nothing.
    fill(std::min(index, document().cues.count - 1));
}

void CueListDialog::deleteAll()
{
    // Without dialogs it deletes at once; with them it deletes only on Yes.
    if (host_.dialogs
        && host_.dialogs->message(UserDialogs::Question, QStringLiteral("Удалить все маркеры?"),
               Oap::AnswerYes | Oap::AnswerNo, Oap::AnswerNo)
            != Oap::AnswerYes)
        return;
    document().cues.clear();
    changed();
    fill();
}

void CueListDialog::moveTo(bool finish)
{
    int index = selectedCue();
    if (index < 0)
        return;
    SoundDocument& sound = document();
    int64_t frame = finish ? sound.selectionEnd : sound.selectionStart;
    // A frame becomes seconds by dividing by the rate: frame 66150 at 44100 Hz is 1.5 s.
    sound.cues.SetPosition(index, static_cast<double>(frame) / sound.rate());
    changed();
    fill(index);
}

void CueListDialog::setSelectionEdge(bool finish)
{
    int index = selectedCue();
    if (index < 0)
        return;
    SoundDocument& sound = document();
    // Seconds are rounded to the nearest frame: 1.5 s at 44100 Hz gives 66150.5, which truncates
    // to frame 66150.
    auto frame = static_cast<int64_t>(sound.cues.Get(index)->position * sound.rate() + 0.5);
    // The edge moves only if start stays at or before end; otherwise the selection is left as it
    // was.
    if (!finish && frame <= sound.selectionEnd)
        host_.window->setSelection(frame, sound.selectionEnd);
    else if (finish && frame >= sound.selectionStart)
        host_.window->setSelection(sound.selectionStart, frame);
    // The selection changed, which decides whether Set Start and Set Finish are enabled.
    refreshActions();
}

void CueListDialog::copyAll()
{
    std::string text = cuesAsText(document().cues, document().rate());
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void CueListDialog::split()
{
    // Splitting writes files but leaves the cues alone, so it calls no changed().
    splitSoundByCues(document(), host_.dialogs, host_.defaultSaveFormat, this);
}

void CueListDialog::autoCues()
{
    AutoCueDialog dialog(document().context().settings(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    WindowProgress progress(this, document().context());
    // Only cues actually added count as a change; 0 or −1 leaves the undo step unrecorded.
    if (dialog.run(document(), host_.dialogs, &progress) > 0) {
        changed();
        fill();
    }
}

void CueListDialog::exportCues()
{
    SoundDocument& sound = document();
    // Proposes a cue sheet path beside the sound file, or the sound folder when the sound has no
    // file yet.
    QString proposed = sound.fileName.empty()
        ? host_.soundFolder + QStringLiteral("/")
        : QString::fromStdString(cueSheetPath(sound.fileName));
    QString filter = QStringLiteral("Cue (*.cue)");
    if (!host_.dialogs)
        return;
    QString path = host_.dialogs->saveFileName(proposed, QStringLiteral("Cue (*.cue);;Все (*.*)"), filter);
    if (path.isEmpty())
        return;
    // A sound without a format is written with the type name "Wave".
    std::string text = cueSheetText(sound.fileName, sound.format ? sound.format->TypeName() : "Wave", sound.cues);
    QFile file(path);
    // One message covers both a file that will not open and a write that fails.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.data(), static_cast<qint64>(text.size())) < 0)
        host_.dialogs->error(path + QStringLiteral("\n") + QString::fromUtf8(Oerr::message(Oerr::CannotWrite)));
}

void CueListDialog::importCues()
{
    if (!host_.dialogs)
        return;
    SoundDocument& sound = document();
    QString folder = sound.fileName.empty() ? host_.soundFolder
                                            : QFileInfo(QString::fromStdString(sound.fileName)).absolutePath();
    QStringList chosen = host_.dialogs->openFileNames(folder, QStringLiteral("Cue (*.cue);;Все (*.*)"));
    if (chosen.isEmpty())
        return;
    // Only the first chosen file is read.
    QFile file(chosen.first());
    if (!file.open(QIODevice::ReadOnly)) {
        host_.dialogs->error(chosen.first() + QStringLiteral("\n") + QString::fromUtf8(Oerr::message(Oerr::CannotOpen)));
        return;
    }
    QByteArray text = file.readAll();
    // The cues count as changed only when the parse reports at least one cue.
    if (parseCueSheet(text.toStdString(), sound.cues) > 0) {
        changed();
        fill();
    }
}
