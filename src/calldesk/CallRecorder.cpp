#include "calldesk/CallRecorder.h"

#include "core/ConfigFile.h"
#include "core/InputRoutines.h"
#include "data/Database.h"
#include "data/FieldText.h"
#include "data/MovementWriter.h"

#include <QRegularExpression>

namespace {

CallSaveResult incomplete(int testo, CallField field)
{
    return { CallSaveResult::Kind::Incomplete, testo, field, {} };
}

CallSaveResult refused(const QString &detail)
{
    return { CallSaveResult::Kind::Refused, CallRecorder::kNotWritten, CallField::None, detail };
}

// The ISO date the engine stores for a date that VerificaData accepted; the
// text it judged (with its short forms rearranged) is the one converted.
QVariant isoDate(const QString &typed, const QLocale &regional)
{
    QString judged;
    VerificaData(typed, regional, &judged);
    const QDate d = DataRegionale(judged, regional);
    return d.isValid() ? QVariant(d.toString(Qt::ISODate)) : QVariant(typed);
}

QVariant timeOfDay(const QString &typed)
{
    if (typed.isEmpty())
        return QVariant(QMetaType::fromType<QString>());
    const QTime t = OraDigitata(typed);
    return t.isValid() ? QVariant(t.toString(QStringLiteral("HH:mm:ss"))) : QVariant(typed);
}

} // namespace

std::optional<CallSaveResult> CallRecorder::check(const CallEntry &entry, const QLocale &regional)
{
    if (entry.cliente.isEmpty())
        return incomplete(kNoCustomer, CallField::Cliente);
    if (entry.descrizione.isEmpty())
        return incomplete(kNoDescription, CallField::Descrizione);
    if (entry.data.isEmpty())
        return incomplete(kNoDate, CallField::Data);
    if (!VerificaData(entry.data, regional))
        return incomplete(kBadDate, CallField::Data);
    if (entry.gettoni.isEmpty())
        return incomplete(kNoTokens, CallField::Gettoni);
    return std::nullopt;
}

std::optional<QVariantList> CallRecorder::rowValues(const CallEntry &entry, const QLocale &regional)
{
    static const QRegularExpression wholeNumber(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
    if (!wholeNumber.match(entry.gettoni).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 tokens = entry.gettoni.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // Line breaks as the archive window stores them, so the same text reads
    // the same in the file whichever window wrote it.
    return QVariantList { entry.cliente, FieldText::storedText(entry.descrizione),
        isoDate(entry.data, regional), timeOfDay(entry.dalle), timeOfDay(entry.alle), tokens,
        entry.autore };
}

CallSaveResult CallRecorder::save(
    const CallEntry &entry, const QString &databasePath, const QLocale &regional)
{
    if (const auto failed = check(entry, regional))
        return *failed;
    const std::optional<QVariantList> values = rowValues(entry, regional);
    if (!values)
        return refused(QStringLiteral("tokens are not a whole number: ") + entry.gettoni);
    QString error;
    std::unique_ptr<Database> db = Database::open(databasePath, &error);
    if (!db)
        return refused(error);
    if (!MovementWriter::insertCall(*db, *values, &error)) {
        CallSaveResult r = refused(error);
        if (db->lastErrorKind() == Database::ErrorKind::Busy)
            r.testo = kBusy;
        else if (db->lastErrorKind() == Database::ErrorKind::ReadOnly || db->isReadOnly())
            r.testo = kReadOnly;
        return r;
    }
    return {};
}

QString OperatorNameFile::read(const QString &dir)
{
    QString name;
    if (!ConfigFile::readFirstLine(dir, QString::fromLatin1(kFileName), &name))
        return {};
    return name;
}

bool OperatorNameFile::write(const QString &dir, const QString &name)
{
    return ConfigFile::writeOneLine(dir, QString::fromLatin1(kFileName), name);
}
