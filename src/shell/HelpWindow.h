// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QTextBrowser;

// The in-program help viewer. Help files are HTML with one section per
// context number (an anchor named "context-N"); they are looked up by name
// among the program's resources, then beside the program. The viewer opens
// centred on the window that asked for it, at that window's section, and
// closes with Esc.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    // Shows (or reuses) the viewer with `helpFile` at `context`.
    static HelpWindow *showFile(QWidget *parent, const QString &helpFile, int context);

    // The HTML of a help file, empty when there is none of that name.
    static QString loadHelp(const QString &helpFile);

    // The anchor of a context's section: "contents" for 0, the named sections
    // of the later HelpPage numbers ("lists", "statistics"...), else "context-N".
    static QString anchorOf(int context);

    QString currentFile() const { return m_file; }
    int currentContext() const { return m_context; }
    QTextBrowser *browser() const { return m_browser; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    explicit HelpWindow(QWidget *parent);
    void load(const QString &helpFile, int context);
    void scrollToSection();
    void centreOn(const QWidget *parent);

    QTextBrowser *m_browser;
    QString m_file;
    int m_context = 0;
};
