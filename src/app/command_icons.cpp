/*
 * Picks a tool-bar icon for a command from a static table, trying in order the desktop theme's
 * icon by name, a picture in this library's resources, and a standard pixmap of the given style. A
 * command with none of these, or one absent from the table, gets a null icon. The resources are
 * registered on the first use of a shipped picture. useIconThemeFallback adjusts the theme names,
 * and programIcon prefers the theme's installed icon over the shipped one.
 */
#include "app/command_icons.h"

#include <QStyle>

#include <cstring>

// Our pictures live in this static library's resources, which a program
// linking it must register once; the registration cannot stand in a namespace.
static void registerIcons()
{
    // The static local's initializer runs once, on the first call; later calls only read the flag.
    static const bool registered = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    (void)registered;
}

namespace {

// SP_CustomBase serves as the marker for "no style picture". It is the default for entries that
// give no standard pixmap.
constexpr QStyle::StandardPixmap noPicture = QStyle::SP_CustomBase;

struct CommandIcon {
    const char* command;
    const char* themeName; // freedesktop icon naming; null for none
    const char* shipped; // our own picture in the resources, or null
    QStyle::StandardPixmap standard = noPicture; // else the style's
};

// For entries with a shipped picture, the standard field is never reached, because the shipped
// picture is returned first.
const CommandIcon icons[] = {
    { "FileNew", "document-new", nullptr, QStyle::SP_FileIcon },
    { "FileOpen", "document-open", nullptr, QStyle::SP_DialogOpenButton },
    { "FileSave", "document-save", nullptr, QStyle::SP_DialogSaveButton },
    { "FileSaveAs", "document-save-as", nullptr, QStyle::SP_DriveFDIcon },
    { "FileSaveSelection", "document-save-as", nullptr, QStyle::SP_DriveFDIcon },
    { "FileInformation", "document-properties", nullptr, QStyle::SP_FileDialogInfoView },
    { "FileClose", "window-close", nullptr, QStyle::SP_DialogCloseButton },
    { "FileExit", "application-exit", nullptr, QStyle::SP_DialogCloseButton },
    { "EditUndo", "edit-undo", nullptr, QStyle::SP_ArrowBack },
    { "EditRedo", "edit-redo", nullptr, QStyle::SP_ArrowForward },
    { "EditCut", "edit-cut", "edit-cut.svg" },
    { "EditCopy", "edit-copy", "edit-copy.svg" },
    { "EditPaste", "edit-paste", "edit-paste.svg" },
    { "EditPasteNew", "document-new", nullptr, QStyle::SP_FileDialogNewFolder },
    { "EditMix", nullptr, "mix.svg" },
    { "EditDelete", "edit-delete", nullptr, QStyle::SP_TrashIcon },
    { "EditTrim", nullptr, "trim.svg" },
    { "EditSelectAll", "edit-select-all", nullptr },
    { "ViewAll", "zoom-fit-best", nullptr, QStyle::SP_TitleBarMaxButton },
    { "ViewSelection", nullptr, "view-selection.svg" },
    { "ViewZoomIn", "zoom-in", nullptr, QStyle::SP_ArrowUp },
    { "ViewZoomOut", "zoom-out", nullptr, QStyle::SP_ArrowDown },
    { "ViewStart", "go-first", nullptr, QStyle::SP_MediaSkipBackward },
    { "ViewFinish", "go-last", nullptr, QStyle::SP_MediaSkipForward },
    { "PlayActionGreen", "media-playback-start", nullptr, QStyle::SP_MediaPlay },
    { "StopAction", "media-playback-stop", nullptr, QStyle::SP_MediaStop },
    { "HelpContents", "help-contents", nullptr, QStyle::SP_DialogHelpButton },
    { "HelpAbout", "help-about", nullptr, QStyle::SP_MessageBoxInformation },
};

QIcon shippedIcon(const char* name)
{
    registerIcons();
    // "mix.svg", for example, becomes ":/icons/mix.svg".
    return QIcon(QStringLiteral(":/icons/") + QString::fromLatin1(name));
}

} // namespace

QIcon commandIcon(const char* command, const QStyle& style)
{
    for (const CommandIcon& entry : icons) {
        if (std::strcmp(entry.command, command) != 0)
            continue;
        // A theme icon wins only when the theme actually has that name; a null result falls
        // through to the next source.
        if (entry.themeName) {
            QIcon themed = QIcon::fromTheme(QString::fromLatin1(entry.themeName));
            if (!themed.isNull())
                return themed;
        }
        if (entry.shipped)
            return shippedIcon(entry.shipped);
        // "FileNew" without a theme icon gets the style's SP_FileIcon. "EditSelectAll", which has
        // neither a shipped picture nor a style picture, gets a null icon.
        return entry.standard == noPicture ? QIcon() : style.standardIcon(entry.standard);
    }
    return {};
}

void useIconThemeFallback()
{
    // Without a desktop theme Qt looks nowhere; "hicolor" holds no actions.
    QString current = QIcon::themeName();
    // The theme is replaced only when none is set or it is "hicolor". Any other theme stays, with
    // Adwaita as the fallback for names that theme lacks.
    if (current.isEmpty() || current == QStringLiteral("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
}

QIcon programIcon()
{
    // The theme's "ostrevan" icon is used when it exists, otherwise the picture built into the
    // resources.
    return QIcon::fromTheme(QStringLiteral("ostrevan"), shippedIcon("ostrevan.svg"));
}
