#include "ui/settings/SettingsText.h"

#include <QLabel>

namespace pelorin::SettingsText {

QLabel *label(const QString &text, qreal pointSizeFactor, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * pointSizeFactor);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

QLabel *secondary(const QString &text, qreal pointSizeFactor, Wrap wrap, QWidget *parent)
{
    QLabel *secondary = label(text, pointSizeFactor, QFont::Normal, parent);
    secondary->setForegroundRole(QPalette::PlaceholderText);
    secondary->setWordWrap(wrap == Wrap::yes);
    return secondary;
}

} // namespace pelorin::SettingsText
