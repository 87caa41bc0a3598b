#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace Ui {
class EvaluatorDialog;
}
class ConfigStore;
class EffectPreview;
class EvaluationTrain;
class SoundDocument;
struct EvaluationRequest;
struct EvaluationResult;
class UserDialogs;
class QTreeWidgetItem;

// What the expression evaluator keeps while the program runs: f, x and y
// as they were last used.
struct EvaluatorMemory {
    double f = 500;
    double x = 0;
    double y = 0;
};

// "Вычислитель Выражений": a formula computed into the destination sound's
// selection, reading any open sound; presets "Evaluator\group\name".
class EvaluatorDialog : public QDialog {
    Q_OBJECT
public:
    struct Sound {
        SoundDocument* document;
        QString name;
    };
    struct Host {
        std::vector<Sound> sounds; // the open windows, wave1 first
        int active = 0;
        UserDialogs* dialogs = nullptr;
        EvaluatorMemory* memory = nullptr;
        // What the preview plays through (not owned); none plays nothing.
        EffectPreview* preview = nullptr;
        std::function<void()> help;
    };
    // The formulas' presets live in store, which outlives the dialog.
    EvaluatorDialog(ConfigStore& store, Host host, QWidget* parent = nullptr);
    ~EvaluatorDialog() override;

    // The destination chosen; the caller refreshes its window after OK.
    SoundDocument* destination() const;
    // OK: evaluates into the destination; closes when it worked.
    void evaluate();
    // Plays the formula computed as it plays, changing nothing.
    void preview();
    void loadPresets(const QString& select = {});
    void addPreset(const QString& group, const QString& name);
    void removePreset();

    std::unique_ptr<Ui::EvaluatorDialog> ui;

private:
    struct Values {
        double n, t, f, x, y;
    };
    bool readValues(Values& values);
    void destinationChanged();
    void insertSource(int index);
    void loadPreset(QTreeWidgetItem* item);
    EvaluationRequest requestFor(SoundDocument& document, const Values& values) const;
    // Shows a failed run's message and puts the caret at its place.
    void showFailure(const EvaluationResult& result);
    // Runs the formula into document; false with the message shown.
    bool run(SoundDocument& document, const Values& values);
    void stopPreview();

    ConfigStore& store_;
    Host host_;
    std::unique_ptr<EvaluationTrain> previewTrain_;
};
