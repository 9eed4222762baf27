#include "shell/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

void ApplicaTraduzioniQt(int linguaCorrente)
{
    static QTranslator *italiano = nullptr;
    if (!QCoreApplication::instance())
        return;
    if (linguaCorrente == 0) {
        if (!italiano) {
            italiano = new QTranslator(QCoreApplication::instance());
            if (!italiano->load(QStringLiteral("qtbase_it"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
                delete italiano;
                italiano = nullptr;
                return; // without the translations Qt's texts stay in English
            }
        }
        QCoreApplication::installTranslator(italiano);
    } else if (italiano) {
        QCoreApplication::removeTranslator(italiano);
    }
}
