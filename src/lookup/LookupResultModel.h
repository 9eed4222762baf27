// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rows found by a lookup, as the grid shows them: one column per heading,
// the row numbers 1..n in the vertical header (the grid's fixed left column).

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

class LookupResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit LookupResultModel(QStringList headings, QObject *parent = nullptr);

    void setRows(QList<QStringList> rows);
    const QStringList &headings() const { return m_headings; }
    QString value(int row, int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList m_headings;
    QList<QStringList> m_rows;
};
