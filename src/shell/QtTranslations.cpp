// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

void applyQtTranslations(int LinguaCorrente)
{
    // The translator is made once and kept for later calls. Choosing Italian again reinstalls the
    // same object.
    static QTranslator *italianTranslator = nullptr;
    if (!QCoreApplication::instance())
        return;
    if (LinguaCorrente == 0) {
        if (!italianTranslator) {
            // When the file can't be loaded, the pointer goes back to null, so the next call to
            // pick Italian tries loading again.
            italianTranslator = new QTranslator(QCoreApplication::instance());
            if (!italianTranslator->load(QStringLiteral("qtbase_it"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
                delete italianTranslator;
                italianTranslator = nullptr;
                return; // without the translations Qt's texts stay in English
            }
        }
        QCoreApplication::installTranslator(italianTranslator);
    } else if (italianTranslator) {
        QCoreApplication::removeTranslator(italianTranslator);
    }
}
