#pragma once

#include "app/cddb_lookup.h"
#include "audiofile/audio_module.h"
#include "base/referencer.h"
#include "cdrom/disc_reader.h"
#include "cdrom/disc_tracks.h"
#include "ostrevan/audio_file.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class DocumentContext;
class EffectPreview;
class Train;

namespace Ui {
class CdReaderDialog;
}
class UserDialogs;

// What the track-saving form answers.
struct CdTrackSaveChoice {
    QString folder;
    char replacement = '-';
    bool overwrite = false;
    Referencer<Oap::Format> format;
    std::string extension;
};

// "CD Грабер": the drive, the disc's tracks with titles from the track
// database, saving the checked tracks or a time range.
class CdReaderDialog : public QDialog {
    Q_OBJECT
public:
    struct Host {
        UserDialogs* dialogs = nullptr;
        // A fetch from the database server ("host[:port]/path") showing the
        // status text; by default through the connecting window.
        std::function<CddbLookup::Fetched(const std::string& server, const std::string& request, int status)> fetch;
        // One of several database entries; -1 for none. By default the
        // selection form.
        std::function<int(const std::vector<QString>& choices)> choose;
        // The destination of a track save; false on Cancel. By default the
        // track-saving form.
        std::function<bool(CdTrackSaveChoice& choice)> chooseTrackSave;
        // The file and format of a range save; false on Cancel.
        std::function<bool(QString& path, Referencer<Oap::Format>& format)> chooseTarget;
        std::function<void(const QString& path)> openFile;
        std::function<void()> help;
        // What previews play through; none disables them. Not owned.
        EffectPreview* preview = nullptr;
    };

    // Saves go through the file types of documents, whose store keeps the
    // dialog's settings; it outlives the dialog.
    CdReaderDialog(const DocumentContext& documents, Host host, QWidget* parent = nullptr);
    ~CdReaderDialog() override;

    // False when no way of reaching drives works (the dialog was told why).
    bool usable() const { return usable_; }
    const DiscTracks& tracks() const { return tracks_; }
    uint32_t identifier() const { return identifier_; }
    // The lines of the last save's report.
    const QStringList& report() const { return report_; }

    void chooseLayer();
    void deviceChanged(int index);
    void getTitles();
    void selectAll();
    void saveTitles();
    void saveTracks();
    void saveRange();
    void rangeChanged();
    // Plays From to To, or the last 5 seconds before To.
    void preview(bool ending);
    void stopPreview();

    std::unique_ptr<Ui::CdReaderDialog> ui;

protected:
    void reject() override;

private:
    void clearDisc();
    void applyInfo(const Cddb::DiscInfo& info);
    bool prepareReader();
    void storeDriveSettings();
    void refreshEnabled();
    void showStatus(int status, const QString& before = {});

    const DocumentContext& documents_;
    Host host_;
    DiscReader reader_;
    DiscTracks tracks_;
    uint32_t identifier_ = 0;
    bool usable_ = false;
    bool titlesChanged_ = false;
    bool filling_ = false;
    QString driveName_;
    QStringList report_;
    std::unique_ptr<Train> previewTrain_;
};

// A time as minutes:seconds.milliseconds.
QString discTimeText(double seconds);
