#include "app/sound_child.h"

#include <QFileInfo>

SoundChild::SoundChild(std::unique_ptr<AudioEditor> document, QWidget* parent)
    : TWaveView(std::move(document), parent)
{
    setMinimumSize(240, 120);
    documentChanged();
}

void SoundChild::setSelection(int64_t start, int64_t end)
{
    int64_t length = document().length();
    start = std::clamp<int64_t>(start, 0, length);
    end = std::clamp<int64_t>(end, start, length);
    SetSelection(start, end);
}

void SoundChild::documentChanged()
{
    TWaveForm::documentChanged();
    setWindowTitle(title() + (document().modified ? QStringLiteral(" *") : QString()));
}

QString SoundChild::title() const
{
    const AudioEditor& d = const_cast<SoundChild*>(this)->document();
    if (!d.fileName.empty())
        return QFileInfo(QString::fromStdString(d.fileName)).fileName();
    return untitled_;
}

void SoundChild::setUntitledName(const QString& name)
{
    untitled_ = name;
    documentChanged();
}
