#pragma once
// Internal to the list view: the model that tells the view only the shape of the table, and the
// delegate that hands every painted cell to the list view's owner.

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

class TKZListView;

/// Rows and columns without data: cells are painted by the list view itself.
class TKZListModel final : public QAbstractTableModel {
public:
  explicit TKZListModel(TKZListView &view) : view_(view) {}

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;

  void SetRows(int n);
  void ColumnsChanging(int oldCount, int newCount);
  void ColumnsChanged(int oldCount, int newCount);
  void HeaderChanged();

private:
  TKZListView &view_;
  int rows_ = 0;
};

class TKZListDelegate final : public QStyledItemDelegate {
public:
  explicit TKZListDelegate(TKZListView &view);
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
  TKZListView &view_;
};
