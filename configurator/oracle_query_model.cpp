#include "configurator/oracle_query_model.h"

#include "configurator/busy_cursor.h"
#include "configurator/error_box_text.h"
#include "integration/oracle/oracle_query.h"

namespace velquor::configurator {

OracleQueryModel::OracleQueryModel(oracle::OracleQuery& query, Notifier& notifier,
                                   QObject* parent)
    : QAbstractTableModel(parent), query_(query), notifier_(notifier) {}

void OracleQueryModel::Change(const std::function<void()>& change) {
  // Ends the reset on every way out, so the grid shows whatever state the query was left in.
  struct Reset {
    OracleQueryModel& model;
    explicit Reset(OracleQueryModel& m) : model(m) {
      model.beginResetModel();
      model.rows_ = 0;
      model.columns_ = 0;
    }
    ~Reset() {
      if (model.query_.Active()) {
        model.rows_ = model.query_.FetchedRowCount();
        model.columns_ = model.query_.FieldCount();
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
  return !parent.isValid() && columns_ > 0 && !query_.AllFetched();
}

void OracleQueryModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  try {
    BusyCursor busy;
    query_.FetchMore();
  } catch (const std::exception& error) {
    // The grid asked from inside the event loop, where nothing may be thrown.
    ShowErrorBox(notifier_, error);
  }
  const int fetched = query_.FetchedRowCount();
  if (fetched > rows_) {
    beginInsertRows({}, rows_, fetched - 1);
    rows_ = fetched;
    endInsertRows();
  }
}

}  // namespace velquor::configurator
