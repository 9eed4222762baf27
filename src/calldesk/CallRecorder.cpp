// SPDX-License-Identifier: GPL-3.0-or-later
#include "calldesk/CallRecorder.h"

#include "core/ConfigFile.h"
#include "core/InputRoutines.h"
#include "data/Database.h"
#include "data/FieldText.h"
#include "data/MovementWriter.h"

#include <QRegularExpression>

namespace {

// Builds a result of kind Incomplete that carries the message number and the box to send the focus
// to, with no engine detail.
CallSaveResult incomplete(int text, CallField field)
{
    return { CallSaveResult::Kind::Incomplete, text, field, {} };
}

// Every refusal starts with kNotWritten and no focus; save() may swap in a more specific text and
// a refusal kind afterwards.
CallSaveResult refused(const QString &detail)
{
    return { CallSaveResult::Kind::Refused, CallRecorder::kNotWritten, CallField::None, detail };
}

// The ISO date the engine stores for a date that VerificaData accepted; the
// text it judged (with its short forms rearranged) is the one converted.
QVariant isoDate(const QString &typed, const QLocale &regional)
{
    // VerificaData fills `judged` with the text it actually checked, so the conversion works on
    // that form rather than on the raw typing; an unreadable result falls back to the typed text.
    QString judged;
    VerificaData(typed, regional, &judged);
    const QDate d = regionalDate(judged, regional);
    return d.isValid() ? QVariant(d.toString(Qt::ISODate)) : QVariant(typed);
}

QVariant timeOfDay(const QString &typed)
{
    // An empty box binds a null QString, so the column gets NULL rather than an empty text.
    if (typed.isEmpty())
        return QVariant(QMetaType::fromType<QString>());
    const QTime t = typedTime(typed);
    return t.isValid() ? QVariant(t.toString(QStringLiteral("HH:mm:ss"))) : QVariant(typed);
}

} // namespace

// Stops at the first failure in this order: customer, description, missing date, unreadable date,
// tokens. Whether the tokens are a whole number is left to rowValues().
std::optional<CallSaveResult> CallRecorder::check(const CallEntry &entry, const QLocale &regional)
{
    if (entry.customer.isEmpty())
        return incomplete(kNoCustomer, CallField::Customer);
    if (entry.description.isEmpty())
        return incomplete(kNoDescription, CallField::Description);
    if (entry.data.isEmpty())
        return incomplete(kNoDate, CallField::Date);
    if (!VerificaData(entry.data, regional))
        return incomplete(kBadDate, CallField::Date);
    if (entry.tokens.isEmpty())
        return incomplete(kNoTokens, CallField::Tokens);
    return std::nullopt;
}

std::optional<QVariantList> CallRecorder::rowValues(const CallEntry &entry, const QLocale &regional)
{
    // Allows blanks around the number and a leading sign: " 3 " and "-2" pass, while "3.5", "3a"
    // and "" do not. It is static, so it is compiled once.
    static const QRegularExpression wholeNumber(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
    if (!wholeNumber.match(entry.tokens).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The pattern can pass a number too large for qint64 (for example twenty digits); toLongLong
    // then fails, and the row is not built.
    const qint64 tokens = entry.tokens.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // Line breaks as the archive window stores them, so the same text reads
    // the same in the file whichever window wrote it.
    return QVariantList { entry.customer, FieldText::storedText(entry.description),
        isoDate(entry.data, regional), timeOfDay(entry.startTime), timeOfDay(entry.endTime), tokens,
        entry.author };
}

CallSaveResult CallRecorder::save(
    const CallEntry &entry, const QString &databasePath, const QLocale &regional)
{
    if (const auto failed = check(entry, regional))
        return *failed;
    const std::optional<QVariantList> values = rowValues(entry, regional);
    if (!values)
        return refused(QStringLiteral("tokens are not a whole number: ") + entry.tokens);
    QString error;
    DbErrorKind kind = DbErrorKind::None;
    // On failure, open() fills `error` with the reason and `kind` with its classification.
    std::unique_ptr<Database> db = Database::open(databasePath, &error, nullptr, &kind);
    if (!db) {
        CallSaveResult r = refused(error);
        // Only a server ledger gets a refusal kind. A file path that fails to open keeps
        // DbErrorKind::None and the kNotWritten text. For a server, an unclassified failure counts
        // as the server not answering.
        if (Database::isServerName(databasePath)) {
            r.refusal = kind == DbErrorKind::Other ? DbErrorKind::Unavailable : kind;
            r.text = r.refusal == DbErrorKind::Unavailable ? kServerUnavailable : kNotWritten;
        }
        return r;
    }
    if (!MovementWriter::insertCall(*db, *values, &error)) {
        CallSaveResult r = refused(error);
        // A read-only database is reported as such whatever the last error says; otherwise the
        // engine's last error kind decides the message.
        r.refusal = db->isReadOnly() ? DbErrorKind::ReadOnly : db->lastErrorKind();
        // Busy, Unavailable and ReadOnly have their own texts; any other kind keeps kNotWritten,
        // with the engine's text in `detail`.
        if (r.refusal == Database::ErrorKind::Busy)
            r.text = kBusy;
        else if (r.refusal == Database::ErrorKind::Unavailable)
            r.text = kServerUnavailable;
        else if (r.refusal == Database::ErrorKind::ReadOnly)
            r.text = kReadOnly;
        return r;
    }
    // A default-constructed result is Written, with text 0 and no focus.
    return {};
}

QString OperatorNameFile::read(const QString &dir)
{
    QString name;
    // When the read fails, an empty name is returned, whatever may have been left in `name`.
    if (!ConfigFile::readFirstLine(dir, QString::fromLatin1(kFileName), &name))
        return {};
    return name;
}

bool OperatorNameFile::write(const QString &dir, const QString &name)
{
    return ConfigFile::writeOneLine(dir, QString::fromLatin1(kFileName), name);
}
