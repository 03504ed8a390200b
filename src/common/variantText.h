#pragma once
// The text form of a QVariant as the window's fields show it, after numberText.h's rules.
#include <QString>
#include <QVariant>

namespace common {

// Integers (any integral QVariant) as integers, doubles as doubles; other kinds as their text.
QString textForm(const QVariant& value);

} // namespace common
