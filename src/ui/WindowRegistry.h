// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class AppContext;

// Every window exists at most once per run. Opening one that is already open
// brings it to the front; a closed window is forgotten so the next opening
// builds it again (and so takes the current texts and database). The windows
// it shows get the standard keys (Esc, F1, access keys of their menus) and
// reopen where the operator last left them.
class WindowRegistry : public QObject {
    Q_OBJECT
public:
    // The registry of the program run that `ctx` belongs to (made on first use;
    // it closes its windows when the context goes).
    static WindowRegistry &of(AppContext &ctx);
    ~WindowRegistry() override;

    enum class Mode { Modeless, Modal };

    // Shows the window named `key`, building it with `make` when it is not open.
    // Modal windows block the rest of the program until they close, but the
    // call returns at once; use exec() below when the caller must wait.
    QWidget *open(const QString &key, Mode mode, const std::function<QWidget *()> &make);

    // Shows the window modally and returns only when it has closed.
    static void exec(QWidget *window);

    QWidget *find(const QString &key) const;
    template<class W> W *find(const QString &key) const { return qobject_cast<W *>(find(key)); }

    // Closes every window at once, without asking anything.
    void closeAll();

private:
    explicit WindowRegistry(QObject *parent) : QObject(parent) { }
    AppContext &context() const;
    // Keys and remembered place of a window about to be shown.
    void prepare(QWidget *window);
    void close(bool rememberPlaces);
    QHash<QString, QPointer<QWidget>> m_open;
};
