// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Qt and standard headers nearly every suite includes, parsed once for
// all of them (tests/CMakeLists.txt precompiles this header and each suite
// reuses it): parsing them again for each suite took about half of its
// compile time. Only headers from outside the project belong here, so a
// change to the program does not rebuild the precompiled header.

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>
