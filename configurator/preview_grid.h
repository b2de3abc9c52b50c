#pragma once

#include <QTableView>

namespace velquor::configurator {

class OracleQueryModel;

// The preview grid. Scrolling fetches a block more at the end; Ctrl+End, and the scroll bar
// dragged or sent to its end, fetch the rest of the result in one go.
class PreviewGrid : public QTableView {
  Q_OBJECT

 public:
  PreviewGrid(OracleQueryModel& model, QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnScrollBarAction(int action);

  OracleQueryModel& model_;
};

}  // namespace velquor::configurator
