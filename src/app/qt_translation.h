#pragma once

class QTranslator;

// Qt's own texts (file dialogs, the Yes/No/Cancel buttons, context menus of
// text fields) in the menus' language, Russian, from the translations Qt
// ships. False when they are not installed: those texts then stay English.
bool installQtTranslation(QTranslator& translator);
