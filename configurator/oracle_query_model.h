#pragma once

#include <QAbstractTableModel>
#include <functional>

namespace velquor::oracle {
class OracleQuery;
}

namespace velquor::configurator {

class Notifier;

// Feeds the rows of an Oracle query to the preview grid, read-only: one column per result column,
// titled with its name, and the rows fetched so far, a block more each time the grid scrolls to
// the end. Empty while the query is closed.
class OracleQueryModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // A failed fetch goes to the error box of notifier.
  OracleQueryModel(oracle::OracleQuery& query, Notifier& notifier, QObject* parent = nullptr);

  // Runs change, which may open, close or replace the query's result, and shows the outcome.
  // Views see nothing of the query in between, even when change throws or shows a box.
  void Change(const std::function<void()>& change);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 private:
  oracle::OracleQuery& query_;
  Notifier& notifier_;
  // What the views were last told; the query may differ only inside Change.
  int rows_ = 0;
  int columns_ = 0;
};

}  // namespace velquor::configurator
