// The programs' desktop identity against the package's desktop entries: the entry a program
// names exists, its StartupWMClass is the program's application name (the class of WM_CLASS),
// its icon is the package's; and after setDesktopIdentity() windows carry that icon.
#include "desktopIdentity.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QTextStream>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

QMap<QString, QString> desktopEntry(const QString& path) {
    QMap<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    QTextStream in(&file);
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith('['))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.contains('='))
            keys.insert(line.section('=', 0, 0), line.section('=', 1));
    }
    return keys;
}

bool hasOpaquePixels(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

} // namespace

TEST(DesktopIdentity, EachProgramMatchesItsDesktopEntry) {
    for (const ui::DesktopIdentity& identity : {ui::programIdentity, ui::viewerIdentity}) {
        const QString name = QString::fromLatin1(identity.applicationName);
        const QString path = QStringLiteral(VARNHOLT_PACKAGING_DIR "/%1.desktop").arg(identity.desktopFileName);
        const QMap<QString, QString> entry = desktopEntry(path);
        ASSERT_FALSE(entry.isEmpty()) << "no desktop entry " << path.toStdString();
        EXPECT_EQ(entry.value("StartupWMClass"), name) << path.toStdString();
        EXPECT_EQ(entry.value("Exec").section(' ', 0, 0), name) << path.toStdString();
        EXPECT_EQ(entry.value("Icon"), QStringLiteral("org.varnholt.Varnholt")) << path.toStdString();
    }
    EXPECT_TRUE(QFile::exists(QStringLiteral(VARNHOLT_PACKAGING_DIR "/org.varnholt.Varnholt.svg")));
}

TEST(DesktopIdentity, WindowsCarryThePackageIcon) {
    ASSERT_FALSE(ui::packageIcon().isNull()) << "Qt reads no SVG (libqt5svg5)";
    for (const ui::DesktopIdentity& identity : {ui::viewerIdentity, ui::programIdentity}) {
        ui::setDesktopIdentity(identity);
        EXPECT_EQ(QCoreApplication::applicationName(), QString::fromLatin1(identity.applicationName));
        EXPECT_EQ(QGuiApplication::desktopFileName(), QString::fromLatin1(identity.desktopFileName));
        QWidget window;
        const QImage image = window.windowIcon().pixmap(64, 64).toImage();
        EXPECT_EQ(image.size(), QSize(64, 64));
        EXPECT_TRUE(hasOpaquePixels(image)) << identity.applicationName << ": the icon is empty";
    }
}
