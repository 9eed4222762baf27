// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The check that start-up and the selection of a database make: open the file,
// find the Customers table, upgrade it when it still has the older layout.

#include <QString>

struct DatabaseCheck {
    enum class Result {
        Ready, // opened, Customers present, nothing to do
        Upgraded, // opened, the older Customers was upgraded
        OpenFailed, // the engine could not open the file
        NoCustomers, // no table named exactly "Customers"
        UpgradeFailed, // the upgrade was refused; the file is unchanged
        WrongLayout, // Customers or History lacks a field the program needs
        EmptyServer, // a server database without any table: a new ledger may be made there
    };
    Result result = Result::OpenFailed;
    QString error;
    // The engine could open the file for reading only.
    bool readOnly = false;
    // A server ledger's server asked for a password that was not given.
    bool needsPassword = false;

    static DatabaseCheck run(const QString &path);
};

// The name a new database file gets: one ending in ".mdb" or ".MDB" stays;
// otherwise an extension of up to three characters is cut and ".mdb" appended.
QString nameWithMdbExtension(const QString &name);
