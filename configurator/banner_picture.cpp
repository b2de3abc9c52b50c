#include "configurator/banner_picture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace velquor::configurator {
namespace {

// A database drum: body, rim and the shading that makes it round.
void DrawDrum(QPainter& painter, const QRectF& box, const QColor& colour) {
  const qreal rim = box.height() / 5;
  QLinearGradient shade(box.topLeft(), box.topRight());
  shade.setColorAt(0, colour.darker(130));
  shade.setColorAt(0.4, colour.lighter(130));
  shade.setColorAt(1, colour.darker(160));
  QPainterPath body;
  body.moveTo(box.left(), box.top() + rim / 2);
  body.lineTo(box.left(), box.bottom() - rim / 2);
  body.arcTo(QRectF(box.left(), box.bottom() - rim, box.width(), rim), 180, 180);
  body.lineTo(box.right(), box.top() + rim / 2);
  body.closeSubpath();
  painter.setPen(QPen(colour.darker(200), 1));
  painter.setBrush(shade);
  painter.drawPath(body);
  painter.setBrush(colour.lighter(150));
  painter.drawEllipse(QRectF(box.left(), box.top(), box.width(), rim));
}

void DrawArrow(QPainter& painter, QPointF from, QPointF to) {
  painter.setPen(QPen(QColor(255, 255, 255, 220), 3, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(from, to - QPointF(6, 0));
  painter.setBrush(QColor(255, 255, 255, 220));
  painter.setPen(Qt::NoPen);
  painter.drawPolygon(QPolygonF({to, to + QPointF(-10, -7), to + QPointF(-10, 7)}));
}

}  // namespace

QPixmap BannerPicture() {
  QPixmap picture(kBannerWidth, kBannerHeight);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);

  QLinearGradient sky(0, 0, kBannerWidth, kBannerHeight);
  sky.setColorAt(0, QColor(14, 36, 84));
  sky.setColorAt(0.5, QColor(32, 86, 170));
  sky.setColorAt(1, QColor(92, 165, 252));
  painter.fillRect(picture.rect(), sky);
  painter.setPen(QPen(QColor(255, 255, 255, 28), 14));
  for (int x = -200; x < kBannerWidth; x += 46) painter.drawLine(x, kBannerHeight, x + 200, 0);

  QFont title(QStringLiteral("DejaVu Sans"));
  title.setPixelSize(28);
  title.setBold(true);
  painter.setFont(title);
  painter.setPen(Qt::white);
  painter.drawText(QPointF(16, 42), QStringLiteral("Velquor"));
  QFont subtitle(QStringLiteral("DejaVu Sans"));
  subtitle.setPixelSize(11);
  painter.setFont(subtitle);
  painter.setPen(QColor(200, 225, 255));
  painter.drawText(QPointF(18, 64), QStringLiteral("Integração Oracle \u2192 Firebird"));

  DrawDrum(painter, QRectF(248, 14, 40, 52), QColor(214, 76, 52));
  DrawArrow(painter, QPointF(296, 40), QPointF(336, 40));
  DrawDrum(painter, QRectF(344, 14, 40, 52), QColor(238, 150, 40));
  return picture;
}

}  // namespace velquor::configurator
