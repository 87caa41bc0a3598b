/*
 * Checks that the clipboard holds sound and that both the clipboard and the document's selection
 * last at least the crossfade's seconds. Only then does it ask the document to perform the
 * crossfade, returning nullopt on success or a message otherwise.
 */
#include "tools/crossfade_step.h"

#include "document/sound_document.h"

std::optional<std::string> crossfadeFromClipboard(
    SoundDocument& document, double seconds, int fadeOutCurve, int fadeInCurve, bool atEnd)
{
    const SoundDocument& clipboard = document.context().clipboard();
    if (clipboard.length() == 0)
        return "Clipboard is empty.";
    // Both lengths are turned into seconds at their own sample rates, because the clipboard and
    // the document may differ in rate.
    if (seconds > static_cast<double>(clipboard.length()) / clipboard.rate())
        return "The clipboard sound is too short for this length of crossfade.";
    if (seconds > static_cast<double>(document.selectionEnd - document.selectionStart) / document.rate())
        return "The file's selection is too short for this length of crossfade.";
    if (!document.crossfadeClipboard(seconds, fadeOutCurve, fadeInCurve, atEnd))
        return "the crossfade failed";
    return std::nullopt;
}
