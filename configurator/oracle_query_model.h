#pragma once

#include <QAbstractTableModel>
#include <cstddef>
#include <functional>

namespace velquor::oracle {
class OracleQuery;
}

namespace velquor::configurator {

class Notifier;

// Feeds the rows of an Oracle query to the preview grid, read-only: one column per result column,
// titled with its name, and the rows fetched so far, a block more each time the grid scrolls to
// the end or the rest at once. Empty while the query is closed. Memory stays bounded: fetching
// stops, with a notice, once the rows held take max_bytes (their texts and a cell's own size).
class OracleQueryModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr size_t kDefaultMaxBytes = size_t{64} << 20;

  // A failed fetch goes to the error box of notifier.
  OracleQueryModel(oracle::OracleQuery& query, Notifier& notifier, QObject* parent = nullptr,
                   size_t max_bytes = kDefaultMaxBytes);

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
  // Fetches to the end of the result, or up to the memory bound, with the busy cursor.
  void FetchAll();

 private:
  oracle::OracleQuery& query_;
  Notifier& notifier_;
  void Fetch(bool to_the_end);
  // Adds the bytes of the rows fetched since the last count to held_bytes_.
  void CountBytes();
  bool Bounded() const { return held_bytes_ >= max_bytes_; }

  size_t max_bytes_;
  // What the views were last told; the query may differ only inside Change.
  int rows_ = 0;
  int columns_ = 0;
  int counted_rows_ = 0;   // rows fetched and counted; the views hear of them after a fetch
  size_t held_bytes_ = 0;  // of the counted rows
};

}  // namespace velquor::configurator
