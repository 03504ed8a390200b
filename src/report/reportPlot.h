#pragma once
// The report's picture: the reference SOC and the MCU's SOC figures over time (top), and the
// figures' errors (bottom), drawn with QPainter into an image. Needs a QGuiApplication (fonts).
#include "gaugeReport.h"

#include <QImage>

namespace report {

QImage plotReport(const Result& result, int width = 1400, int height = 900);

} // namespace report
