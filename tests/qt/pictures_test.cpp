// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures inside the program: the splash decodes with libjpeg to its
// designed size, the window icon is a 32 x 32 picture.

#include "pictures.h"

#include <QTest>

namespace velkor::test {

class PicturesTest : public QObject {
    Q_OBJECT

  private slots:
    void splashDecodesToItsDesignedSize() {
        const QImage splash = qt::SplashPicture();
        QCOMPARE(splash.size(), QSize(479, 496));
        // Not a blank: the title band is dark, the picture has colour.
        QVERIFY(qGray(splash.pixel(4, 4)) < 80);
        QVERIFY(splash.pixelColor(240, 112) != splash.pixelColor(4, 4));
    }

    void notAJpegGivesNoPicture_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("other bytes") << QByteArray("\x00\x01\x02\x03", 4);
        QTest::newRow("a JPEG's first bytes alone") << QByteArray("\xFF\xD8\xFF");
        QTest::newRow("nothing") << QByteArray();
    }

    void notAJpegGivesNoPicture() {
        QFETCH(QByteArray, bytes);
        QVERIFY(qt::DecodeJpeg(reinterpret_cast<const unsigned char*>(bytes.constData()),
                               static_cast<std::size_t>(bytes.size()))
                    .isNull());
    }

    void windowIconIs32Pixels() {
        const QIcon icon = qt::WindowIcon();
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(32, 32)});
    }
};

}  // namespace velkor::test

QTEST_MAIN(velkor::test::PicturesTest)
#include "pictures_test.moc"
