#include "configurator/preview_grid.h"

#include <QKeyEvent>
#include <QScrollBar>

#include "configurator/oracle_query_model.h"

namespace velquor::configurator {

PreviewGrid::PreviewGrid(OracleQueryModel& model, QWidget* parent)
    : QTableView(parent), model_(model) {
  setModel(&model);
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
          &PreviewGrid::OnScrollBarAction);
}

void PreviewGrid::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::MoveToEndOfDocument)) model_.FetchAll();
  QTableView::keyPressEvent(event);  // then moves to the last row
}

void PreviewGrid::OnScrollBarAction(int action) {
  QScrollBar* bar = verticalScrollBar();
  const bool to_the_end =
      action == QAbstractSlider::SliderToMaximum ||
      (action == QAbstractSlider::SliderMove && bar->sliderPosition() == bar->maximum());
  if (!to_the_end || !model_.canFetchMore({})) return;
  model_.FetchAll();
  // The slider takes this position once the action is over: the end of the grown range.
  bar->setSliderPosition(bar->maximum());
}

}  // namespace velquor::configurator
