#include "variantText.h"

#include "numberText.h"

namespace common {

QString textForm(const QVariant& value) {
    switch (value.userType()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::fromStdString(textForm(value.toDouble()));
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
        return QString::fromStdString(textForm(std::int64_t(value.toLongLong())));
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong:
        return QString::number(value.toULongLong());
    default:
        return value.toString();
    }
}

} // namespace common
