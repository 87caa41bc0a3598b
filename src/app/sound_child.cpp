#include "app/sound_child.h"

#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

SoundChild::SoundChild(std::unique_ptr<AudioEditor> document, QWidget* parent)
    : QWidget(parent)
    , document_(std::move(document))
    , summary_(new QLabel(this))
{
    summary_->setTextFormat(Qt::PlainText);
    summary_->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    setMinimumSize(240, 120);
    documentChanged();
}

void SoundChild::setSelection(int64_t start, int64_t end)
{
    int64_t length = document_->length();
    start = std::clamp<int64_t>(start, 0, length);
    end = std::clamp<int64_t>(end, start, length);
    document_->selectionStart = start;
    document_->selectionEnd = end;
    documentChanged();
}

void SoundChild::documentChanged()
{
    AudioEditor& d = *document_;
    d.selectionEnd = std::clamp<int64_t>(d.selectionEnd, 0, d.length());
    d.selectionStart = std::clamp<int64_t>(d.selectionStart, 0, d.selectionEnd);
    summary_->setText(QStringLiteral("%1 Гц, %2\n%3 кадров\nвыделено %4 – %5")
                          .arg(d.rate())
                          .arg(d.channels() == 2 ? QStringLiteral("стерео") : QStringLiteral("моно"))
                          .arg(d.length())
                          .arg(d.selectionStart)
                          .arg(d.selectionEnd));
    setWindowTitle(title() + (d.modified ? QStringLiteral(" *") : QString()));
}

QString SoundChild::title() const
{
    if (!document_->fileName.empty())
        return QFileInfo(QString::fromStdString(document_->fileName)).fileName();
    return untitled_;
}

void SoundChild::setUntitledName(const QString& name)
{
    untitled_ = name;
    documentChanged();
}
