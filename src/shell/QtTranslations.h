// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Qt's own texts (the buttons of message boxes and dialogs) in the program's
// language: Italian for 0, Qt's built-in English for 1000.
void applyQtTranslations(int LinguaCorrente);
