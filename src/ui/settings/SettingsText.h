#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace pelorin::SettingsText {

enum class Wrap { no, yes };

// A label in the palette's font, scaled by `pointSizeFactor`, at `weight`.
QLabel *label(const QString &text, qreal pointSizeFactor, QFont::Weight weight, QWidget *parent);

// Text in the palette's de-emphasised colour, which follows light and dark palettes by itself.
QLabel *secondary(const QString &text, qreal pointSizeFactor, Wrap wrap, QWidget *parent);

} // namespace pelorin::SettingsText
