/*
 * Presents a query's fetched rows to a view through cached counts. Change wraps a replacement of
 * the result in a model reset, while Fetch pulls further blocks and announces them as inserted
 * rows. Both count the bytes held, and that total decides whether canFetchMore lets fetching go
 * on.
 */
#include "configurator/oracle_query_model.h"

#include <optional>

#include "configurator/busy_cursor.h"
#include "configurator/error_box_text.h"
#include "configurator/notifier.h"
#include "integration/errors.h"
#include "integration/oracle/oracle_query.h"

namespace velquor::configurator {

OracleQueryModel::OracleQueryModel(oracle::OracleQuery& query, Notifier& notifier,
                                   QObject* parent, size_t max_bytes)
    : QAbstractTableModel(parent), query_(query), notifier_(notifier), max_bytes_(max_bytes) {}

void OracleQueryModel::Change(const std::function<void()>& change) {
  // Ends the reset on every way out, so the grid shows whatever state the query was left in.
  struct Reset {
    OracleQueryModel& model;
    explicit Reset(OracleQueryModel& m) : model(m) {
      // The counts drop to zero before the change runs, so a view that repaints meanwhile asks for
      // no cells.
      model.beginResetModel();
      model.rows_ = 0;
      model.columns_ = 0;
      model.held_bytes_ = 0;
      model.counted_rows_ = 0;
    }
    ~Reset() {
      if (model.query_.Active()) {
        // Must come before CountBytes, which loops over columns_ and would add no bytes while it
        // is still 0.
        model.columns_ = model.query_.FieldCount();
        model.CountBytes();
        model.rows_ = model.counted_rows_;
      }
      model.endResetModel();
    }
  } reset(*this);
  change();
}

int OracleQueryModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int OracleQueryModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

QVariant OracleQueryModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  const std::optional<std::string> cell = query_.Cell(index.row(), index.column());
  return cell ? QString::fromStdString(*cell) : QString();
}

QVariant OracleQueryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  return QString::fromStdString(query_.FieldName(section));
}

bool OracleQueryModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && columns_ > 0 && !query_.AllFetched() && !Bounded();
}

void OracleQueryModel::fetchMore(const QModelIndex& parent) {
  if (!parent.isValid()) Fetch(false);
}

void OracleQueryModel::FetchAll() { Fetch(true); }

void OracleQueryModel::CountBytes() {
  // Resumes at counted_rows_, so no row is counted twice. A row with texts of 10, 0 and 5 bytes
  // adds 15 plus three times the size of a FieldValue.
  for (; counted_rows_ < query_.FetchedRowCount(); ++counted_rows_) {
    for (int column = 0; column < columns_; ++column) {
      held_bytes_ +=
          sizeof(oracle::FieldValue) + query_.Cell(counted_rows_, column).value_or("").size();
    }
  }
}

void OracleQueryModel::Fetch(bool to_the_end) {
  if (!canFetchMore({})) return;
  std::optional<Error> failure;
  {
    BusyCursor busy;
    try {
      // The bound is tested only after a block is counted, so the rows held can pass max_bytes_ by
      // part of a block.
      do {
        query_.FetchMore();
        CountBytes();
      } while (to_the_end && !query_.AllFetched() && !Bounded());
    } catch (const std::exception& error) {
      // The grid asked from inside the event loop, where nothing may be thrown.
      failure.emplace(error.what());
    }
    // Reached after a failure too, so blocks counted before the error still appear. With 100 rows
    // shown and 150 counted, the inclusive range is 100 to 149.
    if (counted_rows_ > rows_) {
      beginInsertRows({}, rows_, counted_rows_ - 1);
      rows_ = counted_rows_;
      endInsertRows();
    }
  }
  // Boxes open only once the busy cursor's scope has ended and the views know the new rows.
  if (failure) {
    ShowErrorBox(notifier_, *failure);
  } else if (Bounded() && !query_.AllFetched()) {
    notifier_.Information(
        QStringLiteral("Prévia limitada às primeiras %1 linhas, para poupar memória.").arg(rows_));
  }
}

}  // namespace velquor::configurator
