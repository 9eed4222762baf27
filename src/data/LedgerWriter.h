// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A whole ledger written into a new database file: every row of Customers and
// History inserted with all its fields, Indice included, through prepared
// statements, in the one transaction of the file's creation. Used to bring a
// ledger over from another program's file.

#include "data/AtomicFile.h"
#include "data/Engine.h"
#include "data/Statement.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

class Database;

// Rows on their way to the engine, every value already in its stored form: a
// whole number, a text (UTF-8 without NUL characters) or empty. Made on one
// thread and written on another; the texts of all the rows share one buffer.
class LedgerRows {
public:
    void addNull() { m_values.push_back({ 0, kNull }); }
    void addInteger(qint64 value) { m_values.push_back({ value, kInteger }); }
    void addUtf8(QByteArrayView utf8)
    {
        m_values.push_back({ qint64(m_text.size()), qint32(utf8.size()) });
        m_text.append(utf8);
    }
    // A text as the binder stores a QString: NUL characters dropped, in UTF-8.
    void addText(QStringView text);
    // How many values; a mark to cut the values back to (a row refused midway).
    qsizetype size() const { return qsizetype(m_values.size()); }
    struct Mark {
        size_t values;
        qsizetype text;
    };
    Mark mark() const { return { m_values.size(), m_text.size() }; }
    void cut(Mark mark)
    {
        m_values.resize(mark.values);
        m_text.truncate(mark.text);
    }
    void reserve(qsizetype values, qsizetype textBytes)
    {
        m_values.reserve(size_t(values));
        m_text.reserve(textBytes);
    }
    // The text of a value added by addUtf8() or addText().
    QByteArrayView text(qsizetype index) const
    {
        const Value &v = m_values[size_t(index)];
        return QByteArrayView(m_text.constData() + v.integer, v.length);
    }

private:
    friend class LedgerWriter;
    static constexpr qint32 kNull = -1;
    static constexpr qint32 kInteger = -2;
    struct Value {
        qint64 integer; // the number, or where the text begins in m_text
        qint32 length; // the text's bytes, or kNull / kInteger
    };
    std::vector<Value> m_values;
    QByteArray m_text;
};

class LedgerWriter {
public:
    // Customers: Indice, RagioneSociale, Codice, ClienteAttivo, RiepilogoGettoni.
    static constexpr int kCustomerFields = 5;
    // History: Indice, RifCliente, Descrizione, Data, Dalle, Alle, TokenPlus,
    // TokenMinus, Tipo, Autore, NumeroRapportino.
    static constexpr int kMovementFields = 11;

    using FillFunction = std::function<bool(LedgerWriter &writer, QString *error)>;

    // Who checks the rows against the tables' rules.
    enum class Checks {
        // The engine, every row as it is written.
        Engine,
        // The caller has checked every value against the CHECK rules and every
        // movement's customer (see Schema::FillMode::Bulk): the engine does not
        // check them again row by row, History's indexes are built once after
        // the rows, and the relation is checked once over the finished tables.
        // A movement without its customer there fails the whole file, with
        // *relationBroken set.
        Caller,
    };

    // Builds a new, empty ledger at `path` in a temporary file beside it (see
    // Schema::createDatabaseFile), lets `fill` add the rows and moves the file
    // into place only when `fill` answers true and everything is committed.
    // Otherwise no file is left behind and an older file of that name stays.
    static WriteResult createLedgerFile(const QString &path, const FillFunction &fill,
        Checks checks = Checks::Engine, bool *relationBroken = nullptr);

    explicit LedgerWriter(Database &db);
    ~LedgerWriter();
    LedgerWriter(const LedgerWriter &) = delete;
    LedgerWriter &operator=(const LedgerWriter &) = delete;

    // Inserts one customer, the values bound in the order above. False with
    // the engine's text in *error when the engine refuses the row; nothing of
    // it is then written and the rows before it stay.
    bool addCustomer(const QVariantList &values, QString *error = nullptr);

    // Movements written together: one statement per kMovementGroup rows
    // (a statement's own work, not the rows, was most of a row's time).
    static constexpr int kMovementGroup = 64;
    struct Refusal {
        int row; // position in the group
        QString error; // the engine's text
    };
    // Inserts the movements of `rows`, kMovementFields values a row one after
    // another in their stored form (dates 'yyyy-MM-dd', times 'HH:mm:ss'),
    // bound as they are. A group the engine refuses is written again row by
    // row, so only the rows it refuses stay out; they are listed in `refused`.
    void addMovements(const LedgerRows &rows, std::vector<Refusal> *refused);

private:
    // Binds `count` values of `rows` from `first` on and runs the statement.
    bool insert(EngineStatement *statement, const LedgerRows &rows, size_t first, size_t count,
        QString *error);

    Engine *m_engine;
    Statement m_customer;
    std::unique_ptr<EngineStatement> m_movement;
    std::unique_ptr<EngineStatement> m_movementGroup;
};
