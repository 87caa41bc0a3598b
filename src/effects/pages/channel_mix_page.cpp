/*
 * Shows a Channel mix effect as two combo boxes, one per output channel, each listing the same
 * nine ways to form that channel from the inputs. showSettings copies the effect's modes into the
 * boxes, and any index change writes both indexes back through setModes unless showing_ is set.
 */
#include "effects/pages/channel_mix_page.h"

#include "controls/value_frames.h"
#include "effects/channel_mix.h"
#include "effects/pages/page_rows.h"

#include <QComboBox>
#include <QFormLayout>

ChannelMixPage::ChannelMixPage(ChannelMixEffect& effect, QWidget* parent)
    : EffectPageForm(parent)
    , mix_(effect)
{
    auto* layout = new QFormLayout(this);
    // A mode's index in this list is the number passed to setModes and read back from leftMode and
    // rightMode, so the order has to match the effect's.
    const char* modes[] = { "Левый", "Правый", "Среднее", "Левый + Правый", "Левый - Правый", "Правый - Левый",
        "Инверсия Левого", "Инверсия Правого", "Корень из (Левый x Правый)" };
    auto box = [&](const char* name) {
        auto* combo = new QComboBox(this);
        combo->setObjectName(QString::fromLatin1(name));
        for (const char* mode : modes)
            combo->addItem(QString::fromUtf8(mode));
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { settingsChange(); });
        return combo;
    };
    leftChannel = box("LeftChannel");
    rightChannel = box("RightChannel");
    layout->addRow(QStringLiteral("Левый канал:"), leftChannel);
    layout->addRow(QStringLiteral("Правый канал:"), rightChannel);
    fitToRows(this);
}

void ChannelMixPage::showSettings()
{
    // settingsChange skips writing while showing_ is set; this guard spans both index changes
    // below.
    Showing showing(*this);
    leftChannel->setCurrentIndex(mix_.leftMode());
    rightChannel->setCurrentIndex(mix_.rightMode());
}

void ChannelMixPage::settingsChange()
{
    if (!showing_)
        mix_.setModes(leftChannel->currentIndex(), rightChannel->currentIndex());
}
