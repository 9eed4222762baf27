// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a ledger is named. A file ledger by its path; a ledger on a database
// server by a connection URI in libpq's form,
// "postgresql://user@host:port/dbname?sslmode=require". The program never
// writes a password into a name: it is asked once per run, or libpq finds it
// in ~/.pgpass.

#include <QString>

namespace LedgerName {

// True for a PostgreSQL connection URI ("postgresql://" or "postgres://").
bool isServer(const QString &name);

// `name` as the user is shown it: a file's path as it is; a server ledger as
// "dbname@host:port", never with a password.
QString shown(const QString &name);

// `name` as a printed page's footer shows it: a file by its own name (no
// folder), a server ledger as shown() says.
QString shortShown(const QString &name);

// A server URI without any password it holds (in the user part or as a
// "password" parameter); other names unchanged.
QString withoutPassword(const QString &name);

// The parts of a server ledger's address that the connection window asks.
struct ServerAddress {
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString options; // any other libpq parameters, as the URI's query ("sslmode=require")

    // The URI naming this address; a host that is a folder (a Unix socket)
    // is passed as the "host" parameter.
    QString uri() const;

    // Which field cannot name a server as it stands: a host must be one
    // name, an IP address or a socket folder (no spaces, quotes or further
    // parameters, which would otherwise be dropped or read as options and
    // reach a server nobody named); the port a number from 1 to 65535 (0:
    // the default); the database a name; no field holds control characters,
    // and the address the URI names must be exactly this one.
    enum class Field { None, Host, Port, Database, User };
    Field problem() const;
    // The address a URI names (empty fields for what it leaves out).
    static ServerAddress fromUri(const QString &uri);
};

} // namespace LedgerName
